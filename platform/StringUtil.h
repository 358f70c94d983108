#pragma once
// Conversions between wide (UTF-32 in memory) and 8-bit (UTF-8) text, and the number parsing rules
// the game's text formats use. All of them are independent of the user's locale.

#include <cstdint>
#include <string>
#include <string_view>

/// The six ASCII white-space bytes (isspace in the "C" locale), answered by table: the token readers
/// of the text formats call it for every byte they read.
inline constexpr struct SAsciiSpaceTable
{
    bool blank[256] = {};
    constexpr SAsciiSpaceTable()
    {
        for (const unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        {
            blank[c] = true;
        }
    }
} kAsciiSpaceTable;

inline bool IsAsciiSpace(char c)
{
    return kAsciiSpaceTable.blank[static_cast<unsigned char>(c)];
}

/// UTF-32 to UTF-8. Code points that are not valid Unicode become U+FFFD.
std::string WideToNarrow(std::wstring_view wide);

/// UTF-8 to UTF-32. Bytes that do not form valid UTF-8 are taken as Latin-1, so 8-bit text still loads.
std::wstring NarrowToWide(std::string_view narrow);

/// NarrowToWide(narrow) added to the end of out, without a string of its own.
void AppendNarrowAsWide(std::wstring& out, std::string_view narrow);

/// UTF-32 to UTF-16 code units (surrogate pairs above U+FFFF). Code points that are not valid
/// Unicode become U+FFFD.
std::u16string WideToUtf16(std::wstring_view wide);

/// UTF-16 code units to UTF-32. Unpaired surrogates become U+FFFD.
std::wstring Utf16ToWide(std::u16string_view units);

/// WideToUtf16(wide).size() without building the string: what a saved wide text's length counts.
size_t Utf16Length(std::wstring_view wide);

/// _wtoi/atoi semantics: optional blanks and sign, then leading decimal digits; 0 when there are none.
/// Saturates at the 32-bit range instead of overflowing.
int32_t ParseInt(std::string_view text);
int32_t ParseInt(std::wstring_view text);

/// _wtof/atof semantics in the C locale ('.' as decimal point): the longest valid prefix, 0 when none.
double ParseDouble(std::string_view text);
double ParseDouble(std::wstring_view text);

/// ParseDouble rounded to float into value; false (value unchanged) when the float is not finite
/// (an infinity or NaN written out, or a magnitude beyond the float range).
bool ParseFiniteFloat(std::string_view text, float& value);
