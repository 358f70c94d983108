// The string library as level scripts get it: what the budget's metering costs an ordinary script, how
// long cheap calls take that the budget must let finish, and how soon a hostile call is stopped once
// its time is spent.
#include "core/script/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace
{
// A frame's worth of what level scripts do with strings: names built and taken apart, a line of text
// filled in, a key read from a line.
constexpr const char* kOrdinaryScript = R"(
function Work()
    for i = 1, 100 do
        local name = string.format('enemy_%d', i)
        local number = string.match(name, '_(%d+)$')
        local first, last = string.find(name, '[%a_]+')
        local text = string.gsub('$who has $n hits', '%$(%w+)', { who = name, n = number })
        local key, value = string.match('door_open = yes', '^([%w_]+)%s*=%s*(%a+)$')
        local upper = string.upper(string.sub(name, 1, 5)) .. string.rep('-', 3)
        for word in string.gmatch(text, '%a+') do end
    end
end
)";

void BM_OrdinaryStringCalls(benchmark::State& state)
{
    CScriptEngine engine;
    engine.RunText(kOrdinaryScript, L"ordinary.lua");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(engine.CallFunction("Work"));
    }
    state.SetItemsProcessed(state.iterations() * 100); // rounds of the loop, nine string functions each
}

// Calls that do little work, which the game's budget must let finish.
constexpr const char* kCheapCalls[] = {
    "string.find(string.rep('a', 1e6), 'ab' .. string.rep('c', 1e5), 1, true)",
    "string.find(string.rep('(', 1e4), '%b()')",
};

// The time of the call under the game's own budget.
void BM_CheapCallFinishes(benchmark::State& state)
{
    const std::string code = std::string("function F() ") + kCheapCalls[state.range(0)] + " end";
    CScriptEngine engine;
    engine.RunText(code, L"cheap.lua");
    for (auto _ : state)
    {
        if (!engine.CallFunction("F"))
        {
            state.SkipWithError("the call was stopped");
            break;
        }
    }
}

int OpenStringLibrary(lua_State* state)
{
    lua_pushcfunction(state, luaopen_string);
    lua_pushstring(state, LUA_STRLIBNAME);
    lua_call(state, 1, 0);
    return 0;
}

// The same call with Lua's own library and no budget, to compare with.
void BM_CheapCallInLuasOwnLibrary(benchmark::State& state)
{
    const std::string code = std::string("function F() ") + kCheapCalls[state.range(0)] + " end";
    lua_State* lua = luaL_newstate();
    if (lua_cpcall(lua, &OpenStringLibrary, nullptr) != 0 || luaL_dostring(lua, code.c_str()) != 0)
    {
        state.SkipWithError("the script did not load");
    }
    for (auto _ : state)
    {
        lua_getglobal(lua, "F");
        if (lua_pcall(lua, 0, 0, 0) != 0)
        {
            state.SkipWithError("the call failed");
            break;
        }
    }
    lua_close(lua);
}

// Calls that walk far more bytes than they try pattern items or run instructions, and loops whose
// every instruction takes milliseconds (the same long string built and interned again allocates
// nothing; a long comparison).
constexpr const char* kHostileCalls[] = {
    "string.find(string.rep('a', 3000), '[' .. string.rep('b', 2e6) .. ']')",
    "string.find(string.rep('a', 3000), '%f[' .. string.rep('b', 2e6) .. ']')",
    "string.gsub(string.rep('a', 2000), '(x*)', string.rep('%1', 1e6))",
    "local s = string.rep('a', 1e7) while true do s:lower() end",
    "local s = string.rep('a', 1e7) while true do string.format(s) end",
    "local h = string.rep('a', 8e6) local w = h .. h .. h while true do local x = h .. h .. h end",
    "local s = string.rep('a', 2^24) while true do local less = s < s end",
};

// The time from the call to its stop, with instructions unlimited and the game's time limit of 2 s:
// it stays near 2 s when the work is charged as it is done and the watchdog stops the virtual machine
// at its next instruction. "past_limit_ms" is the worst overrun of the limit among the iterations.
void BM_HostileCallStops(benchmark::State& state)
{
    const std::string code = std::string("function F() ") + kHostileCalls[state.range(0)] + " end";
    double worstOverrun = -std::chrono::duration<double>(kScriptTimeLimit).count();
    for (auto _ : state)
    {
        CScriptEngine engine;
        engine.SetInstructionLimit(INT64_MAX / 2);
        engine.RunText(code, L"hostile.lua");
        const auto start = std::chrono::steady_clock::now();
        const bool finished = engine.CallFunction("F");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worstOverrun = std::max(worstOverrun, seconds - std::chrono::duration<double>(kScriptTimeLimit).count());
        if (finished)
        {
            state.SkipWithError("the call was not stopped");
        }
    }
    state.counters["past_limit_ms"] = worstOverrun * 1000.0;
}
} // namespace

BENCHMARK(BM_OrdinaryStringCalls);
BENCHMARK(BM_CheapCallFinishes)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheapCallInLuasOwnLibrary)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileCallStops)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
