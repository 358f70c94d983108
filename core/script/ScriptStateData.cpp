// The per-state objects of script functions: a table by the caller's tag, kept in a userdata of the
// state's own registry, so that it lives and dies with the state.
#include "core/script/ScriptStateData.h"

#include <lua.h>

#include <map>
#include <new>
#include <utility>

namespace
{
using DataByKey = std::map<const void*, std::unique_ptr<CScriptStateData>>;

// Its address is the registry key of the table.
const char kRegistryKey = 0;

// The userdata's finaliser: lua_close deletes what is still attached.
int DestroyTable(lua_State* state)
{
    static_cast<DataByKey*>(lua_touserdata(state, 1))->~DataByKey();
    return 0;
}

// The state's table, or null when it has none and create is false.
DataByKey* FindTable(lua_State* state, bool create)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kRegistryKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    auto* table = static_cast<DataByKey*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    if (table || !create)
    {
        return table;
    }
    lua_pushlightuserdata(state, const_cast<char*>(&kRegistryKey));
    table = new (lua_newuserdata(state, sizeof(DataByKey))) DataByKey();
    lua_newtable(state);
    lua_pushcfunction(state, &DestroyTable);
    lua_setfield(state, -2, "__gc");
    lua_setmetatable(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
    return table;
}
} // namespace

CScriptStateData* FindScriptStateData(lua_State* state, const void* key)
{
    const DataByKey* table = FindTable(state, false);
    if (!table)
    {
        return nullptr;
    }
    const auto byKey = table->find(key);
    return byKey == table->end() ? nullptr : byKey->second.get();
}

CScriptStateData* AttachScriptStateData(lua_State* state, const void* key, std::unique_ptr<CScriptStateData> data)
{
    std::unique_ptr<CScriptStateData>& slot = (*FindTable(state, true))[key];
    std::unique_ptr<CScriptStateData> previous = std::move(slot);
    slot = std::move(data);
    return slot.get();
}

void ReleaseScriptStateData(lua_State* state)
{
    DataByKey* table = FindTable(state, false);
    if (!table)
    {
        return;
    }
    // Taken out of the table first: a destructor may look the state up again and find nothing.
    DataByKey released = std::move(*table);
    table->clear();
}
