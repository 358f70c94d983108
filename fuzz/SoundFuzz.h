#pragma once
// Shared body of the sound fuzz targets: the input is a sound file loaded through the sound service
// on OpenAL Soft's null device, played and serviced for a few frames, then unloaded.

#include <cstddef>
#include <cstdint>

namespace fuzz_support
{
/// Call from LLVMFuzzerInitialize; extension is "wav" or "ogg".
void InitSoundFuzz(const char* extension);
void RunSoundFuzz(const uint8_t* data, size_t size);
} // namespace fuzz_support
