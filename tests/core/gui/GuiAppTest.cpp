// The application runs the GUI: created at start-up, fed once per frame, its events seen by exactly
// one fixed step, gone at shutdown.
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "platform/Dialogs.h"
#include "tests/core/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Each frame lasts `delta` seconds and carries the messages; the cursor stays where the test put it.
class CGuiAppFrames : public CFrameClock, public CWindowEventSource
{
public:
    explicit CGuiAppFrames(std::vector<std::pair<double, std::vector<WindowMessageRecord>>> frames)
        : m_frames(std::move(frames))
    {
    }

    double GetTimeSeconds() override { return m_now; }
    void Sleep(double seconds) override { m_now += seconds; }

    void PumpMessages() override
    {
        if (m_next < m_frames.size())
        {
            m_now += m_frames[m_next].first;
            m_log = m_frames[m_next].second;
        }
        else
        {
            m_log = {Msg(kMsgClose)};
        }
        ++m_next;
        ++pumps;
    }

    int pumps = 0;

    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

private:
    std::vector<std::pair<double, std::vector<WindowMessageRecord>>> m_frames;
    size_t m_next = 0;
    double m_now = 0.0;
    std::vector<WindowMessageRecord> m_log;
};

std::vector<bool> g_clickSeen;

// Makes a button and records, per step, whether the click event is visible.
class CGuiClickProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Update() override
    {
        if (!m_button)
        {
            m_button = g_Gui->CreateWidget(kGuiTypeButton, 10, 10, 100, 30, L"OK", nullptr, GuiIdOf(this));
            g_Input->SetVirtualCursor({50.0f, 20.0f});
        }
        g_clickSeen.push_back(g_Gui->HasEvent(kGuiEventClicked, m_button));
    }

    ~CGuiClickProbe() override
    {
        if (g_Gui)
        {
            g_Gui->DeleteWidgets(GuiIdOf(this));
        }
    }

private:
    CGuiWidget* m_button = nullptr;
};

REGISTER_ENTITY_TYPE(CGuiClickProbe, "test_gui_click_probe")

std::vector<std::wstring> g_dialogAnswers;

// Opens the engine's file dialog in its first step, as the editors do.
class CDialogProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Update() override
    {
        if (g_dialogAnswers.empty())
        {
            g_dialogAnswers.push_back(plat::OpenFileDialog({{L"Any file", L"*.*"}}));
        }
    }
};

REGISTER_ENTITY_TYPE(CDialogProbe, "test_gui_dialog_probe")
} // namespace

TEST(CGameAppGui, AClickIsSeenByExactlyOneStep)
{
    testing_support::ScopedTempDir dir;
    g_clickSeen.clear();
    constexpr double kStep = 1.0 / 30.0;
    CGuiAppFrames frames({{kStep, {}}, {kStep, {}}, {kStep, {Down()}}, {3 * kStep + 0.001, {Up()}}});
    SGameAppSetup setup;
    setup.clock = &frames;
    setup.events = &frames;
    setup.firstEntity = "test_gui_click_probe";
    {
        CGameApp app(nullptr, setup);
        ASSERT_NE(g_Gui, nullptr);
        app.Run();
    }
    EXPECT_EQ(g_Gui, nullptr);
    // The release frame runs several steps: the first sees the click, the later ones do not.
    EXPECT_EQ(std::count(g_clickSeen.begin(), g_clickSeen.end(), true), 1);
    ASSERT_GE(g_clickSeen.size(), 2u);
    EXPECT_FALSE(g_clickSeen.back());
}

TEST(CGameAppGui, APressAndReleaseBetweenTwoUpdatesClickOnce)
{
    testing_support::ScopedTempDir dir;
    g_clickSeen.clear();
    constexpr double kStep = 1.0 / 30.0;
    // The button appears (with the cursor on it) in the first frame's step; the whole click comes
    // before the next frame, as a quick tap on a loaded machine does.
    CGuiAppFrames frames({{kStep, {}}, {kStep, {Down(), Up()}}, {kStep, {}}, {kStep, {}}});
    SGameAppSetup setup;
    setup.clock = &frames;
    setup.events = &frames;
    setup.firstEntity = "test_gui_click_probe";
    {
        CGameApp app(nullptr, setup);
        app.Run();
    }
    EXPECT_EQ(std::count(g_clickSeen.begin(), g_clickSeen.end(), true), 1);
}

// A close that arrives while a dialog is up cancels the dialog; the main loop then puts it to the
// close guards, so that a tool with unsaved work still asks before the program ends.
TEST(CGameAppGui, ACloseDuringADialogIsPutToTheCloseGuards)
{
    testing_support::ScopedTempDir dir;
    g_dialogAnswers.clear();
    constexpr double kStep = 1.0 / 30.0;
    // Pump 1 is the main loop's, whose step opens the dialog; pumps 2 and 3 are the dialog's.
    CGuiAppFrames frames({{kStep, {}}, {kStep, {}}, {kStep, {Msg(kMsgClose)}}, {kStep, {}}, {kStep, {}}});
    SGameAppSetup setup;
    setup.clock = &frames;
    setup.events = &frames;
    setup.firstEntity = "test_gui_dialog_probe";
    std::vector<int> askedAtPump;
    {
        CGameApp app(nullptr, setup);
        app.AddCloseGuard(
            [&]
            {
                askedAtPump.push_back(frames.pumps);
                return askedAtPump.size() > 1;
            });
        app.Run();
    }
    EXPECT_EQ(g_dialogAnswers, std::vector<std::wstring>{L""}) << "the close cancels the dialog";
    // Refused at the main loop's next pump, the program runs on until the script's own close.
    EXPECT_EQ(askedAtPump, (std::vector<int>{4, 6}));
}
