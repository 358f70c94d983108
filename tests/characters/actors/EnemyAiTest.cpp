// The enemy's perception and behaviour in a running level: sight by distance, facing, light, stance
// and walls; the staggered sight checks; hearing; the patrol at walls; suspicion; the shot delay; a
// hit from above; blows at close range.
#include "characters/actors/Enemy.h"

#include "characters/anim/AnimChar.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/Gun.h"
#include "characters/combat/HitData.h"
#include "characters/combat/SoundEvents.h"
#include "core/app/Random.h"
#include "tests/characters/actors/EnemyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using enemy_test::kStandY;
using enemy_test::LimbShape;
using enemy_test::PlaceEnemy;
using enemy_test::PlacePlayer;
using enemy_test::StartLevel;
using map_test::CMapApp;

namespace
{
// One app step is taken as 1/30 s. The timing checks convert step counts to seconds with it.
constexpr float kDt = 1.0f / 30.0f;

// Position of the enemy's head limb in metres, the point that the sight cases offset the player
// from.
CVec2 HeadOf(const CHEnemy& enemy)
{
    const b2Vec2 p = enemy.GetBody()->GetLimb(kLimbHead)->GetPosition();
    return CVec2(p.x, p.y);
}
} // namespace

TEST(EnemySight, LevelsByDistanceFacingLightStanceAndWalls)
{
    CMapApp app;
    // A wall of 3 m two metres in front of the third enemy.
    StartLevel(app, {CRect(2040, 340, 2050, 400)});
    CHEnemy* lit = PlaceEnemy(20.0f, true, "pistol", "lit");
    CHEnemy* dark = PlaceEnemy(60.0f, true, "pistol", "dark");
    CHEnemy* walled = PlaceEnemy(100.0f, true, "pistol", "walled");
    CHCharacter* player = PlacePlayer(140.0f, kStandY, true);
    app.Step(10);
    // Turning off updates freezes all four entities. Each case then sets position and stance by
    // hand and calls UpdateSight alone.
    for (CEntity* e : {static_cast<CEntity*>(lit), static_cast<CEntity*>(dark), static_cast<CEntity*>(walled),
                       static_cast<CEntity*>(player)})
    {
        e->m_updateEnabled = false;
    }

    // The player behind at 1 m in full light: only the close range counts, at half.
    const float v = 1.0f - 0.5f / 22.0f;
    // Traced: v ≈ 0.9773, v^8 ≈ 0.832, s1 ≈ 0.1134 and m ≈ 7.255, so behind ≈ (7.255 − 0.950) ×
    // 1.6 ≈ 10.09.
    const float s1 = 0.5f * v * (std::pow(v, 8.0f) - 0.6f);
    const float m = 0.5f * 128.0f * s1;
    const float behind = (m + (s1 - m) * (1.0f - s1) * 0.15f) * 1.6f;

    struct Case
    {
        const char* name;
        CHEnemy* enemy;
        CVec2 offset; // of the player from the enemy's head, metres
        bool crouched;
        float level;
        float tolerance;
    };
    // The crouched case swaps the standing factor 1.6 for 1.1: 83.98 / 1.6 × 1.1 ≈ 57.74. Cases
    // with zero tolerance expect exactly 0, the NaN position included.
    const Case cases[] = {
        {"0.5 m in front in full light, standing", lit, CVec2(0.5f, 0.0f), false, 83.98f, 0.05f},
        {"the same crouched", lit, CVec2(0.5f, 0.0f), true, 83.98f / 1.6f * 1.1f, 0.05f},
        {"1 m behind in full light", lit, CVec2(-1.0f, 0.0f), false, behind, 0.01f},
        {"4 m behind in full light", lit, CVec2(-4.0f, 0.0f), false, 0.0f, 0.0f},
        {"23 m in front in full light", lit, CVec2(23.0f, 0.0f), false, 0.0f, 0.0f},
        {"17 m in front in the dark", dark, CVec2(17.0f, 0.0f), false, 0.0384f, 0.0005f},
        {"a wall between", walled, CVec2(4.0f, 0.0f), false, 0.0f, 0.0f},
        {"a position that is no number", lit, CVec2(std::numeric_limits<float>::quiet_NaN(), 0.0f), false, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        player->position = HeadOf(*c.enemy) + c.offset;
        player->model->m_stateFlags = c.crouched ? ANIMSTATE_CROUCH : 0u;
        // The target is preset to 0.5, so matching the level afterwards shows UpdateSight wrote
        // it, even when the level is zero.
        c.enemy->awareness.SetTarget(0.5f);
        c.enemy->UpdateSight();
        EXPECT_NEAR(c.enemy->sightLevel, c.level, c.tolerance);
        EXPECT_NEAR(c.enemy->awareness.target, c.level, c.tolerance);
    }
}

TEST(EnemySight, FiveEnemiesEachLookEveryFifthStep)
{
    CMapApp app;
    StartLevel(app);
    PlacePlayer(40.0f);
    std::vector<CHEnemy*> enemies;
    for (int i = 0; i < 5; ++i)
    {
        enemies.push_back(PlaceEnemy(10.0f + 3.0f * static_cast<float>(i)));
    }
    std::vector<int> checks(5, 0);
    for (int step = 0; step < 25; ++step)
    {
        for (CHEnemy* enemy : enemies)
        {
            // -1 is a marker. Any enemy whose sightLevel changes during the step ran a sight check
            // in it.
            enemy->sightLevel = -1.0f;
        }
        app.Step();
        int looked = 0;
        for (size_t i = 0; i < enemies.size(); ++i)
        {
            if (enemies[i]->sightLevel != -1.0f)
            {
                ++checks[i];
                ++looked;
            }
        }
        // Exactly one enemy looks per step, and over 25 steps each of the five looks five times.
        EXPECT_EQ(looked, 1) << "step " << step;
    }
    for (int count : checks)
    {
        EXPECT_EQ(count, 5);
    }
}

TEST(EnemyHearing, ListensLooksEvadesAndIsAlertedByNoise)
{
    CMapApp app;
    StartLevel(app);

    struct Case
    {
        const char* name;
        uint32_t kind;
        float level;
        float side; // the noise lies this way (+1 right)
        int alert;
        int state;   // before
        int expected; // after; -1: evading (roll or duck)
        int alertAfter;
        bool facesNoise;
    };
    const Case cases[] = {
        {"a player's shot at 0.45 alerts a calm enemy", kNoiseShotByPlayer, 0.45f, -1, 0, kEnemyPatrol, kEnemySuppress, 1, true},
        {"a player's shot at 0.3 makes it listen", kNoiseShotByPlayer, 0.3f, -1, 0, kEnemyPatrol, kEnemyListenCloser, 0, true},
        {"a shot at 0.3 turns an alerted one", kNoiseShotByPlayer, 0.3f, -1, 1, kEnemyFastPatrol, kEnemyFastPatrol, 1, true},
        {"an impact at 0.6 makes a calm enemy evade", kNoiseBulletImpact, 0.6f, 1, 0, kEnemyPatrol, -1, 1, false},
        {"an alerted enemy ignores an impact", kNoiseBulletImpact, 0.6f, -1, 1, kEnemyFastPatrol, kEnemyFastPatrol, 1, false},
        {"an impact at 0.3 makes it listen", kNoiseBulletImpact, 0.3f, -1, 0, kEnemyPatrol, kEnemyListenCloser, 0, true},
        {"footsteps at 0.25", kNoisePlayerMovement, 0.25f, -1, 0, kEnemyPatrol, kEnemyListenCloser, 0, true},
        {"footsteps at 0.15 are not heard", kNoisePlayerMovement, 0.15f, -1, 0, kEnemyPatrol, kEnemyPatrol, 0, false},
        {"another's shot is not listened to", kNoiseShotByOther, 0.9f, -1, 0, kEnemyPatrol, kEnemyPatrol, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh enemy, frozen after five steps so that only UpdateHearing changes
        // its state.
        CHEnemy* enemy = PlaceEnemy(60.0f, true);
        app.Step(5);
        enemy->m_updateEnabled = false;
        enemy->alert = c.alert;
        enemy->aiState = c.state;
        CSoundEvents noises;
        const float radius = 200.0f;
        // The noise sits (1 − level) × radius pixels from the enemy's pixel position, on the given
        // side. For example, level 0.45 with radius 200 puts it 110 px to the left.
        const CVec2 at = enemy->position * 20.0f + CVec2(c.side * (1.0f - c.level) * radius, 0.0f);
        noises.Emit(c.kind, at.x, at.y, radius, 1.0f);
        // The local event list is attached only for this call. It is detached before the enemy is
        // deleted, because it goes out of scope at the end of the case.
        enemy->soundEvents = &noises;
        enemy->UpdateHearing();
        if (c.expected < 0)
        {
            // -1 accepts either evasion. The impact in that case lies to the right, and evadeRight
            // must be 1.
            EXPECT_TRUE(enemy->aiState == kEnemyEvadeRoll || enemy->aiState == kEnemyEvadeDuck) << enemy->aiState;
            EXPECT_EQ(enemy->evadeRight, 1);
            if (enemy->aiState == kEnemyEvadeRoll)
            {
                EXPECT_FALSE(enemy->facingRight); // rolls away from it
            }
        }
        else
        {
            EXPECT_EQ(enemy->aiState, c.expected);
        }
        EXPECT_EQ(enemy->alert, c.alertAfter);
        if (c.facesNoise)
        {
            EXPECT_EQ(enemy->facingRight, c.side > 0);
            EXPECT_EQ(enemy->aimTarget, at);
        }
        // Only a suppressing reaction is checked for a one-second suppress time, a zero
        // suppressAtHit and the shot position kept as lastShotHeard.
        if (c.expected == kEnemySuppress)
        {
            EXPECT_EQ(enemy->suppressTime, 1.0f);
            EXPECT_EQ(enemy->suppressAtHit, 0);
            EXPECT_EQ(enemy->lastShotHeard, at);
        }
        enemy->soundEvents = nullptr;
        g_EntityManager->Delete(enemy);
    }
}

TEST(EnemyPatrol, WaitsThreeSecondsAtAWallThenTurns)
{
    struct Case
    {
        const char* name;
        std::vector<CRect> walls; // pixels
        float start;             // metres
        bool turns;
    };
    // The second enemy stands in a pocket: pressed against the wall ahead, the one behind is less
    // than a metre away.
    const Case cases[] = {
        {"a wall ahead", {CRect(1400, 380, 1420, 400)}, 60.0f, true},
        {"walls ahead and close behind", {CRect(1220, 340, 1240, 400), CRect(1174, 340, 1194, 400)}, 60.35f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own app and level. 1400–1420 px is 70–71 m, ahead of the start at
        // 60 m. In the pocket, the front wall begins at 61 m and the rear one ends at 59.7 m, 0.65
        // m behind the start at 60.35 m.
        CMapApp app;
        StartLevel(app, c.walls);
        CHEnemy* enemy = PlaceEnemy(c.start, true, nullptr);
        app.Step(5);
        // Walking shows as 2 m/s of movement (the movement step keeps less in velocity).
        int firstStop = -1;
        int turnedAt = -1;
        float longestWait = 0.0f;
        float previousX = enemy->position.x;
        for (int step = 0; step < 330; ++step)
        {
            app.Step();
            // Movement per step is watched, not velocity. The first step with no movement is the
            // stop at the wall, and the first with negative movement is the turn.
            const float dx = enemy->position.x - previousX;
            previousX = enemy->position.x;
            longestWait = std::max(longestWait, enemy->patrolWait);
            if (dx == 0.0f && firstStop < 0)
            {
                firstStop = step;
            }
            if (dx < 0.0f && turnedAt < 0)
            {
                turnedAt = step;
                EXPECT_FALSE(enemy->facingRight);
            }
            // The step right after the turn is skipped. From then on, each step moves back 2 m/s ×
            // 1/30 s ≈ 0.0667 m.
            if (turnedAt >= 0 && step > turnedAt + 1)
            {
                EXPECT_NEAR(dx, -2.0f * kDt, 1e-3f);
            }
        }
        if (c.turns)
        {
            ASSERT_GE(firstStop, 0);
            ASSERT_GT(turnedAt, firstStop);
            // The pause between stop and turn must be 3 s within 2.5 steps, and patrolWait must
            // have climbed past 2.9 s.
            EXPECT_NEAR((turnedAt - firstStop) * kDt, 3.0f, 2.5f * kDt);
            EXPECT_GT(longestWait, 2.9f);
        }
        else
        {
            // In the pocket the wait never starts: there is no turn, the enemy still faces right,
            // patrolWait stays 0 and it keeps walking.
            EXPECT_EQ(turnedAt, -1);
            EXPECT_TRUE(enemy->facingRight);
            EXPECT_EQ(longestWait, 0.0f);
            EXPECT_EQ(enemy->patrolWalking, 1);
        }
        EXPECT_EQ(enemy->alert, 0);
    }
}

TEST(EnemyAttack, ShotDelayFollowsDifficultyAndClipsNeverRunDry)
{
    CMapApp app;
    StartLevel(app);
    struct Case
    {
        float difficulty;
        float low;
        float high;
    };
    // The low bound falls linearly with difficulty as 0.28 − 0.18 × difficulty, so 0.5 gives 0.19.
    // The high bound lies 0.1 s above it.
    for (const Case c : {Case{1.0f, 0.1f, 0.2f}, Case{0.0f, 0.28f, 0.38f}, Case{0.5f, 0.19f, 0.29f}})
    {
        SCOPED_TRACE(c.difficulty);
        CHEnemy* enemy = PlaceEnemy(60.0f);
        enemy->difficulty = c.difficulty;
        app.Step(3);
        enemy->m_updateEnabled = false;
        enemy->holster = 0.0f;
        auto* gun = dynamic_cast<CGun*>(enemy->weapon.get());
        ASSERT_NE(gun, nullptr);
        float lowest = 1.0f;
        float highest = 0.0f;
        for (int shot = 0; shot < 300; ++shot)
        {
            // Refilling the clip to 5 and zeroing shotDelay before each call, with the holster at
            // 0, lets every AttackPlayer call fire and draw a new delay. 300 draws must span more
            // than 0.08 s.
            gun->clipAmmo = 5;
            enemy->shotDelay = 0.0f;
            enemy->AttackPlayer();
            lowest = std::min(lowest, enemy->shotDelay);
            highest = std::max(highest, enemy->shotDelay);
        }
        EXPECT_GE(lowest, c.low - 1e-5f);
        EXPECT_LE(highest, c.high + 1e-5f);
        EXPECT_GT(highest - lowest, 0.08f);

        // An empty clip: a full clip's worth of spare rounds and a reload, no shot this step.
        for (int step = 0; step < 10; ++step)
        {
            gun->Update(); // the last shot's pause runs out
        }
        // With clip and spare both empty, Engage must hand over a clip's worth of spare rounds and
        // start a reload. shotDelay stays 0 because nothing was fired.
        gun->clipAmmo = 0;
        gun->spareAmmo = 0;
        enemy->shotDelay = 0.0f;
        enemy->Engage();
        EXPECT_EQ(gun->spareAmmo, gun->clipSize);
        EXPECT_EQ(gun->reloading, 1u);
        EXPECT_EQ(enemy->shotDelay, 0.0f);
        g_EntityManager->Delete(enemy);
    }
}

TEST(EnemySuspicion, SteadySightAlertsAfterAboutFortyUpdatesAndLooksOnceIn30Seconds)
{
    CMapApp app;
    StartLevel(app);
    CHEnemy* enemy = PlaceEnemy(60.0f);
    app.Step(3);
    enemy->m_updateEnabled = false;
    const int32_t lookIndex = enemy->model->FindAnimation("lookclsr");
    ASSERT_GE(lookIndex, 0);

    int alertedAt = -1;
    for (int update = 1; update <= 60 && alertedAt < 0; ++update)
    {
        // Sight and awareness are pinned at 0.1 on every update, so suspicion builds at a steady
        // rate.
        enemy->sightLevel = 0.1f;
        enemy->awareness.current = 0.1f;
        enemy->UpdateState();
        if (update == 1)
        {
            // The first update already switches to looking closer, with "lookclsr" as the base
            // animation.
            EXPECT_EQ(enemy->aiState, kEnemyLookCloser);
            EXPECT_EQ(enemy->model->GetAnimChar()->m_baseIndex, lookIndex);
        }
        if (enemy->alert == 1)
        {
            alertedAt = update;
        }
    }
    // The alert comes at update 41 ± 1 and leaves the enemy in very fast patrol with a 10 s state
    // timer.
    EXPECT_NEAR(alertedAt, 41, 1);
    EXPECT_EQ(enemy->aiState, kEnemyVeryFastPatrol);
    EXPECT_EQ(enemy->stateTimer, 10.0f);

    // Kept calm, it looks closer at most once every 30 s.
    enemy->alert = 0;
    enemy->aiState = kEnemyPatrol;
    enemy->lookCooldown = 0.0f;
    int looks = 0;
    int previous = enemy->aiState;
    for (int update = 0; update < 65 * 30; ++update)
    {
        // Suspicion is zeroed on each update so the enemy never alerts, and only the look cooldown
        // limits looks. 65 × 30 = 1950 updates, read as 65 s at 30 updates a second, fit looks
        // near 0, 30 and 60 s, so three.
        enemy->suspicion = 0.0f;
        enemy->sightLevel = 0.1f;
        enemy->awareness.current = 0.1f;
        enemy->UpdateState();
        looks += enemy->aiState == kEnemyLookCloser && previous != kEnemyLookCloser ? 1 : 0;
        previous = enemy->aiState;
    }
    EXPECT_EQ(looks, 3);
}

TEST(EnemyReaction, AHitFromAboveMakesItDuckAndSuppressForThreeSeconds)
{
    CMapApp app;
    StartLevel(app);
    CHCharacter* player = PlacePlayer(30.0f);
    struct Case
    {
        const char* name;
        bool fromAbove;
    };
    for (const Case c : {Case{"from above", true}, Case{"from below", false}})
    {
        SCOPED_TRACE(c.name);
        CHEnemy* enemy = PlaceEnemy(60.0f);
        app.Step(5);
        SHitData hit;
        // Both cases strike the head limb with a kind-1 hit from the player. With y growing
        // downward, (−30, 40) travels down and left from the head, while (−30, −40) comes up from
        // 1 m below the enemy's position.
        hit.kind = 1;
        hit.shooter = player;
        hit.shape = LimbShape(*enemy, kLimbHead);
        hit.point = c.fromAbove ? HeadOf(*enemy) : enemy->position + CVec2(0.0f, 1.0f);
        hit.velocity = c.fromAbove ? CVec2(-30.0f, 40.0f) : CVec2(-30.0f, -40.0f);
        EntityParamMap message = MakeHitMessage(&hit);
        enemy->health = 1000.0f; // survives the head shot
        enemy->SetParams(&message);
        EXPECT_EQ((enemy->model->m_stateFlags & ANIMSTATE_CROUCH) != 0, c.fromAbove);
        EXPECT_EQ(enemy->aiState, kEnemySuppress);
        EXPECT_EQ(enemy->suppressTime, 3.0f);
        // The aim target is 10 m back along the shot from the hit point, in pixels. From above,
        // the direction is (−0.6, 0.8), so back = (point + (6, −8)) × 20.
        const CVec2 back = (hit.point - hit.velocity.Normalized() * 10.0f) * 20.0f;
        EXPECT_NEAR(enemy->aimTarget.x, back.x, 1e-3f);
        EXPECT_NEAR(enemy->aimTarget.y, back.y, 1e-3f);
        EXPECT_TRUE(enemy->facingRight); // the shot came from the right
        // 88 steps (about 2.93 s) keep the enemy suppressing. Three more (about 3.03 s) end the 3
        // s, leaving it alert in very fast patrol.
        app.Step(88);
        EXPECT_EQ(enemy->aiState, kEnemySuppress);
        app.Step(3);
        EXPECT_EQ(enemy->aiState, kEnemyVeryFastPatrol);
        EXPECT_EQ(enemy->alert, 1);
        g_EntityManager->Delete(enemy);
    }
}

TEST(EnemyAttack, BlowsComeHalfASecondAfterClosingInThenEvery0_6Seconds)
{
    CMapApp app;
    StartLevel(app);
    struct Case
    {
        const char* name;
        float distance;
        bool lying;
        bool strikes;
    };
    const Case cases[] = {
        {"within 2.4 m", 1.5f, false, true},
        {"beyond 2.4 m", 2.6f, false, false},
        {"a lying player", 1.5f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CHCharacter* player = PlacePlayer(60.0f + c.distance);
        CHEnemy* enemy = PlaceEnemy(60.0f, true, nullptr);
        app.Step(5);
        // After settling, both are frozen and pinned at 60 m and at 60 m plus the case's distance,
        // since they may have moved during the five steps.
        enemy->m_updateEnabled = false;
        player->m_updateEnabled = false;
        enemy->position.x = 60.0f;
        player->position.x = 60.0f + c.distance;
        player->lying = c.lying;
        std::vector<int> blows;
        for (int step = 1; step <= 60; ++step)
        {
            enemy->AttackPlayer();
            // A cooldown of exactly 0.6 marks the step on which a blow was struck. Every blow so
            // far must still be live in the enemy's melee pool.
            if (enemy->meleeCooldown == 0.6f)
            {
                blows.push_back(step);
                // Each blow is a short-lived kind-2 bullet of the enemy's pool.
                EXPECT_EQ(enemy->meleePool->GetLiveCount(), static_cast<int>(blows.size()));
            }
            enemy->UpdateWeaponAim();
        }
        if (c.strikes)
        {
            ASSERT_GE(blows.size(), 3u);
            // The first blow comes 0.5 s (about 15 steps) after closing in, then one every 0.6 s
            // (about 18 steps), each within 1.5 steps.
            EXPECT_NEAR(blows[0] * kDt, 0.5f, 1.5f * kDt);
            for (size_t i = 1; i < blows.size(); ++i)
            {
                EXPECT_NEAR((blows[i] - blows[i - 1]) * kDt, 0.6f, 1.5f * kDt);
            }
        }
        else
        {
            // Beyond 2.4 m, or against a lying player, no blow is struck in the 60 steps.
            EXPECT_TRUE(blows.empty());
        }
        g_EntityManager->Delete(enemy);
        g_EntityManager->Delete(player);
    }
}
