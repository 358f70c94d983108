#include "core/script/ScriptWatchdog.h"

#include "core/app/Log.h"

#include <system_error>

extern "C" {
#include <lua.h>
}

CScriptWatchdog::CScriptWatchdog(Hook hook) : m_hook(hook) {}

CScriptWatchdog::~CScriptWatchdog()
{
    Stop();
}

void CScriptWatchdog::Arm(lua_State* state, Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = state;
    m_deadline = deadline;
    m_fired = false;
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
        }
        return;
    }
    // Calls of one engine mostly come with ever later deadlines: the thread, asleep until an earlier
    // one, finds this one when it wakes, so most calls wake nothing.
    if (deadline < m_waitingUntil)
    {
        m_wake.notify_one();
    }
}

void CScriptWatchdog::Extend(Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
    {
        return;
    }
    m_deadline = deadline;
    m_fired = false;
    m_wake.notify_one();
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
        }
        else if (Clock::now() < m_deadline)
        {
            m_waitingUntil = m_deadline;
            m_wake.wait_until(lock, m_deadline);
        }
        else
        {
            // Under the mutex: Disarm, which comes before the state's hook is set back or the state
            // closed, waits for this to end.
            lua_sethook(m_state, m_hook, LUA_MASKCOUNT, 1);
            m_fired = true;
        }
    }
}
