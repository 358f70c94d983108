// Cutscene scripts: the input is a ".csc" file's bytes, read by the parser that the cutscene's own
// file loading calls and compiled as the cutscene compiles it, twice (a second script appends to the
// first). Error boxes are answered at once.
#include "characters/cutscene/CutsceneScript.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
// What the compiled script promises whatever the input: every command took its place once, and no
// time, position or camera value is left that is not a finite number.
void CheckCompiled(const SCutsceneScript& script)
{
    if (!script.compiled || script.compiledCount != script.commands.size() || !std::isfinite(script.endTime))
    {
        std::abort();
    }
    size_t runCommands = 0;
    for (const SCutsceneCommand& command : script.commands)
    {
        if (!std::isfinite(command.time) || command.params.size() > kCutsceneMaxLineChars ||
            LookupCutsceneOpcode(command.opcodeWord) == nullptr)
        {
            std::abort();
        }
        runCommands += GetCutsceneOpcodeInfo(command.opcode).isPath ? 0 : 1;
    }
    if (script.timed.size() + script.atStart.size() + script.atEnd.size() > runCommands)
    {
        std::abort();
    }
    for (const SCutsceneCameraKey& key : script.cameraPath)
    {
        const SCamera& c = key.camera;
        if (!std::isfinite(key.time) || !std::isfinite(c.centreX) || !std::isfinite(c.centreY) ||
            !std::isfinite(c.viewWidth) || !std::isfinite(c.viewHeight) || !std::isfinite(c.upX) ||
            !std::isfinite(c.upY))
        {
            std::abort();
        }
    }
    const auto checkPath = [](const std::vector<SCutscenePathKey>& path)
    {
        for (const SCutscenePathKey& key : path)
        {
            if (!std::isfinite(key.time) || !std::isfinite(key.x) || !std::isfinite(key.y))
            {
                std::abort();
            }
        }
    };
    checkPath(script.playerPath);
    for (const auto& [name, path] : script.characterPaths)
    {
        if (!script.namedCharacters.contains(name))
        {
            std::abort();
        }
        checkPath(path);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("cutscene_script");
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::wstring source = L"maps/fuzz.csc";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SCutsceneScript script;
    for (int pass = 0; pass < 2; ++pass)
    {
        ParseCutsceneScript(bytes, script, source);
        CompileCutsceneScript(script, source);
        CheckCompiled(script);
    }
    return 0;
}
