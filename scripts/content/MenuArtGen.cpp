// Generates the main menu's pictures: "gui/logo_menu.png" (the main page's background, an emblem over
// night rooftops), "gui/logo_play.png" (the game page's background, a mission map above a darker
// band that keeps the lists readable) and "other/cursor.png" (a 32 x 32 arrow whose tip is the
// image's centre, where the menu places the cursor point).
#include "scripts/content/PngOut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Colours are floats from 0 to 1 per channel; nothing clamps them until CImage::Write turns them
// into bytes.
struct SColor
{
    float r, g, b;
};

// Linear interpolation: t = 0 gives a and t = 1 gives b. In the backgrounds' gradients, y = 240 of
// 480 gives t = 0.5, the midpoint of the two colours.
SColor Mix(SColor a, SColor b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// An RGBA image held as four floats per pixel, row by row. It starts transparent black, since the
// vector value-initialises its floats to zero, and painters build it up with Set and Blend before
// Write.
class CImage
{
public:
    CImage(int width, int height) : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height * 4) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Set(int x, int y, SColor c, float alpha = 1.0f)
    {
        // Coordinates outside the image are ignored, so callers may paint shapes that run past an
        // edge.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        {
            return;
        }
        float* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = alpha;
    }

    /// Paints c over the pixel with coverage a (0 to 1).
    void Blend(int x, int y, SColor c, float a)
    {
        // Coverage of zero or less changes nothing, and out-of-range pixels are skipped as in Set.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || a <= 0.0f)
        {
            return;
        }
        a = std::min(a, 1.0f);
        float* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
        // Source-over compositing with non-premultiplied colour: alpha adds up as a + dst·(1 − a),
        // and the colour is the weighted sum divided back by that alpha. A pixel of alpha 1 under
        // a = 0.5 keeps alpha 1 and gets the halfway colour; a transparent pixel simply takes c
        // with alpha a.
        const float outA = a + p[3] * (1.0f - a);
        if (outA <= 0.0f)
        {
            return;
        }
        p[0] = (c.r * a + p[0] * p[3] * (1.0f - a)) / outA;
        p[1] = (c.g * a + p[1] * p[3] * (1.0f - a)) / outA;
        p[2] = (c.b * a + p[2] * p[3] * (1.0f - a)) / outA;
        p[3] = outA;
    }

    bool Write(const std::string& path) const
    {
        std::vector<uint8_t> rgba(m_pixels.size());
        for (size_t i = 0; i < m_pixels.size(); ++i)
        {
            // Clamp, scale to 255 and round half up, so 0.5 becomes 128 and out-of-range floats
            // saturate at 0 or 255.
            rgba[i] = static_cast<uint8_t>(std::clamp(m_pixels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        content::MakeParentDirs(path);
        return content::WritePngRgba(path, m_width, m_height, rgba);
    }

private:
    int m_width;
    int m_height;
    std::vector<float> m_pixels;
};

// A fixed integer bit mixer: the same input always gives the same output, so every picture comes
// out identical on each run.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

struct SPoint
{
    float x, y;
};

// Signed distance from p to a closed polygon: negative inside.
float PolygonDistance(const std::vector<SPoint>& poly, SPoint p)
{
    float best = 1e9f;
    bool inside = false;
    // j trails i by one vertex, starting at the last one, so the first edge closes the polygon
    // from its last point back to its first.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    {
        const SPoint a = poly[j];
        const SPoint b = poly[i];
        const float ex = b.x - a.x;
        const float ey = b.y - a.y;
        const float len2 = ex * ex + ey * ey;
        // t projects p onto the edge and is clamped to the segment, giving the nearest point on
        // it; a zero-length edge falls back to its start point.
        const float t = len2 > 0.0f ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0f, 1.0f) : 0.0f;
        const float dx = p.x - (a.x + t * ex);
        const float dy = p.y - (a.y + t * ey);
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
        // Crossing-number test: a ray from p towards +x flips inside at each edge it crosses, so
        // an odd count means inside. The first condition puts a and b on opposite sides of p.y, so
        // ey is never zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ex / ey)
        {
            inside = !inside;
        }
    }
    return inside ? -best : best;
}

// Paints a shape given by a signed distance function, anti-aliased over about one pixel.
template <typename Distance>
void PaintShape(CImage& image, int x0, int y0, int x1, int y1, SColor c, float alpha, Distance distance)
{
    // The box is clipped to the image; x1 and y1 are exclusive.
    for (int y = std::max(0, y0); y < std::min(image.Height(), y1); ++y)
    {
        for (int x = std::max(0, x0); x < std::min(image.Width(), x1); ++x)
        {
            const float d = distance(SPoint{x + 0.5f, y + 0.5f});
            // Sampled at the pixel centre, the coverage ramps linearly: d = −0.5 gives 1, d = 0
            // (on the edge) gives 0.5 and d = 0.5 gives 0.
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            image.Blend(x, y, c, coverage * alpha);
        }
    }
}

// x1 and y1 are exclusive; pixels off the image are dropped by Blend.
void PaintRect(CImage& image, int x0, int y0, int x1, int y1, SColor c, float alpha)
{
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            image.Blend(x, y, c, alpha);
        }
    }
}

// A row of rooftops from y = base down to the bottom edge, with a few lit windows.
void PaintRooftops(CImage& image, int base, uint32_t seed, SColor body, bool windows)
{
    // Starting left of zero keeps the first building's left edge off the picture.
    int x = -8;
    uint32_t n = seed;
    while (x < image.Width())
    {
        // Buildings are 36 to 105 pixels wide, with tops from base to base + 49, chosen by hashing
        // the building counter n.
        const int w = 36 + static_cast<int>(Hash(n) % 70);
        const int top = base + static_cast<int>(Hash(n + 11) % 50);
        for (int yy = top; yy < image.Height(); ++yy)
        {
            for (int xx = x; xx < x + w; ++xx)
            {
                SColor c = body;
                // Windows keep a margin of 6 pixels on both sides and 10 below the roof line.
                if (windows && xx - x >= 6 && xx < x + w - 6 && yy - top >= 10)
                {
                    // Windows sit on a grid of 11 × 15 cells, each lit window 5 × 7. The cell
                    // number mixes column, row and n, and about one cell in seven is lit.
                    const int wx = (xx - x - 6) % 11;
                    const int wy = (yy - top - 10) % 15;
                    const uint32_t cell = static_cast<uint32_t>((xx - x - 6) / 11 + ((yy - top - 10) / 15) * 31) + n;
                    if (wx < 5 && wy < 7 && Hash(cell) % 7 == 0)
                    {
                        c = {0.80f, 0.62f, 0.28f};
                    }
                }
                image.Set(xx, yy, c);
            }
        }
        // An antenna or a water tank now and then.
        if (Hash(n + 5) % 4 == 0)
        {
            // One building in four gets a 2-pixel-wide, 18-pixel-tall mast rising from the middle
            // of its roof.
            PaintRect(image, x + w / 2, top - 18, x + w / 2 + 2, top, body, 1.0f);
        }
        // Gaps of 0 to 4 pixels between buildings let the sky show through.
        x += w + static_cast<int>(Hash(n + 3) % 5);
        ++n;
    }
}

CImage MakeMenuBackground()
{
    CImage image(640, 480);
    const SColor top{0.015f, 0.035f, 0.05f};
    const SColor bottom{0.07f, 0.12f, 0.13f};
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const float dx = (x - 320.0f) / 320.0f;
            const float dy = (y - 200.0f) / 280.0f;
            // The darkening grows with the squared, normalised distance from (320, 200) and tops
            // out at 45 %. The corner (0, 0) has dx² + dy² ≈ 1.5, capped to 1, so it keeps 55 % of
            // its brightness.
            const float vignette = 1.0f - 0.45f * std::min(1.0f, dx * dx + dy * dy);
            SColor c = Mix(top, bottom, static_cast<float>(y) / 480.0f);
            // Faint slanted rain.
            if ((x * 3 + y) % 23 == 0 && Hash(static_cast<uint32_t>(x * 7 + y / 9)) % 3 == 0)
            {
                c = Mix(c, {0.3f, 0.4f, 0.42f}, 0.25f);
            }
            image.Set(x, y, {c.r * vignette, c.g * vignette, c.b * vignette});
        }
    }

    // The emblem: a ring around a crescent moon, crossed by a thin blade of light.
    const float cx = 320.0f;
    const float cy = 130.0f;
    const SColor pale{0.78f, 0.88f, 0.80f};
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The glow is full strength (0.18) within 60 pixels of the centre, then falls by a
            // factor of e every 50 pixels. At d = 110 it is about 0.066.
            const float glow = std::exp(-std::max(0.0f, d - 60.0f) / 50.0f) * 0.18f;
            image.Blend(x, y, {0.35f, 0.55f, 0.45f}, glow);
        }
    }
    // The distance |r − 82| − 3.5 gives a band 7 pixels wide centred on radius 82.
    PaintShape(image, 200, 10, 440, 250, pale, 1.0f,
               [&](SPoint p) { return std::fabs(std::hypot(p.x - cx, p.y - cy) - 82.0f) - 3.5f; });
    // A fainter companion ring at radius 92, 2 pixels wide, at half opacity.
    PaintShape(image, 200, 10, 440, 250, pale, 0.5f,
               [&](SPoint p) { return std::fabs(std::hypot(p.x - cx, p.y - cy) - 92.0f) - 1.0f; });
    PaintShape(image, 240, 40, 400, 220, {0.90f, 0.93f, 0.86f}, 1.0f,
               [&](SPoint p)
               {
                   const float outer = std::hypot(p.x - cx, p.y - cy) - 58.0f;
                   const float cut = 50.0f - std::hypot(p.x - (cx + 24.0f), p.y - (cy - 14.0f));
                   // Taking the max intersects the disc of radius 58 with the outside of a disc of
                   // radius 50 shifted up and right, leaving a crescent open towards the upper
                   // right.
                   return std::max(outer, cut);
               });
    for (int x = 90; x < 550; ++x)
    {
        // The blade fades linearly from 1 at the centre to 0 at 230 pixels out, so it vanishes at
        // x = 90 and x = 550.
        const float fade = 1.0f - std::fabs(x - cx) / 230.0f;
        for (int y = 128; y < 133; ++y)
        {
            // Across its five rows the blade's profile is 0.2, 0.55, 1, 0.55, 0.2.
            const float core = y == 130 ? 1.0f : (y == 129 || y == 131 ? 0.55f : 0.2f);
            image.Blend(x, y, pale, fade * core);
        }
    }

    // The lighter row without windows is painted first, so the darker, windowed row in front of it
    // covers its lower part.
    PaintRooftops(image, 395, 17, {0.04f, 0.07f, 0.08f}, false);
    PaintRooftops(image, 425, 51, {0.005f, 0.01f, 0.015f}, true);
    return image;
}

CImage MakePlayBackground()
{
    CImage image(640, 480);
    const SColor top{0.10f, 0.14f, 0.15f};
    const SColor bottom{0.16f, 0.20f, 0.19f};
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            SColor c = Mix(top, bottom, static_cast<float>(y) / 480.0f);
            // A map grid on the same 20-pixel rhythm as the lists.
            if (x % 20 == 0 || y % 20 == 0)
            {
                c = Mix(c, {0.30f, 0.42f, 0.38f}, 0.35f);
            }
            image.Set(x, y, c);
        }
    }

    // The mission map across the top: city blocks, a route with its waypoints and the target.
    const SColor block{0.22f, 0.30f, 0.27f};
    for (int by = 0; by < 7; ++by)
    {
        for (int bx = 0; bx < 26; ++bx)
        {
            // Each of the 26 × 7 cells hashes its own index; about one cell in five is left empty.
            const uint32_t h = Hash(static_cast<uint32_t>(bx * 131 + by * 17));
            if (h % 5 == 0)
            {
                continue;
            }
            // Blocks are jittered 0 to 3 pixels in each direction and are 16 to 19 pixels wide.
            const int x0 = 20 + bx * 23 + static_cast<int>(h % 4);
            const int y0 = 24 + by * 22 + static_cast<int>((h >> 4) % 4);
            PaintRect(image, x0, y0, x0 + 16 + static_cast<int>((h >> 8) % 4), y0 + 14, block, 0.9f);
        }
    }
    const std::vector<SPoint> route = {{60, 150}, {140, 150}, {180, 80}, {300, 80}, {360, 130}, {470, 60}, {560, 110}};
    const SColor routeColor{0.92f, 0.74f, 0.30f};
    for (size_t i = 0; i + 1 < route.size(); ++i)
    {
        const SPoint a = route[i];
        const SPoint b = route[i + 1];
        // The box is padded by 4 to 5 pixels past the segment's ends to hold the line's half width
        // and its anti-aliased rim.
        PaintShape(image, static_cast<int>(std::min(a.x, b.x)) - 4, static_cast<int>(std::min(a.y, b.y)) - 4,
                   static_cast<int>(std::max(a.x, b.x)) + 5, static_cast<int>(std::max(a.y, b.y)) + 5, routeColor, 0.9f,
                   [&](SPoint p)
                   {
                       const float ex = b.x - a.x;
                       const float ey = b.y - a.y;
                       const float t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
                       // Dashes along the route.
                       const float along = t * std::hypot(ex, ey);
                       // Along the route each 12-pixel period has 7 pixels of line and 5 of gap.
                       // Adding 2 to the distance in a gap leaves the line's centre at 0.4,
                       // coverage 0.1, so gaps show as faint traces.
                       const float gap = std::fmod(along, 12.0f) > 7.0f ? 2.0f : 0.0f;
                       return std::hypot(p.x - a.x - t * ex, p.y - a.y - t * ey) - 1.6f + gap;
                   });
        // Each segment rings its start point; the last waypoint gets no ring here and is marked by
        // the target instead.
        PaintShape(image, static_cast<int>(a.x) - 8, static_cast<int>(a.y) - 8, static_cast<int>(a.x) + 9,
                   static_cast<int>(a.y) + 9, routeColor, 1.0f,
                   [&](SPoint p) { return std::fabs(std::hypot(p.x - a.x, p.y - a.y) - 4.5f) - 1.2f; });
    }
    const SPoint target = route.back();
    PaintShape(image, static_cast<int>(target.x) - 20, static_cast<int>(target.y) - 20, static_cast<int>(target.x) + 21,
               static_cast<int>(target.y) + 21, {0.85f, 0.25f, 0.20f}, 1.0f,
               [&](SPoint p)
               {
                   const float ring = std::fabs(std::hypot(p.x - target.x, p.y - target.y) - 12.0f) - 1.8f;
                   const float cross = std::min(std::fabs(p.x - target.x), std::fabs(p.y - target.y)) - 1.0f;
                   const float reach = std::max(std::fabs(p.x - target.x), std::fabs(p.y - target.y)) - 18.0f;
                   // The cross is the union of both axis bands, limited by max to 18 pixels from
                   // the centre; min then joins it with the ring of radius 12.
                   return std::min(ring, std::max(cross, reach));
               });

    // A darker band under the lists and the buttons, so that their captions stand out.
    PaintRect(image, 80, 185, 580, 445, {0.03f, 0.05f, 0.05f}, 0.55f);
    // Two-pixel lines in a lighter colour edge the band at its top and bottom.
    PaintRect(image, 80, 185, 580, 187, {0.55f, 0.70f, 0.62f}, 0.8f);
    PaintRect(image, 80, 443, 580, 445, {0.55f, 0.70f, 0.62f}, 0.8f);
    return image;
}

// The arrow's tip lies at the image's centre: the menu draws the image centred on the cursor point.
// Its outline ends a pixel short of every edge, so that the whole arrow, tail included, lies inside the
// picture and nothing of it is cut off at an edge.
CImage MakeCursor()
{
    CImage image(32, 32);
    // The first vertex, at (16, 16), is the arrow's tip.
    const std::vector<SPoint> arrow = {{16.0f, 16.0f}, {16.0f, 28.7f}, {19.1f, 25.6f}, {21.4f, 29.2f},
                                       {23.6f, 28.0f}, {21.3f, 24.5f}, {25.5f, 24.5f}};
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            // Four by four samples per pixel: white inside, a black outline about one pixel wide.
            float white = 0.0f;
            float black = 0.0f;
            for (int sy = 0; sy < 4; ++sy)
            {
                for (int sx = 0; sx < 4; ++sx)
                {
                    // Sixteen samples per pixel, at the centres of a 4 × 4 grid of subpixels.
                    const float d = PolygonDistance(arrow, {x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f});
                    // Samples more than one pixel inside the outline count as white; those from
                    // there to 0.9 pixels outside count as outline.
                    if (d < -1.0f)
                    {
                        white += 1.0f / 16.0f;
                    }
                    else if (d < 0.9f)
                    {
                        black += 1.0f / 16.0f;
                    }
                }
            }
            // alpha is the share of samples covered by the arrow, and v the white share of those.
            // For example, 8 white and 4 black samples give alpha 0.75 and v ≈ 0.67.
            const float alpha = white + black;
            if (alpha > 0.0f)
            {
                const float v = white / alpha;
                // The blue channel is kept slightly below red and green, giving the white a
                // faintly warm tint.
                image.Set(x, y, {v, v, v * 0.97f}, alpha);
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
    const std::string data = argv[1];
    bool ok = MakeMenuBackground().Write(data + "/gui/logo_menu.png");
    // The write call stands left of &&, so every picture is written even after an earlier one
    // fails, and ok still ends up false.
    ok = MakePlayBackground().Write(data + "/gui/logo_play.png") && ok;
    ok = MakeCursor().Write(data + "/other/cursor.png") && ok;
    if (!ok)
    {
        std::fprintf(stderr, "cannot write the menu pictures into %s\n", data.c_str());
        return 1;
    }
    // Exit code 0 for success, 1 when any picture could not be written, and 2 when the data folder
    // argument is missing.
    return 0;
}
