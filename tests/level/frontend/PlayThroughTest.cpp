// The shipped levels as a person starts them: the real program from its title screen, the main
// menu's game page, the pack and the mission chosen by their captions and "Start game" (or
// "Tutorial"), two fixed steps a drawn frame; and the routes that play them, as data.
#include "characters/actors/Character.h"
#include "characters/actors/Player.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "core/gui/GuiWidget.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/Light.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <SDL.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using menu_test::CMenuRun;
using menu_test::Menu;
using route_test::ByCaption;
using route_test::PrepareLevelFolder;
using route_test::ToGamePage;

CGameMap* Map()
{
    return g_EntityManager ? static_cast<CGameMap*>(g_EntityManager->FindByType("game_map")) : nullptr;
}

class PlayThroughTest : public ::testing::Test
{
protected:
    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};
} // namespace

TEST(RouteFormat, ReadsStepsAndRefusesWhatDoesNotRead)
{
    using route_test::ERouteCondition;
    std::vector<route_test::SRouteStep> steps;
    std::string error;
    ASSERT_TRUE(route_test::ParseRoute("# the start\n"
                                       "right until x> 330 within 6\n"
                                       "\n"
                                       "right jump until x> 420 within 3   # over the crate\n"
                                       "up until ladder within 4\n"
                                       "fire 1296 350 crouch until time within 1.5\n"
                                       "nothing until mission 1 within 2\n"
                                       "left until x< -20.5 within 1\n"
                                       "down until y> 600 within 1\n"
                                       "use until y< 100 within 1\n"
                                       "weapon2 until time within 0.2\n"
                                       "left dodge until lying within 1\n"
                                       "jump until standing within 2\n",
                                       steps, error))
        << error;
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps[0].hold, (std::vector<std::string>{"right"}));
    EXPECT_EQ(steps[0].condition, ERouteCondition::XAbove);
    EXPECT_EQ(steps[0].value, 330.0f);
    EXPECT_EQ(steps[0].seconds, 6.0f);
    EXPECT_EQ(steps[1].hold, (std::vector<std::string>{"right", "jump"}));
    EXPECT_EQ(steps[1].line, 4);
    EXPECT_EQ(steps[2].condition, ERouteCondition::OnLadder);
    EXPECT_EQ(steps[3].hold, (std::vector<std::string>{"fire", "crouch"}));
    EXPECT_EQ(steps[3].aim, CVec2(1296.0f, 350.0f));
    EXPECT_EQ(steps[3].condition, ERouteCondition::Time);
    EXPECT_EQ(steps[3].seconds, 1.5f);
    EXPECT_TRUE(steps[4].hold.empty());
    EXPECT_EQ(steps[4].condition, ERouteCondition::Mission);
    EXPECT_EQ(steps[4].value, 1.0f);
    EXPECT_EQ(steps[5].condition, ERouteCondition::XBelow);
    EXPECT_EQ(steps[5].value, -20.5f);
    EXPECT_EQ(steps[6].condition, ERouteCondition::YAbove);
    EXPECT_EQ(steps[7].condition, ERouteCondition::YBelow);
    EXPECT_EQ(steps[8].hold, (std::vector<std::string>{"weapon2"}));
    EXPECT_EQ(steps[9].hold, (std::vector<std::string>{"left", "dodge"}));
    EXPECT_EQ(steps[9].condition, ERouteCondition::Lying);
    EXPECT_EQ(steps[10].condition, ERouteCondition::Standing);

    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case refused[] = {
        {"", "no step"},
        {"# only a comment\n", "no step"},
        {"walk until x> 3 within 1\n", "line 1: unknown action \"walk\""},
        {"weapon6 until time within 1\n", "line 1: unknown action \"weapon6\""},
        {"right left\n", "line 1: no \"until\""},
        {"until x> 3 within 1\n", "line 1: no action"},
        {"right until\n", "line 1: no condition"},
        {"right until x> within 1\n", "line 1: \"x>\" needs a number"},
        {"right until x> 1e40 within 1\n", "line 1: \"x>\" needs a number"},
        {"right until near 3 within 1\n", "line 1: unknown condition \"near\""},
        {"right until x> 3\n", "line 1: no \"within\""},
        {"right until x> 3 within 0\n", "line 1: no \"within\""},
        {"right until x> 3 within 1 more\n", "line 1: \"more\" after the time"},
        {"fire 3 until time within 1\n", "line 1: \"fire\" needs the world point X Y"},
        {"right until time within 1\nleft until x< nan within 1\n", "line 2: \"x<\" needs a number"},
    };
    for (const Case& c : refused)
    {
        std::vector<route_test::SRouteStep> out(1);
        std::string why;
        EXPECT_FALSE(route_test::ParseRoute(c.text, out, why)) << c.text;
        EXPECT_EQ(why.rfind(c.error, 0), 0u) << c.text << " gave " << why;
        EXPECT_TRUE(out.empty()) << c.text;
    }
}

// Each mission of the default pack started from the title screen by its captions, with the pack's
// progress at its index: the mission's map loads with the campaign set to it.
TEST_F(PlayThroughTest, EachMissionStartsFromTheTitleByItsCaptions)
{
    struct Case
    {
        const wchar_t* caption;
        int32_t index;
        const wchar_t* map;
    };
    const Case cases[] = {{L"Rooftops", 0, L"maps/mission1.gcm"}, {L"The Warehouse", 1, L"maps/mission2.gcm"}};
    PrepareLevelFolder();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WideToNarrow(c.caption));
        fs::create_directories("profile");
        testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"default")), std::to_string(c.index));
        CMenuRun run;
        ToGamePage(run)
            .ClickOn([] { return ByCaption(CMainMenuTestAccess(Menu()).PackRows(), L"Main campaign"); })
            .ClickOn([&c] { return ByCaption(CMainMenuTestAccess(Menu()).MissionRows(), c.caption); })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
            .Until([] { return Map() && Map()->IsLoaded(); })
            .Wait(4)
            .Then(
                [&c]
                {
                    EXPECT_EQ(Menu(), nullptr);
                    EXPECT_EQ(Map()->GetPath(), c.map);
                    EXPECT_EQ(g_MissionPackName, L"default");
                    EXPECT_EQ(g_MissionIndex, c.index);
                    EXPECT_EQ(g_MissionCount, 2);
                    EXPECT_EQ(Map()->GetMissionState(), 0);
                });
        EXPECT_GT(run.Run(), 0);
        ClearCampaign();
    }
}

// The tutorial from the title screen: its map loads outside every pack and the profiles stay as
// they were.
TEST_F(PlayThroughTest, TheTutorialStartsFromTheTitleAndLeavesTheProfilesAlone)
{
    PrepareLevelFolder();
    fs::create_directories("profile");
    testing_support::WriteFileText("profile/default", "1");
    ToGamePage(m_run)
        .ClickOn([] { return CMainMenuTestAccess(Menu()).TutorialButton(); })
        .Until([] { return Map() && Map()->IsLoaded(); })
        .Wait(4)
        .Then(
            []
            {
                EXPECT_EQ(Map()->GetPath(), L"maps/tutorial.gcm");
                EXPECT_TRUE(g_MissionPackName.empty());
                EXPECT_EQ(g_MissionIndex, -1);
            });
    EXPECT_GT(m_run.Run(), 0);
    std::vector<std::string> profile;
    for (const auto& entry : fs::directory_iterator("profile"))
    {
        profile.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(profile, (std::vector<std::string>{"default"}));
    EXPECT_EQ(testing_support::ReadFileText("profile/default"), "1");
    ClearCampaign();
}

// The tutorial played from the title screen by its route, through the keys and the mouse of
// config.cfg, to its exit: "mission complete", then after the fade the main menu, with the profiles
// as they were. On the way the grenade is taken, chosen with its slot and thrown.
TEST(PlayThroughTutorial, TheTutorialIsPlayedFromTheTitleToItsExitAndBackToTheMenu)
{
    route_test::SPlayThrough play;
    play.name = "tutorial";
    play.map = L"maps/tutorial.gcm";
    bool taken = false;
    bool chosen = false;
    bool thrown = false;
    play.eachFrame = [&]
    {
        const CHPlayer* player = FindPlayer();
        if (player)
        {
            taken = taken || player->GetWeaponInSlot(3) != nullptr;
            chosen = chosen || (player->GetCurrentSlot() == 4 && player->GetWeaponInSlot(3) != nullptr);
        }
        thrown = thrown || (g_EntityManager && g_EntityManager->FindByType("grenade_exp") != nullptr);
    };
    play.atComplete = []
    {
        // The terminal lit the ladder's lamp (and never put it out).
        const auto* lamp = dynamic_cast<const CLight*>(g_EntityManager->FindByName("lamp_hall"));
        ASSERT_NE(lamp, nullptr);
        EXPECT_TRUE(lamp->IsLit());
        EXPECT_EQ(FindPlayer()->health, 100.0f);
    };
    route_test::PlayThrough(play);
    EXPECT_TRUE(taken) << "the grenade was not taken";
    EXPECT_TRUE(chosen) << "the grenade was not chosen";
    EXPECT_TRUE(thrown) << "no grenade was thrown";
}

// "fire X Y" puts the player's aim on the world point, through the mouse and the player's camera
// (which leans towards the cursor), whether the cursor starts in the middle or far from it.
TEST_F(PlayThroughTest, FireAimsAtTheWorldPoint)
{
    const CVec2 targets[] = {{260.0f, 520.0f}, {20.0f, 600.0f}, {140.0f, 470.0f}, {300.0f, 600.0f}};
    PrepareLevelFolder();
    ToGamePage(m_run)
        .ClickOn([] { return CMainMenuTestAccess(Menu()).TutorialButton(); })
        .Until([] { return Map() && Map()->IsLoaded() && FindPlayer(); })
        .Wait(4);
    std::vector<route_test::SRouteProgress> progress(std::size(targets));
    for (size_t i = 0; i < std::size(targets); ++i)
    {
        route_test::SRouteStep step;
        step.hold = {"fire"};
        step.aim = targets[i];
        step.seconds = 1.5f;
        route_test::AppendRoute(m_run, "aim", {step}, progress[i], route_test::ShotFolder());
        m_run.Then(
            [&targets, i]
            {
                const CVec2 aim = FindPlayer()->GetWorldAimPoint();
                EXPECT_NEAR(aim.x, targets[i].x, 3.0f) << i;
                EXPECT_NEAR(aim.y, targets[i].y, 3.0f) << i;
            });
    }
    m_run.Run();
    for (const route_test::SRouteProgress& p : progress)
    {
        EXPECT_TRUE(p.finished) << p.failure;
    }
    ClearCampaign();
}

// A play-through whose route misses a limit fails naming the level, the step with its line and where
// the player stood, and leaves the frame of that moment in the folder beside ctest's log.
TEST_F(PlayThroughTest, AMissedLimitFailsNamingTheStepAndLeavesTheFrame)
{
    const fs::path route = m_dir.Path() / "missed.route";
    testing_support::WriteFileText(route, "right until x> 330 within 6\n"
                                          "# no wall this far right\n"
                                          "right until x> 9000 within 0.5\n");
    const fs::path shot = fs::path(route_test::ShotFolder()) / "tutorial_missed_step2.png";
    std::error_code ec;
    fs::remove(shot, ec);
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        route_test::SPlayThrough play;
        play.name = "tutorial_missed";
        play.route = route.string();
        play.map = L"maps/tutorial.gcm";
        route_test::PlayThrough(play);
    }
    std::string messages;
    for (int i = 0; i < results.size(); ++i)
    {
        messages += results.GetTestPartResult(i).message();
        messages += "\n";
    }
    EXPECT_NE(messages.find("tutorial_missed: step 2 (line 3) missed its 0.5 s; player at ("), std::string::npos)
        << messages;
    EXPECT_NE(messages.find(shot.string()), std::string::npos) << messages;
    EXPECT_EQ(messages.find("mission complete"), std::string::npos) << "the run ends at the first miss:\n" << messages;
    ASSERT_TRUE(fs::is_regular_file(shot));
    // The frame shows the level, not a blank window.
    const std::vector<uint32_t> pixels = CMenuRun::Pixels();
    ASSERT_EQ(pixels.size(), 640u * 480u);
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 50u);
    fs::remove(shot, ec);
}
