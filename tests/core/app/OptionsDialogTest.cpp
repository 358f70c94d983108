#include "core/app/OptionsDialog.h"

#include "core/app/FrameSource.h"
#include "core/app/GameApp.h"
#include "core/app/WindowMessage.h"
#include "core/input/Input.h"
#include "platform/MessageBox.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;
using plat::DisplayMode;
using Cmd = COptionsDialog::ECommand;

namespace
{
bool Same(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate &&
           a.bitsPerPixel == b.bitsPerPixel;
}

const std::vector<DisplayMode> kSystemModes = {
    {800, 600, 75, 32}, {640, 480, 60, 32}, {640, 480, 85, 32}, {1920, 1080, 144, 32},
    {640, 480, 60, 16}, {640, 480, 72, 16}, {800, 600, 60, 32},
};
const DisplayMode kDesktop{1920, 1080, 144, 32};

COptionsDialog::SSystem FakeSystem(bool* contextMade = nullptr)
{
    COptionsDialog::SSystem system;
    system.listModes = [] { return kSystemModes; };
    system.desktopMode = [] { return kDesktop; };
    system.tryContext = [contextMade](int32_t, int32_t, bool, bool) { return contextMade ? *contextMade : true; };
    return system;
}
} // namespace

TEST(BuildDisplayModeList, AutoRefreshListsEachSizeAndDepthOnceAtDesktopRate)
{
    const auto list = BuildDisplayModeList(kSystemModes, kDesktop, true);
    const std::vector<DisplayMode> expected = {
        {640, 480, 144, 16}, {640, 480, 144, 32}, {800, 600, 144, 32}, {1920, 1080, 144, 32}};
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_TRUE(Same(list[i], expected[i])) << i;
    }
    EXPECT_EQ(DisplayModeLabel(list[0], true), L"640x480x16");
}

TEST(BuildDisplayModeList, WithoutAutoRefreshEveryModeSortedByRate)
{
    const auto list = BuildDisplayModeList(kSystemModes, kDesktop, false);
    const std::vector<DisplayMode> expected = {
        {640, 480, 60, 16}, {640, 480, 72, 16}, {640, 480, 60, 32}, {640, 480, 85, 32},
        {800, 600, 60, 32}, {800, 600, 75, 32}, {1920, 1080, 144, 32}};
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_TRUE(Same(list[i], expected[i])) << i;
    }
    EXPECT_EQ(DisplayModeLabel(list[6], false), L"1920x1080x32 - 144Hz");
    EXPECT_TRUE(BuildDisplayModeList({}, kDesktop, true).empty());
}

TEST(LauncherSettings, MissingFileGetsDefaultsAndSettingsRoundTrip)
{
    ScopedTempDir dir;
    SLauncherSettings read = LauncherReadSettings();
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 480);
    EXPECT_TRUE(read.fullScreen);
    EXPECT_FALSE(read.vsync);
    EXPECT_TRUE(read.use32Bit);
    EXPECT_EQ(read.refreshRate, 60);
    EXPECT_TRUE(read.autoRefreshRate);
    const std::string text = ReadFileText("config.cfg");
    EXPECT_NE(text.find("MusicVolume=0.8"), std::string::npos) << text;
    EXPECT_NE(text.find("[OptWin]"), std::string::npos) << text;

    SLauncherSettings written{1280, 1024, false, true, false, 120, false};
    LauncherWriteSettings(written);
    read = LauncherReadSettings();
    EXPECT_EQ(read.width, 1280);
    EXPECT_EQ(read.height, 1024);
    EXPECT_FALSE(read.fullScreen);
    EXPECT_TRUE(read.vsync);
    EXPECT_FALSE(read.use32Bit);
    EXPECT_EQ(read.refreshRate, 120);
    EXPECT_FALSE(read.autoRefreshRate);
}

TEST(COptionsDialog, SixteenBitModeClearsThirtyTwoBitAndSaveWritesIt)
{
    ScopedTempDir dir;
    COptionsDialog dialog(FakeSystem());
    EXPECT_EQ(dialog.Selection(), -1); // 640x480 at 60 Hz is not listed at the desktop rate
    dialog.SelectItem(0);                // 640x480x16
    EXPECT_FALSE(dialog.Settings().use32Bit);
    EXPECT_EQ(dialog.WidthText(), L"640");
    EXPECT_EQ(dialog.RateText(), L"144"); // three digits fit
    EXPECT_EQ(dialog.Execute(Cmd::SaveSettings), std::nullopt);
    const std::string text = ReadFileText("config.cfg");
    EXPECT_NE(text.find("Use32Bit=0"), std::string::npos) << text;
    EXPECT_NE(text.find("RefreshRate=144"), std::string::npos) << text;
}

TEST(COptionsDialog, NoSelectionChangesNothing)
{
    ScopedTempDir dir;
    COptionsDialog dialog(FakeSystem());
    dialog.SelectItem(-1);
    dialog.SelectItem(99);
    EXPECT_EQ(dialog.Selection(), -1);
    EXPECT_EQ(dialog.WidthText(), L"640");
    EXPECT_TRUE(dialog.Settings().use32Bit);
}

TEST(COptionsDialog, DefaultSettingsKeepAutoRefreshRate)
{
    ScopedTempDir dir;
    COptionsDialog dialog(FakeSystem());
    dialog.Execute(Cmd::ToggleAutoRefreshRate);
    EXPECT_FALSE(dialog.Settings().autoRefreshRate);
    EXPECT_EQ(dialog.Modes().size(), kSystemModes.size());
    EXPECT_EQ(dialog.Selection(), 2); // 640x480x32 at 60 Hz is now listed
    dialog.Execute(Cmd::ToggleFullScreen);
    dialog.Execute(Cmd::ToggleVSync);
    dialog.SetWidthText(L"12345x");
    EXPECT_EQ(dialog.WidthText(), L"1234");
    dialog.Execute(Cmd::DefaultSettings);
    EXPECT_FALSE(dialog.Settings().autoRefreshRate);
    EXPECT_TRUE(dialog.Settings().fullScreen);
    EXPECT_FALSE(dialog.Settings().vsync);
    EXPECT_EQ(dialog.WidthText(), L"640");
    EXPECT_EQ(dialog.HeightText(), L"480");
    EXPECT_EQ(dialog.RateText(), L"60");
}

TEST(COptionsDialog, RunGameWithoutSavingLeavesConfigUnchanged)
{
    ScopedTempDir dir;
    WriteFileText("config.cfg", "[Renderer]\nWidth=800\nHeight=600\n");
    COptionsDialog dialog(FakeSystem());
    const std::string before = ReadFileText("config.cfg");
    dialog.SelectItem(0);
    dialog.Execute(Cmd::Toggle32Bit);
    dialog.Execute(Cmd::UsedSettings);
    EXPECT_EQ(dialog.WidthText(), L"1920");
    EXPECT_TRUE(dialog.Settings().use32Bit);
    EXPECT_EQ(dialog.Execute(Cmd::RunGame), COptionsDialog::kRunGame);
    EXPECT_EQ(ReadFileText("config.cfg"), before);
    EXPECT_EQ(dialog.Execute(Cmd::Exit), COptionsDialog::kExit);
}

TEST(COptionsDialog, CheckSettingsAnswersOkOrBad)
{
    ScopedTempDir dir;
    std::vector<std::wstring> shown;
    plat::SetMessageBoxHook(
        [&](const plat::MessageBoxRequest& request)
        {
            shown.push_back(request.text);
            return plat::MessageAnswer::Ok;
        });
    bool contextMade = true;
    COptionsDialog dialog(FakeSystem(&contextMade));
    dialog.SelectItem(3); // 800x600, listed
    dialog.Execute(Cmd::CheckSettings);
    contextMade = false;
    dialog.Execute(Cmd::CheckSettings);
    contextMade = true;
    dialog.SetWidthText(L"1000"); // full screen needs a listed mode
    dialog.Execute(Cmd::CheckSettings);
    plat::SetMessageBoxHook({});
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Settings OK.", L"Bad Settings.", L"Bad Settings."}));
}

namespace
{
// A window whose frames are scripted: each pump moves the cursor and hands over the next messages.
// Running out of frames closes the window, and says so.
class CScriptedWindow : public CWindowEventSource
{
public:
    struct SFrame
    {
        float x;
        float y;
        std::vector<WindowMessageRecord> log;
    };

    CScriptedWindow(CInput& input, std::deque<SFrame> frames) : m_input(input), m_frames(std::move(frames)) {}

    void PumpMessages() override
    {
        if (m_frames.empty())
        {
            m_ranOut = true;
            m_log = {Msg(kMsgClose)};
            return;
        }
        m_input.SetVirtualCursor({m_frames.front().x, m_frames.front().y});
        m_log = std::move(m_frames.front().log);
        m_frames.pop_front();
    }
    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

    static WindowMessageRecord Msg(uint32_t message)
    {
        WindowMessageRecord record;
        record.message = message;
        return record;
    }

    bool m_ranOut = false;

private:
    CInput& m_input;
    std::deque<SFrame> m_frames;
    std::vector<WindowMessageRecord> m_log;
};

std::deque<CScriptedWindow::SFrame> ClickAt(float x, float y)
{
    return {{x, y, {}}, {x, y, {CScriptedWindow::Msg(kMsgLButtonDown)}}, {x, y, {CScriptedWindow::Msg(kMsgLButtonUp)}}};
}

// Centres of the dialog's buttons on the screen.
constexpr float kButtonRowY = 272;
constexpr float kRunGameX = 173;
constexpr float kExitX = 311;
} // namespace

TEST(COptionsDialog, InjectedClicksRunTheDialog)
{
    ScopedTempDir dir;
    {
        CInput input(0);
        CScriptedWindow window(input, ClickAt(kExitX, kButtonRowY));
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kExit);
        EXPECT_FALSE(window.m_ranOut);
    }
    {
        CInput input(0);
        CScriptedWindow window(input, ClickAt(kRunGameX, kButtonRowY));
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kRunGame);
        EXPECT_FALSE(window.m_ranOut);
    }
    {
        // The close box ends the dialog like "Exit".
        CInput input(0);
        CScriptedWindow window(input, {{0, 0, {CScriptedWindow::Msg(kMsgClose)}}});
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kExit);
        EXPECT_FALSE(window.m_ranOut);
    }
}

TEST(COptionsDialog, TrialContextOnTheRealDisplay)
{
    EXPECT_TRUE(plat::CanCreateGlContext(64, 48, false, true));
    EXPECT_FALSE(plat::CanCreateGlContext(0, 480, false, false));
    EXPECT_FALSE(plat::DesktopDisplayMode().width <= 0);
}

TEST(GameMain, ExitInTheLauncherStartsNoGame)
{
    ScopedTempDir dir;
    // The close request is waiting when the dialog's window first pumps.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    EXPECT_EQ(GameMain("game -optwin"), 0);
    EXPECT_EQ(g_GameApp, nullptr);
    // The dialog opened: the missing settings file was written with the defaults.
    EXPECT_NE(ReadFileText("config.cfg").find("Width=640"), std::string::npos);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
