#pragma once
// The fixture of the tests that play a mission of the default pack as a person starts it: the real
// program in a scratch game folder with the game's content, the pack's first two missions unlocked,
// the mission chosen from the title screen through the main menu.

#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class CPackMissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        route_test::PrepareLevelFolder();
        std::filesystem::create_directories("profile");
        testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"default")), "1");
    }

    void TearDown() override { ClearCampaign(); }

    /// From the title screen: the main campaign, the mission by its caption and "Start game", until
    /// the level is loaded and its script has saved the game; then the frames more.
    void StartMission(const std::wstring& caption, int frames)
    {
        route_test::ToGamePage(m_run)
            .ClickOn(
                []
                { return route_test::ByCaption(CMainMenuTestAccess(menu_test::Menu()).PackRows(), L"Main campaign"); })
            .ClickOn([caption]
                     { return route_test::ByCaption(CMainMenuTestAccess(menu_test::Menu()).MissionRows(), caption); })
            .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).StartButton(); })
            .Until(
                []
                {
                    const CGameMap* map = FindGameMap();
                    return map && map->IsLoaded() && map->HasSave();
                })
            .Wait(frames);
    }

    testing_support::ScopedTempDir m_dir;
    menu_test::CMenuRun m_run;
};
