// Level scripts: the input is a script file's text, run from memory through the code that runs a
// level script's file (loader checks, main chunk, callbacks), then the globals walk of a saved game
// and their restoration.
#include "core/script/ScriptEngine.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{
// Small enough that a runaway or memory-hungry input is stopped long before libFuzzer's per-input
// timeout; the game's own limits are larger.
constexpr int64_t kFuzzInstructionLimit = 50'000;
constexpr size_t kFuzzMemoryLimit = 8u << 20;

const char* const kCallbacks[] = {"OnInit", "OnLevelStart", "OnFrameMove", "OnFrameDraw", "OnGUIDraw"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("lua_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CScriptEngine engine;
    engine.SetInstructionLimit(kFuzzInstructionLimit);
    engine.SetMemoryLimit(kFuzzMemoryLimit);
    if (!engine.RunText(std::string_view(reinterpret_cast<const char*>(data), size), L"maps/fuzz.lua"))
    {
        return 0;
    }
    for (const char* callback : kCallbacks)
    {
        engine.SetDeltaTime(1.0 / 30.0);
        engine.CallFunction(callback);
    }
    // A saved game keeps the plain globals and a load sets them over those of the level script, run
    // again: set over the globals of this same run, without a second state.
    for (const SScriptGlobal& global : engine.CollectGlobals())
    {
        engine.SetGlobal(global);
    }
    engine.CallFunction("OnDestroy");
    engine.Close();
    return 0;
}
