#pragma once
// How level entities have the level script call one of its functions.

#include <string>

/// Hands the first entity of type "level_script" the message {"__sfunc": function}; the level script
/// calls its global function of that name. False, and nothing sent, when there is no level script
/// or the name is empty.
bool CallLevelScriptFunction(const std::string& function);
