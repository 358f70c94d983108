#pragma once
// Objects that script functions keep per Lua state (for example the effects a level script created):
// the state owns them (in its registry), and they are deleted when the script engine closes the
// state, so nothing a script made outlives its script.

#include <memory>

struct lua_State;

/// Base of an object attached to a Lua state.
class CScriptStateData
{
public:
    CScriptStateData() = default;
    virtual ~CScriptStateData() = default;
    CScriptStateData(const CScriptStateData&) = delete;
    CScriptStateData& operator=(const CScriptStateData&) = delete;
};

/// The object attached to the state under the key (the address of a caller's static tag), or null.
CScriptStateData* FindScriptStateData(lua_State* state, const void* key);

/// Attaches the object to the state under the key, deleting one attached there before, and answers
/// it. Main thread only.
CScriptStateData* AttachScriptStateData(lua_State* state, const void* key, std::unique_ptr<CScriptStateData> data);

/// Deletes every object attached to the state. CScriptEngine calls it just before it closes the
/// state (closing deletes what is left in any case). The state must be open.
void ReleaseScriptStateData(lua_State* state);
