// Mission packs and progress files: the input is parsed from memory as a pack file ("mpacks/*.txt")
// and as a progress file ("profile/<pack>"), as the main menu and the game map read them.
#include "fuzz/FuzzSupport.h"
#include "level/campaign/MissionPack.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("mission_pack");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SMissionPack pack = ParseMissionPack(bytes);
    // What the menu shows and the game map is handed stays within the limits the readers promise.
    if (pack.displayName.size() > kMissionPackNameChars || pack.displayName.find(L'\n') != std::wstring::npos)
    {
        std::abort();
    }
    for (const SPackMission& mission : pack.missions)
    {
        if (mission.mapPath.empty() || mission.mapPath.size() > kPackFieldChars || mission.title.size() > kPackFieldChars ||
            mission.title.find(L'"') != std::wstring::npos || mission.mapPath.find(L'"') != std::wstring::npos)
        {
            std::abort();
        }
    }
    ParsePackProgress(bytes);
    return 0;
}
