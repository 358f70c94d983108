// The real program, headless on a stepped clock, with the test map of the player's moves: keys pushed
// through SDL's event queue walk, jump, crouch, sneak, pass under a low ceiling and climb the ladder.
#include "characters/actors/Player.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "tests/characters/actors/ActorTestSupport.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

using menu_test::CMenuRun;

namespace
{
// The test map: the floor's top at 300 pixels, the player placed at x 100; a ceiling 55 pixels above
// the floor from x 500 to 640; a ladder from x 900 to 932 up to a ledge whose top is at 140.
constexpr float kStandingY = 15.0f - kCharFootOffset;
constexpr float kLedgeStandingY = 7.0f - kCharFootOffset;

class PlayerRunTest : public ::testing::Test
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
                g_NextMapPath = L"maps/test/player_moves.gcm";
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

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};

CHPlayer& Player()
{
    CHPlayer* player = FindPlayer();
    EXPECT_NE(player, nullptr);
    return *player;
}
} // namespace

TEST_F(PlayerRunTest, WalksJumpsCrouchesAndSneaksUnderTheCeiling)
{
    float x0 = 0.0f;
    float lowest = 0.0f;
    bool leftTheFloor = false;
    m_run.Wait(15).Then(
        [&]
        {
            ASSERT_NE(FindPlayer(), nullptr);
            EXPECT_NEAR(Player().position.y, kStandingY, 0.01f);
            EXPECT_FALSE(Player().airborne);
            x0 = Player().position.x;
            EXPECT_NEAR(x0, 5.0f, 0.01f);
        });

    // One second to the right: ten metres, the feet on the floor.
    m_run.KeyDown(SDL_SCANCODE_D).Wait(27).KeyUp(SDL_SCANCODE_D).Wait(1).Then(
        [&]
        {
            EXPECT_NEAR(Player().position.x - x0, 10.0f, 0.1f);
            EXPECT_NEAR(Player().position.y, kStandingY, 0.01f);
            EXPECT_FALSE(Player().airborne);
            lowest = Player().position.y;
        });

    // A jump and the landing.
    m_run.KeyDown(SDL_SCANCODE_SPACE).KeyUp(SDL_SCANCODE_SPACE);
    Observe(45,
            [&]
            {
                lowest = std::min(lowest, Player().position.y);
                leftTheFloor = leftTheFloor || Player().airborne;
            });
    m_run.Then(
        [&]
        {
            EXPECT_TRUE(leftTheFloor);
            EXPECT_NEAR(kStandingY - lowest, 12.0f * 12.0f / (2.0f * 40.0f), 0.25f); // a 12 m/s jump
            EXPECT_FALSE(Player().airborne);
            EXPECT_NEAR(Player().position.y, kStandingY, 0.01f);
        });

    // A crouch tap, then the crouch held while walking: sneaking at 3 m/s.
    m_run.KeyDown(SDL_SCANCODE_X).KeyUp(SDL_SCANCODE_X).Then(
        [&] { EXPECT_EQ(Player().crouching, 1); });
    m_run.KeyDown(SDL_SCANCODE_X).Wait(6).KeyDown(SDL_SCANCODE_D).Wait(2).Then([&] { x0 = Player().position.x; });
    m_run.Wait(5).Then(
        [&]
        {
            EXPECT_NEAR((Player().position.x - x0) * 5.0f, 3.0f, 0.05f);
            EXPECT_EQ(Player().crouching, 1);
        });
    m_run.KeyUp(SDL_SCANCODE_X).Then([&] { EXPECT_EQ(Player().crouching, 1); }); // crouched before the hold

    // Crouch-walking under the low ceiling; a tap there does not stand the player up.
    m_run.Wait(60).KeyUp(SDL_SCANCODE_D).Then(
        [&]
        {
            EXPECT_GT(Player().position.x, 25.5f);
            EXPECT_LT(Player().position.x, 31.5f);
            EXPECT_EQ(Player().crouching, 1);
        });
    m_run.KeyDown(SDL_SCANCODE_X).KeyUp(SDL_SCANCODE_X).Then(
        [&]
        {
            EXPECT_EQ(Player().crouching, 1);
            EXPECT_NEAR(Player().position.y, kStandingY, 0.01f);
        });

    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    EXPECT_TRUE(finished);
}

TEST_F(PlayerRunTest, ClimbsTheLadderOntoTheLedgeAndDiesByScript)
{
    m_run.Wait(10).Then(
        [&]
        {
            // Beside the ladder's foot, facing it.
            EntityParamMap place{{"x", "895"}};
            Player().SetParams(&place);
            // The map's own "ladder" entity has put its block into the ladders' category and left.
            CGameMap* map = FindGameMap();
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->ePolygons.size(), 1u);
            const b2Fixture* ladder = map->ePolygons[0]->body->GetFixtureList();
            EXPECT_EQ(ladder->GetFilterData().categoryBits, 2u);
            EXPECT_EQ(g_EntityManager->FindByType("ladder"), nullptr);
        });
    m_run.Wait(5);

    bool onLadder = false;
    bool climbedOff = false;
    m_run.KeyDown(SDL_SCANCODE_W).Wait(2).Then(
        [&]
        {
            EXPECT_EQ(Player().GetSpecialState(), kPlayerStateLadder);
            EXPECT_EQ(Player().velocity.y, -4.0f);
            EXPECT_NEAR(Player().position.x, 45.8f - 0.8f, 1e-4f);
        });
    Observe(80,
            [&]
            {
                onLadder = onLadder || Player().GetSpecialState() == kPlayerStateLadder;
                climbedOff = climbedOff || (onLadder && Player().GetSpecialState() == kPlayerStateClimbing);
            });
    m_run.KeyUp(SDL_SCANCODE_W).Wait(18).Then(
        [&]
        {
            EXPECT_TRUE(climbedOff);
            EXPECT_EQ(Player().GetSpecialState(), kPlayerStateNone);
            EXPECT_FALSE(Player().airborne);
            EXPECT_NEAR(Player().position.y, kLedgeStandingY, 0.02f);
            EXPECT_GT(Player().position.x, 45.6f);
        });

    // Killed by a script: the mission fails once and the game slows to a twentieth at once.
    m_run.Then(
             [&]
             {
                 actor_test::RunCall("player_kill()");
                 EXPECT_EQ(GetMissionState(), kMissionFailed);
             })
        .Wait(1)
        .Then(
            [&]
            {
                EXPECT_TRUE(Player().ragdoll);
                EXPECT_EQ(Player().health, 0.0f);
                EXPECT_EQ(g_GameApp->GetTimeScale(), 0.05f);
            });

    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    EXPECT_TRUE(finished);
}
