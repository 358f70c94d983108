// The string library as level scripts get it: what the budget's metering costs an ordinary script,
// and how soon a hostile call is stopped once its time is spent.
#include "core/script/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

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

// Calls that walk far more bytes than they try pattern items or run instructions.
constexpr const char* kHostileCalls[] = {
    "string.find(string.rep('a', 3000), '[' .. string.rep('b', 2e6) .. ']')",
    "string.find(string.rep('a', 3000), '%f[' .. string.rep('b', 2e6) .. ']')",
    "string.gsub(string.rep('a', 2000), '(x*)', string.rep('%1', 1e6))",
    "local s = string.rep('a', 1e7) while true do s:lower() end",
    "local s = string.rep('a', 1e7) while true do string.format(s) end",
};

// The time from the call to its stop, with instructions unlimited and the game's time limit of 2 s:
// it stays near 2 s when the work is charged as it is done. (Once the same long string has been built
// a few times, building it again allocates nothing, so the allocator's look at the clock misses it.)
void BM_HostileCallStops(benchmark::State& state)
{
    const std::string code = std::string("function F() ") + kHostileCalls[state.range(0)] + " end";
    for (auto _ : state)
    {
        CScriptEngine engine;
        engine.SetInstructionLimit(INT64_MAX / 2);
        engine.RunText(code, L"hostile.lua");
        const auto start = std::chrono::steady_clock::now();
        const bool finished = engine.CallFunction("F");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (finished)
        {
            state.SkipWithError("the call was not stopped");
        }
    }
}
} // namespace

BENCHMARK(BM_OrdinaryStringCalls);
BENCHMARK(BM_HostileCallStops)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
