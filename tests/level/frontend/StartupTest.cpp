// The program started headless as the player starts it: start-up, the loader, the title screen.
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/render/Renderer.h"
#include "platform/Png.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Advances one fixed step per frame, so game time follows the frame count exactly.
class CStepClock : public CFrameClock
{
public:
    double GetTimeSeconds() override
    {
        m_now += 1.0 / 30.0;
        return m_now;
    }

    void Sleep(double seconds) override { m_now += seconds; }

private:
    double m_now = 0.0;
};

struct SProbeSample
{
    float seconds;
    uint32_t centre;
    bool inputPresent;
};

// Drawn after everything else: reads back the frame the title screen drew, then quits after 6 s.
class CStartupProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CStartupProbe() { m_drawOrder = 2000000000; }

    void Update() override
    {
        m_seconds += g_DeltaTime;
        if (m_seconds > 6.0f && g_GameApp)
        {
            g_GameApp->Quit();
        }
    }

    void Draw() override
    {
        std::vector<uint32_t> pixel;
        g_Renderer->FlushStates();
        g_Renderer->GetDevice().ReadPixels(320, 240, 1, 1, pixel);
        s_samples.push_back({m_seconds, pixel.empty() ? 0u : pixel[0],
                             g_EntityManager->FindByType("_einput") != nullptr});
    }

    float m_seconds = 0.0f;
    static std::vector<SProbeSample> s_samples;
};

std::vector<SProbeSample> CStartupProbe::s_samples;
REGISTER_ENTITY_TYPE(CStartupProbe, "test_startup_probe");

bool NearRgb(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
    {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance)
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST(GameStartup, TitleScreenFadesInTheSplashAfterAnOrderlyStart)
{
    testing_support::ScopedTempDir dir;
    for (const char* folder : {"engine", "gui", "text", "shaders", "other", "music", "mpacks"})
    {
        std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
    }
    plat::PngImage splash;
    {
        const std::string bytes = testing_support::ReadFileText("gui/splash.png");
        ASSERT_TRUE(plat::DecodePng(bytes.data(), bytes.size(), splash));
    }
    const size_t centre = (static_cast<size_t>(splash.height / 2) * splash.width + splash.width / 2) * 4;
    const uint32_t splashCentre = 0xFF000000u | (uint32_t{splash.bgra[centre + 2]} << 16) |
                                  (uint32_t{splash.bgra[centre + 1]} << 8) | splash.bgra[centre];

    CStartupProbe::s_samples.clear();
    CStepClock clock;
    SGameAppSetup setup;
    setup.clock = &clock;
    {
        CGameApp app(nullptr, setup);
        ASSERT_NE(g_EntityManager->Create("test_startup_probe", nullptr), nullptr);
        app.Run();
    }

    ASSERT_GT(CStartupProbe::s_samples.size(), 150u);
    // The first frame is black: the splash starts fully transparent.
    EXPECT_TRUE(NearRgb(CStartupProbe::s_samples.front().centre, 0xFF000000, 12));
    int fullFrames = 0;
    for (const auto& sample : CStartupProbe::s_samples)
    {
        EXPECT_TRUE(sample.inputPresent);
        if (sample.seconds > 1.2f && sample.seconds < 3.8f)
        {
            EXPECT_TRUE(NearRgb(sample.centre, splashCentre, 3)) << sample.seconds << " " << std::hex << sample.centre;
            ++fullFrames;
        }
    }
    EXPECT_GT(fullFrames, 60);

    // The log shows the phases in order, and the title screen handed over to the main menu.
    const std::string log = testing_support::ReadFileText("last_run.log");
    const char* phases[] = {"R: Renderer initialized", "RM: Loaded font", "RM: Loaded texture, gui/splash.png",
                            "RM: Loaded texture, other/cursor.png", "RM: Loaded texture, gui/logo_menu.png",
                            "PHY: 0 unfreed bodies"};
    size_t at = 0;
    for (const char* phase : phases)
    {
        const size_t found = log.find(phase, at);
        ASSERT_NE(found, std::string::npos) << phase << "\n" << log;
        at = found;
    }

    // config.cfg holds every renderer, sound and action key.
    const std::string config = testing_support::ReadFileText("config.cfg");
    const char* keys[] = {"Width=",        "Height=",      "RefreshRate=", "Fullscreen=",  "Use32Bit=",
                          "VSync=",        "Brightness=",  "Contrast=",    "Gamma=",       "MasterVolume=",
                          "MusicVolume=",  "SoundVolume=", "VoiceVolume=", "$ACT_MOVE_LF=", "$ACT_CHOOSE_WP5="};
    for (const char* key : keys)
    {
        EXPECT_NE(config.find(key), std::string::npos) << key;
    }
}
