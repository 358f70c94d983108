// The real program, headless on a stepped clock, with the items test map: the player walks to the
// pistol lying on the floor, takes it through the interaction list (E pressed and released), draws
// it by holding attack and fires with a new press; the frame read back shows the clip bar at 14 of
// 15, the shot is heard as the player's, and using the switch further on runs its script function.
#include "characters/actors/Player.h"

#include "characters/combat/SoundEvents.h"
#include "characters/combat/Weapon.h"
#include "core/entity/EntityManager.h"
#include "core/script/ScriptEngine.h"
#include "geometry/WorldScale.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/LevelScript.h"
#include "level/map/GameMap.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <filesystem>

using menu_test::CMenuRun;

namespace
{
// The map in pixels: the player placed at x 100, the pistol at x 200, the switch from x 400 to 432.

CHPlayer& Player()
{
    CHPlayer* player = FindPlayer();
    EXPECT_NE(player, nullptr);
    return *player;
}

bool HeardPlayersShot()
{
    const auto* noises = static_cast<const CSoundEvents*>(g_EntityManager->FindByType("_ssys"));
    if (!noises)
    {
        return false;
    }
    for (const SSoundEvent& e : noises->GetEvents())
    {
        if (e.kind == static_cast<int32_t>(kNoiseShotByPlayer))
        {
            return true;
        }
    }
    return false;
}

bool SwitchUsed()
{
    const auto* script = static_cast<const CLevelScript*>(g_EntityManager->FindByType("level_script"));
    if (!script || !script->GetEngine())
    {
        return false;
    }
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        if (global.name == "bSwitchUsed")
        {
            return global.type == kScriptTypeBoolean && global.boolean;
        }
    }
    return false;
}

uint32_t Rgb(int x, int y)
{
    return CMenuRun::Pixel(x, y) & 0xFFFFFFu;
}

class PlayerItemsRunTest : public ::testing::Test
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
                g_NextMapPath = L"maps/test/player_items.gcm";
                CEntity* map = g_EntityManager->Create("game_map", nullptr);
                EntityParamMap params{{"reload", ""}};
                map->SetParams(&params);
            });
    }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};
} // namespace

TEST_F(PlayerItemsRunTest, TakesThePistolFiresItAndUsesTheSwitch)
{
    m_run.Wait(10).Then(
        [&]
        {
            ASSERT_NE(FindPlayer(), nullptr);
            EXPECT_EQ(Player().GetCurrentWeapon(), nullptr);
            EXPECT_FALSE(SwitchUsed());
        });

    // Walk right until beside the pistol.
    m_run.KeyDown(SDL_SCANCODE_D).Until([] { return Player().position.x >= 190.0f * kMetresPerPixel; });
    m_run.KeyUp(SDL_SCANCODE_D).Wait(3).Then(
        [&]
        {
            ASSERT_EQ(Player().GetInteractions().size(), 2u); // "-" and the pistol
            EXPECT_EQ(Player().GetInteractions()[1].action, kPlayerStatePickUp);
            EXPECT_EQ(g_EntityManager->FindByType("weapon") != nullptr, true);
        });

    // E pressed and released on the list's first entry takes the pistol.
    m_run.KeyDown(SDL_SCANCODE_E).Then([&] { EXPECT_EQ(Player().GetInteractionIndex(), 1); });
    m_run.KeyUp(SDL_SCANCODE_E);
    m_run.Until([] { return g_EntityManager->FindByType("weapon") == nullptr; }, 120);
    m_run.Until([] { return Player().GetSpecialState() == kPlayerStateNone; }, 120);

    // Holding attack draws the pistol without firing; a new press fires.
    m_run.Press(SDL_BUTTON_LEFT)
        .Until([] { return Player().GetCurrentWeapon() != nullptr && Player().GetWeaponAway() == 0.0f; }, 120)
        .Release(SDL_BUTTON_LEFT)
        .Wait(2)
        .Then(
            [&]
            {
                ASSERT_NE(Player().GetCurrentWeapon(), nullptr);
                EXPECT_EQ(Player().GetCurrentWeapon()->GetClipAmmo(), 15);
                EXPECT_FALSE(HeardPlayersShot());
            });
    bool heard = false;
    m_run.Press(SDL_BUTTON_LEFT);
    m_run.Until(
        [&]
        {
            heard = heard || HeardPlayersShot();
            return Player().GetCurrentWeapon() && Player().GetCurrentWeapon()->GetClipAmmo() == 14;
        },
        30);
    m_run.Then([&] { heard = heard || HeardPlayersShot(); });
    m_run.Release(SDL_BUTTON_LEFT).Screenshot().Then(
        [&]
        {
            EXPECT_TRUE(heard);
            EXPECT_EQ(Player().GetCurrentWeapon()->GetClipAmmo(), 14);
            // The clip bar from x 507: 86 pixels when full, 80.3 at 14 of 15.
            EXPECT_EQ(Rgb(515, 45), 0x0C2B0Cu);
            EXPECT_EQ(Rgb(585, 45), 0x0C2B0Cu);
            EXPECT_EQ(Rgb(590, 45), 0x13723Fu); // the bar's back
        });

    // On to the switch: the list now holds "-" and the switch; E runs its function.
    m_run.KeyDown(SDL_SCANCODE_D).Until([] { return Player().position.x >= 410.0f * kMetresPerPixel; });
    m_run.KeyUp(SDL_SCANCODE_D).Wait(3).Then(
        [&]
        {
            ASSERT_EQ(Player().GetInteractions().size(), 2u);
            EXPECT_EQ(Player().GetInteractions()[1].action, kPlayerStateUse);
            EXPECT_FALSE(SwitchUsed());
        });
    m_run.KeyDown(SDL_SCANCODE_E).KeyUp(SDL_SCANCODE_E);
    m_run.Until(SwitchUsed, 120);

    bool finished = false;
    m_run.Then([&] { finished = true; });
    m_run.Run();
    EXPECT_TRUE(finished);
}
