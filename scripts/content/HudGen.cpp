// Writes the player's HUD pictures into textures/ui/: the cross-hair (drawn 32 x 32), the weapon
// panel at the top right (drawn 254 x 113 under the slot list and the ammunition bars) and the
// health corner at the top left (drawn 100 x 100 over the health bar, with a clear window where the
// strip and the bar show through). Usage: gen_hud <data folder>
#include "scripts/content/PngOut.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct SColor
{
    float r, g, b, a;
};

// Texel colour at pixel centre (x, y) of a picture of the given size.
using Painter = std::function<SColor(float x, float y)>;

bool WritePicture(const std::string& dataDir, const char* name, int width, int height, const Painter& paint)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const SColor c = paint(x + 0.5f, y + 0.5f);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    const std::string path = dataDir + "/textures/ui/" + name;
    if (!content::WritePngRgba(path, width, height, rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// 1 inside, 0 outside, with a one-pixel soft edge at distance d from the edge (negative inside).
float Coverage(float d)
{
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// Signed distance to a rounded rectangle (x1, y1)-(x2, y2) with corner radius r.
float RoundedBox(float x, float y, float x1, float y1, float x2, float y2, float r)
{
    const float cx = (x1 + x2) * 0.5f;
    const float cy = (y1 + y2) * 0.5f;
    const float qx = std::fabs(x - cx) - ((x2 - x1) * 0.5f - r);
    const float qy = std::fabs(y - cy) - ((y2 - y1) * 0.5f - r);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Paints b over a.
SColor Over(const SColor& a, const SColor& b)
{
    const float alpha = b.a + a.a * (1.0f - b.a);
    if (alpha <= 0.0f)
    {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const auto mix = [&](float ca, float cb) { return (cb * b.a + ca * a.a * (1.0f - b.a)) / alpha; };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), alpha};
}

SColor WithAlpha(SColor c, float alpha)
{
    c.a *= alpha;
    return c;
}

const SColor kFrame{0.62f, 0.86f, 0.66f, 1.0f}; // pale green lines
const SColor kPlate{0.05f, 0.12f, 0.09f, 0.72f}; // dark translucent glass

// A ring with four ticks pointing in, a gap at the centre: drawn 32 x 32 from 64 x 64 texels.
SColor Crosshair(float x, float y)
{
    const float cx = x - 32.0f;
    const float cy = y - 32.0f;
    const float r = std::hypot(cx, cy);
    float ink = Coverage(std::fabs(r - 20.0f) - 1.6f);
    // Ticks on the axes from the ring inwards, leaving the middle open.
    const float along = std::max(std::fabs(cx), std::fabs(cy));
    const float across = std::min(std::fabs(cx), std::fabs(cy));
    if (along > 8.0f && along < 27.0f)
    {
        ink = std::max(ink, Coverage(across - 1.4f));
    }
    ink = std::max(ink, Coverage(r - 1.8f)); // the centre dot
    const float shadow = std::max(Coverage(std::fabs(r - 20.0f) - 3.2f), 0.0f) * 0.45f;
    SColor c{0.0f, 0.0f, 0.0f, shadow};
    return Over(c, WithAlpha(SColor{0.78f, 1.0f, 0.8f, 1.0f}, ink));
}

// The weapon panel: a plate with a bevelled frame, a title strip and a divider between the slot list
// (left) and the ammunition bars (right). 254 x 113 texels, drawn 1:1.
SColor Panel(float x, float y)
{
    const float plate = RoundedBox(x, y, 1.0f, 1.0f, 253.0f, 112.0f, 9.0f);
    SColor c = WithAlpha(kPlate, Coverage(plate));
    // A faint horizontal scan texture on the glass.
    if (plate < 0.0f && static_cast<int>(y) % 3 == 0)
    {
        c = Over(c, SColor{0.3f, 0.5f, 0.35f, 0.06f});
    }
    c = Over(c, WithAlpha(kFrame, Coverage(std::fabs(plate + 1.5f) - 0.8f) * 0.9f));
    // Title strip along the top.
    const float strip = RoundedBox(x, y, 6.0f, 6.0f, 248.0f, 22.0f, 5.0f);
    c = Over(c, WithAlpha(SColor{0.16f, 0.34f, 0.22f, 1.0f}, Coverage(strip) * 0.85f));
    // Divider between the list and the bars.
    if (y > 28.0f && y < 104.0f)
    {
        c = Over(c, WithAlpha(kFrame, Coverage(std::fabs(x - 96.0f) - 0.6f) * 0.5f));
    }
    return c;
}

// The health corner: an angled plate with a red cross and two rails that frame the bar. Clear where
// the strip and the bar show through (texels 28 to 49 across, from 70 down).
SColor Corner(float x, float y)
{
    const bool window = x >= 28.0f && x < 49.0f && y >= 70.0f;
    if (window)
    {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    // The plate: the top-left corner, cut at an angle, reaching down along the bar.
    const float top = RoundedBox(x, y, 1.0f, 1.0f, 99.0f, 40.0f, 8.0f);
    const float rails = RoundedBox(x, y, 21.0f, 30.0f, 56.0f, 99.0f, 4.0f);
    const float cut = (x + y) - 120.0f; // the angled lower right edge of the top plate
    const float plate = std::min(std::max(top, cut * 0.7071f), rails);
    SColor c = WithAlpha(kPlate, Coverage(plate));
    c = Over(c, WithAlpha(kFrame, Coverage(std::fabs(plate + 1.5f) - 0.8f) * 0.9f));
    // The rails' inner edges beside the window.
    if (y >= 68.0f)
    {
        const float inner = std::min(std::fabs(x - 27.0f), std::fabs(x - 50.0f));
        c = Over(c, WithAlpha(kFrame, Coverage(inner - 0.7f) * 0.8f));
    }
    // A red cross above the bar.
    const float cx = std::fabs(x - 38.5f);
    const float cy = std::fabs(y - 20.0f);
    const float cross = std::min(std::max(cx - 3.0f, cy - 10.0f), std::max(cx - 10.0f, cy - 3.0f));
    c = Over(c, WithAlpha(SColor{0.85f, 0.16f, 0.12f, 1.0f}, Coverage(cross)));
    // A pulse line beside it.
    if (x > 56.0f && x < 92.0f)
    {
        const float t = (x - 56.0f) / 36.0f;
        const float pulse = 20.0f - 9.0f * std::exp(-std::pow((t - 0.45f) * 9.0f, 2.0f)) +
                            4.0f * std::exp(-std::pow((t - 0.6f) * 12.0f, 2.0f));
        c = Over(c, WithAlpha(kFrame, Coverage(std::fabs(y - pulse) - 0.9f)));
    }
    return c;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gen_hud <data folder>\n");
        return 2;
    }
    const std::string data = argv[1];
    bool ok = WritePicture(data, "crosshair.png", 64, 64, Crosshair);
    ok = WritePicture(data, "hud_cnr2.png", 254, 113, Panel) && ok;
    ok = WritePicture(data, "hud_cnr.png", 100, 100, Corner) && ok;
    return ok ? 0 : 1;
}
