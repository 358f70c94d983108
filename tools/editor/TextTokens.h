#pragma once
// The reader under the editor's text formats (map sources, declaration list, light data): 8-bit text
// read as whitespace-separated tokens, with whole-line reads where a format needs them, and the number
// rules of those files ('.' as decimal point whatever the locale). Line numbers go into the log lines
// that refuse a file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CTextTokens
{
public:
    /// Reads text from the byte offset start on (the text must outlive the reader).
    explicit CTextTokens(std::string_view text, size_t start = 0);

    /// The next token (space, tab, CR, LF, VT and FF separate tokens); false at the end of the text.
    bool Next(std::string_view& token);

    /// The characters from the position to the end of its line; the line break is consumed and not
    /// kept, so a CR before it stays. Empty at the end of the text.
    std::string_view RestOfLine();

    /// Consumes everything up to and including the next c, looking at no more than maxScan characters.
    /// False (position unchanged) when c does not come within them.
    bool SkipPast(char c, size_t maxScan);

    /// The characters up to the next c, which is consumed and not kept. False (position unchanged)
    /// when no c follows.
    bool ReadUntil(char c, std::string_view& out);

    /// The 1-based line of the position (after a Next: the line where the token ended).
    int32_t Line() const { return m_line; }

private:
    void Advance(size_t count);
    void SkipSpace();

    std::string_view m_text;
    size_t m_pos = 0;
    int32_t m_line = 1;
};

/// True for the separators of CTextTokens.
bool IsTokenSpace(char c);

/// A whole token as a float: the "%g" forms (fixed or with an exponent of any width, "1e+06" and
/// "1e+006" alike), an optional sign, "inf" and "nan". False for anything else, including a token
/// with characters after the number. The value may come out infinite or NaN: callers decide.
bool ParseFloatToken(std::string_view token, float& value);

/// A whole token as an unsigned 32-bit decimal (an optional '+'); false for anything else or above
/// 4294967295.
bool ParseUnsignedToken(std::string_view token, uint32_t& value);

/// The shortest decimal text that reads back as the same float ("0.25", "1", "1234567", "1e+06",
/// "-0"); NaN and infinities give "nan", "inf", "-inf".
std::string FormatShortestFloat(float value);
