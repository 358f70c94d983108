#pragma once
// The white-space separated tokens of the game's plain number and name lists.

#include "platform/StringUtil.h"

#include <cstddef>
#include <string>
#include <string_view>

/// White-space separated tokens (IsAsciiSpace) of a text, read from a copy that ends in two stop bytes
/// (a blank, then another byte), so that the scan checks no bound per byte.
class CBlankTokenReader
{
public:
    explicit CBlankTokenReader(std::string_view text) : m_text(text), m_size(text.size())
    {
        m_text += " x"; // the blank ends the last token, the other byte the blanks after it
    }

    /// The next token, empty at the end of the text.
    std::string_view Next()
    {
        const char* const text = m_text.data();
        size_t pos = m_pos;
        while (IsAsciiSpace(text[pos]))
        {
            ++pos;
        }
        if (pos >= m_size)
        {
            m_pos = m_size;
            return {};
        }
        const size_t start = pos;
        while (!IsAsciiSpace(text[pos]))
        {
            ++pos;
        }
        m_pos = pos;
        return std::string_view(text + start, pos - start);
    }

    /// The start of the reader's copy of the text: a token's offset in the text is its data() less this.
    const char* Data() const { return m_text.data(); }

private:
    std::string m_text;
    size_t m_size = 0; ///< the text's own bytes, without the stop bytes
    size_t m_pos = 0;
};
