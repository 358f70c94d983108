// The test map's cutscene in the real program, run headless: the level script starts it, the frame
// shows the two bars, the level through the cutscene's camera and the civilian's speech above its
// head, and a key after the first second ends it with every command run.
#include "characters/actors/CsChar.h"
#include "characters/anim/CharBody.h"
#include "characters/cutscene/Cutscene.h"
#include "core/entity/EntityManager.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptEngine.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/LevelScript.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

using menu_test::CMenuRun;
using menu_test::Menu;

namespace
{
CCutscene* TestCutscene()
{
    return g_EntityManager ? dynamic_cast<CCutscene*>(g_EntityManager->FindByName("cs_test")) : nullptr;
}

double ScriptGlobal(const char* name)
{
    auto* script = g_EntityManager ? static_cast<CLevelScript*>(g_EntityManager->FindByType("level_script")) : nullptr;
    if (script && script->GetEngine())
    {
        for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
        {
            if (global.name == name)
            {
                return global.number;
            }
        }
    }
    return -1.0;
}

class CutsceneRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearCampaign();
        menu_test::PrepareGameFolder();
        for (const char* folder : {"maps", "textures", "anim", "sound", "player"})
        {
            std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
        }
        const std::wstring map = (m_dir.Path() / "maps/test/cutscene.gcm").wstring();
        plat::SetFileDialogHandler([map](const plat::FileDialogRequest&) -> std::optional<std::wstring> { return map; });
        plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    }

    void TearDown() override
    {
        plat::SetFileDialogHandler({});
        plat::SetMessageBoxHook({});
        ClearCampaign();
    }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};
} // namespace

TEST_F(CutsceneRunTest, TheLevelScriptStartsItItDrawsBarsCameraAndSpeechAndAKeySkipsIt)
{
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).CustomMapButton(); })
        .Wait(3)
        .Then(
            []
            {
                ASSERT_NE(TestCutscene(), nullptr);
                EXPECT_TRUE(TestCutscene()->IsPlaying());
                ASSERT_NE(FindGameMap(), nullptr);
                EXPECT_TRUE(FindGameMap()->IsCutsceneActive());
            });
    // To 5.8 s, when the civilian speaks (from 5.5 s) and the camera holds its key of 2 s.
    m_run.Wait(170).Then([] { ASSERT_GT(TestCutscene()->GetTime(), 5.6f); });
    m_run.Screenshot().Wait(1).Then(
        []
        {
            CCutscene* cutscene = TestCutscene();
            ASSERT_NE(cutscene, nullptr);
            ASSERT_LT(cutscene->GetTime(), 6.0f);
            // The level is drawn through the path's camera gliding from its key of 2 s (centre (340, 210),
            // 480 x 360, turned 4 degrees) to its last one (the whole screen, upright).
            const SCamera& camera = cutscene->GetCamera();
            EXPECT_GT(camera.centreX, 320.0f);
            EXPECT_LT(camera.centreX, 340.0f);
            EXPECT_GT(camera.viewWidth, 480.0f);
            EXPECT_LT(camera.viewWidth, 640.0f);
            EXPECT_GT(camera.upX, 0.0f);
            EXPECT_LT(camera.upX, std::sin(4.0f * 3.14159265f / 180.0f));

            // The bars over the top and the bottom of the screen.
            for (int y : {2, 30, 57, 423, 450, 477})
            {
                for (int x : {100, 320, 540})
                {
                    EXPECT_EQ(CMenuRun::Pixel(x, y) & 0xFFFFFFu, 0u) << x << "," << y;
                }
            }
            // The civilian's speech in its colour, over its head as the camera shows it.
            auto* civilian = dynamic_cast<CHCsChar*>(g_EntityManager->FindByName("cs_civ"));
            ASSERT_NE(civilian, nullptr);
            const b2Vec2 head = civilian->GetBody()->GetLimb(kLimbHead)->GetPosition();
            // Where the camera shows the point 8 pixels above the head's centre.
            const float dx = head.x * 20.0f - camera.centreX;
            const float dy = head.y * 20.0f - 8.0f - camera.centreY;
            const float headX = (dx * -camera.upY + dy * camera.upX) * 640.0f / camera.viewWidth + 320.0f;
            const float headY = -(dx * camera.upX + dy * camera.upY) * 480.0f / camera.viewHeight + 240.0f;
            int left = 640;
            int right = -1;
            int bottom = -1;
            for (int y = 60; y < 420; ++y)
            {
                for (int x = 0; x < 640; ++x)
                {
                    if (render_test::Near(CMenuRun::Pixel(x, y), kCutsceneSpeechColour, 4))
                    {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            ASSERT_GE(right, 0) << "no speech drawn";
            EXPECT_NEAR((left + right) * 0.5f, headX, 24.0f);
            EXPECT_NEAR(static_cast<float>(bottom), headY, 24.0f);
        });
    // A key: the rest runs at once, the level script's function among it, and the cutscene ends.
    m_run.Key(SDL_SCANCODE_SPACE).Then(
        []
        {
            ASSERT_NE(TestCutscene(), nullptr);
            EXPECT_FALSE(TestCutscene()->IsPlaying());
            EXPECT_EQ(ScriptGlobal("iCutsceneShots"), 1.0);
            EXPECT_FALSE(FindGameMap()->IsCutsceneActive());
            auto* civilian = dynamic_cast<CHCsChar*>(g_EntityManager->FindByName("cs_civ"));
            ASSERT_NE(civilian, nullptr);
            EXPECT_FALSE(civilian->scripted);
        });
    m_run.Run();
}
