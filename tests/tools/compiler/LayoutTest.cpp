// Lightmap layout: the lightmap rectangles on the texel grid, the regions lights reach and the atlas.
#include "geometry/RectPacker.h"
#include "level/map/MapData.h"
#include "tests/tools/compiler/CompilerTestSupport.h"

#include <gtest/gtest.h>

using namespace compiler_test;

namespace
{
bool Overlap(const CRectI& a, const CRectI& b)
{
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Every placed rectangle lies in the atlas and overlaps no other.
void ExpectDisjointPlaces(const CMapCompiler& compiler)
{
    std::vector<CRectI> places;
    for (const SCompileRegion& region : compiler.m_regions)
    {
        ASSERT_TRUE(region.atlasRect.has_value());
        places.push_back(*region.atlasRect);
    }
    for (const SCompileLight& light : compiler.m_lights)
    {
        for (const SLightReach& reach : light.reached)
        {
            ASSERT_EQ(reach.atlasRect.has_value(), light.named);
            if (reach.atlasRect)
            {
                places.push_back(*reach.atlasRect);
            }
        }
    }
    ASSERT_TRUE(compiler.m_ambientRect.has_value());
    places.push_back(*compiler.m_ambientRect);
    for (size_t i = 0; i < places.size(); ++i)
    {
        EXPECT_GE(places[i].x1, 0);
        EXPECT_GE(places[i].y1, 0);
        EXPECT_LE(places[i].x2, compiler.m_atlasWidth);
        EXPECT_LE(places[i].y2, compiler.m_atlasHeight);
        for (size_t j = i + 1; j < places.size(); ++j)
        {
            EXPECT_FALSE(Overlap(places[i], places[j])) << i << " and " << j;
        }
    }
}
} // namespace

TEST(CMapCompiler, LightmapRectanglesSnapToTheTexelGridPlusOneTexel)
{
    struct Case
    {
        const char* name;
        bool lowQuality;
        CRect lit;          // the lit block
        CRect world;        // its region's lightmap rectangle
        int32_t texelsWide; // its size in texels
        int32_t texelsHigh;
    };

    // An unlit solid block at the origin fixes the grid; the lit block lies on or off the grid.
    const Case cases[] = {
        {"100 x 100 on the grid", false, {0, 0, 100, 100}, {-4, -4, 104, 104}, 27, 27},
        {"100 x 100 in low quality", true, {0, 0, 100, 100}, {-8, -8, 112, 112}, 15, 15},
        {"off the grid", false, {10, 20, 110, 120}, {4, 16, 116, 124}, 28, 27},
        {"off the grid in low quality", true, {10, 20, 110, 120}, {0, 8, 120, 128}, 15, 15},
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        map.Box({0, 0, 600, 2}, kBlockSolid);
        map.Box(c.lit);
        const auto compiled = CompileToMemory(map, c.lowQuality, true, 1, false);
        ASSERT_TRUE(compiled->laidOut) << c.name;
        const CMapCompiler& compiler = *compiled->compiler;
        ASSERT_EQ(compiler.m_regions.size(), 1u) << c.name;
        const SCompileRegion& region = compiler.m_regions[0];
        EXPECT_TRUE(region.lit) << c.name;
        EXPECT_EQ(region.lightmapRect.x1, c.world.x1) << c.name;
        EXPECT_EQ(region.lightmapRect.y1, c.world.y1) << c.name;
        EXPECT_EQ(region.lightmapRect.x2, c.world.x2) << c.name;
        EXPECT_EQ(region.lightmapRect.y2, c.world.y2) << c.name;
        EXPECT_EQ(region.atlasRect->Width(), c.texelsWide) << c.name;
        EXPECT_EQ(region.atlasRect->Height(), c.texelsHigh) << c.name;
        EXPECT_EQ(compiler.m_atlasWidth, 128) << c.name;
        EXPECT_EQ(compiler.m_atlasHeight, 128) << c.name;
        // The compiled map carries the same rectangles.
        const SMapRenderBlock& block = compiled->data.renderBlocks.at(0);
        EXPECT_EQ(block.lightmapRect.texRect.Width(), c.texelsWide) << c.name;
        EXPECT_EQ(block.lightmapRect.worldRect.x1, c.world.x1) << c.name;
    }
}

TEST(CMapCompiler, CircleTouchesRectNeedsTheRadiusToReachPastTheEdge)
{
    struct Case
    {
        CVec2 centre;
        float radius;
        bool touches;
    };

    const CRect rect(0, 0, 10, 10);
    const Case cases[] = {
        {{13, 14}, 5.0f, false},   // exactly at the corner's distance
        {{13, 14}, 5.001f, true},  // just past it
        {{15, 5}, 5.0f, false},    // exactly at an edge
        {{14.9f, 5}, 5.0f, true},  // just inside
        {{5, 5}, 0.5f, true},      // the centre inside
        {{5, 5}, 0.0f, false},     // no circle
        {{12, 5}, -100.0f, false}, // a negative radius is no circle either
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CircleTouchesRect(rect, c.centre, c.radius), c.touches)
            << c.centre.x << ", " << c.centre.y << " r " << c.radius;
    }
}

TEST(CMapCompiler, LightsReachTheLitRegionsTheirCirclesTouch)
{
    // Three cells in a row; the middle one holds only a solid block, so it is not lit.
    CTestMap map;
    map.Box({0, 0, 700, 700});
    map.Box({700, 0, 1400, 700}, kBlockSolid);
    map.Box({1400, 0, 2100, 700});
    map.Light("light", {350, 350}, 350, 0xFFFFFFFFu);                       // its own cell only
    map.Light("light", {1050, 350}, 400, 0xFFFFFFFFu, "mid");               // both lit neighbours
    map.Light("light", {1050, 350}, 350.0f, 0xFFFFFFFFu);                   // touches the borders only
    map.Light("light_dir", {0, 0}, 100, 0xFFFFFFFFu, "", 16, {0.3f, 1.0f}); // every lit region
    map.Light("light", {5000, 5000}, 100, 0xFFFFFFFFu, "far");              // nothing
    const auto compiled = CompileToMemory(map, false, true, 1, false);
    ASSERT_TRUE(compiled->laidOut);
    const CMapCompiler& compiler = *compiled->compiler;
    ASSERT_EQ(compiler.m_regions.size(), 3u);
    EXPECT_FALSE(compiler.m_regions[1].lit);
    auto reached = [&](size_t light)
    {
        std::vector<size_t> regions;
        for (const SLightReach& reach : compiler.m_lights[light].reached)
        {
            regions.push_back(reach.region);
        }
        return regions;
    };
    EXPECT_EQ(reached(0), std::vector<size_t>{0});
    EXPECT_EQ(reached(1), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(reached(2), std::vector<size_t>{});
    EXPECT_EQ(reached(3), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(reached(4), std::vector<size_t>{});
    ExpectDisjointPlaces(compiler);
}

TEST(CMapCompiler, AnUnlitRegionGetsTwoTexelsAtItsCellCorner)
{
    struct Case
    {
        uint32_t flags;
        bool lowQuality;
        CRect world;
    };

    const Case cases[] = {
        {kBlockSolid, false, {700, 0, 708, 8}},
        {kBlockAmbientOnly, false, {700, 0, 708, 8}},
        {kBlockInvisible, true, {696, 0, 712, 16}},
        {kBlockSolid | kBlockConcrete, true, {696, 0, 712, 16}},
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        map.Box({0, 0, 700, 700});
        map.Box({700, 0, 1400, 700}, c.flags);
        map.Light("light", {1000, 300}, 500, 0xFFFFFFFFu, "lamp");
        const auto compiled = CompileToMemory(map, c.lowQuality, true, 1, false);
        ASSERT_TRUE(compiled->laidOut);
        const SCompileRegion& region = compiled->compiler->m_regions.at(1);
        EXPECT_FALSE(region.lit) << c.flags;
        EXPECT_EQ(region.atlasRect->Width(), 2) << c.flags;
        EXPECT_EQ(region.atlasRect->Height(), 2) << c.flags;
        EXPECT_EQ(region.lightmapRect.x1, c.world.x1) << c.flags;
        EXPECT_EQ(region.lightmapRect.y1, c.world.y1) << c.flags;
        EXPECT_EQ(region.lightmapRect.x2, c.world.x2) << c.flags;
        EXPECT_EQ(region.lightmapRect.y2, c.world.y2) << c.flags;
        // The named light reaches only the lit region next door.
        ASSERT_EQ(compiled->compiler->m_lights.at(0).reached.size(), 1u);
        EXPECT_EQ(compiled->compiler->m_lights[0].reached[0].region, 0u);
        ExpectDisjointPlaces(*compiled->compiler);
    }
}

TEST(CMapCompiler, NamedLightsTakeAtlasSpaceAndUnnamedOnesNone)
{
    // Four lit regions of 700 x 700: each needs 177 x 177 texels.
    auto atlasFor = [](const char* directionalName)
    {
        CTestMap map;
        map.Box({0, 0, 1400, 1400});
        map.Light("light", {100, 100}, 3000, 0xFFFFFFFFu);
        map.Light("light_dir", {0, 0}, 100, 0xFFFFFFFFu, directionalName, 16, {0, 1});
        auto compiled = CompileToMemory(map, false, true, 1, false);
        EXPECT_TRUE(compiled->laidOut);
        ExpectDisjointPlaces(*compiled->compiler);
        return std::make_pair(compiled->compiler->m_atlasWidth, compiled->compiler->m_atlasHeight);
    };
    // Unnamed lights: four regions fit 512 x 512 (two rows of 177 with their gap do not fit 256).
    EXPECT_EQ(atlasFor(""), std::make_pair(512, 512));
    // A named directional light needs as much again: eight rectangles.
    EXPECT_EQ(atlasFor("sun"), std::make_pair(1024, 512));
}

TEST(CMapCompiler, TheSmallestAtlasThatHoldsEverythingIsChosen)
{
    struct Case
    {
        int columns;
        int rows;
        bool lowQuality;
        int32_t width;
        int32_t height;
    };

    const Case cases[] = {
        {1, 1, false, 256, 256},                            // 177 texels need more than 128
        {1, 1, true, 128, 128},                             // 89 texels
        {2, 1, false, 512, 256},                            //
        {3, 3, false, 1024, 512},                           // two rows of five
        {11, 11, false, 2048, 2048}, {12, 12, false, 0, 0}, // does not fit
        {12, 12, true, 2048, 1024},                         // 90 texels: 22 in a row
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        for (int j = 0; j < c.rows; ++j)
        {
            for (int i = 0; i < c.columns; ++i)
            {
                map.Box({700.0f * i, 700.0f * j, 700.0f * (i + 1), 700.0f * (j + 1)});
            }
        }
        const auto compiled = CompileToMemory(map, c.lowQuality, true, 1, false);
        EXPECT_EQ(compiled->laidOut, c.width > 0) << c.columns << " x " << c.rows;
        EXPECT_EQ(compiled->compiler->m_atlasWidth, c.width) << c.columns << " x " << c.rows;
        EXPECT_EQ(compiled->compiler->m_atlasHeight, c.height) << c.columns << " x " << c.rows;
        if (compiled->laidOut)
        {
            ExpectDisjointPlaces(*compiled->compiler);
            EXPECT_EQ(compiled->data.lightmap.Width(), c.width);
        }
        else
        {
            // Nothing dangles from the failed attempts.
            for (const SCompileRegion& region : compiled->compiler->m_regions)
            {
                EXPECT_FALSE(region.atlasRect.has_value());
            }
            EXPECT_FALSE(compiled->compiler->m_ambientRect.has_value());
            EXPECT_TRUE(compiled->data.renderBlocks.empty());
        }
    }
}
