// A mission played through the real program: started from the main menu, paused with Escape (the
// in-game menu drawn over the level), continued, left for the main menu, and continued again from
// the main menu's "Load last save" with the campaign position of the saved game. The menu opened
// while a level's goal shows: each of its lines reads as it is written.
#include "core/entity/EntityManager.h"
#include "core/gui/GuiWidget.h"
#include "core/script/ScriptEngine.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/LevelScript.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/core/text/ShownText.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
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

// A global of the running level's script, or null.
std::unique_ptr<SScriptGlobal> LevelGlobal(const char* name)
{
    const auto* script =
        g_EntityManager ? static_cast<const CLevelScript*>(g_EntityManager->FindByType("level_script")) : nullptr;
    if (!script || !script->GetEngine())
    {
        return nullptr;
    }
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        if (global.name == name)
        {
            return std::make_unique<SScriptGlobal>(global);
        }
    }
    return nullptr;
}

// Whether the level's goal is up: its time runs and no cutscene plays over it.
bool GoalShown()
{
    const std::unique_ptr<SScriptGlobal> time = LevelGlobal("fGoalTime");
    return time && time->number > 0.0 && !route_test::CutscenePlaying();
}

bool Overlap(const CRect& a, const CRect& b)
{
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}
} // namespace

// The goal a level shows for its first seconds of play stands while the in-game menu is open (the
// level waits under it). Opened with Escape while the goal shows, in each level of the game as a
// person starts it from the main menu: every line of the menu (its buttons and its warning) reads
// word for word as it is written, no other text drawn across it, and the goal still reads whole.
TEST_F(InGameMenuTest, EachLineOfTheMenuReadsWhileALevelsGoalShows)
{
    route_test::PrepareLevelFolder();
    std::filesystem::create_directories("profile");
    // Every mission of the pack can be chosen.
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"default")), "1");
    struct SLevel
    {
        const char* map;
        const wchar_t* mission; ///< its row in the main menu; null: the "Tutorial" button
    };
    const SLevel levels[] = {{"tutorial", nullptr}, {"mission1", L"Rooftops"}, {"mission2", L"The Warehouse"}};
    for (const SLevel& level : levels)
    {
        SCOPED_TRACE(level.map);
        auto shown = std::make_shared<std::unique_ptr<shown_text::CShownText>>();
        CMenuRun run;
        route_test::ToGamePage(run);
        if (level.mission)
        {
            run.ClickOn([] { return route_test::ByCaption(CMainMenuTestAccess(Menu()).PackRows(), L"Main campaign"); })
                .ClickOn([&level]
                         { return route_test::ByCaption(CMainMenuTestAccess(Menu()).MissionRows(), level.mission); })
                .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); });
        }
        else
        {
            run.ClickOn([] { return CMainMenuTestAccess(Menu()).TutorialButton(); });
        }
        // The goal comes up; a second later the player presses Escape.
        run.Until(GoalShown, 30 * 60)
            .Wait(15)
            .FollowGameCursor()
            .Key(SDL_SCANCODE_ESCAPE)
            .Wait(2)
            .Then([shown] { *shown = std::make_unique<shown_text::CShownText>(); })
            .Then(
                [shown, &level]
                {
                    CGameMap* map = FindGameMap();
                    ASSERT_NE(map, nullptr);
                    ASSERT_TRUE(map->IsMenuShown());
                    const std::unique_ptr<SScriptGlobal> goal = LevelGlobal("sGoal");
                    ASSERT_TRUE(goal && GoalShown()) << "the goal is gone before the menu opened";
                    const std::vector<shown_text::SShownBlock> blocks = (*shown)->Blocks();
                    shown->reset();
                    int lines = 0;
                    for (const auto& child : CGameMapTestAccess(map).MenuRoot()->GetChildren())
                    {
                        if (!child->m_visible || child->m_caption.empty())
                        {
                            continue;
                        }
                        ++lines;
                        const CRect line(static_cast<float>(child->m_x), static_cast<float>(child->m_y),
                                         static_cast<float>(child->m_x + child->m_width),
                                         static_cast<float>(child->m_y + child->m_height));
                        std::vector<std::wstring> read;
                        std::string drawn;
                        for (const shown_text::SShownBlock& block : blocks)
                        {
                            if (block.OnOverlay() && Overlap(block.OnScreen(), line))
                            {
                                const std::vector<std::wstring> words = block.Words();
                                read.insert(read.end(), words.begin(), words.end());
                                drawn += "\n  \"" + block.Shown() + "\"";
                            }
                        }
                        EXPECT_EQ(shown_text::Joined(read), shown_text::Joined(shown_text::Words(child->m_caption)))
                            << "the menu's line \"" << WideToNarrow(child->m_caption)
                            << "\" reads, drawn there:" << drawn;
                    }
                    EXPECT_GE(lines, 4);
                    // The goal still reads, whole, where the level draws it.
                    const std::vector<std::wstring> expected =
                        shown_text::ExpectedWords(goal->text, shown_text::ReadMapTexts(".", level.map));
                    bool goalRead = false;
                    for (const shown_text::SShownBlock& block : blocks)
                    {
                        goalRead = goalRead || (block.OnOverlay() && block.Words() == expected);
                    }
                    EXPECT_TRUE(goalRead) << "the goal is to read \"" << shown_text::Joined(expected) << "\"";
                })
            .ClickOn([] { return CGameMapTestAccess(FindGameMap()).ContinueButton(); })
            .Then([] { EXPECT_FALSE(FindGameMap()->IsMenuShown()); });
        EXPECT_GT(run.Run(), 0);
        ClearCampaign();
    }
}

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
