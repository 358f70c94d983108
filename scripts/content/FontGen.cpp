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
// The smallest the game draws the font: a cell 15 pixels high (scale 1 on a 640 x 480 frame, the
// hints and the in-game menu's warning), one pixel per 32/15 texel rows. Linear filtering blends two
// texel rows into each pixel row; with G blank rows between the dot of an i or a j and its stem, the
// pixel rows that blend blank rows alone lie in a stretch G - 1 rows long, and one always falls there
// when that is at least the spacing of the pixel rows.
constexpr int kSmallestCell = 15;
constexpr int kDotGap = (kCell + kSmallestCell - 1) / kSmallestCell + 1;

const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

// The rows of a glyph's bitmap above `split` go `raise` rows higher in the cell.
struct SDotLift
{
    int split = 0;
    int raise = 0;
};

// For the dot of an i or a j (the bitmap's first run of ink rows, above a run of blank ones): the lift
// that leaves at least kDotGap blank rows under it, as far as the cell's top allows. `topRow` is the
// cell row of the bitmap's first row.
SDotLift DotLift(const FT_Bitmap& bmp, int topRow)
{
    const auto blank = [&bmp](unsigned row)
    {
        for (unsigned col = 0; col < bmp.width; ++col)
        {
            if (bmp.buffer[row * static_cast<unsigned>(bmp.pitch) + col] != 0)
            {
                return false;
            }
        }
        return true;
    };
    unsigned row = 0;
    while (row < bmp.rows && blank(row))
    {
        ++row;
    }
    const int dotTop = static_cast<int>(row);
    while (row < bmp.rows && !blank(row))
    {
        ++row;
    }
    const unsigned gapTop = row;
    while (row < bmp.rows && blank(row))
    {
        ++row;
    }
    if (row == gapTop || row >= bmp.rows)
    {
        return {}; // no dot standing apart from a stem
    }
    const int gap = static_cast<int>(row - gapTop);
    return {static_cast<int>(gapTop), std::clamp(kDotGap - gap, 0, std::max(0, topRow + dotTop))};
}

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
        const int topRow = kBaseline - glyph->bitmap_top;
        const SDotLift lift = code == 'i' || code == 'j' ? DotLift(bmp, topRow) : SDotLift{};
        for (unsigned row = 0; row < bmp.rows; ++row)
        {
            const int y = topRow + static_cast<int>(row) - (static_cast<int>(row) < lift.split ? lift.raise : 0);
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
