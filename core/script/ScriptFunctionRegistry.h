#pragma once
// The script-function registry: every script function of every subsystem registers itself here by
// name from a static initialiser; each level script receives all of them as Lua globals.

#include <map>
#include <string>

struct lua_State;

/// A Lua C function: the Lua state in, the number of results pushed out. It must never raise a Lua
/// error; see core/script/ScriptArgs.h for the safe way to read arguments and push results.
using ScriptCFunction = int (*)(lua_State*);

/// Map from script-function name to handler, in byte-wise name order.
class ScriptFunctionRegistry
{
public:
    using Map = std::map<std::string, ScriptCFunction>;

    /// Sets registry[name] = handler; a second registration of a name replaces the handler.
    void Set(const std::string& name, ScriptCFunction handler);

    /// The handler registered under name, or null.
    ScriptCFunction Find(const std::string& name) const;

    const Map& Entries() const { return m_functions; }

    /// Clears and frees the global registry (the entry point calls this at the very end).
    /// g_ScriptFunctions is null afterwards; a later registration creates a new one.
    static void Destroy();

private:
    Map m_functions;
};

/// The one registry, created by the first registration; null before it and after Destroy.
extern ScriptFunctionRegistry* g_ScriptFunctions;

/// Creates the registry when it does not exist yet, then registers handler under name.
/// Meant for static initialisers (see SScriptFunctionRegistration).
void RegisterScriptFunction(const char* name, ScriptCFunction handler);

/// Frees the registry when it exists (the same as ScriptFunctionRegistry::Destroy).
void FreeScriptFunctionRegistry();

/// Registers one script function from a static initialiser:
///   static const SScriptFunctionRegistration s_colorRgb("color_rgb", &ScriptColorRgb);
struct SScriptFunctionRegistration
{
    SScriptFunctionRegistration(const char* name, ScriptCFunction handler) { RegisterScriptFunction(name, handler); }
};

/// True while a level script runs its ending callback ("OnDestroy"): the level is being taken apart,
/// so script functions that end the mission, change or leave the map or save the game do nothing.
bool IsScriptTeardownRunning();

/// Marks the time a level script's ending callback runs (nestable).
struct SScriptTeardownScope
{
    SScriptTeardownScope();
    ~SScriptTeardownScope();
    SScriptTeardownScope(const SScriptTeardownScope&) = delete;
    SScriptTeardownScope& operator=(const SScriptTeardownScope&) = delete;
};
