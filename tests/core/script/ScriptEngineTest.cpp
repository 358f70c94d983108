#include "core/script/ScriptEngine.h"

#include "core/app/Log.h"
#include "core/script/ScriptArgs.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace
{
// Each test runs in a scratch folder with its own log.
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { LogOpen(); }
    void TearDown() override { LogClose(); }

    static std::string Log() { return ReadFileText("last_run.log"); }

    static size_t CountOf(const std::string& text, const std::string& needle)
    {
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        {
            ++count;
        }
        return count;
    }

    // Runs code from "s.lua" in a fresh engine and answers the log lines it added.
    std::string Run(CScriptEngine& engine, const std::string& code, const std::wstring& path = L"s.lua")
    {
        WriteFileText(std::string(path.begin(), path.end()), code);
        const size_t before = Log().size();
        engine.RunFile(path);
        return Log().substr(before);
    }

    static std::map<std::string, SScriptGlobal> Globals(const CScriptEngine& engine)
    {
        std::map<std::string, SScriptGlobal> byName;
        for (const SScriptGlobal& global : engine.CollectGlobals())
        {
            byName[global.name] = global;
        }
        return byName;
    }

    testing_support::ScopedTempDir m_dir;
};

int g_ticks = 0;

int Tick(lua_State*)
{
    ++g_ticks;
    return 0;
}

int Add(lua_State* state)
{
    const double a = ScriptArgNumber(state, 1);
    const double b = ScriptArgNumber(state, 2);
    ScriptPushNumber(state, a + b);
    return 1;
}

int Subtract(lua_State* state)
{
    ScriptPushNumber(state, ScriptArgNumber(state, 1) - ScriptArgNumber(state, 2));
    return 1;
}

int RaiseTable(lua_State* state)
{
    lua_newtable(state);
    return lua_error(state);
}

int RaiseNil(lua_State* state)
{
    lua_pushnil(state);
    return lua_error(state);
}

int RaiseNumber(lua_State* state)
{
    lua_pushnumber(state, 42);
    return lua_error(state);
}

// Answers what the argument readers make of its first argument: integer, boolean, text.
int Inspect(lua_State* state)
{
    const int32_t integer = ScriptArgInteger(state, 1);
    const bool truth = ScriptArgBoolean(state, 1);
    size_t length = 0;
    const char* text = ScriptArgText(state, 1, &length);
    ScriptPushNumber(state, integer);
    ScriptPushBoolean(state, truth);
    if (text)
    {
        ScriptPushText(state, text, length);
    }
    else
    {
        ScriptPushNil(state);
    }
    return 3;
}

CScriptEngine* g_nestedEngine = nullptr;

int CallInner(lua_State*)
{
    g_nestedEngine->CallFunction("Inner");
    return 0;
}

int CloseEngine(lua_State*)
{
    g_nestedEngine->Close();
    return 0;
}
} // namespace

TEST_F(ScriptTest, OnlyTheStringAndMathLibrariesAreOpen)
{
    struct Case
    {
        const char* code;
        const char* error; // null: the script runs
    };
    const Case cases[] = {
        {"print('x')", "s.lua:1: attempt to call global 'print' (a nil value)"},
        {"io.write('x')", "s.lua:1: attempt to index global 'io' (a nil value)"},
        {"os.exit(1)", "attempt to index global 'os'"},
        {"require('x')", "attempt to call global 'require'"},
        {"loadstring('x = 1')", "attempt to call global 'loadstring'"},
        {"dofile('s.lua')", "attempt to call global 'dofile'"},
        {"debug.sethook()", "attempt to index global 'debug'"},
        {"x = string.format('%d-%s', 5, 'a') .. math.floor(2.7) .. ('b'):upper()", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        CScriptEngine engine;
        const std::string added = Run(engine, c.code);
        EXPECT_EQ(engine.IsOk(), c.error == nullptr);
        if (c.error)
        {
            EXPECT_EQ(CountOf(added, "SE LUA Error: "), 1u);
            EXPECT_NE(added.find(c.error), std::string::npos) << added;
        }
        else
        {
            EXPECT_EQ(added, "");
            EXPECT_EQ(Globals(engine)["x"].text, "5-a2B");
        }
    }
}

TEST_F(ScriptTest, HashFirstLineIsSkippedAndLineNumbersKept)
{
    CScriptEngine engine;
    EXPECT_EQ(Run(engine, "#!/usr/bin/lua -- not Lua\nx = 1\n"), "");
    EXPECT_TRUE(engine.IsOk());
    EXPECT_EQ(Globals(engine)["x"].number, 1.0);

    EXPECT_EQ(Run(engine, "# only a comment line"), "");
    EXPECT_TRUE(engine.IsOk());

    const std::string added = Run(engine, "# comment\nx = 1\ny = nil + 1\n");
    EXPECT_FALSE(engine.IsOk());
    EXPECT_NE(added.find("SE LUA Error: s.lua:3: attempt to perform arithmetic"), std::string::npos) << added;
}

TEST_F(ScriptTest, PrecompiledChunksAreRefused)
{
    // Real bytecode, made by the string library that scripts have.
    CScriptEngine maker;
    Run(maker, "function f() done = true end\ncode = string.dump(f)");
    const std::string bytecode = Globals(maker)["code"].text;
    ASSERT_GT(bytecode.size(), 4u);
    ASSERT_EQ(bytecode[0], '\x1b');

    for (const std::string& file : {bytecode, "#!/usr/bin/lua\n" + bytecode})
    {
        CScriptEngine engine;
        const std::string added = Run(engine, file, L"bin.lua");
        EXPECT_FALSE(engine.IsOk());
        EXPECT_EQ(added, "SE LUA Error: cannot load bin.lua: precompiled chunks are not accepted\n");
    }
}

TEST_F(ScriptTest, ScriptPathsStayInsideTheGameFolder)
{
    struct Case
    {
        std::wstring path;
        bool allowed;
    };
    const Case cases[] = {
        {L"s.lua", true},
        {L"maps/level1/s.lua", true},
        {L"a..b.lua", true},
        {L"./s.lua", true},
        {L"/etc/passwd", false},
        {L"\\s.lua", false},
        {L"../s.lua", false},
        {L"maps/../../s.lua", false},
        {L"maps\\..\\s.lua", false},
        {L"maps/..", false},
        {L"", false},
        {std::wstring(L"s.lua\0/../x", 11), false},
    };
    WriteFileText("s.lua", "x = 1");
    WriteFileText("maps/level1/s.lua", "x = 1");
    WriteFileText("a..b.lua", "x = 1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WideToNarrow(c.path));
        EXPECT_EQ(IsScriptPathAllowed(c.path), c.allowed);
        CScriptEngine engine;
        const size_t before = Log().size();
        EXPECT_EQ(engine.RunFile(c.path), c.allowed);
        const std::string added = Log().substr(before);
        if (!c.allowed)
        {
            EXPECT_NE(added.find("SE LUA Error: cannot open "), std::string::npos);
            if (c.path.find(L'\0') == std::wstring::npos) // the log line ends at a zero character
            {
                EXPECT_NE(added.find(": not a relative path inside the game folder\n"), std::string::npos);
            }
        }
    }

    CScriptEngine engine;
    EXPECT_FALSE(engine.RunFile(L"missing.lua"));
    EXPECT_NE(Log().find("SE LUA Error: cannot open missing.lua: No such file or directory\n"), std::string::npos);
}

TEST_F(ScriptTest, ErrorObjectsThatAreNotStringsAreLogged)
{
    struct Case
    {
        ScriptCFunction raise;
        const char* line;
    };
    const Case cases[] = {
        {&RaiseTable, "SE LUA Error: (error object is not a string)\n"},
        {&RaiseNil, "SE LUA Error: (error object is not a string)\n"},
        {&RaiseNumber, "SE LUA Error: 42\n"},
    };
    for (const Case& c : cases)
    {
        CScriptEngine engine;
        Run(engine, "function OnInit() raise() end");
        engine.RegisterFunction("raise", c.raise);
        const size_t before = Log().size();
        EXPECT_FALSE(engine.CallFunction("OnInit"));
        EXPECT_FALSE(engine.IsOk());
        EXPECT_EQ(Log().substr(before), c.line);
    }
}

TEST_F(ScriptTest, RegisteredFunctionsAreCallableUntilUnregistered)
{
    CScriptEngine engine;
    Run(engine, "function OnInit() r = calc(5, 3) end");
    engine.RegisterFunction("calc", &Add);
    EXPECT_TRUE(engine.CallFunction("OnInit"));
    EXPECT_EQ(Globals(engine)["r"].number, 8.0);

    engine.RegisterFunction("calc", &Subtract); // the second registration of a name wins
    EXPECT_TRUE(engine.CallFunction("OnInit"));
    EXPECT_EQ(Globals(engine)["r"].number, 2.0);

    engine.UnregisterFunction("calc");
    EXPECT_FALSE(engine.CallFunction("OnInit"));
    EXPECT_NE(Log().find("attempt to call global 'calc' (a nil value)"), std::string::npos);
}

TEST_F(ScriptTest, AfterAnErrorInACallbackTheScriptStaysSilent)
{
    CScriptEngine engine;
    Run(engine, "count = 0\n"
                "function OnFrameMove() count = count + 1; tick(); if count == 2 then broken() end end\n"
                "function OnDestroy() tick() end\n");
    engine.RegisterFunction("tick", &Tick);
    g_ticks = 0;
    EXPECT_TRUE(engine.SetDeltaTime(1.0 / 30.0));
    EXPECT_TRUE(engine.CallFunction("OnFrameMove"));
    EXPECT_FALSE(engine.CallFunction("OnFrameMove"));
    EXPECT_FALSE(engine.IsOk());
    EXPECT_FALSE(engine.CallFunction("OnFrameMove"));
    EXPECT_FALSE(engine.CallFunction("OnDestroy"));
    EXPECT_FALSE(engine.SetDeltaTime(1.0 / 30.0));
    EXPECT_TRUE(engine.CollectGlobals().empty());
    engine.Close();
    EXPECT_EQ(g_ticks, 2);
    EXPECT_EQ(CountOf(Log(), "SE LUA Error: "), 1u);
    EXPECT_NE(Log().find("s.lua:2: attempt to call global 'broken' (a nil value)"), std::string::npos);
}

TEST_F(ScriptTest, CallingAMissingFunctionIsNoError)
{
    CScriptEngine engine;
    Run(engine, "x = 5");
    EXPECT_FALSE(engine.CallFunction("OnLevelStart"));
    EXPECT_TRUE(engine.IsOk());
    EXPECT_EQ(Log(), "");

    EXPECT_FALSE(engine.CallFunction("x")); // a value that is not a function is an error, as in Lua
    EXPECT_FALSE(engine.IsOk());
    EXPECT_NE(Log().find("attempt to call a number value"), std::string::npos);
}

TEST_F(ScriptTest, RunawayScriptsAreStopped)
{
    struct Case
    {
        const char* code;
        const char* callback; // null: the main chunk runs away
        const char* error;
    };
    const Case cases[] = {
        {"while true do end", nullptr, "s.lua:1: script stopped: more than 1000000 instructions"},
        {"function OnFrameMove()\n  local n = 0\n  repeat n = n + 1 until false\nend", "OnFrameMove",
         "s.lua:3: script stopped"},
        {"function f() return f() end\nfunction OnInit() f() end", "OnInit", "script stopped"},
        {"function OnInit() while true do tick() end end", "OnInit", "script stopped"},
        {"function OnInit() s = string.rep('x', 2^30) end", "OnInit", "not enough memory"},
        {"function OnInit() local s = 'xx' while true do s = s .. s end end", "OnInit", "not enough memory"},
        {"function OnInit() local t = {} local i = 0 while true do i = i + 1; t[i] = {} end end", "OnInit",
         "SE LUA Error: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        CScriptEngine engine;
        engine.SetInstructionLimit(1'000'000);
        engine.SetMemoryLimit(4u << 20); // reached quickly, also under the sanitizers
        const std::string added = Run(engine, c.code);
        if (c.callback)
        {
            ASSERT_TRUE(engine.IsOk()) << added;
            engine.RegisterFunction("tick", &Tick);
            EXPECT_FALSE(engine.CallFunction(c.callback));
        }
        EXPECT_FALSE(engine.IsOk());
        const std::string log = Log();
        EXPECT_EQ(CountOf(log, "SE LUA Error: "), 1u);
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        LogClose();
        LogOpen();
    }

    // The default limit stops an endless loop as well.
    CScriptEngine engine;
    Run(engine, "function OnFrameMove() while true do end end");
    EXPECT_FALSE(engine.CallFunction("OnFrameMove"));
    EXPECT_NE(Log().find("script stopped"), std::string::npos);
}

TEST_F(ScriptTest, SavedGlobalsComeBackExactly)
{
    CScriptEngine engine;
    Run(engine, "b = true; f = false; n = -12.625; third = 1/3; big = -1e300\n"
                "s = 'a\\0b'; e = ''; t = {}; function fn() end\n");
    engine.SetDeltaTime(1.0 / 30.0);
    engine.RegisterFunction("calc", &Add);
    auto globals = Globals(engine);
    std::vector<std::string> names;
    for (const auto& [name, global] : globals)
    {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "big", "e", "f", "fDeltaTime", "n", "s", "third"}));
    EXPECT_EQ(globals["b"].type, kScriptTypeBoolean);
    EXPECT_EQ(globals["s"].type, kScriptTypeString);
    EXPECT_EQ(globals["s"].text, std::string("a\0b", 3));
    EXPECT_EQ(globals["fDeltaTime"].number, 1.0 / 30.0);

    CScriptEngine restored;
    Run(restored, "b = false; n = 0; s = 'x'");
    for (const SScriptGlobal& global : engine.CollectGlobals())
    {
        EXPECT_TRUE(restored.SetGlobal(global));
    }
    auto back = Globals(restored);
    for (const auto& [name, global] : globals)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(back[name].type, global.type);
        EXPECT_EQ(back[name].boolean, global.boolean);
        EXPECT_EQ(back[name].number, global.number);
        EXPECT_EQ(back[name].text, global.text);
    }

    SScriptGlobal table;
    table.type = 5;
    table.name = "t";
    EXPECT_FALSE(restored.SetGlobal(table));
    EXPECT_TRUE(restored.IsOk());
}

TEST_F(ScriptTest, ArgumentReadersRoundAndConvert)
{
    struct Case
    {
        const char* argument;
        int32_t integer;
        bool truth;
        const char* text; // null: no text; "*": any text
    };
    const Case cases[] = {
        {"2.5", 2, true, "2.5"},
        {"3.5", 4, true, "3.5"},
        {"-2.5", -2, true, "-2.5"},
        {"2.6", 3, true, "2.6"},
        {"-2.6", -3, true, "-2.6"},
        {"255", 255, true, "255"},
        {"'7'", 7, true, "7"},
        {"' 8.5 '", 8, true, " 8.5 "},
        {"'abc'", 0, true, "abc"},
        {"nil", 0, false, nullptr},
        {"false", 0, false, nullptr},
        {"{}", 0, true, nullptr},
        {"0/0", 0, true, "*"},
        {"1e20", INT32_MAX, true, "1e+20"},
        {"-1e20", INT32_MIN, true, "-1e+20"},
        {"4294934528", INT32_MAX, true, "4294934528"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argument);
        CScriptEngine engine;
        Run(engine, std::string("function OnInit() i, b, t = inspect(") + c.argument + ") end");
        engine.RegisterFunction("inspect", &Inspect);
        ASSERT_TRUE(engine.CallFunction("OnInit"));
        auto globals = Globals(engine);
        EXPECT_EQ(globals["i"].number, c.integer);
        EXPECT_EQ(globals["b"].boolean, c.truth);
        EXPECT_EQ(globals.count("t"), c.text ? 1u : 0u);
        if (c.text && std::string(c.text) != "*")
        {
            EXPECT_EQ(globals["t"].text, c.text);
        }
    }
    EXPECT_EQ(ScriptRoundToInt32(0.5), 0);
    EXPECT_EQ(ScriptRoundToInt32(1.5), 2);
}

TEST_F(ScriptTest, CloseStopsEverythingAndRunFileStartsAgain)
{
    CScriptEngine engine;
    Run(engine, "function OnInit() tick() end");
    engine.RegisterFunction("tick", &Tick);
    engine.Close();
    EXPECT_FALSE(engine.IsOk());
    g_ticks = 0;
    EXPECT_FALSE(engine.CallFunction("OnInit"));
    engine.Close();
    EXPECT_EQ(g_ticks, 0);

    Run(engine, "function OnInit() x = 1 end");
    EXPECT_TRUE(engine.CallFunction("OnInit"));
    EXPECT_EQ(Globals(engine)["x"].number, 1.0);
}

TEST_F(ScriptTest, ErrorsAndCloseInsideNestedCallsWaitForTheOuterCall)
{
    // A script function may reach the same script again (a trigger sending "__sfunc"): an error or a
    // close there must not free the state under the running outer call.
    struct Case
    {
        const char* code;
        ScriptCFunction function;
    };
    const Case cases[] = {
        {"function Inner() broken() end\nfunction OnInit() nested() x = 1 end", &CallInner},
        {"function OnInit() nested() x = 1 end", &CloseEngine},
    };
    for (const Case& c : cases)
    {
        CScriptEngine engine;
        g_nestedEngine = &engine;
        Run(engine, c.code);
        engine.RegisterFunction("nested", c.function);
        EXPECT_FALSE(engine.CallFunction("OnInit"));
        EXPECT_FALSE(engine.IsOk());
        EXPECT_FALSE(engine.CallFunction("OnInit"));
    }
    g_nestedEngine = nullptr;
}

// Script text run from memory goes through the file's checks and runs as the file would: the same
// log lines (chunk named after the path), the same globals.
TEST_F(ScriptTest, TextFromMemoryRunsAsItsFile)
{
    const std::string codes[] = {
        "x = 1 + 1", "#!/usr/bin/lua\nx = 'hash line'\ny = nil + 1", "\x1bLua", "x = ", "",
    };
    for (const std::string& code : codes)
    {
        SCOPED_TRACE(code);
        CScriptEngine fromFile;
        const std::string fileLog = Run(fromFile, code, L"maps/m.lua");
        CScriptEngine fromMemory;
        const size_t before = Log().size();
        EXPECT_EQ(fromMemory.RunText(code, L"maps/m.lua"), fromFile.IsOk());
        EXPECT_EQ(Log().substr(before), fileLog);
        EXPECT_EQ(Globals(fromMemory).size(), Globals(fromFile).size());
        EXPECT_EQ(Globals(fromMemory)["x"].text, Globals(fromFile)["x"].text);
        EXPECT_EQ(Globals(fromMemory)["x"].number, Globals(fromFile)["x"].number);
    }
}
