// The program started headless as the player starts it: start-up, the loader, the title screen.
#include "core/app/Config.h"
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/input/ActionBindings.h"
#include "core/render/Renderer.h"
#include "platform/DisplayModes.h"
#include "platform/MessageBox.h"
#include "platform/Png.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <algorithm>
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
    bool titlePresent;
};

// Drawn after everything else: reads back the centre of the frame the title screen drew, then quits
// after s_quitAfter seconds.
class CStartupProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CStartupProbe() { m_drawOrder = 2000000000; }

    void Update() override
    {
        m_seconds += g_DeltaTime;
        if (m_seconds > s_quitAfter && g_GameApp)
        {
            g_GameApp->Quit();
        }
    }

    void Draw() override
    {
        std::vector<uint32_t> pixel;
        g_Renderer->FlushStates();
        const SPresentParams& backBuffer = g_Renderer->GetActivePresentation();
        g_Renderer->GetDevice().ReadPixels(static_cast<int>(backBuffer.backBufferWidth / 2),
                                           static_cast<int>(backBuffer.backBufferHeight / 2), 1, 1, pixel);
        s_samples.push_back({m_seconds, pixel.empty() ? 0u : pixel[0],
                             g_EntityManager->FindByType("_einput") != nullptr,
                             g_EntityManager->FindByType("title_scr") != nullptr});
    }

    float m_seconds = 0.0f;
    static float s_quitAfter;
    static std::vector<SProbeSample> s_samples;
};

float CStartupProbe::s_quitAfter = 6.0f;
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

// The game's content the start and the title screen read, copied into the current folder.
void CopyStartContent()
{
    for (const char* folder : {"engine", "gui", "text", "shaders", "other", "music", "mpacks"})
    {
        std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
    }
}

// The colour at the centre of the title's splash image.
uint32_t SplashCentre()
{
    plat::PngImage splash;
    const std::string bytes = testing_support::ReadFileText("gui/splash.png");
    if (!plat::DecodePng(bytes.data(), bytes.size(), splash))
    {
        ADD_FAILURE() << "gui/splash.png does not decode";
        return 0;
    }
    const size_t centre = (static_cast<size_t>(splash.height / 2) * splash.width + splash.width / 2) * 4;
    return 0xFF000000u | (uint32_t{splash.bgra[centre + 2]} << 16) | (uint32_t{splash.bgra[centre + 1]} << 8) |
           splash.bgra[centre];
}

// What a start from a settings file shows, 1.5 s in (the title's splash fully in).
struct SStartSeen
{
    std::vector<plat::MessageBoxRequest> boxes;
    int windowWidth = 0;
    int windowHeight = 0;
    SPresentParams backBuffer;
    int32_t jumpKey = -1;
    bool title = false;
    bool splashShown = false;
    std::string config; // config.cfg afterwards
    std::string log;
};

// Starts the game in a fresh folder with the game's content and config.cfg holding the bytes.
SStartSeen StartWithSettings(const std::string& config)
{
    SStartSeen seen;
    testing_support::ScopedTempDir dir;
    CopyStartContent();
    testing_support::WriteFileText("config.cfg", config);
    plat::SetMessageBoxHook(
        [&seen](const plat::MessageBoxRequest& request)
        {
            seen.boxes.push_back(request);
            return plat::MessageAnswer::Ok;
        });
    CStartupProbe::s_samples.clear();
    CStartupProbe::s_quitAfter = 1.5f;
    CStepClock clock;
    SGameAppSetup setup;
    setup.clock = &clock;
    {
        CGameApp app(nullptr, setup);
        g_EntityManager->Create("test_startup_probe", nullptr);
        SDL_GetWindowSize(static_cast<SDL_Window*>(app.GetWindowHandle()), &seen.windowWidth, &seen.windowHeight);
        app.Run();
        seen.backBuffer = g_Renderer->GetActivePresentation();
        if (g_ActionBindings)
        {
            seen.jumpKey = (*g_ActionBindings)[static_cast<size_t>(g_ActJump)].key;
        }
    }
    plat::SetMessageBoxHook(nullptr);
    if (!CStartupProbe::s_samples.empty())
    {
        seen.title = CStartupProbe::s_samples.back().titlePresent;
        seen.splashShown = NearRgb(CStartupProbe::s_samples.back().centre, SplashCentre(), 3);
    }
    seen.config = testing_support::ReadFileText("config.cfg");
    seen.log = testing_support::ReadFileText("last_run.log");
    return seen;
}

// The largest size the display has: its desktop or a listed mode.
SDisplaySettings LargestDisplaySize()
{
    SDisplaySettings largest;
    const plat::DisplayMode desktop = plat::DesktopDisplayMode();
    largest.width = desktop.width;
    largest.height = desktop.height;
    for (const plat::DisplayMode& mode : plat::ListDisplayModes())
    {
        largest.width = std::max(largest.width, mode.width);
        largest.height = std::max(largest.height, mode.height);
    }
    return largest;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}
} // namespace

TEST(GameStartup, TitleScreenFadesInTheSplashAfterAnOrderlyStart)
{
    testing_support::ScopedTempDir dir;
    CopyStartContent();
    const uint32_t splashCentre = SplashCentre();

    CStartupProbe::s_samples.clear();
    CStartupProbe::s_quitAfter = 6.0f;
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

// A window size or refresh rate the display cannot take falls back to its default: the start still
// reaches the title in a window of the size it says, a box names each setting that fell back, and the
// file afterwards holds only what the display takes, so the next start is clean.
TEST(GameStartup, DisplaySettingsTheDisplayCannotTakeFallBackAndAreNamed)
{
    const SDisplaySettings largest = LargestDisplaySize();
    const std::string widest = std::to_string(largest.width);
    const std::string tallest = std::to_string(largest.height);
    const std::string beyond = std::to_string(largest.width + 1);

    struct Case
    {
        std::string settings; // the [Renderer] keys besides "Fullscreen=0"
        int width;
        int height;
        std::vector<std::wstring> named; // the settings the box names; none: no box
        std::vector<std::string> afterwards;
    };

    const std::vector<Case> cases = {
        {"Width=100000\n", 640, 480, {L"Width=100000"}, {"Width=640\n", "Height=480\n"}},
        {"Width=0\n", 640, 480, {L"Width=0"}, {"Width=640\n"}},
        {"Width=nan\n", 640, 480, {L"Width=nan"}, {"Width=640\n"}},
        {"Width=-480\n", 640, 480, {L"Width=-480"}, {"Width=640\n"}},
        {"Width=16\n", 640, 480, {L"Width=16"}, {"Width=640\n"}},
        {"Width=800\nHeight=100000\n", 640, 480, {L"Height=100000"}, {"Width=640\n", "Height=480\n"}},
        {"Width=" + beyond + "\nHeight=600\n", 640, 480, {L"Width=" + NarrowToWide(beyond)}, {"Width=640\n"}},
        {"Width=" + widest + "\nHeight=" + tallest + "\n",
         largest.width,
         largest.height,
         {},
         {"Width=" + widest + "\n", "Height=" + tallest + "\n"}},
        {"Width=800\nHeight=600\nRefreshRate=1e14\n",
         800,
         600,
         {L"RefreshRate=1e14"},
         {"Width=800\n", "Height=600\n", "RefreshRate=60\n"}},
        {"RefreshRate=100000000000000\n", 640, 480, {L"RefreshRate=100000000000000"}, {"RefreshRate=60\n"}},
        {"RefreshRate=-60\nWidth=0\n", 640, 480, {L"Width=0", L"RefreshRate=-60"}, {"RefreshRate=60\n"}},
        {"RefreshRate=0\n", 640, 480, {}, {"RefreshRate=0\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        const SStartSeen seen = StartWithSettings("[Renderer]\nFullscreen=0\n" + c.settings);
        EXPECT_TRUE(seen.title);
        EXPECT_TRUE(seen.splashShown);
        EXPECT_EQ(seen.windowWidth, c.width);
        EXPECT_EQ(seen.windowHeight, c.height);
        EXPECT_EQ(seen.backBuffer.backBufferWidth, static_cast<uint32_t>(c.width));
        EXPECT_EQ(seen.backBuffer.backBufferHeight, static_cast<uint32_t>(c.height));
        if (c.named.empty())
        {
            EXPECT_TRUE(seen.boxes.empty()) << WideToNarrow(seen.boxes.front().text);
        }
        else
        {
            ASSERT_EQ(seen.boxes.size(), 1u);
            const std::wstring& text = seen.boxes.front().text;
            EXPECT_EQ(seen.boxes.front().caption, L"Settings");
            EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), static_cast<long>(c.named.size()) + 1)
                << WideToNarrow(text);
            for (const std::wstring& setting : c.named)
            {
                EXPECT_NE(text.find(L"\n" + setting + L" "), std::wstring::npos) << WideToNarrow(text);
            }
        }
        for (const std::string& line : c.afterwards)
        {
            EXPECT_NE(seen.config.find(line), std::string::npos) << line << seen.config;
        }
        // What was written back is what the display takes.
        const plat::CIniText written(seen.config);
        SDisplaySettings next{ConfigReadInt(written, L"Renderer", L"Width"),
                              ConfigReadInt(written, L"Renderer", L"Height"),
                              ConfigReadInt(written, L"Renderer", L"RefreshRate")};
        EXPECT_TRUE(RefuseDisplaySettings(next, plat::ListDisplayModes(), plat::DesktopDisplayMode()).empty())
            << seen.config;
    }
}

// A settings file as editors and accidents shape it: headed by a UTF-8 byte-order mark, its first
// section still counts (no full screen the file turned off, no action key bound anew beside the
// file's); one too large to be a settings file is left as it is, logged, and the start takes the
// defaults and says so in a box.
TEST(GameStartup, SettingsFilesHeadedByAMarkOrTooLargeStartAsTheyShould)
{
    std::string oversized = "[Renderer]\nWidth=800\nHeight=600\nFullscreen=0\n[Controls]\n$ACT_JUMP=44\n";
    while (oversized.size() <= kConfigMaxBytes)
    {
        oversized += "; " + std::string(97, '-') + "\n";
    }

    struct Case
    {
        const char* name;
        std::string config;
        uint32_t width;
        uint32_t height;
        bool windowed;
        int32_t jumpKey;
    };

    const Case cases[] = {
        {"mark, display first",
         "\xEF\xBB\xBF[Renderer]\r\nWidth=800\r\nHeight=600\r\nFullscreen=0\r\n[Controls]\r\n$ACT_JUMP=44\r\n", 800,
         600, true, 44},
        {"mark, controls first", "\xEF\xBB\xBF[Controls]\r\n$ACT_JUMP=44\r\n[Renderer]\r\nFullscreen=0\r\n", 640, 480,
         true, 44},
        {"too large", oversized, 640, 480, false, 57},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SStartSeen seen = StartWithSettings(c.config);
        EXPECT_TRUE(seen.title);
        EXPECT_TRUE(seen.splashShown);
        EXPECT_EQ(seen.backBuffer.backBufferWidth, c.width);
        EXPECT_EQ(seen.backBuffer.backBufferHeight, c.height);
        EXPECT_EQ(seen.backBuffer.windowed != 0, c.windowed);
        EXPECT_EQ(seen.jumpKey, c.jumpKey);
        if (c.config.size() > kConfigMaxBytes)
        {
            ASSERT_EQ(seen.boxes.size(), 1u);
            EXPECT_NE(seen.boxes.front().text.find(L"The game runs on its default settings"), std::wstring::npos)
                << WideToNarrow(seen.boxes.front().text);
            EXPECT_EQ(seen.config, c.config);
            EXPECT_NE(seen.log.find("CFG: config.cfg is " + std::to_string(c.config.size()) + " bytes"),
                      std::string::npos);
            continue;
        }
        EXPECT_TRUE(seen.boxes.empty());
        EXPECT_EQ(seen.config.substr(0, 3), "\xEF\xBB\xBF");
        for (const char* section : {"[Renderer]", "[Controls]", "$ACT_JUMP="})
        {
            EXPECT_EQ(Count(seen.config, section), 1u) << section << "\n" << seen.config;
        }
        EXPECT_NE(seen.config.find("$ACT_JUMP=44\n"), std::string::npos) << seen.config;
        EXPECT_NE(seen.config.find("Fullscreen=0\n"), std::string::npos) << seen.config;
    }
}
