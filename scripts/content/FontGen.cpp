// Generates the engine font: "engine/e_font.png", a 16 x 16 grid of glyph cells for the codes 0-255
// (Latin-1), and "engine/e_font.dat", its metrics (four little-endian 32-bit integers: image width,
// image height, cell width, cell height; the first code; 256 signed 8-bit glyph widths).
#include "scripts/content/PngOut.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kCell = 32;            // cell width and height in texels
constexpr int kImage = kCell * 16;   // the grid is 16 cells on a side
constexpr int kPixelSize = 23;       // glyph size that keeps ascenders and descenders inside a cell
constexpr int kBaseline = 24;        // baseline row inside a cell
constexpr int kLeftPad = 1;          // a texel of room left of each glyph

const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

void PutLe32(std::vector<uint8_t>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
    }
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

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        std::fprintf(stderr, "FreeType failed to start\n");
        return 1;
    }
    for (const char* path : kFontPaths)
    {
        if (FT_New_Face(library, path, 0, &face) == 0)
        {
            break;
        }
        face = nullptr;
    }
    if (!face)
    {
        std::fprintf(stderr, "DejaVu Sans not found (package fonts-dejavu-core)\n");
        FT_Done_FreeType(library);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);

    std::vector<uint8_t> rgba(static_cast<size_t>(kImage) * kImage * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        // White ink everywhere; coverage lives in alpha so the draw colour tints the text.
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    }
    int8_t widths[256] = {};

    for (int code = 0; code < 256; ++code)
    {
        if (code < 32 || (code >= 127 && code < 160))
        {
            continue; // control codes have no glyph and no width
        }
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0)
        {
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        const int advance = static_cast<int>((glyph->advance.x + 32) >> 6);
        widths[code] = static_cast<int8_t>(std::clamp(advance + kLeftPad, 1, kCell));

        const int cellX = (code % 16) * kCell;
        const int cellY = (code / 16) * kCell;
        const FT_Bitmap& bmp = glyph->bitmap;
        for (unsigned row = 0; row < bmp.rows; ++row)
        {
            const int y = kBaseline - glyph->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= kCell)
            {
                continue;
            }
            for (unsigned col = 0; col < bmp.width; ++col)
            {
                const int x = kLeftPad + std::max(0, glyph->bitmap_left) + static_cast<int>(col);
                if (x >= kCell)
                {
                    continue;
                }
                const uint8_t coverage = bmp.buffer[row * static_cast<unsigned>(bmp.pitch) + col];
                uint8_t& alpha = rgba[(static_cast<size_t>(cellY + y) * kImage + cellX + x) * 4 + 3];
                alpha = std::max(alpha, coverage);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const std::string pngPath = data + "/engine/e_font.png";
    if (!content::WritePngRgba(pngPath, kImage, kImage, rgba))
    {
        std::fprintf(stderr, "cannot write %s\n", pngPath.c_str());
        return 1;
    }

    std::vector<uint8_t> metrics;
    PutLe32(metrics, kImage);
    PutLe32(metrics, kImage);
    PutLe32(metrics, kCell);
    PutLe32(metrics, kCell);
    metrics.push_back(0); // first code: cell i holds code i
    for (int8_t w : widths)
    {
        metrics.push_back(static_cast<uint8_t>(w));
    }
    const std::string datPath = data + "/engine/e_font.dat";
    const std::string tmp = datPath + ".tmp";
    std::FILE* file = std::fopen(tmp.c_str(), "wb");
    if (!file || std::fwrite(metrics.data(), 1, metrics.size(), file) != metrics.size())
    {
        if (file)
        {
            std::fclose(file);
        }
        std::fprintf(stderr, "cannot write %s\n", datPath.c_str());
        return 1;
    }
    std::fclose(file);
    return std::rename(tmp.c_str(), datPath.c_str()) == 0 ? 0 : 1;
}
