// Locale-independent text conversions shared by every subsystem.
#include "platform/StringUtil.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Appends one code point as UTF-8 of one to four bytes, its size choosing the length: U+00E9 gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c)
{
    // Values above U+10FFFF and surrogates have no UTF-8 form, so they become U+FFFD before the
    // length is chosen.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        c = 0xFFFD;
    }
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Appends one code point as one UTF-16 unit, or as a pair above U+FFFF: U+1F600 less 0x10000 is
// 0xF600, giving 0xD800+(0xF600>>10) = 0xD83D and 0xDC00+(0xF600&0x3FF) = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        c = 0xFFFD;
    }
    if (c >= 0x10000)
    {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    else
    {
        out += static_cast<char16_t>(c);
    }
}

// Decodes one UTF-8 sequence at text[i]; answers its length, or 0 when it is not valid UTF-8.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& out)
{
    // The caller must pass i < text.size(); only the following bytes are bounds-checked here.
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 < 0x80)
    {
        out = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0)
    {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    }
    else
    {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, so no byte past the end is
    // read.
    if (i + len > text.size())
    {
        return 0;
    }
    for (size_t k = 1; k < len; ++k)
    {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
        {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms are refused (0xC0 0x80 decodes to 0, below min 0x80), as are values above
    // U+10FFFF and surrogates, so each code point has only one accepted encoding.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        return 0;
    }
    out = c;
    return len;
}

// Shared by both ParseInt overloads; the blanks skipped are the six IsAsciiSpace answers true for.
template <typename Char> int32_t ParseIntImpl(std::basic_string_view<Char> text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
    {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Clamping at 2^32 keeps value * 10 within int64 however many digits follow, and still
        // lies beyond both int32 limits, so the checks below saturate after the sign is applied.
        if (value > (int64_t{1} << 32))
        {
            value = int64_t{1} << 32;
        }
    }
    if (negative)
    {
        value = -value;
    }
    if (value > std::numeric_limits<int32_t>::max())
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min())
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}
} // namespace

std::string WideToNarrow(std::wstring_view wide)
{
    // The ASCII run at the front (all of a path, most often) is copied in place, a byte a character;
    // from the first other character on, each is encoded and appended.
    std::string out(wide.size(), '\0');
    size_t ascii = 0;
    while (ascii < wide.size() && static_cast<uint32_t>(wide[ascii]) < 0x80)
    {
        out[ascii] = static_cast<char>(wide[ascii]);
        ++ascii;
    }
    if (ascii == wide.size())
    {
        return out;
    }
    // From the first non-ASCII character the output can take more than a byte a character, so the
    // string is cut back to the ASCII run and the rest appended.
    out.resize(ascii);
    for (wchar_t w : wide.substr(ascii))
    {
        AppendUtf8(out, static_cast<char32_t>(w));
    }
    return out;
}

void AppendNarrowAsWide(std::wstring& out, std::string_view narrow)
{
    // Never more characters than bytes: written in place, then cut to length.
    const size_t at = out.size();
    // Sized for the worst case, one wide character per byte; multi-byte sequences leave room that
    // is cut off at the end.
    out.resize(at + narrow.size());
    wchar_t* const begin = out.data() + at;
    // The ASCII run at the front (all of a path, most often) is widened a byte a character, eight bytes
    // at a time while no byte has its top bit set.
    size_t i = 0;
    for (; i + 8 <= narrow.size(); i += 8)
    {
        uint64_t eight = 0;
        std::memcpy(&eight, narrow.data() + i, 8);
        // A byte with its top bit set ends the eight-byte steps; the ASCII bytes of that group are
        // still copied by the loop below.
        if ((eight & 0x8080808080808080ull) != 0)
        {
            break;
        }
        for (size_t k = 0; k < 8; ++k)
        {
            begin[i + k] = static_cast<wchar_t>(static_cast<unsigned char>(narrow[i + k]));
        }
    }
    while (i < narrow.size() && static_cast<unsigned char>(narrow[i]) < 0x80)
    {
        begin[i] = static_cast<wchar_t>(narrow[i]);
        ++i;
    }
    if (i == narrow.size())
    {
        return;
    }
    wchar_t* next = begin + i;
    while (i < narrow.size())
    {
        const auto byte = static_cast<unsigned char>(narrow[i]);
        char32_t c = byte;
        // A byte that does not start valid UTF-8 gives len 0, and then only that byte is consumed:
        // "caf\xE9" comes out as "café".
        const size_t len = byte < 0x80 ? 1 : DecodeUtf8(narrow, i, c);
        *next++ = static_cast<wchar_t>(len == 0 ? byte : c); // not UTF-8: the byte as Latin-1
        i += len == 0 ? 1 : len;
    }
    // next lags behind begin + narrow.size() by the bytes that multi-byte sequences folded
    // together, so the string is shrunk to what was written.
    out.resize(static_cast<size_t>(next - out.data()));
}

std::wstring NarrowToWide(std::string_view narrow)
{
    std::wstring out;
    AppendNarrowAsWide(out, narrow);
    return out;
}

int32_t ParseInt(std::string_view text)
{
    return ParseIntImpl(text);
}

int32_t ParseInt(std::wstring_view text)
{
    return ParseIntImpl(text);
}

bool ParseFiniteFloat(std::string_view text, float& value)
{
    // Parsed as a double and then rounded, so "1e39" fits the double but turns to infinity as a
    // float and is refused.
    const auto parsed = static_cast<float>(ParseDouble(text));
    if (!std::isfinite(parsed))
    {
        return false;
    }
    value = parsed;
    return true;
}

double ParseDouble(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    {
        ++i;
    }
    text.remove_prefix(i);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own here, so "+-1" and "--1" read as 0 as atof does.
    double value = 0.0;
    // With no format argument from_chars takes fixed and exponent forms as well as "inf" and
    // "nan", and never depends on the locale.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument)
    {
        return 0.0;
    }
    if (result.ec == std::errc::result_out_of_range)
    {
        // from_chars leaves the value untouched on range errors; atof gives HUGE_VAL on overflow and
        // 0 on underflow, which only a negative exponent can cause.
        const std::string_view parsed(text.data(), static_cast<size_t>(result.ptr - text.data()));
        const size_t e = parsed.find_first_of("eE");
        // "1e400" gives HUGE_VAL, and "1e-400" gives 0 because of the '-' after the 'e'.
        value = (e != std::string_view::npos && e + 1 < parsed.size() && parsed[e + 1] == '-') ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

double ParseDouble(std::wstring_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t w : text)
    {
        // Non-ASCII characters, NUL and (where wchar_t is signed) negative values become 0x01,
        // which from_chars never accepts, so the number ends there as at any other foreign
        // character.
        narrow.push_back(w > 0 && w < 128 ? static_cast<char>(w) : '\x01');
    }
    return ParseDouble(std::string_view(narrow));
}

std::u16string WideToUtf16(std::wstring_view wide)
{
    std::u16string units;
    units.reserve(wide.size());
    for (wchar_t c : wide)
    {
        AppendUtf16(units, static_cast<char32_t>(c));
    }
    return units;
}

size_t Utf16Length(std::wstring_view wide)
{
    size_t units = 0;
    for (wchar_t c : wide)
    {
        const auto code = static_cast<uint32_t>(c);
        // Counts exactly as AppendUtf16 writes: only 0x10000 to 0x10FFFF take a pair, and invalid
        // values take the one unit of U+FFFD.
        units += code >= 0x10000u && code <= 0x10FFFFu ? 2 : 1; // others are one unit or U+FFFD
    }
    return units;
}

std::wstring Utf16ToWide(std::u16string_view units)
{
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t u = units[i];
        // A high surrogate followed by a low one makes one code point: 0xD83D, 0xDE00 gives
        // 0x10000 + (0x3D<<10) + 0x200 = U+1F600, and the second unit is skipped.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        }
        else if (u >= 0xD800 && u <= 0xDFFF)
        {
            // A high surrogate without a low one after it, or a low one standing alone, becomes
            // U+FFFD.
            out += static_cast<wchar_t>(0xFFFD);
        }
        else
        {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}
