// The Lua glue: one sandboxed Lua 5.1 state per level script. Every call that can raise a Lua error
// (also a memory error) runs in protected mode, so no error ever reaches Lua's panic handler, and no
// Lua error jumps over a C++ destructor: the protected bodies below hold plain data only.
#include "core/script/ScriptEngine.h"

#include "core/app/Log.h"
#include "core/script/ScriptStateData.h"
#include "core/script/ScriptStringLib.h"
#include "core/script/ScriptWatchdog.h"
#include "platform/Dialogs.h"
#include "platform/File.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

static_assert(kScriptTypeBoolean == LUA_TBOOLEAN && kScriptTypeNumber == LUA_TNUMBER &&
              kScriptTypeString == LUA_TSTRING && kScriptTypeFunction == LUA_TFUNCTION);

// A script read and checked, ready for lua_load. Built without touching Lua.
struct SScriptChunk
{
    std::string chunkName;
    std::string code;
    std::string error;
    int status = 0;
};

namespace
{
// The count hook runs every kHookInterval virtual-machine instructions (and at every instruction once
// the watchdog has found the call's time spent).
constexpr int kHookInterval = 1000;

// Work charged from outside the virtual machine looks at the clock once it adds up to this many
// instructions: often enough that a call stops close to its time limit, rarely enough that the many
// small charges of ordinary string calls cost no clock reads.
constexpr int64_t kChargedStepsPerClockCheck = 1024;

// A script is a text a level maker writes: a few hundred kilobytes at the most.
constexpr size_t kMaxScriptFileBytes = 4 * 1024 * 1024;

constexpr const char* kNotAStringMessage = "(error object is not a string)";

// The allocator looks at the clock once in this many allocations (and at every large one): a
// clock read costs more than most allocations.
constexpr uint32_t kAllocationsPerClockCheck = 16;
constexpr size_t kLargeAllocation = 64 * 1024;

using SLimits = CScriptEngine::SLimits;

SLimits* LimitsOf(lua_State* state)
{
    void* data = nullptr;
    lua_getallocf(state, &data);
    return static_cast<SLimits*>(data);
}

// Whether the running call has spent its time: the watchdog's flag, or the thread's own processor
// clock where no watchdog watches the call (the clock takes a system call to read).
bool IsPastDeadline(const SLimits* limits)
{
    if (!limits->timing)
    {
        return false;
    }
    if (limits->timedOut)
    {
        return true;
    }
    return limits->watchdog ? limits->watchdog->TimeSpent() : ThisThreadProcessorTime() >= limits->deadline;
}

// The stop message of the time limit, in a buffer of the caller's: these run where a Lua error may
// jump over them.
void FormatTimeStop(const SLimits* limits, char (&text)[96])
{
    std::snprintf(text, sizeof text, "script stopped: ran for more than %lld ms in one call",
                  static_cast<long long>(limits->timeLimit.count()));
}

// Lua's allocator contract, with a ceiling on what one state may hold. A call that has run out of
// time gets no more memory either: Lua then raises a memory error, which Protected reports as the
// time limit. Work that never returns to the virtual machine (interning strings, long copies) is
// stopped this way.
void* LimitedAlloc(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* limits = static_cast<SLimits*>(data);
    if (newSize == 0)
    {
        std::free(block);
        limits->memoryUsed -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize)
    {
        if (limits->memoryUsed - oldSize + newSize > limits->memoryLimit)
        {
            return nullptr; // Lua raises "not enough memory" inside the script's protected call
        }
        if (!limits->raisingStop &&
            (++limits->allocations % kAllocationsPerClockCheck == 0 || newSize >= kLargeAllocation) &&
            IsPastDeadline(limits))
        {
            limits->timedOut = true;
        }
        // Only while a call is timed: the flag of a call the allocator stopped stays up until the next
        // call, and the allocations between calls (a new state) are not the stopped call's.
        if (limits->timing && limits->timedOut && !limits->raisingStop)
        {
            return nullptr;
        }
    }
    void* grown = std::realloc(block, newSize);
    if (grown)
    {
        limits->memoryUsed = limits->memoryUsed - oldSize + newSize;
    }
    return grown;
}

// Stops a runaway script: raises an error at the running line once the call's instructions or
// time are spent.
void CountHook(lua_State* state, lua_Debug* info)
{
    SLimits* limits = LimitsOf(state);
    const int interval = lua_gethookcount(state);
    limits->instructionsLeft -= interval;
    const bool outOfInstructions = limits->instructionsLeft < 0;
    if (!outOfInstructions && !IsPastDeadline(limits))
    {
        if (interval != kHookInterval)
        {
            // The watchdog set the hook to every instruction, and the call was given its time again
            // since (a box was answered).
            lua_sethook(state, &CountHook, LUA_MASKCOUNT, kHookInterval);
        }
        return;
    }
    limits->raisingStop = true;
    lua_getinfo(state, "Sl", info);
    if (outOfInstructions)
    {
        lua_pushfstring(state, "%s:%d: script stopped: more than %d instructions in one call", info->short_src,
                        info->currentline,
                        static_cast<int>(std::min<int64_t>(limits->instructionLimit, INT32_MAX)));
    }
    else
    {
        char text[96];
        FormatTimeStop(limits, text);
        lua_pushfstring(state, "%s:%d: %s", info->short_src, info->currentline, text);
    }
    lua_error(state);
}

int Panic(lua_State* state)
{
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : kNotAStringMessage;
    LogPrintf("SE LUA Error: unprotected error: %s\n", message);
    return 0; // Lua then ends the process; every engine call is protected, so this is never reached
}

// Checks script text for lua_load: a first line starting with '#' is skipped (its line break stays
// in its place, so that the line numbers of messages still match the file) and a precompiled chunk
// is refused.
SScriptChunk MakeScriptChunk(std::string_view code, const std::string& narrowPath)
{
    SScriptChunk chunk;
    chunk.chunkName = "@" + narrowPath;
    chunk.code.assign(code);
    size_t start = 0;
    if (!chunk.code.empty() && chunk.code[0] == '#')
    {
        const size_t end = chunk.code.find('\n');
        start = end == std::string::npos ? chunk.code.size() : end + 1;
        chunk.code.replace(0, start, "\n");
        start = 1;
    }
    if (start < chunk.code.size() && chunk.code[start] == LUA_SIGNATURE[0])
    {
        chunk.error = "cannot load " + narrowPath + ": precompiled chunks are not accepted";
        chunk.status = LUA_ERRSYNTAX;
        chunk.code.clear();
    }
    return chunk;
}

SScriptChunk ReadScriptChunk(const std::wstring& widePath)
{
    const std::string narrowPath = WideToNarrow(widePath);
    SScriptChunk failed;
    failed.chunkName = "@" + narrowPath;
    failed.status = LUA_ERRFILE;
    if (!IsScriptPathAllowed(widePath))
    {
        failed.error = "cannot open " + narrowPath + ": not a relative path inside the game folder";
        return failed;
    }
    // A pipe, a device or a folder named as a script is refused at once, never waited on or read
    // without end.
    const plat::FileRead read = plat::ReadFileBytes(narrowPath, kMaxScriptFileBytes);
    if (read.IsRefused())
    {
        failed.error = "cannot read " + narrowPath + ": it " +
                       WideToNarrow(plat::DescribeRefusal(read, kMaxScriptFileBytes, L"a script"));
        return failed;
    }
    if (read.outcome != plat::FileRead::Outcome::Read)
    {
        failed.error = "cannot open " + narrowPath + ": " + std::strerror(errno);
        return failed;
    }
    return MakeScriptChunk(read.bytes, narrowPath);
}

// Pushes the loaded chunk, or its error message, and answers the status. Plain data only.
int PushScriptChunk(lua_State* state, const SScriptChunk& chunk)
{
    if (chunk.status != 0)
    {
        lua_pushlstring(state, chunk.error.data(), chunk.error.size());
        return chunk.status;
    }
    return luaL_loadbuffer(state, chunk.code.data(), chunk.code.size(), chunk.chunkName.c_str());
}

// The protected bodies: each receives its plain argument record as a light userdata.

int OpenLibraries(lua_State* state)
{
    lua_pushcfunction(state, luaopen_string);
    lua_pushstring(state, LUA_STRLIBNAME);
    lua_call(state, 1, 0);
    lua_pushcfunction(state, luaopen_math);
    lua_pushstring(state, LUA_MATHLIBNAME);
    lua_call(state, 1, 0);
    lua_pushcfunction(state, &ReplaceStringFunctions);
    lua_call(state, 0, 0);
    return 0;
}

int LoadAndRunChunk(lua_State* state)
{
    const auto* chunk = static_cast<const SScriptChunk*>(lua_touserdata(state, 1));
    if (PushScriptChunk(state, *chunk) != 0)
    {
        return lua_error(state);
    }
    lua_call(state, 0, 0);
    return 0;
}

struct SCallArgs
{
    const char* name;
    bool found;
};

int CallGlobal(lua_State* state)
{
    auto* args = static_cast<SCallArgs*>(lua_touserdata(state, 1));
    lua_getfield(state, LUA_GLOBALSINDEX, args->name);
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        args->found = false;
        return 0;
    }
    args->found = true;
    lua_call(state, 0, 0);
    return 0;
}

struct STypeArgs
{
    const char* name;
    int type;
};

int ReadGlobalType(lua_State* state)
{
    auto* args = static_cast<STypeArgs*>(lua_touserdata(state, 1));
    lua_getfield(state, LUA_GLOBALSINDEX, args->name);
    args->type = lua_type(state, -1);
    lua_pop(state, 1);
    return 0;
}

struct SSetArgs
{
    const char* name;
    size_t nameLength;
    int type; // LUA_TNIL, LUA_TBOOLEAN, LUA_TNUMBER, LUA_TSTRING or LUA_TFUNCTION
    bool boolean;
    double number;
    const char* text;
    size_t textLength;
    lua_CFunction function;
};

int SetGlobalValue(lua_State* state)
{
    const auto* args = static_cast<const SSetArgs*>(lua_touserdata(state, 1));
    lua_pushlstring(state, args->name, args->nameLength);
    switch (args->type)
    {
    case LUA_TBOOLEAN:
        lua_pushboolean(state, args->boolean ? 1 : 0);
        break;
    case LUA_TNUMBER:
        lua_pushnumber(state, args->number);
        break;
    case LUA_TSTRING:
        lua_pushlstring(state, args->text, args->textLength);
        break;
    case LUA_TFUNCTION:
        lua_pushcfunction(state, args->function);
        break;
    default:
        lua_pushnil(state);
        break;
    }
    lua_rawset(state, LUA_GLOBALSINDEX);
    return 0;
}

SSetArgs MakeSetArgs(const char* name, int type)
{
    SSetArgs args{};
    args.name = name ? name : "";
    args.nameLength = std::strlen(args.name);
    args.type = type;
    return args;
}
} // namespace

bool IsScriptPathAllowed(const std::wstring& path)
{
    if (path.empty() || path[0] == L'/' || path[0] == L'\\' || path.find(L'\0') != std::wstring::npos)
    {
        return false;
    }
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
        {
            end = path.size();
        }
        if (path.compare(start, end - start, L"..") == 0)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void ChargeScriptWork(lua_State* state, int64_t steps)
{
    SLimits* limits = LimitsOf(state);
    limits->instructionsLeft -= steps;
    if (limits->instructionsLeft < 0)
    {
        limits->raisingStop = true;
        luaL_error(state, "script stopped: more than %d instructions in one call",
                   static_cast<int>(std::min<int64_t>(limits->instructionLimit, INT32_MAX)));
    }
    limits->chargedSinceClock += steps;
    if (limits->chargedSinceClock < kChargedStepsPerClockCheck)
    {
        return;
    }
    limits->chargedSinceClock = 0;
    if (IsPastDeadline(limits))
    {
        char text[96];
        FormatTimeStop(limits, text);
        limits->raisingStop = true;
        luaL_error(state, "%s", text);
    }
}

int luaL_loadfileW(lua_State* state, const wchar_t* path)
{
    if (!path)
    {
        lua_pushstring(state, "cannot open (null): no file name");
        return LUA_ERRFILE;
    }
    const SScriptChunk chunk = ReadScriptChunk(path);
    return PushScriptChunk(state, chunk);
}

CScriptEngine::CScriptEngine() : m_watchdog(std::make_unique<CScriptWatchdog>(&CountHook))
{
    // A box a script function shows waits for the player, who may take his time, and its own drawing
    // and event loop spend the thread's processor time: the running call's time limit starts again
    // once the box is answered.
    m_modalListener = plat::AddModalEndListener(
        [this]
        {
            if (m_limits.timing && !m_limits.timedOut)
            {
                const std::chrono::nanoseconds now = ThisThreadProcessorTime();
                m_limits.deadline = std::max(m_limits.deadline, now + m_limits.timeLimit);
                m_watchdog->Extend(m_limits.deadline, m_limits.deadline - now);
            }
        });
}

CScriptEngine::~CScriptEngine()
{
    plat::RemoveModalEndListener(m_modalListener);
    CloseState();
}

bool CScriptEngine::RunFile(const std::wstring& path)
{
    if (m_callDepth > 0)
    {
        return false; // never replace a state that Lua code is running on
    }
    return RunChunk(ReadScriptChunk(path));
}

bool CScriptEngine::RunText(std::string_view code, const std::wstring& path)
{
    if (m_callDepth > 0)
    {
        return false;
    }
    return RunChunk(MakeScriptChunk(code, WideToNarrow(path)));
}

bool CScriptEngine::RunChunk(const SScriptChunk& chunk)
{
    CloseState();
    m_ok = false;
    m_failed = false;
    m_state = lua_newstate(&LimitedAlloc, &m_limits);
    if (!m_state)
    {
        LogPrintf("SE LUA Error: %s\n", "cannot create a Lua state");
        return false;
    }
    lua_atpanic(m_state, &Panic);
    lua_sethook(m_state, &CountHook, LUA_MASKCOUNT, kHookInterval);
    if (!Protected(&OpenLibraries, nullptr))
    {
        return false;
    }
    if (!Protected(&LoadAndRunChunk, const_cast<SScriptChunk*>(&chunk)))
    {
        return false;
    }
    m_ok = true;
    return true;
}

bool CScriptEngine::CallFunction(const char* name)
{
    if (!m_ok || !name)
    {
        return false;
    }
    SCallArgs args{name, false};
    return Protected(&CallGlobal, &args) && args.found;
}

int CScriptEngine::GetGlobalType(const char* name)
{
    if (!m_ok || !name)
    {
        return -1;
    }
    STypeArgs args{name, LUA_TNIL};
    return Protected(&ReadGlobalType, &args) ? args.type : -1;
}

bool CScriptEngine::SetDeltaTime(double seconds)
{
    if (!m_ok)
    {
        return false;
    }
    SSetArgs args = MakeSetArgs("fDeltaTime", LUA_TNUMBER);
    args.number = seconds;
    return Protected(&SetGlobalValue, &args);
}

void CScriptEngine::RegisterFunction(const char* name, ScriptCFunction handler)
{
    if (!m_ok || !name)
    {
        return;
    }
    SSetArgs args = MakeSetArgs(name, handler ? LUA_TFUNCTION : LUA_TNIL);
    args.function = handler;
    Protected(&SetGlobalValue, &args);
}

void CScriptEngine::UnregisterFunction(const char* name)
{
    if (!m_ok || !name)
    {
        return;
    }
    SSetArgs args = MakeSetArgs(name, LUA_TNIL);
    Protected(&SetGlobalValue, &args);
}

void CScriptEngine::Close()
{
    if (!m_ok)
    {
        return;
    }
    m_ok = false;
    if (m_callDepth > 0)
    {
        m_failed = true; // closed when the running call returns
        return;
    }
    CloseState();
}

std::vector<SScriptGlobal> CScriptEngine::CollectGlobals() const
{
    std::vector<SScriptGlobal> globals;
    if (!m_ok)
    {
        return globals;
    }
    // lua_next never allocates, and strings are read without conversion, so nothing here can raise.
    lua_State* state = m_state;
    lua_pushnil(state);
    while (lua_next(state, LUA_GLOBALSINDEX) != 0)
    {
        const int type = lua_type(state, -1);
        if (lua_type(state, -2) == LUA_TSTRING &&
            (type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING))
        {
            SScriptGlobal global;
            global.type = type;
            size_t length = 0;
            const char* name = lua_tolstring(state, -2, &length);
            global.name.assign(name, length);
            if (type == LUA_TBOOLEAN)
            {
                global.boolean = lua_toboolean(state, -1) != 0;
            }
            else if (type == LUA_TNUMBER)
            {
                global.number = lua_tonumber(state, -1);
            }
            else
            {
                const char* text = lua_tolstring(state, -1, &length);
                global.text.assign(text, length);
            }
            globals.push_back(std::move(global));
        }
        lua_pop(state, 1);
    }
    return globals;
}

bool CScriptEngine::SetGlobal(const SScriptGlobal& global)
{
    if (!m_ok || (global.type != LUA_TBOOLEAN && global.type != LUA_TNUMBER && global.type != LUA_TSTRING))
    {
        return false;
    }
    SSetArgs args{};
    args.name = global.name.data();
    args.nameLength = global.name.size();
    args.type = global.type;
    args.boolean = global.boolean;
    args.number = global.number;
    args.text = global.text.data();
    args.textLength = global.text.size();
    return Protected(&SetGlobalValue, &args);
}

bool CScriptEngine::Protected(int (*fn)(lua_State*), void* data)
{
    if (!m_state || m_failed)
    {
        return false;
    }
    if (m_callDepth == 0)
    {
        m_limits.instructionsLeft = m_limits.instructionLimit;
        m_limits.chargedSinceClock = 0;
        m_limits.deadline = ThisThreadProcessorTime() + m_limits.timeLimit;
        m_limits.timedOut = false;
        m_limits.timing = true;
        const bool watched = m_watchdog->Arm(m_state, m_limits.deadline, m_limits.timeLimit);
        m_limits.watchdog = watched ? m_watchdog.get() : nullptr;
    }
    ++m_callDepth;
    const int status = lua_cpcall(m_state, fn, data);
    --m_callDepth;
    m_limits.raisingStop = false;
    if (m_callDepth == 0)
    {
        m_limits.timing = false;
        m_limits.watchdog = nullptr;
        // The watchdog may have set the hook to every instruction as the call ended: the next call
        // counts from the interval again.
        m_watchdog->Disarm();
        lua_sethook(m_state, &CountHook, LUA_MASKCOUNT, kHookInterval);
    }
    if (status != 0)
    {
        if (status == LUA_ERRMEM && m_limits.timedOut)
        {
            // The allocator refused because the time was spent, not the memory.
            char text[96];
            FormatTimeStop(&m_limits, text);
            lua_pop(m_state, 1);
            LogPrintf("SE LUA Error: %s\n", text);
        }
        else
        {
            LogError();
        }
        m_failed = true;
    }
    if (m_failed)
    {
        // A call nested inside a script function may fail while Lua code still runs on the state:
        // the state is then closed only when the outermost call has returned.
        m_ok = false;
        if (m_callDepth == 0)
        {
            CloseState();
        }
        return false;
    }
    return true;
}

void CScriptEngine::LogError()
{
    const char* message = kNotAStringMessage;
    char numberText[64];
    const int type = lua_type(m_state, -1);
    if (type == LUA_TSTRING)
    {
        message = lua_tostring(m_state, -1);
    }
    else if (type == LUA_TNUMBER)
    {
        std::snprintf(numberText, sizeof numberText, LUA_NUMBER_FMT, lua_tonumber(m_state, -1));
        message = numberText;
    }
    LogPrintf("SE LUA Error: %s\n", message);
    lua_pop(m_state, 1);
}

void CScriptEngine::CloseState()
{
    // No call runs here: the watchdog is disarmed, and its thread goes with the state.
    m_watchdog->Stop();
    if (m_state)
    {
        // What script functions attached to the state (the effects a script made) goes with it.
        ReleaseScriptStateData(m_state);
        lua_close(m_state);
        m_state = nullptr;
    }
    m_failed = false;
}
