#pragma once
// CScriptWatchdog: holds a running Lua call to its time limit to within one instruction. The time is
// the processor time the thread running the call spends: a runaway script spends it and is stopped,
// a call whose thread waits (for the processor on a busy machine, or asleep) is not charged for the
// wait. A thread's processor clock takes a system call to read, far too slow for the count hook to
// read every thousand instructions; the watchdog's thread reads it instead, asleep in between for as
// long as the call could still run (a thread spends no more processor time than passes). Once the
// time is spent it raises a flag that the count hook, the allocator and the string library read, and
// sets the count hook to run at the next instruction: one instruction (a long concatenation or
// comparison) can take milliseconds. That thread does nothing to the state but lua_sethook, which Lua
// allows from another thread; all else it shares with the calling thread is under its mutex, but the
// flag, which is atomic.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

struct lua_State;
struct lua_Debug;

/// The processor time the calling thread has spent since it started.
std::chrono::nanoseconds ThisThreadProcessorTime();

class CScriptWatchdog
{
public:
    using Clock = std::chrono::steady_clock;
    using Hook = void (*)(lua_State*, lua_Debug*);

    /// The watchdog sets this count hook once an armed call's time is spent.
    explicit CScriptWatchdog(Hook hook);
    ~CScriptWatchdog();
    CScriptWatchdog(const CScriptWatchdog&) = delete;
    CScriptWatchdog& operator=(const CScriptWatchdog&) = delete;

    /// Watches a call on state, run by the calling thread, until Disarm: once that thread's processor
    /// time (ThisThreadProcessorTime) reaches the deadline, TimeSpent answers true and the hook runs at
    /// the next instruction. `left` is the time from the thread's processor time now to the deadline.
    /// Starts the thread when it is not running. False when nothing watches the call (the thread could
    /// not be started): the caller's own look at the clock is then all that holds it.
    bool Arm(lua_State* state, std::chrono::nanoseconds deadline, std::chrono::nanoseconds left);

    /// Moves the armed call's deadline (the call was given its time again) and lowers the flag. The
    /// hook, when already set to run at every instruction, finds the time not spent and sets its own
    /// interval again.
    void Extend(std::chrono::nanoseconds deadline, std::chrono::nanoseconds left);

    /// Whether the armed call's time is spent. Read by the thread running the call, without a lock.
    bool TimeSpent() const { return m_timeSpent.load(std::memory_order_acquire); }

    /// Stops watching. Once it returns the thread never touches the state again: the caller may then
    /// set the hook back to its interval, or close the state.
    void Disarm();

    /// Disarms and ends the thread (it is started again by the next Arm).
    void Stop();

private:
    void Run();
    // Wakes the thread when it sleeps past the time by which the call's time could be spent.
    void WakeFor(std::chrono::nanoseconds left);

    const Hook m_hook;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;                        // touched by the calling thread only
    lua_State* m_state = nullptr;                // the armed call's state; null while disarmed
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID; // the processor clock of the thread running the call
    std::chrono::nanoseconds m_deadline{0};      // on that clock
    bool m_fired = false;                        // the hook was set for this deadline
    bool m_stop = false;
    std::atomic<bool> m_timeSpent{false};
    Clock::time_point m_waitingUntil = Clock::time_point::max(); // when the thread wakes by itself
};
