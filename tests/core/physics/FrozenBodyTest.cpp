// Frozen bodies: at rest in the world with their fixtures, velocity and impulses held until thawing,
// and the conversion between inertia about the centre of mass and Box2D's inertia about the origin.
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "tests/core/physics/PhysicsTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using physics_test::AddBox;
using physics_test::StepGame;

namespace
{
// Each test gets its own CPhysicsWorld, so frozen-body bookkeeping never carries over between
// tests.
class FrozenBodyTest : public ::testing::Test
{
protected:
    // A dynamic box whose centre of mass lies off its origin, so that angular effects show.
    b2Body* AddOffCentreBox(const b2Vec2& position)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = position;
        b2Body* body = b2->CreateBody(&def);
        b2PolygonShape shape;
        // The box's shape centre is (0.1, 0.3) in body space, so its centroid and centre of mass
        // sit there, not at the body origin.
        shape.SetAsBox(0.2f, 0.5f, b2Vec2(0.1f, 0.3f), 0.0f);
        body->CreateFixture(&shape, 1.0f);
        return body;
    }

    // The world is declared before b2, so it is constructed first and GetB2World is valid when b2
    // is initialised.
    CPhysicsWorld world{-4096.0f, -4096.0f, 4096.0f, 4096.0f};
    b2World* b2 = world.GetB2World();
};

void ExpectNear(const b2Vec2& a, const b2Vec2& b, const std::string& what)
{
    // Each component is checked separately to within 1e-4, and the label names the failing case.
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
}
} // namespace

TEST_F(FrozenBodyTest, FrozenBodiesStayWhereTheyArePutWithInertJointsAndLiveFixtures)
{
    b2Fixture* upper = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.1f, .halfHeight = 0.5f, .density = 1.0f});
    b2Fixture* lower = AddBox(b2, {.centre = {0.0f, 1.0f}, .halfWidth = 0.1f, .halfHeight = 0.5f, .density = 1.0f});
    b2RevoluteJointDef jointDef;
    // The anchor (0, 0.5) is where the upper box (y from -0.5 to 0.5) meets the lower box (y from
    // 0.5 to 1.5), giving local anchors (0, 0.5) on upper and (0, -0.5) on lower.
    jointDef.Initialize(upper->GetBody(), lower->GetBody(), b2Vec2(0.0f, 0.5f));
    b2->CreateJoint(&jointDef);
    // The velocity is set before freezing, so the freeze has to take it over and hold it.
    upper->GetBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));

    ASSERT_TRUE(world.FreezeBody(upper->GetBody()));
    ASSERT_TRUE(world.FreezeBody(lower->GetBody()));
    // Pulled far apart by their owner: a working joint would drag them together again.
    upper->GetBody()->SetTransform(b2Vec2(-2.0f, 0.0f), 0.3f);
    lower->GetBody()->SetTransform(b2Vec2(2.0f, 3.0f), -0.7f);
    StepGame(world, 10);

    // Exact equality holds because ten steps must not move a frozen body by any amount, not even
    // by rounding.
    EXPECT_EQ(upper->GetBody()->GetPosition(), b2Vec2(-2.0f, 0.0f));
    EXPECT_EQ(upper->GetBody()->GetAngle(), 0.3f);
    EXPECT_EQ(lower->GetBody()->GetPosition(), b2Vec2(2.0f, 3.0f));
    EXPECT_EQ(lower->GetBody()->GetAngle(), -0.7f);
    EXPECT_EQ(upper->GetBody()->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    // Box2D sees zero velocity, while the world still reports the 3 m/s it holds for thawing.
    EXPECT_EQ(world.GetBodyLinearVelocity(upper->GetBody()), b2Vec2(3.0f, 0.0f));

    // Bullets and queries still find them.
    b2AABB box;
    // The box spans 0.1 around (2, 3), the lower body's new origin, and nothing else lies there.
    box.lowerBound.Set(1.9f, 2.9f);
    box.upperBound.Set(2.1f, 3.1f);
    ASSERT_EQ(world.QueryAABB(box), 1);
    EXPECT_EQ(world.GetQueryBuffer()[0], lower);
    float lambda = 0.0f;
    b2Vec2 normal;
    // The segment from x = -4 to x = 0 crosses the upper box at its new place around x = -2, so
    // the frozen fixture is still hit.
    EXPECT_EQ(TestSegment(upper, b2Vec2(-4.0f, 0.0f), b2Vec2(0.0f, 0.0f), 1.0f, &lambda, &normal), 1);

    // Thawed, the joint pulls them together and gravity acts.
    ASSERT_TRUE(world.ThawBody(upper->GetBody()));
    ASSERT_TRUE(world.ThawBody(lower->GetBody()));
    EXPECT_FALSE(world.IsBodyFrozen(upper->GetBody()));
    EXPECT_EQ(upper->GetBody()->GetType(), b2_dynamicBody);
    // Worked from the transforms set above: anchor A at about (-2.15, 0.48) and anchor B at about
    // (1.68, 2.62), so about 4.4 apart before thawing.
    const float apartBefore = (upper->GetBody()->GetWorldPoint(jointDef.localAnchorA) -
                               lower->GetBody()->GetWorldPoint(jointDef.localAnchorB))
                                  .Length();
    StepGame(world, 5);
    const float apartAfter = (upper->GetBody()->GetWorldPoint(jointDef.localAnchorA) -
                              lower->GetBody()->GetWorldPoint(jointDef.localAnchorB))
                                 .Length();
    // Five steps must close the gap below a tenth, about 0.44, which only a working joint can do.
    EXPECT_LT(apartAfter, 0.1f * apartBefore);
}

TEST_F(FrozenBodyTest, VelocityAndImpulsesGivenWhileFrozenAreHandedOverOnThawing)
{
    // Each case acts on a frozen body and on an identical twin that is not frozen; once thawed, the
    // frozen one must move exactly as its twin does.
    struct Case
    {
        const char* name;
        std::function<void(CPhysicsWorld&, b2Body*)> act;
    };
    // Worked for the centre case: the impulse (0.4, 0.1) on mass 0.3 adds (1.33, 0.33), so both
    // bodies end at about (1.83, 0.58) with unchanged spin, since (0.1, 0.3) is the centroid.
    const std::vector<Case> cases = {
        {"nothing", [](CPhysicsWorld&, b2Body*) {}},
        {"set velocity",
         [](CPhysicsWorld& w, b2Body* b)
         {
             w.SetBodyLinearVelocity(b, b2Vec2(1.5f, -2.0f));
             w.SetBodyAngularVelocity(b, 0.75f);
         }},
        {"impulse at the centre of mass",
         [](CPhysicsWorld& w, b2Body* b)
         { w.ApplyBodyImpulse(b, b2Vec2(0.4f, 0.1f), b->GetWorldPoint(b2Vec2(0.1f, 0.3f))); }},
        {"impulse off centre, twice",
         [](CPhysicsWorld& w, b2Body* b)
         {
             w.ApplyBodyImpulse(b, b2Vec2(0.0f, -0.3f), b->GetWorldPoint(b2Vec2(0.5f, 0.8f)));
             w.ApplyBodyImpulse(b, b2Vec2(0.2f, 0.0f), b->GetWorldPoint(b2Vec2(-0.2f, -0.1f)));
         }},
        {"non-finite values ignored",
         [](CPhysicsWorld& w, b2Body* b)
         {
             // Both calls go through the world's helpers for frozen body and twin alike, so
             // neither velocity may change from (0.5, 0.25).
             w.SetBodyLinearVelocity(b, b2Vec2(NAN, 0.0f));
             w.ApplyBodyImpulse(b, b2Vec2(INFINITY, 0.0f), b->GetPosition());
         }},
    };
    for (const Case& c : cases)
    {
        b2Body* frozen = AddOffCentreBox(b2Vec2(0.0f, 0.0f));
        b2Body* twin = AddOffCentreBox(b2Vec2(0.0f, 0.0f));
        // Mass 0.3 with centre (0.1, 0.3) and central inertia 0.9, converted to the origin-based
        // form SetMassData takes.
        const b2MassData custom = MassDataAboutOrigin(0.3f, b2Vec2(0.1f, 0.3f), 0.9f);
        for (b2Body* b : {frozen, twin})
        {
            b->SetMassData(&custom);
            b->SetTransform(b2Vec2(1.0f, 2.0f), 0.4f);
            b->SetLinearVelocity(b2Vec2(0.5f, 0.25f));
            b->SetAngularVelocity(-0.2f);
        }
        ASSERT_TRUE(world.FreezeBody(frozen)) << c.name;
        // While frozen the body is moved by its owner only: placed where the twin is.
        frozen->SetTransform(b2Vec2(1.0f, 2.0f), 0.4f);
        c.act(world, frozen);
        c.act(world, twin);
        // While frozen, the world's getters must report the held velocity the twin actually has.
        ExpectNear(world.GetBodyLinearVelocity(frozen), twin->GetLinearVelocity(), c.name);
        EXPECT_NEAR(world.GetBodyAngularVelocity(frozen), twin->GetAngularVelocity(), 1e-4f) << c.name;

        ASSERT_TRUE(world.ThawBody(frozen)) << c.name;
        ExpectNear(frozen->GetLinearVelocity(), twin->GetLinearVelocity(), c.name);
        EXPECT_NEAR(frozen->GetAngularVelocity(), twin->GetAngularVelocity(), 1e-4f) << c.name;
        EXPECT_TRUE(frozen->IsAwake()) << c.name;
        // Both bodies are destroyed so the next case starts with no bodies left from this one.
        b2->DestroyBody(frozen);
        b2->DestroyBody(twin);
    }
}

TEST_F(FrozenBodyTest, ThawingRestoresTheCustomMassAndMassSetWhileFrozen)
{
    b2Body* body = AddOffCentreBox(b2Vec2(0.0f, 0.0f));
    const b2MassData custom = MassDataAboutOrigin(0.25f, b2Vec2(0.1f, 0.3f), 0.5f);
    ASSERT_TRUE(world.SetBodyMassData(body, custom));
    ASSERT_TRUE(world.FreezeBody(body));
    // Freezing makes the body kinematic, so Box2D reports zero mass while the world keeps the
    // custom 0.25.
    EXPECT_EQ(body->GetMass(), 0.0f); // kinematic in Box2D's eyes
    EXPECT_EQ(world.GetBodyMassData(body).mass, 0.25f);
    ASSERT_TRUE(world.ThawBody(body));
    b2MassData back;
    body->GetMassData(&back);
    EXPECT_FLOAT_EQ(back.mass, custom.mass);
    ExpectNear(back.center, custom.center, "centre");
    EXPECT_FLOAT_EQ(back.I, custom.I);

    const b2MassData later = MassDataAboutOrigin(2.0f, b2Vec2(0.0f, 0.1f), 0.25f);
    // Mass data set while frozen must be stored rather than dropped, and applied on thawing.
    ASSERT_TRUE(world.FreezeBody(body));
    ASSERT_TRUE(world.SetBodyMassData(body, later));
    ASSERT_TRUE(world.ThawBody(body));
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
    // GetInertia is about the body origin, the same form as later.I, so the two compare directly.
    EXPECT_FLOAT_EQ(body->GetInertia(), later.I);
}

TEST_F(FrozenBodyTest, InertiaAboutTheCentreTurnsTheBodyAsTheGameExpects)
{
    // Box2D's inertia for SetMassData is about the body origin: the conversion must make an impulse
    // turn the body by the game's central inertia.
    b2Body* body = AddOffCentreBox(b2Vec2(0.0f, 0.0f));
    b2MassData fromShapes;
    body->GetMassData(&fromShapes);
    const float width = 0.4f;
    const float height = 1.0f;
    // Worked: the 0.4 by 1.0 box at density 1 has mass 0.4, so its central inertia is 0.4 × (0.16
    // + 1) / 12, about 0.0387.
    EXPECT_NEAR(CentralInertia(fromShapes), fromShapes.mass * (width * width + height * height) / 12.0f, 1e-5f);

    const float mass = fromShapes.mass * 0.5f;
    // Worked: mass 0.2 and central inertia about 0.967; with lever (0.6, 0) and impulse (0, 0.2)
    // the cross product is 0.12, so the spin is about 0.124 and the linear velocity is (0, 1).
    const float centralInertia = CentralInertia(fromShapes) * 25.0f;
    const b2MassData scaled = MassDataAboutOrigin(mass, fromShapes.center, centralInertia);
    body->SetMassData(&scaled);
    const b2Vec2 lever(0.6f, 0.0f);
    const b2Vec2 impulse(0.0f, 0.2f);
    body->ApplyLinearImpulse(impulse, body->GetWorldCenter() + lever, true);
    EXPECT_NEAR(body->GetAngularVelocity(), b2Cross(lever, impulse) / centralInertia, 1e-5f);
    ExpectNear(body->GetLinearVelocity(), (1.0f / mass) * impulse, "linear");
}

TEST_F(FrozenBodyTest, RefusalsAndForgettingDestroyedBodies)
{
    // Default density 0 makes this a static body.
    b2Fixture* ground = AddBox(b2, {.centre = {0.0f, 5.0f}});
    b2Body* body = AddOffCentreBox(b2Vec2(0.0f, 0.0f));
    // Static bodies cannot be frozen; thawing a body that is not frozen and freezing twice are
    // both refused.
    EXPECT_FALSE(world.FreezeBody(ground->GetBody()));
    EXPECT_FALSE(world.ThawBody(body));
    EXPECT_TRUE(world.FreezeBody(body));
    EXPECT_FALSE(world.FreezeBody(body));
    // Negative mass is refused while the body is still frozen, leaving the count at 1.
    EXPECT_FALSE(world.SetBodyMassData(body, MassDataAboutOrigin(-1.0f, b2Vec2(0.0f, 0.0f), 1.0f)));
    EXPECT_EQ(world.GetFrozenBodyCount(), 1u);
    b2->DestroyBody(body);
    // Destroying the body through Box2D alone removes it from the world's frozen set, with no call
    // on the world.
    EXPECT_EQ(world.GetFrozenBodyCount(), 0u);

    // A static body ignores impulses and velocities given through the helpers, as Box2D does.
    world.ApplyBodyImpulse(ground->GetBody(), b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 5.0f));
    EXPECT_EQ(world.GetBodyLinearVelocity(ground->GetBody()), b2Vec2(0.0f, 0.0f));
}
