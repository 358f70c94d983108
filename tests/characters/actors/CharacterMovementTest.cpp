// The characters' movement step on a real physics world with level polygons built in code: standing,
// ledges, jumps, slopes, walls, fitting a box, sub-steps, lying, bodies pushed and carried, and a
// crowd whose steps hash to a constant.
#include "characters/actors/Character.h"
#include "tests/characters/actors/ActorTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

using actor_test::CActorScene;
using actor_test::CBareCharacter;
using actor_test::kStep;

namespace
{
// y grows downward here: the floor's top face is at y = 10 with its body below, and rising speeds
// are negative.
constexpr float kFloorTop = 10.0f;
constexpr float kStandY = kFloorTop - kCharFootOffset; // position of a character standing on the floor

// A wedge whose face, at `degrees` from the horizontal and facing up and to the left, cuts 5 cm into
// the box's bottom-right corner.
void AddWedgeAtCorner(CActorScene& scene, const CVec2& corner, float degrees)
{
    // For 45 degrees n is (-0.71, -0.71), up and to the left; the face passes 5 cm from the corner
    // along n, so the wedge overlaps the box by 5 cm, and the triangle spans 6 m along the face
    // and 3 m behind it.
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const b2Vec2 n(-std::sin(a), -std::cos(a)); // outward normal of the face
    const b2Vec2 along(std::cos(a), -std::sin(a));
    const b2Vec2 onFace = b2Vec2(corner.x, corner.y) + 0.05f * n;
    scene.AddPolygon({onFace - 3.0f * along, onFace + 3.0f * along, onFace - 3.0f * n});
}

// One movement scenario: setUp builds the level and the character, then for `steps` steps
// everyStep (when set) runs before MoveAndCollide, and check judges the end state.
struct SMoveCase
{
    const char* name;
    std::function<void(CActorScene&, CBareCharacter&)> setUp;
    int steps;
    std::function<void(CBareCharacter&)> everyStep; // before each step (a controller's input)
    std::function<void(CActorScene&, CBareCharacter&)> check;
};
} // namespace

TEST(CharacterMovement, CasesOnLevelPolygons)
{
    // The gravity, in m/s² downward, that the expected positions and speeds below are computed
    // with.
    const float g = 40.0f;
    const std::vector<SMoveCase> cases = {
        {"standing on flat ground holds the feet on it",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             c.position = CVec2(0.0f, kStandY);
         },
         10, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             EXPECT_FALSE(c.airborne);
             EXPECT_TRUE(c.groundProbeHit);
             EXPECT_FALSE(c.wasAirborne);
             EXPECT_NEAR(c.position.y, kStandY, 1e-4f);
             EXPECT_NEAR(c.velocity.y, 0.0f, 1e-4f);
             EXPECT_NEAR(c.groundNormal.y, -1.0f, 1e-6f);
             EXPECT_FLOAT_EQ(c.groundProbeFraction[0], c.groundProbeFraction[1]);
             EXPECT_NEAR(c.groundStep.target, 0.0f, 1e-5f);
         }},
        {"off a ledge the lower ground within reach does not catch the feet",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 0.0f, kFloorTop + 1.0f);
             s.AddBox(0.0f, kFloorTop + 1.0f, 50.0f, kFloorTop + 2.0f); // 1 m lower: fraction about 1.8
             c.position = CVec2(0.6f, kStandY);
             c.velocity = CVec2(2.0f, 0.0f);
             c.airborne = false;
         },
         1, nullptr,
         [g](CActorScene&, CBareCharacter& c)
         {
             EXPECT_TRUE(c.airborne);
             EXPECT_TRUE(c.wasAirborne == false);
             EXPECT_FALSE(c.groundProbeHit);
             // One step of free fall updates the velocity first and then the position: 40 *
             // (1/30)² ≈ 0.044 m down.
             EXPECT_NEAR(c.position.y, kStandY + g * kStep * kStep, 1e-5f);
             EXPECT_NEAR(c.velocity.x, 2.0f, 1e-6f);
         }},
        {"a jump rising faster than 3 m/s is not pulled back to the ground",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             c.position = CVec2(0.0f, kStandY + 0.3f); // feet 0.3 m into a step up
             c.velocity = CVec2(0.0f, -5.0f);
         },
         1, nullptr,
         [g](CActorScene&, CBareCharacter& c)
         {
             // -5 + 40/30 ≈ -3.67 m/s is still faster upward than 3 m/s, so the rise goes on by
             // about 0.12 m.
             const float vy = -5.0f + g * kStep;
             EXPECT_NEAR(c.velocity.y, vy, 1e-5f);
             EXPECT_NEAR(c.position.y, kStandY + 0.3f + vy * kStep, 1e-5f);
             EXPECT_TRUE(c.groundProbeHit); // the feet are still below the surface
         }},
        {"rising slower than 3 m/s the feet are put on the ground",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             c.position = CVec2(0.0f, kStandY + 0.3f);
             // After gravity this is -4 + 1.33 ≈ -2.67 m/s, slower upward than 3 m/s, so the 0.3 m
             // is snapped back.
             c.velocity = CVec2(0.0f, -4.0f);
         },
         1, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             EXPECT_NEAR(c.position.y, kStandY, 1e-4f);
             EXPECT_NEAR(c.velocity.y, 0.0f, 1e-5f);
             EXPECT_FALSE(c.airborne);
         }},
        {"walking down a slope the lower probe keeps the feet on it",
         [](CActorScene& s, CBareCharacter& c)
         {
             // tan 20° ≈ 0.364: the surface falls 0.364 m per metre to the right, and the
             // character starts with its feet on it 0.5 m right of x = 0.
             const float t = std::tan(20.0f * std::numbers::pi_v<float> / 180.0f);
             s.AddPolygon({b2Vec2(-20.0f, kFloorTop - 20.0f * t), b2Vec2(20.0f, kFloorTop + 20.0f * t),
                           b2Vec2(20.0f, 40.0f), b2Vec2(-20.0f, 40.0f)});
             c.position = CVec2(0.0f, kFloorTop + 0.5f * t - kCharFootOffset);
         },
         30, [](CBareCharacter& c) { c.velocity.x = 3.0f; },
         [](CActorScene&, CBareCharacter& c)
         {
             const float t = std::tan(20.0f * std::numbers::pi_v<float> / 180.0f);
             EXPECT_FALSE(c.airborne);
             EXPECT_TRUE(c.groundProbeHit);
             // 30 steps at 3 m/s would cover 3 m; only more than 1 m is required.
             EXPECT_GT(c.position.x, 1.0f);
             // The feet stand on the lower (right) probe's ground: the surface 0.3 to 0.5 m to the right.
             const float feet = c.position.y + kCharFootOffset;
             EXPECT_GE(feet, kFloorTop + (c.position.x + 0.3f) * t - 1e-3f);
             EXPECT_LE(feet, kFloorTop + (c.position.x + 0.5f) * t + 1e-3f);
             EXPECT_GT(c.groundStep.target, 0.0f);
         }},
        {"a 45-degree face under a lying box is ground",
         [](CActorScene& s, CBareCharacter& c)
         {
             // With gravity off and the character left at the origin, only the wedge's overlap can
             // move it.
             c.lying = true;
             c.gravityOff = true;
             c.collisionBox = g_CharBoxWide;
             AddWedgeAtCorner(s, CVec2(1.6f, 1.55f), 45.0f);
         },
         1, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             EXPECT_FALSE(c.airborne);
             EXPECT_FALSE(c.againstWall);
             EXPECT_NEAR(c.groundNormal.x, -std::sqrt(0.5f), 1e-4f);
             EXPECT_NEAR(c.groundNormal.y, -std::sqrt(0.5f), 1e-4f);
             // pushed out along the face's normal
             EXPECT_NEAR(c.position.x, -0.05f * std::sqrt(0.5f), 1e-4f);
             EXPECT_NEAR(c.position.y, -0.05f * std::sqrt(0.5f), 1e-4f);
         }},
        {"a 60-degree face is a wall: the motion into it is dropped",
         [](CActorScene& s, CBareCharacter& c)
         {
             c.lying = true;
             c.gravityOff = true;
             c.collisionBox = g_CharBoxWide;
             c.velocity = CVec2(2.0f, -1.0f);
             // The corner is placed where the box's corner will be after one step at (2, -1) m/s,
             // so the overlap appears during the step.
             AddWedgeAtCorner(s, CVec2(1.6f + 2.0f * kStep, 1.55f - kStep), 60.0f);
         },
         1, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             EXPECT_TRUE(c.airborne);
             EXPECT_FALSE(c.againstWall); // |n.x| is 0.87, not above 0.9
             const float a = 60.0f * std::numbers::pi_v<float> / 180.0f;
             // The velocity's component along the face's outward normal (-sin 60°, -cos 60°) must
             // be zero after the step.
             EXPECT_NEAR(c.velocity.x * -std::sin(a) + c.velocity.y * -std::cos(a), 0.0f, 1e-4f);
             EXPECT_GT(c.velocity.LengthSq(), 0.1f); // the motion along the face stays
         }},
        {"a vertical wall stops the run and is reported",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             s.AddBox(0.6f, 0.0f, 2.0f, kFloorTop);
             c.position = CVec2(0.0f, kStandY);
             c.velocity = CVec2(3.0f, 0.0f);
         },
         1, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             EXPECT_TRUE(c.againstWall);
             EXPECT_FALSE(c.airborne);
             EXPECT_NEAR(c.velocity.x, 0.0f, 1e-5f);
             // The box's right edge, position.x + x2, ends flush with the wall face at x = 0.6.
             EXPECT_NEAR(c.position.x, 0.6f - g_CharBoxStand.x2, 1e-5f);
         }},
        {"a lying character is pushed out of the floor and runs no probes",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             c.lying = true;
             c.collisionBox = g_CharBoxWide;
             c.position = CVec2(0.0f, kStandY + 0.1f);
         },
         3, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             // After three steps the wide box's bottom edge, position.y + y2, lies on the floor's
             // top.
             EXPECT_NEAR(c.position.y + g_CharBoxWide.y2, kFloorTop, 1e-5f);
             EXPECT_FALSE(c.groundProbeHit);
             EXPECT_FALSE(c.airborne);
             EXPECT_FLOAT_EQ(c.groundProbeFraction[0], 0.0f); // never written
         }},
        {"three sub-steps: a third of gravity and motion each, a third of the friction per contact",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             c.lying = true;
             c.collisionBox = g_CharBoxWide;
             c.substeps = 3;
             c.position = CVec2(0.0f, kStandY);
             c.velocity = CVec2(5.0f, 0.0f);
         },
         1, nullptr,
         [](CActorScene&, CBareCharacter& c)
         {
             // Three sub-steps each keep 0.8 of the speed, giving 5 * 0.512 = 2.56 m/s, while a
             // single sub-step below keeps 0.4, giving 2 m/s, so splitting the step changes the
             // result.
             EXPECT_NEAR(c.velocity.x, 5.0f * 0.8f * 0.8f * 0.8f, 1e-4f);
             EXPECT_NEAR(c.position.y, kStandY, 1e-5f);
         }},
        {"one sub-step takes the whole friction",
         [](CActorScene& s, CBareCharacter& c)
         {
             s.AddBox(-50.0f, kFloorTop, 50.0f, kFloorTop + 1.0f);
             c.lying = true;
             c.collisionBox = g_CharBoxWide;
             c.position = CVec2(0.0f, kStandY);
             c.velocity = CVec2(5.0f, 0.0f);
         },
         1, nullptr, [](CActorScene&, CBareCharacter& c) { EXPECT_NEAR(c.velocity.x, 5.0f * 0.4f, 1e-4f); }},
        {"three sub-steps of a free fall", [](CActorScene&, CBareCharacter& c) { c.substeps = 3; }, 1, nullptr,
         [g](CActorScene&, CBareCharacter& c)
         {
             EXPECT_NEAR(c.velocity.y, g * kStep, 1e-5f);
             // Each sub-step adds g * kStep / 3 to the speed and then moves at that speed for
             // kStep / 3, so the drops sum to g * kStep² * (1 + 2 + 3) / 9 ≈ 0.030 m.
             EXPECT_NEAR(c.position.y, g * kStep * kStep * (1.0f + 2.0f + 3.0f) / 9.0f, 1e-6f);
             EXPECT_TRUE(c.airborne);
         }},
        {"no sub-steps count as one", [](CActorScene&, CBareCharacter& c) { c.substeps = 0; }, 1, nullptr,
         [g](CActorScene&, CBareCharacter& c)
         {
             EXPECT_NEAR(c.velocity.y, g * kStep, 1e-5f);
             // Zero sub-steps give the single-step results: the full gain in speed is applied over
             // the whole step.
             EXPECT_NEAR(c.position.y, g * kStep * kStep, 1e-6f);
         }},
        {"walking into a crate pushes it ahead",
         [](CActorScene& s, CBareCharacter& c)
         {
             c.gravityOff = true;
             c.velocity = CVec2(3.0f, 0.0f);
             // A 1 x 1 m crate of density 1, hence 1 kg, with its left face at x = 0.6.
             s.AddBox(0.6f, -1.0f, 1.6f, 0.0f, b2_dynamicBody, 1.0f);
         },
         1, nullptr,
         [](CActorScene& s, CBareCharacter& c)
         {
             // Box2D's body list starts at the most recently created body, which here is the
             // crate.
             const b2Body* crate = s.world.GetB2World()->GetBodyList();
             EXPECT_GT(crate->GetLinearVelocity().x, 1.0f);
             EXPECT_NEAR(crate->GetLinearVelocity().y, 0.0f, 1e-4f);
             EXPECT_TRUE(crate->IsAwake());
             // The character may not pass into the crate: its right edge stays at or left of the
             // crate's starting face.
             EXPECT_LE(c.position.x, 0.6f - g_CharBoxStand.x2 + 1e-5f);
         }},
        {"walking left into a crate pushes it left",
         [](CActorScene& s, CBareCharacter& c)
         {
             c.gravityOff = true;
             c.velocity = CVec2(-3.0f, 0.0f);
             s.AddBox(-1.7f, -1.0f, -0.65f, 0.0f, b2_dynamicBody, 1.0f);
         },
         1, nullptr,
         [](CActorScene& s, CBareCharacter&)
         { EXPECT_LT(s.world.GetB2World()->GetBodyList()->GetLinearVelocity().x, -1.0f); }},
        {"a crate falling on the head keeps falling and hurts",
         [](CActorScene& s, CBareCharacter& c)
         {
             c.gravityOff = true;
             b2Fixture* crate = s.AddBox(-0.5f, -2.6f, 0.5f, -1.6f, b2_dynamicBody, 1.0f);
             // The crate falls at 10 m/s onto the character at the origin, whose gravity is off.
             crate->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 10.0f));
         },
         1, nullptr,
         [](CActorScene& s, CBareCharacter& c)
         {
             const b2Body* crate = s.world.GetB2World()->GetBodyList();
             const float m = crate->GetMass();
             // The crate's speed drops by 10 / (m + kCharMass); with its 1 kg mass that is 10 / (1
             // + kCharMass), and the same figure is expected as the impact amount.
             const float vy = 10.0f - 10.0f * m / (m + kCharMass) / m;
             EXPECT_NEAR(crate->GetLinearVelocity().y, vy, 1e-3f);
             ASSERT_EQ(c.impacts.size(), 1u);
             EXPECT_EQ(c.impacts[0].body, crate);
             EXPECT_NEAR(c.impacts[0].amount, vy, 1e-3f);
             EXPECT_GT(c.position.y, 0.0f); // pushed down out of the crate
         }},
    };
    for (const SMoveCase& test : cases)
    {
        // SCOPED_TRACE names the failing case, since all the cases share one TEST.
        SCOPED_TRACE(test.name);
        // Each case gets a fresh scene, whose destructor clears the entities and restores the
        // globals it published, so no case sees another's bodies.
        CActorScene scene;
        CBareCharacter character;
        test.setUp(scene, character);
        for (int step = 0; step < test.steps; ++step)
        {
            if (test.everyStep)
            {
                test.everyStep(character);
            }
            character.MoveAndCollide();
            // ASSERT returns from the whole TEST, so a non-finite position also skips every later
            // case.
            ASSERT_TRUE(std::isfinite(character.position.x) && std::isfinite(character.position.y));
        }
        test.check(scene, character);
    }
}

TEST(CharacterMovement, TryPlaceBoxPushesOutWithinItsPasses)
{
    struct Case
    {
        const char* name;
        float leftWall;  // right edge of a wall on the left, or NAN for none
        float rightWall; // left edge of a wall on the right, or NAN for none
        int passes;
        bool fits;
        float x; // resolved position when it fits
    };

    // The walls are 3 m thick and 10 m tall; the gap from -0.5 to 0.45 is 0.95 m, too narrow,
    // while -0.75 to 0.45 gives 1.2 m, where one push of 0.1 m to the left fits.
    const Case cases[] = {
        {"free space fits at once", NAN, NAN, 0, true, 0.0f},
        {"an overlap with no pass to resolve it", NAN, 0.45f, 0, false, 0.0f},
        {"one pass pushes the box out", NAN, 0.45f, 1, true, -0.1f},
        {"a negative pass count is none", NAN, 0.45f, -3, false, 0.0f},
        {"a gap too narrow fails after two pushes", -0.5f, 0.45f, 2, false, 0.0f},
        {"a gap wide enough takes one push", -0.75f, 0.45f, 2, true, -0.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CActorScene scene;
        if (!std::isnan(c.leftWall))
        {
            scene.AddBox(c.leftWall - 3.0f, -5.0f, c.leftWall, 5.0f);
        }
        if (!std::isnan(c.rightWall))
        {
            scene.AddBox(c.rightWall, -5.0f, c.rightWall + 3.0f, 5.0f);
        }
        CBareCharacter character;
        // A sentinel: out must stay at (99, 99) whenever the box does not fit.
        CVec2 out(99.0f, 99.0f);
        EXPECT_EQ(character.TryPlaceBox(g_CharBoxStand, c.passes, out), c.fits);
        if (c.fits)
        {
            EXPECT_NEAR(out.x, c.x, 1e-5f);
            EXPECT_NEAR(out.y, 0.0f, 1e-5f);
        }
        else
        {
            EXPECT_EQ(out, CVec2(99.0f, 99.0f));
        }
        EXPECT_EQ(character.position, CVec2(0.0f, 0.0f)); // only asks
    }
}

TEST(CharacterMovement, AMovingPlatformCarriesACharacterAtItsOwnSpeed)
{
    for (bool kinematic : {true, false})
    {
        SCOPED_TRACE(kinematic ? "kinematic platform" : "dynamic crate");
        CActorScene scene;
        // Density 5 matters only for the dynamic crate; both bodies ignore gravity and move right
        // at 0.3 m/s.
        b2Fixture* platform =
            scene.AddBox(-3.0f, kFloorTop, 3.0f, kFloorTop + 0.5f, kinematic ? b2_kinematicBody : b2_dynamicBody, 5.0f);
        b2Body* body = platform->GetBody();
        body->SetGravityScale(0.0f);
        body->SetLinearVelocity(b2Vec2(0.3f, 0.0f));
        CBareCharacter character;
        character.position = CVec2(0.0f, kStandY);
        float offset = 0.0f;
        for (int step = 0; step < 40; ++step)
        {
            // The character moves first and then the world steps, the same order the crowd uses
            // below.
            character.MoveAndCollide();
            scene.StepWorld();
            if (!kinematic)
            {
                // The speed is reset each step so the dynamic crate keeps the same steady 0.3 m/s
                // as the kinematic platform.
                body->SetLinearVelocity(b2Vec2(0.3f, 0.0f)); // held at its speed
            }
            if (step == 15)
            {
                // The offset is sampled once, after 16 steps, and the remaining 24 steps must keep
                // it within 1 cm.
                offset = character.position.x - body->GetPosition().x;
            }
        }
        // Once it has taken up the motion, the character keeps its place on the platform.
        EXPECT_NEAR(character.position.x - body->GetPosition().x, offset, 0.01f);
        // The body's 0.3 m/s is per unit of physics time, so the character's speed is expected
        // scaled by kPhysicsTimePerGameTime, as the world steps kPhysicsStep while the character
        // moves kStep.
        EXPECT_NEAR(character.velocity.x, 0.3f * kPhysicsTimePerGameTime, 0.01f);
        EXPECT_FALSE(character.airborne);
        EXPECT_NEAR(character.position.y, kStandY, 1e-3f);
    }
}

namespace
{
// 50 characters (half of them in four sub-steps) on a floor with steps, a slope and crates, each
// step moved and then the world stepped; the hash of every character's state after the last step.
uint64_t RunCrowd(int steps)
{
    CActorScene scene;
    scene.AddBox(-60.0f, kFloorTop, 60.0f, kFloorTop + 1.0f);
    // Raised steps 0.4 m and 0.8 m high, a ramp climbing 3 m over 10 m, and walls at both ends
    // keep the crowd on the floor.
    scene.AddBox(-20.0f, kFloorTop - 0.4f, -10.0f, kFloorTop);
    scene.AddBox(10.0f, kFloorTop - 0.8f, 14.0f, kFloorTop);
    scene.AddPolygon({b2Vec2(20.0f, kFloorTop), b2Vec2(30.0f, kFloorTop - 3.0f), b2Vec2(30.0f, kFloorTop)});
    scene.AddBox(-61.0f, 0.0f, -60.0f, kFloorTop);
    scene.AddBox(60.0f, 0.0f, 61.0f, kFloorTop);
    // Six crates, each 1 m square with density 2 and so 2 kg, at x = -40, -25, -10, 5, 20 and 35.
    for (int i = 0; i < 6; ++i)
    {
        const float x = -40.0f + 15.0f * static_cast<float>(i);
        scene.AddBox(x, kFloorTop - 1.0f, x + 1.0f, kFloorTop, b2_dynamicBody, 2.0f);
    }
    std::vector<std::unique_ptr<CBareCharacter>> crowd;
    for (int i = 0; i < 50; ++i)
    {
        auto c = std::make_unique<CBareCharacter>();
        // The characters stand 2 m apart from x = -50 to 48, each starting 0 to 4 m above standing
        // height, since y grows downward.
        c->position = CVec2(-50.0f + 2.0f * static_cast<float>(i), kStandY - static_cast<float>(i % 5));
        c->substeps = i % 2 == 0 ? 4 : 1;
        crowd.push_back(std::move(c));
    }
    for (int step = 0; step < steps; ++step)
    {
        for (size_t i = 0; i < crowd.size(); ++i)
        {
            CBareCharacter& c = *crowd[i];
            // The walking direction flips every 40 steps and alternates between neighbours; speeds
            // run from 2.0 to 6.9 m/s.
            c.velocity.x =
                ((step / 40 + static_cast<int>(i)) % 2 == 0 ? 1.0f : -1.0f) * (2.0f + 0.1f * static_cast<float>(i));
            // A grounded character jumps when step + i is a multiple of 70, so each gets one
            // chance every 70 steps and the jumps are staggered.
            if (!c.airborne && (step + static_cast<int>(i)) % 70 == 0)
            {
                c.velocity.y = -8.0f; // a jump
            }
            c.MoveAndCollide();
        }
        scene.StepWorld();
    }
    // This is FNV-1a: each byte of every float, lowest byte first, is xored into the hash, which
    // is then multiplied by the 64-bit FNV prime.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
        {
            hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    };
    for (const auto& c : crowd)
    {
        // Five floats and the airborne flag of each character, in crowd order, make up the hash.
        for (float value : {c->position.x, c->position.y, c->velocity.x, c->velocity.y, c->landingSpeed})
        {
            mix(value);
        }
        mix(c->airborne ? 1.0f : 0.0f);
    }
    return hash;
}
} // namespace

TEST(CharacterMovement, ACrowdHashesTheSameOnEveryRun)
{
    const uint64_t first = RunCrowd(300);
    // A second run must give the same hash, so the result depends only on the inputs.
    EXPECT_EQ(RunCrowd(300), first);
    // The fixed value catches any change to the movement step or to this scene; on a mismatch the
    // new value is printed in hex.
    EXPECT_EQ(first, 0x8c457672327a511cull) << std::hex << first;
}
