// Settings file: the input is "config.cfg" as a user may have edited it. Every key of the table is
// read as its readers read it, every action key is synchronised (which writes back), and one write
// replaces a value, so both the reader and the in-place writer see the input.
#include "core/app/Config.h"
#include "fuzz/FuzzSupport.h"
#include "platform/StringUtil.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteFile("config.cfg", data, size);
    for (const auto& entry : ConfigTable())
    {
        if (entry.actionDefaultKey >= 0)
        {
            const int32_t code = ConfigReadActionKey(WideToNarrow(entry.key), entry.actionDefaultKey);
            if (code < kConfigMinKeyCode || code > kConfigMaxKeyCode)
            {
                __builtin_trap(); // a code outside 0-255 must never reach the key-state arrays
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
        ConfigReadString(entry.section, entry.key, entry.defaultValue);
    }
    ConfigWriteFloat(L"Renderer", L"Gamma", 1.25f);
    if (ConfigReadString(L"Renderer", L"Gamma", L"") != L"1.25")
    {
        __builtin_trap(); // a write must read back, whatever else the file holds
    }
    return 0;
}
