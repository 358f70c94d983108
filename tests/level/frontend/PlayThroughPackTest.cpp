// The default pack played again and again as a person replays it, through the real program from its
// title screen: Rooftops from the main menu, its route, the Warehouse after it, its route, the main
// menu back, and Rooftops started anew. Each start shows the goal once the intro is over, read from
// the screen, and every saved game the levels write is one the game's loads take.
#include "level/campaign/MissionPack.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

TEST(PlayThroughPack, EachStartOfRooftopsShowsItsGoalAfterThePackWasPlayed)
{
    testing_support::ScopedTempDir dir;
    route_test::PrepareLevelFolder();
    std::filesystem::create_directories("profile");
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"default")), "0");

    const route_test::SPlayThrough rooftops = route_test::DefaultPackPlay(0);
    const route_test::SPlayThrough warehouse = route_test::DefaultPackPlay(1);

    constexpr int kStarts = 2;
    auto state = std::make_shared<route_test::SPlayRun>();
    menu_test::CMenuRun run;
    route_test::ToGamePage(run);
    for (int start = 0; start < kStarts; ++start)
    {
        route_test::AppendPlay(run, rooftops, true, state);
        route_test::AppendPlay(run, warehouse, false, state);
        run.ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).GameButton(); });
    }
    run.Run();
    EXPECT_EQ(state->Failures(), "");
    EXPECT_EQ(state->goalsRead, 2 * kStarts);
    // Each level saves at its start and at a checkpoint on the way, and the game took every one.
    EXPECT_GE(state->savesChecked, 4 * kStarts);
    ClearCampaign();
}

