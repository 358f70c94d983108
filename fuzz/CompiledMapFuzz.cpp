// Compiled maps: the input is the decompressed content of a ".gcm" file, read and validated by the
// same code the game map uses. Whatever the reader accepts must write back, and what it writes
// must read back into the same bytes.
#include "fuzz/FuzzSupport.h"
#include "level/map/CompiledMap.h"
#include "level/map/MapValidation.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("compiled_map");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SMapData map;
    if (!ReadCompiledMapFromMemory(data, size, map, L"fuzz.gcm"))
    {
        return 0;
    }
    std::vector<uint8_t> written;
    if (!WriteCompiledMapToMemory(map, written))
    {
        std::abort(); // the reader accepted what the writer refuses
    }
    SMapData again;
    std::vector<uint8_t> rewritten;
    if (!ReadCompiledMapFromMemory(written.data(), written.size(), again, L"rewritten.gcm") ||
        !WriteCompiledMapToMemory(again, rewritten) || rewritten != written)
    {
        std::abort(); // a written map must read back as it was written
    }
    return 0;
}
