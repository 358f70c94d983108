// Argument and result helpers for script functions; the only place besides the script engine that
// sees the Lua API.
#include "core/script/ScriptArgs.h"

#include <cmath>
#include <limits>

extern "C" {
#include <lua.h>
}

int ScriptArgCount(lua_State* state)
{
    return lua_gettop(state);
}

bool ScriptArgIsNumber(lua_State* state, int index)
{
    return lua_isnumber(state, index) != 0;
}

double ScriptArgNumber(lua_State* state, int index)
{
    return static_cast<double>(lua_tonumber(state, index));
}

int32_t ScriptRoundToInt32(double value)
{
    // NaN fails both range tests below and would reach the cast, so it is answered first.
    if (std::isnan(value))
    {
        return 0;
    }
    // nearbyint rounds in the current rounding mode (ties to even by default) without raising the
    // inexact flag: 2.5 gives 2, 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The bounds are tested on the rounded value, so values beyond them, infinities included,
    // saturate instead of reaching the cast; 3e9 gives INT32_MAX.
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    {
        return std::numeric_limits<int32_t>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(rounded);
}

int32_t ScriptArgInteger(lua_State* state, int index)
{
    return ScriptRoundToInt32(ScriptArgNumber(state, index));
}

bool ScriptArgBoolean(lua_State* state, int index)
{
    return lua_toboolean(state, index) != 0;
}

const char* ScriptArgText(lua_State* state, int index, size_t* length)
{
    const int type = lua_type(state, index);
    // Only strings and numbers are read; lua_tolstring turns a number argument into a string in
    // place on the stack, so its type changes after this call.
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
    {
        if (length)
        {
            *length = 0;
        }
        return nullptr;
    }
    size_t size = 0;
    const char* text = lua_tolstring(state, index, &size);
    if (length)
    {
        *length = size;
    }
    return text;
}

void ScriptPushNumber(lua_State* state, double value)
{
    lua_pushnumber(state, static_cast<lua_Number>(value));
}

void ScriptPushBoolean(lua_State* state, bool value)
{
    lua_pushboolean(state, value ? 1 : 0);
}

void ScriptPushNil(lua_State* state)
{
    lua_pushnil(state);
}

void ScriptPushText(lua_State* state, const char* text, size_t length)
{
    // A null text pushes the empty string, whatever length says.
    lua_pushlstring(state, text ? text : "", text ? length : 0);
}

void ScriptPushText(lua_State* state, const char* text)
{
    lua_pushstring(state, text ? text : "");
}
