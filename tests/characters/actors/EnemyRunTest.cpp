// The real program, headless on a stepped clock, with the patrol test map: an armed enemy patrols
// between two waist-high walls where the light ends, the player stands in the black half 17 to 21 m
// away with a pistol. In the dark the enemy never notices the player; in the light it guards, draws
// and fires; a shot fired in the dark turns it toward the shot and it fires back.
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"

#include "characters/combat/Weapon.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

using menu_test::CMenuRun;

namespace
{
// The map in pixels: the patrol around x 1200, the player placed at x 1580; the floor lit left of
// x 1200 and lit brightly up to x 840, 18 m left of the patrol.
constexpr const char* kLitSpot = "840";

// What one frame of the run shows of the enemy.
struct SEnemyWatch
{
    int frames = 0;
    int shots = 0;            ///< rounds that left its clip
    int alertedFrames = 0;    ///< frames with alert 1
    bool guarded = false;     ///< it was in the guard state
    bool drawn = false;       ///< its weapon was fully out
    float highestSight = 0.0f;
    int lastClip = -1;
};

class EnemyRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menu_test::PrepareGameFolder();
        for (const char* folder : {"anim", "textures", "sound", "maps"})
        {
            std::filesystem::copy(testing_support::DataDir() / folder, folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        m_run.StartWith(
            []
            {
                g_NextMapPath = L"maps/test/enemy_patrol.gcm";
                CEntity* map = g_EntityManager->Create("game_map", nullptr);
                EntityParamMap params{{"reload", ""}};
                map->SetParams(&params);
            });
    }

    /// The action runs in each of the next frames.
    void Observe(int frames, const std::function<void()>& action)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_run.Then(action);
        }
    }

    /// Records, frame by frame, what the patrolling enemy does.
    void Watch(int frames, SEnemyWatch& watch)
    {
        Observe(frames,
                [&watch]
                {
                    CHEnemy* enemy = Patrol();
                    ASSERT_NE(enemy, nullptr);
                    ASSERT_NE(enemy->weapon, nullptr);
                    ++watch.frames;
                    const int clip = enemy->weapon->GetClipAmmo();
                    if (watch.lastClip >= 0 && clip < watch.lastClip)
                    {
                        watch.shots += watch.lastClip - clip;
                    }
                    watch.lastClip = clip;
                    watch.alertedFrames += enemy->alert;
                    watch.guarded = watch.guarded || enemy->aiState == kEnemyGuardDir;
                    watch.drawn = watch.drawn || enemy->holster == 0.0f;
                    watch.highestSight = std::max(watch.highestSight, enemy->sightLevel);
                });
    }

    static CHEnemy* Patrol()
    {
        return dynamic_cast<CHEnemy*>(g_EntityManager->FindByName("patrol"));
    }

    static CHPlayer* ThePlayer()
    {
        CHPlayer* player = FindPlayer();
        EXPECT_NE(player, nullptr);
        return player;
    }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};
} // namespace

TEST_F(EnemyRunTest, InTheDarkThePlayerIsNeverNoticed)
{
    m_run.Wait(5).Then(
        []
        {
            ASSERT_NE(Patrol(), nullptr);
            ASSERT_NE(ThePlayer(), nullptr);
            const float distance = std::abs(ThePlayer()->position.x - Patrol()->position.x);
            EXPECT_GT(distance, 17.0f);
            EXPECT_LT(distance, 21.0f);
        });
    SEnemyWatch watch;
    Watch(300, watch); // ten seconds
    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    ASSERT_TRUE(finished);
    EXPECT_EQ(watch.frames, 300);
    EXPECT_GT(watch.highestSight, 0.0f); // it looked toward the player
    EXPECT_LT(watch.highestSight, 0.04f);
    EXPECT_EQ(watch.alertedFrames, 0);
    EXPECT_FALSE(watch.guarded);
    EXPECT_EQ(watch.shots, 0);
}

TEST_F(EnemyRunTest, InTheLightItGuardsDrawsAndFiresWithinAPatrolCycle)
{
    m_run.Wait(5).Then(
        []
        {
            EntityParamMap place{{"x", kLitSpot}};
            ThePlayer()->SetParams(&place);
        });
    SEnemyWatch watch;
    Watch(360, watch); // a patrol cycle: two walks of about 2 s and two waits of 3 s
    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    ASSERT_TRUE(finished);
    EXPECT_GT(watch.highestSight, 10.0f);
    EXPECT_TRUE(watch.guarded);
    EXPECT_TRUE(watch.drawn);
    EXPECT_GT(watch.shots, 0);
    EXPECT_GT(watch.alertedFrames, 0);
}

TEST_F(EnemyRunTest, AShotInTheDarkTurnsItAndItFiresBackWithinASecond)
{
    // The map hands the player a pistol; the player draws it (half a second) and aims up to the
    // right, away from the enemy.
    m_run.Wait(4).Then(
        []
        {
            if (!ThePlayer()->GetCurrentWeapon())
            {
                ThePlayer()->EquipWeaponSlot(0, "pistol", 30); // as the map's "wpequip" does
            }
        });
    m_run.MoveTo(600.0f, 60.0f).Press(SDL_BUTTON_LEFT).Release(SDL_BUTTON_LEFT).Wait(40);
    // Still calm; it has just turned back on its patrol, away from the player. Then the shot.
    bool calmBefore = false;
    m_run.Then(
        [&]
        {
            calmBefore = Patrol()->alert == 0 && Patrol()->aiState == kEnemyPatrol;
            Patrol()->facingRight = false;
        });
    m_run.Press(SDL_BUTTON_LEFT);
    bool heard = false;
    bool turned = false;
    bool firedTowardTheShot = false;
    int shotFrame = -1;
    int frame = 0;
    int lastClip = -1;
    Observe(30,
            [&]
            {
                CHEnemy* enemy = Patrol();
                ASSERT_NE(enemy, nullptr);
                ++frame;
                heard = heard || (enemy->alert == 1 && enemy->aiState == kEnemySuppress);
                turned = turned || enemy->facingRight;
                const int clip = enemy->weapon->GetClipAmmo();
                if (lastClip >= 0 && clip < lastClip && shotFrame < 0)
                {
                    shotFrame = frame;
                    // Toward the shot: to the right, where the player stands.
                    firedTowardTheShot = enemy->weapon->aim.x > 0.5f && enemy->aimTarget.x > enemy->position.x * 20.0f;
                }
                lastClip = clip;
            });
    m_run.Release(SDL_BUTTON_LEFT);
    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(calmBefore);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(turned);
    EXPECT_GT(shotFrame, 0);
    EXPECT_LE(shotFrame, 30);
    EXPECT_TRUE(firedTowardTheShot);
}

// Taking a saved game back makes every body of the level anew: the physics world's index of the
// shapes that sight and movement test holds exactly the new ones, answers as Box2D's own tree, and the
// enemy goes on seeing the player in the light through it.
TEST_F(EnemyRunTest, AfterASavedGameIsTakenBackSightTestsTheRestoredLevel)
{
    std::vector<uint8_t> saved;
    size_t shapesBefore = 0;
    m_run.Wait(5).Then(
        [&]
        {
            EntityParamMap place{{"x", kLitSpot}};
            ThePlayer()->SetParams(&place);
            shapesBefore = g_PhysicsWorld->GetShapeIndex().GetFixtureCount();
            ASSERT_TRUE(g_EntityManager->SaveStateToMemory(saved));
        });
    m_run.Wait(30).Then([&] { ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(saved, L"memory")); });
    bool checked = false;
    m_run.Wait(2).Then(
        [&]
        {
            b2World* world = g_PhysicsWorld->GetB2World();
            const CShapeIndex& index = g_PhysicsWorld->GetShapeIndex();
            size_t belonging = 0;
            for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
            {
                for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
                {
                    EXPECT_EQ(index.Holds(fixture), CShapeIndex::Belongs(fixture));
                    belonging += CShapeIndex::Belongs(fixture) ? 1 : 0;
                }
            }
            EXPECT_EQ(index.GetFixtureCount(), belonging);
            EXPECT_EQ(belonging, shapesBefore);
            // Across the level at the enemy's head height, over the walls, into the floor.
            const float xs[] = {1.0f, 20.0f, 42.0f, 55.0f, 60.0f, 70.0f, 99.0f};
            for (const float x1 : xs)
            {
                for (const float x2 : xs)
                {
                    for (const auto& [y1, y2] : {std::pair{12.5f, 12.5f}, std::pair{13.5f, 15.5f}, std::pair{2.0f, 14.8f}})
                    {
                        const b2Vec2 p1(x1, y1);
                        const b2Vec2 p2(x2 + 0.5f, y2);
                        struct SAny : b2RayCastCallback
                        {
                            float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float) override
                            {
                                if (f->GetFilterData().groupIndex == kLimbGroup)
                                {
                                    return -1.0f;
                                }
                                blocked = true;
                                return 0.0f;
                            }
                            bool blocked = false;
                        } any;
                        world->RayCast(&any, p1, p2);
                        EXPECT_EQ(g_PhysicsWorld->IsSegmentBlocked(p1, p2), any.blocked) << x1 << " " << x2 << " " << y1;
                    }
                }
            }
            checked = true;
        });
    SEnemyWatch watch;
    Watch(360, watch);
    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(checked);
    EXPECT_GT(shapesBefore, 0u);
    EXPECT_GT(watch.highestSight, 10.0f);
    EXPECT_GT(watch.alertedFrames, 0);
}
