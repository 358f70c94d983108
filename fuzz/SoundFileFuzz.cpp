// Sound files: the input is loaded from memory by the code that reads a sound's file (an ".ogg" when
// it starts like an Ogg page, a ".wav" otherwise), then played, paused, stopped and streamed for a
// few frames.
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<CSoundSystem> s_system;
} // namespace

// Freed memory stays with the allocator rather than going back to the system every few seconds:
// the decoder builds and frees its tables for every input, and would fault those pages in again.
extern "C" const char* __asan_default_options()
{
    return "allocator_release_to_os_interval_ms=-1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    fuzz_support::EnterScratchFolder("sound_file");
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    s_system = std::make_unique<CSoundSystem>();
    std::atexit([] { s_system.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
    CSound* sound = nullptr;
    s_system->LoadSoundFromMemory(ogg ? L"sound/fuzz.ogg" : L"sound/fuzz.wav",
                                  std::string(reinterpret_cast<const char*>(data), size), (size & 1) != 0, &sound,
                                  (size & 2) != 0, kSoundCategoryMusic);
    sound->SetPitch(4.0f);
    sound->Play();
    s_system->Update();
    sound->Pause(1);
    s_system->Update();
    sound->Pause(0);
    sound->Stop();
    sound->Play();
    s_system->Update();
    s_system->UnloadSound(&sound);
    return 0;
}
