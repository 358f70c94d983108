// Breaking text into lines by a caller's measure of text.
#include "platform/TextWrap.h"

#include <algorithm>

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
} // namespace

void BreakTextLines(std::wstring_view text, const STextBreakRule& rule, const TextWidthFunction& width,
                    std::vector<STextLine>& lines)
{
    lines.assign(1, STextLine{});
    const float space = text.find(L' ') != std::wstring_view::npos ? width(L" ") : 0.0f;
    float lineWidth = 0.0f; // the line before its current or last word, spaces after that word included
    float wordWidth = 0.0f; // that word, or the last piece of a word that was cut
    std::vector<size_t> cuts; // where the pieces of a word wider than the box start
    size_t nextCut = 0;
    for (size_t i = 0; i < text.size() && lines.size() <= rule.maxLines; ++i)
    {
        const wchar_t c = text[i];
        bool ends = false;
        if (c == L'\n')
        {
            ends = true;
        }
        else if (c == L' ')
        {
            // The space goes where the line would overflow with it, or (wrapping) with the word before
            // it and it.
            lineWidth += space;
            ends = rule.maxWidth < lineWidth ||
                   (rule.wrapWords && wordWidth <= rule.maxWidth && rule.maxWidth < lineWidth + wordWidth);
        }
        else if (i == 0 || text[i - 1] == L' ' || text[i - 1] == L'\n')
        {
            lineWidth += wordWidth;
            const size_t wordEnd = std::min(text.find_first_of(L" \n", i), text.size());
            std::wstring_view word = text.substr(i, wordEnd - i);
            wordWidth = width(word);
            cuts.clear();
            nextCut = 0;
            bool moves = false;
            if (rule.wrapWords)
            {
                moves = lineWidth > 0.0f && rule.maxWidth < lineWidth + wordWidth;
                if (rule.maxWidth < wordWidth)
                {
                    size_t at = i;
                    while (word.size() > 1 && rule.maxWidth < width(word))
                    {
                        const size_t piece = FittingPrefix(word, rule.maxWidth, width);
                        at += piece;
                        cuts.push_back(at);
                        word.remove_prefix(piece);
                    }
                    wordWidth = width(word);
                }
            }
            ends = moves || rule.maxWidth < lineWidth;
        }
        else if (nextCut < cuts.size() && cuts[nextCut] == i)
        {
            ++nextCut;
            ends = true;
        }

        if (!ends)
        {
            lines.back().end = i + 1;
            continue;
        }
        lineWidth = 0.0f;
        if (c == L' ' || c == L'\n')
        {
            // The break takes the character; the word before it stays on the line that ended.
            wordWidth = 0.0f;
            lines.push_back({i + 1, i + 1});
        }
        else
        {
            // The character starts the next line, unless that line is past the last one.
            lines.push_back(lines.size() < rule.maxLines ? STextLine{i, i + 1} : STextLine{i, i});
        }
    }
}

std::vector<std::wstring> WrapTextLines(std::wstring_view text, float maxWidth, const TextWidthFunction& width)
{
    STextBreakRule rule;
    rule.maxWidth = maxWidth;
    std::vector<STextLine> spans;
    BreakTextLines(text, rule, width, spans);
    std::vector<std::wstring> lines;
    lines.reserve(spans.size());
    for (const STextLine& span : spans)
    {
        std::wstring_view line = text.substr(span.begin, span.end - span.begin);
        if (span.end < text.size() && text[span.end] != L'\n')
        {
            // Wrapped here: the spaces before the break show nothing.
            while (!line.empty() && line.back() == L' ')
            {
                line.remove_suffix(1);
            }
        }
        lines.emplace_back(line);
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
