// ".ogg" music and sounds, decoded by vorbisfile through our file callbacks while they play.
#include "fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::InitSoundFuzz("ogg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::RunSoundFuzz(data, size);
    return 0;
}
