#include "core/script/ScriptEngine.h"

#include "core/app/Log.h"
#include "core/script/ScriptArgs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace
{
// What record(...) was given, one line per call: each value as type and content.
std::string g_recorded;

int Record(lua_State* state)
{
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
    {
        size_t length = 0;
        switch (lua_type(state, i))
        {
        case LUA_TNUMBER:
            g_recorded += "n" + std::to_string(lua_tonumber(state, i));
            break;
        case LUA_TSTRING: {
            const char* text = lua_tolstring(state, i, &length);
            g_recorded += "s'" + std::string(text, length) + "'";
            break;
        }
        default:
            g_recorded += lua_typename(state, lua_type(state, i));
            break;
        }
        g_recorded += ' ';
    }
    g_recorded += '\n';
    return 0;
}

// try(f, ...): calls f in protected mode and records its results, or its error.
int Try(lua_State* state)
{
    if (lua_pcall(state, lua_gettop(state) - 1, LUA_MULTRET, 0) != 0)
    {
        size_t length = 0;
        const char* message = lua_tolstring(state, -1, &length);
        g_recorded += "error: " + (message ? std::string(message, length) : std::string("(not a string)")) + "\n";
        return 0;
    }
    return Record(state);
}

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

    // Calls the script's function with "record" and "try" registered: what it recorded, then the
    // error it ended with.
    std::string Answer(CScriptEngine& engine, const char* function)
    {
        engine.RegisterFunction("record", &Record);
        engine.RegisterFunction("try", &Try);
        g_recorded.clear();
        const size_t before = Log().size();
        engine.CallFunction(function);
        std::string answered = g_recorded;
        const std::string log = Log().substr(before);
        const std::string prefix = "SE LUA Error: ";
        if (log.rfind(prefix, 0) == 0)
        {
            answered += "error: " + log.substr(prefix.size());
        }
        return answered;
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

// A script that is no file (a device without end, a pipe no one writes, a folder) or one past the cap
// is refused at once with the reason in the log.
TEST_F(ScriptTest, AScriptThatIsNoFileOrTooLargeIsRefusedAndLogged)
{
    struct Case
    {
        std::string name;
        std::function<void()> make;
        std::string why;
    };
    const std::string oversize = "x = 1\n--" + std::string(4 * 1024 * 1024, 'x') + "\n";
    std::vector<Case> cases;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        cases.push_back({c.name, [&c] { c.make("s.lua"); }, "is " + WideToNarrow(c.typeName) + ", not a script"});
    }
    cases.push_back({"past the cap", [&oversize] { WriteFileText("s.lua", oversize); },
                     "is " + std::to_string(oversize.size()) + " bytes, more than the 4194304 of a script"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        CScriptEngine engine;
        const size_t before = Log().size();
        {
            testing_support::ScopedHangGuard guard("the script of " + c.name, 10);
            EXPECT_FALSE(engine.RunFile(L"s.lua"));
        }
        EXPECT_NE(Log().substr(before).find("SE LUA Error: cannot read s.lua: it " + c.why + "\n"), std::string::npos)
            << Log().substr(before);
        std::filesystem::remove_all("s.lua");
    }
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

namespace
{
int OpenStringLibrary(lua_State* state)
{
    lua_pushcfunction(state, luaopen_string);
    lua_pushstring(state, LUA_STRLIBNAME);
    lua_call(state, 1, 0);
    return 0;
}

// A plain state with Lua's own string library, "record" and "try", that has run the code: what the
// script functions answer there is what ours must answer.
class CLuasOwnLibrary
{
public:
    explicit CLuasOwnLibrary(const std::string& code) : m_state(luaL_newstate())
    {
        if (lua_cpcall(m_state, &OpenStringLibrary, nullptr) != 0 ||
            luaL_loadbuffer(m_state, code.data(), code.size(), "@s.lua") != 0 || lua_pcall(m_state, 0, 0, 0) != 0)
        {
            m_error = lua_tostring(m_state, -1);
            lua_pop(m_state, 1);
        }
        lua_register(m_state, "record", &Record);
        lua_register(m_state, "try", &Try);
    }

    ~CLuasOwnLibrary() { lua_close(m_state); }
    CLuasOwnLibrary(const CLuasOwnLibrary&) = delete;
    CLuasOwnLibrary& operator=(const CLuasOwnLibrary&) = delete;

    // The error of loading or running the code; empty when it ran.
    const std::string& Error() const { return m_error; }

    // Calls the global function with the global number "i" set: what it recorded, then its error.
    std::string Call(const char* function, double i = 0)
    {
        g_recorded.clear();
        lua_pushnumber(m_state, i);
        lua_setglobal(m_state, "i");
        lua_getglobal(m_state, function);
        std::string error;
        if (lua_pcall(m_state, 0, 0, 0) != 0)
        {
            error = lua_tostring(m_state, -1);
            lua_pop(m_state, 1);
        }
        return g_recorded + (error.empty() ? "" : "error: " + error + "\n");
    }

private:
    lua_State* m_state;
    std::string m_error;
};

// Runs Test() from the code with Lua's own string library: what it recorded, then its error.
std::string RunWithLuasOwnLibrary(const std::string& code)
{
    CLuasOwnLibrary lua(code);
    return lua.Error().empty() ? lua.Call("Test") : "error: " + lua.Error() + "\n";
}
} // namespace

// The string functions a script gets answer exactly as Lua's own: results, captures, positions,
// replacements, iteration and the error of every malformed call.
TEST_F(ScriptTest, StringFunctionsAnswerAsLuasOwn)
{
    const std::string calls[] = {
        "record(string.find('hello world', 'o w'))",
        "record(string.find('hello world', 'o', 6))",
        "record(string.find('hello world', 'l', -3))",
        "record(string.find('hello', 'l', -100))",
        "record(string.find('hello', '', 10))",
        "record(string.find('hello', '', 6))",
        "record(string.find('a.b', '.', 1, true))",
        "record(string.find('a+b', '+', 1, 1))",
        "record(string.find('abc', 'abcd', 1, true))",
        "record(string.find('aaab', 'aab'))",
        "record(string.find('key = value', '(%w+)%s*=%s*(%w+)'))",
        "record(string.find('hello', '()ll()'))",
        "record(string.find('hello', '^h'), string.find('hello', '^e'))",
        "record(string.find('hello', 'o$'), string.find('hello$', 'o$'), string.find('a$b', '$b'))",
        "record(string.match('  trim me  ', '^%s*(.-)%s*$'))",
        "record(string.match('x = (a(b)c) y', '%b()'))",
        "record(string.match('THE (quick) fox', '%f[%a]%a+'), string.match('x', '%f[%z]'))",
        "record(string.match('[]]^-', '[]]+'), string.match('a-b', '[%-]'), string.match('Q', '[^%l]'))",
        "record(string.match('2024-01-31', '(%d+)-(%d+)-(%d+)'))",
        "record(string.match('abcabc', '(abc)%1'), string.match('abab', '(a)(b)%2'))",
        "record(string.find('aa', '()%1'), string.match('aa', '()a%1'), string.gsub('aa', '()%1', 'x'))",
        "record(string.match('aaa', 'a-'), string.match('aaa', 'a-$'), string.match('aaa', 'a*'))",
        "record(string.match('ab', 'a?b'), string.match('b', 'a?b'), string.match('xyz', '[x-z]+'))",
        "record(string.match('%', '%%'), string.match('\\t x', '%s%S'), string.match('A1_', '[%w_]+'))",
        "record(string.match('a\\0b', 'a%zb'), string.match('a\\0b', '[%z]'), string.match('ab', 'a\\0c'))",
        "record(string.match('hello', '.', 0), string.match('hello', '(h)(e)(l)(l)(o)'))",
        "record(string.match('abc', '%a%A'), string.match('a.b', '%p'), string.match('\\1x', '%c%x'))",
        "record(string.gsub('hello world', 'o', '0'))",
        "record(string.gsub('hello world', '(%w+)', '<%1>'))",
        "record(string.gsub('hello', '', '-'))",
        "record(string.gsub('abc', '%w', '%0%0'), string.gsub('abc', 'b', '%%'), string.gsub('abc', 'b', '%x'))",
        "record(string.gsub('abc', 'b', 'x%'))",
        "record(string.gsub('hello world', 'o', '0', 1))",
        "record(string.gsub('hello', '^h', 'H'), string.gsub('hello', '^l', 'L'))",
        "record(string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7}))",
        "record(string.gsub('a b c', '%w', function(c) if c == 'b' then return false end return c:upper() end))",
        "record(string.gsub('abc', '(a)(b)', function(a, b) return b .. a end))",
        "record(string.gsub('1 2', '%d', 5))",
        "for word in string.gmatch('one two  three', '%a+') do record(word) end",
        "for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do record(k, v) end",
        "for pos in string.gmatch('abc', '()') do record(pos) end",
        "for x in string.gmatch('^a^b', '^%a') do record(x) end",
        "for x in string.gfind('a1b2', '%d') do record(x) end",
        "record(('x'):rep(3), string.rep('ab', 2), string.rep('ab', 0), string.rep('ab', -1), string.rep('', 5))",
        "record(string.rep(5, 2), ('abc'):find('b'), ('abc'):match('c'), ('abc'):gsub('a', 'z'))",
        "record(string.upper('aB'), ('aB'):lower(), string.reverse('abc'), ('hello'):sub(2, -2), ('x'):sub(3))",
        "record(string.format('%5.1f|%q|%s|%%', 1.25, 'a\\nb\\0', 7), ('%d'):format(3))",
        "string.find('a', '%')",
        "string.find('a', '[a')",
        "string.find('a', '[a%')",
        "string.find('a', '%b')",
        "string.find('a', '%1')",
        "string.find('a', '(a)%2')",
        "string.find('a', 'a)')",
        "string.match('a', '(a')",
        "string.find('a', '%fa')",
        "string.find('a', string.rep('()', 33))",
        "string.gsub('abc', '(a)', '%2')",
        "string.gsub('abc', 'a', {a = {}})",
        "string.gsub('abc', 'a', true)",
        "string.gsub('abc')",
        "string.find()",
        "string.rep('x')",
        "string.upper()",
        "('x'):sub()",
        "string.format('%d', 'x')",
        "('%d'):format({})",
        "string.format('%y')",
        "string.gmatch('a')",
    };
    for (const std::string& call : calls)
    {
        SCOPED_TRACE(call);
        const std::string code = "function Test() " + call + " end";
        const std::string expected = RunWithLuasOwnLibrary(code);

        CScriptEngine engine;
        const std::string added = Run(engine, code);
        ASSERT_TRUE(engine.IsOk()) << added;
        EXPECT_EQ(Answer(engine, "Test"), expected);
    }
}

namespace
{
// Subjects and patterns from a few characters, so that patterns often match, fail late and backtrack.
// The patterns hold every kind of item; some are cut short or carry a stray parenthesis or a zero
// byte. They stay small: Lua 5.1's matcher has no depth or step limit where ours has both, and no
// case here comes near ours.
class CPatternMaker
{
public:
    explicit CPatternMaker(uint32_t seed) : m_random(seed) {}

    int Below(size_t n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

    std::string Subject()
    {
        std::string subject;
        for (int n = Below(9); n > 0; --n)
        {
            subject += Below(40) == 0 ? '\0' : OneOf("aaabbb()1 .%-]^$");
        }
        return subject;
    }

    std::string Pattern()
    {
        std::string pattern = Below(4) == 0 ? "^" : "";
        int open = 0;
        for (int n = 1 + Below(5); n > 0; --n)
        {
            switch (Below(12))
            {
            case 0:
                pattern += '(';
                ++open;
                break;
            case 1:
                pattern += open > 0 ? ")" : "()";
                open -= open > 0 ? 1 : 0;
                break;
            case 2:
                pattern += "()";
                break;
            case 3:
                pattern += {'%', OneOf("01123")};
                break;
            case 4:
                pattern += {'%', 'b', OneOf("()ab"), OneOf("()ab")};
                break;
            case 5:
                pattern += "%f" + Set();
                break;
            default:
                pattern += Single() + Quantifier();
                break;
            }
        }
        for (; open > 0 && Below(5) != 0; --open)
        {
            pattern += ')';
        }
        if (Below(4) == 0)
        {
            pattern += '$';
        }
        switch (Below(16))
        {
        case 0: // cut short: a '%', '[', "%b" or "%f" may be left open
            pattern.resize(static_cast<size_t>(Below(pattern.size() + 1)));
            break;
        case 1:
            pattern.insert(static_cast<size_t>(Below(pattern.size() + 1)), 1, OneOf("()"));
            break;
        case 2:
            pattern.insert(static_cast<size_t>(Below(pattern.size() + 1)), 1, '\0');
            break;
        default:
            break;
        }
        return pattern;
    }

private:
    char OneOf(std::string_view chars) { return chars[static_cast<size_t>(Below(chars.size()))]; }

    std::string Single()
    {
        switch (Below(6))
        {
        case 0:
            return ".";
        case 1: // the classes, and letters that name none
            return {'%', OneOf("acdlpsuwxzACDLPSUWXZgq")};
        case 2:
            return {'%', OneOf(".()[]%-^$*+?")};
        case 3:
            return Set();
        default:
            return {OneOf("aab1 -]^$")};
        }
    }

    std::string Set()
    {
        std::string set = Below(3) == 0 ? "[^" : "[";
        for (int n = 1 + Below(3); n > 0; --n)
        {
            switch (Below(4))
            {
            case 0: // a range, sometimes an empty one
                set += {OneOf("a1b"), '-', OneOf("b9a")};
                break;
            case 1:
                set += {'%', OneOf("aAsSp]-%")};
                break;
            default:
                set += OneOf("ab()-]^ ");
                break;
            }
        }
        return set + ']';
    }

    std::string Quantifier()
    {
        const char quantifier = OneOf("    *+-?");
        return quantifier == ' ' ? "" : std::string(1, quantifier);
    }

    std::mt19937 m_random;
};

// The text as a Lua string literal.
std::string LuaQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte > '~' || c == '"' || c == '\\')
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            quoted += escape;
        }
        else
        {
            quoted += c;
        }
    }
    return quoted + '"';
}

// Case() runs case C[i] through every pattern function, each call's results or error recorded.
constexpr const char* kCaseRunner = R"(
local R = { "%0", "<%1>", "%2%1", "%%x%", 7, function(a, b) return b or a end,
            function(a) if a == "b" then return {} end return false end, { a = "A", b = false, [1] = "one" } }
local function each(first, ...) if first == nil then return false end record(first, ...) return true end
local function all(s, p) local next = string.gmatch(s, p) while each(next()) do end end
function Case()
    local s, p, init, r, n = C[i][1], C[i][2], C[i][3], C[i][4], C[i][5]
    try(string.find, s, p)
    try(string.find, s, p, init)
    try(string.find, s, p, init, true)
    try(string.match, s, p, init)
    try(all, s, p)
    try(string.gsub, s, p, R[r], n)
end
)";
} // namespace

// Thousands of generated subjects and patterns (fixed seed) answer as with Lua's own library: every
// result, capture, replacement and error message of find, match, gmatch and gsub, each case one call
// under the game's own budget.
TEST_F(ScriptTest, GeneratedPatternsAnswerAsLuasOwn)
{
    struct Case
    {
        std::string subject;
        std::string pattern;
        int init;
        int replacement;   // index into the runner's R
        std::string count; // gsub's most replacements as Lua text: "nil" when none is given
    };

    constexpr int kCases = 4000;
    CPatternMaker maker(67);
    std::vector<Case> cases;
    std::string code = std::string(kCaseRunner) + "C = {\n";
    for (int i = 0; i < kCases; ++i)
    {
        Case c{maker.Subject(), maker.Pattern(), maker.Below(13) - 6, 1 + maker.Below(8),
               maker.Below(3) == 0 ? std::to_string(maker.Below(4) - 1) : "nil"};
        code += "{" + LuaQuoted(c.subject) + ", " + LuaQuoted(c.pattern) + ", " + std::to_string(c.init) + ", " +
                std::to_string(c.replacement) + ", " + c.count + "},\n";
        cases.push_back(c);
    }
    code += "}\n";

    CLuasOwnLibrary lua(code);
    ASSERT_EQ(lua.Error(), "");
    CScriptEngine engine;
    ASSERT_EQ(Run(engine, code), "");
    int found = 0;
    int failed = 0;
    int mismatches = 0;
    for (int i = 1; i <= kCases; ++i)
    {
        const Case& c = cases[static_cast<size_t>(i - 1)];
        const std::string expected = lua.Call("Case", i);
        SScriptGlobal index;
        index.name = "i";
        index.number = i;
        ASSERT_TRUE(engine.SetGlobal(index)) << Log();
        const std::string answered = Answer(engine, "Case");
        found += expected.rfind("n", 0) == 0 ? 1 : 0;
        failed += expected.find("error: ") != std::string::npos ? 1 : 0;
        if (answered != expected && ++mismatches <= 10)
        {
            ADD_FAILURE() << "subject " << LuaQuoted(c.subject) << ", pattern " << LuaQuoted(c.pattern) << ", init "
                          << c.init << ", replacement " << c.replacement << ", count " << c.count << "\nLua's own:\n"
                          << expected << "ours:\n"
                          << answered;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The cases reach both ends: many patterns match, and a fair share is malformed.
    EXPECT_GT(found, kCases / 4);
    EXPECT_GT(failed, kCases / 20);
}

// Work the virtual machine never sees is held to the call's budget too: the matcher's steps and the
// bytes the string functions walk or build count as instructions, the time limit stops what
// instructions do not count (interning strings that share a hash, long comparisons), and the
// matcher's depth is bounded. Each call below would otherwise run for minutes, end in a crash, never
// end, or do many times the work its budget allows.
TEST_F(ScriptTest, StringWorkIsHeldToTheCallBudget)
{
    struct Case
    {
        const char* code;
        bool byTime; // instructions unlimited: only the time limit can stop it
        const char* error;
    };
    const Case cases[] = {
        {"string.find(string.rep('a', 5000), string.rep('.-', 12) .. 'b')", false,
         "s.lua:1: script stopped: more than 1000000 instructions in one call"},
        {"string.match(string.rep('a', 3000), string.rep('a*', 30) .. 'b')", false, "script stopped: more than"},
        {"string.gsub(string.rep('(', 20000), '%b()', '')", false, "script stopped: more than"},
        {"for x in string.gmatch(string.rep('ab', 20000), '(.-)(.-)(.-)c') do end", false, "script stopped"},
        {"local s = string.rep('a', 1e6) .. 'b' while true do string.find(s, string.rep('a', 1000) .. 'c', 1, true) "
         "end",
         false, "script stopped: more than"},
        {"while true do string.rep('', 2^31 - 1) end", false, "script stopped: more than"},
        {"string.find(string.rep('a', 1e5), string.rep('a?', 1e5))", false, "s.lua:1: pattern too complex"},
        // Bytes walked count, not only pattern items: a long set, frontier or replacement is walked
        // whole at every place tried.
        {"string.find(string.rep('a', 3000), '[' .. string.rep('b', 2e6) .. ']')", false, "script stopped: more than"},
        {"string.find(string.rep('a', 3000), '%f[' .. string.rep('b', 2e4) .. ']')", false,
         "script stopped: more than"},
        {"string.gsub(string.rep('a', 2000), '(x*)', string.rep('%1', 1e6))", false, "script stopped: more than"},
        {"local p = string.rep('b', 1e6) for i = 1, 1000 do string.find('a', p) end", false,
         "script stopped: more than"},
        {"local s = string.rep('a', 1e6) for i = 1, 100 do string.gsub(s, '^', '') end", false,
         "script stopped: more than"},
        // Building the same long string again allocates nothing: what is built counts.
        {"local s = string.rep('a', 1e6) for i = 1, 100 do string.rep(s, 1) end", false, "script stopped: more than"},
        {"local s = string.rep('a', 1e6) for i = 1, 100 do s:lower() end", false, "script stopped: more than"},
        {"local s = string.rep('a', 1e6) for i = 1, 100 do s:upper() end", false, "script stopped: more than"},
        {"local s = string.rep('a', 1e6) for i = 1, 100 do s:reverse() end", false, "script stopped: more than"},
        {"local s = string.rep('a', 1e6) for i = 1, 100 do string.format(s) end", false, "script stopped: more than"},
        {"local s = string.rep('a', 1e6) for i = 1, 1000 do s:sub(2) end", false, "script stopped: more than"},
        {"string.find(string.rep('a', 5000), string.rep('.-', 12) .. 'b')", true,
         "script stopped: ran for more than 300 ms in one call"},
        {"local t, i, s = {}, 0, string.rep('x', 1024) while true do i = i + 1; t[i] = i .. s end", true,
         "script stopped: ran for more than 300 ms in one call"},
        {"local s = string.rep('a', 2^22) while true do local less = s < s end", true,
         "script stopped: ran for more than 300 ms in one call"},
        // One instruction that takes milliseconds: the same long string built and interned again
        // allocates nothing, and a thousand of them come between two runs of the count hook.
        {"local h = string.rep('a', 8e6) local w = h .. h .. h while true do local x = h .. h .. h end", true,
         "script stopped: ran for more than 300 ms in one call"},
        {"local s = string.rep('a', 2^24) while true do local less = s < s end", true,
         "script stopped: ran for more than 300 ms in one call"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        CScriptEngine engine;
        engine.SetInstructionLimit(c.byTime ? INT64_MAX / 2 : 1'000'000);
        engine.SetTimeLimit(std::chrono::milliseconds(c.byTime ? 300 : 60'000));
        const std::string added = Run(engine, std::string("function OnInit() ") + c.code + " end");
        ASSERT_TRUE(engine.IsOk()) << added;
        EXPECT_FALSE(engine.CallFunction("OnInit"));
        EXPECT_FALSE(engine.IsOk());
        const std::string log = Log();
        EXPECT_EQ(CountOf(log, "SE LUA Error: "), 1u) << log;
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        LogClose();
        LogOpen();
    }
}

// Calls that do little work finish under the game's own budget and answer as Lua's own library: what
// is charged is what a call compares and walks, not the whole needle at every place its first byte
// is found, nor a pattern item for every byte a balance walks. Lua's own library takes at most 50 ms
// for each of these in an optimised build.
TEST_F(ScriptTest, CheapStringCallsFinishUnderTheBudget)
{
    const char* const calls[] = {
        "record(string.find(string.rep('a', 1e6), 'ab' .. string.rep('c', 1e5), 1, true))",
        // A pattern without specials is found as plain text too.
        "record(string.find(string.rep('a', 3e5), 'ab' .. string.rep('c', 5e4)))",
        "record(string.find(string.rep('a', 1e3) .. 'ab' .. string.rep('c', 1e5), 'ab' .. string.rep('c', 1e5), 1, "
        "true))",
        "record(string.find(string.rep('ab', 5e5) .. 'c', string.rep('ab', 100) .. 'c', 1, true))",
        "record(string.find(string.rep('(', 1e4), '%b()'))",
        "local s, n = string.gsub(string.rep('(', 1e4), '%b()', '') record(#s, n)",
        "local n = 0 for x in string.gmatch(string.rep('(', 1e4) .. ')', '()%b()') do n = n + x end record(n)",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        const std::string code = std::string("function Test() ") + call + " end";
        const std::string expected = RunWithLuasOwnLibrary(code);
        ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
        CScriptEngine engine;
        // The game's instruction limit; the time limit leaves room for the sanitizers and a loaded
        // machine, so that only what is charged decides.
        engine.SetTimeLimit(std::chrono::milliseconds(60'000));
        ASSERT_EQ(Run(engine, code), "");
        EXPECT_EQ(Answer(engine, "Test"), expected);
        EXPECT_TRUE(engine.IsOk());
    }
}

// A script function that shows a box waits for the player: the time he takes is not the script's,
// nor what the box's own drawing and events spend of the thread's time. The same work without a box
// still ends the call.
int WaitInABox(lua_State*)
{
    plat::ShowMessageBox(L"A cutscene could not be started.", L"Script");
    return 0;
}

int WorkWithoutABox(lua_State*)
{
    testing_support::SpendProcessorTime(std::chrono::milliseconds(400));
    return 0;
}

TEST_F(ScriptTest, TheTimeABoxWaitsForThePlayerIsNotCountedToTheCall)
{
    plat::SetMessageBoxHook(
        [](const plat::MessageBoxRequest&)
        {
            testing_support::SpendProcessorTime(std::chrono::milliseconds(400));
            return plat::MessageAnswer::Ok;
        });
    for (const bool box : {true, false})
    {
        SCOPED_TRACE(box ? "a box" : "no box");
        CScriptEngine engine;
        engine.SetTimeLimit(std::chrono::milliseconds(200));
        Run(engine, "function OnInit() wait() for i = 1, 1000 do end end");
        engine.RegisterFunction("wait", box ? &WaitInABox : &WorkWithoutABox);
        EXPECT_EQ(engine.CallFunction("OnInit"), box);
        EXPECT_EQ(engine.IsOk(), box) << Log();
    }
    plat::SetMessageBoxHook({});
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
