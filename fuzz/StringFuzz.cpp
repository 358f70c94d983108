// Text conversions and number parsing that every file format goes through: UTF-8 <-> wide text with
// the Latin-1 fallback, and the atoi/atof-style readers of settings, parameters and texts.
#include "fuzz/FuzzSupport.h"
#include "platform/StringUtil.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view narrow(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = NarrowToWide(narrow);
    const std::string utf8 = WideToNarrow(wide);
    // Every byte sequence decodes to valid code points, so a second trip changes nothing.
    if (NarrowToWide(utf8) != wide || WideToNarrow(NarrowToWide(utf8)) != utf8)
    {
        std::abort();
    }

    // atoi's rule, saturated to 32 bits, against the C library's own reading of the same text.
    const std::string terminated(narrow.substr(0, narrow.find('\0')));
    const long long reference = std::strtoll(terminated.c_str(), nullptr, 10);
    const int32_t expected = reference > INT32_MAX ? INT32_MAX : reference < INT32_MIN ? INT32_MIN
                                                                                        : static_cast<int32_t>(reference);
    if (ParseInt(std::string_view(terminated)) != expected)
    {
        std::abort();
    }
    if (ParseInt(std::wstring_view(NarrowToWide(terminated))) != expected)
    {
        std::abort();
    }
    volatile double sink = ParseDouble(narrow) + ParseDouble(std::wstring_view(wide));
    (void)sink;
    return 0;
}
