// "Rooftops" played through as a person plays it: the real program from its title screen, the
// mission chosen in the main menu with the pack's progress at its index, then its route through the
// keys and the mouse of config.cfg: the hut's switch puts the floodlight out, the skylight is shot
// with the pistol the mission hands out, the player drops into the stairwell past the sentry and
// reaches the exit, which completes the mission.
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "core/entity/EntityManager.h"
#include "core/gui/GuiWidget.h"
#include "core/script/ScriptEngine.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/LevelScript.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using menu_test::CMenuRun;
using menu_test::Menu;

CGameMap* Map()
{
    return g_EntityManager ? static_cast<CGameMap*>(g_EntityManager->FindByType("game_map")) : nullptr;
}

const CGuiWidget* ByCaption(const std::vector<CGuiWidget*>& widgets, const std::wstring& caption)
{
    for (const CGuiWidget* widget : widgets)
    {
        if (widget && widget->m_caption == caption)
        {
            return widget;
        }
    }
    return nullptr;
}

// The level script's boolean global; false when there is none.
bool ScriptFlag(const char* name)
{
    const auto* script = static_cast<const CLevelScript*>(g_EntityManager->FindByType("level_script"));
    if (!script || !script->GetEngine())
    {
        return false;
    }
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        if (global.name == name)
        {
            return global.type == kScriptTypeBoolean && global.boolean;
        }
    }
    return false;
}
} // namespace

TEST(PlayThroughMission1, TheRooftopsRouteCompletesTheMission)
{
    std::vector<route_test::SRouteStep> steps;
    std::string error;
    ASSERT_TRUE(route_test::ParseRoute(
        testing_support::ReadFileText(fs::path(ENGINE_SOURCE_DIR) / "tests/fixtures/routes/mission1.route"), steps,
        error))
        << error;

    testing_support::ScopedTempDir dir;
    menu_test::PrepareGameFolder();
    for (const char* folder : {"maps", "textures", "anim", "player", "sound", "mpacks"})
    {
        fs::copy(testing_support::DataDir() / folder, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    fs::create_directories("profile");
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"default")), "0");

    CMenuRun run;
    run.SetStepsPerFrame(2);
    run.StartAtTitle();
    run.Wait(2).Key(SDL_SCANCODE_SPACE);
    run.Until([] { return Menu() != nullptr; });
    run.ClickOn([] { return Menu()->m_gameButton; })
        .ClickOn([] { return ByCaption(Menu()->m_packRows, L"Main campaign"); })
        .ClickOn([] { return ByCaption(Menu()->m_missionRows, L"Rooftops"); })
        .ClickOn([] { return Menu()->m_startButton; })
        .Until([] { return Map() && Map()->loaded == 1 && g_EntityManager->FindByType("player"); });
    route_test::SRouteProgress progress;
    route_test::AppendRoute(run, "mission1", steps, progress, ::testing::TempDir());
    // The mission is complete the frame the route ends; what the route did on the way is still there.
    run.Then(
        []
        {
            EXPECT_EQ(Map()->missionState, 1);
            const CHPlayer* player = FindPlayer();
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(player->health, 100.0f) << "no fall or shot hurt the player";
            EXPECT_FALSE(ScriptFlag("bFloodOn")) << "the hut's switch put the floodlight out";
            EXPECT_TRUE(ScriptFlag("bSkylightBroken"));
            EXPECT_EQ(g_EntityManager->FindByType("brkbl_body"), nullptr) << "the skylight is broken";
            // The route passes the sentry unseen: he is alive, calm and unsuspecting.
            const auto* sentry = dynamic_cast<const CHEnemy*>(g_EntityManager->FindByType("enemy"));
            ASSERT_NE(sentry, nullptr);
            EXPECT_EQ(sentry->GetHealth(), 100.0f);
            EXPECT_EQ(sentry->GetAlert(), 0);
            EXPECT_LT(sentry->GetSuspicion(), 0.1f);
        });
    run.Run();
    EXPECT_TRUE(progress.finished) << progress.failure;
    ClearCampaign();
}
