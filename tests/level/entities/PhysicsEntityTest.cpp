// Rigid bodies and revolute joints: dynamic map blocks that sleep until touched or pushed by a
// script, hinges that hold, and joints that go with a block a breakable destroys.
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "level/entities/BreakableBody.h"
#include "level/entities/RevoluteJoint.h"
#include "level/entities/RigidBody.h"
#include "level/map/GameMap.h"
#include "tests/level/entities/EntityTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using entity_test::CEntityApp;

TEST(RigidBody, SleepsWithTheMassOfItsShapesUntilAScriptPushesIt)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    // 40 x 20 pixels: 2 square metres.
    const auto crate = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 200, 340, 220), kBlockSolid | kBlockWood));
    const auto box = static_cast<uint32_t>(file.AddEPolygon(CRect(400, 200, 440, 220), kBlockSolid | kBlockWood));
    file.AddEntity("rigid_body", {{"name", "crate"}}, {crate});
    file.AddEntity("rigid_body", {{"name", "box"}}, {box});
    file.AddEntity("rigid_body", {{"name", "nothing"}});
    file.AddEntity("trigger", {{"name", "not_a_body"}});
    file.Write("maps/crate.gcm");
    CGameMap* map = app.StartMap(L"maps/crate.gcm");
    ASSERT_TRUE(map->IsLoaded());
    b2Body* crateBody = map->GetEPolygons()[crate]->body;
    b2Body* boxBody = map->GetEPolygons()[box]->body;
    EXPECT_EQ(static_cast<CRigidBody*>(g_EntityManager->FindByName("crate"))->GetBody(), crateBody);
    EXPECT_EQ(crateBody->GetType(), b2_dynamicBody);
    EXPECT_NEAR(crateBody->GetMass(), 8.0f, 1e-4f);
    EXPECT_FALSE(crateBody->IsAwake());

    const b2Vec2 start = crateBody->GetPosition();
    app.Step(30);
    EXPECT_EQ(crateBody->GetPosition(), start);

    struct Case
    {
        const char* call;
        const char* logged; // null: nothing logged
    };

    const Case cases[] = {
        {"body_set_velocity('crate', 0, -5)", nullptr},
        {"body_set_velocity('box')", nullptr}, // missing numbers count as 0: only woken
        {"body_set_velocity('nobody', 1, 1)", " body_set_velocity: entity not found"},
        {"body_set_velocity('not_a_body', 1, 1)", "is not a rigid body"},
        {"body_set_velocity('nothing', 1, 1)", nullptr}, // no block: nothing to push
    };
    for (const Case& c : cases)
    {
        const int before = c.logged ? entity_test::LogLinesWith(c.logged) : 0;
        entity_test::RunLua(std::string("function Run() ") + c.call + " end");
        if (c.logged)
        {
            EXPECT_EQ(entity_test::LogLinesWith(c.logged), before + 1) << c.call;
        }
    }
    // At once: 5 metres per second towards negative y, and awake.
    EXPECT_TRUE(crateBody->IsAwake());
    EXPECT_EQ(crateBody->GetLinearVelocity(), b2Vec2(0.0f, -5.0f));
    EXPECT_TRUE(boxBody->IsAwake());

    app.Step(1);
    EXPECT_LT(crateBody->GetPosition().y, start.y);
    // Woken without a push, the box falls to the floor and comes to rest on it.
    app.Step(150);
    EXPECT_NEAR(boxBody->GetPosition().y * 20.0f, 390.0f, 1.5f);
}

TEST(RevoluteJoint, HingesTwoBlocksAtItsAnchorAndLetsGoOfABlockThatBreaks)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto post = static_cast<uint32_t>(file.AddEPolygon(CRect(90, 30, 110, 50), kBlockSolid));
    const auto door = static_cast<uint32_t>(file.AddEPolygon(CRect(100, 35, 200, 45), kBlockSolid | kBlockWood));
    const auto pane = static_cast<uint32_t>(file.AddEPolygon(CRect(400, 35, 500, 45), kBlockSolid));
    const auto extra = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 100, 320, 120), kBlockSolid));
    file.AddEntity("rigid_body", {{"name", "door"}}, {door});
    file.AddEntity("joint_rev", {{"x", "100"}, {"y", "40"}}, {post, door, extra});
    file.AddEntity("joint_rev", {{"x", "400"}, {"y", "40"}}, {post, pane, extra, extra});
    file.AddEntity("joint_rev", {{"x", "100"}}, {post, door});
    file.AddEntity("brkbl_body", {{"name", "pane"}, {"gvcnt", "4"}, {"gext", "3"}}, {pane});
    file.Write("maps/hinge.gcm");
    CGameMap* map = app.StartMap(L"maps/hinge.gcm");
    ASSERT_TRUE(map->IsLoaded());
    auto* hinge = static_cast<CRevoluteJoint*>(map->GetEntities()[1]);
    auto* paneHinge = static_cast<CRevoluteJoint*>(map->GetEntities()[2]);
    auto* noY = static_cast<CRevoluteJoint*>(map->GetEntities()[3]);
    ASSERT_NE(hinge->joint, nullptr);
    ASSERT_NE(paneHinge->joint, nullptr);
    EXPECT_EQ(noY->joint, nullptr);
    // A third block is ignored quietly; from the fourth on each is logged.
    EXPECT_EQ(entity_test::LogLinesWith("CRevoluteJoint: too much blocks"), 1);
    EXPECT_EQ(hinge->joint->GetBodyA(), map->GetEPolygons()[post]->body);
    EXPECT_EQ(hinge->joint->GetBodyB(), map->GetEPolygons()[door]->body);
    EXPECT_NEAR(hinge->joint->GetAnchorA().x, 5.0f, 1e-5f);
    EXPECT_NEAR(hinge->joint->GetAnchorA().y, 2.0f, 1e-5f);

    // The door swings down about its hinge, which stays where it was.
    b2Body* doorBody = map->GetEPolygons()[door]->body;
    entity_test::RunLua("function Run() body_set_velocity('door', 0, 0) end");
    app.Step(90);
    EXPECT_GT(std::fabs(doorBody->GetAngle()), 0.5f);
    const b2Vec2 pin = doorBody->GetWorldPoint(static_cast<b2RevoluteJoint*>(hinge->joint)->GetLocalAnchorB());
    EXPECT_NEAR(pin.x, 5.0f, 0.05f);
    EXPECT_NEAR(pin.y, 2.0f, 0.05f);

    // Breaking the pane takes its joint with it; the joint's entity knows.
    entity_test::RunLua("function Run() breakable_kill('pane') end");
    app.Step(1);
    EXPECT_EQ(map->GetEPolygons()[pane]->body, nullptr);
    EXPECT_EQ(paneHinge->joint, nullptr);
    EXPECT_EQ(paneHinge->SecondBody(), nullptr);
    g_EntityManager->Delete(paneHinge);
    // Deleting the door's hinge destroys its joint: the door then falls free.
    const int joints = g_B2World->GetJointCount();
    g_EntityManager->Delete(hinge);
    EXPECT_EQ(g_B2World->GetJointCount(), joints - 1);
}
