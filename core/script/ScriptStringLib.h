#pragma once
// The string library's pattern functions (find, match, gmatch, gsub) and string.rep as level scripts
// get them: Lua 5.1's own rules and results, with every matching step and every byte walked charged
// to the running call's budget. Lua's matcher runs in C, out of reach of the instruction hook and the
// allocator, so one hostile pattern could otherwise hold the game for hours. The library's functions
// that build long strings (format, lower, upper, reverse, sub) are charged for what they build.

#include <cstdint>

struct lua_State;

/// Replaces find, match, gmatch (and its old name gfind), gsub and rep in the state's string table and
/// wraps the functions that build long strings. Runs in protected mode after the string library is open.
int ReplaceStringFunctions(lua_State* state);

/// Charges work done outside the virtual machine (matching steps, bytes walked) to the running call's
/// instruction budget, and checks its time once such work adds up to about a thousand instructions.
/// Raises the script's stop error when either is spent. Defined with the budget, in the Lua glue.
void ChargeScriptWork(lua_State* state, int64_t steps);
