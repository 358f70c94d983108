#include "core/script/ScriptFunctionRegistry.h"

#include <gtest/gtest.h>

namespace
{
int First(lua_State*)
{
    return 1;
}

int Second(lua_State*)
{
    return 2;
}

int Registered(lua_State*)
{
    return 0;
}

// Registered the way every subsystem registers its script functions.
const SScriptFunctionRegistration s_registration("test_registered_at_start", &Registered);
} // namespace

TEST(ScriptFunctionRegistry, StaticRegistrationBeforeMainAndSecondRegistrationWins)
{
    ASSERT_NE(g_ScriptFunctions, nullptr);
    EXPECT_EQ(g_ScriptFunctions->Find("test_registered_at_start"), &Registered);

    RegisterScriptFunction("test_twice", &First);
    RegisterScriptFunction("test_twice", &Second);
    EXPECT_EQ(g_ScriptFunctions->Find("test_twice"), &Second);
    EXPECT_EQ(g_ScriptFunctions->Find("test_missing"), nullptr);
}

TEST(ScriptFunctionRegistry, EntriesInByteOrderAndDestroyFrees)
{
    RegisterScriptFunction("test_\xe9", &First); // a byte above 127 sorts after every ASCII name
    RegisterScriptFunction("test_B", &First);
    RegisterScriptFunction("test_a", &First);
    std::string previous;
    for (const auto& [name, handler] : g_ScriptFunctions->Entries())
    {
        EXPECT_LT(previous, name);
        previous = name;
    }
    EXPECT_EQ(previous, "test_\xe9");

    const ScriptFunctionRegistry::Map saved = g_ScriptFunctions->Entries();
    ScriptFunctionRegistry::Destroy();
    EXPECT_EQ(g_ScriptFunctions, nullptr);
    FreeScriptFunctionRegistry(); // nothing left to free
    RegisterScriptFunction("test_again", &First);
    ASSERT_NE(g_ScriptFunctions, nullptr);
    EXPECT_EQ(g_ScriptFunctions->Entries().size(), 1u);
    // Put back what the static initialisers registered, for the tests that follow.
    for (const auto& [name, handler] : saved)
    {
        RegisterScriptFunction(name.c_str(), handler);
    }
}
