// Every shipped map loaded in the running game holds exactly what its file says: the render blocks
// with their lighting pieces and their surfaces' vertices grouped by texture pair, a static body for
// each solid block, the e-polygons and lights, the light grids composed from the file's atlases, and
// both lightmap textures, read back from GL, holding the grids' texels.
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "core/render/VertexBufferResource.h"
#include "geometry/WorldScale.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Finds the maps to test: each .gcm file anywhere under the data folder's maps directory. Each is
// named relative to the data folder with forward slashes, so data/maps/town/a.gcm becomes
// "maps/town/a.gcm", the same name that opens the copy the test later makes in the working
// directory.
std::vector<std::string> ShippedMaps()
{
    std::vector<std::string> maps;
    for (const auto& entry : fs::recursive_directory_iterator(testing_support::DataDir() / "maps"))
    {
        if (entry.path().extension() == ".gcm")
        {
            maps.push_back(fs::relative(entry.path(), testing_support::DataDir()).generic_string());
        }
    }
    // Directory iteration order is unspecified, so sorting gives the same order, and the same
    // trace names, on every run.
    std::sort(maps.begin(), maps.end());
    return maps;
}

// The float image of a rectangle of the colour atlas, and of the second atlas.
CImageF4 ColourArea(const SMapData& data, const CRectI& r)
{
    // Copies the rectangle's texels from the packed colour atlas into a float image of the same
    // size, converting each with FromARGB; pixel (x, y) of the result is atlas pixel (r.x1 + x,
    // r.y1 + y).
    CImageF4 image;
    image.Alloc(r.Width(), r.Height());
    for (int y = 0; y < r.Height(); ++y)
    {
        for (int x = 0; x < r.Width(); ++x)
        {
            *image.PixelAddress(x, y) = CColorF::FromARGB(*data.lightmap.PixelAddress(r.x1 + x, r.y1 + y));
        }
    }
    return image;
}

// Same walk over the second atlas, whose texels are assigned as they are, without the FromARGB
// conversion.
CImageF4 SecondArea(const SMapData& data, const CRectI& r)
{
    CImageF4 image;
    image.Alloc(r.Width(), r.Height());
    for (int y = 0; y < r.Height(); ++y)
    {
        for (int x = 0; x < r.Width(); ++x)
        {
            *image.PixelAddress(x, y) = *data.lightmap2.PixelAddress(r.x1 + x, r.y1 + y);
        }
    }
    return image;
}

// Exact comparison: sizes first, then the raw bytes. Any float that differs in its bits fails,
// even 0.0 against -0.0, and two empty images are equal.
bool SamePixels(const CImageF4& a, const CImageF4& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Data(), b.Data(), sizeof(CColorF) * static_cast<size_t>(a.Width()) * a.Height()) == 0;
}

// The grids after loading with every light on: zero but for the ambient patch, each render block's
// static lighting with the pieces of the lights that reach it added in light order.
std::pair<CImageF4, CImageF4> ExpectedGrids(const SMapData& data)
{
    CImageF4 grid;
    CImageF4 grid2;
    grid.Alloc(data.lightmap.Width(), data.lightmap.Height());
    grid2.Alloc(data.lightmap2.Width(), data.lightmap2.Height());
    // Copies a rectangle of both atlases into the grids with its top-left at to's corner, sized by
    // from. With add it accumulates, as the light pieces do; a plain placement overwrites, as the
    // base lighting does.
    auto place = [&](const CRectI& from, const CRectI& to, bool add)
    {
        for (int y = 0; y < from.Height(); ++y)
        {
            for (int x = 0; x < from.Width(); ++x)
            {
                const CColorF colour = CColorF::FromARGB(*data.lightmap.PixelAddress(from.x1 + x, from.y1 + y));
                const CColorF second = *data.lightmap2.PixelAddress(from.x1 + x, from.y1 + y);
                CColorF& g = *grid.PixelAddress(to.x1 + x, to.y1 + y);
                CColorF& g2 = *grid2.PixelAddress(to.x1 + x, to.y1 + y);
                if (add)
                {
                    g.Add(colour);
                    g2.Add(second);
                }
                else
                {
                    g = colour;
                    g2 = second;
                }
            }
        }
    };
    // An atlas with no width places no ambient patch, and the grids stay as large as that atlas.
    if (grid.Width() > 0)
    {
        place(data.ambientRect, data.ambientRect, false);
    }
    for (size_t b = 0; b < data.renderBlocks.size(); ++b)
    {
        const CRectI& target = data.renderBlocks[b].lightmapRect.texRect;
        // Each block's area is first overwritten with its own static lighting, then its light
        // pieces are added on top, lights in outer order and pieces in inner order. Float addition
        // is not associative and SamePixels compares bits, so this order must match the load's:
        // adding piece p1 then p2 can give different bits from p2 then p1.
        place(target, target, false);
        for (const SMapLight& light : data.lights)
        {
            for (const CMapLightmapRect& piece : light.rects)
            {
                // A piece's region is the index of the block it lights; pieces for other blocks
                // are skipped here and added when the loop reaches their block.
                if (piece.region == b)
                {
                    place(piece.texRect, target, true);
                }
            }
        }
    }
    return {std::move(grid), std::move(grid2)};
}

// Reads a texture back after flushing the renderer's device, as one 32-bit value per texel, width
// times height of them.
std::vector<uint32_t> Download(CResource* texture)
{
    const plat::GlTexture* gl = static_cast<CTextureResource*>(texture)->GetTexture();
    std::vector<uint32_t> texels(static_cast<size_t>(gl->Width()) * gl->Height());
    g_Renderer->GetDevice().Flush();
    gl->Download(0, texels.data());
    return texels;
}

// A null texture gives an empty path, so a group or polygon without a texture matches an empty
// name in the file.
std::wstring PathOf(CResource* texture)
{
    return texture ? static_cast<CTextureResource*>(texture)->GetPath() : std::wstring();
}

// One expected group: the texture pair and the vertices its surfaces give, in file order.
struct SExpectedGroup
{
    std::wstring texture1;
    std::wstring texture2;
    std::vector<SLevelVertex> vertices;
};

// Rebuilds a block's groups from the file. Its surfaces are grouped by texture pair in order of
// first appearance. Each triangle gives three vertices in corner order, with position and texture
// coordinates from the file and lightmap coordinates from the block.
std::vector<SExpectedGroup> ExpectedGroups(const SMapData& data, size_t region, const CVec2& ambientUV)
{
    const SMapRenderBlock& block = data.renderBlocks[region];
    const CRect& world = block.lightmapRect.worldRect;
    const CRectI& texels = block.lightmapRect.texRect;
    const float width = static_cast<float>(data.lightmap.Width());
    const float height = static_cast<float>(data.lightmap.Height());
    std::vector<SExpectedGroup> groups;
    for (const SMapSurface& surface : data.surfaces)
    {
        if (surface.region != region)
        {
            continue;
        }
        // A linear search keeps groups in first-appearance order and sends a later surface with a
        // known pair to its earlier group. Surfaces A(t1), B(t2), C(t1) give group t1 with A then
        // C, and group t2 with B.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const SExpectedGroup& g)
                                  { return g.texture1 == surface.texture1 && g.texture2 == surface.texture2; });
        if (group == groups.end())
        {
            groups.push_back({surface.texture1, surface.texture2, {}});
            // The iterator is taken again after push_back, which may reallocate and so invalidate
            // the one find_if returned.
            group = groups.end() - 1;
        }
        // Either flag makes every vertex of the surface use the map's ambient UV instead of a
        // place in the block's lighting.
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
                vertex.lu = ambientUV.x;
                vertex.lv = ambientUV.y;
                if (!ambientOnly)
                {
                    // Maps the corner's place in the block's world rectangle onto its texel
                    // rectangle, then divides by the atlas size. For example, world x1 0 and width
                    // 256 with corner.x 64 give s 0.25; texels x1 32 and width 64 then give 32 +
                    // 16 = 48; an atlas 512 wide gives lu 0.09375.
                    const float s = (corner.x - world.x1) / world.Width();
                    const float tt = (corner.y - world.y1) / world.Height();
                    vertex.lu = (static_cast<float>(texels.x1) + s * static_cast<float>(texels.Width())) / width;
                    vertex.lv = (static_cast<float>(texels.y1) + tt * static_cast<float>(texels.Height())) / height;
                }
                group->vertices.push_back(vertex);
            }
        }
    }
    return groups;
}
} // namespace

TEST(ShippedMapLoad, EveryMapLoadsWhatItsFileHolds)
{
    const std::vector<std::string> maps = ShippedMaps();
    // At least nine maps must be found, so a data folder with none cannot let the loop pass having
    // checked nothing.
    ASSERT_GE(maps.size(), 9u);
    for (const std::string& name : maps)
    {
        SCOPED_TRACE(name);
        // A new app for each map, with the data folders copied into the working directory, since
        // the map is started by its relative name.
        map_test::CMapApp app;
        for (const char* folder : {"maps", "textures", "player", "sound"})
        {
            fs::copy(testing_support::DataDir() / folder, folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        SMapData data;
        // The file is read on its own to give what the load is expected to hold; StartMap then
        // loads the same name into the game.
        ASSERT_TRUE(ReadCompiledMap(NarrowToWide(name), data));
        CGameMap* map = app.StartMap(NarrowToWide(name));
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->IsLoaded());
        CGameMapTestAccess access(map);

        // Render blocks, their lighting pieces, and their groups' vertices in the static buffer.
        const auto& blocks = map->GetRenderBlocks();
        ASSERT_EQ(blocks.size(), data.renderBlocks.size());
        auto* buffer = static_cast<CVertexBufferResource*>(access.StaticVB());
        ASSERT_NE(buffer, nullptr);
        void* locked = nullptr;
        ASSERT_TRUE(buffer->Lock(&locked, false));
        const auto* vertices = static_cast<const SLevelVertex*>(locked);
        // Groups must lie back to back in the buffer in block then group order. If block 0 has
        // groups of 6 and 3 vertices, they start at 0 and 6, and block 1's first group starts at
        // 9.
        int32_t nextVertex = 0;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const SGameMapRenderBlock& block = *blocks[b];
            const SMapRenderBlock& record = data.renderBlocks[b];
            const CRectI& texRect = record.lightmapRect.texRect;
            EXPECT_EQ(block.index, static_cast<int32_t>(b));
            // Rects are compared byte for byte, so their floats must match bit for bit.
            EXPECT_EQ(std::memcmp(&block.rect, &record.rect, sizeof(CRect)), 0) << "block " << b;
            EXPECT_EQ(std::memcmp(&block.worldRect, &record.lightmapRect.worldRect, sizeof(CRect)), 0);
            EXPECT_TRUE(block.texRect.x1 == texRect.x1 && block.texRect.y1 == texRect.y1 &&
                        block.texRect.x2 == texRect.x2 && block.texRect.y2 == texRect.y2)
                << "block " << b;
            EXPECT_TRUE(SamePixels(block.baseImage, ColourArea(data, texRect))) << "block " << b;
            EXPECT_TRUE(SamePixels(block.baseImage2, SecondArea(data, texRect))) << "block " << b;
            EXPECT_EQ(block.dirty, 0);
            // The ambient UV comes from the loaded map, and the vertices of ambient-only surfaces
            // must carry it.
            const std::vector<SExpectedGroup> expected = ExpectedGroups(data, b, map->GetAmbientUV());
            ASSERT_EQ(block.groups.size(), expected.size()) << "block " << b;
            for (size_t g = 0; g < expected.size(); ++g)
            {
                const SGameMapSurfaceGroup& group = block.groups[g];
                EXPECT_EQ(PathOf(group.texture1), expected[g].texture1);
                EXPECT_EQ(PathOf(group.texture2), expected[g].texture2);
                ASSERT_EQ(group.firstVertex, nextVertex) << "block " << b << " group " << g;
                ASSERT_EQ(group.vertexCount, static_cast<int32_t>(expected[g].vertices.size()));
                EXPECT_EQ(std::memcmp(vertices + group.firstVertex, expected[g].vertices.data(),
                                      sizeof(SLevelVertex) * expected[g].vertices.size()),
                          0)
                    << "block " << b << " group " << g;
                nextVertex += group.vertexCount;
            }
        }
        // The buffer holds exactly the groups' vertices, none spare.
        EXPECT_EQ(static_cast<size_t>(nextVertex) * sizeof(SLevelVertex), buffer->GetBuffer()->Size());
        buffer->Unlock();

        // A static body for each solid block, at the mean of its points, tagged with its flags.
        const std::vector<b2Body*>& bodies = map->GetSolidBodies();
        ASSERT_EQ(bodies.size(), data.solidBlocks.size());
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const SMapSolidBlock& record = data.solidBlocks[i];
            CVec2 sum(0.0f, 0.0f);
            for (uint32_t k = 0; k < record.pointCount; ++k)
            {
                sum = sum + record.points[k];
            }
            // The mean of the file's points, summed in file order; the body must sit there
            // converted to metres, compared exactly. Points (0,0), (10,0), (10,10), (0,10) give
            // centre (5,5).
            const CVec2 centre = sum * (1.0f / static_cast<float>(record.pointCount));
            EXPECT_EQ(bodies[i]->GetType(), b2_staticBody);
            EXPECT_EQ(bodies[i]->GetPosition().x, centre.x * kMetresPerPixel) << "solid block " << i;
            EXPECT_EQ(bodies[i]->GetPosition().y, centre.y * kMetresPerPixel) << "solid block " << i;
            b2Fixture* fixture = bodies[i]->GetFixtureList();
            ASSERT_NE(fixture, nullptr);
            EXPECT_EQ(fixture->GetNext(), nullptr);
            // A fixture's user data holds the block's flags, or 1 when they are zero, so flags 0
            // give 1 and flags 4 give 4.
            EXPECT_EQ(fixture->GetUserData().pointer, record.flags != 0 ? record.flags : 1u);
            EXPECT_EQ(static_cast<const b2PolygonShape*>(fixture->GetShape())->m_count,
                      static_cast<int32>(record.pointCount));
        }

        // E-polygons and lights with their pieces.
        ASSERT_EQ(map->GetEPolygons().size(), data.ePolygons.size());
        for (size_t i = 0; i < data.ePolygons.size(); ++i)
        {
            const SGameMapEPolygon& polygon = *map->GetEPolygons()[i];
            EXPECT_EQ(polygon.pointCount, data.ePolygons[i].pointCount);
            EXPECT_EQ(polygon.flags, data.ePolygons[i].flags);
            EXPECT_EQ(PathOf(polygon.texture1), data.ePolygons[i].texture1);
            EXPECT_NE(polygon.body, nullptr);
        }
        ASSERT_EQ(map->GetLights().size(), data.lights.size());
        for (size_t i = 0; i < data.lights.size(); ++i)
        {
            const SGameMapLight& light = *map->GetLights()[i];
            // Each light keeps its pieces in file order, each naming the block it lights and
            // holding that rectangle of both atlases.
            ASSERT_EQ(light.pieces.size(), data.lights[i].rects.size());
            for (size_t p = 0; p < light.pieces.size(); ++p)
            {
                const CMapLightmapRect& rect = data.lights[i].rects[p];
                EXPECT_EQ(light.pieces[p].block, static_cast<int32_t>(rect.region));
                EXPECT_TRUE(SamePixels(light.pieces[p].image, ColourArea(data, rect.texRect)));
                EXPECT_TRUE(SamePixels(light.pieces[p].image2, SecondArea(data, rect.texRect)));
            }
        }

        // The grids as the load composes them, every light on.
        const auto [grid, grid2] = ExpectedGrids(data);
        EXPECT_TRUE(SamePixels(map->GetLightGrid(), grid));
        EXPECT_TRUE(SamePixels(access.LightGrid2(), grid2));

        // Both textures hold the grids' texels, read back from GL.
        const std::vector<uint32_t> colour = Download(map->GetLightmapTexture());
        const std::vector<uint32_t> second = Download(access.LightmapTexture2());
        // The colour texture is as large as the grid, and the second one as large as the colour
        // one.
        ASSERT_EQ(colour.size(), static_cast<size_t>(grid.Width()) * grid.Height());
        ASSERT_EQ(second.size(), colour.size());
        size_t wrong = 0;
        size_t wrong2 = 0;
        // Mismatches are counted rather than checked one by one, so a wrong texture gives one
        // failure, not one per texel. Each float texel goes through LightmapTexel or
        // LightmapTexel2 to the packed form the texture holds.
        for (size_t i = 0; i < colour.size(); ++i)
        {
            wrong += colour[i] != LightmapTexel(grid.Data()[i]);
            wrong2 += second[i] != LightmapTexel2(grid2.Data()[i]);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(wrong2, 0u);
        // The map's own copy of the colour texels equals what GL holds.
        EXPECT_EQ(access.LightmapTexels(), colour);
    }
}
