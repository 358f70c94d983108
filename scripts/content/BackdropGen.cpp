// Writes the levels' backdrop pictures into textures/bg/ and the red rim of the post-processing
// effect into textures/fx/redsd.png. A backdrop is drawn twice as large as the screen, so only its
// middle half is ever seen: sky above, the horizon a little below the middle, and two rows of
// building silhouettes with lit windows in front. Usage: gen_backdrops <data folder>
#include "scripts/content/PngOut.h"
#include "scripts/content/ValueNoise.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using content::Hash;
using content::Noise;

struct SRgb
{
    float r, g, b;
};

SRgb Mix(const SRgb& a, const SRgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Unit(uint32_t h)
{
    return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

// The smoothstep curve with its input kept within 0 to 1.
float Smooth(float t)
{
    return content::Smooth(std::clamp(t, 0.0f, 1.0f));
}

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// One row of buildings: the roof line of every pixel column and the building each column belongs to.
struct SSkyline
{
    std::vector<int> roof;     ///< first row of the building in each column
    std::vector<int> building; ///< index of the building in each column
    std::vector<int> left;     ///< first column of each building
};

// Buildings of random widths and heights; some carry a mast or a chimney, some a stepped top.
SSkyline MakeSkyline(uint32_t seed, int minWidth, int maxWidth, int lowRoof, int highRoof, bool industrial)
{
    SSkyline line;
    line.roof.assign(kWidth, kHeight);
    line.building.assign(kWidth, -1);
    int x = 0;
    int index = 0;
    while (x < kWidth)
    {
        const uint32_t h = Hash(static_cast<uint32_t>(index), 17, seed);
        const int width = minWidth + static_cast<int>(Unit(h) * static_cast<float>(maxWidth - minWidth));
        const int roof = highRoof + static_cast<int>(Unit(h >> 7) * static_cast<float>(lowRoof - highRoof));
        const float feature = Unit(h >> 13);
        line.left.push_back(x);
        for (int c = x; c < std::min(x + width, kWidth); ++c)
        {
            int top = roof;
            const int inside = c - x;
            if (feature < 0.25f && inside > width / 3 && inside < width * 2 / 3)
            {
                top = roof - width / 4; // a stepped top
            }
            if (industrial && feature > 0.7f && inside >= width / 2 - 4 && inside < width / 2 + 4)
            {
                top = roof - 90; // a chimney
            }
            if (!industrial && feature > 0.85f && inside == width / 2)
            {
                top = roof - 40; // a mast
            }
            line.roof[c] = top;
            line.building[c] = index;
        }
        x += width + static_cast<int>(Unit(h >> 21) * 6.0f);
        ++index;
    }
    return line;
}

struct SBackdrop
{
    const char* name;
    uint32_t seed;
    SRgb skyTop;
    SRgb skyHorizon;
    SRgb farColour;
    SRgb nearColour;
    SRgb windowColour;
    float windowChance;
    float stars; ///< share of sky pixels that are stars (upper sky)
    bool moon;
    bool industrial; ///< chimneys and cranes instead of masts
};

bool WriteBackdrop(const std::string& dataDir, const SBackdrop& d)
{
    const SSkyline far = MakeSkyline(d.seed, 24, 70, 470, 380, d.industrial);
    const SSkyline near = MakeSkyline(d.seed + 1, 50, 130, 560, 430, d.industrial);
    const float horizon = 0.62f * kHeight;
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f) / kWidth;
            const float v = (static_cast<float>(y) + 0.5f) / kHeight;
            SRgb c = Mix(d.skyTop, d.skyHorizon, Smooth(static_cast<float>(y) / horizon));
            // Thin clouds catching the city's glow.
            const float cloud = Smooth((Noise(u * 2.0f, v * 6.0f, 3, d.seed + 9) - 0.55f) * 4.0f);
            c = Mix(c, Mix(d.skyHorizon, SRgb{0.5f, 0.5f, 0.55f}, 0.3f), cloud * 0.25f);
            if (d.stars > 0.0f && static_cast<float>(y) < horizon * 0.8f &&
                Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), d.seed + 3)) < d.stars)
            {
                const float twinkle = 0.5f + 0.5f * Unit(Hash(static_cast<uint32_t>(x), 5, d.seed));
                c = Mix(c, SRgb{1.0f, 1.0f, 0.95f}, twinkle);
            }
            if (d.moon)
            {
                const float dx = static_cast<float>(x) - 660.0f;
                const float dy = static_cast<float>(y) - 250.0f;
                const float r = std::sqrt(dx * dx + dy * dy);
                c = Mix(c, SRgb{0.6f, 0.65f, 0.75f}, std::exp(-r / 60.0f) * 0.35f); // halo
                if (r < 26.0f)
                {
                    const float shade = 0.85f + 0.15f * Noise(u * 8.0f, v * 8.0f, 4, d.seed + 5);
                    c = SRgb{0.93f * shade, 0.93f * shade, 0.86f * shade};
                }
            }
            // The far row, hazy and lit only here and there.
            if (y >= far.roof[x])
            {
                c = Mix(d.farColour, d.skyHorizon, 0.25f);
                const int b = far.building[x];
                const int wx = (x - far.left[static_cast<size_t>(b)]) % 8;
                const int wy = (y - far.roof[x]) % 10;
                if (wx >= 3 && wx < 6 && wy >= 4 && wy < 8 &&
                    Unit(Hash(static_cast<uint32_t>(x / 8), static_cast<uint32_t>(y / 10), d.seed + 11)) <
                        d.windowChance * 0.5f)
                {
                    c = Mix(c, d.windowColour, 0.55f);
                }
            }
            // The near row with its windows.
            if (y >= near.roof[x])
            {
                c = d.nearColour;
                const int b = near.building[x];
                const int wx = (x - near.left[static_cast<size_t>(b)]) % 12;
                const int wy = (y - near.roof[x]) % 16;
                if (wx >= 4 && wx < 9 && wy >= 6 && wy < 13 &&
                    Unit(Hash(static_cast<uint32_t>(x / 12), static_cast<uint32_t>(y / 16), d.seed + 13)) <
                        d.windowChance)
                {
                    const float warmth = Unit(Hash(static_cast<uint32_t>(x / 12), static_cast<uint32_t>(y / 16), 99));
                    c = Mix(d.windowColour, SRgb{0.75f, 0.85f, 1.0f}, warmth * 0.3f);
                }
            }
            // Haze over the lowest rows.
            c = Mix(c, d.skyHorizon, Smooth((static_cast<float>(y) - 620.0f) / 148.0f) * 0.2f);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = 255;
        }
    }
    const std::string path = dataDir + "/textures/bg/" + d.name + ".png";
    content::MakeParentDirs(path);
    if (!content::WritePngRgba(path, kWidth, kHeight, rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The rim of the injury effect: deep red, clear in the middle and opaque toward the edges, with a
// ragged inner border.
bool WriteRedRim(const std::string& dataDir)
{
    constexpr int kSide = 256;
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f) / kSide;
            const float v = (static_cast<float>(y) + 0.5f) / kSide;
            const float dx = (u - 0.5f) * 2.0f;
            const float dy = (v - 0.5f) * 2.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ragged = Noise(u, v, 5, 41);
            const float alpha = Smooth((r + (ragged - 0.5f) * 0.3f - 0.55f) / 0.7f);
            const float shade = 0.8f + 0.2f * Noise(u, v, 8, 43);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(0.62f * shade, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(0.02f * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(0.03f * 255.0f + 0.5f);
            p[3] = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    const std::string path = dataDir + "/textures/fx/redsd.png";
    content::MakeParentDirs(path);
    if (!content::WritePngRgba(path, kSide, kSide, rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: gen_backdrops <data folder>\n");
        return 1;
    }
    const std::string dataDir = argv[1];
    const SBackdrop backdrops[] = {
        // Dusk over the city where the training takes place.
        {"tutorial",
         101,
         {0.16f, 0.13f, 0.30f},
         {0.85f, 0.45f, 0.30f},
         {0.22f, 0.16f, 0.26f},
         {0.08f, 0.06f, 0.10f},
         {1.0f, 0.80f, 0.45f},
         0.18f,
         0.0f,
         false,
         false},
        // Night over the rooftops, a moon and stars.
        {"mission1",
         202,
         {0.02f, 0.03f, 0.08f},
         {0.12f, 0.16f, 0.28f},
         {0.10f, 0.12f, 0.20f},
         {0.03f, 0.035f, 0.06f},
         {1.0f, 0.85f, 0.50f},
         0.28f,
         0.004f,
         true,
         false},
        // The docks at night under sodium light: chimneys and sheds.
        {"mission2",
         303,
         {0.05f, 0.04f, 0.06f},
         {0.40f, 0.25f, 0.12f},
         {0.16f, 0.12f, 0.10f},
         {0.05f, 0.04f, 0.035f},
         {1.0f, 0.65f, 0.25f},
         0.12f,
         0.001f,
         false,
         true},
    };
    for (const SBackdrop& backdrop : backdrops)
    {
        if (!WriteBackdrop(dataDir, backdrop))
        {
            return 1;
        }
    }
    return WriteRedRim(dataDir) ? 0 : 1;
}
