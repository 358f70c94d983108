/*
 * Catches each line the fonts draw, together with the renderer's camera at that moment, and
 * regroups the caught lines into blocks that stand for whole texts. Blocks() walks the caught
 * lines in drawing order: lines of one draw always join, and two single-line draws join when the
 * second starts at the same left, begins where the first ends and is as tall. The other half reads
 * a map's text files into a key-to-text map and turns a level's text source into the words it
 * should show, so a test can compare a block's Words() against ExpectedWords().
 */
#include "tests/core/text/ShownText.h"

#include "core/render/Renderer.h"

#include <algorithm>

#include <cmath>
#include <fstream>

namespace shown_text
{
namespace
{
// Maps each byte to the code point of the same value, so bytes 128 to 255 become U+0080 to U+00FF
// instead of negative wchar_t values; 0xE9 becomes U+00E9.
std::wstring Widened(const std::string& bytes)
{
    std::wstring wide;
    for (const char c : bytes)
    {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// Undoes Widened for code points below 256; anything else, such as U+20AC, becomes '?', so failure
// messages stay one byte per character.
std::string Narrowed(const std::wstring& wide)
{
    std::string bytes;
    for (const wchar_t c : wide)
    {
        bytes.push_back(c >= 0 && c < 256 ? static_cast<char>(c) : '?');
    }
    return bytes;
}

// The 0.01 tolerance absorbs float rounding between where one draw ends and where the next starts.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 0.01f;
}

// Compares every field with ==, so any change of camera between two draws starts a new block.
bool SameView(const SCamera& a, const SCamera& b)
{
    return a.centreX == b.centreX && a.centreY == b.centreY && a.viewWidth == b.viewWidth &&
           a.viewHeight == b.viewHeight && a.upX == b.upX && a.upY == b.upY;
}

// A missing file makes the first getline fail, leaving texts unchanged; a repeated key overwrites
// the earlier pair.
void ReadTextFile(const std::filesystem::path& path, std::map<std::string, std::wstring>& texts)
{
    std::ifstream file(path, std::ios::binary);
    std::string key;
    std::string text;
    while (std::getline(file, key))
    {
        if (!key.empty() && key.back() == '\r')
        {
            key.pop_back();
        }
        // A key on the last line has no text line; clearing keeps it from inheriting the previous
        // pair's text when getline fails.
        if (!std::getline(file, text))
        {
            text.clear();
        }
        if (!text.empty() && text.back() == '\r')
        {
            text.pop_back();
        }
        texts[key] = Widened(text);
    }
}
} // namespace

// True exactly when the caught camera equals a default-constructed SCamera in every field.
bool SShownBlock::OnOverlay() const
{
    return SameView(camera, SCamera());
}

CRect SShownBlock::OnScreen() const
{
    return ToScreen(camera, bounds);
}

// Words are split per line, so a word broken across two lines counts as two words.
std::vector<std::wstring> SShownBlock::Words() const
{
    std::vector<std::wstring> words;
    for (const STextLineDrawn& line : lines)
    {
        const std::vector<std::wstring> more = shown_text::Words(line.text);
        words.insert(words.end(), more.begin(), more.end());
    }
    return words;
}

std::string SShownBlock::Shown() const
{
    std::string shown;
    for (const STextLineDrawn& line : lines)
    {
        shown += (shown.empty() ? "" : "|") + Narrowed(line.text);
    }
    return shown;
}

// With no g_Renderer the caught camera stays default-constructed, which OnOverlay then reads as
// the overlay.
CShownText::CShownText()
{
    SetTextDrawObserver(
        [this](const STextLineDrawn& line)
        {
            SCaught& caught = m_lines.emplace_back();
            caught.line = line;
            if (g_Renderer)
            {
                g_Renderer->GetCamera(caught.camera);
            }
        });
}

// The observer's lambda captures this, so it must be removed before the object goes away.
CShownText::~CShownText()
{
    SetTextDrawObserver({});
}

// Example: single-line draws 3 (left 10, top 100, bottom 120) and 4 (left 10, top 120, bottom 140)
// join into one block; if draw 4 had two lines, lineAlone would be false and it would start its
// own block.
std::vector<SShownBlock> CShownText::Blocks() const
{
    std::vector<SShownBlock> blocks;
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        const STextLineDrawn& line = m_lines[i].line;
        bool joins = false;
        if (!blocks.empty() && SameView(blocks.back().camera, m_lines[i].camera))
        {
            const SShownBlock& last = blocks.back();
            const STextLineDrawn& above = last.lines.back();
            // A single-line draw right under the single-line draw before it, from the same x and as tall.
            const bool aboveAlone = last.lines.size() == 1 || last.lines[last.lines.size() - 2].draw != above.draw;
            // Looks ahead: if the next caught line shares this draw, the draw has several lines
            // and stays a block of its own.
            const bool lineAlone = i + 1 == m_lines.size() || m_lines[i + 1].line.draw != line.draw;
            joins = above.draw == line.draw ||
                    (aboveAlone && lineAlone && above.draw + 1 == line.draw && Near(above.left, line.left) &&
                     Near(above.bottom, line.top) && Near(above.bottom - above.top, line.bottom - line.top));
        }
        const CRect box(line.left, line.top, line.right, line.bottom);
        if (joins)
        {
            SShownBlock& block = blocks.back();
            block.lines.push_back(line);
            block.bounds = CRect::Union(block.bounds, box);
        }
        else
        {
            SShownBlock& block = blocks.emplace_back();
            block.lines.push_back(line);
            block.bounds = box;
            block.camera = m_lines[i].camera;
        }
    }
    return blocks;
}

// With up (0, -1) and a 640 x 480 view centred at (0, 0), world (10, 20) maps to (330, 260).
CVec2 ToScreen(const SCamera& camera, CVec2 world)
{
    const float dx = world.x - camera.centreX;
    const float dy = world.y - camera.centreY;
    return CVec2(320.0f + (-camera.upY * dx + camera.upX * dy) * 640.0f / camera.viewWidth,
                 240.0f + (-camera.upX * dx - camera.upY * dy) * 480.0f / camera.viewHeight);
}

// Projects all four corners and keeps their minimum and maximum, since a turned camera moves the
// corners around; the inverted 1e9 start lets the first corner set every edge.
CRect ToScreen(const SCamera& camera, const CRect& world)
{
    CRect screen(1e9f, 1e9f, -1e9f, -1e9f);
    for (const CVec2 corner :
         {CVec2(world.x1, world.y1), CVec2(world.x2, world.y1), CVec2(world.x1, world.y2), CVec2(world.x2, world.y2)})
    {
        const CVec2 p = ToScreen(camera, corner);
        screen = CRect(std::min(screen.x1, p.x), std::min(screen.y1, p.y), std::max(screen.x2, p.x),
                       std::max(screen.y2, p.y));
    }
    return screen;
}

// The appended space flushes the last word; runs of spaces or line ends yield no empty words.
std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wstring word;
    for (const wchar_t c : text + L" ")
    {
        if (c == L' ' || c == L'\n')
        {
            if (!word.empty())
            {
                words.push_back(word);
            }
            word.clear();
        }
        else
        {
            word.push_back(c);
        }
    }
    return words;
}

// The map's own file is read into a separate map and copied over, so its keys replace the defaults
// even where its text is empty.
std::map<std::string, std::wstring> ReadMapTexts(const std::filesystem::path& gameFolder, const std::string& map)
{
    std::map<std::string, std::wstring> texts;
    ReadTextFile(gameFolder / "text/en/_default.txt", texts);
    std::map<std::string, std::wstring> own;
    ReadTextFile(gameFolder / "text/en" / (map + ".txt"), own);
    for (auto& [key, text] : own)
    {
        texts[key] = text;
    }
    return texts;
}

// Example: with JUMP as "Jump", "Press $JUMP now" gives Press, Jump, now; "5$$" gives the word
// "5$"; "a\nb" written with a backslash gives a and b.
std::vector<std::wstring> ExpectedWords(const std::string& source, const std::map<std::string, std::wstring>& texts)
{
    std::vector<std::wstring> words;
    std::wstring word;
    const auto endWord = [&]
    {
        if (!word.empty())
        {
            words.push_back(word);
        }
        word.clear();
    };
    for (size_t i = 0; i < source.size();)
    {
        const char c = source[i];
        if (c == ' ' || c == '\n')
        {
            endWord();
            ++i;
        }
        else if (c == '\\' && i + 1 < source.size() && source[i + 1] == 'n')
        {
            endWord();
            i += 2;
        }
        else if (c == '$' && i + 1 < source.size() && source[i + 1] == '$')
        {
            word.push_back(L'$');
            i += 2;
        }
        else if (c == '$' && i + 1 < source.size())
        {
            // The key's text is words of its own, whatever stands around the key.
            endWord();
            // Only a space ends a key; when none follows, npos is clamped to the end, and a line
            // feed or backslash stays part of the key.
            const size_t end = std::min(source.find(' ', i), source.size());
            const std::string key = source.substr(i + 1, end - i - 1);
            const auto found = texts.find(key);
            // A key with an empty text counts as having none and stays "$KEY".
            if (found != texts.end() && !found->second.empty())
            {
                const std::vector<std::wstring> more = Words(found->second);
                words.insert(words.end(), more.begin(), more.end());
            }
            else
            {
                words.push_back(Widened("$" + key));
            }
            i = end;
        }
        else
        {
            // A trailing lone '$' also lands here and is kept as a character.
            word.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            ++i;
        }
    }
    endWord();
    return words;
}

std::string Joined(const std::vector<std::wstring>& words)
{
    std::string joined;
    for (const std::wstring& word : words)
    {
        joined += (joined.empty() ? "" : " ") + Narrowed(word);
    }
    return joined;
}
} // namespace shown_text
