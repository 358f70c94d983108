#pragma once
// Breaking a text into lines no wider than a width, as the message boxes show their texts: at spaces,
// and inside a word that is wider than a whole line (after its last '/' that fits, so that a path
// breaks between its folders, else where the line is full).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat
{
/// The width of a piece of text, in whatever units the caller lays out in.
using TextWidthFunction = std::function<float(std::wstring_view text)>;

/// The text's lines, each at most maxWidth wide: its own line breaks are kept, a line is broken at
/// the last space that lets it fit (the space goes), and a word wider than maxWidth is cut over as
/// many lines as it needs. A text that fits comes back as its lines unchanged, so joined with line
/// breaks they give the text again. A single character wider than maxWidth stands on a line alone.
std::vector<std::wstring> WrapTextLines(std::wstring_view text, float maxWidth, const TextWidthFunction& width);

/// The lines joined with line breaks.
std::wstring JoinLines(const std::vector<std::wstring>& lines);
} // namespace plat
