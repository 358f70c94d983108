#pragma once
// What a person reads of a level's texts, against what its text files say: the lines the game's fonts
// draw, caught as they are drawn and put back together into the texts they came from, and the words
// a level's text source ("$KEY" and plain words) stands for in data/text/en/<map>.txt and
// _default.txt, read from the files themselves.

#include "core/render/Camera.h"
#include "core/render/Font.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace shown_text
{
/// One text as drawn: the lines of one formatted draw, or lines of single-line draws that stand one
/// under the other at the same x and scale (as "draw_text" draws a text with line breaks).
struct SShownBlock
{
    std::vector<STextLineDrawn> lines;
    CRect bounds;   ///< the lines' bounds, in the coordinates of the camera they were drawn in
    SCamera camera; ///< the renderer's camera they were drawn in

    /// Whether they were drawn in the virtual 640 x 480 screen (the overlay), not in a level's camera.
    bool OnOverlay() const;
    /// The lines' bounds on the virtual 640 x 480 screen.
    CRect OnScreen() const;
    /// The words of the lines, in reading order.
    std::vector<std::wstring> Words() const;
    /// The lines as they stand, one under the other ("|" between them), for failure messages.
    std::string Shown() const;
};

/// Catches every line of text drawn while it lives.
class CShownText
{
public:
    CShownText();
    ~CShownText();
    CShownText(const CShownText&) = delete;
    CShownText& operator=(const CShownText&) = delete;

    /// Forgets what was caught so far.
    void Clear() { m_lines.clear(); }

    /// The lines caught so far put back together into the texts they came from, in drawing order.
    std::vector<SShownBlock> Blocks() const;

private:
    struct SCaught
    {
        STextLineDrawn line;
        SCamera camera;
    };

    std::vector<SCaught> m_lines;
};

/// A world point on the virtual 640 x 480 screen through the camera (turned by its up vector).
CVec2 ToScreen(const SCamera& camera, CVec2 world);
/// A world rectangle's bounds on the virtual screen through the camera.
CRect ToScreen(const SCamera& camera, const CRect& world);

/// The words of a text, parted by spaces and line ends.
std::vector<std::wstring> Words(const std::wstring& text);

/// The texts of a map's text files by key: text/en/_default.txt under text/en/<map>.txt of the game
/// folder, each a file of line pairs (key, then text), a later pair winning.
std::map<std::string, std::wstring> ReadMapTexts(const std::filesystem::path& gameFolder, const std::string& map);

/// The words a person is to read for a level's text source: each "$KEY" (up to the next space) stands
/// for the words of its text, any other word for itself; spaces, line feeds and the "\n" escape part
/// words. A key without a text stands for itself, "$KEY" as written, so that it never matches what
/// the game shows.
std::vector<std::wstring> ExpectedWords(const std::string& source, const std::map<std::string, std::wstring>& texts);

/// Words joined by single spaces, for failure messages.
std::string Joined(const std::vector<std::wstring>& words);
} // namespace shown_text
