// Generates the level materials of content::kLevelMaterials under textures/level/: for each a
// 128 x 128 surface texture, a normal map of the same pattern and the material file naming both.
// Everything tiles. Normal maps hold 0.5 n + 0.5 with x to the right, y downwards and z toward the
// viewer (the axes of the level effects), and the surface's gloss in alpha.
#include "scripts/content/LevelTextures.h"
#include "scripts/content/PngOut.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Every material texture is this size; TiledNoise divides by it so that the noise lattice ends
// exactly at the texture edge.
constexpr int kSize = 128;

// Mixes the bits of x with alternating xor-shifts and multiplications, so that neighbouring inputs
// give unrelated outputs.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float HashUnit(int x, int y, uint32_t seed)
{
    return static_cast<float>(
               Hash(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^ seed * 83492791U) &
               0xFFFF) /
           65535.0f;
}

// Value noise with a lattice of `cells` per side, wrapping at the texture's edge.
float TiledNoise(float x, float y, int cells, uint32_t seed)
{
    // Texel to lattice coordinate: with 8 cells, x = 100 gives fx = 6.25, cell x0 = 6 and fraction
    // sx = 0.25.
    const float fx = x * cells / kSize;
    const float fy = y * cells / kSize;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const float sx = fx - x0;
    const float sy = fy - y0;
    // The double modulo wraps indices into 0..cells-1, negative ones included; at the right edge,
    // x0 + 1 = cells wraps to 0, which makes the noise tile.
    auto at = [&](int ix, int iy)
    { return HashUnit(((ix % cells) + cells) % cells, ((iy % cells) + cells) % cells, seed); };
    // Smoothstep of the fractions, so the slope is zero at lattice points and shows no creases; sx
    // = 0.25 gives ux = 0.15625.
    const float ux = sx * sx * (3 - 2 * sx);
    const float uy = sy * sy * (3 - 2 * sy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * ux;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * ux;
    return top + (bottom - top) * uy;
}

// Three octaves whose weights sum to 1, so the result stays in 0..1; each octave gets its own
// seed.
float Fractal(float x, float y, uint32_t seed)
{
    return 0.5f * TiledNoise(x, y, 8, seed) + 0.3f * TiledNoise(x, y, 16, seed + 1) +
           0.2f * TiledNoise(x, y, 32, seed + 2);
}

// Distance from v to the nearest multiple of period (for grooves and seams).
float FromLine(float v, float period)
{
    // For example, v = 70 and period 64 give m = 6 and a distance of 6; v = 0.5 gives 0.5.
    const float m = std::fmod(v, period);
    return std::min(m, period - m);
}

// The defaults (opaque, middle height, low gloss) hold unless a pattern overwrites them.
struct STexel
{
    float r = 0, g = 0, b = 0; ///< albedo
    float alpha = 1.0f;
    // Only shapes the normal map through its slopes; the height itself is written nowhere.
    float height = 0.5f;
    float gloss = 0.2f;
};

struct SMaterialImage
{
    std::vector<STexel> texels = std::vector<STexel>(static_cast<size_t>(kSize) * kSize);

    STexel& At(int x, int y)
    {
        // Both coordinates wrap, so the Sobel neighbours at -1 or kSize read the opposite edge and
        // the normal map tiles.
        return texels[static_cast<size_t>(((y % kSize) + kSize) % kSize) * kSize + ((x % kSize) + kSize) % kSize];
    }
};

// base is read as 0xRRGGBB; shade may push a channel above 1, and Byte clamps it later.
void Colour(STexel& t, unsigned base, float shade)
{
    t.r = ((base >> 16) & 0xFF) / 255.0f * shade;
    t.g = ((base >> 8) & 0xFF) / 255.0f * shade;
    t.b = (base & 0xFF) / 255.0f * shade;
}

// Evaluates the material's pattern at the texel centre. grain always uses seed 7, so every
// material shares one grain field. A pattern with no case here keeps the STexel defaults.
STexel Draw(const content::SLevelMaterialDef& def, int x, int y)
{
    using content::ELevelPattern;
    STexel t;
    const float fx = static_cast<float>(x) + 0.5f;
    const float fy = static_cast<float>(y) + 0.5f;
    const float grain = Fractal(fx, fy, 7);
    switch (def.pattern)
    {
    case ELevelPattern::Concrete:
    {
        // The seams lie on multiples of 64. Texel centres 0.5 and 127.5 are both 0.5 from a line,
        // so each seam is two texels wide: columns 127 and 0, and 63 and 64.
        const float seam = std::min(FromLine(fx, 64), FromLine(fy, 64));
        t.height = 0.5f + 0.3f * (grain - 0.5f) - (seam < 1.5f ? 0.35f : 0.0f);
        Colour(t, def.base, 0.8f + 0.35f * grain - (seam < 1.5f ? 0.25f : 0.0f));
        t.gloss = 0.12f;
        break;
    }
    case ELevelPattern::Brick:
    {
        // Courses are 16 texels tall, and every odd course shifts by half a 32-texel brick; 8
        // courses fit in 128, so the stagger tiles vertically.
        const int course = static_cast<int>(fy / 16);
        const float offset = (course % 2) * 16.0f;
        const float mortar = std::min(FromLine(fy, 16), FromLine(fx + offset, 32));
        // Multiplying the course by 7 keeps the per-brick tint seeds from lining up between rows.
        const int brick = static_cast<int>((fx + offset) / 32) + course * 7;
        const float tint = 0.8f + 0.3f * HashUnit(brick, course, 3);
        if (mortar < 1.5f)
        {
            Colour(t, 0x9A968C, 0.7f + 0.2f * grain);
            t.height = 0.2f;
        }
        else
        {
            Colour(t, def.base, tint * (0.85f + 0.25f * grain));
            t.height = 0.65f + 0.2f * (grain - 0.5f);
        }
        t.gloss = 0.08f;
        break;
    }
    case ELevelPattern::Panel:
    {
        const float seam = std::min(FromLine(fx, 64), FromLine(fy, 64));
        const float rx = FromLine(fx - 6, 64) < 64 ? std::min(FromLine(fx - 6, 64), FromLine(fx + 6, 64)) : 0;
        const float ry = std::min(FromLine(fy - 6, 64), FromLine(fy + 6, 64));
        // Rivets sit 6 texels to either side of the seam crossings, within a radius of about 2.2
        // texels (the squared distance must stay under 5).
        const bool rivet = rx * rx + ry * ry < 5.0f;
        t.height = seam < 1.5f ? 0.2f : (rivet ? 0.9f : 0.55f + 0.05f * grain);
        Colour(t, def.base, (seam < 1.5f ? 0.55f : 0.9f + 0.15f * grain) + (rivet ? 0.2f : 0.0f));
        t.gloss = 0.6f;
        break;
    }
    case ELevelPattern::Plate:
    {
        // Raised diamonds on a staggered 16-pixel grid.
        const float cx = std::fmod(fx, 16.0f) - 8.0f;
        // Alternate 16-texel columns shift the diamonds by 8 texels vertically.
        const float cy = std::fmod(fy + (static_cast<int>(fx / 16) % 2) * 8.0f, 16.0f) - 8.0f;
        // An anisotropic measure that stretches each diamond along the diagonal where cx equals
        // cy.
        const float diamond = std::fabs(cx - cy) * 0.7f + std::fabs(cx + cy) * 0.18f;
        t.height = diamond < 3.0f ? 0.8f - diamond * 0.05f : 0.4f;
        Colour(t, def.base, 0.85f + 0.2f * grain + (diamond < 3.0f ? 0.12f : 0.0f));
        t.gloss = 0.85f;
        break;
    }
    case ELevelPattern::Planks:
    {
        const float seam = FromLine(fy, 16);
        const int plank = static_cast<int>(fy / 16);
        // Scaling y by 8 stretches the noise along x, giving grain that runs along the plank; each
        // plank has its own seed.
        const float wood = TiledNoise(fx, fy * 8.0f, 16, 11 + plank);
        t.height = seam < 1.2f ? 0.2f : 0.55f + 0.15f * (wood - 0.5f);
        Colour(t, def.base, (seam < 1.2f ? 0.5f : 0.75f + 0.35f * wood) * (0.9f + 0.2f * HashUnit(plank, 0, 5)));
        t.gloss = 0.25f;
        break;
    }
    case ELevelPattern::Tiles:
    {
        const float grout = std::min(FromLine(fx, 32), FromLine(fy, 32));
        // Four tiles per row give each 32-texel tile its own tint seed.
        const int tile = static_cast<int>(fx / 32) + static_cast<int>(fy / 32) * 4;
        t.height = grout < 1.5f ? 0.25f : 0.6f;
        Colour(t, def.base, grout < 1.5f ? 0.55f : 0.85f + 0.15f * HashUnit(tile, 1, 9) + 0.1f * grain);
        t.gloss = grout < 1.5f ? 0.1f : 0.55f;
        break;
    }
    case ELevelPattern::Ladder:
    {
        const bool rail = (fx >= 8 && fx < 16) || (fx >= 112 && fx < 120);
        const bool rung = FromLine(fy - 16, 32) < 3.0f && fx >= 8 && fx < 120;
        // Texels that are neither rail nor rung are fully transparent and lie flat at height 0.
        t.alpha = rail || rung ? 1.0f : 0.0f;
        t.height = rail ? 0.8f : (rung ? 0.7f : 0.0f);
        Colour(t, def.base, 0.8f + 0.3f * grain);
        t.gloss = 0.5f;
        break;
    }
    case ELevelPattern::Glass:
    {
        // Distance to the nearest texture border; the pane within the 6-texel frame is translucent
        // and fully glossy.
        const float edge = std::min(std::min(fx, kSize - fx), std::min(fy, kSize - fy));
        const bool frame = edge < 6.0f;
        t.alpha = frame ? 1.0f : 0.35f + 0.1f * grain;
        t.height = frame ? 0.8f : 0.5f;
        Colour(t, frame ? 0x5A5E62 : def.base, frame ? 0.9f : 1.0f + 0.1f * grain);
        t.gloss = frame ? 0.4f : 1.0f;
        break;
    }
    case ELevelPattern::Hatch:
    {
        const float bar = std::min(FromLine(fx, 16), FromLine(fy, 16));
        const float edge = std::min(std::min(fx, kSize - fx), std::min(fy, kSize - fy));
        // Bars every 16 texels plus a 6-texel border are raised; the gaps are dark, low and matte.
        const bool solid = bar < 3.0f || edge < 6.0f;
        t.height = solid ? 0.75f : 0.15f;
        Colour(t, def.base, solid ? 0.9f + 0.15f * grain : 0.25f);
        t.gloss = solid ? 0.6f : 0.0f;
        break;
    }
    case ELevelPattern::Crate:
    {
        const float edge = std::min(std::min(fx, kSize - fx), std::min(fy, kSize - fy));
        // A single diagonal brace from corner to corner, 7 texels to either side of the line where
        // fx equals fy.
        const bool brace = std::fabs(fx - fy) < 7.0f;
        const bool frame = edge < 12.0f;
        const float wood = TiledNoise(fx, fy * 6.0f, 16, 21);
        t.height = frame || brace ? 0.75f : 0.45f + 0.1f * wood;
        Colour(t, def.base, (frame || brace ? 0.95f : 0.7f) + 0.25f * wood);
        t.gloss = 0.2f;
        break;
    }
    case ELevelPattern::Marker:
    {
        // Within the band from 48 to 80, the diagonal stripes have a period of 32: one half is
        // dark and the other half is overridden with yellow just below.
        const bool stripe = fy > 48 && fy < 80 && std::fmod(fx + fy, 32.0f) < 16.0f;
        const float edge = std::min(std::min(fx, kSize - fx), std::min(fy, kSize - fy));
        t.height = edge < 4.0f ? 0.8f : 0.5f;
        Colour(t, stripe ? 0x202020 : def.base, 0.9f + 0.15f * grain);
        if (fy > 48 && fy < 80 && !stripe)
        {
            Colour(t, 0xE0B020, 1.0f);
        }
        t.gloss = 0.35f;
        break;
    }
    }
    return t;
}

uint8_t Byte(float v)
{
    // Clamps to 0..1 and rounds to the nearest byte, so 0.5 gives 128 and 1 gives 255.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

bool WriteMaterial(const std::string& dataDir, const content::SLevelMaterialDef& def)
{
    SMaterialImage image;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            image.At(x, y) = Draw(def, x, y);
        }
    }
    std::vector<uint8_t> diffuse(static_cast<size_t>(kSize) * kSize * 4);
    std::vector<uint8_t> normals(diffuse.size());
    const float strength = 6.0f; // height units per pixel of slope
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const STexel& t = image.At(x, y);
            const size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
            diffuse[i] = Byte(t.r);
            diffuse[i + 1] = Byte(t.g);
            diffuse[i + 2] = Byte(t.b);
            diffuse[i + 3] = Byte(t.alpha);
            // Sobel slopes of the height field, wrapping around the edges.
            auto h = [&](int dx, int dy) { return image.At(x + dx, y + dy).height; };
            // Sobel kernels: each side weighs 1 + 2 + 1 = 4 and spans two texels, so dividing by 8
            // below gives the height change per texel. A ramp of 0.1 per texel gives sx = 0.8 and
            // nx before normalising of -0.6.
            const float sx = (h(1, -1) + 2 * h(1, 0) + h(1, 1)) - (h(-1, -1) + 2 * h(-1, 0) + h(-1, 1));
            const float sy = (h(-1, 1) + 2 * h(0, 1) + h(1, 1)) - (h(-1, -1) + 2 * h(0, -1) + h(1, -1));
            // The normal tilts away from rising height. Flat ground gives (0, 0, 1), stored as
            // (128, 128, 255).
            float nx = -sx * strength / 8.0f;
            float ny = -sy * strength / 8.0f;
            float nz = 1.0f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= length;
            ny /= length;
            nz /= length;
            normals[i] = Byte(nx * 0.5f + 0.5f);
            normals[i + 1] = Byte(ny * 0.5f + 0.5f);
            normals[i + 2] = Byte(nz * 0.5f + 0.5f);
            normals[i + 3] = Byte(t.gloss);
        }
    }
    const std::string texture = content::LevelTexturePath(def.name);
    const std::string normal = content::LevelNormalPath(def.name);
    content::MakeParentDirs(dataDir + "/" + texture);
    // The texture is written before the normal map, and a failure of either returns before the
    // material file is written.
    if (!content::WritePngRgba(dataDir + "/" + texture, kSize, kSize, diffuse) ||
        !content::WritePngRgba(dataDir + "/" + normal, kSize, kSize, normals))
    {
        return false;
    }
    const std::string materialPath = dataDir + "/" + content::LevelMaterialPath(def.name);
    std::FILE* file = std::fopen(materialPath.c_str(), "wb");
    if (!file)
    {
        return false;
    }
    // One line: the texture and normal paths, relative to the data folder, separated by a space.
    const std::string text = texture + " " + normal + "\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // A failing fclose also counts as failure, so data lost on flush is reported.
    return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    for (const content::SLevelMaterialDef& def : content::kLevelMaterials)
    {
        // Stops at the first material that fails; the materials written before it stay on disk.
        if (!WriteMaterial(argv[1], def))
        {
            std::fprintf(stderr, "cannot write the level material %s\n", def.name);
            return 1;
        }
    }
    return 0;
}
