// Gathering and region clipping: the grid of regions, the pieces blocks give, what later blocks hide,
// the static occluders, the ambient colour and the light parameters.
#include "level/map/MapData.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tools/editor/LightData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace compiler_test;

namespace
{
// The order keys (document positions) of the pieces of every region, in region order.
std::vector<std::vector<uint32_t>> PieceKeys(const CMapCompiler& compiler)
{
    std::vector<std::vector<uint32_t>> keys;
    for (const SCompileRegion& region : compiler.m_regions)
    {
        // The list is added before the inner loop, so a region without pieces still yields an
        // empty entry and outer indices stay aligned with m_regions.
        keys.emplace_back();
        for (const SRegionPiece& piece : region.pieces)
        {
            keys.back().push_back(piece.orderKey);
        }
    }
    return keys;
}
} // namespace

TEST(CMapCompiler, RegionGridCoversTheBoundsWithNarrowerLastCells)
{
    struct Case
    {
        CRect bounds;
        size_t columns;
        size_t rows;
        float lastWidth;
        float lastHeight;
    };

    // With 700-wide cells, bounds 0..1500 give ceil(1500/700) = 3 columns and a last cell of 1500
    // - 1400 = 100. Exactly 1400 gives 2 full cells. {-50, -40, 1450, 20} is 1500 by 60, so 3
    // columns of one row ending 100 by 60. A zero width or a negative height gives no cells at
    // all.
    const Case cases[] = {
        {{0, 0, 1500, 700}, 3, 1, 100, 700},   {{0, 0, 1400, 700}, 2, 1, 700, 700},  {{0, 0, 700, 700}, 1, 1, 700, 700},
        {{-50, -40, 1450, 20}, 3, 1, 100, 60}, {{0, 0, 1500, 1500}, 3, 3, 100, 100}, {{0, 0, 0, 700}, 0, 0, 0, 0},
        {{0, 0, 700, -5}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        CMapCompiler compiler;
        compiler.m_bounds = c.bounds;
        compiler.BuildRegionGrid();
        ASSERT_EQ(compiler.m_regions.size(), c.columns * c.rows) << c.bounds.x2 << " x " << c.bounds.y2;
        // front() and back() are undefined on an empty vector, so the degenerate cases stop after
        // the size check.
        if (compiler.m_regions.empty())
        {
            continue;
        }
        const CRect& first = compiler.m_regions.front().cell;
        EXPECT_EQ(first.x1, c.bounds.x1);
        EXPECT_EQ(first.y1, c.bounds.y1);
        // Row-major: the second cell lies to the right of the first.
        if (c.columns > 1)
        {
            EXPECT_EQ(compiler.m_regions[1].cell.x1, c.bounds.x1 + 700.0f);
            EXPECT_EQ(compiler.m_regions[1].cell.y1, c.bounds.y1);
        }
        const CRect& last = compiler.m_regions.back().cell;
        // The last cell is clamped to the bounds, not rounded up to a full cell, so its size is
        // the remainder traced in the cases above.
        EXPECT_FLOAT_EQ(last.Width(), c.lastWidth);
        EXPECT_FLOAT_EQ(last.Height(), c.lastHeight);
        EXPECT_FLOAT_EQ(last.x2, c.bounds.x2);
        EXPECT_FLOAT_EQ(last.y2, c.bounds.y2);
    }
}

TEST(CMapCompiler, BlocksGivePiecesOnlyWhereTheyOverlapACell)
{
    struct Case
    {
        const char* name;
        std::vector<CRect> blocks;
        std::vector<std::vector<uint32_t>> keys; // per remaining region
    };

    // "an empty cell is dropped": bounds 0..2100 by 0..700 give three cells, and the middle one
    // has no block, so only two regions remain. "touching the border": a block ending at x = 700
    // gives nothing to the cell starting there. "a corner": the bounds 0..1400 square give a 2 x 2
    // grid, and cell 0 also takes the 10 x 10 corner of block 1.
    const Case cases[] = {
        {"a 1500 x 700 block", {{0, 0, 1500, 700}}, {{0}, {0}, {0}}},
        {"touching the border", {{0, 0, 700, 700}, {700, 0, 1400, 700}}, {{0}, {1}}},
        {"across the border", {{0, 0, 700, 700}, {650, 0, 1400, 700}}, {{0, 1}, {1}}},
        {"an empty cell is dropped", {{0, 0, 100, 100}, {1400, 600, 2100, 700}}, {{0}, {1}}},
        {"a corner reaching into a cell", {{0, 0, 700, 700}, {690, 690, 1400, 1400}}, {{0, 1}, {1}, {1}, {1}}},
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        for (const CRect& r : c.blocks)
        {
            map.Box(r);
        }
        const auto compiler = GatherAndClip(map, false);
        EXPECT_EQ(PieceKeys(*compiler), c.keys) << c.name;
        // Every piece lies inside its cell.
        for (const SCompileRegion& region : compiler->m_regions)
        {
            for (const SRegionPiece& piece : region.pieces)
            {
                CRect bounds;
                // The assertion also fails a piece whose polygons give no bounds, so every piece
                // must carry geometry.
                ASSERT_TRUE(PolygonListBounds(piece.polygons, bounds));
                // The 0.01 margin absorbs float error from clipping at the cell edges.
                EXPECT_GE(bounds.x1, region.cell.x1 - 0.01f) << c.name;
                EXPECT_LE(bounds.x2, region.cell.x2 + 0.01f) << c.name;
                EXPECT_GE(bounds.y1, region.cell.y1 - 0.01f) << c.name;
                EXPECT_LE(bounds.y2, region.cell.y2 + 0.01f) << c.name;
            }
        }
    }
}

TEST(CMapCompiler, ClippingRemovesWhatLaterOpaqueBlocksCover)
{
    struct SBlockSpec
    {
        CRect rect;
        uint32_t flags;
    };

    struct Case
    {
        const char* name;
        std::vector<SBlockSpec> blocks;
        std::vector<uint32_t> keys; // pieces left in the one region
        std::vector<float> areas;   // their areas after clipping
    };

    // Areas trace the clipping. A later 200 x 200 opaque block removes the earlier 100 x 100 one
    // and keeps 40000. The reverse keeps 40000 - 10000 = 30000 for the earlier block. "a partial
    // cover" leaves 200 x 100 minus the 100-wide overlap = 10000. An alpha-blended block never
    // cuts earlier ones but is itself cut. In three layers each block keeps a 100 x 100 strip.
    const Case cases[] = {
        {"a later block covers the earlier", {{{100, 100, 200, 200}, 0}, {{50, 50, 250, 250}, 0}}, {1}, {40000}},
        {"an alpha-blended later block",
         {{{100, 100, 200, 200}, 0}, {{50, 50, 250, 250}, kBlockAlphaBlend}},
         {0, 1},
         {10000, 40000}},
        {"the earlier block keeps a hole",
         {{{50, 50, 250, 250}, 0}, {{100, 100, 200, 200}, 0}},
         {0, 1},
         {30000, 10000}},
        {"a partial cover", {{{0, 0, 200, 100}, 0}, {{100, 0, 300, 100}, 0}}, {0, 1}, {10000, 20000}},
        {"an alpha-blended block is cut by a later opaque one",
         {{{0, 0, 200, 100}, kBlockAlphaBlend}, {{100, 0, 300, 100}, 0}},
         {0, 1},
         {10000, 20000}},
        {"three layers",
         {{{0, 0, 300, 100}, 0}, {{0, 0, 200, 100}, 0}, {{0, 0, 100, 100}, 0}},
         {0, 1, 2},
         {10000, 10000, 10000}},
        {"solid blocks clip like the others", {{{0, 0, 100, 100}, kBlockSolid}, {{0, 0, 100, 100}, 0}}, {1}, {10000}},
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        for (const SBlockSpec& spec : c.blocks)
        {
            map.Box(spec.rect, spec.flags);
        }
        const auto compiler = GatherAndClip(map);
        ASSERT_EQ(compiler->m_regions.size(), 1u) << c.name;
        const auto& pieces = compiler->m_regions[0].pieces;
        ASSERT_EQ(PieceKeys(*compiler)[0], c.keys) << c.name;
        // c.areas has one entry per expected key, so indexing it by piece is only valid because
        // the key assertion above already fixed the piece count.
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            EXPECT_NEAR(ListArea(pieces[i].polygons), c.areas[i], 1.0f) << c.name << ", piece " << i;
        }
        // Every case must clip without adding to m_refusedClips.
        EXPECT_EQ(compiler->m_refusedClips, 0u) << c.name;
    }
}

TEST(CMapCompiler, AttachedBlocksGiveNoPiecesAndStaticOnesCastShadows)
{
    CTestMap map;
    SEditorBlock* floor = map.Box({0, 0, 400, 100});
    SEditorBlock* door = map.Box({0, 0, 400, 100});
    SEditorBlock* crate = map.Box({500, 0, 600, 100}, kBlockStatic);
    // Listing a block in an entity attaches it; attached blocks are movable geometry, not static
    // pieces.
    map.Entity("thing", {{"name", "door"}}, {door});
    map.Entity("thing", {{"name", "crate"}}, {crate});
    const auto compiler = GatherAndClip(map);
    // The door on top of the floor hides nothing: it is no static geometry.
    ASSERT_EQ(compiler->m_regions.size(), 1u);
    ASSERT_EQ(compiler->m_regions[0].pieces.size(), 1u);
    EXPECT_EQ(compiler->m_regions[0].pieces[0].block, floor);
    EXPECT_NEAR(ListArea(compiler->m_regions[0].pieces[0].polygons), 40000.0f, 1.0f);
    // Bounds: the first block and the free ones; the attached crate lies outside them.
    EXPECT_EQ(compiler->m_bounds.x2, 400.0f);
    // The crate is attached and outside the bounds, yet its kBlockStatic flag still gives one
    // occluder: its four corners starting at (500, 0).
    ASSERT_EQ(compiler->m_staticOccluders.size(), 1u);
    EXPECT_EQ(compiler->m_staticOccluders[0].Size(), 4u);
    EXPECT_EQ(compiler->m_staticOccluders[0][0], CVec2(500, 0));
    EXPECT_TRUE(map.IsBlockAttached(door));
    EXPECT_TRUE(map.IsBlockAttached(crate));
    EXPECT_FALSE(map.IsBlockAttached(floor));
}

TEST(CMapCompiler, UnusableBlocksAreLeftOutWithALogLine)
{
    // The temp directory and log capture make the compiler's log output readable through
    // log.Text().
    testing_support::ScopedTempDir dir;
    CLogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CTestMap map;
    map.Block({{0, 0}, {10, 0}}); // two vertices
    map.Box({0, 0, 100, 100});
    map.Block({{0, 0}, {nan, 0}, {10, 10}});
    map.Block({{0, 0}, {inf, 0}, {10, 10}});
    // 1e7 is finite but still refused, like NaN and infinity.
    map.Block({{0, 0}, {1e7f, 0}, {10, 10}});
    const auto compiler = GatherAndClip(map);
    // The bounds start at the first usable block.
    EXPECT_EQ(compiler->m_bounds.x1, 0.0f);
    EXPECT_EQ(compiler->m_bounds.x2, 100.0f);
    // The kept box keeps order key 1, its document position, even though block 0 before it was
    // left out.
    ASSERT_EQ(PieceKeys(*compiler), (std::vector<std::vector<uint32_t>>{{1}}));
    const std::string text = log.Text();
    for (const char* block : {"block 0 left out", "block 2 left out", "block 3 left out", "block 4 left out"})
    {
        EXPECT_NE(text.find(std::string("LM: ") + block), std::string::npos) << block;
    }
    EXPECT_EQ(text.find("block 1 left out"), std::string::npos);
}

TEST(CMapCompiler, ClippingLogsEveryRegion)
{
    testing_support::ScopedTempDir dir;
    CLogCapture log;
    CTestMap map;
    map.Box({0, 0, 1500, 100});
    GatherAndClip(map);
    // A 1500-wide box gives three regions; the progress line counts from 0 and names the total.
    EXPECT_NE(log.Text().find("ClipPolygons: processing 0 region of 3...\n"
                              "ClipPolygons: processing 1 region of 3...\n"
                              "ClipPolygons: processing 2 region of 3...\n"),
              std::string::npos);
}

TEST(CMapCompiler, TheLastAmbientLightGivesTheAmbientColour)
{
    CTestMap map;
    map.Box({0, 0, 100, 100});
    const auto none = GatherAndClip(map, false);
    EXPECT_EQ(none->m_ambientColour.ToARGB(), 0xFF000000u);
    // Colours are stored as signed decimal strings, so 0xFF102030 is written as its negative int32
    // value.
    map.Entity("light_ambient", {{"color", std::to_string(static_cast<int32_t>(0xFF102030u))}});
    map.Entity("light_ambient", {{"color", std::to_string(static_cast<int32_t>(0x80405060u))}});
    const auto compiler = GatherAndClip(map, false);
    // The last ambient entity wins, alpha included; with none the colour is opaque black.
    EXPECT_EQ(compiler->m_ambientColour.ToARGB(), 0x80405060u);
    // Ambient entities are not gathered as lights.
    EXPECT_TRUE(compiler->m_lights.empty());
}

// A lamp lights no Solid block: without an ambient colour that is not black, the compile warns that
// the Solid blocks (those that reach a region) would be black, and names what is missing.
TEST(CMapCompiler, SolidBlocksWithoutAnAmbientLightAreWarnedOf)
{
    const std::string none = "the map has no ambient light (an entity of type light_ambient)";
    const std::string unlit = ": lamps do not light Solid blocks, so its ";

    struct Case
    {
        const char* name;
        uint32_t flags;
        int solidBlocks;
        std::optional<uint32_t> ambient; ///< the colour of a "light_ambient", none without one
        std::string warning;             ///< empty: none
    };

    // Any non-zero colour channel, as in 0xFF010000, silences the warning, and without Solid
    // blocks nothing is warned of even with no ambient light. The count picks "block" or "blocks".
    const Case cases[] = {
        {"no ambient light", kBlockSolid, 2, std::nullopt, none + unlit + "2 Solid blocks would be black in the game"},
        {"one Solid block", kBlockSolid, 1, std::nullopt, none + unlit + "1 Solid block would be black in the game"},
        {"a black ambient light", kBlockSolid, 2, 0xFF000000u,
         "the map's ambient light (light_ambient) is black" + unlit + "2 Solid blocks would be black in the game"},
        {"a dim ambient light", kBlockSolid, 2, 0xFF010000u, ""},
        {"no Solid block", 0, 2, std::nullopt, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMap map;
        for (int i = 0; i < c.solidBlocks; ++i)
        {
            // Boxes of 50 x 50 placed 100 apart, so they never overlap: 0..50, 100..150.
            map.Box({100.0f * static_cast<float>(i), 0, 100.0f * static_cast<float>(i) + 50, 50}, c.flags);
        }
        // A white lamp reaching every box shows that lamps do not prevent the warning.
        map.Light("light", {60, 100}, 300, 0xFFFFFFFFu);
        if (c.ambient)
        {
            map.Entity("light_ambient", {{"color", std::to_string(static_cast<int32_t>(*c.ambient))}});
        }
        const std::unique_ptr<CMapCompiler> compiler = GatherAndClip(map, false);
        EXPECT_EQ(compiler->m_warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST(CMapCompiler, LightsReadTheirKeysFromTheLightData)
{
    struct Case
    {
        const char* name;
        const char* type;
        std::vector<std::pair<const char*, std::string>> params;
        int kind;
        float x, y, radius, size, dirX, dirY;
        uint32_t colour;
        std::string lightName;
    };

    const std::string longName(80, 'n');
    // "-16711936" is 0xFF00FF00 as a signed int32. Keys a case leaves unset keep what map.Entity
    // gave the entity, which reads here as radius 300, size 16 and white. Out-of-range or
    // non-numeric floats read as 0, an oversized colour clamps to 0x7FFFFFFF, and an 80-character
    // name is cut to 63. "light" gives kind 1 and "light_dir" kind 2.
    const Case cases[] = {
        {"a point light",
         "light",
         {{"x", "12.5"}, {"y", "-3"}, {"radius", "200"}, {"size", "8"}, {"color", "-16711936"}, {"name", "lamp"}},
         1,
         12.5f,
         -3,
         200,
         8,
         0,
         0,
         0xFF00FF00u,
         "lamp"},
        {"a directional light",
         "light_dir",
         {{"dir_x", "0.5"}, {"dir_y", "1"}, {"radius", "100"}, {"color", "-1"}, {"name", ""}},
         2,
         0,
         0,
         100,
         16,
         0.5f,
         1,
         0xFFFFFFFFu,
         ""},
        {"values that are not numbers",
         "light",
         {{"x", "1e999"}, {"y", "nan"}, {"radius", "-inf"}, {"size", "abc"}, {"color", "99999999999"}},
         1,
         0,
         0,
         0,
         0,
         0,
         0,
         0x7FFFFFFFu,
         ""},
        {"a name of 80 characters",
         "light",
         {{"name", longName}},
         1,
         0,
         0,
         300,
         16,
         0,
         0,
         0xFFFFFFFFu,
         std::string(63, 'n')},
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        map.Box({0, 0, 100, 100});
        SEditorEntity* entity = map.Entity(c.type);
        for (const auto& [key, value] : c.params)
        {
            // Assigning overwrites any default value of the same key.
            entity->params[key] = value;
        }
        const auto compiler = GatherAndClip(map, false);
        ASSERT_EQ(compiler->m_lights.size(), 1u) << c.name;
        const SCompileLight& light = compiler->m_lights[0];
        EXPECT_EQ(light.kind, c.kind) << c.name;
        EXPECT_EQ(light.x, c.x) << c.name;
        EXPECT_EQ(light.y, c.y) << c.name;
        EXPECT_EQ(light.radius, c.radius) << c.name;
        EXPECT_EQ(light.size, c.size) << c.name;
        EXPECT_EQ(light.dirX, c.dirX) << c.name;
        EXPECT_EQ(light.dirY, c.dirY) << c.name;
        EXPECT_EQ(light.colour, c.colour) << c.name;
        EXPECT_EQ(light.name, c.lightName) << c.name;
        // A light counts as named exactly when its name is not empty.
        EXPECT_EQ(light.named, !c.lightName.empty()) << c.name;
        EXPECT_EQ(light.entity, entity) << c.name;
    }
}

TEST(CMapCompiler, MissingLightKeysReadAsNothing)
{
    CTestMap map;
    map.Box({0, 0, 100, 100});
    SEditorEntity* light = map.Entity("light");
    light->params.clear();
    SEditorEntity* thing = map.Entity("thing", {{"x", "5"}, {"color", "7"}, {"name", "n"}});
    for (const SEditorEntity* entity : {light, thing})
    {
        // The loop covers every entry numbered from kLightDataX through kLightDataDirY.
        for (int entry = kLightDataX; entry <= kLightDataDirY; ++entry)
        {
            // The "thing" entity also reads 0 even though it holds "x", "color" and "name" keys.
            EXPECT_EQ(GetLightFloatProperty(entity, entry), 0.0f) << entry;
        }
        EXPECT_EQ(GetLightColorProperty(entity, kLightDataColor), 0u);
        EXPECT_EQ(GetLightStringProperty(entity, kLightDataName), "");
    }
    // Only the "light" entity is gathered; with cleared keys it gets radius 0 and no name.
    const auto compiler = GatherAndClip(map, false);
    ASSERT_EQ(compiler->m_lights.size(), 1u);
    EXPECT_FALSE(compiler->m_lights[0].named);
    EXPECT_EQ(compiler->m_lights[0].radius, 0.0f);
}

TEST(CMapCompiler, ADocumentWithoutBlocksGathersNothing)
{
    CTestMap map;
    map.Entity("light_ambient", {{"color", "-1"}});
    map.Light("light", {10, 10}, 100, 0xFFFFFFFFu, "lamp");
    const auto compiler = GatherAndClip(map);
    // Without blocks nothing is gathered: lights and the ambient entity are ignored along with the
    // grid.
    EXPECT_TRUE(compiler->m_regions.empty());
    EXPECT_TRUE(compiler->m_lights.empty());
    EXPECT_EQ(compiler->m_ambientColour.ToARGB(), 0xFF000000u);
    // The bounds stay inverted, x1 = 1 above x2 = -1, so they enclose no area.
    EXPECT_EQ(compiler->m_bounds.x1, 1.0f);
    EXPECT_EQ(compiler->m_bounds.x2, -1.0f);
}
