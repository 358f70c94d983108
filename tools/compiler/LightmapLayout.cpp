// Lightmap layout: the world rectangle each region's lightmap covers, the regions each light reaches,
// and the smallest atlas of the size table that holds every region, every named light's copies and
// the ambient patch.
#include "core/app/Log.h"
#include "geometry/RectPacker.h"
#include "level/map/MapData.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/EditorBlock.h"

#include <cmath>

namespace
{
// A piece whose block has any of these flags does not make its region lit.
constexpr uint32_t kUnlitFlags = kBlockSolid | kBlockAmbientOnly | kBlockInvisible;
// An unlit region's lightmap: 2 x 2 texels holding the ambient colour.
constexpr int32_t kUnlitTexels = 2;

// Places a w x h rectangle; nullopt when it is larger than the atlas or does not fit.
std::optional<CRectI> Place(CRectPacker& packer, int32_t atlasW, int32_t atlasH, const CRectI& size)
{
    const int32_t w = size.Width();
    const int32_t h = size.Height();
    // A rectangle larger than the atlas is rejected before the packer is asked.
    if (w > atlasW || h > atlasH)
    {
        return std::nullopt;
    }
    // A null node means the packer has no room left for w x h.
    const CRectPacker::Node* node = packer.InsertRoot(w, h);
    if (!node)
    {
        return std::nullopt;
    }
    // The place is the packer's corner extended by the requested size.
    return CRectI(node->x1, node->y1, node->x1 + w, node->y1 + h);
}
} // namespace

// On success, it returns true with every region, named-light copy and the ambient patch placed,
// and it sets the atlas size. On failure, it returns false with all places cleared and the size
// set to 0. The progress counts one step per atlas size tried.
bool CMapCompiler::LayoutLightmaps()
{
    ReportStage(ECompileStage::Layout, std::size(kAtlasSizes));
    // Snapping in whole texels from the grid origin keeps every size exact.
    const double d = g_LightmapDensity;
    const double t = g_LightmapTexelSize;
    // Texel coordinates count from the map bounds' corner.
    const double ox = m_bounds.x1;
    const double oy = m_bounds.y1;
    for (SCompileRegion& region : m_regions)
    {
        CRect lit;
        region.lit = false;
        for (const SRegionPiece& piece : region.pieces)
        {
            CRect bounds;
            if ((piece.block->flags & kUnlitFlags) != 0 || !PolygonListBounds(piece.polygons, bounds))
            {
                continue;
            }
            lit = region.lit ? CRect::Union(lit, bounds) : bounds;
            region.lit = true;
        }
        CRectI& texels = region.lightmapTexels;
        if (region.lit)
        {
            // The bounds are widened by one texel on each side. With d = 0.5 and ox = 0, lit x
            // from 10.3 to 30 gives floor(5.15) - 1 = 4 and ceil(15) + 1 = 16, so 12 texels.
            texels.x1 = static_cast<int32_t>(std::floor((lit.x1 - ox) * d)) - 1;
            texels.y1 = static_cast<int32_t>(std::floor((lit.y1 - oy) * d)) - 1;
            texels.x2 = static_cast<int32_t>(std::ceil((lit.x2 - ox) * d)) + 1;
            texels.y2 = static_cast<int32_t>(std::ceil((lit.y2 - oy) * d)) + 1;
        }
        else
        {
            // An unlit region gets a 2 x 2 patch at its cell's corner, whatever the cell's size.
            texels.x1 = static_cast<int32_t>(std::floor((region.cell.x1 - ox) * d));
            texels.y1 = static_cast<int32_t>(std::floor((region.cell.y1 - oy) * d));
            texels.x2 = texels.x1 + kUnlitTexels;
            texels.y2 = texels.y1 + kUnlitTexels;
        }
        // The world rectangle is rebuilt from whole texels, so it lies on the texel grid from the
        // origin.
        region.lightmapRect = CRect(static_cast<float>(ox + texels.x1 * t), static_cast<float>(oy + texels.y1 * t),
                                    static_cast<float>(ox + texels.x2 * t), static_cast<float>(oy + texels.y2 * t));
        // Places from an earlier call would be stale, so they are cleared.
        region.atlasRect.reset();
    }

    for (SCompileLight& light : m_lights)
    {
        light.reached.clear();
        for (size_t r = 0; r < m_regions.size(); ++r)
        {
            const SCompileRegion& region = m_regions[r];
            // A point light (kind 1) reaches a lit region only if its radius circle touches the
            // region's cell. Other kinds reach every lit region.
            if (region.lit && (light.kind != 1 || CircleTouchesRect(region.cell, {light.x, light.y}, light.radius)))
            {
                // The reach has no atlas place until packing.
                light.reached.push_back({r, std::nullopt});
            }
        }
    }

    // Sizes are tried in table order, and the first that holds everything wins.
    for (const auto& [atlasW, atlasH] : kAtlasSizes)
    {
        ReportDone(1);
        // Every attempt starts from nothing: places are values of this size's packer.
        m_packer = std::make_unique<CRectPacker>(atlasW, atlasH);
        m_ambientRect.reset();
        bool placed = true;
        for (SCompileRegion& region : m_regions)
        {
            // After the first failure, the remaining places are set to nullopt without calling the
            // packer.
            region.atlasRect = placed ? Place(*m_packer, atlasW, atlasH, region.lightmapTexels) : std::nullopt;
            placed = placed && region.atlasRect.has_value();
        }
        for (SCompileLight& light : m_lights)
        {
            for (SLightReach& reach : light.reached)
            {
                // Only named lights get their own copy of each reached region's rectangle. Unnamed
                // reaches keep nullopt, and their light goes into the region's own rectangle.
                reach.atlasRect = placed && light.named
                                      ? Place(*m_packer, atlasW, atlasH, m_regions[reach.region].lightmapTexels)
                                      : std::nullopt;
                placed = placed && (!light.named || reach.atlasRect.has_value());
            }
        }
        if (placed)
        {
            // The 2 x 2 ambient patch is packed last and must fit too.
            m_ambientRect = Place(*m_packer, atlasW, atlasH, CRectI(0, 0, 2, 2));
            placed = m_ambientRect.has_value();
        }
        if (placed)
        {
            m_atlasWidth = atlasW;
            m_atlasHeight = atlasH;
            return true;
        }
    }
    // No size fits, so every place is cleared and no stale place is left for later stages.
    for (SCompileRegion& region : m_regions)
    {
        region.atlasRect.reset();
    }
    for (SCompileLight& light : m_lights)
    {
        for (SLightReach& reach : light.reached)
        {
            reach.atlasRect.reset();
        }
    }
    m_ambientRect.reset();
    m_packer.reset();
    m_atlasWidth = 0;
    m_atlasHeight = 0;
    LogPrintf("LM: the lightmap does not fit an atlas of 2048 x 2048 texels\n");
    return false;
}
