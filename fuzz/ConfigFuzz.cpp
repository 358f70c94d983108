// "config.cfg": the input is the settings text, parsed in memory as the file access parses the file,
// read key by key as the application and the launcher read it, then changed in place as the game
// writes settings back. Every action key is synchronised as the player-action table does it, which
// writes defaults back. The file itself (temp-and-rename, write-back) is covered by the tests.
#include "core/app/Config.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Ini.h"
#include "platform/StringUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The action names as the player-action table spells them, made once.
std::vector<std::string> s_actionNames;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("config");
    for (const SConfigEntry& entry : ConfigTable())
    {
        s_actionNames.push_back(WideToNarrow(entry.key));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::CIniText settings(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < ConfigTable().size(); ++i)
    {
        const SConfigEntry& entry = ConfigTable()[i];
        if (entry.actionDefaultKey >= 0)
        {
            // A code outside 0-255 must never reach the arrays that key states are indexed in.
            const int32_t code = ConfigReadActionKey(settings, s_actionNames[i], entry.actionDefaultKey);
            if (code < kConfigMinKeyCode || code > kConfigMaxKeyCode)
            {
                std::abort();
            }
        }
        else if (entry.type == EConfigType::Float)
        {
            ConfigReadFloat(settings, entry.section, entry.key);
        }
        else
        {
            ConfigReadInt(settings, entry.section, entry.key);
        }
    }
    // A write changes that key and no other: whatever the text held, the value reads back as written.
    const std::wstring before = ConfigReadString(settings, L"Sound", L"MusicVolume", L"none", kConfigLongValueChars);
    if (!settings.Write(L"Renderer", L"Width", L"800") ||
        ConfigReadString(settings, L"Renderer", L"Width", L"", kConfigLongValueChars) != L"800" ||
        ConfigReadString(settings, L"Sound", L"MusicVolume", L"none", kConfigLongValueChars) != before)
    {
        std::abort();
    }
    return 0;
}
