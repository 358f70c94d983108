// The level lightmap: the float grids recomposed from the render blocks' static lighting and the
// lights that are on, the texels written into the CPU copies of both textures and uploaded by the
// rectangle that changed, and the light queries at a world position.
#include "core/render/Resource.h"
#include "core/render/TextureResource.h"
#include "level/map/GameMap.h"

#include <algorithm>

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Adding 2^23 to a float in [0, 255] leaves the integer it rounds to (to nearest, halves to even) in
// the low bits of the mantissa: the conversion of every texel without a call per channel.
constexpr float kRoundingBias = 8388608.0f;

uint32_t TexelChannel(float value)
{
    const float clamped = value >= 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN counts as 0
    const float biased = clamped * 255.0f + kRoundingBias;
    uint32_t bits = 0;
    std::memcpy(&bits, &biased, sizeof(bits));
    return bits & 0xFFu;
}

bool IsUsableTexture(CResource* texture)
{
    return texture && texture->GetKind() == kResourceTexture;
}
} // namespace

void CGameMap::UpdateLightmap(int full)
{
    bool changed = false;
    CRectI dirty;
    for (const std::unique_ptr<SGameMapLight>& light : lights)
    {
        if (light->state == light->prevState)
        {
            continue;
        }
        light->prevState = light->state;
        if (full)
        {
            continue;
        }
        for (const SLightPiece& piece : light->pieces)
        {
            renderBlocks[static_cast<size_t>(piece.block)]->dirty = 1;
            if (changed)
            {
                dirty.Union(piece.targetRect);
            }
            else
            {
                dirty = piece.targetRect;
                changed = true;
            }
        }
    }
    if (!full && !changed)
    {
        return;
    }

    for (const std::unique_ptr<SGameMapRenderBlock>& block : renderBlocks)
    {
        if (!full && !block->dirty)
        {
            continue;
        }
        block->baseImage.Blit(lightGrid, block->texRect.x1, block->texRect.y1);
        block->baseImage2.Blit(lightGrid2, block->texRect.x1, block->texRect.y1);
        for (const std::unique_ptr<SGameMapLight>& light : lights)
        {
            if (light->state == 0)
            {
                continue;
            }
            for (const SLightPiece& piece : light->pieces)
            {
                if (piece.block == block->index)
                {
                    piece.image.AddAt(lightGrid, block->texRect.x1, block->texRect.y1);
                    piece.image2.AddAt(lightGrid2, block->texRect.x1, block->texRect.y1);
                }
            }
        }
        block->dirty = 0;
    }

    // The rectangle of texels to rewrite, edges included (so one more row and column than the
    // pieces cover, kept inside the grid).
    CRectI area(0, 0, lightGrid.Width(), lightGrid.Height());
    if (!full)
    {
        area = CRectI(std::max(dirty.x1, 0), std::max(dirty.y1, 0), std::min(dirty.x2 + 1, lightGrid.Width()),
                      std::min(dirty.y2 + 1, lightGrid.Height()));
    }
    if (area.x2 > area.x1 && area.y2 > area.y1)
    {
        WriteLightmapTexels(area);
    }
}

namespace
{
// How the channels a, r, g, b of a grid pixel are brought into 0 to 1 before conversion: the colour
// texture takes them as they are; the second brings signed values into 0 to 1, alpha from 1 up so
// that it always reads opaque.
struct STexelEncoding
{
    float scale[4];
    float offset[4];
};

constexpr STexelEncoding kColourEncoding = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
constexpr STexelEncoding kSecondEncoding = {{0.5f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f, 0.5f}};

// One texel of a grid pixel: each channel encoded, then taken through TexelChannel.
uint32_t ConvertPixel(const CColorF& value, const STexelEncoding& encoding)
{
    const float channels[4] = {value.a, value.r, value.g, value.b};
    uint32_t texel = 0;
    for (int c = 0; c < 4; ++c)
    {
        texel |= TexelChannel(channels[c] * encoding.scale[c] + encoding.offset[c]) << (24 - 8 * c);
    }
    return texel;
}

// Converts one row of grid pixels into texels exactly as ConvertPixel does, with SSE2 four channels
// at a time where the machine has it: max against 0 first (a NaN gives 0), then min against 1, the
// same rounding bias, and the four low bytes packed b, g, r, a into memory order.
void ConvertRow(const CColorF* values, uint32_t* texels, int32_t count, const STexelEncoding& encoding)
{
    int32_t i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(CColorF) == 4 * sizeof(float), "a pixel is four floats a, r, g, b");
    const auto* channels = reinterpret_cast<const float*>(values);
    const __m128 scale = _mm_loadu_ps(encoding.scale);
    const __m128 offset = _mm_loadu_ps(encoding.offset);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128 bias = _mm_set1_ps(kRoundingBias);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    auto bytes = [&](int32_t pixel)
    {
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(channels + 4 * pixel), scale), offset);
        v = _mm_min_ps(_mm_max_ps(v, zero), one);
        v = _mm_add_ps(_mm_mul_ps(v, full), bias);
        // Lanes a, r, g, b become b, g, r, a: the texel's bytes in little-endian order.
        v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
        return _mm_and_si128(_mm_castps_si128(v), lowByte);
    };
    for (; i + 4 <= count; i += 4)
    {
        const __m128i low = _mm_packs_epi32(bytes(i), bytes(i + 1));
        const __m128i high = _mm_packs_epi32(bytes(i + 2), bytes(i + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i)
    {
        texels[i] = ConvertPixel(values[i], encoding);
    }
}

// Converts the area of a grid into the texture's CPU copy, row by row, and uploads that rectangle;
// false when the texture cannot take it. The grid, the copy and the texture are all as large as the
// colour grid.
bool WriteTexels(const CImageF4& grid, std::vector<uint32_t>& texels, CResource* texture, const CRectI& area,
                 int32_t width, int32_t height, const STexelEncoding& encoding)
{
    if (!IsUsableTexture(texture) || grid.Width() != width || grid.Height() != height ||
        texels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    {
        return false;
    }
    for (int32_t y = area.y1; y < area.y2; ++y)
    {
        ConvertRow(grid.PixelAddress(area.x1, y), texels.data() + static_cast<size_t>(y) * width + area.x1,
                   area.x2 - area.x1, encoding);
    }
    return static_cast<CTextureResource*>(texture)->UploadRect(0, area, texels.data(), static_cast<uint32_t>(width));
}
} // namespace

uint32_t LightmapTexel(const CColorF& value)
{
    return ConvertPixel(value, kColourEncoding);
}

uint32_t LightmapTexel2(const CColorF& value)
{
    return ConvertPixel(value, kSecondEncoding);
}

bool CGameMap::WriteLightmapTexels(const CRectI& area)
{
    const int32_t width = lightGrid.Width();
    const int32_t height = lightGrid.Height();
    // A colour texture that cannot be written leaves the second one alone too.
    if (!WriteTexels(lightGrid, lightmapTexels, lightmapTexture, area, width, height, kColourEncoding))
    {
        return false;
    }
    ++lightmapUploads;
    if (WriteTexels(lightGrid2, lightmapTexels2, lightmapTexture2, area, width, height, kSecondEncoding))
    {
        ++lightmapUploads;
    }
    return true;
}

int32_t CGameMap::IndexCell(float value, float origin, float size, int32_t count)
{
    // The same arithmetic for block edges and positions, and monotonic: a position on an edge falls
    // in a grid cell that the block's range includes.
    const float cell = std::floor((value - origin) / size);
    if (!(cell >= 0.0f))
    {
        return 0;
    }
    return cell >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(cell);
}

void CGameMap::RebuildBlockIndex()
{
    m_blockIndex = SBlockIndex();
    if (renderBlocks.empty())
    {
        return;
    }
    CRect bounds = renderBlocks[0]->rect;
    for (const std::unique_ptr<SGameMapRenderBlock>& block : renderBlocks)
    {
        bounds = CRect::Union(bounds, block->rect);
    }
    // About two grid cells per block along each axis.
    const auto side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(renderBlocks.size())))) * 2;
    m_blockIndex.columns = std::clamp(side, 1, 256);
    m_blockIndex.rows = m_blockIndex.columns;
    m_blockIndex.origin = bounds.TopLeft();
    m_blockIndex.cellSize = CVec2(std::max(bounds.Width(), 1.0f) / static_cast<float>(m_blockIndex.columns),
                                  std::max(bounds.Height(), 1.0f) / static_cast<float>(m_blockIndex.rows));
    const SBlockIndex& grid = m_blockIndex;
    const size_t cells = static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows);
    std::vector<std::vector<int32_t>> lists(cells);
    for (const std::unique_ptr<SGameMapRenderBlock>& block : renderBlocks)
    {
        const CRect& r = block->rect;
        const int32_t cx1 = IndexCell(r.x1, grid.origin.x, grid.cellSize.x, grid.columns);
        const int32_t cx2 = IndexCell(r.x2, grid.origin.x, grid.cellSize.x, grid.columns);
        const int32_t cy1 = IndexCell(r.y1, grid.origin.y, grid.cellSize.y, grid.rows);
        const int32_t cy2 = IndexCell(r.y2, grid.origin.y, grid.cellSize.y, grid.rows);
        for (int32_t cy = cy1; cy <= cy2; ++cy)
        {
            for (int32_t cx = cx1; cx <= cx2; ++cx)
            {
                lists[static_cast<size_t>(cy) * grid.columns + cx].push_back(block->index);
            }
        }
    }
    m_blockIndex.first.reserve(cells + 1);
    for (const std::vector<int32_t>& list : lists)
    {
        m_blockIndex.first.push_back(static_cast<uint32_t>(m_blockIndex.blocks.size()));
        m_blockIndex.blocks.insert(m_blockIndex.blocks.end(), list.begin(), list.end());
    }
    m_blockIndex.first.push_back(static_cast<uint32_t>(m_blockIndex.blocks.size()));
}

const SGameMapRenderBlock* CGameMap::FindBlockAt(const CVec2& position) const
{
    const SBlockIndex& grid = m_blockIndex;
    if (grid.columns == 0 || !std::isfinite(position.x) || !std::isfinite(position.y))
    {
        return nullptr;
    }
    const size_t cell = static_cast<size_t>(IndexCell(position.y, grid.origin.y, grid.cellSize.y, grid.rows)) *
                            static_cast<size_t>(grid.columns) +
                        static_cast<size_t>(IndexCell(position.x, grid.origin.x, grid.cellSize.x, grid.columns));
    for (uint32_t i = grid.first[cell]; i < grid.first[cell + 1]; ++i)
    {
        const SGameMapRenderBlock* block = renderBlocks[static_cast<size_t>(grid.blocks[i])].get();
        if (block->rect.Contains(position))
        {
            return block;
        }
    }
    return nullptr;
}

namespace
{
// Where a world position falls in the colour grid, or false for the ambient answer: the first
// render block whose cell holds the position (edges included) decides, even when it then rejects
// the position.
bool LocateInLightmap(const SGameMapRenderBlock* block, const CImageF4& grid, const CVec2& position, CVec2& uv)
{
    if (!block || grid.Width() <= 0 || grid.Height() <= 0)
    {
        return false;
    }
    const CRect& world = block->worldRect;
    if (!(world.Width() > 0.0f) || !(world.Height() > 0.0f))
    {
        return false;
    }
    const float s = (position.x - world.x1) / world.Width();
    const float t = (position.y - world.y1) / world.Height();
    if (!(s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f))
    {
        return false;
    }
    const CRectI& texels = block->texRect;
    const float u =
        (static_cast<float>(texels.x1) + s * static_cast<float>(texels.Width())) / static_cast<float>(grid.Width());
    const float v =
        (static_cast<float>(texels.y1) + t * static_cast<float>(texels.Height())) / static_cast<float>(grid.Height());
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
    {
        return false;
    }
    uv = CVec2(u, v);
    return true;
}
} // namespace

CVec2 CGameMap::LightmapUVAt(const CVec2& position) const
{
    CVec2 uv;
    return LocateInLightmap(FindBlockAt(position), lightGrid, position, uv) ? uv : ambientUV;
}

CColorF CGameMap::SampleLight(const CVec2& position) const
{
    CVec2 uv;
    if (!LocateInLightmap(FindBlockAt(position), lightGrid, position, uv))
    {
        return ambientColour;
    }
    return CImageF4::SampleBilinear(lightGrid, uv.x, uv.y);
}

CColorF GetLightAt(const CGameMap* map, const CVec2& position)
{
    if (!map || !map->IsLoaded())
    {
        return CColorF(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const CColorF c = map->SampleLight(position);
    return CColorF(1.0f, 0.5f + (c.r - 0.5f) * 0.75f, 0.5f + (c.g - 0.5f) * 0.75f, 0.5f + (c.b - 0.5f) * 0.75f);
}
