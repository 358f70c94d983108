#pragma once
// CScriptWatchdog: holds a running Lua call to its deadline to within one instruction. The count hook
// looks at the clock only every thousand instructions, and one instruction (a long concatenation or
// comparison) can take milliseconds; once the deadline has passed, the watchdog's thread sets the
// count hook to run at the next instruction. That thread does nothing to the state but lua_sethook,
// which Lua allows from another thread; all else it shares with the calling thread is under its mutex.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct lua_State;
struct lua_Debug;

class CScriptWatchdog
{
public:
    using Clock = std::chrono::steady_clock;
    using Hook = void (*)(lua_State*, lua_Debug*);

    /// The watchdog sets this count hook once an armed call's deadline has passed.
    explicit CScriptWatchdog(Hook hook);
    ~CScriptWatchdog();
    CScriptWatchdog(const CScriptWatchdog&) = delete;
    CScriptWatchdog& operator=(const CScriptWatchdog&) = delete;

    /// Watches a call on state until Disarm: once the deadline has passed, the hook runs at the next
    /// instruction. Starts the thread when it is not running; without it (it could not be started)
    /// the hook's own look at the clock is all that holds the call.
    void Arm(lua_State* state, Clock::time_point deadline);

    /// Moves the armed call's deadline (the call was given its time again). The hook, when already set
    /// to run at every instruction, finds the deadline not passed and sets its own interval again.
    void Extend(Clock::time_point deadline);

    /// Stops watching. Once it returns the thread never touches the state again: the caller may then
    /// set the hook back to its interval, or close the state.
    void Disarm();

    /// Disarms and ends the thread (it is started again by the next Arm).
    void Stop();

private:
    void Run();

    const Hook m_hook;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;                       // touched by the calling thread only
    lua_State* m_state = nullptr;               // the armed call's state; null while disarmed
    Clock::time_point m_deadline;
    bool m_fired = false;                       // the hook was set for this deadline
    bool m_stop = false;
    Clock::time_point m_waitingUntil = Clock::time_point::max(); // when the thread wakes by itself
};
