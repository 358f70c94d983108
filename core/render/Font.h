#pragma once
// The bitmap font: a 16 x 16 grid of glyph cells in one image plus a metrics file of glyph widths.
// Text is drawn as textured quads in batches of at most 170 glyphs; a line is 15 drawing units tall
// at scale 1. The renderer's font resources own CFont objects.

#include "core/render/Vertices.h"
#include "platform/GlObjects.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CRenderStateCache;
class CResource;

/// Layout flags of CFont::DrawTextFormatted.
enum EFontFlags : uint32_t
{
    kFontSingleLine = 0x01,
    kFontAlignRight = 0x02,
    kFontAlignBottom = 0x04,
    kFontCentreX = 0x08,
    kFontCentreY = 0x10,
    kFontWordWrap = 0x40,
};

/// Height of a line of text at scale 1, in drawing units.
inline constexpr float kFontLineUnits = 15.0f;

/// Size of the metrics file: four 32-bit integers, the first code and 256 widths.
constexpr size_t kFontMetricsBytes = 273;

/// One line of text as a font draws it: its characters as laid out, and its box in the coordinates
/// of the camera in force (the width the glyphs' advances take, one line tall).
struct STextLineDrawn
{
    std::wstring text;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    /// The same for the lines of one draw call; each call takes the next number.
    uint32_t draw = 0;
};

/// Told every line of text a ready font draws from now on (main thread), or nothing when empty. Lets
/// a check read the words the screen shows as the game laid them out.
void SetTextDrawObserver(std::function<void(const STextLineDrawn& line)> observer);

/// What the metrics file holds, with each glyph's advance at scale 1 in drawing units.
struct SFontMetrics
{
    float a = 0, b = 0, c = 0, d = 0; ///< image width and height, cell width and height, texels
    int8_t firstCode = 0;
    float advances[256] = {};
};

class CFont
{
public:
    /// Reads a metrics file held in memory. False when it is shorter than kFontMetricsBytes or a size
    /// is not positive (the font then cannot draw).
    static bool ParseMetrics(const uint8_t* data, size_t size, SFontMetrics& out);

    CFont() = default;
    ~CFont() { Destroy(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    /// Reads the metrics and the image; afterwards IsReady says whether the font can draw. A missing,
    /// short or zero-sized metrics file or an unreadable image leaves it not ready.
    void Create(CRenderStateCache* stateCache, const std::wstring& imagePath, const std::wstring& metricsPath,
                float scale);
    void Destroy();

    /// One line whose vertical middle is y, starting at x (virtual or world units as the camera has them).
    void DrawText(const std::wstring& text, uint32_t colour, float x, float y, float scale);

    /// Text laid out in the box with line breaks, word wrap and alignment (EFontFlags). -1 when the
    /// font is not ready, else 0.
    int32_t DrawTextFormatted(const std::wstring& text, uint32_t colour, uint32_t flags, float left, float right,
                              float top, float bottom, float scale);

    /// The layout step of DrawTextFormatted: the text with a line feed at every line end, and the
    /// number of lines used, broken by the engine's line rule (plat::BreakTextLines) in this font's
    /// advances. Answers false when nothing is to be drawn.
    bool LayoutText(const std::wstring& text, uint32_t flags, float width, float height, float scale,
                    std::wstring& layout, int32_t& lines) const;

    /// Advance of a character at scale 1 in drawing units (codes above 255 use '?').
    float GetAdvance(wchar_t code) const;

    bool IsReady() const { return m_ready; }
    float GetScale() const { return m_scale; }

private:
    /// Maps a character to the code whose cell and advance are drawn.
    int32_t GlyphCode(wchar_t code) const;
    void AppendGlyph(wchar_t code, float& penX, float top, float bottom, float s, uint32_t colour);
    void Flush();
    /// Tells the observer, when there is one, of a line drawn from (x, top) at scale s.
    void ReportLine(std::wstring_view line, float x, float top, float s) const;

    CRenderStateCache* m_stateCache = nullptr;
    plat::GlTexture m_texture;
    std::vector<SColourTexturedVertex> m_vertices; ///< the batch being built, at most kBatchVertices
    float m_a = 0, m_b = 0, m_c = 0, m_d = 0;
    int8_t m_firstCode = 0;
    float m_advances[256] = {};
    float m_scale = 0.0f;
    bool m_ready = false;
    std::wstring m_layout;
};

/// The width of a line of the text in a font resource at scale 1, in drawing units (the resource is
/// loaded first); nothing when it is no font resource or its font cannot draw.
std::optional<float> FontTextWidth(CResource* fontResource, std::wstring_view text);
