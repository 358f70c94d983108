// Checked number parsing for level entity parameters.
#include "level/entities/ParamNumbers.h"

#include "core/app/Log.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

namespace
{
// The value without surrounding blanks and without one leading '+' (from_chars takes no '+').
std::string_view NumberText(const std::string& value)
{
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        return {};
    }
    const size_t last = value.find_last_not_of(" \t\r\n");
    std::string_view text(value.data() + first, last - first + 1);
    // Only a '+' before something other than '-' is dropped: "  +12 " becomes "12", while "+-5"
    // and a lone "+" keep it and fail to parse.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
    {
        text.remove_prefix(1);
    }
    return text;
}

void LogNotANumber(const char* owner, const std::string& key, const std::string& value)
{
    // %.64s logs at most 64 bytes of the value.
    LogPrintf("%s: parameter \"%s\" is not a number: \"%.64s\"\n", owner, key.c_str(), value.c_str());
}
} // namespace

bool ParseParamFloat(const char* owner, const std::string& key, const std::string& value, float& out)
{
    const std::string_view text = NumberText(value);
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Trailing text such as "1.5x" fails the end test, out-of-range values fail the error test,
    // and "inf" or "nan", which from_chars accepts, fail the finite test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
    {
        LogNotANumber(owner, key, value);
        return false;
    }
    out = parsed;
    return true;
}

bool ParseParamInt(const char* owner, const std::string& key, const std::string& value, int32_t& out)
{
    const std::string_view text = NumberText(value);
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // "3.7" stops at the '.' and fails the end test; "2147483648" reports out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
    {
        LogNotANumber(owner, key, value);
        return false;
    }
    out = parsed;
    return true;
}

void CopyName32(char (&field)[32], const std::string& text)
{
    // Zeroing first keeps the field terminated: a 40-byte name keeps its first 31 bytes and byte
    // 31 stays zero.
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.data(), std::min(text.size(), sizeof(field) - 1));
}
