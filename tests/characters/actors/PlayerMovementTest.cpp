// The player's controller in a real physics world with the player's actions held by hand: running,
// crouching and sneaking, the dive and the air lean, landings, rolls, slow motion, ledges, the wall
// climb and the ladder.
#include "characters/actors/Player.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/GameMapLink.h"
#include "characters/combat/SoundEvents.h"
#include "core/input/ActionBindings.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "tests/characters/actors/PlayerTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using player_test::CPlayerScene;

namespace
{
// The floor's top lies at y = 10 m; a player standing on it has its position 1.55 above.
constexpr float kFloorTop = 10.0f;
constexpr float kStandingY = kFloorTop - kCharFootOffset;

void AddFloor(CPlayerScene& scene)
{
    scene.AddBox(-60.0f, kFloorTop, 60.0f, kFloorTop + 2.0f);
}

CHPlayer* StandingPlayer(CPlayerScene& scene, float x = 0.0f)
{
    CHPlayer* player = scene.CreatePlayer(x * 20.0f, kStandingY * 20.0f - 4.0f);
    scene.Settle(player, 15);
    return player;
}

// The base animation playing is the named one.
bool Plays(const CHPlayer& player, const char* name)
{
    return player.model->GetAnimChar()->m_baseIndex == player.model->FindAnimation(name);
}

// Steps until the condition holds (at most `steps`); true when it held.
bool StepUntil(CPlayerScene& scene, CHPlayer* player, int steps, const std::function<bool()>& condition)
{
    for (int i = 0; i < steps; ++i)
    {
        scene.Step(player);
        if (condition())
        {
            return true;
        }
    }
    return false;
}

bool SameBox(const CRect& a, const CRect& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// One held set of actions for a number of steps.
struct SHold
{
    std::vector<int32_t*> actions; // the action index globals
    int steps;
};

// Holds each set of actions in turn for its steps; answers the position before the last step.
CVec2 RunScript(CPlayerScene& scene, CHPlayer* player, const std::vector<SHold>& script)
{
    CVec2 before = player->position;
    for (const SHold& hold : script)
    {
        scene.ReleaseAll();
        for (int32_t* action : hold.actions)
        {
            scene.Hold(*action);
        }
        for (int i = 0; i < hold.steps; ++i)
        {
            before = player->position;
            scene.Step(player);
        }
    }
    return before;
}
} // namespace

TEST(PlayerGround, RunsCrouchesAndSneaks)
{
    // Where a ceiling 2.75 m above the floor starts (it is 6 m long); a crouching player (2.45 m)
    // passes under it, a standing one (3.2 m) not.
    constexpr float kNoCeiling = 100.0f;
    constexpr float kCeilingOver = -3.0f;
    constexpr float kCeilingAhead = 1.5f;
    struct Case
    {
        const char* name;
        float ceilingFrom;
        std::vector<SHold> script;
        float vx;
        int32_t crouching;
        bool standingBox;
        const char* animation; // playing at the end, or null
    };
    const Case cases[] = {
        {"running right", kNoCeiling, {{{&g_ActMoveRt}, 5}}, 10.0f, 0, true, "run"},
        {"running left", kNoCeiling, {{{&g_ActMoveLf}, 5}}, -10.0f, 0, true, "run"},
        {"both held", kNoCeiling, {{{&g_ActMoveLf, &g_ActMoveRt}, 5}}, 0.0f, 0, true, nullptr},
        {"running stopped", kNoCeiling, {{{&g_ActMoveRt}, 5}, {{}, 1}}, 0.0f, 0, true, "runend"},
        {"a crouch tap, then walking", kNoCeiling, {{{&g_ActCrouch}, 1}, {{}, 1}, {{&g_ActMoveRt}, 5}}, 6.0f, 1, false,
         "crouchrun"},
        {"a second tap stands", kNoCeiling, {{{&g_ActCrouch}, 1}, {{}, 1}, {{&g_ActCrouch}, 1}, {{}, 1}}, 0.0f, 0, true,
         nullptr},
        {"held crouch sneaks", kNoCeiling, {{{&g_ActCrouch, &g_ActMoveRt}, 10}}, 3.0f, 1, true, nullptr},
        {"releasing the hold stands again", kNoCeiling, {{{&g_ActCrouch, &g_ActMoveRt}, 10}, {{&g_ActMoveRt}, 2}}, 10.0f, 0,
         true, nullptr},
        {"a tap under a low ceiling stays down", kCeilingOver, {{{&g_ActCrouch}, 1}, {{}, 1}}, 0.0f, 1, false, nullptr},
        {"crouched under a low ceiling", kCeilingAhead, {{{&g_ActCrouch}, 1}, {{}, 1}, {{&g_ActMoveRt}, 25}}, 6.0f, 1,
         false, nullptr},
        {"standing at a low ceiling", kCeilingAhead, {{{&g_ActMoveRt}, 25}}, 0.0f, 0, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        if (c.ceilingFrom != kNoCeiling)
        {
            scene.AddBox(c.ceilingFrom, kFloorTop - 3.75f, c.ceilingFrom + 6.0f, kFloorTop - 2.75f);
        }
        CHPlayer* player = scene.CreatePlayer(0.0f, kStandingY * 20.0f - 4.0f);
        if (c.ceilingFrom == kCeilingOver)
        {
            player->crouching = 1;
            player->collisionBox = g_CharBoxCrouch;
        }
        scene.Settle(player, 15);
        ASSERT_FALSE(player->airborne);
        const float x = RunScript(scene, player, c.script).x;
        // The speed of the last step (the ground's friction then takes most of the velocity away).
        EXPECT_NEAR((player->position.x - x) * 30.0f, c.vx, 1e-3f);
        EXPECT_EQ(player->crouching, c.crouching);
        EXPECT_EQ(SameBox(player->collisionBox, g_CharBoxStand), c.standingBox);
        EXPECT_NEAR(player->position.y, kStandingY, 0.02f); // the feet stay on the floor
        if (c.animation)
        {
            EXPECT_TRUE(Plays(*player, c.animation)) << player->model->GetAnimChar()->m_baseIndex;
        }
        if (c.ceilingFrom == kCeilingAhead)
        {
            // Under it, or stopped at its edge.
            EXPECT_EQ(player->position.x > kCeilingAhead + 1.0f, c.crouching == 1) << player->position.x;
        }
        if (c.vx != 0.0f)
        {
            EXPECT_EQ(player->facingRight, c.vx > 0.0f);
        }
    }
}

TEST(PlayerGround, DivesNeedCrouchingOrMoreThanFiveMetresASecond)
{
    struct Case
    {
        float vx;
        bool inAir;
        int32_t crouching;
        bool dives;
        bool leaps;
    };
    const Case cases[] = {
        {5.0f, true, 0, false, false}, {5.1f, true, 0, true, false}, {-5.1f, true, 0, true, false},
        {0.0f, false, 1, true, false}, {0.0f, false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vx << (c.inAir ? " in the air" : " on the ground") << " crouching "
                                        << c.crouching);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = c.inAir ? scene.CreatePlayer(0.0f, 40.0f) : StandingPlayer(scene);
        player->crouching = c.crouching;
        player->velocity.x = c.vx;
        scene.Hold(g_ActShootDodge);
        scene.Step(player);
        EXPECT_EQ(player->lying, c.dives);
        if (c.dives)
        {
            EXPECT_EQ(player->moveMode, kPlayerMoveDive);
            EXPECT_TRUE(SameBox(player->collisionBox, g_CharBoxWide));
            EXPECT_EQ(player->groundFriction, 0.002f);
            EXPECT_TRUE(Plays(*player, "crawl_b"));
        }
        EXPECT_EQ(player->velocity.y < -5.0f, c.leaps);
    }

    // A running dive leaps, and forward out of it is a roll.
    CPlayerScene scene;
    AddFloor(scene);
    CHPlayer* player = StandingPlayer(scene);
    scene.Hold(g_ActMoveRt);
    scene.Step(player, 3);
    scene.Hold(g_ActShootDodge);
    scene.Step(player);
    ASSERT_TRUE(player->lying);
    EXPECT_LT(player->velocity.y, -10.0f);
    scene.Release(g_ActShootDodge);
    scene.Step(player);
    scene.Hold(g_ActShootDodge);
    scene.Step(player);
    EXPECT_FALSE(player->lying);
    EXPECT_EQ(player->specialState, kPlayerStateDiveRoll);
    EXPECT_TRUE(Plays(*player, "roll"));
}

TEST(PlayerAir, TheLeanWorksOncePerAirtime)
{
    CPlayerScene scene;
    AddFloor(scene);
    CHPlayer* player = StandingPlayer(scene);
    scene.Hold(g_ActJump);
    scene.Step(player);
    EXPECT_TRUE(Plays(*player, "jump"));
    EXPECT_TRUE(player->airborne);
    scene.Release(g_ActJump);
    scene.Step(player);
    const float vy = player->velocity.y;

    scene.Hold(g_ActJump);
    scene.Step(player);
    EXPECT_EQ(player->airLeanUsed, 1);
    EXPECT_NEAR(player->velocity.x, 1.5f, 1e-5f);
    EXPECT_NEAR(player->velocity.y, vy - 5.0f + 40.0f / 30.0f, 1e-3f);
    EXPECT_TRUE(Plays(*player, "jump_lean"));

    scene.Release(g_ActJump);
    scene.Step(player);
    scene.Hold(g_ActJump);
    scene.Step(player);
    EXPECT_NEAR(player->velocity.x, 1.5f, 1e-5f); // not a second time
    scene.ReleaseAll();
    ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return !player->airborne; }));
    scene.Step(player);
    EXPECT_EQ(player->airLeanUsed, 0);
}

TEST(PlayerLanding, HardLandingsHurtRollOrKnockDown)
{
    struct Case
    {
        float speed;
        float health;
        float vx;
        int32_t moveMode;
        float expectedHealth;
        bool ragdoll;
        int32_t specialState;
        const char* animation;
    };
    const Case cases[] = {
        {30.0f, 100.0f, 0.0f, kPlayerMoveIdle, 44.0f, true, kPlayerStateNone, nullptr},
        {26.0f, 100.0f, 5.0f, kPlayerMoveRight, 76.0f, false, kPlayerStateLandingRoll, "roll"},
        {20.0f, 5.0f, 0.0f, kPlayerMoveIdle, 10.0f, false, kPlayerStateNone, "jumpend"},
        {40.0f, 100.0f, 0.0f, kPlayerMoveIdle, 10.0f, true, kPlayerStateNone, nullptr},
        {44.0f, 100.0f, 0.0f, kPlayerMoveIdle, -68.0f, true, kPlayerStateNone, nullptr},
        {18.0f, 100.0f, 0.0f, kPlayerMoveIdle, 100.0f, false, kPlayerStateNone, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        // The step after the one that touched down.
        player->health = c.health;
        player->wasAirborne = true;
        player->airborne = false;
        player->landingSpeed = c.speed;
        player->velocity.x = c.vx;
        player->previousVelocityX = c.vx;
        player->moveMode = c.moveMode;
        player->Update();
        EXPECT_NEAR(player->health, c.expectedHealth, 0.5f);
        EXPECT_EQ(player->ragdoll, c.ragdoll);
        EXPECT_EQ(player->specialState, c.specialState);
        EXPECT_EQ(player->landingSpeed, c.speed > 18.0f ? 0.0f : c.speed);
        if (c.animation)
        {
            EXPECT_TRUE(Plays(*player, c.animation));
        }
    }
}

TEST(PlayerRolls, LastLongerWhenSlowAndFallOverEdgesAsRagdolls)
{
    struct Case
    {
        float vx;
        bool facingRight;
        float duration;
        const char* animation;
    };
    for (const Case& c : {Case{6.0f, true, 0.84f, "roll"}, Case{24.0f, true, 0.35f, "roll"},
                          Case{-6.0f, true, 0.84f, "airroll"}})
    {
        SCOPED_TRACE(c.vx);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        player->facingRight = c.facingRight;
        player->moveMode = kPlayerMoveRight;
        player->velocity.x = c.vx;
        player->previousVelocityX = c.vx;
        player->StartRoll();
        EXPECT_EQ(player->specialState, kPlayerStateLandingRoll);
        EXPECT_NEAR(player->actionTime, c.duration, 1e-5f);
        EXPECT_TRUE(Plays(*player, c.animation));
        // The roll runs its time and ends standing.
        int steps = 0;
        while (player->specialState != kPlayerStateNone && steps < 60)
        {
            scene.Step(player);
            ++steps;
            if (player->specialState != kPlayerStateNone)
            {
                EXPECT_EQ(player->moveMode, kPlayerMoveSlide);
            }
        }
        EXPECT_NEAR(steps, std::ceil(c.duration * 30.0f), 1.0f);
        EXPECT_EQ(player->moveMode, kPlayerMoveIdle);
    }

    // Rolling over an edge and falling faster than 12 m/s ends as a ragdoll.
    CPlayerScene scene;
    CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f);
    player->specialState = kPlayerStateLandingRoll;
    player->actionTime = 0.5f;
    player->velocity = CVec2(6.0f, 12.5f);
    scene.Step(player);
    EXPECT_TRUE(player->ragdoll);
    EXPECT_EQ(player->specialState, kPlayerStateNone);
}

TEST(PlayerSlowMotion, LowHealthDivesAndTheHeartbeat)
{
    CPlayerScene scene;
    CSoundSystem sound;
    g_SoundSystem = &sound;
    {
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        // At 15 health the game slows toward a fifth at 2 per second of game time.
        player->health = 15.0f;
        const auto step = [&]
        {
            g_DeltaTime = g_TimeScale / 30.0f;
            scene.Step(player);
            player->health = 15.0f; // no regeneration for the test
        };
        step();
        EXPECT_NEAR(g_TimeScale, 1.0f - 2.0f / 30.0f, 1e-5f);
        for (int i = 0; i < 60; ++i)
        {
            step();
        }
        EXPECT_NEAR(g_TimeScale, 0.2f, 1e-5f);
        EXPECT_NEAR(GetMapZoom(), 0.71f, 1e-5f);
        EXPECT_NEAR(sound.GetVolume(player->heartbeatSound), 0.4096f, 1e-4f);
        EXPECT_TRUE(player->heartbeatSound->IsPlaying());

        // Back to health: the heartbeat fades out and stops; breathing in while the value is below a half.
        player->health = 100.0f;
        g_DeltaTime = g_TimeScale / 30.0f;
        scene.Step(player);
        EXPECT_TRUE(player->breatheInSound->IsPlaying());
        for (int i = 0; i < 40; ++i)
        {
            g_DeltaTime = g_TimeScale / 30.0f;
            scene.Step(player);
        }
        EXPECT_EQ(g_TimeScale, 1.0f);
        EXPECT_EQ(sound.GetVolume(player->heartbeatSound), 0.0f);
        EXPECT_FALSE(player->heartbeatSound->IsPlaying());
        player->breatheInSound->Stop();

        // A dive slows time to a quarter for one second of game time, breathing out at its start.
        scene.Hold(g_ActCrouch);
        scene.Step(player);
        scene.ReleaseAll();
        scene.Step(player);
        scene.Hold(g_ActShootDodge);
        scene.Step(player);
        ASSERT_TRUE(player->lying);
        scene.ReleaseAll();
        g_DeltaTime = g_TimeScale / 30.0f;
        scene.Step(player);
        EXPECT_EQ(player->slowMotion.target, 0.25f);
        EXPECT_TRUE(player->breatheOutSound->IsPlaying());
        float gameTime = g_DeltaTime;
        while (player->slowMotion.target == 0.25f && gameTime < 2.0f)
        {
            g_DeltaTime = g_TimeScale / 30.0f;
            scene.Step(player);
            gameTime += g_DeltaTime;
        }
        EXPECT_TRUE(player->lying);
        EXPECT_NEAR(gameTime, 1.0f, 0.02f);
        EXPECT_EQ(player->slowMotion.target, 1.0f);
        scene.manager.Clear();
    }
    g_DeltaTime = actor_test::kStep;
    g_TimeScale = 1.0f;
    g_SoundSystem = nullptr;
}

TEST(PlayerLedges, GrabsCornersItPassesAndHoldsOn)
{
    // A ledge with its top-left corner at (2, 5); the hand of a player facing right falls past it.
    struct Case
    {
        const char* name;
        float fallSpeed;
        bool coveredCorner;
        int32_t state;
        bool ragdoll;
    };
    const Case cases[] = {
        {"falling slowly", 3.0f, false, kPlayerStateHanging, false},
        {"rising", -3.0f, false, kPlayerStateHanging, false},
        {"falling too fast", 31.0f, false, kPlayerStateNone, true},
        {"a box on the corner", 3.0f, true, kPlayerStateNone, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        scene.AddBox(2.0f, 5.0f, 6.0f, 8.0f);
        if (c.coveredCorner)
        {
            scene.AddBox(1.9f, 4.5f, 2.5f, 5.0f);
        }
        CHPlayer* player = scene.CreatePlayer(1.43f * 20.0f, 0.0f);
        const float handY = c.fallSpeed > 0.0f ? 4.9f : 5.1f;
        player->position = CVec2(1.43f, handY + 1.65f);
        player->velocity = CVec2(0.0f, c.fallSpeed);
        scene.Step(player);
        EXPECT_EQ(player->specialState, c.state);
        EXPECT_EQ(player->ragdoll, c.ragdoll);
        if (c.state == kPlayerStateHanging)
        {
            EXPECT_NEAR(player->hangPoint.x, 1.4f, 1e-5f);
            EXPECT_NEAR(player->hangPoint.y, 6.6f, 1e-5f);
            EXPECT_NEAR(player->position.x, 1.4f, 1e-4f);
            EXPECT_NEAR(player->position.y, 6.6f, 1e-4f);
            EXPECT_TRUE(player->model->m_stateFlags & ANIMSTATE_HANG);
            scene.Step(player, 10);
            EXPECT_EQ(player->specialState, kPlayerStateHanging); // it never times out
            EXPECT_NEAR(player->position.y, 6.6f, 1e-4f);
        }
    }
}

TEST(PlayerLedges, WhatTheHangingPlayerDoes)
{
    struct Case
    {
        const char* name;
        bool ceiling;
        std::vector<SHold> script;
        int32_t state;
        float vx;
        float vy; // before gravity of the step
        const char* animation;
    };
    const Case cases[] = {
        {"down lets go", false, {{{&g_ActMoveDn}, 1}}, kPlayerStateNone, 0.0f, 0.0f, nullptr},
        {"jump goes straight up", false, {{{&g_ActJump}, 1}}, kPlayerStateNone, 0.0f, -15.0f, "jump_up"},
        {"away and jump leaps off the wall", false, {{{&g_ActMoveLf}, 1}, {{&g_ActMoveLf, &g_ActJump}, 1}},
         kPlayerStateNone, -13.0f, -10.0f, "jump"},
        {"up climbs", false, {{{&g_ActMoveUp}, 2}}, kPlayerStateClimbing, 0.0f, -8.0f, "climb"},
        {"up without room does nothing", true, {{{&g_ActMoveUp}, 3}}, kPlayerStateHanging, 0.0f, 0.0f, nullptr},
        {"without room jump still goes up", true, {{{&g_ActMoveUp}, 1}, {{&g_ActMoveUp, &g_ActJump}, 1}},
         kPlayerStateNone, 0.0f, -15.0f, "jump_up"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        scene.AddBox(2.0f, 5.0f, 6.0f, 8.0f);
        if (c.ceiling)
        {
            scene.AddBox(0.5f, 2.0f, 6.0f, 3.0f);
        }
        CHPlayer* player = scene.CreatePlayer(1.43f * 20.0f, 0.0f);
        player->position = CVec2(1.43f, 6.55f);
        player->velocity = CVec2(0.0f, 3.0f);
        scene.Step(player);
        ASSERT_EQ(player->specialState, kPlayerStateHanging);
        RunScript(scene, player, c.script);
        EXPECT_EQ(player->specialState, c.state);
        if (c.state != kPlayerStateHanging)
        {
            EXPECT_FALSE(player->model->m_stateFlags & ANIMSTATE_HANG);
        }
        EXPECT_NEAR(player->velocity.x, c.vx, 1e-3f);
        if (c.vy != 0.0f)
        {
            EXPECT_NEAR(player->velocity.y, c.vy + 40.0f / 30.0f, 0.05f); // the step's gravity on top
        }
        if (c.animation)
        {
            EXPECT_TRUE(Plays(*player, c.animation));
        }
    }

    // Climbing up ends standing on the ledge.
    CPlayerScene scene;
    scene.AddBox(2.0f, 5.0f, 6.0f, 8.0f);
    CHPlayer* player = scene.CreatePlayer(1.43f * 20.0f, 0.0f);
    player->position = CVec2(1.43f, 6.55f);
    player->velocity = CVec2(0.0f, 3.0f);
    scene.Step(player);
    scene.Hold(g_ActMoveUp);
    scene.Step(player);
    scene.ReleaseAll();
    ASSERT_TRUE(StepUntil(scene, player, 120, [&] { return player->specialState == kPlayerStateNone; }));
    scene.Settle(player, 10);
    EXPECT_FALSE(player->airborne);
    EXPECT_NEAR(player->position.y, 5.0f - kCharFootOffset, 0.02f);
    EXPECT_GT(player->position.x + 0.5f, 2.0f);
}

TEST(PlayerLedges, ATurningOrVanishingLedgeDropsThePlayer)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "turned");
        CPlayerScene scene;
        b2Fixture* ledge = scene.AddBox(2.0f, 5.0f, 6.0f, 8.0f, b2_kinematicBody);
        CHPlayer* player = scene.CreatePlayer(1.43f * 20.0f, 0.0f);
        player->position = CVec2(1.43f, 6.55f);
        player->velocity = CVec2(0.0f, 3.0f);
        scene.Step(player);
        ASSERT_EQ(player->specialState, kPlayerStateHanging);
        b2Body* body = ledge->GetBody();
        if (destroy)
        {
            scene.world.GetB2World()->DestroyBody(body);
            EXPECT_EQ(player->hangShape, nullptr);
        }
        else
        {
            body->SetTransform(body->GetPosition(), 0.005f);
            scene.Step(player);
            EXPECT_EQ(player->specialState, kPlayerStateHanging); // within 0.01 rad it holds
            body->SetTransform(body->GetPosition(), 0.02f);
        }
        scene.Step(player);
        EXPECT_EQ(player->specialState, kPlayerStateNone);
        EXPECT_FALSE(player->model->m_stateFlags & ANIMSTATE_HANG);
        scene.Step(player, 5);
        EXPECT_GT(player->velocity.y, 0.0f); // falling
    }
}

TEST(PlayerClimb, JumpingAtAChestHighWallClimbsOntoIt)
{
    CPlayerScene scene;
    AddFloor(scene);
    scene.AddBox(2.0f, kFloorTop - 2.5f, 5.0f, kFloorTop); // 2.5 m high
    CHPlayer* player = StandingPlayer(scene, 1.2f);
    scene.Hold(g_ActJump);
    scene.Step(player);
    scene.ReleaseAll();
    scene.Step(player);
    EXPECT_EQ(player->specialState, kPlayerStateClimbing);
    EXPECT_NEAR(player->climbTarget, kFloorTop - 2.5f, 0.1f);
    EXPECT_TRUE(Plays(*player, "climb"));
    ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->specialState == kPlayerStateNone; }));
    scene.Settle(player, 10);
    EXPECT_FALSE(player->airborne);
    EXPECT_NEAR(player->position.y, kFloorTop - 2.5f - kCharFootOffset, 0.02f);
    EXPECT_TRUE(SameBox(player->collisionBox, g_CharBoxStand));
}

TEST(PlayerLadder, ClimbsUpOffTheTopStepsOffAndJumpsOff)
{
    // A ladder shape (category 2, as the level's ladders are) from the floor up to a ledge whose top is
    // level with the ladder's top and which reaches under the ladder's far half.
    const auto addLadder = [](CPlayerScene& scene)
    {
        b2BodyDef def;
        def.position.Set(3.5f, 6.5f);
        b2Body* body = scene.world.GetB2World()->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(0.5f, 3.5f);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.filter.categoryBits = 2;
        fixture.filter.groupIndex = -2;
        body->CreateFixture(&fixture);
        scene.AddBox(3.6f, 3.0f, 12.0f, 4.0f);
    };

    CPlayerScene scene;
    AddFloor(scene);
    addLadder(scene);
    CHPlayer* player = StandingPlayer(scene, 3.0f);
    scene.Hold(g_ActMoveUp);
    scene.Step(player);
    ASSERT_EQ(player->specialState, kPlayerStateLadder);
    EXPECT_EQ(player->ladderX, 3.5f);
    EXPECT_EQ(player->ladderTop, 3.0f);
    EXPECT_EQ(player->ladderBottom, 10.0f);
    scene.Step(player, 3);
    EXPECT_NEAR(player->position.x, 2.7f, 1e-5f);
    EXPECT_EQ(player->velocity.y, -4.0f);
    EXPECT_TRUE(player->gravityOff);
    const float y = player->position.y;
    scene.Step(player, 3);
    EXPECT_NEAR(player->position.y, y - 3 * 4.0f / 30.0f, 1e-3f);
    ASSERT_TRUE(StepUntil(scene, player, 150, [&] { return player->specialState == kPlayerStateClimbing; }));
    EXPECT_EQ(player->climbTarget, 3.0f);
    EXPECT_FALSE(player->gravityOff);
    scene.ReleaseAll();
    ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->specialState == kPlayerStateNone; }));
    scene.Settle(player, 15);
    EXPECT_FALSE(player->airborne);
    EXPECT_NEAR(player->position.y, 3.0f - kCharFootOffset, 0.02f);
    EXPECT_GT(player->position.x, 3.4f);

    // Down at the bottom, on the ground, steps off; jump with room to the side leaps off sideways (once:
    // the jump is not also a jump from the ground or a lean in the air).
    struct Case
    {
        const char* name;
        std::vector<SHold> script;
        float vx;
        bool facingRight;
    };
    const Case cases[] = {
        {"down at the bottom", {{{&g_ActMoveDn}, 1}}, 0.0f, true},
        {"jump to the left", {{{&g_ActMoveUp}, 4}, {{&g_ActMoveLf}, 1}, {{&g_ActMoveLf, &g_ActJump}, 1}}, -15.0f, false},
        {"jump without a side", {{{&g_ActMoveUp}, 4}, {{&g_ActJump}, 1}}, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene ladderScene;
        AddFloor(ladderScene);
        addLadder(ladderScene);
        CHPlayer* climber = StandingPlayer(ladderScene, 3.0f);
        ladderScene.Hold(g_ActMoveUp);
        ladderScene.Step(climber);
        ASSERT_EQ(climber->specialState, kPlayerStateLadder);
        RunScript(ladderScene, climber, c.script);
        EXPECT_EQ(climber->specialState, kPlayerStateNone);
        EXPECT_FALSE(climber->gravityOff);
        EXPECT_FALSE(climber->model->m_stateFlags & ANIMSTATE_LADDER);
        EXPECT_NEAR(climber->velocity.x, c.vx, 0.01f);
        EXPECT_EQ(climber->facingRight, c.facingRight);
    }
}


TEST(PlayerSteps, FootstepsAreHeardFartherRunningThanCrouchingAndNotSneaking)
{
    struct Case
    {
        const char* name;
        std::vector<SHold> script;
        float radius; // 0: no steps
        float volume;
    };
    const Case cases[] = {
        {"running", {{{&g_ActMoveRt}, 30}}, 400.0f, 1.0f},
        {"crouch-walking", {{{&g_ActCrouch}, 1}, {{}, 1}, {{&g_ActMoveRt}, 40}}, 100.0f, 0.4f},
        {"sneaking", {{{&g_ActCrouch}, 10}, {{&g_ActCrouch, &g_ActMoveRt}, 40}}, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        CSoundSystem sound;
        g_SoundSystem = &sound;
        {
            AddFloor(scene);
            auto* noises = static_cast<CSoundEvents*>(scene.manager.Create("_ssys", nullptr));
            CHPlayer* player = StandingPlayer(scene);
            size_t heard = 0;
            bool sameRadius = true;
            for (const SHold& hold : c.script)
            {
                RunScript(scene, player, {hold});
                for (const SSoundEvent& e : noises->GetEvents())
                {
                    sameRadius = sameRadius && e.kind == kNoisePlayerMovement && e.radius == c.radius &&
                                 std::fabs(e.y - (player->position.y * 20.0f + 32.0f)) < 0.5f;
                }
                heard += noises->GetEvents().size();
                noises->Update(); // ages them; the test counts each once at most per hold
            }
            if (c.radius > 0.0f)
            {
                EXPECT_GT(heard, 0u);
                EXPECT_TRUE(sameRadius);
                EXPECT_NEAR(sound.GetVolume(player->stepLeftSound), c.volume, 1e-6f);
            }
            else
            {
                EXPECT_EQ(heard, 0u);
            }
            scene.manager.Clear();
        }
        g_SoundSystem = nullptr;
    }
}

TEST(PlayerKeys, GDropsALiveGrenadeAtTheFeet)
{
    CPlayerScene scene;
    AddFloor(scene);
    CHPlayer* player = StandingPlayer(scene);
    scene.input.keyStates[0x22] = 1;
    scene.Step(player);
    scene.input.keyStates[0x22] = 2; // held: no second grenade
    scene.Step(player);
    int grenades = 0;
    for (CEntity* entity : scene.manager.GetEntities())
    {
        grenades += std::string(entity->m_type->m_name) == "grenade_exp" ? 1 : 0;
    }
    EXPECT_EQ(grenades, 1);
}

TEST(PlayerBody, LegsAdaptWithoutNaNAndTheCameraLeads)
{
    CPlayerScene scene;
    AddFloor(scene);
    CHPlayer* player = StandingPlayer(scene);
    // Feet far apart in height (more than both legs): the knee bend is a full one, never NaN.
    player->groundStep.target = 3.0f;
    player->groundStep.current = 3.0f;
    player->Update();
    for (float value : player->GetBody()->m_targetPose.values)
    {
        EXPECT_TRUE(std::isfinite(value));
    }

    // Standing on flat ground with the cursor in the middle, the camera leads 14 pixels ahead.
    for (const bool right : {true, false})
    {
        player->facingRight = right;
        player->groundStep = CSmoothValue();
        scene.Settle(player, 60);
        const b2Vec2 torso = player->GetBody()->GetLimb(kLimbTorso)->GetPosition();
        EXPECT_NEAR(player->cameraTarget.x - torso.x * 20.0f, right ? 14.0f : -14.0f, 1e-3f);
        EXPECT_NEAR(player->camera.x, player->cameraTarget.x, 0.5f); // it has caught up
    }
}
