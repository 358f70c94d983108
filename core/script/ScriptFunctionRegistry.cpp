// The global script-function registry, filled before the entry point runs.
#include "core/script/ScriptFunctionRegistry.h"

#include <memory>

namespace
{
// Constant-initialised, so it is valid before any static initialiser registers a function, and it
// frees the registry at exit when the entry point did not.
std::unique_ptr<ScriptFunctionRegistry> s_registry;

int s_teardownDepth = 0;
} // namespace

ScriptFunctionRegistry* g_ScriptFunctions = nullptr;

void ScriptFunctionRegistry::Set(const std::string& name, ScriptCFunction handler)
{
    m_functions[name] = handler;
}

ScriptCFunction ScriptFunctionRegistry::Find(const std::string& name) const
{
    const auto it = m_functions.find(name);
    return it == m_functions.end() ? nullptr : it->second;
}

void ScriptFunctionRegistry::Destroy()
{
    s_registry.reset();
    g_ScriptFunctions = nullptr;
}

void RegisterScriptFunction(const char* name, ScriptCFunction handler)
{
    if (!s_registry)
    {
        s_registry = std::make_unique<ScriptFunctionRegistry>();
        g_ScriptFunctions = s_registry.get();
    }
    s_registry->Set(name ? name : "", handler);
}

void FreeScriptFunctionRegistry()
{
    if (g_ScriptFunctions)
    {
        ScriptFunctionRegistry::Destroy();
    }
}

bool IsScriptTeardownRunning()
{
    return s_teardownDepth > 0;
}

SScriptTeardownScope::SScriptTeardownScope()
{
    ++s_teardownDepth;
}

SScriptTeardownScope::~SScriptTeardownScope()
{
    --s_teardownDepth;
}
