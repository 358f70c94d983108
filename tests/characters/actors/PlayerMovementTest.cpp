// The player's controller in a real physics world with the player's actions held by hand: running,
// crouching and sneaking, the dive and the air lean, landings, rolls, slow motion, ledges, the wall
// climb and the ladder.
#include "characters/actors/Player.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/SoundEvents.h"
#include "core/input/ActionBindings.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "tests/characters/actors/PlayerFixture.h"
#include "tests/characters/actors/PlayerTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MemoryStream.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// A ladder shape (category 2, as the level's ladders are) centred on x = 3.5 from y = 3 down to the
// floor; with a ledge whose top is level with the ladder's top and which reaches under the ladder's
// far half.
void AddLadder(CPlayerScene& scene, float top = 3.0f, float bottom = kFloorTop, bool ledge = true)
{
    b2BodyDef def;
    def.position.Set(3.5f, (top + bottom) / 2.0f);
    b2Body* body = scene.world.GetB2World()->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, (bottom - top) / 2.0f);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.filter.categoryBits = 2;
    fixture.filter.groupIndex = -2;
    body->CreateFixture(&fixture);
    if (ledge)
    {
        scene.AddBox(3.6f, top, 12.0f, top + 1.0f);
    }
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
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateDiveRoll);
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
    EXPECT_EQ(player->GetAirLeanUsed(), 1);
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
    EXPECT_EQ(player->GetAirLeanUsed(), 0);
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
        EXPECT_EQ(player->GetSpecialState(), c.specialState);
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
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLandingRoll);
        EXPECT_NEAR(player->actionTime, c.duration, 1e-5f);
        EXPECT_TRUE(Plays(*player, c.animation));
        // The roll runs its time and ends standing.
        int steps = 0;
        while (player->GetSpecialState() != kPlayerStateNone && steps < 60)
        {
            scene.Step(player);
            ++steps;
            if (player->GetSpecialState() != kPlayerStateNone)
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
    player->EnterSpecialState(kPlayerStateLandingRoll, 0.5f);
    player->velocity = CVec2(6.0f, 12.5f);
    scene.Step(player);
    EXPECT_TRUE(player->ragdoll);
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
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
        EXPECT_NEAR(sound.GetVolume(player->GetSounds().heartbeat), 0.4096f, 1e-4f);
        EXPECT_TRUE(player->GetSounds().heartbeat->IsPlaying());

        // Back to health: the heartbeat fades out and stops; breathing in while the value is below a half.
        player->health = 100.0f;
        g_DeltaTime = g_TimeScale / 30.0f;
        scene.Step(player);
        EXPECT_TRUE(player->GetSounds().breatheIn->IsPlaying());
        for (int i = 0; i < 40; ++i)
        {
            g_DeltaTime = g_TimeScale / 30.0f;
            scene.Step(player);
        }
        EXPECT_EQ(g_TimeScale, 1.0f);
        EXPECT_EQ(sound.GetVolume(player->GetSounds().heartbeat), 0.0f);
        EXPECT_FALSE(player->GetSounds().heartbeat->IsPlaying());
        player->GetSounds().breatheIn->Stop();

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
        EXPECT_EQ(player->GetSlowMotion().target, 0.25f);
        EXPECT_TRUE(player->GetSounds().breatheOut->IsPlaying());
        float gameTime = g_DeltaTime;
        while (player->GetSlowMotion().target == 0.25f && gameTime < 2.0f)
        {
            g_DeltaTime = g_TimeScale / 30.0f;
            scene.Step(player);
            gameTime += g_DeltaTime;
        }
        EXPECT_TRUE(player->lying);
        EXPECT_NEAR(gameTime, 1.0f, 0.02f);
        EXPECT_EQ(player->GetSlowMotion().target, 1.0f);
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
        EXPECT_EQ(player->GetSpecialState(), c.state);
        EXPECT_EQ(player->ragdoll, c.ragdoll);
        if (c.state == kPlayerStateHanging)
        {
            EXPECT_NEAR(player->GetHangPoint().x, 1.4f, 1e-5f);
            EXPECT_NEAR(player->GetHangPoint().y, 6.6f, 1e-5f);
            EXPECT_NEAR(player->position.x, 1.4f, 1e-4f);
            EXPECT_NEAR(player->position.y, 6.6f, 1e-4f);
            EXPECT_TRUE(player->model->m_stateFlags & ANIMSTATE_HANG);
            scene.Step(player, 10);
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateHanging); // it never times out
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
        ASSERT_EQ(player->GetSpecialState(), kPlayerStateHanging);
        RunScript(scene, player, c.script);
        EXPECT_EQ(player->GetSpecialState(), c.state);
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
    ASSERT_TRUE(StepUntil(scene, player, 120, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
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
        ASSERT_EQ(player->GetSpecialState(), kPlayerStateHanging);
        b2Body* body = ledge->GetBody();
        if (destroy)
        {
            scene.world.GetB2World()->DestroyBody(body);
            EXPECT_EQ(player->GetHeldLedge(), nullptr);
        }
        else
        {
            body->SetTransform(body->GetPosition(), 0.005f);
            scene.world.RefreshBodyShapes(body);
            scene.Step(player);
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateHanging); // within 0.01 rad it holds
            body->SetTransform(body->GetPosition(), 0.02f);
            scene.world.RefreshBodyShapes(body);
        }
        scene.Step(player);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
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
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateClimbing);
    EXPECT_NEAR(player->GetStateRecord().climbTarget, kFloorTop - 2.5f, 0.1f);
    EXPECT_TRUE(Plays(*player, "climb"));
    ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
    scene.Settle(player, 10);
    EXPECT_FALSE(player->airborne);
    EXPECT_NEAR(player->position.y, kFloorTop - 2.5f - kCharFootOffset, 0.02f);
    EXPECT_TRUE(SameBox(player->collisionBox, g_CharBoxStand));
}

TEST(PlayerLadder, ClimbsUpOffTheTopStepsOffAndJumpsOff)
{
    CPlayerScene scene;
    AddFloor(scene);
    AddLadder(scene);
    CHPlayer* player = StandingPlayer(scene, 3.0f);
    scene.Hold(g_ActMoveUp);
    scene.Step(player);
    ASSERT_EQ(player->GetSpecialState(), kPlayerStateLadder);
    EXPECT_EQ(player->GetStateRecord().ladderX, 3.5f);
    EXPECT_EQ(player->GetStateRecord().ladderTop, 3.0f);
    EXPECT_EQ(player->GetStateRecord().ladderBottom, 10.0f);
    scene.Step(player, 3);
    EXPECT_NEAR(player->position.x, 2.7f, 1e-5f);
    EXPECT_EQ(player->velocity.y, -4.0f);
    EXPECT_TRUE(player->gravityOff);
    const float y = player->position.y;
    scene.Step(player, 3);
    EXPECT_NEAR(player->position.y, y - 3 * 4.0f / 30.0f, 1e-3f);
    ASSERT_TRUE(StepUntil(scene, player, 150, [&] { return player->GetSpecialState() == kPlayerStateClimbing; }));
    EXPECT_EQ(player->GetStateRecord().climbTarget, 3.0f);
    EXPECT_FALSE(player->gravityOff);
    scene.ReleaseAll();
    ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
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
        AddLadder(ladderScene);
        CHPlayer* climber = StandingPlayer(ladderScene, 3.0f);
        ladderScene.Hold(g_ActMoveUp);
        ladderScene.Step(climber);
        ASSERT_EQ(climber->GetSpecialState(), kPlayerStateLadder);
        RunScript(ladderScene, climber, c.script);
        EXPECT_EQ(climber->GetSpecialState(), kPlayerStateNone);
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
                EXPECT_NEAR(sound.GetVolume(player->GetSounds().stepLeft), c.volume, 1e-6f);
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
        EXPECT_NEAR(player->GetCameraTarget().x - torso.x * 20.0f, right ? 14.0f : -14.0f, 1e-3f);
        EXPECT_NEAR(player->GetDrawPosition().x, player->GetCameraTarget().x, 0.5f); // it has caught up
    }
}

namespace
{
constexpr float kGravityStep = 40.0f / 30.0f; // what one step of gravity adds to a free fall

// The cursor dx pixels right of the screen's centre: the aim point of the next step lies that far
// (scaled by the zoom) from the camera.
void AimAt(CPlayerScene& scene, float dx)
{
    scene.input.SetVirtualCursor(CVec2(320.0f + dx, 240.0f));
}

// The player lying prone in the given movement mode, as a dive or a prone slide leaves it.
void LieProne(CHPlayer* player, int32_t mode)
{
    player->lying = true;
    player->moveMode = mode;
    player->collisionBox = g_CharBoxWide;
    player->groundFriction = 0.002f;
}

bool PlaysGetUp(const CHPlayer& player)
{
    return Plays(player, "getup_b") || Plays(player, "getup_f");
}
} // namespace

TEST(PlayerStep, HealthComesBackAtTenPerSecondUpToAHundred)
{
    struct Case
    {
        float health;
        int steps;
        float expected;
    };
    const Case cases[] = {
        {50.0f, 1, 50.0f + 10.0f / 30.0f},
        {50.0f, 30, 60.0f},
        {99.9f, 1, 100.0f},
        {100.0f, 30, 100.0f},
        {15.0f, 3, 16.0f}, // also while the game runs slowly
        {0.0f, 30, 0.0f},  // the dead stay dead
        {-5.0f, 30, -5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.health);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        player->health = c.health;
        scene.Step(player, c.steps);
        EXPECT_NEAR(player->health, c.expected, 1e-4f);
    }
    g_TimeScale = 1.0f;
}

TEST(PlayerStep, DarknessFollowsTheLightOfThePlayersSpot)
{
    // The level light is softened a quarter of the way toward grey for sprites: 0 becomes 0.125 and 1
    // becomes 0.875; the darkness is 0 from a mean of 0.25 on and 1 at 0.125.
    struct Case
    {
        const char* name;
        CColorF light;
        float target;
    };
    const Case cases[] = {
        {"full light", CColorF(1.0f, 1.0f, 1.0f, 1.0f), 0.0f},
        {"no light", CColorF(1.0f, 0.0f, 0.0f, 0.0f), 1.0f},
        {"dim", CColorF(1.0f, 0.1f, 0.1f, 0.1f), 0.4f},               // mean 0.2
        {"the mean of the channels", CColorF(1.0f, 0.0f, 0.0f, 0.3f), 0.4f}, // (0.125 + 0.125 + 0.35) / 3
        {"a little above a quarter", CColorF(1.0f, 0.2f, 0.2f, 0.2f), 0.0f}, // mean 0.275
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        auto* map = static_cast<CGameMap*>(scene.manager.Create("game_map", nullptr));
        ASSERT_NE(map, nullptr);
        CGameMapTestAccess(map).SetLoaded(true); // a level without blocks: its ambient light everywhere
        CGameMapTestAccess(map).SetAmbientColour(c.light);
        CHPlayer* player = StandingPlayer(scene);
        CPlayerFixture::ResetDarkness(*player);
        scene.Step(player);
        EXPECT_NEAR(player->GetDarkness().target, c.target, 1e-5f);
        EXPECT_NEAR(player->GetDarkness().current, std::min(c.target, 2.0f / 30.0f), 1e-5f); // 2 per second
        scene.Step(player, 14);
        EXPECT_NEAR(player->GetDarkness().current, c.target, 1e-5f);

        // Without a level the spot counts as lit.
        CGameMapTestAccess(map).SetLoaded(false);
        scene.Step(player);
        EXPECT_EQ(player->GetDarkness().target, 0.0f);
        scene.manager.Clear();
    }
}

TEST(PlayerStep, WhileScriptedTheCutsceneOwnsTheClockAndTheHeartbeatStops)
{
    CPlayerScene scene;
    CSoundSystem sound;
    g_SoundSystem = &sound;
    {
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        // Low health: the heartbeat beats and the game runs slowly.
        player->health = 15.0f;
        scene.Step(player, 10);
        ASSERT_TRUE(player->GetSounds().heartbeat->IsPlaying());
        const float slow = player->GetSlowMotion().current;
        ASSERT_LT(slow, 0.9f);

        player->scripted = true;
        g_TimeScale = 0.6f; // the cutscene's
        SetMapZoom(0.5f);
        scene.Step(player);
        EXPECT_EQ(sound.GetVolume(player->GetSounds().heartbeat), 0.0f);
        EXPECT_FALSE(player->GetSounds().heartbeat->IsPlaying());
        EXPECT_EQ(GetMapZoom(), 0.75f);
        EXPECT_EQ(g_TimeScale, 0.6f);
        EXPECT_EQ(player->GetSlowMotion().current, slow);
        EXPECT_NEAR(player->health, 15.0f + 11.0f / 3.0f, 1e-3f); // health still comes back

        // A scripted ragdoll stays one (it does not get up by itself) and the player's position is its
        // torso's.
        player->ragdoll = true;
        player->UpdatePhysicsMode();
        for (int i = 0; i < 20; ++i)
        {
            scene.Step(player);
            player->Update();
            const b2Vec2 torso = player->GetBody()->GetLimb(kLimbTorso)->GetPosition();
            EXPECT_EQ(player->position, CVec2(torso.x, torso.y));
        }
        EXPECT_TRUE(player->ragdoll);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
        EXPECT_EQ(g_TimeScale, 0.6f);
        scene.manager.Clear();
    }
    g_SoundSystem = nullptr;
    g_TimeScale = 1.0f;
}

TEST(PlayerRagdoll, GetsUpOnceTheTorsoRestsOrOnJump)
{
    struct Case
    {
        const char* name;
        float torsoSpeed; // of the torso's body in the physics world
        bool jump;
        float health;
        int32_t crouching;
        bool getsUp;
    };
    const Case cases[] = {
        {"at rest", 0.0f, false, 50.0f, 0, true},
        {"barely moving", 0.009f, false, 50.0f, 0, true},
        {"moving", 0.5f, false, 50.0f, 0, false},
        {"moving with jump held", 0.5f, true, 50.0f, 0, true},
        {"dead at rest", 0.0f, false, 0.0f, 0, false},
        {"crouched at rest", 0.0f, false, 50.0f, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        // Knocked down out of a dive.
        LieProne(player, kPlayerMoveDive);
        player->crouching = c.crouching;
        player->health = c.health;
        player->ragdoll = true;
        player->UpdatePhysicsMode();
        player->velocity = CVec2(0.0f, 0.0f);
        player->GetBody()->GetLimb(kLimbTorso)->SetLinearVelocity(b2Vec2(c.torsoSpeed, 0.0f));
        if (c.jump)
        {
            scene.Hold(g_ActJump);
        }
        scene.Step(player);
        EXPECT_EQ(player->ragdoll, !c.getsUp);
        if (c.getsUp)
        {
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateGettingUp);
            EXPECT_NEAR(player->actionTime, 0.3f, 1e-6f);
            EXPECT_TRUE(PlaysGetUp(*player));
            EXPECT_EQ(player->velocity.y, -13.0f);
            EXPECT_FALSE(player->lying);
            EXPECT_EQ(player->moveMode, kPlayerMoveIdle);
            EXPECT_EQ(player->groundFriction, 0.6f);
            EXPECT_TRUE(SameBox(player->collisionBox, c.crouching ? g_CharBoxCrouch : g_CharBoxStand));
            EXPECT_TRUE(player->GetBody()->IsAnimated());
        }
        else
        {
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
            EXPECT_EQ(player->velocity.y, 0.0f);
        }
    }
}

TEST(PlayerGetUp, FromTheBackOrTheFrontAsTheTorsoLies)
{
    constexpr float kHalfPi = 1.5707964f;
    struct Case
    {
        const char* name;
        float torsoAngle;
        bool facingRight;
        bool diving;
        const char* animation;
    };
    const Case cases[] = {
        {"torso at 90 degrees, facing right", kHalfPi, true, false, "getup_f"},
        {"the same facing left", kHalfPi, false, false, "getup_b"},
        {"torso at 270 degrees, facing right", kHalfPi + 3.1415927f, true, false, "getup_b"},
        {"out of a dive", -0.5f, true, true, "getup_f"},
        {"the same torso, no dive", -0.5f, true, false, "getup_b"},
        {"out of a dive facing left", 1.0f, false, true, "getup_f"},
        {"the same torso facing left, no dive", 1.0f, false, false, "getup_b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        player->facingRight = c.facingRight;
        player->moveMode = c.diving ? kPlayerMoveDive : kPlayerMoveIdle;
        player->ragdoll = true;
        player->UpdatePhysicsMode();
        b2Body* torso = player->GetBody()->GetLimb(kLimbTorso);
        torso->SetTransform(torso->GetPosition(), c.torsoAngle);
        player->GetUp();
        EXPECT_TRUE(Plays(*player, c.animation));
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateGettingUp);
        EXPECT_EQ(player->actionTime, 0.3f);
        EXPECT_EQ(player->crouching, 0);
        // The body's base a metre above the position; the animation blends from the limbs as they lie.
        const CCharBody* body = player->GetBody();
        EXPECT_NEAR(body->m_base.x, player->position.x + body->m_baseOffset.x, 1e-5f);
        EXPECT_NEAR(body->m_base.y, player->position.y - 1.0f + body->m_baseOffset.y, 1e-5f);
        SPose lying;
        body->ComputePose(lying);
        EXPECT_EQ(player->model->GetAnimChar()->m_snapshotPose, lying);
    }

    // Neither a ragdoll nor prone: nothing.
    CPlayerScene scene;
    AddFloor(scene);
    CHPlayer* player = StandingPlayer(scene);
    player->actionTime = 0.0f;
    player->GetUp();
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
    EXPECT_EQ(player->actionTime, 0.0f);
}

TEST(PlayerGetUp, UnderALowCeilingThePlayerStaysCrouched)
{
    // A ceiling put over a prone player (its bottom that far above the floor). The standing box reaches
    // 3.2 m up: a push of more than 1 m, or none that frees it, leaves the player crouching.
    struct Case
    {
        const char* name;
        float ceiling; // 0: none
        bool dive;     // out of a dive (else out of a prone slide)
        int32_t crouching;
    };
    const Case cases[] = {
        {"no ceiling", 0.0f, true, 0},
        {"a ceiling 2.9 m up pushes 0.3 m", 2.9f, true, 0},
        {"a ceiling 2.1 m up, out of a dive", 2.1f, true, 1},
        {"a ceiling 2.1 m up, out of a prone slide", 2.1f, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        LieProne(player, c.dive ? kPlayerMoveDive : kPlayerMoveProneSlide);
        scene.Step(player, 3);
        ASSERT_TRUE(player->lying);
        if (c.ceiling > 0.0f)
        {
            scene.AddBox(-10.0f, kFloorTop - c.ceiling - 1.0f, 10.0f, kFloorTop - c.ceiling);
        }
        scene.Hold(c.dive ? g_ActShootDodge : g_ActMoveDn);
        scene.Step(player);
        scene.ReleaseAll();
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateGettingUp);
        EXPECT_EQ(player->crouching, c.crouching);
        // Once up, the box is the stance's and the feet are on the floor.
        scene.Step(player, 20);
        EXPECT_FALSE(player->lying);
        EXPECT_EQ(player->crouching, c.crouching);
        EXPECT_TRUE(SameBox(player->collisionBox, c.crouching ? g_CharBoxCrouch : g_CharBoxStand));
        EXPECT_NEAR(player->position.y, kStandingY, 0.02f);
        EXPECT_FALSE(player->airborne);
    }
}

TEST(PlayerProne, TheSlideGoesDownAndHopsTowardAnAimBehind)
{
    struct Case
    {
        const char* name;
        int32_t* run;
        float aim; // cursor pixels right of the centre
        bool inAir;
        bool lies;
        bool hops;
        bool facingRight;
    };
    const Case cases[] = {
        {"running right, aiming ahead", &g_ActMoveRt, 300.0f, false, true, false, true},
        {"running right, aiming behind", &g_ActMoveRt, -300.0f, false, true, true, false},
        {"running left, aiming behind", &g_ActMoveLf, 300.0f, false, true, true, true},
        {"running left, aiming ahead", &g_ActMoveLf, -300.0f, false, true, false, false},
        {"in the air, aiming behind", &g_ActMoveRt, -300.0f, true, true, false, true},
        {"standing still", nullptr, -300.0f, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = c.inAir ? scene.CreatePlayer(0.0f, 0.0f) : StandingPlayer(scene);
        AimAt(scene, c.aim);
        if (c.run)
        {
            scene.Hold(*c.run);
        }
        scene.Step(player, 3);
        ASSERT_EQ(player->airborne, c.inAir);
        scene.Hold(g_ActMoveDn);
        scene.Step(player);
        EXPECT_EQ(player->lying, c.lies);
        EXPECT_EQ(player->facingRight, c.facingRight);
        if (c.lies)
        {
            EXPECT_EQ(player->moveMode, kPlayerMoveProneSlide);
            EXPECT_EQ(player->groundFriction, 0.002f);
            EXPECT_TRUE(SameBox(player->collisionBox, g_CharBoxWide));
            EXPECT_TRUE(Plays(*player, "lie_bf"));
            EXPECT_TRUE(player->model->m_stateFlags & ANIMSTATE_LIE);
        }
        if (c.hops)
        {
            EXPECT_NEAR(player->velocity.y, -12.0f + kGravityStep, 1e-3f);
        }
        else
        {
            EXPECT_GT(player->velocity.y, -1.0f);
        }
    }
}

TEST(PlayerProne, LeavingProneRollsOutOrGetsUp)
{
    struct Case
    {
        const char* name;
        int32_t mode;            // prone slide or dive
        bool facingRight;
        float aim;               // cursor pixels right of the centre
        std::vector<int32_t*> held;
        float vx;
        bool inAir;
        float vy;
        const char* roll;        // the roll's animation, or null for getting up
    };
    const Case cases[] = {
        // Out of a prone slide: pushing away from the aim point against the facing rolls out.
        {"slide: pushing back, away from the aim", kPlayerMoveProneSlide, true, 300.0f, {&g_ActMoveLf}, 5.0f, false,
         0.0f, "airroll"},
        {"slide: mirrored", kPlayerMoveProneSlide, false, -300.0f, {&g_ActMoveRt}, -5.0f, false, 0.0f, "airroll"},
        {"slide: no direction", kPlayerMoveProneSlide, true, 300.0f, {}, 5.0f, false, 0.0f, nullptr},
        {"slide: toward the aim", kPlayerMoveProneSlide, true, 300.0f, {&g_ActMoveRt}, 5.0f, false, 0.0f, nullptr},
        {"slide: back, but toward the aim", kPlayerMoveProneSlide, true, -300.0f, {&g_ActMoveLf}, 5.0f, false, 0.0f,
         nullptr},
        {"slide: falling", kPlayerMoveProneSlide, true, 300.0f, {}, 5.0f, true, 8.0f, nullptr},
        // Out of a dive: fast with the forward action a roll, otherwise getting up.
        {"dive: forward and fast", kPlayerMoveDive, true, 300.0f, {&g_ActMoveRt}, 5.0f, false, 0.0f, "roll"},
        {"dive: forward and fast, facing left", kPlayerMoveDive, false, 300.0f, {&g_ActMoveLf}, -5.0f, false, 0.0f,
         "roll"},
        {"dive: fast without forward", kPlayerMoveDive, true, 300.0f, {}, 5.0f, false, 0.0f, nullptr},
        {"dive: fast, backward", kPlayerMoveDive, true, 300.0f, {&g_ActMoveLf}, 5.0f, false, 0.0f, nullptr},
        {"dive: forward but slow", kPlayerMoveDive, true, 300.0f, {&g_ActMoveRt}, 1.5f, false, 0.0f, nullptr},
        {"dive: falling", kPlayerMoveDive, true, 300.0f, {}, 0.0f, true, 8.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = c.inAir ? scene.CreatePlayer(0.0f, 0.0f) : StandingPlayer(scene);
        player->facingRight = c.facingRight;
        LieProne(player, c.mode);
        AimAt(scene, c.aim);
        scene.Step(player);
        ASSERT_TRUE(player->lying);
        ASSERT_EQ(player->airborne, c.inAir);
        player->velocity = CVec2(c.vx, c.vy);
        const float y = player->position.y;
        for (int32_t* action : c.held)
        {
            scene.Hold(*action);
        }
        scene.Hold(c.mode == kPlayerMoveDive ? g_ActShootDodge : g_ActMoveDn);
        scene.Step(player);
        scene.ReleaseAll();
        EXPECT_FALSE(player->lying);
        EXPECT_EQ(player->moveMode, kPlayerMoveIdle);
        if (c.roll)
        {
            EXPECT_TRUE(Plays(*player, c.roll));
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateDiveRoll);
            EXPECT_EQ(player->actionTime, 0.5f);
            EXPECT_TRUE(SameBox(player->collisionBox, g_CharBoxStand));
            // Half a second of sliding in a roll.
            int steps = 0;
            while (player->GetSpecialState() == kPlayerStateDiveRoll && steps < 30)
            {
                scene.Step(player);
                ++steps;
                if (player->GetSpecialState() == kPlayerStateDiveRoll)
                {
                    EXPECT_EQ(player->moveMode, kPlayerMoveSlide);
                    EXPECT_EQ(player->groundFriction, 0.005f);
                }
            }
            EXPECT_NEAR(steps, 15, 1);
            EXPECT_EQ(player->moveMode, kPlayerMoveIdle);
        }
        else
        {
            EXPECT_TRUE(PlaysGetUp(*player));
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateGettingUp);
            // 0.8 m up before the step's movement, which starts from there.
            EXPECT_NEAR(player->previousPosition.y, y - 0.8f, 1e-5f);
            if (c.inAir)
            {
                // Prone the fall was slowed by 0.5 m/s; getting up halves it; then the step's gravity.
                EXPECT_NEAR(player->velocity.y, (c.vy - 0.5f) * 0.5f + kGravityStep, 1e-3f);
            }
        }
    }
}

TEST(PlayerProne, AProneFallIsSlowedAndTheTorsoFollowsTheGround)
{
    // Falling prone, 15 m/s^2 of the 40 of gravity are taken away (not below 0.5 m/s).
    struct Fall
    {
        bool lying;
        float vy;
        float after;
    };
    for (const Fall& f : {Fall{true, 10.0f, 10.0f - 0.5f + kGravityStep}, Fall{true, 0.4f, 0.4f + kGravityStep},
                          Fall{true, -3.0f, -3.0f + kGravityStep}, Fall{false, 10.0f, 10.0f + kGravityStep}})
    {
        SCOPED_TRACE(testing::Message() << f.lying << " " << f.vy);
        CPlayerScene scene;
        CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f);
        if (f.lying)
        {
            LieProne(player, kPlayerMoveProneSlide);
        }
        player->velocity = CVec2(0.0f, f.vy);
        scene.Step(player);
        EXPECT_NEAR(player->velocity.y, f.after, 1e-4f);
    }

    // The tilt and height of the prone torso: the two probes 1.55 m to either side, 0.75 to 6.4 m
    // below the position; ground under both gives the tilt from their difference, otherwise the
    // ground's slope does.
    constexpr float kProbeLength = 5.65f;
    struct Case
    {
        const char* name;
        float leftDrop;  // ground below the lying player's floor level on the left, or < 0 for none
        float rightDrop; // the same on the right
        CVec2 normal;
        float vy;
        bool facingRight;
        float tilt;   // targets
        float offset;
    };
    const float slope = 0.3f;
    const CVec2 sloped(std::sin(slope), -std::cos(slope));
    const float dF = 1.13f / kProbeLength;
    const Case cases[] = {
        {"flat", 0.0f, 0.0f, CVec2(0.0f, -1.0f), 0.0f, true, 0.0f, 0.0f},
        {"lower on the right", 0.0f, 1.13f, CVec2(0.0f, -1.0f), 0.0f, true, std::asin(dF) * 1.6f, dF * 52.0f},
        {"lower on the left", 1.13f, 0.0f, CVec2(0.0f, -1.0f), 0.0f, true, -std::asin(dF) * 1.6f, dF * 52.0f},
        {"nothing on the right: the slope", 0.0f, -1.0f, sloped, 0.0f, true, slope, std::sin(slope) * 32.0f},
        {"falling, facing left", 0.0f, 0.0f, CVec2(0.0f, -1.0f), 5.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        const CVec2 at(0.0f, 5.0f);
        const float floor = at.y + kCharFootOffset;
        scene.AddBox(-5.0f, floor + c.leftDrop, -0.1f, floor + c.leftDrop + 1.0f);
        if (c.rightDrop >= 0.0f)
        {
            scene.AddBox(0.1f, floor + c.rightDrop, 5.0f, floor + c.rightDrop + 1.0f);
        }
        CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f);
        LieProne(player, kPlayerMoveProneSlide);
        player->position = at;
        player->velocity = CVec2(0.0f, c.vy);
        player->facingRight = c.facingRight;
        player->groundNormal = c.normal;
        player->QueryBox(64.0f, 85.0f);
        SPose pose;
        player->UpdateProneTilt(pose);
        EXPECT_NEAR(player->GetProneTilt().target, c.tilt, 1e-4f);
        EXPECT_NEAR(player->GetProneOffset().target, c.offset, 1e-3f);
        // One step of the smoothing: 5 per second for the tilt, 120 for the offset.
        const float tilt = std::clamp(c.tilt, -5.0f / 30.0f, 5.0f / 30.0f);
        const float offset = std::min(c.offset, 4.0f);
        EXPECT_NEAR(player->GetProneTilt().current, tilt, 1e-4f);
        EXPECT_NEAR(player->GetProneOffset().current, offset, 1e-3f);
        const float s = c.facingRight ? 1.0f : -1.0f;
        EXPECT_NEAR(pose[kPoseTorso], tilt + c.vy * 0.01f * s, 1e-4f);
        EXPECT_NEAR(pose[kPoseYPos], offset, 1e-3f);
        EXPECT_EQ(pose[kPoseFrontUpperLeg], 0.0f);
    }
}

TEST(PlayerAir, TheAirControlPushesAtNineMetresPerSecondSquaredBackwardWhileCrouchHeld)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t*> held;
        float actionTime;
        float jumpCooldown;
        float dvx; // in one step
    };
    const Case cases[] = {
        {"right", {&g_ActMoveRt}, 0.0f, 0.0f, 0.3f},
        {"left", {&g_ActMoveLf}, 0.0f, 0.0f, -0.3f},
        {"right with crouch held", {&g_ActMoveRt, &g_ActCrouch}, 0.0f, 0.0f, -0.3f},
        {"left with crouch held", {&g_ActMoveLf, &g_ActCrouch}, 0.0f, 0.0f, 0.3f},
        {"both", {&g_ActMoveLf, &g_ActMoveRt}, 0.0f, 0.0f, 0.0f},
        {"during an action", {&g_ActMoveRt}, 0.5f, 0.0f, 0.0f},
        {"just after a jump off", {&g_ActMoveRt}, 0.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f, false);
        scene.Step(player);
        ASSERT_TRUE(player->airborne);
        player->velocity.x = 2.0f;
        player->actionTime = c.actionTime;
        CPlayerFixture::SetJumpCooldown(*player, c.jumpCooldown);
        for (int32_t* action : c.held)
        {
            scene.Hold(*action);
        }
        scene.Step(player);
        EXPECT_NEAR(player->velocity.x, 2.0f + c.dvx, 1e-5f);
        EXPECT_FALSE(player->facingRight); // the facing changes on the ground only
    }
}

TEST(PlayerGround, WithCrouchHeldAFootOverAnEdgeCreeps)
{
    // The floor ends at x = 0 (or starts there); a player 0.2 m from the end has one foot over it.
    struct Case
    {
        const char* name;
        bool floorOnLeft;
        float x;
        std::vector<int32_t*> held;
        float vx;
        bool facingRight;
    };
    const Case cases[] = {
        {"toward the edge", true, -0.2f, {&g_ActCrouch, &g_ActMoveRt}, 2.0f, false},
        {"away from the edge", true, -0.2f, {&g_ActCrouch, &g_ActMoveLf}, -2.0f, false},
        {"mirrored", false, 0.2f, {&g_ActCrouch, &g_ActMoveLf}, -2.0f, true},
        {"without crouch", true, -0.2f, {&g_ActMoveRt}, 10.0f, true},
        {"away from any edge", true, -5.0f, {&g_ActCrouch, &g_ActMoveRt}, 10.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        if (c.floorOnLeft)
        {
            scene.AddBox(-60.0f, kFloorTop, 0.0f, kFloorTop + 2.0f);
        }
        else
        {
            scene.AddBox(0.0f, kFloorTop, 60.0f, kFloorTop + 2.0f);
        }
        CHPlayer* player = StandingPlayer(scene, c.x);
        ASSERT_FALSE(player->airborne);
        ASSERT_NEAR(player->position.x, c.x, 1e-3f);
        const float x = RunScript(scene, player, {{c.held, 1}}).x;
        EXPECT_NEAR((player->position.x - x) * 30.0f, c.vx, 1e-3f);
        EXPECT_EQ(player->facingRight, c.facingRight);
    }
}

TEST(PlayerLadder, SlidingDownHoldingOnAtTheBottomAndChangingSides)
{
    // Down in the air slides at 8 m/s with gravity back on ("ldr_dn"), until the ground.
    {
        CPlayerScene scene;
        AddFloor(scene);
        AddLadder(scene);
        CHPlayer* player = StandingPlayer(scene, 3.0f);
        scene.Hold(g_ActMoveUp);
        scene.Step(player, 20);
        ASSERT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        ASSERT_TRUE(player->airborne);
        scene.ReleaseAll();
        scene.Hold(g_ActMoveDn);
        scene.Step(player);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        EXPECT_FALSE(player->gravityOff);
        EXPECT_NEAR(player->velocity.y, 8.0f + kGravityStep, 1e-4f);
        EXPECT_FALSE(player->model->m_stateFlags & ANIMSTATE_LADDERUP);
        EXPECT_TRUE(player->model->m_stateFlags & ANIMSTATE_LADDER);
        EXPECT_TRUE(Plays(*player, "ldr_dn"));
        const float y = player->position.y;
        scene.Step(player);
        EXPECT_NEAR(player->position.y - y, 8.0f / 30.0f + 40.0f / 900.0f * 10.0f / 16.0f, 1e-3f);
        ASSERT_TRUE(StepUntil(scene, player, 60, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
        EXPECT_FALSE(player->airborne);
        EXPECT_NEAR(player->position.y, kStandingY, 0.02f);
    }

    // A ladder that ends 2 m above the floor: down at its bottom holds on there.
    {
        CPlayerScene scene;
        AddFloor(scene);
        AddLadder(scene, 3.0f, 8.0f, false);
        CHPlayer* player = scene.CreatePlayer(2.7f * 20.0f, 5.0f * 20.0f);
        scene.Hold(g_ActMoveUp);
        scene.Step(player);
        ASSERT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        ASSERT_EQ(player->GetStateRecord().ladderBottom, 8.0f);
        scene.ReleaseAll();
        scene.Hold(g_ActMoveDn);
        scene.Step(player, 20);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        EXPECT_NEAR(player->position.y, 8.0f - 1.6f, 1e-5f);
        EXPECT_TRUE(player->gravityOff);
    }

    // Beside the ladder where the box does not fit, the player goes round to the other side.
    struct Case
    {
        const char* name;
        bool wallLeft;
        bool facingRight;
        float x;
    };
    for (const Case& c : {Case{"room on the left", false, true, 2.7f}, Case{"a wall on the left", true, false, 4.3f}})
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        AddLadder(scene, 3.0f, kFloorTop, false);
        if (c.wallLeft)
        {
            scene.AddBox(0.0f, 0.0f, 2.5f, 7.0f);
        }
        CHPlayer* player = scene.CreatePlayer(3.3f * 20.0f, 5.0f * 20.0f);
        scene.Hold(g_ActMoveUp);
        scene.Step(player);
        ASSERT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        scene.ReleaseAll();
        scene.Step(player, 3);
        EXPECT_EQ(player->facingRight, c.facingRight);
        EXPECT_NEAR(player->position.x, c.x, 1e-5f);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder);
    }
}

// A player who drops onto a ladder from above its top with up held catches it as soon as his legs enter
// it, his box still above its top, and holds on there for as long as up stays held, instead of being
// thrown back out over the top he dropped from. Let go, up pressed anew climbs off and down slides to
// the floor. Standing on the ledge over the ladder's top, up takes no ladder: only the legs of a player
// in the air reach below his box.
TEST(PlayerLadder, DroppedOntoFromAboveItsTopIsCaughtByTheLegsAndHeldThereWhileUpStaysHeld)
{
    constexpr float kTop = 3.0f;
    {
        CPlayerScene scene;
        AddFloor(scene);
        AddLadder(scene, kTop);
        CHPlayer* player = scene.CreatePlayer(4.3f * 20.0f, (kTop - kCharFootOffset) * 20.0f - 4.0f);
        scene.Settle(player, 15);
        ASSERT_FALSE(player->airborne);
        scene.Hold(g_ActMoveUp);
        scene.Step(player, 20);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone) << "standing on the ledge over the ladder's top";
    }

    struct Case
    {
        const char* name;
        int32_t* then;
        int32_t state; // a step after it is pressed
    };

    for (const Case& c :
         {Case{"up pressed anew", &g_ActMoveUp, kPlayerStateClimbing}, Case{"down", &g_ActMoveDn, kPlayerStateLadder}})
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        AddLadder(scene, kTop);
        // Beside the ledge, his feet 1 m above the ladder's top, falling.
        CHPlayer* player = scene.CreatePlayer(3.0f * 20.0f, (kTop - 1.0f - kCharFootOffset) * 20.0f);
        scene.Hold(g_ActMoveUp);
        ASSERT_TRUE(StepUntil(scene, player, 30, [&] { return player->GetSpecialState() == kPlayerStateLadder; }));
        EXPECT_LT(player->position.y + g_CharBoxStand.y2, kTop) << "caught only once the box reached the ladder";
        scene.Step(player, 30);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder) << "up held since the catch climbed off";
        EXPECT_LE(player->position.y, kTop);
        EXPECT_EQ(player->velocity.y, 0.0f);
        EXPECT_TRUE(player->gravityOff);
        scene.ReleaseAll();
        scene.Step(player, 6);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        scene.Hold(*c.then);
        scene.Step(player);
        EXPECT_EQ(player->GetSpecialState(), c.state);
        if (c.then == &g_ActMoveDn)
        {
            ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
            scene.Settle(player, 10);
            EXPECT_FALSE(player->airborne);
            EXPECT_NEAR(player->position.y, kStandingY, 0.02f);
        }
    }
}

// A ladder whose top has floor on both sides: a player who drops into the opening between them with up
// held hangs on the ladder in the opening, on the side with room down its length, whichever way he faces
// and whichever side he presses after the catch, not over either floor, where he would stand. Let go of
// up, down takes him to the floor at the foot.
TEST(PlayerLadder, CaughtInTheOpeningBetweenTwoFloorsHangsThereWhicheverWayHeFacesOrPresses)
{
    constexpr float kTop = 3.0f;
    constexpr float kOpenSide = 3.5f - 0.8f; // left of the ladder's middle; its right floor reaches under it
    for (const bool facingRight : {false, true})
    {
        for (int32_t* side : {static_cast<int32_t*>(nullptr), &g_ActMoveLf, &g_ActMoveRt})
        {
            SCOPED_TRACE(std::string(facingRight ? "facing right" : "facing left") +
                         (side == nullptr ? "" : side == &g_ActMoveLf ? ", left held" : ", right held"));
            CPlayerScene scene;
            AddFloor(scene);
            AddLadder(scene, kTop);
            scene.AddBox(-12.0f, kTop, 1.9f, kTop + 1.0f); // the floor on the left, its edge 0.8 m from the side
            // In the opening, his feet 1 m above the ladder's top, falling.
            CHPlayer* player = scene.CreatePlayer(2.6f * 20.0f, (kTop - 1.0f - kCharFootOffset) * 20.0f, facingRight);
            scene.Hold(g_ActMoveUp);
            ASSERT_TRUE(StepUntil(scene, player, 30, [&] { return player->GetSpecialState() == kPlayerStateLadder; }));
            if (side != nullptr)
            {
                scene.Hold(*side);
            }
            scene.Step(player, 6);
            scene.ReleaseAll();
            scene.Step(player, 6);
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder);
            EXPECT_NEAR(player->position.x, kOpenSide, 1e-5f);
            EXPECT_TRUE(player->airborne) << "stands on a floor beside the top";
            scene.Hold(g_ActMoveDn);
            ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
            scene.Settle(player, 10);
            EXPECT_FALSE(player->airborne);
            EXPECT_NEAR(player->position.y, kStandingY, 0.02f) << "not at the ladder's foot";
        }
    }
}

TEST(PlayerBody, LegsBendToTheGroundUnderBothFeetByValue)
{
    constexpr float kPi = 3.14159265f;
    struct Case
    {
        const char* name;
        bool facingRight;
        int32_t crouching;
        float vx;
        int32_t moveMode;
        float fL, fR;
        float stepInLegs; // groundStep in leg lengths
        float slope;      // of the ground, radians (0 flat)
        std::vector<std::pair<size_t, float>> start;
        std::vector<std::pair<size_t, float>> expected; // every other value stays 0
    };
    const float k90 = kPi / 2.0f; // the bend for a height of one leg
    const Case cases[] = {
        {"standing, feet level, facing right", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.0f, 1.0f, 0.0f, {},
         {{kPoseBackUpperLeg, k90 * 0.314f}, {kPoseFrontUpperLeg, -k90 * kPi / 2.0f},
          {kPoseFrontLowerLeg, k90 * kPi / 2.0f}}},
        {"the same facing left", false, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.0f, 1.0f, 0.0f, {},
         {{kPoseBackUpperLeg, -k90 * 0.314f}, {kPoseFrontUpperLeg, k90 * kPi / 2.0f},
          {kPoseFrontLowerLeg, -k90 * kPi / 2.0f}}},
        {"on a slope the feet follow it", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.0f, 0.0f, 0.2f, {},
         {{kPoseFrontFoot, 0.2f}, {kPoseBackFoot, 0.2f}}},
        {"the back foot lower", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.2f, 1.0f, 0.2f, {},
         {{kPoseBackFoot, 0.2f}, {kPoseBackUpperLeg, -0.2f}, {kPoseBackLowerLeg, 0.2f},
          {kPoseFrontUpperLeg, -k90 * kPi / 4.0f}, {kPoseFrontLowerLeg, k90 * kPi / 2.7f + k90 * kPi / 4.0f}}},
        {"a back knee bent the wrong way unfolds", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.2f, 0.0f, -0.2f, {},
         {{kPoseBackFoot, -0.2f}, {kPoseBackUpperLeg, -0.2f}, {kPoseBackLowerLeg, 0.2f}}},
        {"a front knee bent the wrong way unfolds", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.0f, 0.0f, 0.0f,
         {{kPoseFrontLowerLeg, -1.0f}}, {{kPoseFrontUpperLeg, -2.0f}, {kPoseFrontLowerLeg, 1.0f}}},
        {"a step higher than both legs is a full bend", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.0f, 3.0f, 0.0f, {},
         {{kPoseBackUpperLeg, kPi * 0.314f}, {kPoseFrontUpperLeg, -kPi * kPi / 2.0f},
          {kPoseFrontLowerLeg, kPi * kPi / 2.0f}}},
        {"sliding in a roll", true, 0, 6.0f, kPlayerMoveSlide, 1.0f, 1.0f, 1.0f, 0.0f, {},
         {{kPoseBackUpperLeg, k90 * 0.314f}, {kPoseFrontUpperLeg, -k90 * kPi / 2.0f},
          {kPoseFrontLowerLeg, k90 * kPi / 2.0f}}},
        {"crouch-walking on a steep slope leans at most 30 degrees", true, 1, 3.0f, kPlayerMoveRight, 1.0f, 1.0f, 1.0f,
         0.8f, {}, {{kPoseTorso, kPi / 6.0f}, {kPoseYPos, -6.0f}}},
        {"crouch-walking on a gentle slope", true, 1, -3.0f, kPlayerMoveLeft, 1.0f, 1.0f, 1.0f, -0.2f, {},
         {{kPoseTorso, -0.2f}, {kPoseYPos, -std::sin(0.2f) * 12.0f}}},
        {"running: nothing", true, 0, 10.0f, kPlayerMoveRight, 1.0f, 1.0f, 1.0f, 0.2f, {}, {}},
        {"crouching still: nothing", true, 1, 0.0f, kPlayerMoveIdle, 1.0f, 1.0f, 1.0f, 0.2f, {}, {}},
        {"a foot far over an edge: nothing", true, 0, 0.0f, kPlayerMoveIdle, 1.0f, 1.9f, 1.0f, 0.2f, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        const float legs = player->GetBody()->m_legLengths[0] + player->GetBody()->m_legLengths[1];
        ASSERT_GT(legs, 0.0f);
        player->facingRight = c.facingRight;
        player->crouching = c.crouching;
        player->velocity = CVec2(c.vx, 0.0f);
        player->moveMode = c.moveMode;
        player->groundProbeFraction = {c.fL, c.fR};
        player->groundStep.current = c.stepInLegs * legs;
        player->groundNormal = CVec2(std::sin(c.slope), -std::cos(c.slope));
        SPose pose;
        for (const auto& [index, value] : c.start)
        {
            pose[index] = value;
        }
        player->UpdateLegAdaptation(pose);
        SPose expected;
        for (const auto& [index, value] : c.expected)
        {
            expected[index] = value;
        }
        for (size_t i = 0; i < kPoseValueCount; ++i)
        {
            EXPECT_NEAR(pose[i], expected[i], 2e-3f) << i;
        }
    }

    // In the air, prone or in a landing roll the legs are the animation's.
    for (const int which : {0, 1, 2})
    {
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        player->groundStep.current = 1.0f;
        player->airborne = which == 0;
        player->lying = which == 1;
        if (which == 2)
        {
            player->EnterSpecialState(kPlayerStateLandingRoll, player->actionTime);
        }
        SPose pose;
        player->UpdateLegAdaptation(pose);
        EXPECT_EQ(pose, SPose()) << which;
    }
}

TEST(PlayerBody, TheCameraLeadsLiftsOnSlopesFollowsSpeedAndCursorAndShakes)
{
    constexpr float kPi = 3.14159265f;
    struct Case
    {
        const char* name;
        bool facingRight;
        float slope;
        CVec2 velocity;
        CVec2 cursor;
        CVec2 lead; // cameraTarget - torso x 20
    };
    const float lift = std::sin(0.3f) * 60.0f * 0.2f;
    const Case cases[] = {
        {"flat, facing right", true, 0.0f, CVec2(), CVec2(320.0f, 240.0f), CVec2(14.0f, 0.0f)},
        {"down the slope", true, 0.3f, CVec2(), CVec2(320.0f, 240.0f), CVec2(std::cos(0.3f) * 14.0f, lift)},
        {"up the slope", false, 0.3f, CVec2(), CVec2(320.0f, 240.0f), CVec2(-std::cos(0.3f) * 14.0f, -lift)},
        {"up the other slope", true, -0.3f, CVec2(), CVec2(320.0f, 240.0f), CVec2(std::cos(0.3f) * 14.0f, -lift)},
        {"a steep slope counts as 30 degrees", true, 1.0f, CVec2(), CVec2(320.0f, 240.0f),
         CVec2(std::cos(kPi / 6.0f) * 14.0f, std::sin(kPi / 6.0f) * 12.0f)},
        {"moving", true, 0.0f, CVec2(2.0f, -1.0f), CVec2(320.0f, 240.0f), CVec2(20.0f, -3.0f)},
        {"the cursor off the centre", false, 0.0f, CVec2(), CVec2(420.0f, 190.0f), CVec2(6.0f, -10.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        AddFloor(scene);
        CHPlayer* player = StandingPlayer(scene);
        player->facingRight = c.facingRight;
        player->groundNormal = CVec2(std::sin(c.slope), -std::cos(c.slope));
        player->velocity = c.velocity;
        player->AimAt(c.cursor);
        const CVec2 start = player->GetDrawPosition();
        player->UpdateCamera();
        const b2Vec2 torso = player->GetBody()->GetLimb(kLimbTorso)->GetPosition();
        const CVec2 lead = player->GetCameraTarget() - CVec2(torso.x, torso.y) * 20.0f;
        EXPECT_NEAR(lead.x, c.lead.x, 1e-3f);
        EXPECT_NEAR(lead.y, c.lead.y, 1e-3f);
        // A seventh of the way there in each thirtieth of a second (7 per second).
        EXPECT_EQ(player->GetPreviousDrawPosition(), start);
        const CVec2 expected = start + (player->GetCameraTarget() - start) * (7.0f / 30.0f);
        EXPECT_NEAR(player->GetDrawPosition().x, expected.x, 1e-3f);
        EXPECT_NEAR(player->GetDrawPosition().y, expected.y, 1e-3f);
    }

    // Firing shakes the camera by (sin 5w x 3, sin 6w x 2) x the shake time, w = phase x shake time.
    CPlayerScene scene;
    AddFloor(scene);
    CHPlayer* player = StandingPlayer(scene);
    CPlayerFixture::SetShake(*player, 0.0f, 0.0f);
    player->UpdateCamera();
    const CVec2 start = player->GetDrawPosition();
    const CVec2 still = start + (player->GetCameraTarget() - start) * (7.0f / 30.0f);
    player->PlaceCamera(player->GetPreviousDrawPosition(), start);
    CPlayerFixture::SetShake(*player, 0.5f, 2.0f);
    player->UpdateCamera();
    EXPECT_NEAR(player->GetDrawPosition().x - still.x, std::sin(5.0f) * 3.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(player->GetDrawPosition().y - still.y, std::sin(6.0f) * 2.0f * 0.5f, 1e-3f);
}

// Saved in a special state and loaded, the player is in that state whole (on his ladder, on his ledge,
// in his climb), or out of it cleanly (a roll): gravity is off only on a ladder, the timer is within
// the state's bounds, and he moves on as he would have.
TEST(PlayerSavedState, ALoadedPlayerIsInAWholeState)
{
    struct Case
    {
        const char* name;
        std::function<CHPlayer*(CPlayerScene&)> reach; // builds the scene and brings the player there
        int32_t state;                                 // the state after the load
        float longestTime;                             // the timer's bound in that state
        std::function<void(CPlayerScene&, CHPlayer*)> goOn; // plays on and checks where that leads
    };
    const auto hang = [](CPlayerScene& scene)
    {
        scene.AddBox(2.0f, 5.0f, 6.0f, 8.0f);
        CHPlayer* player = scene.CreatePlayer(1.43f * 20.0f, 0.0f);
        player->position = CVec2(1.43f, 6.55f);
        player->velocity = CVec2(0.0f, 3.0f);
        scene.Step(player);
        return player;
    };
    const auto onLadder = [](int steps)
    {
        return [steps](CPlayerScene& scene)
        {
            AddFloor(scene);
            AddLadder(scene);
            CHPlayer* player = StandingPlayer(scene, 3.0f);
            scene.Hold(g_ActMoveUp);
            scene.Step(player, steps);
            return player;
        };
    };
    // Up the ladder and off its top onto the ledge beside it.
    const auto offTheTop = [](CPlayerScene& scene, CHPlayer* player)
    {
        scene.Hold(g_ActMoveUp);
        ASSERT_TRUE(StepUntil(scene, player, 200, [&] { return player->GetSpecialState() == kPlayerStateClimbing; }));
        scene.ReleaseAll();
        ASSERT_TRUE(StepUntil(scene, player, 90, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
        scene.Settle(player, 15);
        EXPECT_FALSE(player->airborne);
        EXPECT_NEAR(player->position.y, 3.0f - kCharFootOffset, 0.02f);
    };
    // Onto the ledge whose top is at y = 5.
    const auto ontoTheLedge = [](CPlayerScene& scene, CHPlayer* player)
    {
        ASSERT_TRUE(StepUntil(scene, player, 120, [&] { return player->GetSpecialState() == kPlayerStateNone; }));
        scene.Settle(player, 10);
        EXPECT_FALSE(player->airborne);
        EXPECT_NEAR(player->position.y, 5.0f - kCharFootOffset, 0.02f);
    };
    const Case cases[] = {
        {"on a ladder, the step it is first touched", onLadder(1), kPlayerStateLadder, kLadderActionTime, offTheTop},
        {"climbing a ladder", onLadder(6), kPlayerStateLadder, kLadderActionTime, offTheTop},
        {"hanging", hang, kPlayerStateHanging, 1.0f,
         [&](CPlayerScene& scene, CHPlayer* player)
         {
             const CVec2 held = player->position;
             scene.Step(player, 10);
             EXPECT_EQ(player->GetSpecialState(), kPlayerStateHanging);
             EXPECT_NEAR((player->position - held).Length(), 0.0f, 1e-4f);
             scene.Hold(g_ActMoveUp);
             scene.Step(player);
             scene.ReleaseAll();
             EXPECT_EQ(player->GetSpecialState(), kPlayerStateClimbing);
             ontoTheLedge(scene, player);
         }},
        {"climbing onto a ledge",
         [&](CPlayerScene& scene)
         {
             CHPlayer* player = hang(scene);
             scene.Hold(g_ActMoveUp);
             scene.Step(player, 2);
             scene.ReleaseAll();
             return player;
         },
         kPlayerStateClimbing, 2.5f, ontoTheLedge},
        {"rolling",
         [](CPlayerScene& scene)
         {
             AddFloor(scene);
             CHPlayer* player = StandingPlayer(scene);
             player->moveMode = kPlayerMoveRight;
             player->velocity.x = 6.0f;
             player->previousVelocityX = 6.0f;
             player->StartRoll();
             scene.Step(player, 3);
             return player;
         },
         kPlayerStateNone, kPlayerLongestPause,
         [](CPlayerScene& scene, CHPlayer* player)
         {
             const float x = player->position.x;
             scene.Hold(g_ActMoveRt);
             scene.Step(player, 30);
             EXPECT_GT(player->position.x, x + 2.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        CHPlayer* player = c.reach(scene);
        ASSERT_NE(player->GetSpecialState(), kPlayerStateNone);
        testing_support::CMemoryStream out;
        player->Save(&out);
        scene.manager.Delete(player);
        scene.ReleaseAll();

        auto* loaded = static_cast<CHPlayer*>(scene.manager.Create("player", nullptr));
        testing_support::CMemoryStream in(out.Bytes());
        loaded->Load(&in);
        ASSERT_FALSE(in.HasFailed());
        EXPECT_EQ(loaded->GetSpecialState(), c.state);
        EXPECT_EQ(loaded->gravityOff, c.state == kPlayerStateLadder);
        EXPECT_GE(loaded->actionTime, 0.0f);
        EXPECT_LE(loaded->actionTime, c.longestTime);
        EXPECT_EQ((loaded->model->m_stateFlags & ANIMSTATE_LADDER) != 0, c.state == kPlayerStateLadder);
        EXPECT_EQ((loaded->model->m_stateFlags & ANIMSTATE_HANG) != 0, c.state == kPlayerStateHanging);
        c.goOn(scene, loaded);
        EXPECT_FALSE(loaded->gravityOff);
    }
}

// Leaving a state leaves it whole, whichever way out: no gravity left off, no ledge held, no flags.
TEST(PlayerSavedState, EveryWayOutOfALadderOrALedgeLeavesItWhole)
{
    CPlayerScene scene;
    AddFloor(scene);
    AddLadder(scene);
    CHPlayer* player = StandingPlayer(scene, 3.0f);
    scene.Hold(g_ActMoveUp);
    scene.Step(player, 4);
    ASSERT_TRUE(player->gravityOff);
    player->ragdoll = true;
    player->UpdatePhysicsMode();
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
    EXPECT_FALSE(player->gravityOff);
    EXPECT_FALSE(player->model->m_stateFlags & ANIMSTATE_LADDER);

    EntityParamMap place{{"x", "60"}};
    CHPlayer* placed = StandingPlayer(scene, 3.0f);
    scene.Hold(g_ActMoveUp);
    scene.Step(placed, 4);
    ASSERT_TRUE(placed->gravityOff);
    placed->SetParams(&place);
    EXPECT_EQ(placed->GetSpecialState(), kPlayerStateNone);
    EXPECT_FALSE(placed->gravityOff);
}
