// The per-state objects of script functions, keyed by state and by the caller's tag.
#include "core/script/ScriptStateData.h"

#include <map>
#include <utility>

namespace
{
using DataByKey = std::map<const void*, std::unique_ptr<CScriptStateData>>;

std::map<lua_State*, DataByKey>& Attached()
{
    static std::map<lua_State*, DataByKey> attached;
    return attached;
}
} // namespace

CScriptStateData* FindScriptStateData(lua_State* state, const void* key)
{
    auto& attached = Attached();
    const auto byState = attached.find(state);
    if (byState == attached.end())
    {
        return nullptr;
    }
    const auto byKey = byState->second.find(key);
    return byKey == byState->second.end() ? nullptr : byKey->second.get();
}

CScriptStateData* AttachScriptStateData(lua_State* state, const void* key, std::unique_ptr<CScriptStateData> data)
{
    std::unique_ptr<CScriptStateData>& slot = Attached()[state][key];
    std::unique_ptr<CScriptStateData> previous = std::move(slot);
    slot = std::move(data);
    return slot.get();
}

void ReleaseScriptStateData(lua_State* state)
{
    auto& attached = Attached();
    const auto byState = attached.find(state);
    if (byState == attached.end())
    {
        return;
    }
    // Taken out of the table first: a destructor may look the state up again and find nothing.
    DataByKey released = std::move(byState->second);
    attached.erase(byState);
}
