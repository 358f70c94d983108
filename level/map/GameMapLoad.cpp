// Loading a compiled map into the game map, taking it apart again, and restarting it in place.
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/gui/Gui.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "core/render/VertexBufferResource.h"
#include "core/text/Text.h"
#include "level/campaign/MissionPack.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapRecord.h"
#include "level/map/LevelMaterial.h"
#include "level/map/MapData.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <cstring>
#include <string>

namespace
{
// Static level shapes: the friction every map block gets.
constexpr float kMapBlockFriction = 0.2f;

// Why a map file does not load, as the log line and the player's box both say it: the reader's fault.
std::string UnreadableMapReason(const std::string& why)
{
    // An empty reason and the reader's unopened marker give the same text. Any other reason is
    // quoted: why "bad header" becomes "It is no compiled map, or a damaged one: bad header.".
    if (why.empty() || why == kMapFileUnopened)
    {
        return "The file cannot be opened.";
    }
    return "It is no compiled map, or a damaged one: " + why + ".";
}

// Gives an empty string, never null, for a null entity or one without a type. Callers can pass it
// straight to strncmp and to printf's %s.
const char* TypeNameOf(const CEntity* entity)
{
    return entity && entity->m_type ? entity->m_type->m_name : "";
}

// A static body at centre (metres) with one polygon fixture of the points (world pixels, relative to
// the centre once scaled). Null, logged, when the physics refuses the polygon.
b2Body* CreateBlockBody(const CVec2* points, uint32_t count, const CVec2& centre, const b2Filter& filter, uintptr_t tag,
                        const char* what, size_t index)
{
    // Without a physics world there is no body. BuildEPolygon then keeps a null body, and the
    // solid-block loop lists nothing for that record.
    if (!g_B2World)
    {
        return nullptr;
    }
    // count must not exceed kMaxMapBlockPoints, the size of this array.
    b2Vec2 vertices[kMaxMapBlockPoints];
    for (uint32_t k = 0; k < count; ++k)
    {
        // Vertices are made relative to the centre and scaled to metres, and the body's position
        // carries the offset. With centre (100, 50), a point at (110, 50) becomes (10 *
        // kMetresPerPixel, 0).
        vertices[k].Set((points[k].x - centre.x) * kMetresPerPixel, (points[k].y - centre.y) * kMetresPerPixel);
    }
    b2PolygonShape shape;
    // A refused polygon leaves the block without collision and is only logged, so the load goes
    // on.
    if (!SetPolygonInOrder(&shape, vertices, static_cast<int>(count)))
    {
        LogPrintf("GMP: LOAD - %s %zu has no body: its polygon is not convex and clockwise on screen\n", what, index);
        return nullptr;
    }
    b2BodyDef bodyDef;
    // A default b2BodyDef is static, so the block never moves. Its origin is the centre, in
    // metres.
    bodyDef.position.Set(centre.x * kMetresPerPixel, centre.y * kMetresPerPixel);
    b2Body* body = g_B2World->CreateBody(&bodyDef);
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &shape;
    fixtureDef.friction = kMapBlockFriction;
    // Zero restitution keeps anything from bouncing off the level. Density does not matter for a
    // static body.
    fixtureDef.restitution = 0.0f;
    fixtureDef.density = 0.0f;
    fixtureDef.isSensor = false;
    fixtureDef.filter = filter;
    // The tag goes into the fixture's user data so that contact code can read it back: the
    // record's flags for solid blocks, the material or 0 for e-polygons.
    fixtureDef.userData.pointer = tag;
    body->CreateFixture(&fixtureDef);
    return body;
}

// This is the plain mean of the vertices, not the area centroid; it serves only as the body's
// origin. A count of zero returns (0, 0) instead of dividing by zero.
CVec2 MeanPoint(const CVec2* points, uint32_t count)
{
    CVec2 sum(0.0f, 0.0f);
    for (uint32_t k = 0; k < count; ++k)
    {
        sum = sum + points[k];
    }
    return count > 0 ? sum * (1.0f / static_cast<float>(count)) : sum;
}

// Text set names may hold only ASCII letters, digits, '_', '-' and '.'. A space or any non-ASCII
// character makes MapTextSetName refuse the name.
bool IsTextSetChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' ||
           c == L'.';
}
} // namespace

// Turns a map path into the name of its text table by dropping the directory and a ".gcm" suffix
// in any case. "maps\Level_2.GCM" gives "Level_2"; an empty result means the map has no text set.
std::wstring MapTextSetName(const std::wstring& path)
{
    // Both '/' and '\' count as separators, so paths in either style work.
    const size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.size() >= 4)
    {
        // Only the last four characters are lowercased, and only for ASCII letters. ".GcM" is
        // therefore removed, while "a.txt" stays "a.txt".
        std::wstring extension = name.substr(name.size() - 4);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
        if (extension == L".gcm")
        {
            name.resize(name.size() - 4);
        }
    }
    // "." and ".." pass the character check but are still refused. "maps/.gcm" leaves an empty
    // name, which is refused too.
    if (name.empty() || name == L"." || name == L".." || !std::all_of(name.begin(), name.end(), IsTextSetChar))
    {
        return std::wstring();
    }
    return name;
}

// Only a "reload" key does anything; any other parameters are ignored. The path is set before
// unloading, so UnloadMap's log already names the next map.
void CGameMap::SetParams(EntityParamMap* params)
{
    if (!params || params->find("reload") == params->end())
    {
        return;
    }
    // The next path is cut to kNextMapPathChars characters, in the same way in both reload routes.
    path = g_NextMapPath.substr(0, kNextMapPathChars);
    UnloadMap();
    LoadMap();
}

void CGameMap::ReloadFromNextPath()
{
    // Unloading comes first here, so the unload log still names the map that goes.
    UnloadMap();
    path = g_NextMapPath.substr(0, kNextMapPathChars);
    LoadMap();
}

void CGameMap::DrawLoadingScreen()
{
    // Without a renderer that can draw, the load simply goes on without a loading screen.
    if (!g_Renderer || !g_Renderer->CanDraw())
    {
        return;
    }
    // A single frame is drawn and ended before the file is read: a black clear and white text
    // inside a 640 x 480 camera.
    g_Renderer->Clear(0xFF000000u);
    SCamera camera;
    g_Renderer->SetCamera(camera);
    g_Renderer->DrawTextFormatted(nullptr, L"Loading...", 0xFFFFFFFFu, 6, 0.0f, 640.0f, 0.0f, 480.0f, 4.0f);
    g_Renderer->EndFrame();
}

// Undoes what LoadMapFile set up before the failure: the read data, the light grids and the text
// table. It then deletes what was kept for this map, marks the map for removal and opens the main
// menu with the reason.
void CGameMap::FailLoad(SMapData& data, const std::string& reason)
{
    LogPrintf("GMP: LOAD - failed: %ls%s%s\n", path.c_str(), reason.empty() ? "" : " - ", reason.c_str());
    data.Free();
    lightGrid.Free();
    lightGrid2.Free();
    if (!m_textSet.empty() && g_Text)
    {
        g_Text->RemoveTable(m_textSet);
    }
    m_textSet.clear();
    // What was kept for this map has no level to go to.
    while (!keepList.empty())
    {
        // Each kept entity leaves the list before it is deleted, so the list never holds a deleted
        // pointer. Without an entity manager the entities are only dropped from the list.
        CEntity* kept = keepList.front();
        keepList.erase(keepList.begin());
        if (g_EntityManager)
        {
            g_EntityManager->Delete(kept);
        }
    }
    // This flag also makes UnloadDeletesEntities true for any later unload.
    m_removePending = true;
    if (g_EntityManager)
    {
        // The menu tells the player why the game came back to it.
        EntityParamMap message{{kMsgKeyMessage, WideToNarrow(MapRefusalText(path, NarrowToWide(reason)))}};
        g_EntityManager->Create("main_menu", &message);
    }
}

void CGameMap::LoadMap()
{
    LoadMapFile(true);
}

// With createEntities false, records are only numbered: no entity is made, but e-polygons learn
// their owners' positions just as a full load would give them.
void CGameMap::LoadMapFile(bool createEntities)
{
    // A second load without an unload in between is refused. Only UnloadMap clears loaded.
    if (loaded)
    {
        LogPrintf("GMP: LOAD - Early break: load was not necessary\n");
        return;
    }
    LogPrintf("GMP: LOAD - Loading started - %ls\n", path.c_str());

    // Nodes of an earlier map or an earlier run of this one must not answer for this one.
    posNodes.clear();

    // The text table is attached before the file is read. A failed read must therefore remove it
    // again, which FailLoad does.
    m_textSet = MapTextSetName(path);
    if (m_textSet.empty())
    {
        LogPrintf("GMP: LOAD - No text set for the map name of %ls\n", path.c_str());
    }
    else if (g_Text)
    {
        g_Text->AddTable(m_textSet);
    }
    LogPrintf("GMP: LOAD - Local strings attached\n");

    DrawLoadingScreen();

    // data holds the whole file only during this call. Every exit frees it, either through
    // FailLoad or at the end.
    SMapData data;
    data.Clear();
    std::string why;
    if (!ReadCompiledMap(path, data, &why))
    {
        FailLoad(data, UnreadableMapReason(why));
        return;
    }
    LogPrintf("GMP: LOAD - Map file loaded\n");

    // Grids: zero but for the ambient patch, which also gives the ambient colour and coordinate.
    const int32_t width = data.lightmap.Width();
    const int32_t height = data.lightmap.Height();
    lightGrid.Alloc(width, height);
    lightGrid2.Alloc(data.lightmap2.Width(), data.lightmap2.Height());
    const CRectI ambientRect = data.ambientRect;
    // These defaults stay when the lightmap is empty.
    ambientColour = CColorF(1.0f, 0.0f, 0.0f, 0.0f);
    ambientUV = CVec2(0.0f, 0.0f);
    if (width > 0 && height > 0)
    {
        // Only the ambient rectangle is copied into the otherwise zero grids. Its top-left texel
        // becomes ambientColour. ambientUV is the rectangle's centre in texture coordinates: with
        // x1 0, x2 8 and width 64, u is 4 / 64 = 0.0625.
        CImageF4 ambient;
        ambient.FromImageRGBA(data.lightmap, ambientRect);
        CImageF4 ambient2;
        ambient2.CopyRect(data.lightmap2, ambientRect);
        if (ambient.Width() > 0 && ambient.Height() > 0)
        {
            ambientColour = *ambient.PixelAddress(0, 0);
        }
        ambient.Blit(lightGrid, ambientRect.x1, ambientRect.y1);
        ambient2.Blit(lightGrid2, ambientRect.x1, ambientRect.y1);
        ambientUV = CVec2(static_cast<float>(ambientRect.x1 + ambientRect.x2) * 0.5f / static_cast<float>(width),
                          static_cast<float>(ambientRect.y1 + ambientRect.y2) * 0.5f / static_cast<float>(height));
    }
    viewpointHeight = data.viewpointHeight;
    LogPrintf("GMP: LOAD - Lightmap processor initialized\n");

    size_t vertexTotal = 0;
    for (const SMapSurface& surface : data.surfaces)
    {
        // Each triangle takes three vertices, so the one buffer is sized for every surface's
        // triangles. The count is clamped to what uint32_t can hold.
        vertexTotal += surface.triangles.size() * 3;
    }
    if (g_Renderer && vertexTotal > 0)
    {
        SVertexBufferDesc desc;
        // The buffer is static and write-only, filled once through the lock below.
        desc.loadNow = 1;
        desc.format = kLevelVertexFormat;
        desc.dynamic = 0;
        desc.writeOnly = 1;
        desc.vertexCount = static_cast<uint32_t>(std::min<size_t>(vertexTotal, UINT32_MAX));
        g_Renderer->CreateResource(desc, kResourceVertexBuffer, staticVB);
    }
    LogPrintf("GMP: LOAD - Static VB created\n");

    if (g_Renderer && width > 0 && height > 0)
    {
        for (CResource** texture : {&lightmapTexture, &lightmapTexture2})
        {
            STextureDesc desc;
            desc.loadNow = 1;
            desc.textureFlags = kTextureBlank;
            desc.width = static_cast<uint32_t>(width);
            desc.height = static_cast<uint32_t>(height);
            desc.formatCode = kTextureFormatA8R8G8B8;
            desc.mipLevels = 1;
            g_Renderer->CreateResource(desc, kResourceTexture, *texture);
        }
    }
    // These are CPU copies of the lightmap texels, one uint32_t each, zeroed and sized width times
    // height.
    lightmapTexels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    lightmapTexels2.assign(lightmapTexels.size(), 0u);
    LogPrintf("GMP: LOAD - Lightmap initialized\n");

    SLevelVertex* vertices = nullptr;
    // The buffer is locked only when the resource really is a vertex buffer. If creation or
    // locking fails, vertices stays null: the loop still counts vertices, so groups get the same
    // ranges, but nothing is written.
    auto* buffer = staticVB && staticVB->GetKind() == kResourceVertexBuffer
                       ? static_cast<CVertexBufferResource*>(staticVB)
                       : nullptr;
    void* locked = nullptr;
    if (buffer && buffer->Lock(&locked, false))
    {
        vertices = static_cast<SLevelVertex*>(locked);
    }
    LogPrintf("GMP: LOAD - Started processing map data\n");

    // Render blocks, each with its surfaces grouped by texture pair in order of first appearance.
    LogPrintf("GMP: LOAD - RenderBlocks: %d\n", static_cast<int>(data.renderBlocks.size()));
    // Surfaces are sorted into buckets by their region index, which names the render block they
    // belong to.
    std::vector<std::vector<size_t>> surfacesOfRegion(data.renderBlocks.size());
    for (size_t i = 0; i < data.surfaces.size(); ++i)
    {
        surfacesOfRegion[data.surfaces[i].region].push_back(i);
    }
    // Clamping to at least 1 keeps the lightmap coordinates below from dividing by zero when there
    // is no lightmap.
    const float lightmapWidth = static_cast<float>(std::max(width, 1));
    const float lightmapHeight = static_cast<float>(std::max(height, 1));
    // One running counter spans all blocks, so each group's firstVertex is its offset into the
    // single shared buffer.
    int32_t vertexCounter = 0;
    for (size_t r = 0; r < data.renderBlocks.size(); ++r)
    {
        const SMapRenderBlock& record = data.renderBlocks[r];
        auto block = std::make_unique<SGameMapRenderBlock>();
        block->rect = record.rect;
        block->texRect = record.lightmapRect.texRect;
        block->worldRect = record.lightmapRect.worldRect;
        block->baseImage.FromImageRGBA(data.lightmap, block->texRect);
        block->baseImage2.CopyRect(data.lightmap2, block->texRect);
        // The block's index is its place in renderBlocks at the moment it is added.
        block->index = static_cast<int32_t>(renderBlocks.size());
        block->dirty = 1;

        const std::vector<size_t>& own = surfacesOfRegion[r];
        // Grouping follows the order in which texture pairs first appear. Surfaces A(t1), B(t2),
        // C(t1) give groups [A, C] then [B], so vertices that share textures sit next to each
        // other.
        std::vector<bool> used(own.size(), false);
        for (size_t j = 0; j < own.size(); ++j)
        {
            if (used[j])
            {
                continue;
            }
            const SMapSurface& first = data.surfaces[own[j]];
            SGameMapSurfaceGroup group;
            group.texture1 = LoadLevelTexture(first.texture1);
            group.texture2 = LoadLevelTexture(first.texture2);
            group.firstVertex = vertexCounter;
            for (size_t k = j; k < own.size(); ++k)
            {
                const SMapSurface& surface = data.surfaces[own[k]];
                if (used[k] || surface.texture1 != first.texture1 || surface.texture2 != first.texture2)
                {
                    continue;
                }
                used[k] = true;
                // Solid and ambient-only surfaces all sample the centre of the ambient patch, so
                // light pieces blitted into render blocks never reach them.
                const bool ambientOnly = (surface.flags & (kBlockSolid | kBlockAmbientOnly)) != 0;
                for (size_t t = 0; t < surface.triangles.size(); ++t)
                {
                    for (int c = 0; c < 3; ++c)
                    {
                        const CVec2& corner = surface.triangles[t].corners[c];
                        const CVec2& tex = surface.texTriangles[t].corners[c];
                        SLevelVertex vertex;
                        vertex.x = corner.x;
                        vertex.y = corner.y;
                        vertex.u = tex.x;
                        vertex.v = tex.y;
                        if (ambientOnly)
                        {
                            vertex.lu = ambientUV.x;
                            vertex.lv = ambientUV.y;
                        }
                        else
                        {
                            const CRect& world = block->worldRect;
                            const CRectI& texels = block->texRect;
                            // Other surfaces map the corner's place inside the block's world rect
                            // onto its texel rect. With world x1 0 and width 100, a corner at x 25
                            // gives s = 0.25; with texel x1 32, width 16 and a lightmap 128 wide,
                            // lu = (32 + 4) / 128 = 0.28125.
                            const float s = (corner.x - world.x1) / world.Width();
                            const float tt = (corner.y - world.y1) / world.Height();
                            vertex.lu = (static_cast<float>(texels.x1) + s * static_cast<float>(texels.Width())) /
                                        lightmapWidth;
                            vertex.lv = (static_cast<float>(texels.y1) + tt * static_cast<float>(texels.Height())) /
                                        lightmapHeight;
                        }
                        // The write is bounded by vertexTotal, but the counter advances either way
                        // so group ranges stay consistent.
                        if (vertices && static_cast<size_t>(vertexCounter) < vertexTotal)
                        {
                            vertices[vertexCounter] = vertex;
                        }
                        ++vertexCounter;
                    }
                }
            }
            group.vertexCount = vertexCounter - group.firstVertex;
            block->groups.push_back(group);
        }
        renderBlocks.push_back(std::move(block));
    }
    if (vertices)
    {
        buffer->Unlock();
    }
    // The block index is rebuilt only once every render block is in place.
    RebuildBlockIndex();

    LogPrintf("GMP: LOAD - SolidBlocks: %d\n", static_cast<int>(data.solidBlocks.size()));
    for (size_t i = 0; i < data.solidBlocks.size(); ++i)
    {
        const SMapSolidBlock& record = data.solidBlocks[i];
        b2Filter filter;
        // Every solid block is in category 1 and collides with all categories.
        filter.categoryBits = 0x0001;
        filter.maskBits = 0xFFFF;
        filter.groupIndex = 0;
        // A record with zero flags is tagged 1, so a solid block's tag is never 0. Zero is left
        // for the non-solid e-polygons.
        const uintptr_t tag = record.flags != 0 ? record.flags : 1;
        const CVec2 centre = MeanPoint(record.points.data(), record.pointCount);
        if (b2Body* body =
                CreateBlockBody(record.points.data(), record.pointCount, centre, filter, tag, "solid block", i))
        {
            // Only blocks that got a body are listed, so positions in solidBodies need not match
            // record indices.
            solidBodies.push_back(body);
        }
    }

    LogPrintf("GMP: LOAD - EPolygons: %d\n", static_cast<int>(data.ePolygons.size()));
    for (size_t i = 0; i < data.ePolygons.size(); ++i)
    {
        // Each record gets an entry even when its body is null. This keeps e-polygon indices equal
        // to the record indices that entity records use in blocks.
        ePolygons.push_back(BuildEPolygon(data.ePolygons[i], i));
    }

    std::vector<SCreatedRecord> created;
    CreateEntities(data, createEntities ? EEntityRecords::ReuseKept : EEntityRecords::NumberOnly, created);
    // Lights come after entities because they bind to the table of created records.
    CreateLights(data, created);

    LogPrintf("GMP: LOAD - Map data loaded\n");
    Precache();
    LogPrintf("GMP: LOAD - Precache finished\n");
    // The lightmap is filled before loaded is set; data is freed only after it is no longer
    // needed.
    UpdateLightmap(1);
    loaded = 1;
    LogPrintf("GMP: LOAD - Loading finished\n");
    data.Free();
}

std::unique_ptr<SGameMapEPolygon> CGameMap::BuildEPolygon(const SMapEPolygon& record, size_t index)
{
    auto polygon = std::make_unique<SGameMapEPolygon>();
    // The point count is clamped to kMaxMapBlockPoints, the size of CreateBlockBody's vertex array
    // and of the loop over localPoints below.
    polygon->pointCount = std::min(record.pointCount, kMaxMapBlockPoints);
    polygon->points = record.points;
    polygon->texCoords = record.texCoords;
    polygon->flags = record.flags;
    polygon->texture1 = LoadLevelTexture(record.texture1);
    polygon->texture2 = LoadLevelTexture(record.texture2);

    const CVec2 centre = MeanPoint(polygon->points.data(), polygon->pointCount);
    for (uint32_t k = 0; k < polygon->pointCount; ++k)
    {
        // localPoints use the same frame as the fixture: metres, relative to the centre.
        polygon->localPoints[k] = (polygon->points[k] - centre) * kMetresPerPixel;
    }
    // A solid e-polygon collides like the level and carries its material; any other collides with
    // nothing of the level's static shapes.
    b2Filter filter;
    filter.categoryBits = 0x0001;
    uintptr_t tag = 0;
    if (record.flags & kBlockSolid)
    {
        filter.maskBits = 0xFFFF;
        filter.groupIndex = 0;
        // The material is the high 16 bits of the flags. A high half of 3 gives tag 3; a high half
        // of 0 gives tag 1, so a solid e-polygon's tag is never 0.
        const uint32_t material = record.flags >> 16;
        tag = material != 0 ? material : 1;
    }
    else
    {
        // The mask 0xFFFE leaves out category 1, the one every solid block and solid e-polygon
        // uses. A non-solid e-polygon therefore never touches them.
        filter.maskBits = 0xFFFE;
        filter.groupIndex = kLimbGroup;
    }
    polygon->body =
        CreateBlockBody(polygon->points.data(), polygon->pointCount, centre, filter, tag, "e-polygon", index);
    // prevXForm starts at the creation pose: the centre in metres with angle 0.
    polygon->prevXForm = SPhysicsTransform::FromAngle(centre * kMetresPerPixel, 0.0f);
    return polygon;
}

// The type field may fill its array with no terminator. It is copied into a zeroed buffer one byte
// larger before the lookup, and only registered types are numbered.
bool IsNumberedMapEntity(const SMapEntity& entity)
{
    char type[sizeof(entity.type) + 1] = {};
    std::memcpy(type, entity.type, sizeof(entity.type));
    return FindEntityType(type) != nullptr;
}

void CGameMap::CreateEntities(const SMapData& data, EEntityRecords mode, std::vector<SCreatedRecord>& created)
{
    LogPrintf("GMP: LOAD - Entities: %d\n", static_cast<int>(data.entities.size()));
    // created gets one slot per record. Records that are skipped keep a default-constructed slot.
    created.assign(data.entities.size(), SCreatedRecord());
    const bool reuseKept = mode == EEntityRecords::ReuseKept;
    // One numbering whether the entities are created or only numbered: a record's position counts
    // the records before it whose type exists. What creating an entity does to the list (one that
    // lists others, one that refuses to be made) moves nothing, so the entities of a saved game find
    // the blocks and lights they had.
    int32_t numbered = 0;
    for (size_t n = 0; n < data.entities.size(); ++n)
    {
        const SMapEntity& record = data.entities[n];
        char type[sizeof(record.type) + 1] = {};
        std::memcpy(type, record.type, sizeof(record.type));
        // For records typed [known, unknown, known], the positions are 0, -1 and 1.
        const int32_t position = IsNumberedMapEntity(record) ? numbered++ : -1;
        if (mode == EEntityRecords::NumberOnly)
        {
            if (position < 0)
            {
                continue;
            }
            // Block lists are capped at kMaxEntityBlocks in every mode.
            for (uint32_t b = 0; b < record.blockCount && b < kMaxEntityBlocks; ++b)
            {
                ePolygons[record.blocks[b]]->owners.push_back(position);
            }
            created[n].position = position;
            continue;
        }
        // Text never carries an engine message: the decoder drops "__" keys.
        EntityParamMap params;
        DecodeEntityParams(record.params, params);
        if (reuseKept && !keepList.empty())
        {
            if (record.params.empty())
            {
                plat::ShowMessageBox(L"STRING", L"!");
            }
            else if (params.empty())
            {
                plat::ShowMessageBox(L"PARAMS", L"!");
            }
        }

        CEntity* entity = nullptr;
        if (reuseKept)
        {
            // A kept entity is reused when its type name matches over 32 characters. The first
            // match is taken and leaves keepList, so each kept entity serves one record; it gets
            // this record's parameters instead of being created anew.
            const auto kept =
                std::find_if(keepList.begin(), keepList.end(),
                             [&type](const CEntity* e) { return std::strncmp(TypeNameOf(e), type, 32) == 0; });
            if (kept != keepList.end())
            {
                entity = *kept;
                keepList.erase(kept);
                entity->SetParams(&params);
            }
        }
        if (!entity && g_EntityManager)
        {
            entity = g_EntityManager->Create(type, &params);
        }
        // An entity of an unnumbered type may still be created, but it gets no enum message, no
        // blocks and no place in the list.
        if (!entity || position < 0)
        {
            continue;
        }

        EntityParamMap enumMessage;
        // The position is sent before the block messages, so the entity knows its map position
        // when it receives them.
        enumMessage[kMsgKeyEnum] = std::to_string(position);
        entity->SetParams(&enumMessage);
        for (uint32_t b = 0; b < record.blockCount && b < kMaxEntityBlocks; ++b)
        {
            SGameMapEPolygon& polygon = *ePolygons[record.blocks[b]];
            polygon.owners.push_back(position);
            SGameMapBlockInfo info;
            info.body = polygon.body;
            info.flags = &polygon.flags;
            // The reference pairs the polygon with the current m_blockLife.
            // DestroyEPolygonsAndLights replaces that value whenever the polygons go.
            info.ref = CMapBlockRef(&polygon, m_blockLife);
            // The block info carries the record's texture names, not the loaded texture handles.
            info.texture1 = data.ePolygons[record.blocks[b]].texture1;
            info.texture2 = data.ePolygons[record.blocks[b]].texture2;
            info.map = this;
            EntityParamMap blockMessage = MakeBlockMessage(&info);
            entity->SetParams(&blockMessage);
        }
        // An entity that listed itself while it was being created keeps its place in the list.
        AddEntity(entity);
        created[n].position = position;
        created[n].entity = entity;
    }
}

void CGameMap::CreateLights(const SMapData& data, const std::vector<SCreatedRecord>& created)
{
    LogPrintf("GMP: LOAD - Lights: %d\n", static_cast<int>(data.lights.size()));
    for (const SMapLight& record : data.lights)
    {
        auto light = std::make_unique<SGameMapLight>();
        light->state = 1;
        light->prevState = 0;
        // Bound through the table of created records: a skipped record leaves its light unbound
        // instead of moving every later light onto the wrong entity.
        const SCreatedRecord bound =
            record.entityIndex < created.size() ? created[record.entityIndex] : SCreatedRecord();
        light->entityIndex = bound.position;
        light->handle.owner = light.get();
        light->handle.kind = record.kind;
        light->handle.x = record.x;
        light->handle.y = record.y;
        light->handle.dirX = record.dirX;
        light->handle.dirY = record.dirY;
        light->handle.radius = record.radius;
        light->handle.size = record.size;
        light->handle.colour = record.colour;
        for (const CMapLightmapRect& rect : record.rects)
        {
            SLightPiece piece;
            piece.image.FromImageRGBA(data.lightmap, rect.texRect);
            piece.image2.CopyRect(data.lightmap2, rect.texRect);
            // rect.region indexes renderBlocks. The piece is drawn into that block's texel rect.
            piece.targetRect = renderBlocks[rect.region]->texRect;
            piece.block = static_cast<int32_t>(rect.region);
            light->pieces.push_back(std::move(piece));
        }
        // Only while it lives: creating a later entity may have deleted it (it then left the list).
        if (bound.entity && m_listed.contains(bound.entity))
        {
            EntityParamMap message = MakeLightMessage(&light->handle);
            bound.entity->SetParams(&message);
        }
        lights.push_back(std::move(light));
    }
}

// Touches the textures of every surface group and every e-polygon, then calls Precache on each
// listed entity, logging before and after each one.
void CGameMap::Precache()
{
    LogPrintf("GMP: PRECACHE - Started loading block data\n");
    for (const std::unique_ptr<SGameMapRenderBlock>& block : renderBlocks)
    {
        for (const SGameMapSurfaceGroup& group : block->groups)
        {
            TouchTexture(group.texture1);
            TouchTexture(group.texture2);
        }
    }
    LogPrintf("GMP: PRECACHE - Loaded block data\n");
    for (const std::unique_ptr<SGameMapEPolygon>& polygon : ePolygons)
    {
        TouchTexture(polygon->texture1);
        TouchTexture(polygon->texture2);
    }
    LogPrintf("GMP: PRECACHE - Loaded e_block data\n");
    for (size_t i = 0; i < entities.size(); ++i)
    {
        CEntity* entity = entities[i];
        LogPrintf("GMP: PRECACHE - Will precache %d. entity \"%s\" named \"%.32s\"\n", static_cast<int>(i),
                  TypeNameOf(entity), entity->m_name);
        entity->Precache();
        LogPrintf("GMP: PRECACHE - Entity %d of %d precached\n", static_cast<int>(i),
                  static_cast<int>(entities.size()));
    }
}

bool CGameMap::UnloadDeletesEntities() const
{
    // The restart button counts only while the menu is shown and the GUI reports a click on it.
    const bool restartClicked =
        IsMenuShown() && g_Gui && restartButton && g_Gui->HasEvent(kGuiEventClicked, restartButton);
    // Any of these conditions makes UnloadMap delete the level's entities. A plain unload while
    // the mission runs, with no reload, removal or map change pending, leaves them alone.
    return restartClicked || m_removePending || reloadCountdown > 0.0f || missionState != 0 || m_changingMap;
}

void CGameMap::DestroyEPolygonsAndLights()
{
    ePolygons.clear();
    lights.clear();
    // A new m_blockLife means that references taken from now on get a value distinct from those
    // taken for the destroyed polygons.
    m_blockLife = std::make_shared<const int>(0);
}

void CGameMap::UnloadMap()
{
    if (!loaded)
    {
        LogPrintf("GMP: UNLOAD - Early break: unload was not necessary\n");
        return;
    }
    LogPrintf("GMP: UNLOAD - Unloading started: %ls\n", path.c_str());

    if (UnloadDeletesEntities())
    {
        // What survives into the next map lets go of this one first.
        for (CEntity* kept : std::vector<CEntity*>(keepList))
        {
            // One that an earlier one's message deleted is no longer kept.
            if (IsKept(kept))
            {
                EntityParamMap message;
                message[kMsgKeyMapUnload] = "";
                kept->SetParams(&message);
            }
        }
        DeleteLevelEntities(true);
        LogPrintf("GMP: UNLOAD - Entities destroyed\n");
    }

    lightGrid.Free();
    lightGrid2.Free();
    lightmapTexels.clear();
    lightmapTexels.shrink_to_fit();
    lightmapTexels2.clear();
    lightmapTexels2.shrink_to_fit();
    if (g_Renderer)
    {
        // Each resource is released only if it was created. All three are then nulled, so a later
        // unload releases nothing a second time.
        for (CResource** resource : {&staticVB, &lightmapTexture, &lightmapTexture2})
        {
            if (*resource)
            {
                g_Renderer->ReleaseResource(*resource);
            }
        }
    }
    staticVB = lightmapTexture = lightmapTexture2 = nullptr;
    LogPrintf("GMP: UNLOAD - Lightmap and VB destroyed\n");

    renderBlocks.clear();
    // renderBlocks is cleared first, so the rebuilt index is empty.
    RebuildBlockIndex();
    DestroyEPolygonsAndLights();
    LogPrintf("GMP: UNLOAD - Regions / Blocks / Lights destroyed\n");

    if (g_B2World)
    {
        for (b2Body* body : solidBodies)
        {
            g_B2World->DestroyBody(body);
        }
    }
    solidBodies.clear();
    // Clearing loaded here is what lets the next LoadMapFile run.
    loaded = 0;
    LogPrintf("GMP: UNLOAD - Physical bodies destroyed\n");

    if (!m_textSet.empty() && g_Text)
    {
        g_Text->RemoveTable(m_textSet);
    }
    m_textSet.clear();
    // A saved game asked for in the level that goes (its scripts' ending callbacks included) would
    // not be of that level.
    m_saveRequested = false;
    LogPrintf("GMP: UNLOAD - Finished\n");
}

void CGameMap::RestartInPlace()
{
    if (!loaded)
    {
        return;
    }
    DeleteLevelEntities(false);
    DestroyEPolygonsAndLights();
    posNodes.clear();

    SMapData data;
    data.Clear();
    std::string why;
    const bool read = ReadCompiledMap(path, data, &why);
    // The file must still fit the geometry that stays: the same lightmap and render blocks.
    bool fits = read && data.lightmap.Width() == lightGrid.Width() && data.lightmap.Height() == lightGrid.Height() &&
                data.renderBlocks.size() == renderBlocks.size();
    for (size_t i = 0; fits && i < renderBlocks.size(); ++i)
    {
        const CRectI& texels = data.renderBlocks[i].lightmapRect.texRect;
        const CRectI& kept = renderBlocks[i]->texRect;
        fits = texels.x1 == kept.x1 && texels.y1 == kept.y1 && texels.x2 == kept.x2 && texels.y2 == kept.y2;
    }
    if (!fits)
    {
        // m_changingMap is set only around this unload. It makes UnloadDeletesEntities true, so
        // the entities go along with the geometry.
        m_changingMap = true;
        UnloadMap();
        m_changingMap = false;
        // The reason says whether the file no longer fits or can no longer be read.
        FailLoad(data, read ? "The map file changed since it was loaded." : UnreadableMapReason(why));
        return;
    }
    for (size_t i = 0; i < data.ePolygons.size(); ++i)
    {
        ePolygons.push_back(BuildEPolygon(data.ePolygons[i], i));
    }
    std::vector<SCreatedRecord> created;
    // CreateNew neither reuses keepList nor only numbers: every record with a known type gets a
    // new entity.
    CreateEntities(data, EEntityRecords::CreateNew, created);
    CreateLights(data, created);
    UpdateLightmap(1);
    data.Free();
}
