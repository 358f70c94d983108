// The compiled-map record of a compile: render blocks and surfaces, solid blocks, e-polygons,
// entities, lights and the map parameters.
#include "core/entity/EntityParams.h"
#include "level/map/MapData.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace compiler_test;

namespace
{
// The type is a fixed char array that may have no terminator, so strnlen stops at the array's
// size.
std::string TypeOf(const SMapEntity& entity)
{
    return std::string(entity.type, strnlen(entity.type, sizeof entity.type));
}

// Each triangle is turned back into a polygon, and ListArea sums their areas, so the test can
// check how much of a block a surface covers.
float SurfaceArea(const SMapSurface& surface)
{
    CPolygonList triangles;
    for (const SMapTriangle& t : surface.triangles)
    {
        triangles.push_back(CPolygon{t.corners[0], t.corners[1], t.corners[2]});
    }
    return ListArea(triangles);
}
} // namespace

// The box spans x 0 to 1500 and the regions are 700 wide, so it is cut at 700 and 1400, giving
// areas of 70000, 70000 and 10000.
TEST(CMapCompilerOutput, ASolidBlockAcrossThreeRegionsGivesThreeSurfacesAndOneSolidBlock)
{
    CTestMap map;
    map.Box({0, 600, 1500, 700}, kBlockSolid | kBlockMetal | kBlockAlphaBlend);
    const auto compiled = CompileToMemory(map);
    ASSERT_TRUE(compiled->laidOut);
    const SMapData& data = compiled->data;
    ASSERT_EQ(data.renderBlocks.size(), 3u);
    ASSERT_EQ(data.surfaces.size(), 3u);
    ASSERT_EQ(data.solidBlocks.size(), 1u);
    EXPECT_EQ(data.solidBlocks[0].pointCount, 4u);
    EXPECT_EQ(data.solidBlocks[0].points[2], CVec2(1500, 700));
    // The Solid-block record keeps only the material bit, shifted down by 16; Solid and AlphaBlend
    // do not appear in it.
    EXPECT_EQ(data.solidBlocks[0].flags, kBlockMetal >> 16);
    const float areas[] = {70000, 70000, 10000};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(data.renderBlocks[i].region, i);
        EXPECT_EQ(data.surfaces[i].region, i);
        EXPECT_EQ(data.surfaces[i].flags, kBlockSolid | kBlockMetal | kBlockAlphaBlend);
        EXPECT_EQ(data.surfaces[i].texTriangles.size(), data.surfaces[i].triangles.size());
        EXPECT_NEAR(SurfaceArea(data.surfaces[i]), areas[i], 1.0f) << i;
        EXPECT_EQ(data.renderBlocks[i].rect.x1, 700.0f * static_cast<float>(i));
    }
}

TEST(CMapCompilerOutput, ACoveredSolidBlockStillStandsInThePhysicsWorld)
{
    // A collision floor painted over by a decorative block: no piece of it is left to draw.
    CTestMap map;
    map.Box({0, 0, 1000, 400});
    map.Box({0, 400, 1000, 500}, kBlockSolid | kBlockConcrete);
    // This box covers the whole floor, from 0 to 1000 and 400 to 500, with room to spare, so no
    // part of the floor is left to draw.
    map.Box({-10, 390, 1010, 510});
    map.Box({100, 100, 200, 200}, kBlockSolid | kBlockWood); // visible: written in region order
    const auto compiled = CompileToMemory(map);
    ASSERT_TRUE(compiled->laidOut);
    const SMapData& data = compiled->data;
    ASSERT_EQ(data.solidBlocks.size(), 2u);
    // The visible wood block comes first and the covered concrete floor after it.
    EXPECT_EQ(data.solidBlocks[0].flags, kBlockWood >> 16);
    EXPECT_EQ(data.solidBlocks[1].flags, kBlockConcrete >> 16);
    EXPECT_EQ(data.solidBlocks[1].points[0], CVec2(0, 400));
    for (const SMapSurface& surface : data.surfaces)
    {
        EXPECT_NE(surface.flags, kBlockSolid | kBlockConcrete) << "the covered floor is not drawn";
    }
}

TEST(CMapCompilerOutput, EntitiesAndLightsAsTheGameCreatesThem)
{
    CTestMap map;
    map.Box({0, 0, 1000, 400});
    SEditorBlock* b1 = map.Box({10, 10, 20, 20});
    map.Box({30, 30, 40, 40});
    SEditorBlock* b3 = map.Box({50, 50, 60, 60});
    map.Entity("light_ambient", {{"color", "-1"}});
    map.Light("light", {100, 100}, 200, 0xFFFFFFFFu); // unnamed: baked only
    map.Entity("thing", {{"name", "door"}}, {b3, b1});
    map.Light("light", {800, 200}, 300, 0xFF00FF00u, "lamp", 12);
    map.Light("light_dir", {0, 0}, 50, 0xFF0000FFu, "sun", 16, {0.5f, 1.0f});
    map.Entity("player", {{"x", "5"}, {"y", "6"}, {"__block", "1234"}});
    // High quality without occlusion, with one thread.
    const auto compiled = CompileToMemory(map, false, true, 1, false);
    ASSERT_TRUE(compiled->laidOut);
    const SMapData& data = compiled->data;

    // E-polygons in document order; the entity names them by their positions there.
    ASSERT_EQ(data.ePolygons.size(), 2u);
    EXPECT_EQ(data.ePolygons[0].points[0], CVec2(10, 10));
    EXPECT_EQ(data.ePolygons[1].points[0], CVec2(50, 50));
    ASSERT_EQ(data.entities.size(), 4u);
    EXPECT_EQ(TypeOf(data.entities[0]), "thing");
    ASSERT_EQ(data.entities[0].blockCount, 2u);
    EXPECT_EQ(data.entities[0].blocks[0], 1u);
    EXPECT_EQ(data.entities[0].blocks[1], 0u);
    // Parameters are written as name#value pairs, each group starting and ending with ##.
    EXPECT_EQ(data.entities[0].params, "##name#door##");

    // Named lights: the light record first, naming the entity record that follows it.
    EXPECT_EQ(TypeOf(data.entities[1]), "light");
    EXPECT_EQ(TypeOf(data.entities[2]), "light_dir");
    ASSERT_EQ(data.lights.size(), 2u);
    const SMapLight& lamp = data.lights[0];
    // The kind is 1 for light and 2 for light_dir.
    EXPECT_EQ(lamp.kind, 1u);
    EXPECT_EQ(lamp.entityIndex, 1u);
    EXPECT_STREQ(lamp.name, "lamp");
    EXPECT_EQ(lamp.x, 800.0f);
    EXPECT_EQ(lamp.radius, 300.0f);
    EXPECT_EQ(lamp.size, 12.0f);
    EXPECT_EQ(lamp.colour, 0xFF00FF00u);
    ASSERT_EQ(lamp.rects.size(), 2u);
    for (uint32_t r = 0; r < 2; ++r)
    {
        EXPECT_EQ(lamp.rects[r].region, r);
        EXPECT_EQ(lamp.rects[r].worldRect.x1, data.renderBlocks[r].lightmapRect.worldRect.x1);
        EXPECT_EQ(lamp.rects[r].texRect.Width(), data.renderBlocks[r].lightmapRect.texRect.Width());
        // x1*10000+y1 acts as a key for the rect's corner: the light's rect matches the render
        // block's world rect and width but sits elsewhere in the atlas.
        EXPECT_NE(lamp.rects[r].texRect.x1 * 10000 + lamp.rects[r].texRect.y1,
                  data.renderBlocks[r].lightmapRect.texRect.x1 * 10000 + data.renderBlocks[r].lightmapRect.texRect.y1);
    }
    const SMapLight& sun = data.lights[1];
    EXPECT_EQ(sun.kind, 2u);
    EXPECT_EQ(sun.entityIndex, 2u);
    EXPECT_EQ(sun.dirX, 0.5f);
    EXPECT_EQ(sun.dirY, 1.0f);
    EXPECT_EQ(sun.rects.size(), 2u);

    // Engine message keys never reach the game from a map.
    EXPECT_EQ(TypeOf(data.entities[3]), "player");
    // __block is dropped, and dir#1 appears although the map never set it; the compile also writes
    // a viewpoint height of 80.
    EXPECT_EQ(data.entities[3].params, "##dir#1#x#5#y#6##");
    EXPECT_EQ(data.viewpointHeight, 80.0f);
}

TEST(CMapCompilerOutput, ADocumentWithoutBlocksWritesPlainEntities)
{
    CTestMap map;
    map.Entity("light_ambient", {{"color", "-1"}});
    map.Light("light", {100, 100}, 200, 0xFFFFFFFFu);
    map.Light("light", {100, 100}, 200, 0xFFFFFFFFu, "lamp");
    map.Entity("player");
    const auto compiled = CompileToMemory(map);
    ASSERT_TRUE(compiled->laidOut);
    const SMapData& data = compiled->data;
    EXPECT_TRUE(data.renderBlocks.empty());
    EXPECT_TRUE(data.surfaces.empty());
    // Without render blocks no light record is written; both lights remain plain entities, and
    // light_ambient is written as none.
    EXPECT_TRUE(data.lights.empty());
    ASSERT_EQ(data.entities.size(), 3u);
    EXPECT_EQ(TypeOf(data.entities[0]), "light");
    EXPECT_EQ(TypeOf(data.entities[1]), "light");
    EXPECT_EQ(TypeOf(data.entities[2]), "player");
    EXPECT_EQ(data.lightmap.Width(), 128);
    EXPECT_EQ(data.lightmap.Height(), 128);
    EXPECT_EQ(data.ambientRect.Width(), 2);
    EXPECT_EQ(data.ambientRect.Height(), 2);
    // Nothing gathered: the ambient fill stays black.
    EXPECT_EQ(*data.lightmap.PixelAddress(data.ambientRect.x1, data.ambientRect.y1), 0xFF000000u);
}

TEST(CMapCompilerOutput, AnEntityKeepsItsFirstEightBlocks)
{
    testing_support::ScopedTempDir dir;
    // Captures the compiler's log, so the warning about extra blocks can be found in its text.
    CLogCapture log;
    CTestMap map;
    map.Box({0, 0, 500, 500});
    std::vector<SEditorBlock*> blocks;
    for (int i = 0; i < 10; ++i)
    {
        blocks.push_back(map.Box({10.0f * i, 0, 10.0f * i + 5, 5}));
    }
    SEditorEntity* owner = map.Entity("thing", {{"name", "many"}});
    owner->attachedBlocks = blocks;
    const auto compiled = CompileToMemory(map);
    ASSERT_TRUE(compiled->laidOut);
    ASSERT_EQ(compiled->data.ePolygons.size(), 10u);
    const SMapEntity& record = compiled->data.entities.at(0);
    // Of the ten attached blocks only the first eight are written, at e-polygon positions 0 to 7.
    ASSERT_EQ(record.blockCount, 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(record.blocks[i], i);
    }
    EXPECT_NE(log.Text().find("LM: entity thing has more than 8 blocks"), std::string::npos);
}

TEST(CMapCompilerOutput, PiecePolygonsWithoutAreaGiveNoTriangles)
{
    CTestMap map;
    SEditorBlock* block = map.Box({0, 0, 100, 100});
    // The compiler's steps run by hand in their order (textures, bounds, region grid, layout,
    // bake, fill), so a piece can be placed in region 0 directly.
    CMapCompiler compiler;
    compiler.PrepareTextures(map.m_blocks, map.m_textureCache);
    compiler.m_bounds = {0, 0, 100, 100};
    compiler.BuildRegionGrid();
    SRegionPiece piece;
    piece.block = block;
    piece.polygons = {
        CPolygon{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, // a square
        CPolygon{{0, 0}, {100, 0}},                       // two vertices
        CPolygon{{0, 0}, {50, 0}, {100, 0}},              // no area
        CPolygon{{200, 0}, {200, 100}, {300, 100}},       // the other way round
    };
    compiler.m_regions[0].pieces.push_back(piece);
    ASSERT_TRUE(compiler.LayoutLightmaps());
    compiler.BakeLightmaps();
    SMapData data;
    compiler.FillMapData(map.Map(), data);
    ASSERT_EQ(data.surfaces.size(), 1u);
    // Only the square yields triangles. The reversed triangle would add 5000 to the area, yet the
    // count stays 2 and the area 10000.
    EXPECT_EQ(data.surfaces[0].triangles.size(), 2u);
    EXPECT_NEAR(SurfaceArea(data.surfaces[0]), 10000.0f, 0.5f);
}

TEST(CMapCompilerOutput, LowQualityHalvesTheLightmapAndOcclusionChangesNoLayout)
{
    CTestMap map;
    map.Box({0, 0, 1000, 500});
    map.Box({100, 400, 900, 500}, kBlockSolid);
    map.Light("light", {500, 200}, 400, 0xFFFFFFFFu, "lamp");
    const auto high = CompileToMemory(map, false, true, 1, false);
    const auto low = CompileToMemory(map, true, true, 1, false);
    const auto lowNoOcclusion = CompileToMemory(map, true, false, 1, false);
    ASSERT_TRUE(high->laidOut && low->laidOut && lowNoOcclusion->laidOut);
    ASSERT_EQ(high->data.renderBlocks.size(), low->data.renderBlocks.size());
    for (size_t i = 0; i < high->data.renderBlocks.size(); ++i)
    {
        const CRectI& h = high->data.renderBlocks[i].lightmapRect.texRect;
        const CRectI& l = low->data.renderBlocks[i].lightmapRect.texRect;
        // Low quality halves each lightmap rect, give or take 1.5 texels for rounding.
        EXPECT_NEAR(l.Width(), h.Width() / 2.0, 1.5) << i;
        EXPECT_NEAR(l.Height(), h.Height() / 2.0, 1.5) << i;
        // Turning occlusion off leaves the layout unchanged: the same positions, widths, surface
        // count and atlas width.
        EXPECT_EQ(lowNoOcclusion->data.renderBlocks[i].lightmapRect.texRect.x1, l.x1);
        EXPECT_EQ(lowNoOcclusion->data.renderBlocks[i].lightmapRect.texRect.Width(), l.Width());
    }
    EXPECT_EQ(low->data.surfaces.size(), lowNoOcclusion->data.surfaces.size());
    EXPECT_EQ(low->data.lightmap.Width(), lowNoOcclusion->data.lightmap.Width());
}
