// A mission played through the real program: started from the main menu, paused with Escape (the
// in-game menu drawn over the level), continued, left for the main menu, and continued again from
// the main menu's "Load last save" with the campaign position of the saved game.
#include "core/entity/EntityManager.h"
#include "core/gui/GuiWidget.h"
#include "level/campaign/MissionPack.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using menu_test::CMenuRun;
using menu_test::Menu;

namespace
{
class InGameMenuTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearCampaign(); }

    void TearDown() override { ClearCampaign(); }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};

// How many pixels of a widget's rectangle differ between two frames.
int ChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const CGuiWidget* widget)
{
    int changed = 0;
    for (int y = widget->m_y; y < widget->m_y + widget->m_height; ++y)
    {
        for (int x = widget->m_x; x < widget->m_x + widget->m_width; ++x)
        {
            const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            changed += a.at(at) != b.at(at) ? 1 : 0;
        }
    }
    return changed;
}
} // namespace

TEST_F(InGameMenuTest, AMissionPausesContinuesQuitsAndLoadsAgainFromTheMainMenu)
{
    menu_test::PrepareGameFolder();
    const auto copy = std::filesystem::copy_options::recursive;
    std::filesystem::copy(testing_support::DataDir() / "maps", "maps", copy);
    std::filesystem::copy(testing_support::DataDir() / "textures", "textures", copy);
    std::filesystem::copy(testing_support::DataDir() / "mpacks", "mpacks", copy);

    std::vector<uint32_t> playing;
    std::vector<uint32_t> paused;
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
        .Wait(3)
        .Then(
            []
            {
                CGameMap* map = FindGameMap();
                ASSERT_NE(map, nullptr);
                EXPECT_EQ(map->GetPath(), L"maps/mission1.gcm");
                EXPECT_TRUE(map->IsLoaded());
                // The mission's script saved the game at its start.
                EXPECT_TRUE(map->HasSave());
                EXPECT_TRUE(std::filesystem::exists("profile/default.gsf"));
            })
        .Screenshot()
        .Wait(1)
        .Then([&playing] { playing = CMenuRun::Pixels(); })
        .Key(SDL_SCANCODE_ESCAPE)
        .Screenshot()
        .Wait(1)
        .Then(
            [&playing, &paused]
            {
                CGameMap* map = FindGameMap();
                ASSERT_TRUE(map->IsMenuShown());
                EXPECT_TRUE(CGameMapTestAccess(map).LastSaveButton()->m_visible);
                paused = CMenuRun::Pixels();
                // The buttons are drawn over the level; the level itself stands still elsewhere.
                for (const CGuiWidget* button :
                     {CGameMapTestAccess(map).ContinueButton(), CGameMapTestAccess(map).QuitButton(),
                      CGameMapTestAccess(map).LastSaveButton(), CGameMapTestAccess(map).RestartButton()})
                {
                    EXPECT_GT(ChangedPixels(playing, paused, button), button->m_width * button->m_height / 4)
                        << WideToNarrow(button->m_caption);
                }
            })
        .ClickOn([] { return CGameMapTestAccess(FindGameMap()).ContinueButton(); })
        .Then([] { EXPECT_FALSE(FindGameMap()->IsMenuShown()); })
        // A quick tap, down and up within one frame, opens the menu as well.
        .Tap(SDL_SCANCODE_ESCAPE)
        .Then([] { EXPECT_TRUE(FindGameMap()->IsMenuShown()); })
        .ClickOn([] { return CGameMapTestAccess(FindGameMap()).QuitButton(); })
        .Then(
            []
            {
                EXPECT_EQ(FindGameMap(), nullptr);
                ASSERT_NE(Menu(), nullptr);
                // As if the program had just started: the saved game knows its mission.
                g_MissionIndex = -1;
                g_MissionCount = -1;
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).LoadButton(); })
        .Then(
            []
            {
                CGameMap* map = FindGameMap();
                ASSERT_NE(map, nullptr);
                EXPECT_EQ(map->GetPath(), L"maps/mission1.gcm");
                EXPECT_EQ(g_MissionPackName, L"default");
                EXPECT_EQ(g_MissionIndex, 0);
                EXPECT_EQ(g_MissionCount, 2);
                EXPECT_EQ(Menu(), nullptr);
            });
    m_run.Run();
}
