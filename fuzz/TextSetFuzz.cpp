// Text sets: the input is the content of a set file "text/en/<set>.txt", parsed in memory as the
// file loader parses the file and attached as a level attaches its set, then looked up and expanded
// as the HUD and menus expand their texts.
#include "core/text/Text.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    g_Text->AttachTable(std::make_unique<CTextTable>(L"fuzz", "en", input));
    std::wstring text;
    Text_Lookup(std::string(input.substr(0, input.find('\n'))), text);
    ExpandText(std::string(input));
    Text_RemoveTable(L"fuzz");
    return 0;
}
