// Generates "gui/splash.png", the title screen's splash image: a city skyline at night under a large
// moon, with lit windows, drawn procedurally (640 x 480, stretched over the virtual screen).
#include "scripts/content/PngOut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// All drawing clips against this size through Set, so the shapes below may start left of 0 or run
// past the right and bottom edges.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct SImage
{
    // Row-major RGBA, four bytes per pixel; the sky pass overwrites every pixel, so the initial
    // 255 fill never shows.
    std::vector<uint8_t> rgba = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4, 255);

    void Set(int x, int y, float r, float g, float b)
    {
        // Points outside the image are dropped, which lets the building rows start at x = -10 and
        // run past the right edge.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        {
            return;
        }
        uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        // Each channel is clamped to 0..1 and rounded to the nearest byte: 0.5 gives 127.5 + 0.5,
        // truncated to 128.
        p[0] = static_cast<uint8_t>(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[1] = static_cast<uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[2] = static_cast<uint8_t>(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[3] = 255;
    }
};

// A small deterministic hash for window lights and building heights.
uint32_t Hash(uint32_t x)
{
    // Xor-shift and multiply steps mix the bits, and equal inputs give equal outputs, so the
    // picture is the same on every run.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    SImage image;
    const float moonX = 470.0f;
    const float moonY = 150.0f;
    const float moonR = 70.0f;

    // Sky: deep blue at the top to a dim violet haze at the horizon, with the moon's glow.
    for (int y = 0; y < kHeight; ++y)
    {
        // t goes from 0 on the top row to 479/480 on the bottom one.
        const float t = static_cast<float>(y) / kHeight;
        for (int x = 0; x < kWidth; ++x)
        {
            const float dx = x - moonX;
            const float dy = y - moonY;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The glow is 0.35 on and inside the rim and decays beyond it: 90 px past the rim it
            // is 0.35 / e, about 0.13.
            const float glow = std::exp(-std::max(0.0f, d - moonR) / 90.0f) * 0.35f;
            float r = 0.02f + 0.16f * t + glow * 0.8f;
            float g = 0.03f + 0.08f * t + glow * 0.85f;
            float b = 0.10f + 0.22f * t + glow;
            // Inside the disk the sky colour is replaced, not blended; the two darker patches are
            // centred at offsets (-20, 10) and (25, -25) from the moon's centre.
            if (d < moonR)
            {
                // The moon, with a few soft darker patches.
                const float shade = 0.88f - 0.12f * std::exp(-((dx + 20) * (dx + 20) + (dy - 10) * (dy - 10)) / 400.0f) -
                                    0.10f * std::exp(-((dx - 25) * (dx - 25) + (dy + 25) * (dy + 25)) / 250.0f);
                r = shade;
                g = shade * 0.97f;
                b = shade * 0.88f;
            }
            image.Set(x, y, r, g, b);
        }
    }

    // Stars.
    for (uint32_t i = 0; i < 180; ++i)
    {
        // Odd and even hash inputs give each star an independent x and y; y stays in the top 240
        // rows, though far buildings reaching up to row 230 may cover a few.
        const int x = static_cast<int>(Hash(i * 2 + 1) % kWidth);
        const int y = static_cast<int>(Hash(i * 2 + 2) % (kHeight / 2));
        if (std::hypot(x - moonX, y - moonY) < moonR + 2.0f)
        {
            continue;
        }
        const float bright = 0.4f + static_cast<float>(Hash(i + 999) % 60) / 100.0f;
        image.Set(x, y, bright, bright, bright * 1.05f);
    }

    // Two rows of buildings: a hazy far row and a black near row with lit windows.
    for (int layer = 0; layer < 2; ++layer)
    {
        // Starting at -10 hides the first building's left edge; n seeds each building's hashes,
        // and the near row starts it at 1000 so the two rows differ.
        int x = -10;
        uint32_t n = static_cast<uint32_t>(layer) * 1000;
        while (x < kWidth)
        {
            const int w = 40 + static_cast<int>(Hash(n) % 60);
            // Widths run from 40 to 99 px; tops run from 230 to 349 in the far row and from 300 to
            // 419 in the near row.
            const int top = layer == 0 ? 230 + static_cast<int>(Hash(n + 7) % 120) : 300 + static_cast<int>(Hash(n + 7) % 120);
            const float base = layer == 0 ? 0.09f : 0.015f;
            for (int yy = top; yy < kHeight; ++yy)
            {
                for (int xx = x; xx < x + w; ++xx)
                {
                    float r = base;
                    float g = base;
                    float b = base * 1.6f;
                    if (layer == 1)
                    {
                        const int wx = (xx - x - 6) % 12;
                        const int wy = (yy - top - 8) % 16;
                        // Windows are 5 x 8 px cells on a 12 x 16 grid, inset 6 px at the sides
                        // and 8 px at the top; each cell hashes column + 37 * row + n, which
                        // lights about one in five.
                        const bool inWindow = xx - x >= 6 && xx < x + w - 6 && yy - top >= 8 && wx < 5 && wy < 8;
                        if (inWindow && Hash(static_cast<uint32_t>((xx - x - 6) / 12 + ((yy - top - 8) / 16) * 37) + n) % 5 == 0)
                        {
                            r = 0.85f;
                            g = 0.65f;
                            b = 0.25f;
                        }
                    }
                    image.Set(xx, yy, r, g, b);
                }
            }
            // A gap of 0 to 5 px follows each building.
            x += w + static_cast<int>(Hash(n + 3) % 6);
            ++n;
        }
    }

    // A lone figure on the nearest rooftop ledge, watching the city.
    for (int y = 0; y < 40; ++y)
    {
        for (int x = -6; x <= 6; ++x)
        {
            // The figure spans 13 x 40 px from (160, 262): a round head centred 4 rows down, a
            // body one pixel narrower on each side below row 20, and two 3 px legs.
            const bool head = y < 9 && x * x + (y - 4) * (y - 4) < 20;
            const bool body = y >= 9 && y < 26 && std::abs(x) <= 5 - (y > 20 ? 1 : 0);
            const bool legs = y >= 26 && (std::abs(x - 2) <= 1 || std::abs(x + 2) <= 1);
            if (head || body || legs)
            {
                image.Set(160 + x, 262 + y, 0.0f, 0.0f, 0.01f);
            }
        }
    }
    // The ledge starts at row 302, just below the figure's feet on row 301.
    for (int x = 120; x < 210; ++x)
    {
        for (int y = 302; y < kHeight; ++y)
        {
            image.Set(x, y, 0.0f, 0.0f, 0.01f);
        }
    }

    const std::string path = std::string(argv[1]) + "/gui/splash.png";
    if (!content::WritePngRgba(path, kWidth, kHeight, image.rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
