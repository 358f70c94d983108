// The application brings the renderer up with the settings of "config.cfg" and writes them back.
#include "core/app/GameApp.h"
#include "core/render/Renderer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(CRendererInApplication, SettingsAreAppliedAndWrittenBack)
{
    // The settings file is written before the application is built, because the assertions that
    // follow expect the constructor to have already applied it.
    testing_support::ScopedTempDir dir;
    testing_support::WriteFileText("config.cfg", "[Renderer]\nWidth=800\nHeight=600\nFullscreen=0\nGamma=2\n");
    {
        // The inner scope destroys the application before the file is read back; after that,
        // g_Renderer is expected to be null and the settings saved.
        SGameAppSetup setup;
        setup.firstEntity = "";
        CGameApp app(nullptr, setup);
        ASSERT_NE(g_Renderer, nullptr);
        EXPECT_EQ(g_Renderer->GetWidth(), 800u);
        EXPECT_EQ(g_Renderer->GetActivePresentation().backBufferHeight, 600u);
        EXPECT_EQ(g_Renderer->GetActivePresentation().backBufferFormat, kBackBufferX8R8G8B8);
        EXPECT_FLOAT_EQ(g_Renderer->m_gamma, 2.0f);
        // An identity ramp maps 8-bit level 128 to 128 × 257 = 32896, since 65535 / 255 = 257, so
        // a larger value shows the curve lifting mid-tones.
        EXPECT_GT(g_Renderer->GetGammaRamp()[128], 32896); // gamma 2 lifts the middle
        SetDisplayGamma(0.0f, 1.0f, 1.0f);
        // With arguments 0, 1, 1 the ramp is expected to become the identity again, giving exactly
        // 128 × 257.
        EXPECT_EQ(g_Renderer->GetGammaRamp()[128], 32896);
    }
    EXPECT_EQ(g_Renderer, nullptr);
    const std::string config = testing_support::ReadFileText("config.cfg");
    // Use32Bit, VSync, Brightness, Contrast and RefreshRate are not in the input file, so the
    // written file must also hold values the application filled in; RefreshRate is matched by key
    // only.
    for (const char* key : {"Width=800", "Height=600", "Fullscreen=0", "Use32Bit=1", "VSync=0", "Gamma=2",
                            "Brightness=0", "Contrast=1", "RefreshRate="})
    {
        EXPECT_NE(config.find(key), std::string::npos) << key << "\n" << config;
    }
}
