// Trimmed "%f" text of a float, independent of the C locale and of any fixed buffer size.
#include "core/app/FloatText.h"

#include <charconv>

std::string FloatToString(float value)
{
    // "%f" of a float is the text of the double it is promoted to; to_chars gives exactly that text
    // in the C locale, and this buffer holds the longest double ("-1.8e308" in full plus six decimals).
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string FloatToTrimmedString(float value)
{
    const std::string text = FloatToString(value);

    const size_t point = text.find('.');
    if (point == std::string::npos)
    {
        return text; // "inf", "nan"
    }
    std::string fraction = text.substr(point + 1);
    while (!fraction.empty() && (fraction.back() < '1' || fraction.back() > '9'))
    {
        fraction.pop_back();
    }
    // What is left either ends in a non-zero digit or is empty, so it reads as 0 only when empty.
    if (fraction.empty())
    {
        return text.substr(0, point);
    }
    return text.substr(0, point) + "." + fraction;
}

std::wstring FloatToTrimmedWString(float value)
{
    const std::string narrow = FloatToTrimmedString(value);
    return std::wstring(narrow.begin(), narrow.end());
}
