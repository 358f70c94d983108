// Lightmap baking: the same bytes for any thread count as a plain serial bake, the occluder grid
// against the whole list, falloff, shadows, occlusion, noise, named and unnamed lights, and the
// occluders of blocks that are not drawn.
#include "level/map/MapData.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/BakeOracle.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tools/compiler/BakeNoise.h"
#include "tools/compiler/OccluderIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace compiler_test;

namespace
{
// The compile up to the layout, ready to bake.
std::unique_ptr<CMapCompiler> LayOut(CEditorDocument& document, bool lowQuality = false, bool occlusion = true)
{
    // The texel size is the reciprocal of the density: 0.25 gives 4 world units per texel and the
    // low-quality 0.125 gives 8. Both the oracle and TargetTexels read this global.
    g_LightmapDensity = lowQuality ? 0.125f : 0.25f;
    g_LightmapTexelSize = 1.0f / g_LightmapDensity;
    auto compiler = std::make_unique<CMapCompiler>();
    // The steps run in the compile's order: textures, then gathering the map, then clipping, then
    // the atlas layout. The occlusion flag is set before clipping and layout.
    compiler->PrepareTextures(document.m_blocks, document.m_textureCache);
    compiler->Gather(document.Map());
    compiler->m_ambientOcclusion = occlusion;
    compiler->ClipPolygons();
    EXPECT_TRUE(compiler->LayoutLightmaps());
    return compiler;
}

bool SameImages(const CImageRGBA& a, const CImageRGBA& b)
{
    // Compares raw bytes, so a single rounding difference in any texel fails the check.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Data(), b.Data(), sizeof(uint32_t) * static_cast<size_t>(a.Width()) * a.Height()) == 0;
}

bool SameImages(const CImageF4& a, const CImageF4& b)
{
    // Compares the float image bitwise, so even values that differ only in their last bit count as
    // different.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Data(), b.Data(), sizeof(CColorF) * static_cast<size_t>(a.Width()) * a.Height()) == 0;
}

uint32_t Channel(uint32_t argb, int shift)
{
    // The shift picks a byte of an ARGB word: 16 gives red, 8 gives green and 0 gives blue.
    return (argb >> shift) & 0xFFu;
}

// The texel of a named light's rectangle in a region, and its world sample point.
struct STexel
{
    int32_t x = 0;
    int32_t y = 0;
    CVec2 point;
};

// Produces the texel centres in the same way as the oracle without supersample offsets; with t = 4
// and world.x1 = 0, the first column maps to x = 2 and the next to x = 6.
std::vector<STexel> TargetTexels(const CRectI& target, const CRect& world)
{
    std::vector<STexel> texels;
    const float t = g_LightmapTexelSize;
    for (int32_t y = target.y1; y < target.y2; ++y)
    {
        for (int32_t x = target.x1; x < target.x2; ++x)
        {
            texels.push_back({x,
                              y,
                              {world.x1 + static_cast<float>(x - target.x1) * t + t / 2.0f,
                               world.y1 + static_cast<float>(y - target.y1) * t + t / 2.0f}});
        }
    }
    return texels;
}
} // namespace

TEST(CLightmapBaker, AnyThreadCountBakesTheBytesOfTheSerialBake)
{
    CFixtureFolder folder;
    CEditorDocument document;
    CFixtureFolder::Open(document, L"bake.gmf");
    for (const bool occlusion : {true, false})
    {
        auto compiler = LayOut(document, false, occlusion);
        CImageRGBA expectedAtlas;
        CImageF4 expectedVectors;
        SerialBake(*compiler, expectedAtlas, expectedVectors);
        // The map is worth baking: light, shadow and the ambient fill are all there.
        const uint32_t ambient = compiler->m_ambientColour.ToARGB();
        const size_t texels = static_cast<size_t>(expectedAtlas.Width()) * expectedAtlas.Height();
        // Counts texels that differ from the ambient fill, to prove that lights actually changed a
        // large part of the atlas.
        const size_t lit = static_cast<size_t>(std::count_if(expectedAtlas.Data(), expectedAtlas.Data() + texels,
                                                             [&](uint32_t p) { return p != ambient; }));
        EXPECT_GT(lit, 2000u);
        // One compiler is baked repeatedly, so each bake must rebuild its images from scratch.
        // Eight threads run twice to show that a repeat gives the same bytes.
        for (const int threads : occlusion ? std::vector<int>{1, 2, 3, 8, 8} : std::vector<int>{2, 8})
        {
            compiler->m_threads = threads;
            compiler->BakeLightmaps();
            EXPECT_TRUE(SameImages(compiler->m_atlas, expectedAtlas)) << threads << " threads, occlusion " << occlusion;
            EXPECT_TRUE(SameImages(compiler->m_lightVectors, expectedVectors))
                << threads << " threads, occlusion " << occlusion;
        }
    }
}

TEST(CLightmapBaker, TheOccluderGridAnswersAsTheWholeList)
{
    // Convex blocks of both turning senses, a concave one, slivers and points: the grid must answer
    // every question as the whole list does.
    CBakeNoise random(7);
    // Scales the generator's output by 32767 into the range from low to high.
    auto next = [&random](float low, float high)
    { return low + (high - low) * static_cast<float>(random.Next()) / 32767.0f; };
    CPolygonList polygons;
    for (int k = 0; k < 60; ++k)
    {
        const CVec2 c(next(0, 2000), next(0, 1000));
        const float r = next(2, 80);
        // Gives polygons of 3 to 8 vertices, placed as regular shapes around random centres.
        const int n = 3 + k % 6;
        CPolygon polygon;
        for (int v = 0; v < n; ++v)
        {
            const float a = 6.2831853f * static_cast<float>(v) / static_cast<float>(n);
            polygon.vertices.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
        }
        // Every seventh polygon, from k = 3, is reversed so the index must handle both windings.
        if (k % 7 == 3)
        {
            std::reverse(polygon.vertices.begin(), polygon.vertices.end());
        }
        if (k % 11 == 5)
        {
            // Adding the centre as a last vertex folds the outline inwards, which makes the
            // polygon concave.
            polygon.vertices.push_back(c); // a dent: concave
        }
        polygons.push_back(polygon);
    }
    // A near-degenerate sliver only 2 units tall over 800 units, followed by a one-vertex polygon.
    polygons.push_back(CPolygon{{100, 100}, {900, 101}, {100, 102}});
    polygons.push_back(CPolygon{{500, 500}});
    std::vector<SBoundingCircle> circles;
    ComputeBoundingCircles(polygons, circles);
    const COccluderIndex index(polygons, circles);
    COccluderIndex::CScratch scratch;
    int hits = 0;
    for (int i = 0; i < 4000; ++i)
    {
        const CVec2 a(next(-100, 2100), next(-100, 1100));
        // Every fourth segment is very long, up to about 92682 units per axis, like the far end of
        // a directional shadow ray.
        const CVec2 b =
            i % 4 == 0 ? a + CVec2(next(-1, 1), next(-1, 1)) * 92682.0f : CVec2(next(-100, 2100), next(-100, 1100));
        ASSERT_EQ(index.IsInside(a), IsInsideGeometry(polygons, a)) << i;
        // The same scratch object serves every query, so the index must not let results from one
        // query leak into the next.
        ASSERT_EQ(index.IsOccluded(a, b, scratch), IsOccluded(polygons, a, b)) << i;
        ASSERT_EQ(index.IsOccludedDirectional(a, b, scratch), IsOccludedDirectional(polygons, circles, a, b)) << i;
        if (i % 10 == 0)
        {
            ASSERT_EQ(index.AmbientOcclusion(a, 9, 6.0f), ComputeAmbientOcclusion(a, 9, 6.0f, polygons)) << i;
        }
        hits += IsOccluded(polygons, a, b) ? 1 : 0;
        // A fan from a to a small square around b, and rays to points in it.
        const CVec2 ends[4] = {b + CVec2(-12, -12), b + CVec2(12, -12), b + CVec2(12, 12), b + CVec2(-12, 12)};
        // After collecting the fan once, rays to any point inside the 24-unit square must answer
        // as the full-list directional test does.
        index.CollectFan(a, ends, 4, scratch);
        for (const CVec2& offset : {CVec2(0, 0), CVec2(-12, 12), CVec2(5, -7)})
        {
            ASSERT_EQ(index.IsOccludedDirectionalCollected(a, b + offset, scratch),
                      IsOccludedDirectional(polygons, circles, a, b + offset))
                << i;
        }
        // The same questions about a small area collected once.
        if (i % 4 != 0)
        {
            // The collected area is the segment's bounding box grown by 1 unit, which is enough
            // for the inside and occlusion questions about a and b.
            index.Collect(CRect(std::min(a.x, b.x) - 1.0f, std::min(a.y, b.y) - 1.0f, std::max(a.x, b.x) + 1.0f,
                                std::max(a.y, b.y) + 1.0f),
                          scratch);
            ASSERT_EQ(index.IsInsideCollected(a, scratch), IsInsideGeometry(polygons, a)) << i;
            ASSERT_EQ(index.IsOccludedCollected(a, b, scratch), IsOccluded(polygons, a, b)) << i;
            // A 30-unit box around a is collected again before the occlusion check, replacing the
            // earlier collection.
            index.Collect(CRect(a.x - 30.0f, a.y - 30.0f, a.x + 30.0f, a.y + 30.0f), scratch);
            if (i % 10 == 1)
            {
                ASSERT_EQ(index.AmbientOcclusionCollected(a, 9, 6.0f, scratch),
                          ComputeAmbientOcclusion(a, 9, 6.0f, polygons))
                    << i;
            }
        }
    }
    // Bounding the hit count on both sides makes sure both occluded and clear segments are well
    // represented.
    EXPECT_GT(hits, 400);
    EXPECT_LT(hits, 3600);
}

TEST(CLightmapBaker, ANamedPointLightIsItsColourTimesFalloffLessTheNoise)
{
    CTestMap map;
    map.Box({0, 0, 200, 100});
    map.Light("light", {100, 50}, 120, 0xFFC08040u, "lamp");
    // Ambient occlusion is off and the box casts no shadow on the light, so each texel reduces to
    // colour times falloff, minus noise.
    auto compiler = LayOut(map, false, false);
    compiler->m_threads = 2;
    compiler->BakeLightmaps();
    const SCompileLight& light = compiler->m_lights.at(0);
    const CRectI target = *light.reached.at(0).atlasRect;
    const CRect world = compiler->m_regions[0].lightmapRect;
    const CColorF colour = CColorF::FromARGB(light.colour);
    // A fresh generator replays the baker's sequence with three draws per texel, which lines up
    // only while each texel takes a single sample.
    CBakeNoise noise;
    int lit = 0;
    for (const STexel& texel : TargetTexels(target, world))
    {
        const float n[3] = {static_cast<float>(noise.Next() % 256) / 255.0f,
                            static_cast<float>(noise.Next() % 256) / 255.0f,
                            static_cast<float>(noise.Next() % 256) / 255.0f};
        const float f =
            std::max(0.0f, (light.radius - (texel.point - CVec2(light.x, light.y)).Length()) / light.radius);
        const float plain[3] = {colour.r * f, colour.g * f, colour.b * f};
        CColorF expected(1.0f, plain[0], plain[1], plain[2]);
        expected.r -= expected.r * n[0] * 0.04f;
        expected.g -= expected.g * n[1] * 0.04f;
        expected.b -= expected.b * n[2] * 0.04f;
        const uint32_t actual = *compiler->m_atlas.PixelAddress(texel.x, texel.y);
        ASSERT_EQ(actual, expected.ToARGB()) << texel.x << ", " << texel.y;
        // The noise takes at most 4 % of each channel.
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t value = Channel(actual, 16 - 8 * k);
            // Clamped at 1 before scaling, the noise-free channel caps at 255. The lower bound
            // allows the 4 % noise plus one level of rounding.
            const float noiseless = std::min(1.0f, plain[k]) * 255.0f;
            EXPECT_LE(static_cast<float>(value), noiseless + 0.01f);
            EXPECT_GE(static_cast<float>(value), noiseless * 0.96f - 1.0f);
        }
        lit += f > 0.0f ? 1 : 0;
        // The light vector: weight w (never below 1/255) along the unit direction to the light, raised.
        const CColorF& vector = *compiler->m_lightVectors.PixelAddress(texel.x, texel.y);
        // The expected weight is falloff times the colour's alpha, never below 1/255.
        const float w = std::max(f * colour.a, 1.0f / 255.0f);
        EXPECT_NEAR(vector.a, w, 1e-6f);
        const float vx = light.x - texel.point.x;
        const float vy = light.y - texel.point.y;
        const float length = std::sqrt(vx * vx + vy * vy + 80.0f * 80.0f);
        EXPECT_NEAR(vector.r, w * vx / length, 1e-5f);
        EXPECT_NEAR(vector.b, w * 80.0f / length, 1e-5f);
    }
    EXPECT_GT(lit, 500);
}

TEST(CLightmapBaker, NothingAtTheRadiusOrInsideASolidBlockAndWNeverBelowOneLevel)
{
    CTestMap map;
    map.Box({0, 0, 300, 100});
    const CRect solid(150, 30, 170, 70);
    map.Box(solid, kBlockSolid);
    // The light reaches 90 units from (100, 50), and the solid block occupies x 150 to 170 and y
    // 30 to 70.
    map.Light("light", {100, 50}, 90, 0xFFFFFFFFu, "lamp");
    auto compiler = LayOut(map);
    compiler->m_threads = 3;
    compiler->BakeLightmaps();
    const SCompileLight& light = compiler->m_lights.at(0);
    const CRectI target = *light.reached.at(0).atlasRect;
    int dark = 0;
    int inside = 0;
    for (const STexel& texel : TargetTexels(target, compiler->m_regions[0].lightmapRect))
    {
        const uint32_t colour = *compiler->m_atlas.PixelAddress(texel.x, texel.y);
        const CColorF& vector = *compiler->m_lightVectors.PixelAddress(texel.x, texel.y);
        EXPECT_GE(vector.a, 1.0f / 255.0f);
        const bool beyond = (texel.point - CVec2(light.x, light.y)).Length() >= light.radius;
        const bool inSolid = solid.Contains(texel.point);
        if (beyond || inSolid)
        {
            // A named light overwrites its rectangle, so texels beyond the radius or inside the
            // block are opaque black, not ambient.
            EXPECT_EQ(colour, 0xFF000000u) << texel.x << ", " << texel.y;
            EXPECT_EQ(vector.a, 1.0f / 255.0f);
            ++dark;
            inside += inSolid ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 100);
    EXPECT_GT(inside, 10);
    // Behind the block, seen from the light, the shadow is full.
    const CRectI& place = target;
    const CRect& world = compiler->m_regions[0].lightmapRect;
    // Maps the world point (180, 50) to its texel, where t = 4 and world.x1 = 0 give a column
    // offset of 45. Seen from the light, this point lies behind the block.
    const int32_t x = place.x1 + static_cast<int32_t>((180.0f - world.x1) / g_LightmapTexelSize);
    const int32_t y = place.y1 + static_cast<int32_t>((50.0f - world.y1) / g_LightmapTexelSize);
    EXPECT_EQ(*compiler->m_atlas.PixelAddress(x, y), 0xFF000000u);
}

TEST(CLightmapBaker, OcclusionDarkensOnlyWhenAskedFor)
{
    CTestMap map;
    map.Box({0, 0, 300, 100});
    // A solid floor fills y 70 to 100 under a light at (150, 10) that reaches the whole region.
    map.Box({0, 70, 300, 100}, kBlockSolid);
    map.Light("light", {150, 10}, 300, 0xFFFFFFFFu, "lamp");
    auto withOcclusion = LayOut(map, false, true);
    auto without = LayOut(map, false, false);
    withOcclusion->BakeLightmaps();
    without->BakeLightmaps();
    CImageRGBA serial;
    CImageF4 serialVectors;
    // Also checks that the baker with occlusion off still matches the oracle when the default
    // thread count is used.
    SerialBake(*without, serial, serialVectors);
    EXPECT_TRUE(SameImages(without->m_atlas, serial));
    const CRectI target = *without->m_lights[0].reached[0].atlasRect;
    int darker = 0;
    for (const STexel& texel : TargetTexels(target, without->m_regions[0].lightmapRect))
    {
        const uint32_t a = *withOcclusion->m_atlas.PixelAddress(texel.x, texel.y);
        const uint32_t b = *without->m_atlas.PixelAddress(texel.x, texel.y);
        // The oracle's occlusion radius never exceeds 10, so rows above y = 25 stay well clear of
        // the floor.
        if (texel.point.y < 25.0f)
        {
            // Far from the floor no occlusion sample lands in it.
            EXPECT_EQ(a, b) << texel.x << ", " << texel.y;
        }
        else if (texel.point.y < 70.0f && Channel(a, 16) < Channel(b, 16))
        {
            ++darker;
        }
    }
    EXPECT_GT(darker, 100);
}

TEST(CLightmapBaker, UnnamedLightsAddUpAndClipAndUnreachedTexelsKeepTheAmbient)
{
    const uint32_t ambient = 0xFF404040u;
    auto bake = [&](int lights)
    {
        auto map = std::make_unique<CTestMap>();
        map->Box({0, 0, 700, 100});
        map->Box({700, 0, 1400, 100});
        // The ambient colour is passed as its signed 32-bit decimal text; its red channel is 0x40,
        // which is 64.
        map->Entity("light_ambient", {{"color", std::to_string(static_cast<int32_t>(ambient))}});
        for (int i = 0; i < lights; ++i)
        {
            map->Light("light", {200, 50}, 300, 0xFF808080u);
        }
        auto compiler = LayOut(*map);
        compiler->m_threads = 2;
        compiler->BakeLightmaps();
        return compiler;
    };
    const auto one = bake(1);
    const auto two = bake(2);
    const auto four = bake(4);
    // Region 1 (x 700 to 1400) lies beyond the lights' reach.
    ASSERT_EQ(one->m_lights[0].reached.size(), 1u);
    // The lights reach at most x = 500, so no light touches the region from x = 700 to 1400.
    const CRectI unreached = *two->m_regions[1].atlasRect;
    for (int32_t y = unreached.y1; y < unreached.y2; ++y)
    {
        for (int32_t x = unreached.x1; x < unreached.x2; ++x)
        {
            EXPECT_EQ(*two->m_atlas.PixelAddress(x, y), ambient);
            const CColorF& vector = *two->m_lightVectors.PixelAddress(x, y);
            EXPECT_EQ(vector.a, 0.0f);
            EXPECT_EQ(vector.r, 0.0f);
            EXPECT_EQ(vector.g, 0.0f);
            EXPECT_EQ(vector.b, 255.0f);
        }
    }
    // Each light adds to the region's texels; four of them saturate near the centre.
    const CRectI region = *two->m_regions[0].atlasRect;
    const CRect world = two->m_regions[0].lightmapRect;
    int compared = 0;
    for (const STexel& texel : TargetTexels(region, world))
    {
        const uint32_t base = Channel(ambient, 16);
        // single is how far one light raised the red channel above the ambient 64.
        const uint32_t single = Channel(*one->m_atlas.PixelAddress(texel.x, texel.y), 16) - base;
        const uint32_t doubled = Channel(*two->m_atlas.PixelAddress(texel.x, texel.y), 16);
        // The two lights' noise differs: each may take up to 4 % of its share.
        EXPECT_NEAR(static_cast<double>(doubled), std::min(255.0, base + 2.0 * single), 2.0 + 0.05 * single);
        // Within 40 units f is at least 0.87, so each 0x80 light adds about 0.42 and four of them
        // push every channel past 1 from the ambient 0.25.
        if ((texel.point - CVec2(200, 50)).Length() < 40.0f)
        {
            EXPECT_EQ(*four->m_atlas.PixelAddress(texel.x, texel.y), 0xFFFFFFFFu);
            ++compared;
        }
        // Light vectors add their weights.
        EXPECT_NEAR(two->m_lightVectors.PixelAddress(texel.x, texel.y)->a,
                    2.0f * one->m_lightVectors.PixelAddress(texel.x, texel.y)->a, 1e-5f);
    }
    EXPECT_GT(compared, 50);
}

TEST(CLightmapBaker, APointLightOfRadiusZeroAddsNothing)
{
    testing_support::ScopedTempDir dir;
    CLogCapture log;
    auto bake = [](bool withZero)
    {
        auto map = std::make_unique<CTestMap>();
        map->Box({0, 0, 300, 100});
        map->Light("light", {100, 50}, 150, 0xFFFFFFFFu);
        if (withZero)
        {
            map->Light("light", {100, 50}, 0, 0xFFFFFFFFu);
            // A negative radius, like radius zero, leaves the light with no reached regions and
            // adds nothing to the bake.
            map->Light("light", {120, 50}, -40, 0xFFFFFFFFu, "broken");
        }
        auto compiler = LayOut(*map);
        compiler->BakeLightmaps();
        return compiler;
    };
    const auto plain = bake(false);
    const auto zero = bake(true);
    EXPECT_TRUE(zero->m_lights[1].reached.empty());
    EXPECT_TRUE(zero->m_lights[2].reached.empty());
    EXPECT_TRUE(SameImages(plain->m_atlas, zero->m_atlas));
    EXPECT_TRUE(SameImages(plain->m_lightVectors, zero->m_lightVectors));
    // The unnamed zero-radius light appears in the log with empty quotes.
    EXPECT_NE(log.Text().find("LM: point light '' (light) has radius 0: it lights nothing"), std::string::npos);
    EXPECT_NE(log.Text().find("LM: point light 'broken' (light) has radius -40: it lights nothing"), std::string::npos);
}

TEST(CLightmapBaker, BlocksThatAreNotDrawnStillCastShadows)
{
    struct Case
    {
        const char* name;
        std::function<void(CTestMap&)> build;
        CVec2 probe; // a point the light would reach without that block
    };

    const Case cases[] = {
        {"a cell of solid blocks shadows a directional light",
         [](CTestMap& map)
         {
             map.Box({0, 0, 700, 200});
             // The solid cell sits right of the probe. With direction (-1, 0) the shadow rays run
             // towards +x, through the cell.
             map.Box({700, 0, 1400, 200}, kBlockSolid);
             map.Light("light_dir", {0, 0}, 100, 0xFFFFFFFFu, "sun", 16, {-1.0f, 0.0f});
         },
         {600, 100}},
        {"a covered solid table shadows the floor under it",
         [](CTestMap& map)
         {
             map.Box({0, 0, 500, 300});
             map.Box({200, 100, 300, 120}, kBlockSolid);
             // The non-solid box is drawn over the solid table, so the table's occluder is not
             // drawn, yet it must still shadow the floor below.
             map.Box({190, 90, 310, 130}); // painted over it, not solid
             map.Light("light", {250, 20}, 400, 0xFFFFFFFFu, "lamp");
         },
         {250, 200}},
    };
    for (const Case& c : cases)
    {
        CTestMap map;
        c.build(map);
        auto compiler = LayOut(map, false, false);
        // Each case has exactly one solid occluder, so clearing the list below removes just that
        // block.
        ASSERT_EQ(compiler->m_solidOccluders.size(), 1u) << c.name;
        const SCompileLight& light = compiler->m_lights.at(0);
        const SLightReach& reach = light.reached.at(0);
        const CRect& world = compiler->m_regions[reach.region].lightmapRect;
        // Maps the probe to its atlas texel; with t = 4, world.x1 = 0 and probe x = 600, the
        // column offset is 150.
        const int32_t x = reach.atlasRect->x1 + static_cast<int32_t>((c.probe.x - world.x1) / g_LightmapTexelSize);
        const int32_t y = reach.atlasRect->y1 + static_cast<int32_t>((c.probe.y - world.y1) / g_LightmapTexelSize);
        compiler->BakeLightmaps();
        EXPECT_EQ(*compiler->m_atlas.PixelAddress(x, y), 0xFF000000u) << c.name;
        // Without the block among the occluders the light would reach the point.
        compiler->m_solidOccluders.clear();
        compiler->BakeLightmaps();
        EXPECT_GT(Channel(*compiler->m_atlas.PixelAddress(x, y), 16), 100u) << c.name;
    }
}
