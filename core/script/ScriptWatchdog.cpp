#include "core/script/ScriptWatchdog.h"

#include "core/app/Log.h"

#include <algorithm>
#include <pthread.h>
#include <system_error>

extern "C" {
#include <lua.h>
}

namespace
{
// The shortest rest between two looks at the clock: a call's thread that waits for the processor
// with little of its time left is not looked at without pause. A call may run past its limit by
// this much.
constexpr std::chrono::milliseconds kShortestRest{1};

// The clock's time; zero when it cannot be read (a thread's own clock always can).
std::chrono::nanoseconds ReadClock(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
    {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
} // namespace

std::chrono::nanoseconds ThisThreadProcessorTime()
{
    return ReadClock(CLOCK_THREAD_CPUTIME_ID);
}

CScriptWatchdog::CScriptWatchdog(Hook hook) : m_hook(hook) {}

CScriptWatchdog::~CScriptWatchdog()
{
    Stop();
}

bool CScriptWatchdog::Arm(lua_State* state, std::chrono::nanoseconds deadline, std::chrono::nanoseconds left)
{
    // The calling thread's clock as other threads read it.
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = state;
    m_clock = clock;
    m_deadline = deadline;
    m_fired = false;
    m_timeSpent.store(false, std::memory_order_release);
    if (!m_thread.joinable())
    {
        m_stop = false;
        m_waitingUntil = Clock::time_point::max();
        try
        {
            m_thread = std::thread([this] { Run(); });
        }
        catch (const std::system_error& error)
        {
            LogPrintf("Script watchdog not started: %s\n", error.what());
            m_state = nullptr;
            return false;
        }
        return true;
    }
    WakeFor(left);
    return true;
}

void CScriptWatchdog::Extend(std::chrono::nanoseconds deadline, std::chrono::nanoseconds left)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
    {
        return;
    }
    m_deadline = deadline;
    m_fired = false;
    m_timeSpent.store(false, std::memory_order_release);
    WakeFor(left);
}

void CScriptWatchdog::WakeFor(std::chrono::nanoseconds left)
{
    // Calls of one engine mostly come with as much time as the last: the thread, asleep until the
    // last one's time could be spent, finds this one when it wakes, so most calls wake nothing.
    if (Clock::now() + left < m_waitingUntil)
    {
        m_wake.notify_one();
    }
}

void CScriptWatchdog::Disarm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = nullptr;
}

void CScriptWatchdog::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = nullptr;
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void CScriptWatchdog::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        if (!m_state || m_fired)
        {
            m_waitingUntil = Clock::time_point::max();
            m_wake.wait(lock);
            continue;
        }
        // Read under the mutex: the call's thread lives until Disarm, which waits for this.
        const std::chrono::nanoseconds left = m_deadline - ReadClock(m_clock);
        if (left > std::chrono::nanoseconds(0))
        {
            // The call's thread spends no more processor time than passes: its time is not spent
            // before then.
            m_waitingUntil = Clock::now() + std::max<std::chrono::nanoseconds>(left, kShortestRest);
            m_wake.wait_until(lock, m_waitingUntil);
        }
        else
        {
            // Under the mutex: Disarm, which comes before the state's hook is set back or the state
            // closed, waits for this to end.
            m_timeSpent.store(true, std::memory_order_release);
            lua_sethook(m_state, m_hook, LUA_MASKCOUNT, 1);
            m_fired = true;
        }
    }
}
