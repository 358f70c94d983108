// Writes the GUI's skins: window frame atlas, button, check box, edit box and slider images, in one
// light steel-blue look. Usage: gen_gui_skins <data folder>
#include "scripts/content/PngOut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Channels are on a 0 to 255 scale, kept as float so that gradients and blending round only once,
// when Write packs them into bytes.
struct SColor
{
    float r, g, b, a;
};

// The palette of the whole skin, as 0 to 255 channel values; kClear is the starting value of every
// pixel and also means "no bevel" to RoundedBox.
constexpr SColor kOutline{40, 48, 60, 255};
constexpr SColor kFaceTop{232, 236, 242, 255};
constexpr SColor kFaceBottom{196, 204, 216, 255};
constexpr SColor kPressedTop{164, 176, 194, 255};
constexpr SColor kPressedBottom{192, 202, 216, 255};
constexpr SColor kAccent{60, 116, 196, 255};
constexpr SColor kWhite{255, 255, 255, 255};
constexpr SColor kClear{0, 0, 0, 0};
constexpr SColor kTitleTop{206, 220, 240, 255};
constexpr SColor kTitleBottom{150, 178, 218, 255};
constexpr SColor kFrame{150, 178, 218, 255};

// Clamping t means an out-of-range t gives one of the two end colours, never an overshoot.
SColor Mix(SColor a, SColor b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Holds an image as float pixels, all zero (fully clear) at construction, until Write bleeds and
// packs them.
class CImage
{
public:
    CImage(int width, int height) : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width * height)) {}

    // Coordinates outside the image are ignored, so shape loops may run over the edge.
    void Set(int x, int y, SColor c)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        {
            m_pixels[static_cast<size_t>(y * m_width + x)] = c;
        }
    }

    // Unlike Set, it does no bounds check; callers must pass coordinates inside the image.
    SColor Get(int x, int y) const { return m_pixels[static_cast<size_t>(y * m_width + x)]; }

    /// Paints c over the pixel with coverage 0-1 (source-over).
    void Blend(int x, int y, SColor c, float coverage)
    {
        // Zero or negative coverage leaves the pixel as it is; coverage above 1 is capped at 1
        // below.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0.0f)
        {
            return;
        }
        const SColor d = Get(x, y);
        const float sa = c.a / 255.0f * std::min(coverage, 1.0f);
        const float da = d.a / 255.0f;
        // Source-over on unpremultiplied colours: the output alpha oa is sa plus what remains of
        // da, and each channel is a weighted mean of source and destination divided by oa. For
        // example, opaque white over clear gives oa = 1 and the source colour unchanged.
        const float oa = sa + da * (1.0f - sa);
        // Both alphas are zero, so no colour could be computed; the pixel stays clear.
        if (oa <= 0.0f)
        {
            return;
        }
        auto channel = [&](float s, float dd) { return (s * sa + dd * da * (1.0f - sa)) / oa; };
        Set(x, y, {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), oa * 255.0f});
    }

    bool Write(const std::string& path)
    {
        // Bleeding runs first, so the clear pixels that are written carry edge colours rather than
        // black.
        BleedColours();
        std::vector<uint8_t> rgba;
        rgba.reserve(m_pixels.size() * 4);
        for (const SColor& c : m_pixels)
        {
            for (float v : {c.r, c.g, c.b, c.a})
            {
                // Rounds to the nearest byte after clamping, so over-range float values cannot
                // wrap.
                rgba.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
            }
        }
        content::MakeParentDirs(path);
        return content::WritePngRgba(path, m_width, m_height, rgba);
    }

    /// Gives every fully transparent pixel the colour of its nearest painted neighbours (alpha stays
    /// 0), so that filtering and mipmaps fade edges out instead of darkening them towards black.
    void BleedColours()
    {
        // Starts from the pixels with any alpha; these keep their colours.
        std::vector<bool> known(m_pixels.size());
        for (size_t i = 0; i < m_pixels.size(); ++i)
        {
            known[i] = m_pixels[i].a > 0.0f;
        }
        // Each pass fills only the unknown pixels that touch a known one, so colour spreads one
        // ring per pass. It stops when a pass fills nothing, including at once for an image with
        // no painted pixel.
        for (bool changed = true; changed;)
        {
            changed = false;
            // Pixels filled in this pass are marked only in next, so they cannot feed each other
            // within the same pass; that keeps the spread even in all directions.
            std::vector<bool> next = known;
            for (int y = 0; y < m_height; ++y)
            {
                for (int x = 0; x < m_width; ++x)
                {
                    const size_t i = static_cast<size_t>(y * m_width + x);
                    if (known[i])
                    {
                        continue;
                    }
                    float r = 0.0f, g = 0.0f, b = 0.0f;
                    int count = 0;
                    for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
                    {
                        // Neighbours wrap, as the textures are sampled with repeat addressing.
                        const int nx = (x + dx + m_width) % m_width;
                        const int ny = (y + dy + m_height) % m_height;
                        const size_t j = static_cast<size_t>(ny * m_width + nx);
                        if (known[j])
                        {
                            r += m_pixels[j].r;
                            g += m_pixels[j].g;
                            b += m_pixels[j].b;
                            ++count;
                        }
                    }
                    if (count > 0)
                    {
                        // The mean of the known 4-neighbours, for example (255, 0, 0) and (0, 0,
                        // 255) give (127.5, 0, 127.5), with alpha kept at 0.
                        m_pixels[i] = {r / static_cast<float>(count), g / static_cast<float>(count),
                                       b / static_cast<float>(count), 0.0f};
                        next[i] = true;
                        changed = true;
                    }
                }
            }
            known = next;
        }
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<SColor> m_pixels;
};

// A rounded box filling the image: an outline of the given colour, a face with a vertical gradient
// and, when wanted, a one-pixel light bevel inside the outline.
CImage RoundedBox(int side, SColor outline, SColor top, SColor bottom, SColor bevel, float radius)
{
    // Rounded-rectangle distance: px and py measure how far the pixel centre lies beyond the
    // straight part of each side. For side 16 and radius 3.5 at pixel (0, 8), px = 3 and py = -4,
    // which gives edge = -0.5, so the pixel is fully covered and drawn as outline.
    CImage image(side, side);
    const float half = side / 2.0f;
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            // Distance from the rounded rectangle's edge, negative inside.
            const float px = std::fabs(x + 0.5f - half) - (half - radius);
            const float py = std::fabs(y + 0.5f - half) - (half - radius);
            const float outside = std::hypot(std::max(px, 0.0f), std::max(py, 0.0f)) + std::min(std::max(px, py), 0.0f);
            const float edge = outside - radius; // 0 on the boundary
            // Anti-aliasing: a pixel centre on the boundary gets half coverage, and one half a
            // pixel outside gets none. At the corner pixel (0, 0), edge is about 0.74, so the
            // pixel is left clear.
            const float coverage = std::clamp(0.5f - edge, 0.0f, 1.0f);
            // Row 0 takes the top colour and the last row the bottom colour.
            SColor c = Mix(top, bottom, static_cast<float>(y) / static_cast<float>(side - 1));
            // Gives a one-pixel outline band inside the boundary; in the example, pixel (1, 8) has
            // edge -1.5 and falls in the bevel band instead.
            if (edge > -1.0f)
            {
                c = outline;
            }
            else if (edge > -2.0f && bevel.a > 0.0f)
            {
                // The bevel is strong in the upper half and faint in the lower half, which reads
                // as light from above.
                c = Mix(c, bevel, y < side / 2 ? 0.8f : 0.25f);
            }
            image.Blend(x, y, c, coverage);
        }
    }
    return image;
}

// A glow overlay: an accent outline and a faint tint, clear elsewhere.
CImage HoverOverlay(int side, float radius)
{
    // Both face colours have alpha 40, so the face is a faint tint about 16% opaque, while the
    // accent outline stays opaque; the bevel is kClear, so none is drawn.
    CImage tint = RoundedBox(side, kAccent, SColor{120, 170, 240, 40}, SColor{120, 170, 240, 40}, kClear, radius);
    return tint;
}

// Projects p onto segment a-b, clamps the projection to the segment, and returns the distance to
// that point; a and b must differ, or the division is by zero.
float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + dx * t), py - (ay + dy * t));
}

// Paints over whatever the image already holds, here the unticked check box face.
void DrawCheckMark(CImage& image)
{
    for (int y = 0; y < image.Height(); ++y)
    {
        for (int x = 0; x < image.Width(); ++x)
        {
            const float px = x + 0.5f;
            const float py = y + 0.5f;
            const float d = std::min(DistanceToSegment(px, py, 4.0f, 8.5f, 7.0f, 11.5f),
                                     DistanceToSegment(px, py, 7.0f, 11.5f, 12.0f, 4.5f));
            // Full ink within 0.9 pixels of either stroke, fading to none at 1.9, so the stroke is
            // about two pixels wide with soft sides.
            image.Blend(x, y, kAccent, std::clamp(1.9f - d, 0.0f, 1.0f));
        }
    }
}

// The window atlas (64 x 64): title pieces in the top-left, bottom-left and top-right quadrants;
// frame edges and corners in the bottom-right one, where the right edge reuses the left edge's
// columns mirrored.
CImage WindowAtlas()
{
    constexpr int kSide = 64;
    CImage image(kSide, kSide);
    // Rows with t above 0.94 (the last two of 32, since 29/31 is about 0.935) become outline,
    // which closes the bottom of each title piece.
    auto title = [](float t) { return t > 0.94f ? kOutline : Mix(kTitleTop, kTitleBottom, t); };
    for (int y = 0; y < 32; ++y)
    {
        const float t = static_cast<float>(y) / 31.0f;
        for (int x = 0; x < 32; ++x)
        {
            // Title left: rounded top-left corner; title right: its mirror.
            const float cx = std::max(0.0f, 8.0f - (x + 0.5f));
            const float cy = std::max(0.0f, 8.0f - (y + 0.5f));
            const float edge = std::hypot(cx, cy) - 8.0f;
            // The outline is two pixels thick along the arc, the top rows and the left columns.
            SColor c = (edge > -2.0f || y < 2 || x < 2) ? kOutline : title(t);
            const float coverage = std::clamp(0.5f - edge, 0.0f, 1.0f);
            image.Blend(x, y, c, coverage);
            // Mirrors horizontally into the top-right quadrant: x = 0 goes to 63 and x = 31 to 32.
            const int mirrored = 32 + (31 - x);
            image.Blend(mirrored, y, c, coverage);
        }
    }
    for (int y = 32; y < 64; ++y)
    {
        const float t = static_cast<float>(y - 32) / 31.0f;
        for (int x = 0; x < 32; ++x)
        {
            // The bottom-left piece is opaque and is written with Set: two outline rows on top,
            // then the title gradient, which again ends in two outline rows.
            image.Set(x, y, y < 34 ? kOutline : title(t));
        }
    }
    for (int y = 32; y < 64; ++y)
    {
        for (int x = 32; x < 64; ++x)
        {
            SColor c = kFrame;
            // The region tests are chained in order, so each later branch covers only the rows and
            // columns that the earlier ones left.
            if (y <= 48 && x < 41)
            {
                c = x < 35 ? kOutline : kFrame; // left edge, outline outside
            }
            else if (y < 57 && x < 41)
            {
                c = (x < 35 || y >= 54) ? kOutline : kFrame; // bottom-left corner
            }
            else if (y < 57)
            {
                c = (x >= 47 || y >= 54) ? kOutline : kFrame; // bottom-right corner
            }
            else
            {
                c = y >= 62 ? kOutline : kFrame; // bottom edge
            }
            image.Set(x, y, c);
        }
    }
    return image;
}

// The slider strip (32 x 32): a groove across the top half; the knob below, normal at the left and
// dragged at the right.
CImage SliderStrip()
{
    CImage image(32, 32);
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            // The groove spans rows 6 to 10: outline at both ends and a three-row gradient between
            // them, with t = 0, 0.5 and 1. The other rows of the top half stay clear.
            if (y == 6 || y == 10)
            {
                image.Set(x, y, kOutline);
            }
            else if (y > 6 && y < 10)
            {
                image.Set(x, y, Mix(SColor{110, 124, 146, 255}, SColor{150, 164, 184, 255}, (y - 7) / 2.0f));
            }
        }
    }
    for (int frame = 0; frame < 2; ++frame)
    {
        // Frame 0 is the normal knob in the face colours; frame 1 is the dragged knob in accent
        // shades.
        const SColor top = frame == 0 ? kFaceTop : Mix(kAccent, kWhite, 0.45f);
        const SColor bottom = frame == 0 ? kFaceBottom : kAccent;
        for (int y = 0; y < 16; ++y)
        {
            for (int x = 0; x < 16; ++x)
            {
                // Distance from a disc of radius 7 centred in each 16 x 16 cell. Pixels with d
                // above -1.2 form the outline ring, and the coverage fades them out at the rim.
                const float d = std::hypot(x + 0.5f - 8.0f, y + 0.5f - 8.0f) - 7.0f;
                const SColor c = d > -1.2f ? kOutline : Mix(top, bottom, y / 15.0f);
                image.Blend(frame * 16 + x, 16 + y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
            }
        }
    }
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string gui = std::string(argv[1]) + "/gui/";

    // The ticked box is built first and then gets its mark, so that it can be copied into the
    // table below.
    CImage checked = RoundedBox(16, kOutline, kWhite, SColor{226, 230, 238, 255}, kClear, 2.5f);
    DrawCheckMark(checked);
    struct SOutput
    {
        const char* path;
        CImage image;
    } outputs[] = {
        {"window/window.png", WindowAtlas()},
        {"button/1.png", RoundedBox(16, kOutline, kFaceTop, kFaceBottom, kWhite, 3.5f)},
        {"button/2.png", HoverOverlay(16, 3.5f)},
        {"button/3.png", RoundedBox(16, kOutline, kPressedTop, kPressedBottom, kClear, 3.5f)},
        {"checkbox/1.png", RoundedBox(16, kOutline, kWhite, SColor{226, 230, 238, 255}, kClear, 2.5f)},
        {"checkbox/2.png", HoverOverlay(16, 2.5f)},
        {"checkbox/3.png", checked},
        {"editbox/1.png", RoundedBox(8, SColor{120, 128, 140, 255}, kWhite, kWhite, kClear, 1.5f)},
        {"editbox/2.png", RoundedBox(8, kAccent, kWhite, kWhite, kClear, 1.5f)},
        {"slider/1.png", SliderStrip()},
    };
    for (SOutput& out : outputs)
    {
        // The loop stops at the first image that fails to write and returns 1; later images are
        // then not written.
        if (!out.image.Write(gui + out.path))
        {
            std::fprintf(stderr, "cannot write %s%s\n", gui.c_str(), out.path);
            return 1;
        }
    }
    return 0;
}
