#pragma once
// The effect script functions ("fx_move", "fx_draw", "fx_destroy", the five "fx_..._create" and
// "fx_create_instance"). A level script refers to its effects by handles: integers from 1, never
// reused within one Lua state, that name entries of the state's table of live effects. Numbers that
// name no live effect are ignored. The effects a script leaves are deleted when its state closes.

#include <cstddef>
#include <cstdint>

struct lua_State;
class CFX;

/// Live effects one script may hold; a create beyond it answers 0 and logs.
constexpr size_t kMaxScriptEffects = 256;

/// The live effect of the state under the handle, or null.
CFX* FindScriptEffect(lua_State* state, int32_t handle);

/// The number of live effects the state holds.
size_t CountScriptEffects(lua_State* state);
