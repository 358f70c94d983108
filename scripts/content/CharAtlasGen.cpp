// Paints the characters' limb atlases: 256 x 256 images of 4 x 4 cells, each cell stretched over one
// limb sprite of the body (faces in the top-left 2 x 2 cells, the torso over column 2 of rows 0 and 1).
// Shapes are drawn in the sprite's own frame, in units of the body scale, so they look right once the
// cell is squeezed onto the sprite. Writes the player, enemy and civilian atlases and the shared
// highlight atlas (light silhouettes, a little larger than the limbs).
// Usage: gen_char_atlas <data folder>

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
constexpr int kAtlasSize = 256;
constexpr int kCell = 64;
constexpr int kSamples = 4; // per pixel side

struct SColour
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

SColour Rgb(uint32_t rgb, float scale = 1.0f)
{
    return {((rgb >> 16) & 0xFF) / 255.0f * scale, ((rgb >> 8) & 0xFF) / 255.0f * scale, (rgb & 0xFF) / 255.0f * scale,
            1.0f};
}

struct SPoint
{
    float x;
    float y;
};

// --- Signed distances (negative inside), in body-scale units ---

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

float Circle(SPoint p, float cx, float cy, float r)
{
    return Length(p.x - cx, p.y - cy) - r;
}

float Ellipse(SPoint p, float cx, float cy, float rx, float ry)
{
    const float k = Length((p.x - cx) / rx, (p.y - cy) / ry);
    return (k - 1.0f) * std::min(rx, ry);
}

// A segment from a to b with a radius that runs from ra to rb.
float Capsule(SPoint p, SPoint a, SPoint b, float ra, float rb)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return Length(p.x - (a.x + dx * t), p.y - (a.y + dy * t)) - (ra + (rb - ra) * t);
}

float RoundBox(SPoint p, float x1, float y1, float x2, float y2, float radius)
{
    const float cx = (x1 + x2) * 0.5f;
    const float cy = (y1 + y2) * 0.5f;
    const float qx = std::fabs(p.x - cx) - ((x2 - x1) * 0.5f - radius);
    const float qy = std::fabs(p.y - cy) - ((y2 - y1) * 0.5f - radius);
    return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// A convex polygon (counter-clockwise on the screen) rounded by radius.
float Polygon(SPoint p, const std::vector<SPoint>& v, float radius)
{
    float outside = -1e9f;
    float edgeDistance = 1e9f;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const SPoint a = v[i];
        const SPoint b = v[(i + 1) % v.size()];
        const float ex = b.x - a.x;
        const float ey = b.y - a.y;
        const float len = Length(ex, ey);
        // Outward normal of a screen-clockwise polygon listed top-left, top-right, ...
        const float nx = ey / len;
        const float ny = -ex / len;
        outside = std::max(outside, (p.x - a.x) * nx + (p.y - a.y) * ny);
        edgeDistance = std::min(edgeDistance, -Capsule(p, a, b, 0.0f, 0.0f));
    }
    const float d = outside > 0.0f ? -edgeDistance : outside;
    return d - radius;
}

// --- One painted sprite: layers of shapes over a transparent cell ---

struct SLayer
{
    std::function<float(SPoint)> shape;
    SColour colour;
    float outline = 0.006f; // darker rim width
    float shade = 0.25f;    // how much darker the rim side gets
};

struct SSprite
{
    float x1, y1, x2, y2; // the sprite's rectangle in its own frame (the cell covers it)
    std::vector<SLayer> layers;
};

struct SCanvas
{
    std::vector<float> rgba = std::vector<float>(kAtlasSize * kAtlasSize * 4, 0.0f);

    // Paints a sprite into cells (column, row) spanning `columns` x `rows` cells.
    void Paint(const SSprite& sprite, int column, int row, int rows, bool silhouette, float dilate)
    {
        const int x0 = column * kCell;
        const int y0 = row * kCell;
        const int height = rows * kCell;
        // A clear margin of two texels keeps filtering from reaching the neighbouring cells.
        for (int py = 2; py < height - 2; ++py)
        {
            for (int px = 2; px < kCell - 2; ++px)
            {
                SColour sum;
                for (int sy = 0; sy < kSamples; ++sy)
                {
                    for (int sx = 0; sx < kSamples; ++sx)
                    {
                        const float u = (static_cast<float>(px) + (sx + 0.5f) / kSamples) / kCell;
                        const float v = (static_cast<float>(py) + (sy + 0.5f) / kSamples) / static_cast<float>(height);
                        const SPoint p{sprite.x1 + (sprite.x2 - sprite.x1) * u, sprite.y1 + (sprite.y2 - sprite.y1) * v};
                        const SColour c = silhouette ? Silhouette(sprite, p, dilate) : Sample(sprite, p);
                        sum.r += c.r * c.a;
                        sum.g += c.g * c.a;
                        sum.b += c.b * c.a;
                        sum.a += c.a;
                    }
                }
                float* out = &rgba[(static_cast<size_t>(y0 + py) * kAtlasSize + static_cast<size_t>(x0 + px)) * 4];
                const float n = kSamples * kSamples;
                if (sum.a > 0.0f)
                {
                    out[0] = sum.r / sum.a;
                    out[1] = sum.g / sum.a;
                    out[2] = sum.b / sum.a;
                }
                out[3] = sum.a / n;
            }
        }
    }

    static SColour Sample(const SSprite& sprite, SPoint p)
    {
        SColour c;
        for (const SLayer& layer : sprite.layers)
        {
            const float d = layer.shape(p);
            if (d > 0.0f)
            {
                continue;
            }
            // Lit from the upper left: the rim darkens, more so on the lower right.
            const float rim = std::clamp(1.0f + d / 0.03f, 0.0f, 1.0f);
            const float side = std::clamp(0.5f + (p.x + p.y) * 3.0f, 0.0f, 1.0f);
            float k = 1.05f - layer.shade * rim * (0.4f + 0.6f * side);
            if (d > -layer.outline)
            {
                k *= 0.55f;
            }
            c = {layer.colour.r * k, layer.colour.g * k, layer.colour.b * k, layer.colour.a};
        }
        return c;
    }

    static SColour Silhouette(const SSprite& sprite, SPoint p, float dilate)
    {
        float d = 1e9f;
        for (const SLayer& layer : sprite.layers)
        {
            d = std::min(d, layer.shape(p));
        }
        // Solid over the limb and half the margin, fading out over the other half.
        const float a = std::clamp(2.0f - 2.0f * d / dilate, 0.0f, 1.0f);
        return {1.0f, 1.0f, 1.0f, a};
    }

    bool Write(const std::string& path) const
    {
        std::vector<uint8_t> bytes(rgba.size());
        for (size_t i = 0; i < rgba.size(); ++i)
        {
            bytes[i] = static_cast<uint8_t>(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f));
        }
        return content::WritePngRgba(path, kAtlasSize, kAtlasSize, bytes);
    }
};

// --- The characters ---

enum class EHeadwear
{
    ShortHair,
    Helmet,
    LongHair,
};

struct SStyle
{
    uint32_t skin;
    uint32_t hair;
    uint32_t jacket;
    uint32_t jacketTrim;
    uint32_t trousers;
    uint32_t boots;
    uint32_t hands;
    uint32_t belt;
    EHeadwear headwear;
};

// Face expressions: 0 neutral, 1 talking, 2 eyes shut, 3 pain.
SSprite Head(const SStyle& style, int expression)
{
    SSprite s{-3.0f / 32.0f, -3.0f / 32.0f, 3.0f / 32.0f, 3.0f / 32.0f, {}};
    const SColour skin = Rgb(style.skin);
    const SColour dark = Rgb(0x20160f);
    s.layers.push_back({[](SPoint p) { return std::min(Circle(p, -0.004f, -0.012f, 0.071f), Ellipse(p, 0.014f, 0.026f, 0.058f, 0.052f)); },
                        skin});
    // Nose and ear.
    s.layers.push_back({[](SPoint p) { return Ellipse(p, 0.067f, 0.006f, 0.014f, 0.012f); }, skin, 0.004f, 0.1f});
    s.layers.push_back({[](SPoint p) { return Ellipse(p, -0.018f, 0.004f, 0.012f, 0.017f); }, Rgb(style.skin, 0.85f), 0.004f});
    // Eye and brow.
    if (expression == 2)
    {
        s.layers.push_back({[](SPoint p) { return RoundBox(p, 0.026f, -0.009f, 0.052f, -0.003f, 0.003f); }, dark, 0.0f});
    }
    else if (expression == 3)
    {
        s.layers.push_back({[](SPoint p) { return Capsule(p, {0.026f, -0.016f}, {0.052f, -0.006f}, 0.004f, 0.004f); }, dark, 0.0f});
        s.layers.push_back({[](SPoint p) { return Capsule(p, {0.026f, -0.001f}, {0.052f, -0.008f}, 0.004f, 0.004f); }, dark, 0.0f});
    }
    else
    {
        s.layers.push_back({[](SPoint p) { return Ellipse(p, 0.040f, -0.008f, 0.013f, 0.012f); }, Rgb(0xf2efe8), 0.0f});
        s.layers.push_back({[](SPoint p) { return Circle(p, 0.045f, -0.008f, 0.0075f); }, dark, 0.0f});
    }
    const float browTilt = expression == 3 ? 0.012f : 0.0f;
    s.layers.push_back(
        {[browTilt](SPoint p) { return Capsule(p, {0.024f, -0.030f - browTilt}, {0.058f, -0.027f + browTilt}, 0.004f, 0.004f); },
         Rgb(style.hair, 0.8f), 0.0f});
    // Mouth.
    if (expression == 1)
    {
        s.layers.push_back({[](SPoint p) { return Ellipse(p, 0.048f, 0.047f, 0.014f, 0.011f); }, Rgb(0x5a1e1a), 0.003f});
    }
    else if (expression == 3)
    {
        s.layers.push_back({[](SPoint p) { return Ellipse(p, 0.048f, 0.049f, 0.017f, 0.008f); }, Rgb(0x4a1612), 0.003f});
        s.layers.push_back({[](SPoint p) { return RoundBox(p, 0.034f, 0.044f, 0.062f, 0.048f, 0.001f); }, Rgb(0xe8e4da), 0.0f});
    }
    else
    {
        s.layers.push_back({[](SPoint p) { return Capsule(p, {0.036f, 0.047f}, {0.060f, 0.044f}, 0.0035f, 0.0035f); }, Rgb(0x6e3026), 0.0f});
    }
    // Hair or helmet over the top and the back of the head.
    switch (style.headwear)
    {
    case EHeadwear::ShortHair:
        s.layers.push_back({[](SPoint p)
                            {
                                const float cap = std::max(Circle(p, -0.006f, -0.016f, 0.076f), p.y + 0.036f - std::max(0.0f, -p.x - 0.02f) * 1.3f);
                                return std::max(cap, p.x - 0.05f);
                            },
                            Rgb(style.hair)});
        break;
    case EHeadwear::LongHair:
        s.layers.push_back({[](SPoint p)
                            {
                                const float cap = std::max(Circle(p, -0.008f, -0.010f, 0.08f), p.y + 0.03f - std::max(0.0f, -p.x - 0.005f) * 3.0f);
                                return std::max(cap, p.x - 0.045f);
                            },
                            Rgb(style.hair)});
        break;
    case EHeadwear::Helmet:
        s.layers.push_back({[](SPoint p) { return std::max(Circle(p, -0.006f, -0.008f, 0.083f), p.y + 0.022f); }, Rgb(style.hair)});
        s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.07f, -0.03f, 0.085f, -0.018f, 0.006f); }, Rgb(style.hair, 0.7f), 0.004f});
        s.layers.push_back({[](SPoint p) { return Capsule(p, {-0.02f, -0.02f}, {0.01f, 0.05f}, 0.005f, 0.005f); }, Rgb(0x2a2a24), 0.0f});
        break;
    }
    return s;
}

SSprite Torso(const SStyle& style)
{
    SSprite s{-9.0f / 80.0f, -199.0f / 608.0f, 9.0f / 80.0f, 9.0f / 40.0f, {}};
    const std::vector<SPoint> body = {{-0.064f, -0.205f}, {0.058f, -0.205f}, {0.086f, -0.13f},
                                      {0.076f, 0.06f},    {0.066f, 0.19f},   {-0.07f, 0.19f}, {-0.078f, -0.15f}};
    // The neck stays below the jaw: the torso is drawn over the head.
    s.layers.push_back({[](SPoint p) { return Capsule(p, {-0.006f, -0.226f}, {-0.004f, -0.19f}, 0.025f, 0.03f); }, Rgb(style.skin, 0.9f)});
    s.layers.push_back({[body](SPoint p) { return Polygon(p, body, 0.012f); }, Rgb(style.jacket)});
    // Collar, front seam, belt with its buckle.
    s.layers.push_back({[](SPoint p) { return Polygon(p, {{-0.012f, -0.222f}, {0.056f, -0.222f}, {0.03f, -0.17f}}, 0.004f); },
                        Rgb(style.jacketTrim), 0.004f});
    s.layers.push_back({[](SPoint p) { return Capsule(p, {0.062f, -0.16f}, {0.058f, 0.11f}, 0.004f, 0.004f); }, Rgb(style.jacket, 0.7f), 0.0f});
    s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.08f, 0.115f, 0.08f, 0.15f, 0.006f); }, Rgb(style.belt), 0.004f});
    s.layers.push_back({[](SPoint p) { return RoundBox(p, 0.038f, 0.118f, 0.066f, 0.147f, 0.004f); }, Rgb(0x9a9272), 0.003f});
    s.layers.push_back({[](SPoint p) { return std::max(RoundBox(p, -0.077f, 0.15f, 0.077f, 0.205f, 0.02f), -RoundBox(p, -0.09f, 0.0f, 0.09f, 0.15f, 0.0f)); },
                        Rgb(style.trousers)});
    return s;
}

SSprite UpperArm(const SStyle& style, float tone)
{
    SSprite s{-5.0f / 128.0f, -7.0f / 64.0f, 5.0f / 128.0f, 35.0f / 256.0f, {}};
    s.layers.push_back({[](SPoint p) { return Capsule(p, {0.0f, -0.075f}, {0.0f, 0.108f}, 0.035f, 0.03f); }, Rgb(style.jacket, tone)});
    return s;
}

SSprite LowerArm(const SStyle& style, float tone)
{
    SSprite s{-5.0f / 128.0f, -3.0f / 32.0f, 5.0f / 128.0f, 15.0f / 128.0f, {}};
    s.layers.push_back({[](SPoint p) { return Capsule(p, {0.0f, -0.07f}, {0.0f, 0.042f}, 0.031f, 0.027f); }, Rgb(style.jacket, tone)});
    s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.03f, 0.03f, 0.03f, 0.045f, 0.004f); }, Rgb(style.jacketTrim, tone), 0.003f});
    s.layers.push_back({[](SPoint p) { return Ellipse(p, 0.003f, 0.075f, 0.029f, 0.034f); }, Rgb(style.hands, tone)});
    return s;
}

SSprite UpperLeg(const SStyle& style, float tone)
{
    // The cell is stretched over the trapezoid: the sprite frame narrows toward the knee.
    SSprite s{-3.0f / 32.0f, -5.0f / 32.0f, 3.0f / 32.0f, 5.0f / 32.0f, {}};
    s.layers.push_back({[](SPoint p)
                        {
                            const float v = (p.y + 5.0f / 32.0f) / (10.0f / 32.0f);
                            const float squeeze = 1.0f / (1.0f - 0.333f * v); // undo the taper of the sprite
                            return Capsule({p.x / squeeze, p.y}, {0.0f, -0.095f}, {0.0f, 0.118f}, 0.072f, 0.05f);
                        },
                        Rgb(style.trousers, tone)});
    return s;
}

SSprite LowerLeg(const SStyle& style, float tone)
{
    SSprite s{-1.0f / 16.0f, -1.0f / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f, {}};
    s.layers.push_back({[](SPoint p) { return Capsule(p, {0.0f, -0.105f}, {0.0f, 0.07f}, 0.05f, 0.042f); }, Rgb(style.trousers, tone)});
    s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.046f, 0.045f, 0.05f, 0.118f, 0.012f); }, Rgb(style.boots, tone)});
    return s;
}

SSprite Foot(const SStyle& style, float tone)
{
    SSprite s{-1.0f / 16.0f, -3.0f / 32.0f, 1.0f / 8.0f, 1.0f / 32.0f, {}};
    s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.046f, -0.09f, 0.038f, 0.0f, 0.012f); }, Rgb(style.boots, tone)});
    s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.052f, -0.038f, 0.114f, 0.02f, 0.02f); }, Rgb(style.boots, tone)});
    s.layers.push_back({[](SPoint p) { return RoundBox(p, -0.052f, 0.01f, 0.114f, 0.026f, 0.006f); }, Rgb(0x121212, tone), 0.0f});
    return s;
}

// Fills an atlas: faces, torso and the limbs in their cells; the back limbs a little darker.
void PaintCharacter(SCanvas& canvas, const SStyle& style, bool silhouette)
{
    const float dilate = 0.02f;
    for (int expression = 0; expression < 4; ++expression)
    {
        canvas.Paint(Head(style, expression), expression & 1, expression >> 1, 1, silhouette, dilate);
    }
    canvas.Paint(Torso(style), 2, 0, 2, silhouette, dilate);
    constexpr float kBack = 0.72f;
    canvas.Paint(Foot(style, 1.0f), 3, 0, 1, silhouette, dilate);
    canvas.Paint(Foot(style, kBack), 3, 1, 1, silhouette, dilate);
    canvas.Paint(UpperArm(style, kBack), 0, 2, 1, silhouette, dilate);
    canvas.Paint(UpperArm(style, 1.0f), 1, 2, 1, silhouette, dilate);
    canvas.Paint(UpperLeg(style, kBack), 2, 2, 1, silhouette, dilate);
    canvas.Paint(UpperLeg(style, 1.0f), 3, 2, 1, silhouette, dilate);
    canvas.Paint(LowerArm(style, kBack), 0, 3, 1, silhouette, dilate);
    canvas.Paint(LowerArm(style, 1.0f), 1, 3, 1, silhouette, dilate);
    canvas.Paint(LowerLeg(style, kBack), 2, 3, 1, silhouette, dilate);
    canvas.Paint(LowerLeg(style, 1.0f), 3, 3, 1, silhouette, dilate);
}

bool WriteAtlas(const std::string& path, const SStyle& style, bool silhouette = false)
{
    SCanvas canvas;
    PaintCharacter(canvas, style, silhouette);
    if (!canvas.Write(path))
    {
        std::fprintf(stderr, "gen_char_atlas: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gen_char_atlas <data folder>\n");
        return 2;
    }
    const std::string data = argv[1];
    // A dark suit with a light collar; a drab field uniform and helmet; everyday clothes.
    const SStyle player{0xd8a47f, 0x2e221a, 0x2c313c, 0xb9bec6, 0x23262e, 0x17171a, 0x2a2a2e, 0x121214, EHeadwear::ShortHair};
    const SStyle enemy{0xc79670, 0x4a5238, 0x56603f, 0x3c432c, 0x464d36, 0x1d1c18, 0x302e26, 0x2a2618, EHeadwear::Helmet};
    const SStyle civilian{0xe2b490, 0x6a4226, 0x4f6f96, 0xdedad0, 0x6b5a44, 0x4a3526, 0xe2b490, 0x3a2a1c, EHeadwear::LongHair};
    bool ok = WriteAtlas(data + "/textures/char/player_default_tex.png", player);
    ok = WriteAtlas(data + "/player/player_default_tex.png", player) && ok;
    ok = WriteAtlas(data + "/textures/char/enemy_default_tex.png", enemy) && ok;
    ok = WriteAtlas(data + "/textures/char/civ_default_tex.png", civilian) && ok;
    ok = WriteAtlas(data + "/textures/char/highlight.png", player, true) && ok;
    return ok ? 0 : 1;
}
