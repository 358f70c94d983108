// The compiled-map record of a compile: render blocks with their surfaces and solid blocks, the
// e-polygons of attached blocks, the entities with the named lights, and the map parameters.
#include "core/app/Log.h"
#include "core/entity/EntityParams.h"
#include "geometry/PolygonClipper.h"
#include "level/map/MapData.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/LightData.h"

#include <algorithm>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The solid record keeps only the upper 16 bits of the block's flags: block flags 0x00030001 give
// solid flags 3.
SMapSolidBlock MakeSolidBlock(const SEditorBlock& block)
{
    SMapSolidBlock solid;
    solid.pointCount = block.vertexCount;
    // The solid's point array must hold at least vertexCount points, or this copy runs past its
    // end.
    std::copy_n(block.vertices, block.vertexCount, solid.points.begin());
    solid.flags = block.flags >> 16;
    return solid;
}

// The triangles of the piece's visible outline, with the block's texture coordinate at each corner.
// An outline of fewer than 3 vertices or without area gives none.
void Triangulate(const SRegionPiece& piece, SMapSurface& surface)
{
    // The merge works on a copy because the piece is const and its own polygon list stays as it
    // is.
    CPolygonList outlines = piece.polygons;
    MergePolygons(outlines);
    std::vector<STriangle> triangles;
    for (const CPolygon& outline : outlines)
    {
        if (outline.Size() < 3 || !outline.Area())
        {
            continue;
        }
        // One buffer serves every outline, so it is emptied first and each outline's triangles are
        // pushed only once.
        triangles.clear();
        outline.Triangulate(triangles);
        for (const STriangle& triangle : triangles)
        {
            SMapTriangle corners;
            SMapTriangle coords;
            for (int k = 0; k < 3; ++k)
            {
                corners.corners[k] = triangle.v[k];
                // The texture coordinate comes from the block's own mapping at the triangle's
                // corner, so triangles[n] and texTriangles[n] always describe the same triangle.
                coords.corners[k] = piece.block->TexCoordAt(triangle.v[k]);
            }
            surface.triangles.push_back(corners);
            surface.texTriangles.push_back(coords);
        }
    }
}

CMapLightmapRect MakeLightmapRect(const CRectI& atlas, const CRect& world, size_t region)
{
    CMapLightmapRect rect;
    rect.texRect = atlas;
    rect.worldRect = world;
    // The region index is narrowed to 32 bits to fit the map record.
    rect.region = static_cast<uint32_t>(region);
    return rect;
}

std::string EncodeForMap(const SEditorEntity& entity)
{
    // The keys are stripped from a copy, so the editor entity keeps its own parameters.
    EntityParamMap params = entity.params;
    // A change in the count is the only sign that a key was stripped, and it triggers the log
    // line.
    const size_t before = params.size();
    StripEngineMessageKeys(params);
    if (params.size() != before)
    {
        LogPrintf("LM: entity %s: parameter keys starting with \"__\" left out\n", entity.type.c_str());
    }
    return EncodeEntityParams(params);
}
} // namespace

void CMapCompiler::FillMapData(const SMapDescription& map, SMapData& data)
{
    // A block can be split over several regions and pieces, but it is written as a solid block
    // only once. The first insert returns true and later ones return false.
    std::unordered_set<const SEditorBlock*> solidWritten;
    for (size_t i = 0; i < m_regions.size(); ++i)
    {
        const SCompileRegion& region = m_regions[i];
        SMapRenderBlock renderBlock;
        renderBlock.region = static_cast<uint32_t>(i);
        renderBlock.rect = region.cell;
        // A region that received no atlas place gets a default rectangle.
        renderBlock.lightmapRect = MakeLightmapRect(region.atlasRect.value_or(CRectI()), region.lightmapRect, i);
        data.renderBlocks.push_back(renderBlock);
        for (const SRegionPiece& piece : region.pieces)
        {
            if (piece.solid && solidWritten.insert(piece.block).second)
            {
                data.solidBlocks.push_back(MakeSolidBlock(*piece.block));
            }
            SMapSurface surface;
            surface.flags = piece.block->flags;
            surface.region = static_cast<uint32_t>(i);
            Triangulate(piece, surface);
            // Textures stored on the piece take precedence over the block's own.
            const SBlockTexturePaths* textures = piece.textures ? piece.textures : TexturesOf(piece.block);
            surface.texture1 = textures->first;
            surface.texture2 = textures->second;
            data.surfaces.push_back(std::move(surface));
        }
    }
    // A Solid block that later blocks cover everywhere still stands in the physics world.
    for (size_t index : m_solidBlocksGathered)
    {
        // The gathered entries are indices into map.blocks. The same set skips any block that the
        // region loop already wrote.
        const SEditorBlock* block = map.blocks[index].get();
        if (solidWritten.insert(block).second)
        {
            data.solidBlocks.push_back(MakeSolidBlock(*block));
        }
    }

    // Only usable blocks that some entity attaches get an e-polygon. The map lists them in
    // map.blocks order.
    const std::unordered_set<const SEditorBlock*> attached = AttachedBlockSet(map.entities);
    std::unordered_map<const SEditorBlock*, uint32_t> ePolygonIndex;
    for (const auto& owned : map.blocks)
    {
        const SEditorBlock& block = *owned;
        if (!attached.contains(&block) || !IsUsableBlock(block))
        {
            continue;
        }
        SMapEPolygon polygon;
        polygon.pointCount = block.vertexCount;
        polygon.flags = block.flags;
        for (uint32_t k = 0; k < block.vertexCount; ++k)
        {
            polygon.points[k] = block.vertices[k];
            polygon.texCoords[k] = block.TexCoordAt(block.vertices[k]);
        }
        const SBlockTexturePaths* textures = TexturesOf(&block);
        polygon.texture1 = textures->first;
        polygon.texture2 = textures->second;
        // The index is taken before the push_back, so it is the polygon's position in
        // data.ePolygons. Entities refer to polygons by this number.
        ePolygonIndex.emplace(&block, static_cast<uint32_t>(data.ePolygons.size()));
        data.ePolygons.push_back(std::move(polygon));
    }

    std::unordered_map<const SEditorEntity*, const SCompileLight*> lightOf;
    for (const SCompileLight& light : m_lights)
    {
        // With emplace, the first light for an entity wins if two lights share it.
        lightOf.emplace(light.entity, &light);
    }
    for (const auto& owned : map.entities)
    {
        const SEditorEntity& entity = *owned;
        // The ambient light lives wholly in the lightmap: the game has nothing to create for it.
        if (IsAmbientLightEntity(&entity))
        {
            continue;
        }
        const auto found = lightOf.find(&entity);
        const SCompileLight* light = found == lightOf.end() ? nullptr : found->second;
        // Unnamed lights are baked into the region lightmaps. Such an entity gets neither a light
        // record nor an entity record.
        if (light && !light->named)
        {
            continue;
        }
        if (light)
        {
            SMapLight record;
            record.kind = static_cast<uint32_t>(light->kind);
            record.x = light->x;
            record.y = light->y;
            record.dirX = light->dirX;
            record.dirY = light->dirY;
            record.radius = light->radius;
            record.size = light->size;
            record.colour = light->colour;
            record.SetName(light->name);
            // The entity record is pushed below, after this light, so this is the index that
            // record will get.
            record.entityIndex = static_cast<uint32_t>(data.entities.size());
            // A named light gets one rectangle per reached region. Each pairs the light's own
            // atlas copy with the region's world rectangle.
            for (const SLightReach& reach : light->reached)
            {
                const SCompileRegion& region = m_regions[reach.region];
                record.rects.push_back(
                    MakeLightmapRect(reach.atlasRect.value_or(CRectI()), region.lightmapRect, reach.region));
            }
            data.lights.push_back(std::move(record));
        }
        SMapEntity record;
        for (const SEditorBlock* block : entity.attachedBlocks)
        {
            // Blocks without an e-polygon are skipped and do not count toward the limit.
            const auto polygon = ePolygonIndex.find(block);
            if (polygon == ePolygonIndex.end())
            {
                continue;
            }
            // Once the limit is reached, a further usable block triggers the warning and the rest
            // are dropped.
            if (record.blockCount == kMaxEntityBlocks)
            {
                Warn("entity " + entity.type + " has more than " + std::to_string(kMaxEntityBlocks) +
                     " blocks: the first " + std::to_string(kMaxEntityBlocks) + " kept");
                break;
            }
            record.blocks[record.blockCount++] = polygon->second;
        }
        // A declared type writes the declaration's name. Otherwise the raw type string is used.
        record.SetType(entity.decl ? entity.decl->Name() : std::string_view(entity.type));
        record.params = EncodeForMap(entity);
        data.entities.push_back(std::move(record));
    }
    // The game follows the entity of type "player": without one it shows a black screen that only
    // Escape answers.
    const bool hasPlayer = std::any_of(data.entities.begin(), data.entities.end(),
                                       [](const SMapEntity& e) { return std::string_view(e.type) == "player"; });
    if (!hasPlayer)
    {
        Warn("the map has no player start (an entity of type player): the game would show only a black screen");
    }

    // If there is no ambient patch, the default rectangle is written.
    data.ambientRect = m_ambientRect.value_or(CRectI());
    data.viewpointHeight = m_lightHeight;
    // The atlas images are moved into the map data, so the compiler's copies must not be relied on
    // afterwards.
    data.lightmap = std::move(m_atlas);
    data.lightmap2 = std::move(m_lightVectors);
}
