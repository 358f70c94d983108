#include "core/app/OptionsDialog.h"

#include "core/app/Config.h"
#include "core/app/FrameSource.h"
#include "core/app/GameApp.h"
#include "core/app/WindowMessage.h"
#include "core/input/Input.h"
#include "core/render/Font.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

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
// A hidden window of the dialog's size for the input service to follow, on SDL's offscreen driver.
class CPointerWindow
{
public:
    CPointerWindow()
    {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_window = SDL_CreateWindow("options test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        EXPECT_NE(m_window, nullptr) << SDL_GetError();
    }
    ~CPointerWindow()
    {
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    CPointerWindow(const CPointerWindow&) = delete;
    CPointerWindow& operator=(const CPointerWindow&) = delete;

    uint32_t Id() const { return SDL_GetWindowID(m_window); }

private:
    SDL_Window* m_window = nullptr;
};

// A window whose frames are scripted: each pump moves the system pointer to the frame's window
// position (a motion event through SDL's queue, as a person's mouse gives it) and hands over the
// frame's messages. Running out of frames closes the window, and says so. The callback sees each
// frame's number before the frame runs, after the previous one was drawn.
class CScriptedWindow : public CWindowEventSource
{
public:
    struct SFrame
    {
        float x;
        float y;
        std::vector<WindowMessageRecord> log;
    };

    CScriptedWindow(uint32_t windowId, std::deque<SFrame> frames) : m_windowId(windowId), m_frames(std::move(frames))
    {
        // The window is in front, as a freshly opened dialog is.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = m_windowId;
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&e);
        plat::PumpEvents();
    }

    void PumpMessages() override
    {
        if (m_onFrame)
        {
            m_onFrame(m_frame);
        }
        ++m_frame;
        if (m_frames.empty())
        {
            m_ranOut = true;
            m_log = {Msg(kMsgClose)};
            return;
        }
        const SFrame& frame = m_frames.front();
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_windowId;
        e.motion.x = static_cast<int32_t>(frame.x);
        e.motion.y = static_cast<int32_t>(frame.y);
        e.motion.xrel = e.motion.x - m_pointerX;
        e.motion.yrel = e.motion.y - m_pointerY;
        m_pointerX = e.motion.x;
        m_pointerY = e.motion.y;
        SDL_PushEvent(&e);
        plat::PumpEvents();
        m_log = frame.log;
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
    std::function<void(int)> m_onFrame;

private:
    uint32_t m_windowId;
    std::deque<SFrame> m_frames;
    std::vector<WindowMessageRecord> m_log;
    int m_frame = 0;
    int32_t m_pointerX = 320;
    int32_t m_pointerY = 240;
};

std::deque<CScriptedWindow::SFrame> ClickAt(float x, float y)
{
    return {{x, y, {}}, {x, y, {CScriptedWindow::Msg(kMsgLButtonDown)}}, {x, y, {CScriptedWindow::Msg(kMsgLButtonUp)}}};
}

std::deque<CScriptedWindow::SFrame> operator+(std::deque<CScriptedWindow::SFrame> a,
                                              const std::deque<CScriptedWindow::SFrame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Centres of the dialog's buttons on the screen.
constexpr float kButtonRowY = 272;
constexpr float kRunGameX = 173;
constexpr float kExitX = 311;
constexpr float kSaveSettingsX = 449;

// A click at a person's pace: the pointer rests on the spot, the button is held for some frames.
std::deque<CScriptedWindow::SFrame> SlowClickAt(float x, float y)
{
    std::deque<CScriptedWindow::SFrame> frames(6, {x, y, {}});
    frames.push_back({x, y, {CScriptedWindow::Msg(kMsgLButtonDown)}});
    frames.insert(frames.end(), 4, {x, y, {}});
    frames.push_back({x, y, {CScriptedWindow::Msg(kMsgLButtonUp)}});
    frames.insert(frames.end(), 6, {x, y, {}});
    return frames;
}
} // namespace

TEST(COptionsDialog, InjectedClicksRunTheDialog)
{
    ScopedTempDir dir;
    CPointerWindow pointerWindow;
    {
        CInput input(pointerWindow.Id());
        CScriptedWindow window(pointerWindow.Id(), ClickAt(kExitX, kButtonRowY));
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kExit);
        EXPECT_FALSE(window.m_ranOut);
    }
    {
        CInput input(pointerWindow.Id());
        CScriptedWindow window(pointerWindow.Id(), ClickAt(kRunGameX, kButtonRowY));
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kRunGame);
        EXPECT_FALSE(window.m_ranOut);
    }
    {
        // The close box ends the dialog like "Exit".
        CInput input(pointerWindow.Id());
        CScriptedWindow window(pointerWindow.Id(), {{0, 0, {CScriptedWindow::Msg(kMsgClose)}}});
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kExit);
        EXPECT_FALSE(window.m_ranOut);
    }
}

// "Save settings" that cannot be kept says so in the game's box, with the reason: a config.cfg refused
// as a settings file stays as it is, and a file that cannot be written keeps its old settings.
TEST(COptionsDialog, SavedSettingsThatCannotBeKeptAreTold)
{
    ScopedTempDir dir;
    CPointerWindow pointerWindow;
    std::string oversize = "[Renderer]\nWidth=800\n";
    while (oversize.size() <= kConfigMaxBytes)
    {
        oversize += "; " + std::string(97, 'x') + "\n";
    }
    struct SCase
    {
        const char* name;
        std::function<void()> make;
        std::wstring why;
        std::string kept; ///< config.cfg afterwards
    };

    const SCase cases[] = {
        {"over 1 MB", [&oversize] { WriteFileText("config.cfg", oversize); },
         L"config.cfg is " + std::to_wstring(oversize.size()) + L" bytes, more than the 1048576 of a settings file.",
         oversize},
        {"not writable",
         []
         {
             WriteFileText("config.cfg", "[Renderer]\nWidth=800\n");
             std::filesystem::create_directory("config.cfg.tmp");
         },
         L"config.cfg cannot be written: config.cfg.tmp is a folder.", "[Renderer]\nWidth=800\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("config.cfg");
        std::filesystem::remove("config.cfg.tmp");
        c.make();
        std::vector<plat::MessageBoxRequest> boxes;
        plat::SetMessageBoxHook(
            [&boxes](const plat::MessageBoxRequest& request)
            {
                boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
        CInput input(pointerWindow.Id());
        CScriptedWindow window(pointerWindow.Id(),
                               SlowClickAt(kSaveSettingsX, kButtonRowY) + SlowClickAt(kExitX, kButtonRowY));
        COptionsDialog dialog(FakeSystem());
        EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kExit);
        EXPECT_FALSE(window.m_ranOut);
        plat::SetMessageBoxHook({});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, L"Save settings");
        EXPECT_EQ(boxes[0].text, L"The change of the settings could not be kept:\n" + c.why);
        EXPECT_EQ(ReadFileText("config.cfg"), c.kept);
    }
    std::filesystem::remove("config.cfg.tmp");
}

TEST(COptionsDialog, AClickShorterThanAFrameRunsTheButtonOnce)
{
    ScopedTempDir dir;
    CPointerWindow pointerWindow;
    // The pointer comes onto "Exit" and the press and release follow, all before the dialog's next frame.
    CInput input(pointerWindow.Id());
    CScriptedWindow window(pointerWindow.Id(),
                           {{kExitX, kButtonRowY, {CScriptedWindow::Msg(kMsgLButtonDown), CScriptedWindow::Msg(kMsgLButtonUp)}}});
    COptionsDialog dialog(FakeSystem());
    EXPECT_EQ(dialog.RunControls(window, &input), COptionsDialog::kExit);
    EXPECT_FALSE(window.m_ranOut);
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

namespace
{
// The dialog drawn on a real GL back buffer with the generated skins and font, in a scratch working
// folder of its own (the dialog writes "config.cfg" there).
class LauncherDialogRender : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<ScopedTempDir>();
        for (const char* folder : {"gui", "engine"})
        {
            std::filesystem::create_directory_symlink(testing_support::DataDir() / folder, folder);
        }
        CreateRenderer(640, 480);
        m_input = std::make_unique<CInput>(SDL_GetWindowID(m_window));
    }

    void TearDown() override
    {
        m_input.reset();
        RenderFixture::TearDown();
        m_dir.reset();
    }

    uint32_t WindowId() const { return SDL_GetWindowID(m_window); }

    std::vector<uint32_t> Region(int x1, int y1, int x2, int y2)
    {
        std::vector<uint32_t> pixels;
        for (int y = y1; y < y2; ++y)
        {
            for (int x = x1; x < x2; ++x)
            {
                pixels.push_back(Pixel(x, y));
            }
        }
        return pixels;
    }

    std::unique_ptr<ScopedTempDir> m_dir;
    std::unique_ptr<CInput> m_input;
};

constexpr uint32_t kDialogFace = 0xFFD8D8D8u;

// The dialog's check boxes on the screen: 180 x 20 at x = 350, with their captions.
struct SCheckBoxPlace
{
    const wchar_t* caption;
    int y;
};
constexpr SCheckBoxPlace kCheckBoxes[] = {
    {L"Fullscreen", 116}, {L"32 Bit", 140}, {L"V-Sync", 164}, {L"Auto refresh rate", 188}};
constexpr int kCheckBoxX = 350;
} // namespace

TEST_F(LauncherDialogRender, ArrowAndHitTestingFollowThePointerOneToOne)
{
    // The pointer goes to window positions over the background, then clicks exactly on and just
    // beside the left edge of the "V-Sync" box, then on "Exit".
    const std::deque<CScriptedWindow::SFrame> moves = {{40, 400, {}}, {600, 30, {}}, {20, 440, {}}, {333, 77, {}}};
    const float vsyncY = static_cast<float>(kCheckBoxes[2].y + 10);
    CScriptedWindow window(WindowId(), moves + ClickAt(kCheckBoxX - 1, vsyncY) + ClickAt(kCheckBoxX, vsyncY) +
                                           ClickAt(kCheckBoxX - 1, vsyncY) + ClickAt(kExitX, kButtonRowY));
    int arrowsSeen = 0;
    window.m_onFrame = [&](int frame)
    {
        // Frame k - 1 was drawn with the pointer where move k - 1 put it.
        if (frame < 1 || frame > static_cast<int>(moves.size()))
        {
            return;
        }
        const auto& at = moves[static_cast<size_t>(frame - 1)];
        const int x = static_cast<int>(at.x);
        const int y = static_cast<int>(at.y);
        EXPECT_EQ(Pixel(x + 2, y + 6), 0xFFFFFFFFu) << "arrow at " << x << "," << y;
        EXPECT_EQ(Pixel(x + 1, y + 11), 0xFFFFFFFFu) << "arrow at " << x << "," << y;
        EXPECT_NE(Pixel(x + 20, y + 6), 0xFFFFFFFFu) << "nothing beside the arrow at " << x << "," << y;
        arrowsSeen += Pixel(x + 2, y + 6) == 0xFFFFFFFFu ? 1 : 0;
    };
    COptionsDialog dialog(FakeSystem());
    ASSERT_FALSE(dialog.Settings().vsync);
    EXPECT_EQ(dialog.RunControls(window, m_input.get(), m_renderer.get()), COptionsDialog::kExit);
    EXPECT_FALSE(window.m_ranOut);
    EXPECT_EQ(arrowsSeen, static_cast<int>(moves.size()));
    // Only the click on the box's edge landed on it.
    EXPECT_TRUE(dialog.Settings().vsync);
}

TEST_F(LauncherDialogRender, CheckBoxesShowTheirCaptionsBesideASquareBox)
{
    std::vector<std::vector<uint32_t>> captions;
    std::vector<std::vector<uint32_t>> boxes;
    CScriptedWindow window(WindowId(), {{630, 470, {}}, {630, 470, {CScriptedWindow::Msg(kMsgClose)}}});
    window.m_onFrame = [&](int frame)
    {
        if (frame != 1)
        {
            return;
        }
        for (const SCheckBoxPlace& box : kCheckBoxes)
        {
            captions.push_back(Region(kCheckBoxX + 22, box.y, kCheckBoxX + 180, box.y + 20));
            boxes.push_back(Region(kCheckBoxX, box.y + 2, kCheckBoxX + 16, box.y + 18));
        }
    };
    COptionsDialog dialog(FakeSystem());
    ASSERT_TRUE(dialog.Settings().fullScreen);
    ASSERT_FALSE(dialog.Settings().vsync);
    dialog.RunControls(window, m_input.get(), m_renderer.get());
    ASSERT_EQ(captions.size(), std::size(kCheckBoxes));

    for (size_t i = 0; i < std::size(kCheckBoxes); ++i)
    {
        const SCheckBoxPlace& box = kCheckBoxes[i];
        // The caption alone, drawn by the renderer in black on the dialog's face at the same place:
        // the dialog shows exactly that, with no skin stretched under it.
        R().Clear(kDialogFace);
        R().SetCamera(SCamera());
        R().DrawTextFormatted(nullptr, box.caption, 0xFF000000u, kFontSingleLine | kFontCentreY,
                              static_cast<float>(kCheckBoxX + 22), static_cast<float>(kCheckBoxX + 180),
                              static_cast<float>(box.y), static_cast<float>(box.y + 20), 1.0f);
        const std::vector<uint32_t> expected = Region(kCheckBoxX + 22, box.y, kCheckBoxX + 180, box.y + 20);
        EXPECT_NE(std::count(expected.begin(), expected.end(), kDialogFace), static_cast<long>(expected.size()))
            << "the font draws";
        EXPECT_EQ(captions[i], expected) << "caption of check box " << i;
        // The box itself is drawn: a skin, not the dialog's face.
        EXPECT_LT(std::count(boxes[i].begin(), boxes[i].end(), kDialogFace), static_cast<long>(boxes[i].size() / 2))
            << "box " << i;
    }
    // "Fullscreen" is checked and "V-Sync" is not: their boxes differ.
    EXPECT_NE(boxes[0], boxes[2]);
    // "Fullscreen" and "32 Bit" are both checked: the same box.
    EXPECT_EQ(boxes[0], boxes[1]);
}
