// Breakable bodies: damage from bullets and contacts, the pieces a break makes, their fading and
// vanishing, what is drawn, and that nothing is left behind.
#include "characters/combat/ThrownGrenade.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/HitData.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/sound/Sound.h"
#include "level/entities/BreakableBody.h"
#include "level/map/GameMap.h"
#include "tests/level/entities/EntityTestSupport.h"

#include <algorithm>
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using entity_test::CEntityApp;

namespace
{
CBreakableBody* Breakable(const char* name)
{
    return dynamic_cast<CBreakableBody*>(g_EntityManager->FindByName(name));
}

void SetHealth(CEntity* entity, const char* health)
{
    EntityParamMap params;
    params["health"] = health;
    entity->SetParams(&params);
}

// The blue levels (the frames are grey) of the part of the frame where the room's light is even:
// between the centres of its outer lightmap texels.
std::vector<int> RoomLevels(const std::vector<uint32_t>& frame)
{
    std::vector<int> levels;
    for (int y = 60; y <= 420; ++y)
    {
        for (int x = 80; x <= 560; ++x)
        {
            levels.push_back(static_cast<int>(map_test::PixelOf(frame, x, y) & 0xFF));
        }
    }
    return levels;
}

int Darkest(const std::vector<uint32_t>& frame)
{
    const std::vector<int> levels = RoomLevels(frame);
    return *std::min_element(levels.begin(), levels.end());
}

// Pixels of the colour of the pieces (the grey texture in the ambient light) and of the block (the
// grey texture in the room's light).
int PixelsNear(const std::vector<uint32_t>& frame, int level)
{
    const std::vector<int> levels = RoomLevels(frame);
    return static_cast<int>(
        std::count_if(levels.begin(), levels.end(), [level](int l) { return std::abs(l - level) <= 3; }));
}
} // namespace

TEST(Breakable, BreaksIntoPiecesByAreaThatVanishAndLeaveNothingBehind)
{
    struct Case
    {
        CRect block; // pixels
        const char* ppsqu;
        size_t pieces;
    };

    const Case cases[] = {
        {CRect(300, 200, 350, 220), "0.01", 10}, // 1000 square pixels
        {CRect(300, 200, 315, 210), "0.01", 2},  // 150: ceil(1.5)
        {CRect(300, 200, 350, 220), "0", 0},
        {CRect(100, 100, 500, 200), "0.01", 64}, // 400 asked, 64 made
    };
    for (const Case& c : cases)
    {
        CEntityApp app;
        map_test::CTestMap file = entity_test::Room();
        const auto block = static_cast<uint32_t>(file.AddEPolygon(c.block, kBlockSolid, map_test::kGrey));
        file.AddEntity("brkbl_body", {{"name", "glass"}, {"ppsqu", c.ppsqu}, {"gvcnt", "5"}, {"gext", "3"}}, {block});
        file.Write("maps/glass.gcm");
        CGameMap* map = app.StartMap(L"maps/glass.gcm");
        const int bodies = CEntityApp::BodyCount();
        CBreakableBody* glass = Breakable("glass");
        ASSERT_NE(glass, nullptr);
        EXPECT_FLOAT_EQ(glass->area, c.block.Width() * c.block.Height());

        SetHealth(glass, "0"); // exactly 0 breaks
        app.Step();
        ASSERT_NE(glass->debris, nullptr);
        EXPECT_EQ(glass->debris->pieces.size(), c.pieces) << c.ppsqu;
        EXPECT_EQ(map->GetEPolygons()[block]->body, nullptr);
        EXPECT_EQ(glass->GetBody(), nullptr);
        EXPECT_EQ(CEntityApp::BodyCount(), bodies - 1 + static_cast<int>(c.pieces));
        EXPECT_EQ(entity_test::LogLinesWith("would break into 400 pieces; 64 are made"), c.pieces == 64 ? 1 : 0);

        // Without pieces it leaves at the next update; otherwise once the last piece has vanished,
        // when its age first exceeds 4 seconds.
        app.Step(c.pieces == 0 ? 1 : 119);
        EXPECT_EQ(Breakable("glass") != nullptr, c.pieces != 0) << c.ppsqu;
        app.Step(3);
        EXPECT_EQ(Breakable("glass"), nullptr) << c.ppsqu;
        EXPECT_EQ(CEntityApp::BodyCount(), bodies - 1);
        EXPECT_TRUE(map->GetEntities().empty());
    }
}

TEST(Breakable, BulletsAndHardContactsTakeItsHealthAndItBreaksOnce)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto glass = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 200, 350, 220), kBlockSolid, map_test::kGrey));
    const auto plank = static_cast<uint32_t>(file.AddEPolygon(CRect(100, 300, 200, 310), kBlockSolid | kBlockWood));
    const auto board = static_cast<uint32_t>(file.AddEPolygon(CRect(450, 300, 550, 310), kBlockSolid | kBlockWood));
    const auto crate = static_cast<uint32_t>(file.AddEPolygon(CRect(130, 180, 170, 200), kBlockSolid | kBlockWood));
    const auto pebble = static_cast<uint32_t>(file.AddEPolygon(CRect(495, 289, 505, 299), kBlockSolid));
    file.AddEntity("brkbl_body", {{"name", "glass"}, {"health", "8"}, {"target", "OnGlass"}}, {glass});
    file.AddEntity("brkbl_body", {{"name", "plank"}, {"health", "10"}}, {plank});
    file.AddEntity("brkbl_body", {{"name", "board"}, {"health", "10"}}, {board});
    file.AddEntity("rigid_body", {{"name", "crate"}}, {crate});   // mass 8
    file.AddEntity("rigid_body", {{"name", "pebble"}}, {pebble}); // mass 1, a pixel above the board
    file.Write("maps/hits.gcm");
    CGameMap* map = app.StartMap(L"maps/hits.gcm");
    entity_test::StartRecordingScript();
    CBreakableBody* pane = Breakable("glass");
    EXPECT_EQ(GetBodyUserData(map->GetEPolygons()[glass]->body), pane); // where the bullets find it

    // Two bullets in one step take it below zero: both are stopped, both restart the hit sound at
    // their hit point (metres in the record, pixels for the sound).
    SHitData first;
    first.velocity = CVec2(3.0f, 4.0f);
    first.point = CVec2(16.0f, 10.5f);
    SHitData second;
    second.velocity = CVec2(0.0f, 5.0f);
    second.point = CVec2(17.0f, 10.0f);
    for (SHitData* hit : {&first, &second})
    {
        EntityParamMap message = MakeHitMessage(hit);
        pane->SetParams(&message);
    }
    EXPECT_EQ(first.stop, 1u);
    EXPECT_EQ(second.stop, 1u);
    EXPECT_FLOAT_EQ(pane->health, -2.0f);
    ASSERT_NE(pane->hitSound, nullptr);
    EXPECT_EQ(pane->hitSound->GetPositionX(), 340.0f);
    EXPECT_EQ(pane->hitSound->GetPositionY(), 200.0f);

    entity_test::RunLua("function Run() body_set_velocity('crate', 0, 0) body_set_velocity('pebble', 0, 0) end");
    app.Step();
    EXPECT_EQ(pane->debris->pieces.size(), 10u); // one break, not two
    app.Step(5);
    EXPECT_EQ(entity_test::ScriptCalls(), std::vector<std::string>({"OnGlass"}));

    // The crate falls 5 metres onto the plank and breaks it; the pebble settles on the board and
    // does no harm.
    app.Step(60);
    EXPECT_EQ(map->GetEPolygons()[plank]->body, nullptr);
    EXPECT_LE(Breakable("plank")->health, 0.0f);
    EXPECT_EQ(Breakable("board")->health, 10.0f);
    EXPECT_NE(map->GetEPolygons()[board]->body, nullptr);
}

// A grenade's blast is sound and picture only: the glass and the board beside it stay whole at their
// health, the crate beside it stays where it settled, and the level hears of nothing.
TEST(Breakable, AGrenadeBlastBreaksNothingAndPushesNothing)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto glass = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 300, 312, 400), kBlockSolid | kBlockWood));
    const auto board = static_cast<uint32_t>(file.AddEPolygon(CRect(330, 300, 342, 400), kBlockSolid | kBlockWood));
    const auto crate = static_cast<uint32_t>(file.AddEPolygon(CRect(250, 370, 280, 400), kBlockSolid | kBlockWood));
    file.AddEntity("brkbl_body", {{"name", "glass"}, {"health", "1"}, {"target", "OnGlass"}}, {glass});
    file.AddEntity("brkbl_body", {{"name", "board"}, {"health", "50"}, {"target", "OnBoard"}}, {board});
    file.AddEntity("rigid_body", {{"name", "crate"}}, {crate});
    file.Write("maps/blast.gcm");
    CGameMap* map = app.StartMap(L"maps/blast.gcm");
    entity_test::StartRecordingScript();
    app.Step(30); // the crate settles
    const b2Vec2 settled = map->GetEPolygons()[crate]->body->GetPosition();
    auto* grenade = g_EntityManager->Create("grenade_exp", nullptr);
    ASSERT_NE(grenade, nullptr);
    map->AddEntity(grenade);
    dynamic_cast<CThrownGrenade*>(grenade)->Launch(CVec2(290, 390), CVec2(0, 0));
    app.Step(100); // the 3 s fuse and a little more
    ASSERT_TRUE(dynamic_cast<CThrownGrenade*>(g_EntityManager->FindByType("grenade_exp"))->exploded);
    EXPECT_NE(map->GetEPolygons()[glass]->body, nullptr);
    EXPECT_EQ(Breakable("glass")->health, 1.0f);
    EXPECT_NE(map->GetEPolygons()[board]->body, nullptr);
    EXPECT_EQ(Breakable("board")->health, 50.0f);
    ASSERT_NE(map->GetEPolygons()[crate]->body, nullptr);
    const b2Vec2 after = map->GetEPolygons()[crate]->body->GetPosition();
    EXPECT_NEAR(after.x, settled.x, 1e-3f);
    EXPECT_NEAR(after.y, settled.y, 1e-3f);
    EXPECT_TRUE(entity_test::ScriptCalls().empty());
}

TEST(Breakable, PiecesFadeFromTheFadeTimeAndVanishPastTheTimeout)
{
    struct Case
    {
        float fadeTime, timeout, age;
        uint32_t colour;
    };

    const Case cases[] = {
        {3.0f, 4.0f, 2.0f, 0xFF606060u},  {3.0f, 4.0f, 3.0f, 0xFF606060u}, // fading starts after the fade time
        {3.0f, 4.0f, 3.5f, 0x80606060u},                                   // 127.5 rounds to the even 128
        {3.0f, 4.0f, 3.75f, 0x40606060u}, {3.0f, 4.0f, 4.0f, 0x00606060u},
        {3.0f, 3.0f, 3.01f, 0x00000000u}, // no fading time: colour 0 at once
    };
    for (const Case& c : cases)
    {
        SDebrisParams params;
        params.fadeTime = c.fadeTime;
        params.timeout = c.timeout;
        EXPECT_EQ(PieceColourAt(params, 0xFF606060u, c.age), c.colour) << c.age;
    }

    // A piece whose age equals the timeout is still there; past it, it goes with its body.
    CEntityApp app;
    SBreakableDebris debris;
    const CVec2 square[4] = {CVec2(100, 100), CVec2(110, 100), CVec2(110, 110), CVec2(100, 110)};
    const int bodies = CEntityApp::BodyCount();
    ASSERT_TRUE(CreateBreakablePiece(debris, square, 4));
    EXPECT_EQ(CEntityApp::BodyCount(), bodies + 1);
    g_DeltaTime = 0.5f;
    for (int i = 0; i < 8; ++i)
    {
        UpdateBreakablePieces(debris);
    }
    ASSERT_EQ(debris.pieces.size(), 1u);
    EXPECT_EQ(debris.pieces[0]->age, 4.0f);
    EXPECT_EQ(debris.pieces[0]->prevAge, 3.5f);
    UpdateBreakablePieces(debris);
    EXPECT_TRUE(debris.pieces.empty());
    EXPECT_EQ(CEntityApp::BodyCount(), bodies);

    // Polygons the physics cannot take make no piece.
    const CVec2 line[3] = {CVec2(0, 0), CVec2(10, 0), CVec2(20, 0)};
    const CVec2 clockwise[4] = {CVec2(100, 100), CVec2(100, 110), CVec2(110, 110), CVec2(110, 100)};
    EXPECT_FALSE(CreateBreakablePiece(debris, line, 3));
    EXPECT_FALSE(CreateBreakablePiece(debris, clockwise, 4));
    EXPECT_FALSE(CreateBreakablePiece(debris, square, 2));
    EXPECT_EQ(CEntityApp::BodyCount(), bodies);
}

TEST(Breakable, ThePlayerSeesTheBlockGiveWayToAFadingPiece)
{
    CEntityApp app(0);
    map_test::CTestMap file = entity_test::Room();
    const auto block = static_cast<uint32_t>(file.AddEPolygon(CRect(280, 200, 360, 240), kBlockSolid, map_test::kGrey));
    // 3200 square pixels at 0.0003 each: one piece, a hexagon 8 pixels across its corners.
    file.AddEntity("brkbl_body", {{"name", "glass"}, {"ppsqu", "0.0003"}, {"gvcnt", "6"}, {"gext", "8"}}, {block});
    file.Write("maps/seen.gcm");
    entity_test::PlacePlayer(CVec2(5.0f, 18.0f));
    ASSERT_TRUE(app.StartMap(L"maps/seen.gcm")->IsLoaded());
    g_CameraZoom = 1.0f;
    // The block: the grey texture under the room's light 0xC0.
    std::vector<uint32_t> frame = app.DrawFrame();
    EXPECT_EQ(PixelsNear(frame, 0x60), 80 * 40);
    EXPECT_NEAR(Darkest(frame), 0x60, 3);

    entity_test::RunLua("function Run() breakable_kill('glass') end");
    app.Step();
    frame = app.DrawFrame();
    EXPECT_EQ(PixelsNear(frame, 0x60), 0) << "the block is gone";
    // The piece: the grey texture in the ambient light (0x80 x 0x60), opaque.
    EXPECT_GT(PixelsNear(frame, 0x30), 100);
    EXPECT_NEAR(Darkest(frame), 0x30, 3);

    // Drawn at the start of the last step (the interpolation factor is 0): 103 steps, 3.43 seconds
    // old, 0.43 of the way through its fade. Its alpha has fallen to 0.57.
    app.Step(104);
    frame = app.DrawFrame();
    EXPECT_NEAR(Darkest(frame), (0x30 * 17 + 0xC0 * 13) / 30, 3);

    app.Step(20);
    EXPECT_EQ(Breakable("glass"), nullptr);
    EXPECT_GE(Darkest(app.DrawFrame()), 0xC0 - 3);
}

TEST(Breakable, ParametersBindingAndBreakingByName)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto a = static_cast<uint32_t>(file.AddEPolygon(CRect(100, 200, 120, 220), kBlockSolid));
    const auto b = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 200, 350, 220), kBlockSolid));
    file.AddEntity("brkbl_body",
                   {{"name", "pair"}, {"tscale_x", "0.5"}, {"gvcnt", "12"}, {"target", std::string(40, 't')}}, {a, b});
    file.AddEntity("brkbl_body", {{"name", "odd"}, {"gvcnt", "2"}, {"health", "lots"}});
    const int lamp = file.AddEntity("light", {{"name", "lamp"}});
    file.AddLight(static_cast<uint32_t>(lamp), {{0, CRectI(8, 0, 12, 4), 0xFF303030u}});
    file.Write("maps/params.gcm");
    CGameMap* map = app.StartMap(L"maps/params.gcm");
    CBreakableBody* pair = Breakable("pair");
    CBreakableBody* odd = Breakable("odd");
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(odd, nullptr);

    // Bound to its last block; the first one leads no bullet to it any more.
    EXPECT_EQ(pair->GetBody(), map->GetEPolygons()[b]->body);
    EXPECT_EQ(GetBodyUserData(map->GetEPolygons()[a]->body), nullptr);
    EXPECT_EQ(GetBodyUserData(map->GetEPolygons()[b]->body), pair);
    EXPECT_FLOAT_EQ(pair->area, 1000.0f);
    for (uint32_t block : {a, b})
    {
        EXPECT_EQ(map->GetEPolygons()[block]->body->GetFixtureList()->GetFilterData().maskBits & 0x0100, 0) << block;
    }
    // Debris keys count only beside "__block": the creation parameters leave the defaults.
    EXPECT_EQ(pair->debris->params.texScaleX, 0.25f);
    EXPECT_EQ(pair->gvcnt, 8);
    EXPECT_EQ(odd->gvcnt, 3);
    EXPECT_EQ(odd->health, 1.0f);
    EXPECT_EQ(entity_test::LogLinesWith("BREAKABLE: parameter \"health\" is not a number"), 1);
    EXPECT_STREQ(pair->target, std::string(31, 't').c_str());
    SGameMapBlockInfo info;
    info.body = map->GetEPolygons()[b]->body;
    info.map = map;
    info.texture1 = map_test::kGrey;
    EntityParamMap rebind = MakeBlockMessage(&info);
    rebind["tscale_x"] = "0.5";
    pair->SetParams(&rebind);
    EXPECT_EQ(pair->debris->params.texScaleX, 0.5f);
    EXPECT_EQ(pair->texturePath, map_test::kGrey);

    struct Case
    {
        const char* call;
        float pairHealth, oddHealth;
    };

    const Case cases[] = {
        {"breakable_kill('pair', 1)", 1.0f, 1.0f}, {"breakable_kill('lamp')", 1.0f, 1.0f},
        {"breakable_kill('nobody')", 1.0f, 1.0f},  {"breakable_kill()", 1.0f, 1.0f},
        {"breakable_kill('odd')", 1.0f, -123.0f},
    };
    for (const Case& c : cases)
    {
        entity_test::RunLua(std::string("function Run() ") + c.call + " end");
        EXPECT_EQ(pair->health, c.pairHealth) << c.call;
        EXPECT_EQ(odd->health, c.oddHealth) << c.call;
    }
    // Without a block it has nothing to break and leaves at its next update.
    app.Step();
    EXPECT_EQ(Breakable("odd"), nullptr);

    // Gone after breaking, it is named by no body's user data.
    entity_test::RunLua("function Run() breakable_kill('pair') end");
    app.Step(130);
    EXPECT_EQ(Breakable("pair"), nullptr);
    EXPECT_EQ(GetBodyUserData(map->GetEPolygons()[a]->body), nullptr);
}
