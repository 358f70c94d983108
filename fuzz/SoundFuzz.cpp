// The sound service fuzzed through the same load, play and update calls the game makes.
#include "fuzz/SoundFuzz.h"

#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz_support
{
namespace
{
std::unique_ptr<CSoundSystem> s_system;
std::string s_path;
} // namespace

void InitSoundFuzz(const char* extension)
{
    EnterScratchFolder(extension);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // A bad file is reported in a message box; here it is only counted as handled.
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    s_system = std::make_unique<CSoundSystem>();
    if (!s_system->IsStarted())
    {
        std::fprintf(stderr, "fuzz: the null audio device did not start\n");
        std::abort();
    }
    s_path = std::string("sound/fuzz.") + extension;
}

void RunSoundFuzz(const uint8_t* data, size_t size)
{
    WriteFile(s_path, data, size);
    CSound* sound = nullptr;
    s_system->LoadSound(std::wstring(s_path.begin(), s_path.end()), true, &sound, true, kSoundCategoryMusic);
    if (!sound)
    {
        return;
    }
    sound->Play();
    sound->SetPitch(1.5f);
    for (int frame = 0; frame < 3; ++frame)
    {
        s_system->Update();
    }
    sound->Stop();
    s_system->UnloadSound(&sound);
}
} // namespace fuzz_support
