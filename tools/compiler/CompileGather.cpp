// Gathering: the bounds of the map, the grid of regions, every free block cut into one piece per
// region it reaches, the shadow-casting attached blocks, the ambient colour and the lights.
#include "core/app/Log.h"
#include "geometry/PolygonClipper.h"
#include "level/map/MapData.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/LightData.h"

#include <algorithm>

#include <cmath>
#include <unordered_set>

namespace
{
// Copies the block's first vertexCount vertices, in the block's order, into a polygon; the clipper
// and the occluder lists receive this polygon.
CPolygon BlockPolygon(const SEditorBlock& block)
{
    return CPolygon(std::vector<CVec2>(block.vertices, block.vertices + block.vertexCount));
}

// Sutherland-Hodgman against the cell: the cut when the clipper refuses one (exact for convex blocks).
CPolygon ClipToRect(const CPolygon& polygon, const CRect& rect)
{
    std::vector<CVec2> points = polygon.vertices;
    // Each pass keeps the vertices inside one half-plane and adds the crossing point wherever an
    // edge changes side; the wrap to index 0 closes the polygon. An empty point list skips the
    // loop, so the modulo never divides by zero.
    auto clipEdge = [&points](auto inside, auto cross)
    {
        std::vector<CVec2> kept;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const CVec2& a = points[i];
            const CVec2& b = points[(i + 1) % points.size()];
            if (inside(a))
            {
                kept.push_back(a);
            }
            if (inside(a) != inside(b))
            {
                kept.push_back(cross(a, b));
            }
        }
        points = std::move(kept);
    };
    // Linear interpolation along a to b at the line x; it runs only when a and b lie on opposite
    // sides, so b.x differs from a.x. Example: a (0,0), b (10,5), x 4 gives (4,2).
    auto atX = [](float x)
    { return [x](const CVec2& a, const CVec2& b) { return CVec2(x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)); }; };
    auto atY = [](float y)
    { return [y](const CVec2& a, const CVec2& b) { return CVec2(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y); }; };
    // The four passes run in turn, each on the previous pass's output; a polygon wholly outside
    // the cell ends with no points.
    clipEdge([&rect](const CVec2& p) { return p.x >= rect.x1; }, atX(rect.x1));
    clipEdge([&rect](const CVec2& p) { return p.x <= rect.x2; }, atX(rect.x2));
    clipEdge([&rect](const CVec2& p) { return p.y >= rect.y1; }, atY(rect.y1));
    clipEdge([&rect](const CVec2& p) { return p.y <= rect.y2; }, atY(rect.y2));
    return CPolygon(std::move(points));
}

// The entity's type string, used to name a light in log lines.
std::string EntityLabel(const SEditorEntity& entity)
{
    return entity.type;
}
} // namespace

bool CMapCompiler::ComputeBounds(const SMapDescription& map, CRect& out) const
{
    // Blocks that entities own are left out of the bounds, apart from the first usable block.
    const std::unordered_set<const SEditorBlock*> attached = AttachedBlockSet(map.entities);
    bool first = true;
    for (const auto& block : map.blocks)
    {
        if (!IsUsableBlock(*block))
        {
            continue;
        }
        // The first block counts whoever owns it; the others only when free.
        if (first)
        {
            out = block->GetBounds();
            first = false;
        }
        else if (!attached.contains(block.get()))
        {
            out = CRect::Union(out, block->GetBounds());
        }
    }
    // False only when no block is usable, because then nothing set out.
    return !first;
}

void CMapCompiler::BuildRegionGrid()
{
    m_regions.clear();
    const float w = m_bounds.Width();
    const float h = m_bounds.Height();
    // The negated tests also turn away NaN sizes, leaving no regions.
    if (!(w > 0.0f) || !(h > 0.0f))
    {
        return;
    }
    const float size = g_CompileRegionSize;
    const auto columns = static_cast<size_t>(std::ceil(w / size));
    const auto rows = static_cast<size_t>(std::ceil(h / size));
    // The last column and row take the remainder, or a full cell when the size divides evenly.
    // Example: width 250 and size 100 give 3 columns, the last one 50 wide; width 200 gives 2
    // columns, both 100 wide.
    float lastWidth = w - size * std::floor(w / size);
    float lastHeight = h - size * std::floor(h / size);
    lastWidth = lastWidth == 0.0f ? size : lastWidth;
    lastHeight = lastHeight == 0.0f ? size : lastHeight;
    m_regions.reserve(columns * rows);
    // Regions are stored row by row, so cell (i, j) sits at j * columns + i; Gather relies on
    // this.
    for (size_t j = 0; j < rows; ++j)
    {
        for (size_t i = 0; i < columns; ++i)
        {
            SCompileRegion region;
            region.cell.x1 = m_bounds.x1 + size * static_cast<float>(i);
            region.cell.y1 = m_bounds.y1 + size * static_cast<float>(j);
            region.cell.x2 = region.cell.x1 + (i + 1 == columns ? lastWidth : size);
            region.cell.y2 = region.cell.y1 + (j + 1 == rows ? lastHeight : size);
            m_regions.push_back(std::move(region));
        }
    }
}

void CMapCompiler::Gather(const SMapDescription& map)
{
    ReportStage(ECompileStage::Gather, map.blocks.size());
    CRect bounds;
    if (!ComputeBounds(map, bounds))
    {
        // ComputeBounds fails only when no block is usable, so each block gets the warning.
        if (!map.blocks.empty())
        {
            LogPrintf("LM: no block of the map can be compiled\n");
        }
        for (size_t i = 0; i < map.blocks.size(); ++i)
        {
            Warn("block " + std::to_string(i) +
                 " left out: fewer than 3 vertices or a point that is not a number in range");
        }
        return;
    }
    m_bounds = bounds;
    BuildRegionGrid();
    // Same formula as BuildRegionGrid. It must be worked out before the erase below, which breaks
    // the row-by-row indexing.
    const size_t columns =
        m_regions.empty() ? 0 : static_cast<size_t>(std::ceil(m_bounds.Width() / g_CompileRegionSize));
    const size_t rows = columns == 0 ? 0 : m_regions.size() / columns;

    const std::unordered_set<const SEditorBlock*> attached = AttachedBlockSet(map.entities);

    CPolygonClipper clipper;
    CPolygon cellPolygon;
    CPolygonList cut;
    for (size_t index = 0; index < map.blocks.size(); ++index)
    {
        const SEditorBlock& block = *map.blocks[index];
        ReportDone(1);
        if (!IsUsableBlock(block))
        {
            Warn("block " + std::to_string(index) +
                 " left out: fewer than 3 vertices or a point that is not a number in range");
            continue;
        }
        const CPolygon polygon = BlockPolygon(block);
        // Attached blocks get no region pieces; only the static ones are kept, as occluders.
        if (attached.contains(&block))
        {
            if (block.flags & kBlockStatic)
            {
                m_staticOccluders.push_back(polygon);
            }
            continue;
        }
        const bool solid = (block.flags & kBlockSolid) != 0;
        // A free Solid block occludes even when it reaches no region.
        if (solid)
        {
            m_solidOccluders.push_back(polygon);
        }
        if (columns == 0)
        {
            continue;
        }
        const CRect blockBounds = block.GetBounds();
        // Only the cells near the block's bounds can overlap it; the strict tests below decide.
        auto cellRange = [](float low, float high, float origin, size_t count, size_t& first, size_t& last)
        {
            const float a = std::floor((low - origin) / g_CompileRegionSize) - 1.0f;
            const float b = std::floor((high - origin) / g_CompileRegionSize) + 1.0f;
            first = static_cast<size_t>(std::clamp(a, 0.0f, static_cast<float>(count - 1)));
            last = static_cast<size_t>(std::clamp(b, 0.0f, static_cast<float>(count - 1)));
        };
        size_t i0 = 0;
        size_t i1 = 0;
        size_t j0 = 0;
        size_t j1 = 0;
        cellRange(blockBounds.x1, blockBounds.x2, m_bounds.x1, columns, i0, i1);
        cellRange(blockBounds.y1, blockBounds.y2, m_bounds.y1, rows, j0, j1);
        bool gathered = false;
        for (size_t j = j0; j <= j1; ++j)
        {
            for (size_t i = i0; i <= i1; ++i)
            {
                const size_t regionIndex = j * columns + i;
                SCompileRegion& region = m_regions[regionIndex];
                // A cheap bounds test first, then a polygon overlap test, and only then the exact
                // intersection.
                if (!blockBounds.Overlaps(region.cell))
                {
                    continue;
                }
                cellPolygon.SetRect(region.cell);
                if (!polygon.Overlaps(cellPolygon))
                {
                    continue;
                }
                const bool built = clipper.Build(polygon, cellPolygon);
                // On refusal the cut falls back to ClipToRect, which the existing comment calls
                // exact only for convex blocks.
                if (!built || !clipper.TraceIntersection(cut))
                {
                    ++m_refusedClips;
                    LogPrintf("LM: the clipper refused block %zu in region %zu: cut along the cell instead\n", index,
                              regionIndex);
                    cut.assign(1, ClipToRect(polygon, region.cell));
                }
                for (const CPolygon& part : cut)
                {
                    // Parts with fewer than 3 points or a zero Area dump the clipper's lists to
                    // the log; they stay in the piece.
                    if (part.Size() < 3 || !part.Area())
                    {
                        DumpPolygonList(clipper);
                    }
                }
                SRegionPiece piece;
                piece.block = &block;
                piece.textures = TexturesOf(&block);
                piece.polygons = cut;
                // The block's index in the map's block list.
                piece.orderKey = static_cast<uint32_t>(index);
                piece.alphaBlend = (block.flags & kBlockAlphaBlend) != 0;
                piece.solid = solid;
                region.pieces.push_back(std::move(piece));
                gathered = true;
            }
        }
        // Only Solid blocks that produced at least one piece are counted for the unlit warning.
        if (solid && gathered)
        {
            m_solidBlocksGathered.push_back(index);
        }
    }
    // Regions that no block reaches are dropped, so region positions no longer follow j * columns
    // + i.
    std::erase_if(m_regions, [](const SCompileRegion& region) { return region.pieces.empty(); });

    bool ambientLight = false;
    for (const auto& entityOwned : map.entities)
    {
        const SEditorEntity* entity = entityOwned.get();
        // Each ambient entity overwrites the colour, so the last one in the list decides.
        if (IsAmbientLightEntity(entity))
        {
            m_ambientColour = CColorF::FromARGB(GetLightColorProperty(entity, kLightDataColor));
            ambientLight = true;
            continue;
        }
        const bool point = IsPointLightEntity(entity);
        if (!point && !IsDirectionalLightEntity(entity))
        {
            continue;
        }
        SCompileLight light;
        // 1 marks a point light, 2 a directional one.
        light.kind = point ? 1 : 2;
        light.x = GetLightFloatProperty(entity, kLightDataX);
        light.y = GetLightFloatProperty(entity, kLightDataY);
        light.radius = GetLightFloatProperty(entity, kLightDataRadius);
        light.size = GetLightFloatProperty(entity, kLightDataSize);
        light.colour = GetLightColorProperty(entity, kLightDataColor);
        light.dirX = GetLightFloatProperty(entity, kLightDataDirX);
        light.dirY = GetLightFloatProperty(entity, kLightDataDirY);
        // The name is cut to at most 63 characters; an empty name leaves the light unnamed.
        light.name = GetLightStringProperty(entity, kLightDataName).substr(0, 63);
        light.named = !light.name.empty();
        light.entity = entity;
        // The test is written as not greater than zero so that NaN is caught too. The light is
        // still kept, only logged.
        if (point && !(light.radius > 0.0f))
        {
            LogPrintf("LM: point light '%s' (%s) has radius %g: it lights nothing\n", light.name.c_str(),
                      EntityLabel(*entity).c_str(), static_cast<double>(light.radius));
        }
        m_lights.push_back(std::move(light));
    }
    WarnOfUnlitSolidBlocks(ambientLight);
}

void CMapCompiler::WarnOfUnlitSolidBlocks(bool ambientLight)
{
    // A Solid block casts the lamps' shadows, and its own texels lie inside it: no lamp lights it, so
    // the ambient light is all it shows in.
    if (m_solidBlocksGathered.empty() || (m_ambientColour.ToARGB() & 0x00FFFFFFu) != 0)
    {
        // No warning when no Solid block was gathered or when the ambient colour has any red,
        // green or blue. The mask ignores alpha, so 0xFF000000 still counts as black.
        return;
    }
    const std::string type(GetLightDataName(kLightGroupAmbient, kLightDataType));
    // The wording depends on whether an ambient entity exists but is black, or is missing.
    const std::string missing = ambientLight ? "the map's ambient light (" + type + ") is black"
                                             : "the map has no ambient light (an entity of type " + type + ")";
    const size_t count = m_solidBlocksGathered.size();
    // Example: 1 block gives "its 1 Solid block", 3 give "its 3 Solid blocks".
    Warn(missing + ": lamps do not light Solid blocks, so its " + std::to_string(count) + " Solid block" +
         (count == 1 ? "" : "s") + " would be black in the game");
}
