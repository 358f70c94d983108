// Writes the map editor's art: one 32 x 32 icon per declared entity type ("editor/icons/<type>.png"),
// each a coloured badge with a symbol of what the entity is; the editor's cursor, a reticle centred on
// its picture ("editor/editor_cursor.png"), with the normal map that lights it
// ("editor/editor_cursor_bump.png"); and the skin of the property list ("editor/editor_epsc.png").
// Shapes are sampled 4 x 4 per pixel for smooth edges. Usage: gen_editor_art <data folder>
#include "scripts/content/PngOut.h"

#include <algorithm>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Side of every CIcon buffer in pixels. The cursor and its normal map are drawn at this size too,
// so the cursor shares the icons' coordinate space.
constexpr int kIconSize = 32;
// Samples per axis inside one pixel, so each pixel takes 16 tests and its coverage moves in steps
// of 1/16.
constexpr int kSamples = 4;

struct SRgba
{
    // Straight, not premultiplied, colour. Over weights the channels by alpha when it blends.
    float r, g, b, a; // 0-1
};

// Takes 0-255 channels but a 0-1 alpha. For example, Rgb(255, 214, 64) gives about (1, 0.839,
// 0.251, 1).
SRgba Rgb(int r, int g, int b, float a = 1.0f)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

const SRgba kWhite = Rgb(255, 255, 255);
const SRgba kInk = Rgb(24, 24, 28);
const SRgba kYellow = Rgb(255, 214, 64);

// A shape answers whether a point (icon pixels, y down) lies inside it.
using Shape = std::function<bool(float x, float y)>;

Shape Disc(float cx, float cy, float r)
{
    // Compares squared distances, so no square root is needed, and points exactly on the edge
    // count as inside.
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape Ring(float cx, float cy, float r, float width)
{
    return [=](float x, float y)
    {
        // The band runs inward from the outer radius. For example, Ring(16, 16, 8, 2.2) covers
        // distances 5.8 to 8 from the centre.
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return d <= r && d >= r - width;
    };
}

Shape Box(float x1, float y1, float x2, float y2)
{
    return [=](float x, float y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };
}

Shape Frame(float x1, float y1, float x2, float y2, float width)
{
    return [=](float x, float y)
    {
        // A point is inside when it lies in the box and also within `width` of at least one of its
        // four edges.
        return x >= x1 && x <= x2 && y >= y1 && y <= y2 &&
               (x < x1 + width || x > x2 - width || y < y1 + width || y > y2 - width);
    };
}

// A thick segment with round ends.
Shape Line(float x1, float y1, float x2, float y2, float width)
{
    return [=](float x, float y)
    {
        const float dx = x2 - x1;
        const float dy = y2 - y1;
        const float lengthSq = dx * dx + dy * dy;
        // t is the point's projection onto the segment, as a fraction of its length. A zero-length
        // segment falls back to t = 0, so the shape becomes a disc at the first end.
        float t = lengthSq > 0.0f ? ((x - x1) * dx + (y - y1) * dy) / lengthSq : 0.0f;
        // Clamping t to the ends measures distance to the nearest endpoint past either end, which
        // is what rounds the caps.
        t = std::clamp(t, 0.0f, 1.0f);
        const float px = x1 + dx * t - x;
        const float py = y1 + dy * t - y;
        // `width` is the full thickness, so the test uses its half squared. A width of 4.5 reaches
        // 2.25 pixels from the centre line.
        return px * px + py * py <= width * width * 0.25f;
    };
}

// A convex or concave polygon by the even-odd rule.
Shape Polygon(std::vector<std::array<float, 2>> points)
{
    return [points = std::move(points)](float x, float y)
    {
        bool inside = false;
        // j trails i and starts at the last point, so the closing edge from the last point back to
        // the first is tested too. An empty list never enters the loop and is never inside.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        {
            const auto& a = points[i];
            const auto& b = points[j];
            // Counts edges that cross the point's row to its right. The strict `>` counts a vertex
            // shared by two edges only once. The division only runs when the edge straddles y, so
            // its two y values always differ.
            if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            {
                inside = !inside;
            }
        }
        return inside;
    };
}

class CIcon
{
public:
    // Every pixel starts fully transparent, so anything left unpainted around the badge stays
    // clear in the PNG.
    CIcon() : m_pixels(kIconSize * kIconSize, SRgba{0, 0, 0, 0}) {}

    /// Paints the shape in the colour, source-over, weighted by the share of samples inside.
    void Fill(const Shape& shape, const SRgba& colour)
    {
        for (int py = 0; py < kIconSize; ++py)
        {
            for (int px = 0; px < kIconSize; ++px)
            {
                int inside = 0;
                for (int sy = 0; sy < kSamples; ++sy)
                {
                    for (int sx = 0; sx < kSamples; ++sx)
                    {
                        // Samples sit at the centres of a 4 x 4 subgrid, at offsets 0.125, 0.375,
                        // 0.625 and 0.875 within the pixel.
                        inside += shape(px + (sx + 0.5f) / kSamples, py + (sy + 0.5f) / kSamples) ? 1 : 0;
                    }
                }
                // Zero coverage would leave the pixel unchanged anyway, so skipping it only saves
                // work.
                if (inside > 0)
                {
                    // The share of samples inside scales the source alpha. For example, 12 of 16
                    // samples gives a coverage of 0.75.
                    Over(m_pixels[py * kIconSize + px], colour, static_cast<float>(inside) / (kSamples * kSamples));
                }
            }
        }
    }

    /// The round badge every icon stands on, with a dark rim.
    void Badge(const SRgba& colour)
    {
        // The ink disc of radius 15.5 is painted first. The colour disc of radius 14 then covers
        // it except for a rim about 1.5 pixels wide.
        Fill(Disc(16, 16, 15.5f), kInk);
        Fill(Disc(16, 16, 14.0f), colour);
    }

    /// The coverage of every pixel, rows from the top.
    std::vector<float> Alpha() const
    {
        std::vector<float> alpha;
        alpha.reserve(m_pixels.size());
        for (const SRgba& p : m_pixels)
        {
            // Only coverage is kept. WriteCursorBump reads it as a height field.
            alpha.push_back(p.a);
        }
        return alpha;
    }

    bool Write(const std::string& path) const
    {
        std::vector<uint8_t> rgba;
        rgba.reserve(m_pixels.size() * 4);
        for (const SRgba& p : m_pixels)
        {
            for (const float v : {p.r, p.g, p.b, p.a})
            {
                // Channels are clamped and rounded to bytes in row-major RGBA order, top row
                // first, with alpha left straight.
                rgba.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
            }
        }
        return content::WritePngRgba(path, kIconSize, kIconSize, rgba);
    }

private:
    static void Over(SRgba& d, const SRgba& s, float coverage)
    {
        // Source-over for straight alpha: out alpha = sa + da(1 - sa).
        const float sa = s.a * coverage;
        const float oa = sa + d.a * (1.0f - sa);
        // If both pixels are fully transparent, the result stays transparent, and returning here
        // avoids dividing by zero.
        if (oa <= 0.0f)
        {
            return;
        }
        // Each channel is the alpha-weighted mean of source and destination. For example, white at
        // coverage 0.5 over opaque ink gives red (0.5 + 0.094 × 0.5) / 1 ≈ 0.547.
        auto mix = [&](float sc, float dc) { return (sc * sa + dc * d.a * (1.0f - sa)) / oa; };
        d = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), oa};
    }

    std::vector<SRgba> m_pixels;
};

// Draws a head disc, a torso, and two arms from a shoulder at (16, 15) and two legs from a hip at
// (16, 20).
void Figure(CIcon& icon, const SRgba& colour)
{
    icon.Fill(Disc(16, 9.5f, 3.5f), colour);
    icon.Fill(Line(16, 13, 16, 20, 4.5f), colour);
    icon.Fill(Line(16, 15, 11, 19, 2.5f), colour);
    icon.Fill(Line(16, 15, 21, 19, 2.5f), colour);
    icon.Fill(Line(16, 20, 12.5f, 26, 2.8f), colour);
    icon.Fill(Line(16, 20, 19.5f, 26, 2.8f), colour);
}

// `dy` shifts the whole outline of barrel and grip vertically. The "wpequip" icon passes -2 to
// leave room for its yellow plus.
void Pistol(CIcon& icon, const SRgba& colour, float dy)
{
    icon.Fill(Polygon({{7, 11 + dy},
                       {25, 11 + dy},
                       {25, 15 + dy},
                       {14, 15 + dy},
                       {12, 22 + dy},
                       {8, 22 + dy},
                       {9.5f, 15 + dy},
                       {7, 15 + dy}}),
              colour);
}

// `script` picks a pair of white angle brackets instead of a yellow bolt. `once` adds a dark disc
// with a bar at the lower right. That disc is drawn last, so it sits over the frame's corner.
void TriggerFrame(CIcon& icon, const SRgba& colour, bool script, bool once)
{
    icon.Badge(colour);
    icon.Fill(Frame(8, 8, 24, 24, 2.0f), kWhite);
    if (script)
    {
        icon.Fill(Line(12.5f, 12.5f, 10.5f, 16, 1.8f), kWhite);
        icon.Fill(Line(10.5f, 16, 12.5f, 19.5f, 1.8f), kWhite);
        icon.Fill(Line(19.5f, 12.5f, 21.5f, 16, 1.8f), kWhite);
        icon.Fill(Line(21.5f, 16, 19.5f, 19.5f, 1.8f), kWhite);
    }
    else
    {
        icon.Fill(Polygon({{17, 10.5f}, {12, 17}, {16, 17}, {15, 21.5f}, {20, 15}, {16, 15}}), kYellow);
    }
    if (once)
    {
        icon.Fill(Disc(24, 24, 5), kInk);
        icon.Fill(Line(24, 21.5f, 24, 26.5f, 1.8f), kWhite);
    }
}

// `type` becomes the file name under "editor/icons/", and `draw` paints the icon onto a fresh,
// transparent CIcon.
struct SIconRecipe
{
    const char* type;
    std::function<void(CIcon&)> draw;
};

// In each recipe, fills paint in order, so later shapes cover earlier ones. The badge always comes
// first.
std::vector<SIconRecipe> Recipes()
{
    const SRgba blue = Rgb(52, 104, 200);
    const SRgba red = Rgb(196, 52, 44);
    const SRgba grey = Rgb(120, 124, 132);
    const SRgba olive = Rgb(110, 120, 52);
    const SRgba orange = Rgb(220, 120, 32);
    const SRgba purple = Rgb(124, 64, 168);
    const SRgba teal = Rgb(32, 140, 140);
    const SRgba brown = Rgb(132, 88, 48);
    const SRgba slate = Rgb(70, 84, 104);
    const SRgba gold = Rgb(196, 160, 40);
    return {
        {"player",
         [=](CIcon& i)
         {
             i.Badge(blue);
             Figure(i, kWhite);
         }},
        {"enemy",
         [=](CIcon& i)
         {
             i.Badge(red);
             Figure(i, kWhite);
         }},
        {"cschar",
         [=](CIcon& i)
         {
             i.Badge(grey);
             Figure(i, kWhite);
         }},
        {"weapon",
         [=](CIcon& i)
         {
             i.Badge(olive);
             Pistol(i, kWhite, 0);
         }},
        {"wpequip",
         [=](CIcon& i)
         {
             i.Badge(olive);
             Pistol(i, kWhite, -2);
             i.Fill(Line(20, 23, 26, 23, 2.2f), kYellow);
             i.Fill(Line(23, 20, 23, 26, 2.2f), kYellow);
         }},
        {"spawner",
         [=](CIcon& i)
         {
             i.Badge(red);
             i.Fill(Box(8, 21, 24, 25), kInk);
             i.Fill(Line(16, 19, 16, 8, 2.6f), kWhite);
             i.Fill(Polygon({{11, 12}, {16, 6.5f}, {21, 12}}), kWhite);
         }},
        {"cutscene",
         [=](CIcon& i)
         {
             i.Badge(slate);
             i.Fill(Box(7, 12, 25, 24), kWhite);
             i.Fill(Polygon({{7, 8}, {24, 6}, {25, 10}, {8, 12}}), kWhite);
             for (float x : {10.0f, 15.0f, 20.0f})
             {
                 // Three slanted ink stripes across the clapper's top bar.
                 i.Fill(Line(x, 10.5f, x + 2, 7.5f, 1.6f), kInk);
             }
         }},
        {"level_script",
         [=](CIcon& i)
         {
             i.Badge(purple);
             i.Fill(Box(9, 7, 23, 25), kWhite);
             for (float y : {11.0f, 15.0f, 19.0f})
             {
                 // The lines use the badge colour on the white sheet, so they read as cut-outs.
                 i.Fill(Line(12, y, 20, y, 1.6f), purple);
             }
         }},
        {"trigger", [=](CIcon& i) { TriggerFrame(i, orange, false, false); }},
        {"trigger_once", [=](CIcon& i) { TriggerFrame(i, orange, false, true); }},
        {"trigger_scr", [=](CIcon& i) { TriggerFrame(i, purple, true, false); }},
        {"trigger_scr_once", [=](CIcon& i) { TriggerFrame(i, purple, true, true); }},
        {"usable",
         [=](CIcon& i)
         {
             i.Badge(teal);
             i.Fill(Ring(16, 16, 8, 2.2f), kWhite);
             i.Fill(Disc(16, 16, 3), kWhite);
         }},
        {"ladder",
         [=](CIcon& i)
         {
             i.Badge(brown);
             i.Fill(Line(11, 6, 11, 26, 2.4f), kWhite);
             i.Fill(Line(21, 6, 21, 26, 2.4f), kWhite);
             for (float y : {10.0f, 15.0f, 20.0f, 25.0f})
             {
                 // Rungs sit one pixel above each listed y, at 9, 14, 19 and 24.
                 i.Fill(Line(11, y - 1, 21, y - 1, 1.8f), kWhite);
             }
         }},
        {"pos_node",
         [=](CIcon& i)
         {
             i.Badge(teal);
             i.Fill(Ring(16, 16, 7, 2), kWhite);
             i.Fill(Line(16, 5, 16, 27, 1.6f), kWhite);
             i.Fill(Line(5, 16, 27, 16, 1.6f), kWhite);
         }},
        {"rigid_body",
         [=](CIcon& i)
         {
             i.Badge(brown);
             i.Fill(Box(9, 9, 23, 23), kWhite);
             i.Fill(Line(9, 9, 23, 23, 1.6f), brown);
             i.Fill(Line(23, 9, 9, 23, 1.6f), brown);
         }},
        {"joint_rev",
         [=](CIcon& i)
         {
             i.Badge(slate);
             i.Fill(Line(7, 20, 16, 14, 4), kWhite);
             i.Fill(Line(16, 14, 25, 20, 4), kWhite);
             i.Fill(Disc(16, 14, 3.5f), kYellow);
         }},
        {"brkbl_body",
         [=](CIcon& i)
         {
             i.Badge(brown);
             i.Fill(Box(8, 9, 24, 23), kWhite);
             i.Fill(Polygon({{15, 9}, {18, 9}, {15, 15}, {19, 17}, {14, 23}, {12, 23}, {16, 17}, {12, 15}}), brown);
         }},
        {"bgrobj",
         [=](CIcon& i)
         {
             i.Badge(blue);
             i.Fill(Box(7, 9, 25, 23), Rgb(160, 200, 240));
             i.Fill(Polygon({{7, 23}, {13, 14}, {17, 19}, {20, 15}, {25, 23}}), Rgb(60, 120, 60));
             i.Fill(Disc(21, 12, 2), kYellow);
         }},
        {"hltext",
         [=](CIcon& i)
         {
             i.Badge(Rgb(40, 150, 70));
             i.Fill(Line(10, 10, 22, 10, 2.4f), kWhite);
             i.Fill(Line(16, 10, 16, 23, 2.4f), kWhite);
         }},
        {"light_ambient",
         [=](CIcon& i)
         {
             i.Badge(slate);
             // Partly transparent fills blend with the slate badge, and the 0.85 inner disc stacks
             // on the 0.55 outer one, so the light looks stronger toward the centre.
             i.Fill(Disc(16, 16, 9), Rgb(255, 236, 170, 0.55f));
             i.Fill(Disc(16, 16, 5), Rgb(255, 236, 170, 0.85f));
         }},
        {"light",
         [=](CIcon& i)
         {
             i.Badge(gold);
             i.Fill(Disc(16, 16, 5.5f), kWhite);
             for (int k = 0; k < 8; ++k)
             {
                 // Eight rays at 45-degree steps, each running from radius 8 out to radius 12.
                 const float a = k * 3.14159265f / 4.0f;
                 i.Fill(Line(16 + std::cos(a) * 8, 16 + std::sin(a) * 8, 16 + std::cos(a) * 12, 16 + std::sin(a) * 12,
                             1.8f),
                        kWhite);
             }
         }},
        {"light_dir",
         [=](CIcon& i)
         {
             i.Badge(gold);
             for (float x : {10.0f, 16.0f, 22.0f})
             {
                 i.Fill(Line(x - 3, 7, x + 1, 19, 2), kWhite);
                 i.Fill(Polygon({{x - 2, 18}, {x + 4, 16}, {x + 2.5f, 24}}), kWhite);
             }
         }},
    };
}
// The cursor's reticle: a ring and four ticks with a gap at the centre, a dot on the hot spot, white
// over a dark rim so it reads on any map.
void Reticle(CIcon& icon, const SRgba& rim, const SRgba& body)
{
    // The centre is 16, the corner shared by the four middle pixels. Each tick stops 4.5 pixels
    // short of it, leaving an open gap around the dot.
    const float c = kIconSize / 2.0f;
    auto ticks = [&](float width, const SRgba& colour)
    {
        icon.Fill(Line(c, 1.5f, c, c - 4.5f, width), colour);
        icon.Fill(Line(c, c + 4.5f, c, kIconSize - 1.5f, width), colour);
        icon.Fill(Line(1.5f, c, c - 4.5f, c, width), colour);
        icon.Fill(Line(c + 4.5f, c, kIconSize - 1.5f, c, width), colour);
    };
    // The rim is drawn wider first, then the body is drawn narrower on top. The rim ring covers
    // distances 6.5-10.5 and the body 7.25-9.75, so 0.75 pixels of rim show on each side.
    icon.Fill(Ring(c, c, 10.5f, 4.0f), rim);
    // Ticks 4 wide under ticks 2 wide leave a rim about one pixel wide along both sides.
    ticks(4.0f, rim);
    icon.Fill(Disc(c, c, 2.2f), rim);
    icon.Fill(Ring(c, c, 9.75f, 2.5f), body);
    ticks(2.0f, body);
    icon.Fill(Disc(c, c, 1.2f), body);
}

// The cursor's normal map: the reticle's coverage as a height field, its slopes as normals (x right,
// y up the screen, z toward the viewer), alpha 1.
bool WriteCursorBump(const std::string& path)
{
    CIcon height;
    // White on white leaves alpha as the union coverage of the whole reticle, which is the height
    // the normals are taken from.
    Reticle(height, kWhite, kWhite);
    const std::vector<float> h = height.Alpha();
    auto at = [&](int x, int y)
    {
        // Clamping repeats the border pixels, so slopes at the icon's edge use a one-sided half
        // difference instead of reading out of range.
        x = std::clamp(x, 0, kIconSize - 1);
        y = std::clamp(y, 0, kIconSize - 1);
        return h[static_cast<size_t>(y * kIconSize + x)];
    };
    constexpr float kSteepness = 2.5f;
    std::vector<uint8_t> rgba;
    rgba.reserve(kIconSize * kIconSize * 4);
    for (int y = 0; y < kIconSize; ++y)
    {
        for (int x = 0; x < kIconSize; ++x)
        {
            // A central difference, halved and scaled by kSteepness. Where the height rises from 0
            // to 1 across two pixels, dx = 1.25, the length is 1.6, and the red byte comes out at
            // 28.
            const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * kSteepness;
            const float dy = (at(x, y + 1) - at(x, y - 1)) * 0.5f * kSteepness;
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            // x is negated so the normal leans away from rising height. y is not, because rows run
            // down the image while the normal's y runs up the screen.
            for (const float n : {-dx / length, dy / length, 1.0f / length})
            {
                // Maps -1..1 to 0..255. A flat pixel encodes as (128, 128, 255).
                rgba.push_back(static_cast<uint8_t>(std::lround((n * 0.5f + 0.5f) * 255.0f)));
            }
            rgba.push_back(255);
        }
    }
    return content::WritePngRgba(path, kIconSize, kIconSize, rgba);
}

// The property list's skin: a light sheet shading down to a slightly darker foot, in a thin frame.
bool WritePropertyListSkin(const std::string& path)
{
    // The skin is 128 pixels square, unlike the 32-pixel icons.
    constexpr int kSide = 128;
    std::vector<uint8_t> rgba;
    rgba.reserve(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            // Frame pixels form a one-pixel border on all four sides.
            const bool frame = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            // t runs from 0 on the top row to 1 on the bottom row, so the sheet shades from the
            // top colour to the foot colour.
            const float t = static_cast<float>(y) / (kSide - 1);
            const SRgba top = Rgb(236, 240, 246);
            const SRgba foot = Rgb(214, 220, 230);
            const SRgba c = frame ? Rgb(96, 104, 120)
                                  : SRgba{top.r + (foot.r - top.r) * t, top.g + (foot.g - top.g) * t,
                                          top.b + (foot.b - top.b) * t, 1.0f};
            for (const float v : {c.r, c.g, c.b, c.a})
            {
                // No clamp is needed here, because the frame colour and the blended gradient
                // already lie within 0-1.
                rgba.push_back(static_cast<uint8_t>(std::lround(v * 255.0f)));
            }
        }
    }
    return content::WritePngRgba(path, kSide, kSide, rgba);
}
} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted, the data folder.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gen_editor_art <data folder>\n");
        return 2;
    }
    const std::string data = argv[1];
    // Stops at the first icon that fails to write. Icons written before it stay on disk.
    for (const SIconRecipe& recipe : Recipes())
    {
        CIcon icon;
        recipe.draw(icon);
        const std::string path = data + "/editor/icons/" + recipe.type + ".png";
        if (!icon.Write(path))
        {
            std::fprintf(stderr, "gen_editor_art: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    CIcon cursor;
    // The dark rim with a white body is what keeps the cursor readable on both light and dark
    // maps.
    Reticle(cursor, kInk, kWhite);
    const std::string cursorPath = data + "/editor/editor_cursor.png";
    const std::string bumpPath = data + "/editor/editor_cursor_bump.png";
    const std::string skinPath = data + "/editor/editor_epsc.png";
    // The `||` short-circuits, so a failed write skips every file after it.
    if (!cursor.Write(cursorPath) || !WriteCursorBump(bumpPath) || !WritePropertyListSkin(skinPath))
    {
        std::fprintf(stderr, "gen_editor_art: cannot write the cursor or the property list skin\n");
        return 1;
    }
    return 0;
}
