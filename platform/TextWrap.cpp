// Word wrapping by a caller's measure of text.
#include "platform/TextWrap.h"

namespace plat
{
namespace
{
// The length of the longest start of the word that fits, at least one character; after its last '/'
// when there is one, so that a path breaks between its folders.
size_t FittingPrefix(std::wstring_view word, float maxWidth, const TextWidthFunction& width)
{
    size_t fits = 1;
    while (fits < word.size() && width(word.substr(0, fits + 1)) <= maxWidth)
    {
        ++fits;
    }
    const size_t slash = word.substr(0, fits).find_last_of(L'/');
    return slash != std::wstring_view::npos && slash + 1 < fits ? slash + 1 : fits;
}

void WrapParagraph(std::wstring_view paragraph, float maxWidth, const TextWidthFunction& width,
                   std::vector<std::wstring>& lines)
{
    std::wstring line;
    bool started = false;
    size_t start = 0;
    while (start <= paragraph.size())
    {
        size_t end = paragraph.find(L' ', start);
        if (end == std::wstring_view::npos)
        {
            end = paragraph.size();
        }
        std::wstring_view word = paragraph.substr(start, end - start);
        start = end + 1;
        if (started)
        {
            const std::wstring joined = line + L' ' + std::wstring(word);
            if (width(joined) <= maxWidth)
            {
                line = joined;
                continue;
            }
            lines.push_back(std::move(line));
            line.clear();
        }
        while (word.size() > 1 && width(word) > maxWidth)
        {
            const size_t cut = FittingPrefix(word, maxWidth, width);
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        line = word;
        started = true;
    }
    lines.push_back(std::move(line));
}
} // namespace

std::vector<std::wstring> WrapTextLines(std::wstring_view text, float maxWidth, const TextWidthFunction& width)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos)
        {
            end = text.size();
        }
        WrapParagraph(text.substr(start, end - start), maxWidth, width, lines);
        start = end + 1;
    }
    return lines;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
        {
            text += L'\n';
        }
        text += lines[i];
    }
    return text;
}
} // namespace plat
