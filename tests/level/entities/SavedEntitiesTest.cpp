// The level entities through a saved game of a running level: each comes back bound to the same map
// blocks and lights, with its own state, and goes on working; nothing of the pieces in flight is
// left over.
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/HitData.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "level/entities/BreakableBody.h"
#include "level/entities/Ladder.h"
#include "level/entities/Light.h"
#include "level/entities/RevoluteJoint.h"
#include "level/entities/RigidBody.h"
#include "level/entities/Trigger.h"
#include "level/entities/Usable.h"
#include "level/map/GameMap.h"
#include "tests/level/entities/EntityTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using entity_test::CEntityApp;
using entity_test::PlacePlayer;

namespace
{
template <typename T> T* Named(const char* name)
{
    return dynamic_cast<T*>(g_EntityManager->FindByName(name));
}

int CountOfType(const char* type)
{
    int count = 0;
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        count += std::string(entity->m_type->m_name) == type ? 1 : 0;
    }
    return count;
}

void Send(CEntity* entity, const char* key, const char* value)
{
    EntityParamMap message{{key, value}};
    entity->SetParams(&message);
}

// Player positions (metres) whose standing box lies inside the trigger / the usable area / neither.
const CVec2 kInTrigger(11.5f, 18.0f);
const CVec2 kAtSwitch(21.5f, 18.0f);
const CVec2 kAway(30.0f, 18.0f);
} // namespace

TEST(SavedLevelEntities, ComeBackBoundToTheirBlocksAndLightsWithTheirState)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto area = static_cast<uint32_t>(file.AddEPolygon(CRect(220, 330, 240, 350), kBlockInvisible));
    const auto button = static_cast<uint32_t>(file.AddEPolygon(CRect(420, 330, 440, 350), kBlockInvisible));
    const auto crate = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 200, 340, 220), kBlockSolid | kBlockWood));
    const auto post = static_cast<uint32_t>(file.AddEPolygon(CRect(90, 30, 110, 50), kBlockSolid));
    const auto door = static_cast<uint32_t>(file.AddEPolygon(CRect(100, 35, 200, 45), kBlockSolid | kBlockWood));
    const auto glass = static_cast<uint32_t>(file.AddEPolygon(CRect(500, 100, 540, 140), kBlockSolid));
    const auto plank = static_cast<uint32_t>(file.AddEPolygon(CRect(560, 100, 600, 140), kBlockSolid));
    const auto shaft = static_cast<uint32_t>(file.AddEPolygon(CRect(20, 100, 60, 400), kBlockAlphaBlend));
    const int lamp = file.AddEntity("light", {{"name", "lamp"}});
    file.AddLight(static_cast<uint32_t>(lamp), {{0, CRectI(8, 0, 12, 4), 0xFF303030u}});
    file.AddEntity("trigger_once", {{"name", "once"}, {"target", "lamp"}}, {area});
    file.AddEntity("usable", {{"name", "switch"}, {"aname", "$USE_SWITCH"}, {"target", "OnUse"}}, {button});
    file.AddEntity("rigid_body", {{"name", "crate"}}, {crate});
    file.AddEntity("rigid_body", {{"name", "door"}}, {door});
    file.AddEntity("joint_rev", {{"x", "100"}, {"y", "40"}}, {post, door});
    file.AddEntity("brkbl_body", {{"name", "glass"}, {"health", "10"}, {"target", "OnGlass"}, {"gvcnt", "5"}},
                   {glass});
    file.AddEntity("brkbl_body", {{"name", "plank"}, {"health", "10"}, {"gvcnt", "4"}}, {plank});
    file.AddEntity("pos_node", {{"name", "exit"}, {"x", "120.5"}, {"y", "-40"}});
    file.AddEntity("ladder", {}, {shaft});
    file.Write("maps/saved_entities.gcm");
    PlacePlayer(kAway);
    CGameMap* map = app.StartMap(L"maps/saved_entities.gcm");
    ASSERT_TRUE(map->IsLoaded()) << map_test::CMapApp::Log();
    entity_test::StartRecordingScript();

    // The level runs: the once trigger darkens the lamp, a script lights it and then breaks it; the
    // crate is pushed and the door swings; a bullet hurts the glass; the plank breaks.
    PlacePlayer(kInTrigger);
    app.Step(2);
    entity_test::RunLua("function Run() light_switch('lamp', true) light_break('lamp') "
                        "body_set_velocity('crate', 3, -4) body_set_velocity('door', 0, 0) "
                        "breakable_kill('plank') end");
    SHitData hit;
    hit.velocity = CVec2(0.0f, 6.0f);
    hit.point = CVec2(26.0f, 6.0f);
    EntityParamMap hitMessage = MakeHitMessage(&hit);
    Named<CBreakableBody>("glass")->SetParams(&hitMessage);
    app.Step(10);
    ASSERT_FALSE(Named<CBreakableBody>("plank")->debris->pieces.empty());
    const size_t flying = Named<CBreakableBody>("plank")->debris->pieces.size();

    b2Body* crateBody = map->GetEPolygons()[crate]->body;
    const b2Vec2 cratePosition = crateBody->GetPosition();
    const b2Vec2 crateVelocity = crateBody->GetLinearVelocity();
    auto* hinge = static_cast<b2RevoluteJoint*>(static_cast<CRevoluteJoint*>(g_EntityManager->FindByType("joint_rev"))->joint);
    ASSERT_NE(hinge, nullptr);
    const b2Vec2 pin = hinge->GetAnchorA();
    const float doorAngle = map->GetEPolygons()[door]->body->GetAngle();
    const int bodies = g_B2World->GetBodyCount();
    const int joints = g_B2World->GetJointCount();
    EXPECT_EQ(CountOfType("pos_node"), 0);
    EXPECT_EQ(CountOfType("ladder"), 0);

    ASSERT_TRUE(g_EntityManager->SaveState(L"profile/entities.sav")) << map_test::CMapApp::Log();
    ASSERT_TRUE(g_EntityManager->LoadState(L"profile/entities.sav")) << map_test::CMapApp::Log();
    map = FindGameMap();
    ASSERT_NE(map, nullptr);
    PlacePlayer(kInTrigger);

    // The plank's pieces were not saved; every other body and the joint are there once.
    EXPECT_EQ(g_B2World->GetBodyCount(), bodies - static_cast<int>(flying));
    EXPECT_EQ(g_B2World->GetJointCount(), joints);

    // The crate is the same dynamic body, where and as fast as it was.
    auto* rigid = Named<CRigidBody>("crate");
    ASSERT_NE(rigid, nullptr);
    crateBody = map->GetEPolygons()[crate]->body;
    EXPECT_EQ(rigid->GetBody(), crateBody);
    EXPECT_EQ(crateBody->GetType(), b2_dynamicBody);
    EXPECT_NEAR(crateBody->GetMass(), 8.0f, 1e-4f);
    EXPECT_EQ(crateBody->GetPosition(), cratePosition);
    EXPECT_EQ(crateBody->GetLinearVelocity(), crateVelocity);

    // The hinge holds the same points of post and door.
    hinge = static_cast<b2RevoluteJoint*>(static_cast<CRevoluteJoint*>(g_EntityManager->FindByType("joint_rev"))->joint);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->GetBodyA(), map->GetEPolygons()[post]->body);
    EXPECT_EQ(hinge->GetBodyB(), map->GetEPolygons()[door]->body);
    EXPECT_NEAR(hinge->GetAnchorA().x, pin.x, 1e-4f);
    EXPECT_NEAR(hinge->GetAnchorA().y, pin.y, 1e-4f);
    EXPECT_NEAR(hinge->GetAnchorB().x, pin.x, 1e-4f);
    EXPECT_NEAR(hinge->GetAnchorB().y, pin.y, 1e-4f);
    EXPECT_NEAR(map->GetEPolygons()[door]->body->GetAngle(), doorAngle, 1e-5f);

    // The lamp is broken and dark; switching does nothing, a trigger's message still lights it.
    auto* light = Named<CLight>("lamp");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->handle, &map->GetLights()[0]->handle);
    EXPECT_EQ(light->broken, 1);
    EXPECT_FALSE(light->IsLit());
    entity_test::RunLua("function Run() light_switch('lamp', true) end");
    EXPECT_FALSE(light->IsLit());

    // The once trigger stays fired while the player stands in it, until it is re-armed: then its
    // blocks, taken again from the map, fire it.
    auto* once = Named<CTriggerOnce>("once");
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->fired, 1);
    EXPECT_EQ(once->target, "lamp");
    EXPECT_EQ(once->blocks.At(0), map->GetEPolygons()[area]->body);
    app.Step(2);
    EXPECT_FALSE(light->IsLit());
    Send(once, kMsgKeyTrigger, "1");
    app.Step(2);
    EXPECT_TRUE(light->IsLit());

    // The usable area keeps its action name, answers and acts, and leads to itself again.
    auto* usable = Named<CUsable>("switch");
    ASSERT_NE(usable, nullptr);
    EXPECT_EQ(usable->GetActionName(), "$USE_SWITCH");
    EXPECT_EQ(GetBodyUserData(map->GetEPolygons()[button]->body), usable);
    EXPECT_TRUE(usable->CanUse(CRect(kAtSwitch.x - 0.6f, kAtSwitch.y - 1.65f, kAtSwitch.x + 0.55f, kAtSwitch.y + 0.35f)));
    EXPECT_FALSE(usable->CanUse(CRect(kAway.x - 0.6f, kAway.y - 1.65f, kAway.x + 0.55f, kAway.y + 0.35f)));
    usable->Use();
    EXPECT_EQ(entity_test::ScriptCalls(), std::vector<std::string>({"OnUse"}));

    // The glass keeps its health and its block, and breaks into pieces when killed.
    auto* pane = Named<CBreakableBody>("glass");
    ASSERT_NE(pane, nullptr);
    EXPECT_FLOAT_EQ(pane->health, 4.0f);
    EXPECT_EQ(pane->GetBody(), map->GetEPolygons()[glass]->body);
    EXPECT_EQ(GetBodyUserData(pane->GetBody()), pane);
    EXPECT_EQ(pane->gvcnt, 5);
    EXPECT_STREQ(pane->target, "OnGlass");
    ASSERT_NE(pane->debris, nullptr);
    EXPECT_FLOAT_EQ(pane->debris->params.timeout, 4.0f);
    EXPECT_NEAR(pane->area, 1600.0f, 0.5f);
    entity_test::RunLua("function Run() breakable_kill('glass') end");
    app.Step(1);
    EXPECT_EQ(map->GetEPolygons()[glass]->body, nullptr);
    EXPECT_EQ(pane->debris->pieces.size(), 16u);
    EXPECT_EQ(entity_test::ScriptCalls(), std::vector<std::string>({"OnUse", "OnGlass"}));

    // The plank came back broken without pieces and has left; the ladder shape and the position
    // node are the map's and came back with it.
    EXPECT_EQ(Named<CBreakableBody>("plank"), nullptr);
    EXPECT_EQ(map->GetEPolygons()[plank]->body, nullptr);
    EXPECT_EQ(map->GetEPolygons()[shaft]->body->GetFixtureList()->GetFilterData().categoryBits, kLadderCategory);
    const auto engine = entity_test::RunLua("function Run() x, y = pn_get_pos('exit') end");
    EXPECT_EQ(entity_test::LuaNumber(*engine, "x"), 120.5);
    EXPECT_EQ(entity_test::LuaNumber(*engine, "y"), -40.0);

    // Once the glass's pieces have gone, only the level's own bodies are left.
    app.Step(130);
    EXPECT_EQ(Named<CBreakableBody>("glass"), nullptr);
    EXPECT_EQ(g_B2World->GetBodyCount(), bodies - static_cast<int>(flying) - 1);
}

// A breakable that names several blocks holds, after a load, the very block it held before (the last
// one it was given), and none once that block has broken: it never breaks a block that was not meant to
// break, nor a second one.
TEST(SavedLevelEntities, ABreakableOfSeveralBlocksHoldsTheBlockItHeld)
{
    for (const bool broken : {false, true})
    {
        SCOPED_TRACE(broken ? "saved while its pieces fly" : "saved whole");
        CEntityApp app;
        map_test::CTestMap file = entity_test::Room();
        const auto frame = static_cast<uint32_t>(file.AddEPolygon(CRect(560, 100, 600, 140), kBlockSolid));
        const auto pane = static_cast<uint32_t>(file.AddEPolygon(CRect(500, 100, 540, 140), kBlockSolid));
        // The pane is given last, so it is the block held, though the frame comes after it in the map.
        file.AddEntity("brkbl_body", {{"name", "window"}, {"health", "10"}}, {frame, pane});
        file.Write("maps/saved_window.gcm");
        PlacePlayer(kAway);
        CGameMap* map = app.StartMap(L"maps/saved_window.gcm");
        ASSERT_TRUE(map->IsLoaded()) << map_test::CMapApp::Log();
        ASSERT_EQ(Named<CBreakableBody>("window")->GetBody(), map->GetEPolygons()[pane]->body);
        if (broken)
        {
            entity_test::RunLua("function Run() breakable_kill('window') end");
            app.Step(2);
            ASSERT_EQ(map->GetEPolygons()[pane]->body, nullptr);
        }
        const auto held = Named<CBreakableBody>("window")->BoundBlockSlot();

        ASSERT_TRUE(g_EntityManager->SaveState(L"profile/window.sav")) << map_test::CMapApp::Log();
        ASSERT_TRUE(g_EntityManager->LoadState(L"profile/window.sav")) << map_test::CMapApp::Log();
        map = FindGameMap();
        ASSERT_NE(map, nullptr);
        auto* window = Named<CBreakableBody>("window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->BoundBlockSlot(), held);
        EXPECT_EQ(window->GetBody(), broken ? nullptr : map->GetEPolygons()[pane]->body);
        ASSERT_NE(map->GetEPolygons()[frame]->body, nullptr);
        EXPECT_NE(GetBodyUserData(map->GetEPolygons()[frame]->body), window);

        // Killed (again), it breaks the pane at most: the frame stays.
        entity_test::RunLua("function Run() breakable_kill('window') end");
        app.Step(2);
        EXPECT_EQ(map->GetEPolygons()[pane]->body, nullptr);
        EXPECT_NE(map->GetEPolygons()[frame]->body, nullptr);
    }
}
