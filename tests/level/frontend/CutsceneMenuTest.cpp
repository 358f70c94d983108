// The in-game menu opened with Escape while a cutscene plays, in the real program from its title
// screen: under the menu the level and its cutscene stand still (also in a frame drawn between two
// steps), the menu's arrow shows where the mouse points, "Continue" goes back to the cutscene where
// it stood, and "Quit game" leads to the main menu, each at its first click. Both ways a cutscene
// plays: Rooftops' intro started by its level, and the same script tried in the cutscene editor.
#include "characters/cutscene/Cutscene.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"
#include "tools/cutsceneedit/CutsceneEditor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using menu_test::CMenuRun;
using menu_test::Menu;
using route_test::ByCaption;

// The intro's camera pans from 3 s to 5 s: the menu is opened half way, so that a cutscene that went
// on under it would move the picture.
constexpr float kPauseAfter = 3.5f;
// The height of the cutscene's black bars over the top and the bottom of the screen.
constexpr int kBar = 60;

CGameMap* Map()
{
    return g_EntityManager ? static_cast<CGameMap*>(g_EntityManager->FindByType("game_map")) : nullptr;
}

// The level's own intro.
CCutscene* Intro()
{
    return g_EntityManager ? dynamic_cast<CCutscene*>(g_EntityManager->FindByName("intro")) : nullptr;
}

// The cutscene the editor tries.
CCutscene* Tried()
{
    auto* editor =
        g_EntityManager ? dynamic_cast<CCutsceneEditor*>(g_EntityManager->FindByType("csc_editor")) : nullptr;
    return editor ? editor->GetCutscene() : nullptr;
}

// The pixels of two frames that differ inside and outside the box of the arrow's size around a point.
struct SDifference
{
    int inside = 0;
    int outside = 0;
};

SDifference DifferenceAround(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, CVec2 at, CVec2 also)
{
    const auto near = [](int x, int y, CVec2 p)
    { return std::abs(static_cast<float>(x) - p.x) <= 18.0f && std::abs(static_cast<float>(y) - p.y) <= 18.0f; };
    SDifference d;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const size_t i = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            if (a.at(i) == b.at(i))
            {
                continue;
            }
            if (near(x, y, at))
            {
                ++d.inside;
            }
            else if (!near(x, y, also))
            {
                ++d.outside;
            }
        }
    }
    return d;
}

// Whether the frame shows the cutscene's bars: every pixel of both is black.
bool BarsShown(const std::vector<uint32_t>& frame)
{
    for (int y : {0, kBar / 2, kBar - 1, 479 - kBar + 1, 479 - kBar / 2, 479})
    {
        for (int x = 0; x < 640; x += 8)
        {
            if ((frame.at(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) & 0xFFFFFFu) != 0)
            {
                return false;
            }
        }
    }
    return true;
}

struct SWay
{
    const char* name;
    /// From the main menu's game page to the cutscene playing.
    std::function<void(CMenuRun&)> start;
    std::function<CCutscene*()> cutscene;
};

class CutsceneMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearCampaign();
        plat::SetFileDialogHandler(
            [this](const plat::FileDialogRequest&) -> std::optional<std::wstring>
            {
                if (m_answers.empty())
                {
                    return std::nullopt;
                }
                const std::wstring answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            });
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_messages.push_back(WideToNarrow(request.caption + L"|" + request.text));
                return plat::MessageAnswer::Ok;
            });
    }

    void TearDown() override
    {
        plat::SetFileDialogHandler({});
        plat::SetMessageBoxHook({});
        ClearCampaign();
    }

    testing_support::ScopedTempDir m_dir;
    std::deque<std::wstring> m_answers;
    std::vector<std::string> m_messages;
};
} // namespace

TEST_F(CutsceneMenuTest, UnderTheMenuACutsceneStandsStillAndEachButtonDoesWhatItSaysAtTheFirstClick)
{
    route_test::PrepareLevelFolder();
    fs::create_directories("profile");
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"default")), "0");
    const SWay ways[] = {
        {"Rooftops' intro",
         [](CMenuRun& run)
         {
             run.ClickOn([] { return ByCaption(CMainMenuTestAccess(Menu()).PackRows(), L"Main campaign"); })
                 .ClickOn([] { return ByCaption(CMainMenuTestAccess(Menu()).MissionRows(), L"Rooftops"); })
                 .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); });
         },
         Intro},
        {"the cutscene editor",
         [this](CMenuRun& run)
         {
             m_answers = {(m_dir.Path() / "maps/mission1.gcm").wstring(),
                          (m_dir.Path() / "maps/mission1_intro.csc").wstring()};
             // The level's own intro plays first; the editor's copy of it is started with Enter.
             run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameBackButton(); })
                 .ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
                 .ClickOn([] { return CMainMenuTestAccess(Menu()).CutsceneEditorButton(); })
                 .Until([] { return Intro() && Intro()->IsPlaying(); })
                 .Until([] { return !Intro()->IsPlaying(); })
                 .Key(SDL_SCANCODE_RETURN);
         },
         Tried},
    };
    for (const SWay& way : ways)
    {
        SCOPED_TRACE(way.name);
        float pausedAt = 0.0f;
        std::vector<uint32_t> paused;
        CVec2 pointer;
        CMenuRun run;
        route_test::ToGamePage(run);
        way.start(run);
        run.Until(
               [&way]
               {
                   const CCutscene* cutscene = way.cutscene();
                   return cutscene && cutscene->IsPlaying() && cutscene->GetTime() > kPauseAfter;
               })
            .FollowGameCursor()
            .Key(SDL_SCANCODE_ESCAPE)
            .Screenshot()
            .Then(
                [&way, &pausedAt, &paused]
                {
                    ASSERT_TRUE(Map()->IsMenuShown());
                    pausedAt = way.cutscene()->GetTime();
                    paused = CMenuRun::Pixels();
                })
            .Wait(15)
            .Screenshot()
            .Then(
                [&way, &pausedAt, &paused]
                {
                    ASSERT_TRUE(way.cutscene()->IsPlaying());
                    EXPECT_EQ(way.cutscene()->GetTime(), pausedAt);
                    EXPECT_TRUE(CMenuRun::Pixels() == paused) << "the picture moved under the menu";
                })
            // From here on one step a frame, each frame drawn half a step past its step, as a real
            // clock seldom lands on a step (two steps a frame already reach the frame-time cap).
            .Then(
                [&run]
                {
                    run.SetStepsPerFrame(1);
                    run.Sleep(0.5 / 30.0);
                })
            .Screenshot()
            .Then(
                [&paused, &pointer]
                {
                    EXPECT_TRUE(CMenuRun::Pixels() == paused) << "the picture moves between steps under the menu";
                    pointer = g_Input->GetVirtualCursor();
                })
            .MoveTo(100.0f, 160.0f)
            .Screenshot()
            .Then(
                [&paused, &pointer]
                {
                    const SDifference d =
                        DifferenceAround(CMenuRun::Pixels(), paused, g_Input->GetVirtualCursor(), pointer);
                    EXPECT_GT(d.inside, 50) << "no arrow where the mouse points";
                    EXPECT_EQ(d.outside, 0) << "the picture moved with the mouse";
                })
            .ClickOn([] { return CGameMapTestAccess(Map()).ContinueButton(); })
            .Screenshot()
            .Then(
                [&way, &pausedAt]
                {
                    EXPECT_FALSE(Map()->IsMenuShown());
                    ASSERT_TRUE(way.cutscene()->IsPlaying()) << "\"Continue\" skipped the cutscene";
                    EXPECT_GT(way.cutscene()->GetTime(), pausedAt);
                    EXPECT_LT(way.cutscene()->GetTime(), pausedAt + 0.5f);
                    EXPECT_TRUE(BarsShown(CMenuRun::Pixels()));
                })
            .Key(SDL_SCANCODE_ESCAPE)
            .ClickOn([] { return CGameMapTestAccess(Map()).QuitButton(); })
            .Wait(3)
            .Then(
                [this]
                {
                    EXPECT_EQ(Map(), nullptr) << "\"Quit game\" left the level running";
                    EXPECT_NE(Menu(), nullptr);
                    EXPECT_EQ(m_messages, std::vector<std::string>{});
                });
        EXPECT_GT(run.Run(), 0);
        ClearCampaign();
    }
    EXPECT_TRUE(m_answers.empty());
}
