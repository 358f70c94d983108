// Resting bodies sleep at the game's long step: a settled pile falls asleep in a bounded number of
// steps, as one group with the chains that lie on it, wakes when something hits it or pushes it, and a
// body that moves visibly never sleeps.

#include "core/physics/PhysicsWorld.h"

#include "tests/core/physics/PhysicsTestScene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using physics_test::AddBox;
using physics_test::kGameStep;
using physics_test::StepGame;

namespace
{
// y grows downward, so bodies above the ground have a y below 10.
constexpr float kGroundTop = 10.0f;
constexpr int kColumns = 16;
constexpr int kSettleLimit = 300;

// The ground the piles lie on.
void AddGround(b2World* b2)
{
    // The centre is at 11 with a half height of 1, so the ground's top is exactly kGroundTop.
    AddBox(b2, {.centre = {0.0f, kGroundTop + 1.0f}, .halfWidth = 40.0f, .halfHeight = 1.0f});
}

// Two rows of boxes on the ground and two limp chains of limbs dropped flat across them from six
// metres.
void BuildPileIn(b2World* b2, std::vector<b2Body*>& boxes, std::vector<std::vector<b2Body*>>& chains,
                 std::vector<b2Body*>& links)
{
    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < kColumns; ++i)
        {
            // Half widths cycle through 0.4, 0.45 and 0.5. With centres 1.5 apart, neighbouring
            // boxes are at least 0.5 apart.
            const float halfWidth = 0.4f + 0.05f * static_cast<float>(i % 3);
            // The lower row's centre at 9.45 leaves it 0.05 above the ground. The upper row spans
            // 7.85..8.85, 0.1 above the lower row and shifted 0.1 right, so both rows drop a
            // little before resting.
            boxes.push_back(
                AddBox(b2, {.centre = {-12.0f + 1.5f * static_cast<float>(i) + 0.1f * static_cast<float>(row),
                                       kGroundTop - 0.55f - 1.1f * static_cast<float>(row)},
                            .halfWidth = halfWidth,
                            .halfHeight = 0.5f,
                            .density = 1.0f})
                    ->GetBody());
        }
    }
    // Each chain has 12 links of length 0.5, laid end to end at y = 2. That is about six metres
    // above the upper row's top at 7.85.
    for (const float left : {-10.0f, 2.0f})
    {
        chains.emplace_back();
        b2Body* previous = nullptr;
        for (int k = 0; k < 12; ++k)
        {
            const b2Vec2 centre(left + 0.5f * static_cast<float>(k), kGroundTop - 8.0f);
            b2Body* link =
                AddBox(b2, {.centre = centre, .halfWidth = 0.25f, .halfHeight = 0.08f, .density = 1.0f, .group = -2})
                    ->GetBody();
            link->SetLinearDamping(0.05f);
            link->SetAngularDamping(0.2f);
            if (previous)
            {
                b2RevoluteJointDef joint;
                // The anchor is the new link's left end. Since the centres are 0.5 apart, this is
                // also the previous link's right end. Each hinge bends at most 0.8 rad either way.
                joint.Initialize(previous, link, centre - b2Vec2(0.25f, 0.0f));
                joint.enableLimit = true;
                joint.lowerAngle = -0.8f;
                joint.upperAngle = 0.8f;
                b2->CreateJoint(&joint);
            }
            chains.back().push_back(link);
            // links holds both chains in one list, so awake counts can cover every link at once.
            links.push_back(link);
            previous = link;
        }
    }
}

class RestSleepTest : public ::testing::Test
{
protected:
    // AddGround runs after the members are set up, because world is declared before b2 and b2 is
    // read from world.
    RestSleepTest() { AddGround(b2); }

    void BuildPile() { BuildPileIn(b2, boxes, chains, links); }

    int CountAwake(const std::vector<b2Body*>& bodies) const
    {
        int awake = 0;
        for (const b2Body* body : bodies)
        {
            // Each awake body adds 1.
            awake += body->IsAwake();
        }
        return awake;
    }

    // Steps until every body of the pile and the chains sleeps; each chain sleeps and wakes as one.
    // Returns the steps taken, or -1 when the limit passed first.
    int StepUntilAsleep(int limit)
    {
        for (int step = 1; step <= limit; ++step)
        {
            world.Step(kGameStep, 10, 10);
            for (const std::vector<b2Body*>& chain : chains)
            {
                const int awakeLinks = CountAwake(chain);
                // Hinged links form one island, so a chain must be either wholly asleep or wholly
                // awake after every step.
                EXPECT_TRUE(awakeLinks == 0 || awakeLinks == static_cast<int>(chain.size())) << "step " << step;
            }
            // The static ground is not in either list, so only the pile and the chains decide
            // this.
            if (CountAwake(links) == 0 && CountAwake(boxes) == 0)
            {
                return step;
            }
        }
        return -1;
    }

    CPhysicsWorld world{-4096.0f, -4096.0f, 4096.0f, 4096.0f};
    b2World* b2 = world.GetB2World();
    std::vector<b2Body*> boxes;
    std::vector<std::vector<b2Body*>> chains;
    std::vector<b2Body*> links;
};

std::vector<b2Transform> Poses(const std::vector<b2Body*>& bodies)
{
    std::vector<b2Transform> poses;
    for (const b2Body* body : bodies)
    {
        poses.push_back(body->GetTransform());
    }
    return poses;
}

bool SamePoses(const std::vector<b2Body*>& bodies, const std::vector<b2Transform>& poses)
{
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const b2Transform& now = bodies[i]->GetTransform();
        // Position and rotation sine are compared exactly, so any drift at all counts as movement.
        if (now.p.x != poses[i].p.x || now.p.y != poses[i].p.y || now.q.s != poses[i].q.s)
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST_F(RestSleepTest, SettledPileFallsAsleepAsOneGroupAndStaysPut)
{
    BuildPile();
    // 300 steps are ten seconds of game time; the chains land after half a second.
    const int steps = StepUntilAsleep(kSettleLimit);
    ASSERT_GT(steps, 0) << CountAwake(boxes) << " boxes and " << CountAwake(links) << " links awake";
    // Nothing moved as it fell asleep: the pile stands where it settled, every box upright.
    for (const b2Body* box : boxes)
    {
        // The remainder to a multiple of π/2 is near 0 when the box lies upright on any side,
        // within 0.05 rad.
        EXPECT_NEAR(std::remainder(box->GetAngle(), 0.5f * b2_pi), 0.0f, 0.05f);
        // A y below kGroundTop means the box is still above the ground's top.
        EXPECT_LT(box->GetPosition().y, kGroundTop);
    }
    const std::vector<b2Transform> asleep = Poses(boxes);
    // After 30 more steps the pile must still be asleep, with the poses unchanged bit for bit.
    StepGame(world, 30);
    EXPECT_EQ(CountAwake(boxes) + CountAwake(links), 0);
    EXPECT_TRUE(SamePoses(boxes, asleep));
}

TEST_F(RestSleepTest, SleepingPileWakesWhenHitOrPushedAndSleepsAgain)
{
    BuildPile();
    ASSERT_GT(StepUntilAsleep(kSettleLimit), 0);
    const int topLeft = kColumns; // upper row, leftmost box
    const b2Vec2 top = boxes[topLeft]->GetPosition();

    struct Case
    {
        const char* what;
        void (*disturb)(CPhysicsWorld& world, b2Body* box);
        bool pushes; // moves the box itself
    };
    const Case cases[] = {
        {"a box thrown down on it",
         [](CPhysicsWorld& physics, b2Body* box)
         {
             // With y downward, the stone starts 1.2 above the box's centre. Its bottom is then
             // 0.4 above the box's top, and it falls at 3 m/s. Landing on the box need not move
             // it, so the case is not counted as a push.
             b2Body* stone = AddBox(physics.GetB2World(), {.centre = box->GetPosition() - b2Vec2(0.0f, 1.2f),
                                                         .halfWidth = 0.3f,
                                                         .halfHeight = 0.3f,
                                                         .density = 4.0f})
                                 ->GetBody();
             stone->SetLinearVelocity(b2Vec2(0.0f, 3.0f));
         },
         false},
        {"a force", [](CPhysicsWorld&, b2Body* box) { box->ApplyForceToCenter(b2Vec2(-2.0f * box->GetMass(), 0.0f), true); },
         true},
        {"an impulse",
         [](CPhysicsWorld& physics, b2Body* box)
         { physics.ApplyBodyImpulse(box, b2Vec2(-0.5f * box->GetMass(), 0.0f), box->GetWorldCenter()); },
         true},
        {"a velocity", [](CPhysicsWorld& physics, b2Body* box) { physics.SetBodyLinearVelocity(box, b2Vec2(-1.0f, 0.0f)); },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        b2Body* box = boxes[topLeft];
        const b2Vec2 before = box->GetPosition();
        c.disturb(world, box);
        // Woken at once, or by the thrown box in the step after it first touches.
        world.Step(kGameStep, 10, 10);
        // This allows up to three steps in total, for the stone to reach the box and touch it.
        for (int i = 0; i < 2 && !box->IsAwake(); ++i)
        {
            world.Step(kGameStep, 10, 10);
        }
        ASSERT_TRUE(box->IsAwake());
        // Whatever touches it woke with it.
        for (const b2ContactEdge* edge = box->GetContactList(); edge; edge = edge->next)
        {
            if (edge->contact->IsTouching() && edge->other->GetType() == b2_dynamicBody)
            {
                EXPECT_TRUE(edge->other->IsAwake());
            }
        }
        // It stays awake for at least a whole window of steps.
        for (int i = 1; i < kRestWindowSteps; ++i)
        {
            world.Step(kGameStep, 10, 10);
            ASSERT_TRUE(box->IsAwake()) << "step " << i;
        }
        if (c.pushes)
        {
            // The three pushes must move the box by more than one pixel in metres.
            EXPECT_GT((box->GetPosition() - before).Length(), kMetresPerPixel);
        }
        // The cases run one after another on the same pile. Each case starts from the rest the
        // previous one settled into.
        EXPECT_GT(StepUntilAsleep(kSettleLimit), 0);
    }
    // All three pushes point toward -x, so together they leave the box more than a pixel left of
    // where it first slept.
    EXPECT_LT(boxes[topLeft]->GetPosition().x, top.x - kMetresPerPixel);
}

TEST(RestSleep, BodyMovingVisiblyNeverSleeps)
{
    // A slow speed in the game's terms: four pixels a second of game time (a step is 1/30 s), in m/s.
    // Slower still, Box2D's own sleep tolerances take over.
    const float slowSpeed = 4.0f * kMetresPerPixel / 30.0f / kGameStep;

    struct Case
    {
        const char* what;
        b2Body* (*make)(b2World* b2, float speed);
    };
    const Case cases[] = {
        {"drifting four pixels a second",
         [](b2World* b2, float speed)
         {
             b2Body* body = AddBox(b2, {.centre = {0.0f, 0.0f}, .density = 1.0f})->GetBody();
             body->SetGravityScale(0.0f);
             body->SetLinearVelocity(b2Vec2(speed, 0.0f));
             return body;
         }},
        {"turning so that its corners move four pixels a second",
         [](b2World* b2, float speed)
         {
             b2Body* body =
                 AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.25f, .halfHeight = 0.25f, .density = 1.0f})
                     ->GetBody();
             body->SetGravityScale(0.0f);
             // The corners lie √(2·0.25²) ≈ 0.354 from the centre. An angular speed of v/0.354
             // moves them at v.
             body->SetAngularVelocity(speed / std::sqrt(2.0f * 0.25f * 0.25f));
             return body;
         }},
        {"swinging on a hinge",
         [](b2World* b2, float)
         {
             // The anchor has no density, so it is static. The body hangs 1 right and 2 above it,
             // so it swings down under gravity.
             b2Body* anchor = AddBox(b2, {.centre = {0.0f, -5.0f}, .halfWidth = 0.1f, .halfHeight = 0.1f})->GetBody();
             b2Body* body = AddBox(b2, {.centre = {1.0f, -3.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f, .density = 1.0f})
                                ->GetBody();
             b2RevoluteJointDef hinge;
             hinge.Initialize(anchor, body, anchor->GetPosition());
             b2->CreateJoint(&hinge);
             return body;
         }},
        {"sliding down a slope",
         [](b2World* b2, float)
         {
             b2BodyDef slopeDef;
             slopeDef.position.Set(0.0f, 5.0f);
             slopeDef.angle = 0.3f;
             b2Body* slope = b2->CreateBody(&slopeDef);
             b2PolygonShape slab;
             // A 400 m long slab gives the box room to keep sliding for all 300 steps.
             slab.SetAsBox(200.0f, 0.5f);
             b2FixtureDef slabDef;
             slabDef.shape = &slab;
             slabDef.friction = 0.2f;
             slope->CreateFixture(&slabDef);
             // The local point x = -150 is 150 m from the slab's centre, toward its higher end at
             // this tilt. y = -1 puts the box's centre 0.1 clear of the slab's top.
             const b2Vec2 onTop = slope->GetWorldPoint(b2Vec2(-150.0f, -1.0f));
             return AddBox(b2, {.centre = onTop, .halfWidth = 0.4f, .halfHeight = 0.4f, .density = 1.0f})->GetBody();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
        b2Body* body = c.make(world.GetB2World(), slowSpeed);
        for (int step = 0; step < 300; ++step)
        {
            world.Step(kGameStep, 10, 10);
            ASSERT_TRUE(body->IsAwake()) << "step " << step;
        }
    }
}

TEST_F(RestSleepTest, RestingBodiesStayAwakeWhereSleepingIsNotAllowed)
{
    BuildPile();
    // The one box that may not sleep keeps its island awake, so the boxes touching it stay awake
    // too.
    boxes[0]->SetSleepingAllowed(false);
    StepGame(world, 300);
    // The group that holds the box stays awake; the rest of the pile sleeps.
    EXPECT_TRUE(boxes[0]->IsAwake());
    EXPECT_GT(CountAwake(boxes), 0);
    EXPECT_LT(CountAwake(boxes), static_cast<int>(boxes.size()));

    // With sleeping off for the whole world, boxes that were woken must stay awake.
    b2->SetAllowSleeping(false);
    for (b2Body* box : boxes)
    {
        box->SetAwake(true);
    }
    StepGame(world, 60);
    EXPECT_EQ(CountAwake(boxes), static_cast<int>(boxes.size()));
}

TEST_F(RestSleepTest, FastBodyNeitherSubStepsNorMovesTheSleepingPile)
{
    BuildPile();
    ASSERT_GT(StepUntilAsleep(kSettleLimit), 0);
    const std::vector<b2Transform> asleep = Poses(boxes);
    // The thrown box starts far above the pile with gravity off and flies at 40 m/s, so it passes
    // over the pile without touching it.
    b2Body* thrown = AddBox(b2, {.centre = {-30.0f, -20.0f}, .halfWidth = 0.2f, .halfHeight = 0.2f, .density = 1.0f})
                         ->GetBody();
    thrown->SetGravityScale(0.0f);
    thrown->SetLinearVelocity(b2Vec2(40.0f, 0.0f));
    // A sleeping body's velocity does not count towards the sub-steps.
    b2BodyDef dozingDef;
    dozingDef.type = b2_dynamicBody;
    // The dozing body is created asleep with a velocity of 70 m/s, which would need about 16
    // sub-steps if it counted.
    dozingDef.awake = false;
    dozingDef.position.Set(30.0f, -20.0f);
    dozingDef.linearVelocity.Set(0.0f, 70.0f);
    b2Body* dozing = b2->CreateBody(&dozingDef);
    b2PolygonShape shape;
    shape.SetAsBox(0.2f, 0.2f);
    dozing->CreateFixture(&shape, 1.0f);

    world.Step(kGameStep, 10, 10);
    // 13.3 m in sub-steps of at most 1.5 m gives ceil(8.9) = 9.
    EXPECT_EQ(world.GetLastSubStepCount(), 9); // 40 m/s: 13.3 m in sub-steps of 1.5 m at most
    EXPECT_EQ(CountAwake(boxes) + CountAwake(links), 0);
    EXPECT_TRUE(SamePoses(boxes, asleep));
    EXPECT_FALSE(dozing->IsAwake());
}

namespace
{
// A floating body (no gravity) whose velocity flips every step: it shakes back and forth by a third
// of a pixel, always faster than Box2D's own sleep tolerance, and goes nowhere.
void Shake(b2Body* body, int step, float speed)
{
    // A body that has fallen asleep is left alone. In Box2D, setting a nonzero velocity wakes a
    // body, and would undo the sleep.
    if (body->IsAwake())
    {
        // The sign alternates each step, so every move is undone by the next and the body stays in
        // place.
        const float sign = step % 2 == 0 ? 1.0f : -1.0f;
        body->SetLinearVelocity(b2Vec2(sign * speed, 0.0f));
    }
}
} // namespace

TEST(RestSleep, ShakingInPlaceBelowAPixelCountsAsRestAlsoForAJointedPair)
{
    const float shake = (kMetresPerPixel / 3.0f) / kGameStep; // a third of a pixel per step, in m/s
    // Box2D's own sleep timer would keep resetting at this speed, so any sleep here comes from the
    // world's rest rule.
    ASSERT_GT(shake, b2_linearSleepTolerance);
    for (const bool jointed : {false, true})
    {
        SCOPED_TRACE(jointed ? "jointed pair" : "single body");
        CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
        b2World* b2 = world.GetB2World();
        std::vector<b2Body*> bodies;
        for (int i = 0; i < (jointed ? 2 : 1); ++i)
        {
            bodies.push_back(
                AddBox(b2, {.centre = {2.0f * static_cast<float>(i), 0.0f}, .halfWidth = 0.5f, .density = 1.0f})->GetBody());
            bodies.back()->SetGravityScale(0.0f);
        }
        if (jointed)
        {
            b2RevoluteJointDef hinge;
            // The hinge sits at (1, 0), the point where the two unit boxes centred at x = 0 and x
            // = 2 meet.
            hinge.Initialize(bodies[0], bodies[1], b2Vec2(1.0f, 0.0f));
            b2->CreateJoint(&hinge);
        }
        int asleepAt = -1;
        // The loop stops at the first step after which the front body is asleep.
        for (int step = 0; step < 4 * kRestWindowSteps && asleepAt < 0; ++step)
        {
            for (b2Body* body : bodies)
            {
                Shake(body, step, shake);
            }
            world.Step(kGameStep, 10, 10);
            // A jointed pair sleeps as one.
            EXPECT_EQ(bodies.front()->IsAwake(), bodies.back()->IsAwake()) << step;
            asleepAt = bodies.front()->IsAwake() ? -1 : step;
        }
        // Step index kRestWindowSteps - 1 is the end of the first full window, so no body sleeps
        // earlier than that. Both bodies must be asleep within two windows.
        EXPECT_GE(asleepAt, kRestWindowSteps - 1);
        EXPECT_LE(asleepAt, 2 * kRestWindowSteps);
    }
}

TEST(RestSleep, BodyJoinedToAMovingBodyStaysAwake)
{
    CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2World* b2 = world.GetB2World();
    // A still body, and a spinning wheel pinned to it by its centre: the wheel's motion keeps the
    // still body's group awake, though the still body alone is at rest.
    b2Body* still = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 0.5f, .density = 1.0f})->GetBody();
    b2Body* wheel = AddBox(b2, {.centre = {3.0f, 0.0f}, .halfWidth = 0.5f, .density = 1.0f})->GetBody();
    still->SetGravityScale(0.0f);
    wheel->SetGravityScale(0.0f);
    b2DistanceJointDef link;
    // The joint ties the two centres together. The wheel spins about its own centre, so the
    // distance stays fixed and the still body does not move, yet it shares the wheel's island.
    link.Initialize(still, wheel, still->GetPosition(), wheel->GetPosition());
    b2->CreateJoint(&link);
    wheel->SetAngularVelocity(2.0f);
    for (int step = 0; step < 10 * kRestWindowSteps; ++step)
    {
        world.Step(kGameStep, 10, 10);
        ASSERT_TRUE(still->IsAwake()) << step;
        ASSERT_TRUE(wheel->IsAwake()) << step;
    }
}

namespace
{
// The pile in a world of its own, and that world's state bit for bit.
struct SPileWorld
{
    // The rest flags are set before any body is created, so they apply from the pile's first step.
    explicit SPileWorld(bool skipWhileAtRest, bool checkRest = false)
    {
        world.SetSkipWhileAtRest(skipWhileAtRest);
        world.SetRestCheck(checkRest);
        AddGround(b2);
        BuildPileIn(b2, boxes, chains, links);
    }

    // bit_cast makes the comparison exact. It tells -0 from 0 and lets NaN equal itself.
    std::vector<uint32_t> State() const
    {
        std::vector<uint32_t> bits;
        const auto add = [&bits](float value) { bits.push_back(std::bit_cast<uint32_t>(value)); };
        // The state is recorded in body list order, so the worlds compare equal only if they built
        // their bodies in the same order.
        for (const b2Body* body = b2->GetBodyList(); body; body = body->GetNext())
        {
            const b2Transform& xf = body->GetTransform();
            for (const float value : {xf.p.x, xf.p.y, xf.q.s, xf.q.c, body->GetLinearVelocity().x,
                                      body->GetLinearVelocity().y, body->GetAngularVelocity()})
            {
                add(value);
            }
            bits.push_back(body->IsAwake() ? 1u : 0u);
        }
        bits.push_back(static_cast<uint32_t>(b2->GetContactCount()));
        return bits;
    }

    CPhysicsWorld world{-4096.0f, -4096.0f, 4096.0f, 4096.0f};
    b2World* b2 = world.GetB2World();
    std::vector<b2Body*> boxes;
    std::vector<std::vector<b2Body*>> chains;
    std::vector<b2Body*> links;
};

int CountAwakeBodies(const b2World* b2)
{
    int awake = 0;
    for (const b2Body* body = b2->GetBodyList(); body; body = body->GetNext())
    {
        // Static bodies are not counted, so the ground does not keep this above zero.
        awake += body->GetType() != b2_staticBody && body->IsAwake();
    }
    return awake;
}
} // namespace

TEST(RestSleep, WorldAtRestWokenMovesExactlyAsOneSteppedAllAlong)
{
    // Box kColumns is the upper row's leftmost box; box 1 holds up the upper row's second box.
    struct Case
    {
        const char* what;
        float restStep; // the time step while the pile rests (slow motion while at rest)
        void (*wake)(SPileWorld& pile);
    };

    const Case cases[] = {
        {"an impulse", kGameStep,
         [](SPileWorld& pile)
         {
             b2Body* box = pile.boxes[kColumns];
             // Applying the impulse off the centre at local (0.2, 0.3) also sets the box spinning.
             pile.world.ApplyBodyImpulse(box, b2Vec2(-0.5f * box->GetMass(), -0.3f * box->GetMass()),
                                         box->GetWorldPoint(b2Vec2(0.2f, 0.3f)));
         }},
        {"a new body thrown onto the pile", kGameStep,
         [](SPileWorld& pile)
         {
             b2Body* stone =
                 AddBox(pile.b2, {.centre = {-5.0f, 3.0f}, .halfWidth = 0.3f, .halfHeight = 0.3f, .density = 4.0f})
                     ->GetBody();
             stone->SetLinearVelocity(b2Vec2(0.5f, 3.0f));
         }},
        {"a destroyed support", kGameStep, [](SPileWorld& pile) { pile.b2->DestroyBody(pile.boxes[1]); }},
        {"an impulse after slow motion at rest", 0.25f * kGameStep,
         [](SPileWorld& pile)
         { pile.world.ApplyBodyImpulse(pile.links[3], b2Vec2(0.0f, -0.2f), pile.links[3]->GetWorldCenter()); }},
        {"a velocity", kGameStep,
         [](SPileWorld& pile) { pile.world.SetBodyLinearVelocity(pile.boxes[kColumns + 5], b2Vec2(1.5f, -1.0f)); }},
        {"a force given through Box2D, told", kGameStep,
         [](SPileWorld& pile)
         {
             b2Body* box = pile.boxes[kColumns + 8];
             box->ApplyForceToCenter(b2Vec2(-2.0f * box->GetMass(), 0.0f), true);
             // A force applied through Box2D is invisible to the world until NoteChange reports
             // it.
             pile.world.NoteChange();
         }},
        {"a body placed in the air and woken", kGameStep,
         [](SPileWorld& pile)
         {
             b2Body* box = pile.boxes[kColumns + 10];
             box->SetTransform(box->GetPosition() + b2Vec2(0.3f, -2.0f), 0.4f);
             // After a direct SetTransform, RefreshBodyShapes and WakeBody tell the world about
             // the move.
             pile.world.RefreshBodyShapes(box);
             WakeBody(box);
         }},
        {"a support turned into a sensor", kGameStep,
         [](SPileWorld& pile) { pile.world.SetShapeSensor(pile.boxes[4]->GetFixtureList(), true); }},
        {"a support filtered out of the pile", kGameStep,
         [](SPileWorld& pile)
         {
             b2Fixture* fixture = pile.boxes[6]->GetFixtureList();
             b2Filter filter = fixture->GetFilterData();
             filter.maskBits = 0;
             SetShapeFilter(fixture, filter);
         }},
        {"a joint pulling a resting box into the one it lies on", kGameStep,
         [](SPileWorld& pile)
         {
             b2DistanceJointDef joint;
             joint.Initialize(pile.boxes[3], pile.boxes[kColumns + 3], pile.boxes[3]->GetPosition(),
                              pile.boxes[kColumns + 3]->GetPosition());
             // The length is halved so the joint pulls the two boxes' centres together.
             joint.length = joint.minLength = joint.maxLength = 0.5f * joint.length;
             pile.b2->CreateJoint(&joint);
         }},
        {"gravity turned, then an impulse", kGameStep,
         [](SPileWorld& pile)
         {
             // Changing gravity alone does not wake anything. The impulse that follows does the
             // waking.
             pile.b2->SetGravity(b2Vec2(0.2f, 0.5f));
             pile.world.ApplyBodyImpulse(pile.boxes[12], b2Vec2(0.3f, 0.0f), pile.boxes[12]->GetWorldCenter());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rest check steps Box2D where the resting world skips it; the checked world must move on
        // exactly as the unchecked one.
        SPileWorld resting(true);
        SPileWorld checked(true, true);
        SPileWorld stepped(false);
        SPileWorld* const worlds[] = {&resting, &checked, &stepped};
        const auto stepAll = [&worlds](float timeStep)
        {
            for (SPileWorld* pile : worlds)
            {
                pile->world.Step(timeStep, 10, 10);
            }
        };
        int steps = 0;
        // Settling is judged by the resting world alone. The other two are stepped in lockstep
        // with it.
        for (; steps < kSettleLimit && CountAwakeBodies(resting.b2) > 0; ++steps)
        {
            stepAll(kGameStep);
        }
        ASSERT_LT(steps, kSettleLimit);
        // At rest: Box2D is not stepped in the one world, still stepped in the other.
        for (int i = 0; i < 20; ++i)
        {
            stepAll(c.restStep);
        }
        // A sub-step count of 0 means Box2D was skipped. The stepped world takes one sub-step with
        // every body asleep.
        EXPECT_EQ(resting.world.GetLastSubStepCount(), 0);
        EXPECT_EQ(checked.world.GetLastSubStepCount(), 0);
        EXPECT_EQ(stepped.world.GetLastSubStepCount(), 1);
        ASSERT_EQ(resting.State(), stepped.State());
        ASSERT_EQ(checked.State(), stepped.State());

        const std::vector<uint32_t> before = resting.State();
        for (SPileWorld* pile : worlds)
        {
            // The same wake is applied to each world before any of them steps again.
            c.wake(*pile);
        }
        bool moved = false;
        for (int step = 0; step < 150; ++step)
        {
            stepAll(kGameStep);
            ASSERT_EQ(resting.State(), stepped.State()) << "step " << step;
            ASSERT_EQ(checked.State(), stepped.State()) << "step " << step;
            // moved proves the wake changed something, so the equality checks are not just
            // comparing still worlds.
            moved = moved || resting.State() != before;
        }
        EXPECT_TRUE(moved);
    }
}

TEST(RestSleepDeathTest, ChangeMadeAtRestBehindTheWorldsBackEndsTheProgramInCheckMode)
{
    // Each made through Box2D directly, where SetShapeFilter, RefreshBodyShapes, WakeBody or NoteChange
    // would have told the world.
    struct Case
    {
        const char* what;
        void (*change)(SPileWorld& pile);
        const char* said;
    };

    const Case cases[] = {
        {"a support's filter set on its fixture",
         [](SPileWorld& pile)
         {
             b2Fixture* fixture = pile.boxes[6]->GetFixtureList();
             b2Filter filter = fixture->GetFilterData();
             filter.maskBits = 0;
             fixture->SetFilterData(filter);
         },
         "wakes in Box2D's step at rest without telling the physics world"},
        {"a sleeping box placed in the air",
         [](SPileWorld& pile)
         {
             b2Body* box = pile.boxes[kColumns + 10];
             box->SetTransform(box->GetPosition() + b2Vec2(0.3f, -2.0f), 0.4f);
         },
         "was moved at rest without telling the physics world"},
        {"a sleeping box woken", [](SPileWorld& pile) { pile.boxes[kColumns + 2]->SetAwake(true); },
         "was woken at rest without telling the physics world"},
    };
    // Rest checking is on, so a change made at rest behind the world's back is caught when Box2D
    // is stepped.
    SPileWorld pile(true, true);
    int steps = 0;
    for (; steps < kSettleLimit && CountAwakeBodies(pile.b2) > 0; ++steps)
    {
        pile.world.Step(kGameStep, 10, 10);
    }
    ASSERT_LT(steps, kSettleLimit);
    // Three more steps at rest with no sub-steps show Box2D is being skipped before any case runs.
    StepGame(pile.world, 3);
    ASSERT_EQ(pile.world.GetLastSubStepCount(), 0);
    // Each change is made in a child process, so the pile stays at rest for the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The message is matched against the child's error output, and the parent's pile is not
        // touched.
        EXPECT_DEATH(
            {
                c.change(pile);
                StepGame(pile.world, 3);
            },
            c.said);
    }
}
