// Tokens, lines and numbers of the editor's text files.
#include "tools/editor/TextTokens.h"

#include <charconv>
#include <cmath>

bool IsTokenSpace(char c)
{
    // The six characters that separate tokens; IsMapSourceToken rejects the same set.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A start past the end is clamped, so the first Next then answers false.
CTextTokens::CTextTokens(std::string_view text, size_t start) : m_text(text), m_pos(std::min(start, text.size())) {}

void CTextTokens::Advance(size_t count)
{
    // Every move over text that may hold a newline goes through here, so Line() counts the
    // newlines passed; Next's inner loop bypasses it because a token holds none.
    const size_t end = std::min(m_pos + count, m_text.size());
    for (; m_pos < end; ++m_pos)
    {
        if (m_text[m_pos] == '\n')
        {
            ++m_line;
        }
    }
}

void CTextTokens::SkipSpace()
{
    while (m_pos < m_text.size() && IsTokenSpace(m_text[m_pos]))
    {
        Advance(1);
    }
}

bool CTextTokens::Next(std::string_view& token)
{
    SkipSpace();
    if (m_pos >= m_text.size())
    {
        token = {};
        return false;
    }
    const size_t start = m_pos;
    while (m_pos < m_text.size() && !IsTokenSpace(m_text[m_pos]))
    {
        ++m_pos;
    }
    token = m_text.substr(start, m_pos - start);
    return true;
}

std::string_view CTextTokens::RestOfLine()
{
    const size_t start = m_pos;
    // The line is returned without its '\n', which is consumed; at the end of a text with no final
    // newline the rest is returned and the line count stays.
    const size_t end = m_text.find('\n', start);
    if (end == std::string_view::npos)
    {
        m_pos = m_text.size();
        return m_text.substr(start);
    }
    Advance(end + 1 - start);
    return m_text.substr(start, end - start);
}

bool CTextTokens::SkipPast(char c, size_t maxScan)
{
    // m_pos never exceeds the text size, so the subtraction cannot wrap; only maxScan bytes are
    // searched.
    const size_t window = std::min(maxScan, m_text.size() - m_pos);
    const size_t found = m_text.substr(m_pos, window).find(c);
    if (found == std::string_view::npos)
    {
        return false;
    }
    Advance(found + 1);
    return true;
}

bool CTextTokens::ReadUntil(char c, std::string_view& out)
{
    const size_t found = m_text.find(c, m_pos);
    if (found == std::string_view::npos)
    {
        return false;
    }
    out = m_text.substr(m_pos, found - m_pos);
    Advance(found + 1 - m_pos);
    return true;
}

bool ParseFloatToken(std::string_view token, float& value)
{
    // from_chars takes a '-' but no '+'; a stream reading "%g" text takes both.
    if (!token.empty() && token[0] == '+')
    {
        // One '+' is dropped, so "+1.5" reads 1.5 while "+-1" and "++1" fail.
        token.remove_prefix(1);
        if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        {
            return false;
        }
    }
    if (token.empty())
    {
        return false;
    }
    float parsed = 0.0f;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed, std::chars_format::general);
    // The whole token must be a number: "1.5x" fails.
    if (result.ptr != token.data() + token.size())
    {
        return false;
    }
    if (result.ec == std::errc::result_out_of_range)
    {
        // Out of float range: a huge magnitude reads as infinity, a tiny one as zero, as strtof does.
        double wide = 0.0;
        // from_chars still sets ptr past an out-of-range number, so the check above passes.
        // "1e-50" fits a double and casts to 0; beyond double range the signs choose: "-1e400"
        // gives -infinity, "1e-400" gives 0.
        const auto again = std::from_chars(token.data(), token.data() + token.size(), wide, std::chars_format::general);
        if (again.ec == std::errc())
        {
            parsed = static_cast<float>(wide);
        }
        else
        {
            const size_t e = token.find_first_of("eE");
            const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
            const float magnitude = tiny ? 0.0f : HUGE_VALF;
            parsed = token[0] == '-' ? -magnitude : magnitude;
        }
    }
    else if (result.ec != std::errc())
    {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseUnsignedToken(std::string_view token, uint32_t& value)
{
    if (!token.empty() && token[0] == '+')
    {
        token.remove_prefix(1);
    }
    // The first character must be a digit, so "-1" and "+-1" fail; from_chars fails for values
    // above 4294967295.
    if (token.empty() || token[0] < '0' || token[0] > '9')
    {
        return false;
    }
    uint32_t parsed = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed, 10);
    if (result.ec != std::errc() || result.ptr != token.data() + token.size())
    {
        return false;
    }
    value = parsed;
    return true;
}

std::string FormatShortestFloat(float value)
{
    char buffer[64];
    // to_chars with no format gives the shortest text that round-trips, which is well under 64
    // characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
