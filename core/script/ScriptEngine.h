#pragma once
// CScriptEngine: the owner of one Lua 5.1 state that runs one level script. Scripts see only the
// string and math libraries, must be source text (precompiled chunks are refused), are read from a
// relative path inside the game folder, and are stopped when a call runs away or eats too much memory.

#include "core/script/ScriptFunctionRegistry.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
struct SScriptChunk;
class CScriptWatchdog;

/// Lua's own type numbers for the globals a saved game keeps.
constexpr int kScriptTypeBoolean = 1;
constexpr int kScriptTypeNumber = 3;
constexpr int kScriptTypeString = 4;
constexpr int kScriptTypeFunction = 6;

/// One global of a script whose value is a boolean, a number or a string.
struct SScriptGlobal
{
    int type = kScriptTypeNumber; ///< kScriptTypeBoolean, kScriptTypeNumber or kScriptTypeString
    bool boolean = false;
    double number = 0.0;
    std::string text; ///< every byte of the string value, zero bytes included
    std::string name;
};

/// Instructions one call into a script may run before it is stopped as a runaway. Steps of the
/// string library's pattern matching count as instructions.
constexpr int64_t kScriptInstructionLimit = 50'000'000;

/// Processor time the thread running one call into a script may spend on it, whatever on (the virtual
/// machine, the string library, allocation, script functions), before the call is stopped: at the next
/// instruction once the time is spent, or at the string library's or the allocator's next look. The
/// time the thread waits (for the processor on a busy machine, asleep, for a box) is not counted.
constexpr std::chrono::milliseconds kScriptTimeLimit{2000};

/// Bytes one script state may allocate.
constexpr size_t kScriptMemoryLimit = 64u << 20;

class CScriptEngine
{
public:
    CScriptEngine();
    ~CScriptEngine();
    CScriptEngine(const CScriptEngine&) = delete;
    CScriptEngine& operator=(const CScriptEngine&) = delete;

    /// Opens a new state (closing an open one first) with the string and math libraries, loads the
    /// file (see luaL_loadfileW) and runs its main chunk. On success the engine is ok; on any
    /// failure it logs "SE LUA Error: <message>", closes the state and stays not ok.
    bool RunFile(const std::wstring& path);

    /// RunFile on script text already in memory, as if read from the file at path (which names the
    /// chunk in messages and is not opened). RunFile reads its file and runs it through the same code.
    bool RunText(std::string_view code, const std::wstring& path);

    /// True from a successful RunFile until Close or an error in a called function.
    bool IsOk() const { return m_ok; }

    /// Calls the global function of that name with no arguments and no results. False when not ok
    /// or when the global is nil (no error); true when the function ran to its end. An error (also
    /// a runaway or out-of-memory stop) is logged, the state is closed and the engine is no longer
    /// ok, so every later call does nothing.
    bool CallFunction(const char* name);

    /// Lua's type number of the global of that name (0 for nil); -1 when not ok.
    int GetGlobalType(const char* name);

    /// Sets the global number "fDeltaTime" (seconds); false when not ok.
    bool SetDeltaTime(double seconds);

    /// Sets the global of that name to the C function (when ok).
    void RegisterFunction(const char* name, ScriptCFunction handler);

    /// Sets the global of that name to nil (when ok).
    void UnregisterFunction(const char* name);

    /// When ok: closes the state; the engine is no longer ok.
    void Close();

    /// Every global with a string name whose value is a boolean, a number or a string, in the
    /// table's traversal order (empty when not ok). A saved game keeps these.
    std::vector<SScriptGlobal> CollectGlobals() const;

    /// Sets one global from a saved record; false when not ok or the type is not one of the three.
    bool SetGlobal(const SScriptGlobal& global);

    /// Changes the runaway limit for the following calls (tests and tools use small limits).
    void SetInstructionLimit(int64_t instructions) { m_limits.instructionLimit = instructions; }

    /// Changes the memory ceiling of the states RunFile opens from now on (tests and tools).
    void SetMemoryLimit(size_t bytes) { m_limits.memoryLimit = bytes; }

    /// Changes the time limit for the following calls (tests and tools).
    void SetTimeLimit(std::chrono::milliseconds limit) { m_limits.timeLimit = limit; }

    /// The limits and counters the state's allocator, count hook and string functions work on. Internal.
    struct SLimits
    {
        size_t memoryUsed = 0;
        size_t memoryLimit = kScriptMemoryLimit;
        int64_t instructionLimit = kScriptInstructionLimit;
        int64_t instructionsLeft = kScriptInstructionLimit;
        std::chrono::milliseconds timeLimit = kScriptTimeLimit;
        std::chrono::nanoseconds deadline{0}; // on the processor clock of the thread running the call
        const CScriptWatchdog* watchdog = nullptr; // watches the running call; null: the call reads its clock
        bool timing = false;     // a call is running and its deadline counts
        bool timedOut = false;   // the running call passed its deadline: it is being stopped
        bool raisingStop = false; // the stop error is being built: its message may take memory
        uint32_t allocations = 0; // counts allocations between two looks at the clock
        int64_t chargedSinceClock = 0; // work charged outside the virtual machine since the last look
    };

private:
    // Opens a new state and runs the chunk's main function (RunFile and RunText).
    bool RunChunk(const SScriptChunk& chunk);
    // Runs fn(state) in protected mode; on an error logs it, closes the state and clears ok.
    bool Protected(int (*fn)(lua_State*), void* data);
    void LogError();
    void CloseState();

    lua_State* m_state = nullptr;
    bool m_ok = false;
    bool m_failed = false; // an error or Close happened inside a running call; closed on return
    int m_callDepth = 0;   // protected calls in progress (script functions may call back in)
    SLimits m_limits;
    std::unique_ptr<CScriptWatchdog> m_watchdog; // armed while a call runs; its thread ends with the state
    int m_modalListener = 0;
};

/// Whether a script path may be opened: relative to the game folder, no ".." component, no zero
/// character. Scripts are named by map data, which must not reach files outside the game.
bool IsScriptPathAllowed(const std::wstring& path);

/// Loads a Lua chunk from the file at path (UTF-32 in memory, UTF-8 on disk) and pushes it, or
/// pushes an error message and answers the Lua status. As Lua's own file loader: chunk name "@"
/// plus the UTF-8 path, a first line starting with '#' skipped, messages "cannot open/read <path>:
/// <reason>". Unlike it: a null path or one IsScriptPathAllowed refuses is an open error, and a
/// precompiled chunk is refused (Lua 5.1 does not verify bytecode).
int luaL_loadfileW(lua_State* state, const wchar_t* path);
