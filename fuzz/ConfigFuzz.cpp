// "config.cfg": the input is the settings file, read key by key as the application and the launcher
// read it, then changed in place as the game writes settings back. Every action key is synchronised
// as the player-action table does it, which writes defaults back.
#include "core/app/Config.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Ini.h"
#include "platform/StringUtil.h"
#include "platform/StringUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteFile("config.cfg", data, size);
    for (const SConfigEntry& entry : ConfigTable())
    {
        if (entry.actionDefaultKey >= 0)
        {
            // A code outside 0-255 must never reach the arrays that key states are indexed in.
            const int32_t code = ConfigReadActionKey(WideToNarrow(entry.key), entry.actionDefaultKey);
            if (code < kConfigMinKeyCode || code > kConfigMaxKeyCode)
            {
                std::abort();
            }
        }
        else if (entry.type == EConfigType::Float)
        {
            ConfigReadFloat(entry.section, entry.key);
        }
        else
        {
            ConfigReadInt(entry.section, entry.key);
        }
    }
    // A write changes that key and no other: whatever the file held, the value reads back as written.
    const std::wstring before = ConfigReadString(L"Sound", L"MusicVolume", L"none", kConfigLongValueChars);
    if (ConfigWriteString(L"Renderer", L"Width", L"800"))
    {
        if (ConfigReadString(L"Renderer", L"Width", L"", kConfigLongValueChars) != L"800" ||
            ConfigReadString(L"Sound", L"MusicVolume", L"none", kConfigLongValueChars) != before)
        {
            std::abort();
        }
    }
    return 0;
}
