#pragma once
// Reading arguments and pushing results in script functions, without including Lua.
//
// Lua is built as C: a Lua error jumps past C++ destructors. A script function therefore reads and
// checks every argument into plain locals first (these readers never raise, except a memory error
// while converting a number to text), then does its work, lets every C++ object it created go out
// of scope, and pushes its results last. Script functions never raise Lua errors themselves.

#include <cstddef>
#include <cstdint>

struct lua_State;

/// Number of arguments passed to the script function.
int ScriptArgCount(lua_State* state);

/// True when argument index (1-based) is a number or a string convertible to one.
bool ScriptArgIsNumber(lua_State* state, int index);

/// The argument as a number; 0 when it is not a number or a numeric string (absent arguments too).
double ScriptArgNumber(lua_State* state, int index);

/// The argument as a 32-bit integer, rounded to the nearest (ties to even), where Lua's own
/// conversion would truncate. NaN and non-numbers give 0; values beyond the 32-bit range saturate.
int32_t ScriptArgInteger(lua_State* state, int index);

/// Lua truth: false only for nil and false (so an absent argument is false).
bool ScriptArgBoolean(lua_State* state, int index);

/// A string argument, or a number converted to text in place as Lua does; null for any other type.
/// The bytes stay valid until the script function returns; length (when given) receives the byte
/// count (the text may hold zero bytes). Call it before creating anything with a destructor.
const char* ScriptArgText(lua_State* state, int index, size_t* length = nullptr);

/// Rounds a number the way ScriptArgInteger does.
int32_t ScriptRoundToInt32(double value);

void ScriptPushNumber(lua_State* state, double value);
void ScriptPushBoolean(lua_State* state, bool value);
void ScriptPushNil(lua_State* state);

/// Pushes a copy of the text. It may raise a memory error: push last, once no C++ object with a
/// destructor is alive in the script function.
void ScriptPushText(lua_State* state, const char* text, size_t length);
void ScriptPushText(lua_State* state, const char* text);
