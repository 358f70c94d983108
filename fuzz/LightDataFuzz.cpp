// The light data ("editor/lightdata.gld"): the input is the file's text. Every one of the 27 names
// stays a terminated string of at most 31 characters.
#include "fuzz/FuzzSupport.h"
#include "tools/editor/LightData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("gld");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseLightData(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int group = 0; group < 3; ++group)
    {
        for (int entry = 0; entry < kLightDataEntries; ++entry)
        {
            if (GetLightDataName(group, entry).size() > 31 ||
                std::memchr(g_LightDataNames[group * kLightDataEntries + entry], 0, 32) == nullptr)
            {
                std::abort();
            }
        }
    }
    return 0;
}
