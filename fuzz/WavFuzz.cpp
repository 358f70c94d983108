// ".wav" sounds, read whole into a buffer by the sound service.
#include "fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::InitSoundFuzz("wav");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::RunSoundFuzz(data, size);
    return 0;
}
