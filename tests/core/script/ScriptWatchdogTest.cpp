// The watchdog that holds a script's call to its time limit to within one instruction. These tests also
// run under ThreadSanitizer (scripts/test-threads.sh): its thread and the calling thread share the
// running call.
#include "core/script/ScriptEngine.h"

#include "core/app/Log.h"
#include "platform/MessageBox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

extern "C" {
#include <lua.h>
}

namespace
{
// Far longer than the limits below: the watchdog's thread has the rest to wake, also on a loaded
// machine under the sanitizers.
constexpr std::chrono::milliseconds kWatchdogLimit{200};
constexpr std::chrono::milliseconds kPastTheLimit{700};

int g_wentOn = 0;
int g_interval = 0;

// A script function that computes for longer than the limit.
int WorkPastTheLimit(lua_State*)
{
    testing_support::SpendProcessorTime(kPastTheLimit);
    return 0;
}

// One that spends the call's time and then takes memory until the allocator refuses it for the time,
// as a script function making large strings does when its call's time runs out.
int WorkThenAllocate(lua_State* state)
{
    // Held outside the call: the refusal's error leaves the function by a long jump.
    static const std::string large(128 * 1024, 'x');
    testing_support::SpendProcessorTime(kPastTheLimit);
    for (int i = 0; i < 1'000'000; ++i)
    {
        lua_pushlstring(state, large.data(), large.size());
        lua_pop(state, 1);
        testing_support::SpendProcessorTime(std::chrono::milliseconds(1));
    }
    return 0;
}

// One that waits as long, spending nothing (as the thread does that waits for the processor on a
// busy machine).
int SleepPastTheLimit(lua_State*)
{
    std::this_thread::sleep_for(kPastTheLimit);
    return 0;
}

int WentOn(lua_State*)
{
    ++g_wentOn;
    return 0;
}

// Keeps the count hook's interval as the script sees it.
int KeepInterval(lua_State* state)
{
    g_interval = lua_gethookcount(state);
    return 0;
}

int WaitInABox(lua_State*)
{
    plat::ShowMessageBox(L"A cutscene could not be started.", L"Script");
    return 0;
}

class ScriptWatchdogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogOpen();
        g_wentOn = 0;
        g_interval = 0;
    }
    void TearDown() override { LogClose(); }

    static std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    // Runs the code in the engine and registers the test's script functions, with time to spare;
    // the calls after it have the time limit given.
    static void Start(CScriptEngine& engine, const char* code, std::chrono::milliseconds limit)
    {
        engine.SetTimeLimit(std::chrono::milliseconds(60'000));
        ASSERT_TRUE(engine.RunText(code, L"w.lua")) << Log();
        engine.RegisterFunction("work", &WorkPastTheLimit);
        engine.RegisterFunction("work_then_allocate", &WorkThenAllocate);
        engine.RegisterFunction("sleep", &SleepPastTheLimit);
        engine.RegisterFunction("went_on", &WentOn);
        engine.RegisterFunction("keep_interval", &KeepInterval);
        engine.RegisterFunction("box", &WaitInABox);
        engine.SetTimeLimit(limit);
    }

    testing_support::ScopedTempDir m_dir;
};
} // namespace

// A call whose time ran out inside a script function is stopped at the instruction that follows, not
// a thousand instructions later: the script function after it never runs.
TEST_F(ScriptWatchdogTest, ACallPastItsTimeStopsAtItsNextInstruction)
{
    CScriptEngine engine;
    Start(engine, "function OnInit()\n  work()\n  went_on()\nend", kWatchdogLimit);
    EXPECT_FALSE(engine.CallFunction("OnInit"));
    EXPECT_EQ(g_wentOn, 0);
    EXPECT_FALSE(engine.IsOk());
    EXPECT_NE(Log().find("SE LUA Error: w.lua:3: script stopped: ran for more than 200 ms in one call"),
              std::string::npos)
        << Log();
}

// The time is what the call spends, not what passes: a call whose thread waits past the limit, as it
// waits for the processor on a busy machine, runs to its end, and the next call is held to the limit
// as before.
TEST_F(ScriptWatchdogTest, TimeTheCallsThreadWaitsIsNotCharged)
{
    CScriptEngine engine;
    Start(engine,
          "function Wait()\n  sleep()\n  sleep()\n  went_on()\nend\n"
          "function Work()\n  work()\n  went_on()\nend",
          kWatchdogLimit);
    EXPECT_TRUE(engine.CallFunction("Wait")) << Log();
    EXPECT_EQ(g_wentOn, 1);
    EXPECT_EQ(Log().find("SE LUA Error"), std::string::npos) << Log();
    EXPECT_FALSE(engine.CallFunction("Work"));
    EXPECT_EQ(g_wentOn, 1);
    EXPECT_NE(Log().find("SE LUA Error: w.lua:8: script stopped: ran for more than 200 ms in one call"),
              std::string::npos)
        << Log();
}

// A call the allocator stopped for its time leaves the engine able to run a script again: the new
// state's memory is not refused for the stopped call's time.
TEST_F(ScriptWatchdogTest, AfterACallTheAllocatorStoppedANewScriptRuns)
{
    CScriptEngine engine;
    Start(engine, "function OnInit()\n  work_then_allocate()\n  went_on()\nend", kWatchdogLimit);
    EXPECT_FALSE(engine.CallFunction("OnInit"));
    EXPECT_EQ(g_wentOn, 0);
    EXPECT_NE(Log().find("script stopped: ran for more than 200 ms in one call"), std::string::npos) << Log();
    EXPECT_TRUE(engine.RunText("function Again() went_on() end", L"again.lua")) << Log();
    engine.RegisterFunction("went_on", &WentOn);
    EXPECT_TRUE(engine.CallFunction("Again")) << Log();
    EXPECT_EQ(g_wentOn, 1);
    EXPECT_EQ(Log().find("cannot create a Lua state"), std::string::npos) << Log();
}

// What the watchdog set to stop a call is not left for the next call: a call that ends as its time
// runs out, and one given its time again by a box the player answered, leave the hook's interval as
// it was, and the calls after them run in full.
TEST_F(ScriptWatchdogTest, NoCallInheritsTheWatchdogsHook)
{
    CScriptEngine engine;
    engine.SetInstructionLimit(1'000'000);
    Start(engine,
          "function Count() keep_interval() for i = 1, 200000 do end end\n"
          "function AfterTheBox() box() for i = 1, 10 do end keep_interval() end",
          kWatchdogLimit);
    // A script function called straight from the engine runs no instruction of the script: its call
    // ends normally past its time.
    EXPECT_TRUE(engine.CallFunction("work")) << Log();
    EXPECT_TRUE(engine.CallFunction("Count")) << Log();
    EXPECT_EQ(g_interval, 1000);

    // The box spends the thread's time past the limit (drawing it, waiting on its events).
    plat::SetMessageBoxHook(
        [](const plat::MessageBoxRequest&)
        {
            testing_support::SpendProcessorTime(kPastTheLimit);
            return plat::MessageAnswer::Ok;
        });
    EXPECT_TRUE(engine.CallFunction("AfterTheBox")) << Log();
    plat::SetMessageBoxHook({});
    EXPECT_EQ(g_interval, 1000);
    EXPECT_TRUE(engine.CallFunction("Count")) << Log();
    EXPECT_EQ(g_interval, 1000);
}

// Calls that end about when their time does: the watchdog is armed and disarmed across many of them,
// and whether it stops a call or not, a call that runs starts with the hook's own interval.
TEST_F(ScriptWatchdogTest, CallsEndingAsTheirTimeRunsOutStaySound)
{
    CScriptEngine engine;
    const auto limit = std::chrono::milliseconds(1);
    const char* code = "function F() keep_interval() for i = 1, 100000 do end end";
    Start(engine, code, limit);
    int finished = 0;
    int stopped = 0;
    for (int call = 0; call < 400; ++call)
    {
        g_interval = 0;
        if (engine.CallFunction("F"))
        {
            ++finished;
            EXPECT_EQ(g_interval, 1000);
            continue;
        }
        ++stopped;
        const std::string log = Log();
        EXPECT_NE(log.find("script stopped: ran for more than 1 ms in one call"), std::string::npos) << log;
        LogClose();
        LogOpen();
        Start(engine, code, limit);
    }
    EXPECT_EQ(finished + stopped, 400);
}
