// Text sets: the input is a set file "text/en/<set>.txt" attached as a level attaches its set, then
// looked up and expanded as the HUD and menus expand their texts.
#include "core/text/Text.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("text_set");
    const std::string defaults = "MISSION_COMPLETED\nMission completed\nEMPTY\n\n";
    fuzz_support::WriteFile("text/en/_default.txt", reinterpret_cast<const uint8_t*>(defaults.data()),
                            defaults.size());
    CText::Init("en");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteFile("text/en/fuzz.txt", data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        CTextTable table(L"fuzz", "en");
        std::wstring text;
        table.Lookup(input.substr(0, input.find('\n')), text);
    }
    Text_AddTable(L"fuzz");
    ExpandText(input);
    Text_RemoveTable(L"fuzz");
    return 0;
}
