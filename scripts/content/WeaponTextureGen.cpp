// Writes the weapon textures into textures/weapons/: the pistol and the silenced pistol seen from the
// side (muzzle to the right: u runs from the back of the weapon to the muzzle, the slide at the top),
// their small icons for pickups, the grenade, and the bullet. Usage: gen_weapon_textures <data folder>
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

constexpr SColor kClear{0, 0, 0, 0};
constexpr SColor kSteel{0.30f, 0.31f, 0.34f, 1};
constexpr SColor kSteelLight{0.52f, 0.54f, 0.58f, 1};
constexpr SColor kGrip{0.16f, 0.15f, 0.14f, 1};
constexpr SColor kSilencer{0.22f, 0.23f, 0.25f, 1};
constexpr SColor kOlive{0.33f, 0.38f, 0.20f, 1};
constexpr SColor kOliveLight{0.50f, 0.56f, 0.32f, 1};

// One layer of a drawing: whether a point (u, v in 0..1) is inside, and its colour there.
struct SShape
{
    std::function<bool(float, float)> inside;
    std::function<SColor(float, float)> colour;
};

std::function<bool(float, float)> Box(float u0, float v0, float u1, float v1)
{
    return [=](float u, float v) { return u >= u0 && u <= u1 && v >= v0 && v <= v1; };
}

std::function<bool(float, float)> Ellipse(float cu, float cv, float ru, float rv)
{
    return [=](float u, float v) { return std::pow((u - cu) / ru, 2.0f) + std::pow((v - cv) / rv, 2.0f) <= 1.0f; };
}

// A parallelogram slanted back toward the bottom (a pistol grip): top edge u0..u1 at v0, shifted by
// `lean` at v1.
std::function<bool(float, float)> Slant(float u0, float u1, float v0, float v1, float lean)
{
    return [=](float u, float v)
    {
        if (v < v0 || v > v1)
        {
            return false;
        }
        const float shift = lean * (v - v0) / (v1 - v0);
        return u >= u0 - shift && u <= u1 - shift;
    };
}

// Lighter at the top of the band v0..v1, as lit from above.
std::function<SColor(float, float)> Shaded(SColor base, SColor light, float v0, float v1)
{
    return [=](float, float v)
    {
        const float t = std::clamp((v - v0) / std::max(v1 - v0, 1e-3f), 0.0f, 1.0f);
        const float k = t < 0.25f ? 1.0f - t * 4.0f : 0.0f;
        return SColor{base.r + (light.r - base.r) * k, base.g + (light.g - base.g) * k, base.b + (light.b - base.b) * k,
                      1.0f};
    };
}

std::function<SColor(float, float)> Flat(SColor c)
{
    return [=](float, float) { return c; };
}

// Draws the layers, later ones on top, with 4 x 4 samples per texel for smooth edges.
bool WriteDrawing(const std::string& path, int width, int height, const std::vector<SShape>& layers)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
            {
                for (int sx = 0; sx < 4; ++sx)
                {
                    const float u = (x + (sx + 0.5f) / 4.0f) / width;
                    const float v = (y + (sy + 0.5f) / 4.0f) / height;
                    SColor c = kClear;
                    for (const SShape& layer : layers)
                    {
                        if (layer.inside(u, v))
                        {
                            c = layer.colour(u, v);
                        }
                    }
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Colour un-premultiplied, so the edges keep the metal's colour as they fade.
            const float inv = a > 0 ? 1.0f / a : 0.0f;
            p[0] = static_cast<uint8_t>(std::clamp(r * inv, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(std::clamp(g * inv, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(std::clamp(b * inv, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = static_cast<uint8_t>(std::clamp(a / 16.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    if (!content::WritePngRgba(path, width, height, rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A pistol whose muzzle is at u = `length` (the rest of the width is for a silencer), within a band
// of v from top to bottom.
std::vector<SShape> Pistol(float length, float top, float bottom)
{
    const float h = bottom - top;
    const float slideBottom = top + h * 0.34f;
    std::vector<SShape> layers = {
        // Frame under the slide, trigger guard and grip.
        {Box(0.08f * length, slideBottom, 0.9f * length, top + h * 0.46f), Flat(kSteel)},
        {Ellipse(0.5f * length, top + h * 0.52f, 0.1f * length, h * 0.1f), Flat(kSteel)},
        {Ellipse(0.5f * length, top + h * 0.52f, 0.06f * length, h * 0.06f), Flat(kClear)},
        {Slant(0.1f * length, 0.36f * length, top + h * 0.4f, bottom, 0.08f * length), Flat(kGrip)},
        // The slide on top, lit from above, with a sight at its front.
        {Box(0.04f * length, top + h * 0.04f, length, slideBottom), Shaded(kSteel, kSteelLight, top, slideBottom)},
        {Box(0.9f * length, top, 0.96f * length, top + h * 0.06f), Flat(kSteel)},
    };
    return layers;
}

SColor BulletGlow(float u, float v)
{
    const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
    const float a = std::clamp(1.2f - d * d * 1.2f, 0.0f, 1.0f);
    return SColor{1.0f, 0.93f, 0.65f, a};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/textures/weapons/";
    bool ok = true;

    // Held sprites: the pistol is drawn 10 x 10 pixels, the silenced pistol 20 x 10.
    ok = WriteDrawing(dir + "pistol.png", 32, 32, Pistol(1.0f, 0.3f, 0.8f)) && ok;
    std::vector<SShape> silenced = Pistol(0.5f, 0.3f, 0.8f);
    silenced.push_back({Box(0.5f, 0.32f, 1.0f, 0.44f), Shaded(kSilencer, kSteelLight, 0.32f, 0.44f)});
    ok = WriteDrawing(dir + "pistol_s.png", 64, 32, silenced) && ok;

    // Icons that pickups draw (10 x 6 and 14 x 6 pixels): the same shapes filling the image.
    ok = WriteDrawing(dir + "sm_pistol.png", 40, 24, Pistol(1.0f, 0.0f, 1.0f)) && ok;
    std::vector<SShape> silencedIcon = Pistol(0.55f, 0.0f, 1.0f);
    silencedIcon.push_back({Box(0.55f, 0.03f, 1.0f, 0.3f), Shaded(kSilencer, kSteelLight, 0.03f, 0.3f)});
    ok = WriteDrawing(dir + "sm_pistol_s.png", 56, 24, silencedIcon) && ok;

    // The grenade: an olive body with grooves, a fuse head and its lever.
    const std::vector<SShape> grenade = {
        {Ellipse(0.5f, 0.6f, 0.3f, 0.36f), Shaded(kOlive, kOliveLight, 0.24f, 0.96f)},
        {[](float u, float v)
         {
             return std::fmod(v * 10.0f, 1.0f) < 0.12f && v > 0.35f &&
                    std::pow((u - 0.5f) / 0.3f, 2.0f) + std::pow((v - 0.6f) / 0.36f, 2.0f) < 0.8f;
         },
         Flat(SColor{0.24f, 0.28f, 0.14f, 1})},
        {Box(0.4f, 0.12f, 0.6f, 0.28f), Shaded(kSteel, kSteelLight, 0.12f, 0.28f)},
        {Box(0.58f, 0.14f, 0.66f, 0.55f), Flat(kSteelLight)},
        {Ellipse(0.33f, 0.14f, 0.07f, 0.07f), Flat(kSteelLight)},
        {Ellipse(0.33f, 0.14f, 0.04f, 0.04f), Flat(kClear)},
    };
    ok = WriteDrawing(dir + "grenade.png", 32, 32, grenade) && ok;

    // The bullet: a small hot glow (drawn 2 x 2 pixels).
    ok = WriteDrawing(dir + "bullet.png", 8, 8, {{[](float, float) { return true; }, BulletGlow}}) && ok;
    return ok ? 0 : 1;
}
