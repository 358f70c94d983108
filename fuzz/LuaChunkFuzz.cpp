// Level scripts: the input is a script file, run as the level-script entity runs one (loader checks,
// main chunk, callbacks, the globals walk of a saved game and their restoration into a fresh state).
#include "core/script/ScriptEngine.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Small enough that a runaway or memory-hungry input is stopped long before libFuzzer's per-input
// timeout; the game's own limits are larger.
constexpr int64_t kFuzzInstructionLimit = 200'000;
constexpr size_t kFuzzMemoryLimit = 8u << 20;

const char* const kCallbacks[] = {"OnInit", "OnLevelStart", "OnFrameMove", "OnFrameDraw", "OnGUIDraw"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("lua_chunk");
    fuzz_support::WriteFile("restore.lua", reinterpret_cast<const uint8_t*>("x = 0"), 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteFile("maps/fuzz.lua", data, size);
    CScriptEngine engine;
    engine.SetInstructionLimit(kFuzzInstructionLimit);
    engine.SetMemoryLimit(kFuzzMemoryLimit);
    if (!engine.RunFile(L"maps/fuzz.lua"))
    {
        return 0;
    }
    for (const char* callback : kCallbacks)
    {
        engine.SetDeltaTime(1.0 / 30.0);
        engine.CallFunction(callback);
    }
    CScriptEngine restored;
    restored.SetInstructionLimit(kFuzzInstructionLimit);
    if (restored.RunFile(L"restore.lua"))
    {
        for (const SScriptGlobal& global : engine.CollectGlobals())
        {
            restored.SetGlobal(global);
        }
    }
    engine.CallFunction("OnDestroy");
    engine.Close();
    return 0;
}
