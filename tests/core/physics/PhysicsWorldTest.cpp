/*
 * Tests CPhysicsWorld, the game's wrapper around a Box2D world, through scenes built with AddBox
 * directly on its b2World and stepped with the game's step length. The wrapper records contact
 * points per shape, and they are read back as pointer arrays through GetContacts and its variants.
 * Points stay recorded until the following step, even when contact ends between sub-steps, and
 * destroying a shape or making it a sensor drops them at once. The tests also cover sub-stepping,
 * which lets fast bodies travel their full speed while damping and forces still act over the whole
 * step. Further tests cover the world-box freeze, box and ray queries, a fixed-scene determinism
 * hash, shutdown logging and the capping of huge speeds.
 */
#include "core/physics/PhysicsWorld.h"

#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "tests/core/physics/PhysicsTestScene.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using physics_test::AddBox;
using physics_test::kGameStep;
using physics_test::StepGame;

namespace
{
std::vector<const SContactPoint*> AllContacts(const CPhysicsWorld& world, const b2Fixture* shape)
{
    // GetContacts writes at most 64 pointers and returns how many it wrote; the resize trims the
    // unused slots.
    std::vector<const SContactPoint*> points(64);
    points.resize(world.GetContacts(shape, points.data(), 64));
    return points;
}

// Keeps only the points shared with other and sorts their ids, so two shapes' lists compare
// whatever order they come in.
std::vector<uint32_t> SortedIds(const std::vector<const SContactPoint*>& points, const b2Fixture* other)
{
    std::vector<uint32_t> ids;
    for (const SContactPoint* p : points)
    {
        if (p->shape1 == other || p->shape2 == other)
        {
            ids.push_back(p->id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

class PhysicsWorldTest : public ::testing::Test
{
protected:
    // A bouncy wall and a box flying at it at 30 m/s, without gravity.
    std::pair<b2Fixture*, b2Fixture*> ThrowBoxAtWall()
    {
        // The wall's face is at x = 3.5 and the box's leading edge at 0.25, so at 30 m/s the gap
        // of 3.25 m closes about 0.11 s into a step of 1/3 s.
        b2Fixture* wall = AddBox(b2, {.centre = {4.0f, 0.0f}, .halfWidth = 0.5f, .halfHeight = 3.0f});
        wall->SetRestitution(1.0f);
        b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.25f, .halfHeight = 0.25f, .density = 1.0f});
        box->SetRestitution(1.0f);
        // Without gravity, the bounce stays along x and the recorded velocity is purely
        // horizontal.
        box->GetBody()->SetGravityScale(0.0f);
        box->GetBody()->SetLinearVelocity(b2Vec2(30.0f, 0.0f));
        return {wall, box};
    }

    CPhysicsWorld world{-4096.0f, -4096.0f, 4096.0f, 4096.0f};
    b2World* b2 = world.GetB2World();
};
} // namespace

TEST_F(PhysicsWorldTest, CreatedWithGameGravityGroundBodyAndWorldBox)
{
    // Positive y is down here: gravity pulls toward +y, and every ground in these tests lies at a
    // larger y than what rests on it.
    EXPECT_EQ(b2->GetGravity(), b2Vec2(0.0f, 0.5f));
    EXPECT_TRUE(b2->GetAllowSleeping());
    // Only the ground body exists after construction.
    EXPECT_EQ(b2->GetBodyCount(), 1);
    ASSERT_NE(world.GetGroundBody(), nullptr);
    EXPECT_EQ(world.GetGroundBody()->GetType(), b2_staticBody);
    EXPECT_EQ(world.GetWorldBox().lowerBound, b2Vec2(-4096.0f, -4096.0f));
    EXPECT_EQ(world.GetWorldBox().upperBound, b2Vec2(4096.0f, 4096.0f));
}

TEST_F(PhysicsWorldTest, RestingBoxesRecordEqualPointsOnBothShapesAndClearWhenApart)
{
    b2Fixture* ground = AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 10.0f, .halfHeight = 0.5f});
    // The box's bottom edge is at 9.5, exactly the ground's top, so it rests from the first step.
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 9.0f}, .density = 1.0f});
    StepGame(world, 5);

    const auto onBox = AllContacts(world, box);
    const auto onGround = AllContacts(world, ground);
    ASSERT_EQ(onBox.size(), 2u);
    ASSERT_EQ(onGround.size(), 2u);
    // A box on a flat face gets a two-point manifold, and both shapes must hold the same pair of
    // ids.
    EXPECT_EQ(SortedIds(onBox, ground), SortedIds(onGround, box));
    for (size_t i = 0; i < onBox.size(); ++i)
    {
        EXPECT_EQ(onBox[i]->shape1, onGround[i]->shape1);
        EXPECT_EQ(onBox[i]->shape2, onGround[i]->shape2);
        EXPECT_EQ(onBox[i]->id, onGround[i]->id);
        EXPECT_EQ(onBox[i]->position, onGround[i]->position);
        // The normal runs from shape1 to shape2, across the resting face.
        EXPECT_NEAR(std::fabs(onBox[i]->normal.y), 1.0f, 1e-5f);
        // Both fixtures have friction 0.2, and Box2D mixes friction as the square root of the
        // product, which gives 0.2 again.
        EXPECT_NEAR(onBox[i]->friction, 0.2f, 1e-6f);
    }
    EXPECT_EQ(world.GetFirstContact(box), onBox[0]);

    // At 30 m/s upward the box moves 10 m in one step, so the contact ends and both shapes must
    // lose their points.
    world.SetBodyLinearVelocity(box->GetBody(), b2Vec2(0.0f, -30.0f));
    world.Step(kGameStep, 10, 10);
    EXPECT_EQ(world.GetFirstContact(box), nullptr);
    EXPECT_EQ(world.GetFirstContact(ground), nullptr);
    EXPECT_TRUE(AllContacts(world, ground).empty());
}

TEST_F(PhysicsWorldTest, ContactRecordsTheVelocityItBeganWith)
{
    AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 10.0f, .halfHeight = 0.5f});
    // The bottom edge is 0.1 above the ground, and the box starts at 2 m/s toward it.
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 8.9f}, .density = 1.0f});
    box->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 2.0f));
    // Steps until the box lands, then a few more while it rests.
    for (int i = 0; i < 10 && !world.GetFirstContact(box); ++i)
    {
        world.Step(kGameStep, 10, 10);
    }
    const SContactPoint* first = world.GetFirstContact(box);
    ASSERT_NE(first, nullptr);
    const float landingSpeed = std::fabs(first->velocity.y);
    // The box started at 2 m/s and only gained speed falling, so the landing speed must exceed 1.
    EXPECT_GT(landingSpeed, 1.0f);
    StepGame(world, 3);
    ASSERT_NE(world.GetFirstContact(box), nullptr);
    // A point that persists keeps the values it had when the contact began.
    EXPECT_FLOAT_EQ(std::fabs(world.GetFirstContact(box)->velocity.y), landingSpeed);
}

TEST_F(PhysicsWorldTest, ImpactWithinOneStepStaysRecordedUntilTheNextStep)
{
    // A box thrown at a wall bounces off it between two sub-steps of one game step; the game reads
    // contacts once per step and must still see the impact.
    auto [wall, box] = ThrowBoxAtWall();
    world.Step(kGameStep, 10, 10);
    ASSERT_GT(world.GetLastSubStepCount(), 1);
    ASSERT_LT(box->GetBody()->GetLinearVelocity().x, 0.0f); // it has bounced
    const auto points = AllContacts(world, box);
    ASSERT_FALSE(points.empty());
    // The recorded velocity is the approach speed of 30 m/s, though the box has bounced back
    // before the step ends.
    EXPECT_NEAR(std::fabs(points[0]->velocity.x), 30.0f, 0.5f);
    EXPECT_EQ(AllContacts(world, wall).size(), points.size());
    // Next step the box is flying away, so the lingering impact is cleared for both shapes.
    world.Step(kGameStep, 10, 10);
    EXPECT_TRUE(AllContacts(world, box).empty());
    EXPECT_TRUE(AllContacts(world, wall).empty());
}

TEST_F(PhysicsWorldTest, DestroyingAShapeDropsItsLingeringImpact)
{
    auto [wall, box] = ThrowBoxAtWall();
    world.Step(kGameStep, 10, 10);
    ASSERT_FALSE(AllContacts(world, wall).empty());
    b2->DestroyBody(box->GetBody());
    // The wall's points go when the box is destroyed, not only at the next step.
    EXPECT_TRUE(AllContacts(world, wall).empty());
    world.Step(kGameStep, 10, 10);
    EXPECT_TRUE(AllContacts(world, wall).empty());
}

TEST_F(PhysicsWorldTest, EndingOneContactKeepsAnotherContactsPointsWithTheSameIds)
{
    b2Fixture* ground = AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 10.0f, .halfHeight = 0.5f});
    b2Fixture* left = AddBox(b2, {.centre = {-3.0f, 9.0f}, .density = 1.0f});
    b2Fixture* right = AddBox(b2, {.centre = {3.0f, 9.0f}, .density = 1.0f});
    StepGame(world, 5);

    const auto before = AllContacts(world, ground);
    // Two resting boxes give two points each on the ground.
    ASSERT_EQ(before.size(), 4u);
    // The two contacts of the ground use the same feature ids: the case removal by id alone breaks.
    ASSERT_EQ(SortedIds(before, left), SortedIds(before, right));

    b2->DestroyBody(left->GetBody());
    // Points handed out before stay readable until the next step.
    uint32_t idSum = 0;
    for (const SContactPoint* p : before)
    {
        idSum += p->id;
    }
    EXPECT_GE(idSum, 0u);

    // Only the points of the left box's contact are removed; the right box's two, with the same
    // ids, remain.
    const auto after = AllContacts(world, ground);
    ASSERT_EQ(after.size(), 2u);
    for (const SContactPoint* p : after)
    {
        EXPECT_TRUE(p->shape1 == right || p->shape2 == right);
    }
    world.Step(kGameStep, 10, 10);
    EXPECT_EQ(AllContacts(world, ground).size(), 2u);
    EXPECT_EQ(AllContacts(world, right).size(), 2u);
}

TEST_F(PhysicsWorldTest, ContactQueriesRespectTheirLimitAndPredicate)
{
    b2Fixture* ground = AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 10.0f, .halfHeight = 0.5f});
    AddBox(b2, {.centre = {-3.0f, 9.0f}, .density = 1.0f});
    b2Fixture* right = AddBox(b2, {.centre = {3.0f, 9.0f}, .density = 1.0f});
    StepGame(world, 5);
    const auto all = AllContacts(world, ground);
    ASSERT_GE(all.size(), 3u);

    const SContactPoint* out[4] = {};
    // With a limit of 2, the first two pointers come back in the same order as the full list.
    EXPECT_EQ(world.GetContacts(ground, out, 2), 2);
    EXPECT_EQ(out[0], all[0]);
    EXPECT_EQ(out[1], all[1]);
    EXPECT_EQ(world.GetContacts(ground, out, 0), 0);

    const SContactPoint* second = all[1];
    out[0] = nullptr;
    // The predicate picks the second point by its address, so exactly one is written, into slot 0.
    EXPECT_EQ(world.GetContactsFiltered(ground, out, 4, [&](const SContactPoint& p) { return &p == second; }), 1);
    EXPECT_EQ(out[0], second);

    const SContactPoint* found =
        world.FindContact(ground, [&](const SContactPoint& p) { return p.shape1 == right || p.shape2 == right; });
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->shape1 == right || found->shape2 == right);
    // FindContact returns null when nothing matches, and a null shape yields no contacts.
    EXPECT_EQ(world.FindContact(ground, [](const SContactPoint&) { return false; }), nullptr);
    EXPECT_EQ(world.GetContacts(nullptr, out, 4), 0);
}

TEST_F(PhysicsWorldTest, TurningAShapeIntoASensorDropsItsPoints)
{
    b2Fixture* ground = AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 10.0f, .halfHeight = 0.5f});
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 9.0f}, .density = 1.0f});
    StepGame(world, 3);
    ASSERT_NE(world.GetFirstContact(ground), nullptr);
    // Making the ground a sensor drops the recorded points of both shapes at once, without waiting
    // for a step.
    world.SetShapeSensor(ground, true);
    EXPECT_TRUE(ground->IsSensor());
    EXPECT_EQ(world.GetFirstContact(ground), nullptr);
    EXPECT_EQ(world.GetFirstContact(box), nullptr);
    StepGame(world, 3);
    EXPECT_EQ(world.GetFirstContact(box), nullptr);
    EXPECT_GT(box->GetBody()->GetPosition().y, 9.0f); // it falls through
}

TEST_F(PhysicsWorldTest, DroppedBodyFallsAsTheGamesPhysicsImpliesWithoutBox2dsCap)
{
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f, .density = 1.0f});
    b2Body* body = box->GetBody();
    const int steps = 90; // three seconds of game time
    StepGame(world, steps);
    // One long step of h: v += g h, then x += h v. After n steps v = g h n, x = g h^2 n (n + 1) / 2.
    const float g = 0.5f;
    const float expectedVelocity = g * kGameStep * steps;
    // Worked with h = 1/3 s and n = 90: v = 0.5 × 30 = 15 m/s and x = 0.5 × (1/9) × 90 × 91 / 2 =
    // 227.5 m.
    const float expectedDistance = g * kGameStep * kGameStep * steps * (steps + 1) / 2.0f;
    EXPECT_NEAR(body->GetLinearVelocity().y, expectedVelocity, 1e-3f * expectedVelocity);
    EXPECT_NEAR(body->GetPosition().y, expectedDistance, 0.01f * expectedDistance);
    EXPECT_GT(world.GetLastSubStepCount(), 1);
    // Box2D alone would stop at 2 m per step: 6 m/s at this step length.
    EXPECT_GT(body->GetLinearVelocity().y, 2.0f * b2_maxTranslation / kGameStep);
}

TEST_F(PhysicsWorldTest, FlungBodyTravelsItsFullSpeed)
{
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f, .density = 1.0f});
    b2Body* body = box->GetBody();
    body->SetLinearVelocity(b2Vec2(60.0f, 0.0f));
    body->SetAngularVelocity(30.0f);
    world.Step(kGameStep, 10, 10);
    // Worked: 60 m/s over 1/3 s is 20 m and 30 rad/s is 10 rad, far past Box2D's per-step
    // translation and rotation caps, so only sub-stepping gets there.
    EXPECT_NEAR(body->GetPosition().x, 60.0f * kGameStep, 1e-3f);
    EXPECT_NEAR(body->GetAngle(), 30.0f * kGameStep, 1e-3f);
    // Gravity acts along y only, so the x velocity and the spin come out unchanged.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 60.0f);
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 30.0f);
}

TEST_F(PhysicsWorldTest, DampingMultipliesVelocityByOneMinusStepTimesDamping)
{
    struct Case
    {
        float linearDamping;
        float angularDamping;
        b2Vec2 velocity;
        float spin;
    };

    // Worked for the first case: 1 - 1.5/3 = 0.5 linear and 1 - 0.6/3 = 0.8 angular; Box2D's own
    // 1/(1 + h·c) would give 0.667. In the last case 1 - 3.5/3 is negative and clamps to 0.
    const Case cases[] = {
        {1.5f, 0.6f, {1.0f, 0.0f}, 2.0f},   // slow: one step
        {0.3f, 0.45f, {30.0f, 0.0f}, 5.0f}, // fast: several sub-steps
        {1.75f, 0.2f, {0.5f, 0.0f}, 40.0f}, // the upper arm's values, spinning fast
        {3.5f, 4.0f, {2.0f, 0.0f}, 1.0f},   // h * c above 1 stops the body
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.linearDamping);
        b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .density = 1.0f});
        b2Body* body = box->GetBody();
        body->SetLinearDamping(c.linearDamping);
        body->SetAngularDamping(c.angularDamping);
        body->SetLinearVelocity(c.velocity);
        body->SetAngularVelocity(c.spin);
        world.Step(kGameStep, 10, 10);
        const float linearFactor = std::clamp(1.0f - kGameStep * c.linearDamping, 0.0f, 1.0f);
        const float angularFactor = std::clamp(1.0f - kGameStep * c.angularDamping, 0.0f, 1.0f);
        EXPECT_NEAR(body->GetLinearVelocity().x, c.velocity.x * linearFactor, 1e-4f * c.velocity.x);
        EXPECT_NEAR(body->GetAngularVelocity(), c.spin * angularFactor, 1e-4f * c.spin);
        if (world.GetLastSubStepCount() == 1)
        {
            // In one step gravity is damped with the rest, exactly as before.
            EXPECT_NEAR(body->GetLinearVelocity().y, 0.5f * kGameStep * linearFactor, 1e-6f);
        }
        // The body keeps the damping values the game gave it.
        EXPECT_EQ(body->GetLinearDamping(), c.linearDamping);
        EXPECT_EQ(body->GetAngularDamping(), c.angularDamping);
        // Each case gets a fresh box so no earlier velocity carries over.
        b2->DestroyBody(body);
    }
}

TEST_F(PhysicsWorldTest, EveryBodyKeepsItsOwnDampingWhenManyStepTogether)
{
    // Damping values repeating and alternating among bodies of one world, stepped once and then with a
    // fast body forcing sub-steps: each body is damped by its own values alone.
    struct Case
    {
        float linearDamping;
        float angularDamping;
    };
    const Case cases[] = {{1.5f, 0.6f}, {0.3f, 0.6f}, {1.5f, 0.0f}, {0.0f, 0.2f}, {0.3f, 0.45f},
                          {3.5f, 4.0f}, {1.5f, 0.6f}, {0.05f, 0.2f}, {0.0f, 0.0f}, {0.05f, 0.45f}};
    for (const bool withFastBody : {false, true})
    {
        SCOPED_TRACE(withFastBody ? "with a fast body" : "one step");
        std::vector<b2Body*> bodies;
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            // Unit boxes 3 m apart never touch, so only damping changes their velocity.
            b2Body* body = AddBox(b2, {.centre = {3.0f * static_cast<float>(i), 0.0f}, .density = 1.0f})->GetBody();
            body->SetGravityScale(0.0f);
            body->SetLinearDamping(cases[i].linearDamping);
            body->SetAngularDamping(cases[i].angularDamping);
            body->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
            body->SetAngularVelocity(2.0f);
            bodies.push_back(body);
        }
        b2Body* fast = nullptr;
        if (withFastBody)
        {
            // Placed 50 m away, at 30 m/s it forces sub-steps for the whole world without reaching
            // the others.
            fast = AddBox(b2, {.centre = {0.0f, -50.0f}, .density = 1.0f})->GetBody();
            fast->SetGravityScale(0.0f);
            fast->SetLinearVelocity(b2Vec2(30.0f, 0.0f));
        }
        world.Step(kGameStep, 10, 10);
        EXPECT_EQ(world.GetLastSubStepCount() > 1, withFastBody);
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(i);
            const float linearFactor = std::clamp(1.0f - kGameStep * cases[i].linearDamping, 0.0f, 1.0f);
            const float angularFactor = std::clamp(1.0f - kGameStep * cases[i].angularDamping, 0.0f, 1.0f);
            // Each starts at 1 m/s and 2 rad/s, so the expected values are the factors themselves
            // and twice the angular factor.
            EXPECT_NEAR(bodies[i]->GetLinearVelocity().x, linearFactor, 1e-4f);
            EXPECT_NEAR(bodies[i]->GetAngularVelocity(), 2.0f * angularFactor, 2e-4f);
            EXPECT_EQ(bodies[i]->GetLinearDamping(), cases[i].linearDamping);
            EXPECT_EQ(bodies[i]->GetAngularDamping(), cases[i].angularDamping);
        }
        for (b2Body* body : bodies)
        {
            b2->DestroyBody(body);
        }
        if (fast)
        {
            b2->DestroyBody(fast);
        }
    }
}

TEST_F(PhysicsWorldTest, StackStaysStandingWhileAFastBodyForcesSubSteps)
{
    AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 10.0f, .halfHeight = 0.5f});
    std::vector<b2Body*> stack;
    for (int i = 0; i < 6; ++i)
    {
        // Six unit boxes are stacked from y = 9 up to y = 4, each touching the next.
        stack.push_back(AddBox(b2, {.centre = {0.0f, 9.0f - static_cast<float>(i)}, .density = 1.0f})->GetBody());
    }
    StepGame(world, 10);
    std::vector<b2Vec2> settled;
    for (const b2Body* body : stack)
    {
        settled.push_back(body->GetPosition());
    }
    // Starting 3000 m away at 60 m/s, the bullet covers 1200 m in 60 steps and never reaches the
    // stack; it only forces sub-steps.
    b2Fixture* bullet = AddBox(b2, {.centre = {-3000.0f, 0.0f}, .density = 1.0f});
    bullet->GetBody()->SetGravityScale(0.0f);
    bullet->GetBody()->SetLinearVelocity(b2Vec2(60.0f, 0.0f));
    int minSubSteps = 1000;
    for (int i = 0; i < 60; ++i)
    {
        world.Step(kGameStep, 10, 10);
        minSubSteps = std::min(minSubSteps, world.GetLastSubStepCount());
    }
    EXPECT_GE(minSubSteps, 10);
    for (int i = 0; i < 6; ++i)
    {
        // Shorter steps let the stack stand a little straighter on its contact skins: a few centimetres.
        EXPECT_NEAR(stack[i]->GetPosition().x, settled[i].x, 0.01f) << i;
        EXPECT_NEAR(stack[i]->GetPosition().y, settled[i].y, 0.08f) << i;
        EXPECT_LT(stack[i]->GetLinearVelocity().Length(), 0.05f) << i;
        EXPECT_NEAR(stack[i]->GetAngle(), 0.0f, 0.01f) << i;
    }
}

TEST_F(PhysicsWorldTest, ForcesActOverTheWholeStepAndAreClearedAfterIt)
{
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .density = 1.0f});
    b2Body* body = box->GetBody();
    body->SetGravityScale(0.0f);
    body->SetLinearVelocity(b2Vec2(30.0f, 0.0f)); // forces several sub-steps
    // Worked: a force of three times the mass gives 3 m/s², so 1/3 s adds 1 m/s. A force not
    // cleared after the step would add another 1 m/s in the second step.
    body->ApplyForceToCenter(b2Vec2(0.0f, 3.0f * body->GetMass()), true);
    world.Step(kGameStep, 10, 10);
    ASSERT_GT(world.GetLastSubStepCount(), 1);
    EXPECT_NEAR(body->GetLinearVelocity().y, 3.0f * kGameStep, 1e-5f);
    world.Step(kGameStep, 10, 10);
    // Still 1 m/s after the second step, proving the force acted once over the whole first step
    // and was then cleared.
    EXPECT_NEAR(body->GetLinearVelocity().y, 3.0f * kGameStep, 1e-5f);
}

TEST(CPhysicsWorld, BodyLeavingTheWorldBoxIsFrozen)
{
    CPhysicsWorld world(-10.0f, -10.0f, 10.0f, 10.0f);
    b2Fixture* faller = AddBox(world.GetB2World(), {.centre = {0.0f, 8.0f}, .density = 1.0f});
    b2Fixture* stayer = AddBox(world.GetB2World(), {.centre = {0.0f, 0.0f}, .density = 1.0f});
    stayer->GetBody()->SetGravityScale(0.0f);
    // At 9 m/s plus gravity, the body crosses the box edge at y = 10 within two steps.
    faller->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 9.0f));
    StepGame(world, 2);
    EXPECT_FALSE(faller->GetBody()->IsEnabled());
    EXPECT_EQ(faller->GetBody()->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_TRUE(stayer->GetBody()->IsEnabled());
    const b2Vec2 frozenAt = faller->GetBody()->GetPosition();
    StepGame(world, 2);
    // A frozen body stays exactly where it was frozen.
    EXPECT_EQ(faller->GetBody()->GetPosition(), frozenAt);

    // A body placed outside by its owner is frozen on request.
    stayer->GetBody()->SetTransform(b2Vec2(50.0f, 0.0f), 0.0f);
    // Returns true here because this call froze the body.
    EXPECT_TRUE(world.FreezeIfOutsideWorldBox(stayer->GetBody()));
    EXPECT_FALSE(stayer->GetBody()->IsEnabled());
}

TEST_F(PhysicsWorldTest, ZeroStepMovesNothing)
{
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .density = 1.0f});
    box->GetBody()->SetLinearVelocity(b2Vec2(1.0f, 1.0f));
    world.Step(0.0f, 10, 10);
    EXPECT_EQ(box->GetBody()->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(box->GetBody()->GetLinearVelocity(), b2Vec2(1.0f, 1.0f));
}

TEST_F(PhysicsWorldTest, BoxQueriesFindShapesOverlappingTheBox)
{
    for (float x : {0.0f, 5.0f, 10.0f})
    {
        AddBox(b2, {.centre = {x, 0.0f}});
    }

    struct Case
    {
        const char* name;
        int (*query)(CPhysicsWorld&);
        int expected;
    };

    const b2AABB unit{{-1.0f, -1.0f}, {1.0f, 1.0f}};
    // Lambdas converted to a plain function pointer cannot capture, so the box is passed through a
    // static.
    static b2AABB s_unit;
    s_unit = unit;
    const Case cases[] = {
        {"plain", [](CPhysicsWorld& w) { return w.QueryAABB(s_unit); }, 1},
        {"swept right", [](CPhysicsWorld& w) { return w.QuerySweptAABB(s_unit, b2Vec2(5.0f, 0.0f)); }, 2},
        {"swept left", [](CPhysicsWorld& w) { return w.QuerySweptAABB(s_unit, b2Vec2(-5.0f, 0.0f)); }, 1},
        {"swept far", [](CPhysicsWorld& w) { return w.QuerySweptAABB(s_unit, b2Vec2(9.6f, 3.0f)); }, 3},
        {"expanded", [](CPhysicsWorld& w) { return w.QueryAABBExpanded(s_unit, 4.6f); }, 2},
        {"empty",
         [](CPhysicsWorld& w) {
             return w.QueryAABB(b2AABB{{2.0f, 2.0f}, {3.0f, 3.0f}});
         },
         0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.query(world), c.expected) << c.name;
    }
    ASSERT_EQ(world.QueryAABBExpanded(unit, 4.6f), 2);
    // The buffer's order is not fixed, so the positions are sorted before comparing.
    std::vector<float> xs = {world.GetQueryBuffer()[0]->GetBody()->GetPosition().x,
                             world.GetQueryBuffer()[1]->GetBody()->GetPosition().x};
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 5.0f}));
}

TEST_F(PhysicsWorldTest, BoxQueryStopsAtTheBufferSize)
{
    for (int i = 0; i < kQueryBufferSize + 10; ++i)
    {
        // Rows of 200 quarter-size boxes, all inside the query region, so the count can only be
        // cut by the buffer size.
        AddBox(b2, {.centre = {static_cast<float>(i % 200), static_cast<float>(i / 200)},
                    .halfWidth = 0.25f,
                    .halfHeight = 0.25f});
    }
    EXPECT_EQ(world.QueryAABB(b2AABB{{-1.0f, -1.0f}, {201.0f, 201.0f}}), kQueryBufferSize);
}

TEST_F(PhysicsWorldTest, RayCastFirstWalksTheBodyList)
{
    b2Fixture* nearWall = AddBox(b2, {.centre = {3.0f, 0.0f}});
    b2Fixture* farWall = AddBox(b2, {.centre = {6.0f, 0.0f}});
    float lambda = -1.0f;
    b2Vec2 normal;
    // Box2D keeps the newest body first, so the far wall is tested first.
    EXPECT_EQ(world.RayCastFirst({0.0f, 0.0f}, {10.0f, 0.0f}, 0, false, 0xFFFF, &lambda, &normal), nullptr);
    EXPECT_EQ(world.RayCastFirst({0.0f, 0.0f}, {10.0f, 0.0f}, 1, false, 0xFFFF, &lambda, &normal), farWall);
    // The far wall's face at x = 5.5 lies 0.55 of the way along the 10 m ray.
    EXPECT_NEAR(lambda, 0.55f, 1e-5f);
    EXPECT_EQ(world.RayCastFirst({0.0f, 0.0f}, {10.0f, 0.0f}, 0, true, 0xFFFF, &lambda, &normal), farWall);
    // The segment ends at x = 4, before the far wall, so only the near wall can be hit.
    EXPECT_EQ(world.RayCastFirst({0.0f, 0.0f}, {4.0f, 0.0f}, 0, true, 0xFFFF, &lambda, &normal), nearWall);
}

namespace
{
// A fixed scene: a pile of boxes and a hanging chain, stepped n times; the hash of every body's state.
uint64_t RunFixedScene(int steps)
{
    CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2World* b2 = world.GetB2World();
    // Ground half-width 20 reaches well past both the pile and the chain.
    AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 20.0f, .halfHeight = 0.5f});
    for (int i = 0; i < 30; ++i)
    {
        AddBox(b2, {.centre = {-4.0f + 0.37f * static_cast<float>(i % 7), 8.0f - 1.1f * static_cast<float>(i / 7)},
                    .halfWidth = 0.3f + 0.05f * static_cast<float>(i % 3),
                    .halfHeight = 0.3f,
                    .density = 1.0f});
    }
    b2Body* previous = AddBox(b2, {.centre = {6.0f, 0.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f})->GetBody();
    for (int i = 1; i <= 6; ++i)
    {
        // Group -2 is negative and shared, so Box2D never lets the links collide with each other;
        // each joint sits at the left end of its link.
        b2Body* link = AddBox(b2, {.centre = {6.0f + 0.6f * static_cast<float>(i), 0.0f},
                                   .halfWidth = 0.3f,
                                   .halfHeight = 0.1f,
                                   .density = 1.0f,
                                   .group = -2})
                           ->GetBody();
        link->SetAngularDamping(0.2f);
        b2RevoluteJointDef joint;
        joint.Initialize(previous, link, b2Vec2(6.0f + 0.6f * static_cast<float>(i) - 0.3f, 0.0f));
        b2->CreateJoint(&joint);
        previous = link;
    }
    // The last link is flung so the chain swings hard and forces sub-steps.
    previous->SetLinearVelocity(b2Vec2(40.0f, -10.0f));
    StepGame(world, steps);

    uint64_t hash = 1469598103934665603ull;
    // Folds each float's bit pattern in byte by byte, so any difference in any bit of any body
    // changes the hash.
    auto mix = [&hash](float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
        {
            hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    };
    // Body list order is fixed by creation order, so the hash is fixed for identical runs.
    for (const b2Body* body = b2->GetBodyList(); body; body = body->GetNext())
    {
        mix(body->GetPosition().x);
        mix(body->GetPosition().y);
        mix(body->GetAngle());
        mix(body->GetLinearVelocity().x);
        mix(body->GetLinearVelocity().y);
        mix(body->GetAngularVelocity());
    }
    world.Destroy();
    return hash;
}
} // namespace

TEST(CPhysicsWorld, FixedSceneHashesTheSameOnEveryRun)
{
    const uint64_t first = RunFixedScene(120);
    EXPECT_EQ(RunFixedScene(120), first);
    // The pinned value catches any change in stepping results; the hex form printed on failure is
    // the value to compare against.
    EXPECT_EQ(first, 0xf1e5fc5c067b7742ull) << std::hex << first;
}

TEST(CPhysicsWorld, ShutdownLogsUnfreedBodiesBesidesTheGround)
{
    for (int left : {0, 2})
    {
        testing_support::ScopedTempDir dir;
        LogOpen();
        {
            CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
            for (int i = 0; i < left; ++i)
            {
                AddBox(world.GetB2World(), {.centre = {static_cast<float>(3 * i), 0.0f}, .density = 1.0f});
            }
            world.Destroy();
            // Destroy releases the Box2D world, so GetB2World is null from then on.
            EXPECT_EQ(world.GetB2World(), nullptr);
            world.Destroy(); // a second call does nothing
            // After Destroy, stepping does nothing and queries find nothing.
            world.Step(kGameStep, 10, 10);
            EXPECT_EQ(world.QueryAABB(b2AABB{{-1.0f, -1.0f}, {1.0f, 1.0f}}), 0);
        }
        LogClose();
        // The log counts only the bodies added here; the ground body is left out of the count.
        EXPECT_EQ(testing_support::ReadFileText("last_run.log"), "PHY: " + std::to_string(left) + " unfreed bodies\n");
    }
}

TEST(CPhysicsWorld, ApplicationCreatesItAtStartUpAndDestroysItAtShutdown)
{
    testing_support::ScopedTempDir dir;
    {
        SGameAppSetup setup;
        setup.firstEntity.clear();
        CGameApp app(nullptr, setup);
        ASSERT_NE(g_PhysicsWorld, nullptr);
        EXPECT_EQ(g_B2World, g_PhysicsWorld->GetB2World());
        EXPECT_EQ(g_PhysicsWorld->GetWorldBox().upperBound, b2Vec2(4096.0f, 4096.0f));
        // One body is left for the application's shutdown to report.
        AddBox(g_B2World, {.centre = {0.0f, 0.0f}, .density = 1.0f});
    }
    EXPECT_EQ(g_PhysicsWorld, nullptr);
    EXPECT_EQ(g_B2World, nullptr);
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("PHY: 1 unfreed bodies\n"), std::string::npos);
}

// A speed handed to the world from a script or a file is capped: the largest finite floats would
// overflow the solver and leave the body's position NaN for good.
TEST_F(PhysicsWorldTest, HugeFiniteSpeedsAreCappedAndTheBodyStaysFinite)
{
    // Close to the largest finite float.
    constexpr float kHuge = 3.4e38f;
    struct Case
    {
        b2Vec2 velocity;
        float angular;
        b2Vec2 expected;
    };
    const Case cases[] = {
        {{kHuge, 0.0f}, kHuge, {kMaxBodySpeed, 0.0f}},
        {{-kHuge, -kHuge}, -kHuge, {-kMaxBodySpeed / std::sqrt(2.0f), -kMaxBodySpeed / std::sqrt(2.0f)}},
        {{0.0f, kMaxBodySpeed * 2.0f}, 0.0f, {0.0f, kMaxBodySpeed}},
        {{3.0f, -4.0f}, 2.0f, {3.0f, -4.0f}}, // a sane speed stays as it is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.velocity.x << ", " << c.velocity.y);
        b2Fixture* box =
            AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f, .density = 1.0f});
        b2Body* body = box->GetBody();
        world.SetBodyLinearVelocity(body, c.velocity);
        world.SetBodyAngularVelocity(body, c.angular);
        // The tolerance of 1e-2 allows for rounding in scaling a vector that large down to the
        // cap.
        EXPECT_NEAR(body->GetLinearVelocity().x, c.expected.x, 1e-2f);
        EXPECT_NEAR(body->GetLinearVelocity().y, c.expected.y, 1e-2f);
        EXPECT_LE(std::abs(body->GetAngularVelocity()), kMaxBodyAngularSpeed);
        StepGame(world, 5);
        EXPECT_TRUE(std::isfinite(body->GetPosition().x) && std::isfinite(body->GetPosition().y));
        EXPECT_TRUE(std::isfinite(body->GetAngle()));
        b2->DestroyBody(body);
    }

    // An impulse that would make such a speed is capped the same way.
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f, .density = 1.0f});
    b2Body* body = box->GetBody();
    // The huge impulse would give a huge speed, so the resulting velocity is capped to
    // kMaxBodySpeed exactly; the off-centre point also adds spin, which is capped too.
    world.ApplyBodyImpulse(body, b2Vec2(kHuge, 0.0f), body->GetWorldPoint(b2Vec2(0.0f, 0.1f)));
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, kMaxBodySpeed);
    EXPECT_LE(std::abs(body->GetAngularVelocity()), kMaxBodyAngularSpeed);
    StepGame(world, 5);
    EXPECT_TRUE(std::isfinite(body->GetPosition().x));
}
