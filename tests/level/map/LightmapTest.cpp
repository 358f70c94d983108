// The level lightmap: texel conversion, the grids composed from the light states and written into
// both textures by the rectangle that changed, the light queries, and what the level effects draw.
#include "core/entity/EntityManager.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/map/GameMap.h"
#include "characters/actors/Player.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <vector>

using map_test::CMapApp;
using map_test::CRecorder;
using map_test::CTestMap;

namespace
{
// Atlas 16 x 8: ambient patch (0, 0)-(2, 2); block 0 over the left half of the screen lit by texels
// (2, 0)-(6, 4), block 1 over the right half by (8, 0)-(12, 4). Light A (entity 0) adds 0x30 to block
// 0 from (2, 4)-(6, 8) and 0x10 to block 1 from (8, 4)-(12, 8); light B (entity 1) adds 0xD0 to block
// 1 from (12, 0)-(16, 4), so block 1 sums past 1.0. One base texel of block 0, (3, 1), is 0xA0.
CTestMap TwoBlockMap()
{
    CTestMap map(16, 8, 0xFF101010u);
    map.AddBlock(CRect(0, 0, 320, 480), CRectI(2, 0, 6, 4), 0xFF202020u);
    map.AddBlock(CRect(320, 0, 640, 480), CRectI(8, 0, 12, 4), 0xFF404040u);
    map.SetTexel(3, 1, 0xFFA0A0A0u);
    map.AddSurface(0, CRect(0, 0, 320, 480), map_test::kWhite, map_test::kFlat);
    map.AddSurface(1, CRect(320, 0, 640, 480), map_test::kWhite, map_test::kFlat);
    map.AddEntity("test_map_recorder", {{"name", "lamp_a"}});
    map.AddEntity("test_map_recorder", {{"name", "lamp_b"}});
    map.AddLight(0, {{0, CRectI(2, 4, 6, 8), 0xFF303030u}, {1, CRectI(8, 4, 12, 8), 0xFF101010u}});
    map.AddLight(1, {{1, CRectI(12, 0, 16, 4), 0xFFD0D0D0u}});
    return map;
}

std::vector<uint32_t> Download(CResource* texture)
{
    auto* resource = static_cast<CTextureResource*>(texture);
    const plat::GlTexture* gl = resource->GetTexture();
    std::vector<uint32_t> texels(static_cast<size_t>(gl->Width()) * gl->Height());
    g_Renderer->GetDevice().Flush();
    gl->Download(0, texels.data());
    return texels;
}

// The handle the light's entity received with "__light".
SLightHandle* HandleOf(CGameMap* map, int entity)
{
    auto* recorder = static_cast<CRecorder*>(map->GetEntities()[static_cast<size_t>(entity)]);
    for (const CRecorder::SMessage& message : recorder->messages)
    {
        if (message.light)
        {
            return message.light;
        }
    }
    return nullptr;
}

uint32_t Grey(uint32_t level)
{
    return 0xFF000000u | (level << 16) | (level << 8) | level;
}
} // namespace

TEST(Lightmap, TexelsClampScaleAndRoundHalvesToEven)
{
    struct Case
    {
        CColorF value;
        uint32_t texel;
        uint32_t texel2;
    };

    const Case cases[] = {
        // 127.5 rounds to the even 128; 0.25 x 255 = 63.75 gives 64; clamped at both ends.
        {CColorF(0.5f, 1.2f, -0.3f, 0.25f), 0x80FF0040u, 0xFFFF599Fu},
        {CColorF(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u, 0xFF808080u},
        // The second texture keeps signed values: -1 gives 0, 1 gives 255; alpha is 255 for a >= 0.
        {CColorF(0.2f, -1.0f, 1.0f, 0.0f), 0x3300FF00u, 0xFF00FF80u},
        {CColorF(1.0f, 0.002f, 0.998f, 1.0f), 0xFF01FEFFu, 0xFF80FFFFu},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LightmapTexel(c.value), c.texel) << c.value.r;
        EXPECT_EQ(LightmapTexel2(c.value), c.texel2) << c.value.r;
    }
}

// The textures take every grid texel as the single-texel conversion above does, whole rows at a
// time: edge values, halves and values out of range in a row of the grids that no block covers.
TEST(Lightmap, TexturesHoldTheGridsTexelsAsTheTexelConversionGives)
{
    CMapApp app;
    TwoBlockMap().Write("maps/lights.gcm");
    CGameMap* map = app.StartMap(L"maps/lights.gcm");
    ASSERT_TRUE(map->IsLoaded());
    CGameMapTestAccess access(map);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.5f, 1.2f, -0.3f, 0.25f, 0.0f, -0.0f, nan, inf, -inf, 1.0f, 0.002f, 0.998f,
                            1.5f / 255.0f, 2.5f / 255.0f, -1.0f, 0.7f};
    const int row = 5; // rows 4 to 7 lie outside every block
    for (int x = 0; x < 16; ++x)
    {
        const auto channel = [&](int c) { return values[(x * 3 + c * 5) % std::size(values)]; };
        *access.LightGrid().PixelAddress(x, row) = CColorF(channel(0), channel(1), channel(2), channel(3));
        *access.LightGrid2().PixelAddress(x, row) = CColorF(channel(3), channel(2), channel(1), channel(0));
    }
    map->UpdateLightmap(1);
    const std::vector<uint32_t> colour = Download(map->GetLightmapTexture());
    const std::vector<uint32_t> second = Download(access.LightmapTexture2());
    for (int x = 0; x < 16; ++x)
    {
        EXPECT_EQ(colour[row * 16 + x], LightmapTexel(*access.LightGrid().PixelAddress(x, row))) << x;
        EXPECT_EQ(second[row * 16 + x], LightmapTexel2(*access.LightGrid2().PixelAddress(x, row))) << x;
    }
}

TEST(Lightmap, LightStatesComposeTheTexturesAndChangesUploadOnlyTheirRectangle)
{
    CMapApp app;
    TwoBlockMap().Write("maps/lights.gcm");
    CGameMap* map = app.StartMap(L"maps/lights.gcm");
    ASSERT_TRUE(map->IsLoaded());
    ASSERT_EQ(map->GetLights().size(), 2u);
    SLightHandle* lampA = HandleOf(map, 0);
    SLightHandle* lampB = HandleOf(map, 1);
    ASSERT_NE(lampA, nullptr);
    ASSERT_NE(lampB, nullptr);
    EXPECT_EQ(lampA->owner, map->GetLights()[0].get());

    // Loaded: every light on, block 1 past 1.0 clamps to 255 while its grid keeps the sum.
    const std::vector<uint32_t> loaded = Download(map->GetLightmapTexture());
    ASSERT_EQ(loaded.size(), 16u * 8u);
    const auto at = [](const std::vector<uint32_t>& texels, int x, int y) { return texels[y * 16 + x]; };
    EXPECT_EQ(at(loaded, 0, 0), Grey(0x10));
    EXPECT_EQ(at(loaded, 2, 1), Grey(0x50));
    EXPECT_EQ(at(loaded, 3, 1), Grey(0xD0));
    EXPECT_EQ(at(loaded, 9, 2), Grey(0xFF));
    EXPECT_NEAR(map->GetLightGrid().PixelAddress(9, 2)->r, (0x40 + 0x10 + 0xD0) / 255.0f, 1e-5f);
    EXPECT_EQ(at(loaded, 7, 1), 0u); // between the blocks nothing is composed
    EXPECT_EQ(CGameMapTestAccess(map).LightmapTexels(), loaded);
    EXPECT_EQ(at(Download(CGameMapTestAccess(map).LightmapTexture2()), 9, 1),
              0xFF808080u); // no light vector: 0 encoded

    // Nothing changed: nothing is uploaded. Off and on again between two steps: nothing either.
    const uint32_t uploads = map->GetLightmapUploads();
    map->UpdateLightmap(0);
    lampB->owner->state = 0;
    lampB->owner->state = 1;
    map->UpdateLightmap(0);
    EXPECT_EQ(map->GetLightmapUploads(), uploads);

    struct Step
    {
        int lampA, lampB;
        uint32_t block0, block1; // texel (2, 1) of block 0 and (9, 2) of block 1
    };

    const Step steps[] = {
        {1, 0, 0x50, 0x50}, // B off: block 1 back to its base plus A
        {0, 0, 0x20, 0x40}, // both off: the base images
        {0, 1, 0x20, 0xFF}, // B alone: 0x40 + 0xD0 clamps
        {1, 1, 0x50, 0xFF},
    };
    for (const Step& s : steps)
    {
        const std::vector<uint32_t> before = Download(map->GetLightmapTexture());
        lampA->owner->state = s.lampA;
        lampB->owner->state = s.lampB;
        const uint32_t uploadsBefore = map->GetLightmapUploads();
        map->UpdateLightmap(0);
        EXPECT_EQ(map->GetLightmapUploads(), uploadsBefore + 2) << s.lampA << s.lampB; // both textures, once
        const std::vector<uint32_t> stepped = Download(map->GetLightmapTexture());
        const std::vector<uint32_t> stepped2 = Download(CGameMapTestAccess(map).LightmapTexture2());
        EXPECT_EQ(at(stepped, 2, 1), Grey(s.block0)) << s.lampA << s.lampB;
        EXPECT_EQ(at(stepped, 9, 2), Grey(s.block1)) << s.lampA << s.lampB;
        // Texels no light reaches keep their values: the ambient patch and the pieces themselves.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 5}, {13, 2}, {7, 3}})
        {
            EXPECT_EQ(at(stepped, x, y), at(before, x, y)) << x << "," << y;
        }
        // The rectangle update equals a full recomposition, in both textures.
        map->UpdateLightmap(1);
        EXPECT_EQ(Download(map->GetLightmapTexture()), stepped) << s.lampA << s.lampB;
        EXPECT_EQ(Download(CGameMapTestAccess(map).LightmapTexture2()), stepped2) << s.lampA << s.lampB;
    }
    EXPECT_EQ(Download(map->GetLightmapTexture()), loaded);
}

TEST(Lightmap, LightQueriesFollowTheFirstBlockAndTheAmbientOutside)
{
    CMapApp app;
    TwoBlockMap().Write("maps/lights.gcm");
    CGameMap* map = app.StartMap(L"maps/lights.gcm");
    ASSERT_TRUE(map->IsLoaded());
    const float ambient = 0x10 / 255.0f;
    const CVec2 ambientUV(1.0f / 16.0f, 1.0f / 8.0f);
    EXPECT_EQ(map->GetAmbientUV().x, ambientUV.x);
    EXPECT_EQ(map->GetAmbientUV().y, ambientUV.y);

    // Block 0: 80 world pixels and 120 per texel; texel column 3 (0xA0 + 0x30) starts at x = 80 and
    // row 1 at y = 120; its neighbours hold 0x20 + 0x30.
    struct Case
    {
        CVec2 position;
        float red; // SampleLight, x 255
        float u;   // LightmapUVAt
    };

    const Case cases[] = {
        {CVec2(80, 120), 0xD0, 3.0f / 16.0f},                  // the left edge of texel 3: texel 3 alone
        {CVec2(120, 120), (0xD0 + 0x50) / 2.0f, 3.5f / 16.0f}, // its centre: halfway to texel 4
        {CVec2(40, 120), (0x50 + 0xD0) / 2.0f, 2.5f / 16.0f},
        {CVec2(0, 0), 0x50, 2.0f / 16.0f},
        // The shared edge belongs to block 0 (u = 6/16, the texel after it), not to block 1 (8/16).
        {CVec2(320, 240), 0.0f, 6.0f / 16.0f},
        {CVec2(321, 240), 0x40 + 0x10 + 0xD0, (8.0f + 4.0f / 320.0f) / 16.0f}, // block 1 sums past 255
        {CVec2(700, 10), 0x10, ambientUV.x},                                   // outside every block
        {CVec2(-1, 240), 0x10, ambientUV.x},
    };
    for (const Case& c : cases)
    {
        const CColorF light = map->SampleLight(c.position);
        const CVec2 uv = map->LightmapUVAt(c.position);
        EXPECT_NEAR(uv.x, c.u, 1e-6f) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(light.r * 255.0f, c.red, 1e-3f) << c.position.x << "," << c.position.y;
    }

    // The softened colour: a quarter of the way to middle grey, alpha 1; the ambient one outside.
    const CColorF sprite = GetLightAt(map, CVec2(80, 120));
    EXPECT_NEAR(sprite.r, 0.5f + (0xD0 / 255.0f - 0.5f) * 0.75f, 1e-5f);
    EXPECT_EQ(sprite.a, 1.0f);
    const CColorF outside = GetLightAt(map, CVec2(700, 10));
    EXPECT_NEAR(outside.g, 0.5f + (ambient - 0.5f) * 0.75f, 1e-5f);
    const CColorF inside = map->SampleLight(CVec2(80, 120));
    EXPECT_NEAR(inside.r + inside.g + inside.b, 3.0f * 0xD0 / 255.0f, 1e-5f);
    // Without a map sprites keep their own colours.
    EXPECT_EQ(GetLightAt(nullptr, CVec2(0, 0)).r, 1.0f);
}

TEST(Lightmap, NoLightmapOrAZeroSizedWorldRectangleAnswersTheAmbient)
{
    CMapApp app;
    CGameMap* map = app.StartMap(L"maps/none.gcm");
    ASSERT_FALSE(map->IsLoaded());
    // A map that never loaded: the grids are empty and nothing is read from them.
    CGameMapTestAccess(map).SetAmbientColour(CColorF(1.0f, 0.25f, 0.5f, 0.75f));
    auto block = std::make_unique<SGameMapRenderBlock>();
    block->rect = CRect(0, 0, 100, 100);
    block->worldRect = CRect(0, 0, 100, 100);
    block->texRect = CRectI(0, 0, 4, 4);
    CGameMapTestAccess(map).RenderBlocks().push_back(std::move(block));
    map->RebuildBlockIndex();
    EXPECT_EQ(map->SampleLight(CVec2(50, 50)).g, 0.5f);
    CGameMapTestAccess(map).LightGrid().Alloc(4, 4);
    EXPECT_NE(map->SampleLight(CVec2(0, 50)).g, 0.5f); // the block is found once there is a grid
    map->GetRenderBlocks()[0]->worldRect = CRect(0, 0, 0, 100);
    EXPECT_EQ(map->SampleLight(CVec2(0, 50)).g, 0.5f);
    EXPECT_EQ(map->LightmapUVAt(CVec2(0, 50)).x, map->GetAmbientUV().x);
    CGameMapTestAccess(map).RenderBlocks().clear();
    map->RebuildBlockIndex();
    CGameMapTestAccess(map).LightGrid().Free();
}

TEST(Lightmap, APositionBelongsToTheFirstBlockThatHoldsIt)
{
    // Overlapping cells of assorted sizes, and a row of cells that share their edges; each block's
    // lightmap piece has its own atlas columns, so the coordinate tells which block answered.
    constexpr int kBlocks = 48;
    CTestMap file(2 + 2 * kBlocks, 4, 0xFF101010u);
    uint32_t seed = 99u;
    const auto next = [&seed](float range)
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * range;
    };
    std::vector<CRect> cells;
    for (int k = 0; k < kBlocks; ++k)
    {
        const CRect cell = k < 8 ? CRect(100.0f * k, 900, 100.0f * k + 100, 1000)
                                 : CRect(std::floor(next(900)), std::floor(next(800)), 0, 0);
        cells.push_back(k < 8 ? cell
                              : CRect(cell.x1, cell.y1, cell.x1 + 20 + std::floor(next(300)),
                                      cell.y1 + 20 + std::floor(next(300))));
        file.AddBlock(cells.back(), CRectI(2 + 2 * k, 0, 4 + 2 * k, 2), 0xFF808080u);
    }
    CMapApp app;
    file.Write("maps/cells.gcm");
    CGameMap* map = app.StartMap(L"maps/cells.gcm");
    ASSERT_TRUE(map->IsLoaded());

    std::vector<CVec2> points;
    for (const CRect& c : cells)
    {
        for (const CVec2& p : {c.TopLeft(), c.TopRight(), c.BottomLeft(), c.BottomRight(), c.Center(),
                               CVec2(c.x1, c.Center().y), CVec2(c.x2, c.Center().y), CVec2(c.Center().x, c.y2)})
        {
            points.push_back(p);
        }
    }
    for (int i = 0; i < 2000; ++i)
    {
        points.emplace_back(next(1300) - 150, next(1300) - 150);
    }
    for (const CVec2& p : points)
    {
        int first = -1;
        for (int k = 0; k < kBlocks && first < 0; ++k)
        {
            first = cells[k].Contains(p) ? k : -1;
        }
        const float column = map->LightmapUVAt(p).x * static_cast<float>(2 + 2 * kBlocks);
        if (first < 0)
        {
            EXPECT_EQ(column, 1.0f) << p.x << "," << p.y; // the ambient patch's centre
        }
        else
        {
            EXPECT_GE(column, 2.0f + 2 * first - 1e-4f) << p.x << "," << p.y;
            EXPECT_LE(column, 4.0f + 2 * first + 1e-4f) << p.x << "," << p.y;
        }
    }
}

// The same lit map under each world-lighting level: the drawn colour is the lightmap's wherever the
// camera (on the player) looks, light where it is light and dark where it is dark.
class LevelEffects : public ::testing::TestWithParam<int>
{
};

TEST_P(LevelEffects, DrawTheLightmapUnderThePlayersCamera)
{
    CMapApp app(GetParam());
    TwoBlockMap().Write("maps/lights.gcm");
    // The map's camera follows the player; the player stays where the test puts it and is not drawn.
    auto* player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
    player->m_updateEnabled = false;
    player->m_drawEnabled = false;
    player->PlaceCamera(CVec2(320, 240), CVec2(320, 240));
    CGameMap* map = app.StartMap(L"maps/lights.gcm");
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(map->GetShaderLevel(), GetParam() + 1);
    g_CameraZoom = 1.0f;

    // Texel centres lie at x = 40, 120, 200, 280 (block 0) and 360 ... (block 1), y = 60, 180 ...
    struct Probe
    {
        int x, y;
        uint32_t lit;    // both lights on
        uint32_t unlitB; // light B off
    };

    const Probe probes[] = {
        {40, 180, Grey(0x50), Grey(0x50)},
        {120, 180, Grey(0xD0), Grey(0xD0)},
        {200, 420, Grey(0x50), Grey(0x50)},
        {440, 300, Grey(0xFF), Grey(0x50)},
    };
    std::vector<uint32_t> frame = app.DrawFrame();
    for (const Probe& p : probes)
    {
        EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, p.x, p.y), p.lit, 3))
            << std::hex << map_test::PixelOf(frame, p.x, p.y) << " at " << std::dec << p.x << "," << p.y;
    }
    HandleOf(map, 1)->owner->state = 0;
    app.Step();
    frame = app.DrawFrame();
    for (const Probe& p : probes)
    {
        EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, p.x, p.y), p.unlitB, 3))
            << std::hex << map_test::PixelOf(frame, p.x, p.y) << " at " << std::dec << p.x << "," << p.y;
    }

    // The camera follows the player: 40 pixels left of the centre, the world moves 40 pixels right.
    // World x = 80 is the edge between texels 2 and 3, drawn halfway between them.
    player->PlaceCamera(CVec2(280, 240), CVec2(280, 240));
    frame = app.DrawFrame();
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 160, 180), Grey(0xD0), 3));
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 120, 180), Grey(0x90), 3));
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 80, 180), Grey(0x50), 3));
}

INSTANTIATE_TEST_SUITE_P(WorldShaderLevels, LevelEffects, ::testing::Values(0, 1, 2));
