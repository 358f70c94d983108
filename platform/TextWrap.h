#pragma once
// The engine's one rule for breaking a text into lines, by a caller's measure of text: the bitmap
// font lays out its boxes with it, and the message boxes wrap their texts with it.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace plat
{
/// The width of a piece of text, in whatever units the caller lays out in.
using TextWidthFunction = std::function<float(std::wstring_view text)>;

/// One line of a laid-out text: its characters [begin, end) of the text.
struct STextLine
{
    size_t begin = 0;
    size_t end = 0;
};

/// How a text is broken.
struct STextBreakRule
{
    /// The width of the box.
    float maxWidth = 0.0f;
    /// Lines laid out at most: where one more would start, the layout stops and ends with that line
    /// empty.
    size_t maxLines = std::numeric_limits<size_t>::max();
    /// Words that do not fit move to the next line, and a word wider than a whole line is cut over
    /// lines. Without it, a line is broken only once the words already on it are wider than the box,
    /// the word that overflows staying on it.
    bool wrapWords = true;
};

/// The lines of the text. A line ends at each of its own line feeds; at a space once the words before
/// the last one on the line and the spaces after them are wider than the box, and that space goes;
/// and before a word once all that stands before it on the line is wider than the box. With wrapWords
/// also at a space where the last word and the space would end past the box (the space goes), before
/// a word that would end past the box (the spaces before it stay at the end of its line), and a word
/// wider than the box starts a line of its own and is cut where a line is full, after its last '/'
/// that fits so that a path breaks between its folders (at least one character a line). A line's
/// width counts only what stands on it. A text that fits is one line for each of its own lines.
void BreakTextLines(std::wstring_view text, const STextBreakRule& rule, const TextWidthFunction& width,
                    std::vector<STextLine>& lines);

/// The text's lines broken by BreakTextLines with words wrapped at maxWidth, without the spaces that
/// end a line where it was wrapped: every line is at most maxWidth wide but for a single character
/// wider than that, which stands on a line alone. A text that fits comes back as its own lines
/// unchanged, so joined with line breaks they give the text again.
std::vector<std::wstring> WrapTextLines(std::wstring_view text, float maxWidth, const TextWidthFunction& width);

/// The lines joined with line breaks.
std::wstring JoinLines(const std::vector<std::wstring>& lines);
} // namespace plat
