// Writes the particle textures of the effects into textures/fx/: streaks for sparks and blood (bright
// at the top row, the front of a streak, fading downwards), soft puffs for smoke, a star for muzzle
// flashes and a ball of fire for explosions. Near white where the effects tint them with vertex
// colours. Usage: gen_fx_textures <data folder>
#include "scripts/content/PngOut.h"
#include "scripts/content/ValueNoise.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using content::Hash;
using content::Noise;
using content::Smooth;

struct SColor
{
    float r, g, b, a;
};

// Texel colour from texture coordinates u, v in 0..1 (texel centres).
using Shader = std::function<SColor(float u, float v)>;

bool WriteTexture(const std::string& dataDir, const char* name, int width, int height, const Shader& shader)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const SColor c = shader((x + 0.5f) / width, (y + 0.5f) / height);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    const std::string path = dataDir + "/textures/fx/" + name;
    if (!content::WritePngRgba(path, width, height, rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Distance from the centre of the texture, 1 at the middle of an edge.
float Radius(float u, float v)
{
    const float dx = (u - 0.5f) * 2.0f;
    const float dy = (v - 0.5f) * 2.0f;
    return std::sqrt(dx * dx + dy * dy);
}

// A soft disc that fades to nothing before the edge.
float SoftDisc(float r, float inner)
{
    if (r >= 1.0f)
    {
        return 0.0f;
    }
    return r <= inner ? 1.0f : Smooth(1.0f - (r - inner) / (1.0f - inner));
}

// A streak across u, bright at v = 0 (its front) and fading toward v = 1.
float Streak(float u, float v, float width, float fade)
{
    const float across = std::exp(-std::pow((u - 0.5f) / width, 2.0f));
    return across * std::pow(1.0f - v, fade);
}

SColor Spark(float u, float v)
{
    const float core = Streak(u, v, 0.18f, 1.4f);
    const float glow = Streak(u, v, 0.4f, 2.5f) * 0.4f;
    return {1.0f, 0.97f, 0.9f, std::min(1.0f, core + glow)};
}

SColor Blood(float u, float v)
{
    // A droplet head and a thinner tail.
    const float head = std::exp(-std::pow((u - 0.5f) / 0.32f, 2.0f) - std::pow((v - 0.08f) / 0.12f, 2.0f));
    const float tail = Streak(u, v, 0.2f, 1.2f);
    const float shade = 0.75f + 0.25f * Noise(u, v, 4, 7);
    return {0.42f * shade, 0.03f, 0.03f, std::min(1.0f, head + tail)};
}

SColor Smoke(float u, float v, uint32_t seed, float grey)
{
    const float r = Radius(u, v);
    const float billow = Noise(u, v, 4, seed);
    // Billows push the edge in and out, and thin the middle a little.
    const float edge = SoftDisc(r + (billow - 0.5f) * 0.35f, 0.25f);
    const float alpha = edge * (0.55f + 0.45f * billow);
    const float shade = grey * (0.9f + 0.1f * billow);
    return {shade, shade, shade, alpha};
}

SColor MuzzleFlash(float u, float v)
{
    const float r = Radius(u, v);
    const float angle = std::atan2(v - 0.5f, u - 0.5f);
    const float core = std::exp(-std::pow(r / 0.28f, 2.0f));
    // Five uneven tongues of flame around the core.
    const float tongues = std::pow(std::fabs(std::cos(angle * 2.5f)), 6.0f) * (0.6f + 0.4f * std::cos(angle * 7.0f));
    const float rays = tongues * std::max(0.0f, 1.0f - r) * 0.9f;
    const float alpha = std::min(1.0f, core + rays);
    const float heat = std::min(1.0f, core * 1.5f);
    return {1.0f, 0.82f + 0.16f * heat, 0.55f + 0.4f * heat, alpha};
}

SColor Fire(float u, float v)
{
    const float r = Radius(u, v);
    const float flicker = Noise(u, v, 5, 23);
    const float body = SoftDisc(r + (flicker - 0.5f) * 0.4f, 0.1f);
    const float heat = std::clamp(1.0f - r * 1.1f + (flicker - 0.5f) * 0.3f, 0.0f, 1.0f);
    // Pale yellow at the heart to orange at the rim.
    return {1.0f, 0.55f + 0.42f * heat, 0.18f + 0.65f * heat * heat, body * (0.6f + 0.4f * flicker)};
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The figure a spawner shows above its hatch while an enemy climbs in (20 x 40 texels): a dark
// silhouette with raised arms and red eyes, outlined in pale grey so it reads on dark walls too.
SColor Emerging(float u, float v)
{
    const float x = u * 20.0f;
    const float y = v * 40.0f;
    float d = std::hypot(x - 10.0f, y - 7.0f) - 4.5f;                             // head
    d = std::min(d, std::max(std::fabs(x - 10.0f) - 4.0f, std::fabs(y - 20.0f) - 8.0f)); // body
    d = std::min(d, SegmentDistance(x, y, 6.5f, 14.0f, 2.0f, 3.0f) - 1.4f);       // arms
    d = std::min(d, SegmentDistance(x, y, 13.5f, 14.0f, 18.0f, 3.0f) - 1.4f);
    d = std::min(d, SegmentDistance(x, y, 8.0f, 27.0f, 6.5f, 38.0f) - 1.6f); // legs
    d = std::min(d, SegmentDistance(x, y, 12.0f, 27.0f, 13.5f, 38.0f) - 1.6f);
    if (d > 1.0f)
    {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    if (std::hypot(x - 8.2f, y - 7.0f) < 1.1f || std::hypot(x - 11.8f, y - 7.0f) < 1.1f)
    {
        return {1.0f, 0.1f, 0.05f, 1.0f}; // eyes
    }
    if (d > 0.0f)
    {
        return {0.75f, 0.75f, 0.8f, 1.0f - d}; // outline
    }
    return {0.12f, 0.12f, 0.16f, 1.0f};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string dataDir = argv[1];
    bool ok = true;
    ok = WriteTexture(dataDir, "spark.png", 16, 64, Spark) && ok;
    ok = WriteTexture(dataDir, "blood.png", 16, 64, Blood) && ok;
    ok = WriteTexture(dataDir, "smoke.png", 64, 64, [](float u, float v) { return Smoke(u, v, 11, 0.93f); }) && ok;
    ok = WriteTexture(dataDir, "exsmoke.png", 64, 64, [](float u, float v) { return Smoke(u, v, 31, 0.97f); }) && ok;
    ok = WriteTexture(dataDir, "mflash.png", 64, 64, MuzzleFlash) && ok;
    ok = WriteTexture(dataDir, "exppart2.png", 64, 64, Fire) && ok;
    ok = WriteTexture(dataDir, "crazy_em.png", 20, 40, Emerging) && ok;
    return ok ? 0 : 1;
}
