// The scripted headless run of the real program for the main menu's tests.
#include "tests/level/frontend/MenuRun.h"

#include "core/app/Config.h"
#include "core/app/GameApp.h"
#include "core/app/Window.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/gui/GuiWidget.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "level/frontend/MainMenu.h"
#include "platform/NativeWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace menu_test
{
namespace
{
// Filled only by the probe's read-back; it is a namespace global because the probe entity has no
// link to the run, while Run clears it and Pixels and Pixel read it.
std::vector<uint32_t> g_pixels;
// Set by a Screenshot action and cleared by the probe on its next overlay draw, so one Screenshot
// gives exactly one read-back.
bool g_capture = false;

// Drawn last in the overlay pass, after the GUI and the menu's cursor: reads back the whole frame.
class CScreenshotProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CScreenshotProbe()
    {
        m_drawOrder = INT_MAX;
        // The probe does nothing in updates; its only work is in DrawOverlay.
        m_updateEnabled = false;
    }

    void DrawOverlay() override
    {
        if (!g_capture || !g_Renderer)
        {
            return;
        }
        // Cleared before reading, so a request is consumed even by the frame that reads it, and
        // later frames draw without reading.
        g_capture = false;
        g_Renderer->FlushStates();
        g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, g_pixels);
    }
};

REGISTER_ENTITY_TYPE(CScreenshotProbe, "test_menu_screenshot");

uint32_t WindowId()
{
    // Gives 0 before the application or its window exists; events pushed then carry window id 0.
    return g_GameApp && g_GameApp->GetWindow() ? g_GameApp->GetWindow()->GetNativeWindow().GetId() : 0;
}

void Push(SDL_Event event)
{
    // A failed ASSERT returns from Push only; GetTimeSeconds sees the fatal failure after the step
    // and ends the run.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
} // namespace

void PrepareGameFolder(const std::vector<SSetting>& settings)
{
    for (const char* folder : {"engine", "gui", "text", "shaders", "other", "music"})
    {
        // Copies into the current folder, so the caller must already be in a scratch folder.
        std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
    }
    testing_support::WriteFileText("config.cfg", "[Renderer]\nWidth=640\nHeight=480\nFullscreen=0\n"
                                                 "[Controls]\nMouseSpeed=1\n");
    for (const SSetting& setting : settings)
    {
        // Each setting is written after the base config.cfg exists, so it lands in that file.
        ASSERT_TRUE(ConfigWriteString(setting.section, setting.key, setting.value));
    }
}

void WritePack(const std::string& file, const std::string& text)
{
    testing_support::WriteFileText(std::filesystem::path("mpacks") / file, text);
}

CMainMenu* Menu()
{
    // The cast takes whatever entity has the type "main_menu" to be a CMainMenu.
    return g_EntityManager ? static_cast<CMainMenu*>(g_EntityManager->FindByType("main_menu")) : nullptr;
}

void CentreOf(const CGuiWidget* widget, float& x, float& y)
{
    // For example, a widget at x 100 with width 50 gives x 125.
    x = static_cast<float>(widget->m_x) + static_cast<float>(widget->m_width) / 2.0f;
    y = static_cast<float>(widget->m_y) + static_cast<float>(widget->m_height) / 2.0f;
}

CMenuRun& CMenuRun::Then(Action action)
{
    m_script.push_back(std::move(action));
    return *this;
}

CMenuRun& CMenuRun::Wait(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // Each empty action is a frame in which GetTimeSeconds calls nothing, so the program only
        // steps and draws.
        m_script.push_back({});
    }
    return *this;
}

void CMenuRun::PushMotion(int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = static_cast<int>(m_cursorX);
    // The absolute position comes from the script's cursor, while xrel and yrel carry the motion
    // itself.
    e.motion.y = static_cast<int>(m_cursorY);
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
}

void CMenuRun::PushButton(bool down, int sdlButton)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = static_cast<Uint8>(sdlButton);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<int>(m_cursorX);
    e.button.y = static_cast<int>(m_cursorY);
    Push(e);
}

void CMenuRun::PushMotionTo(float x, float y)
{
    // One pixel of motion moves the virtual cursor by the mouse speed over the frame's share of the
    // virtual screen: 1 in the 640 x 480 window at mouse speed 1 that most tests set.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    SDL_Window* window = SDL_GetWindowFromID(WindowId());
    if (g_Input && window)
    {
        const plat::ScreenRect frame = plat::GetWindowFrameRect(window);
        if (frame.width > 0 && frame.height > 0)
        {
            // For example, a frame 1280 pixels wide at mouse speed 1 gives 0.5, so one pixel of
            // motion moves half a virtual pixel.
            scaleX = g_Input->GetMouseSpeed() * 640.0f / static_cast<float>(frame.width);
            scaleY = g_Input->GetMouseSpeed() * 480.0f / static_cast<float>(frame.height);
        }
    }
    // Motion is whole pixels, so the script's cursor advances by what the rounded pixels give, not
    // to the exact target; the remainder is not carried into later moves. At scale 1, going from
    // 320 to 330.4 sends dx 10 and leaves the cursor at 330.
    const int dx = static_cast<int>(std::lround((x - m_cursorX) / scaleX));
    const int dy = static_cast<int>(std::lround((y - m_cursorY) / scaleY));
    m_cursorX += static_cast<float>(dx) * scaleX;
    m_cursorY += static_cast<float>(dy) * scaleY;
    PushMotion(dx, dy);
}

CMenuRun& CMenuRun::MoveTo(float x, float y)
{
    // The motion moves the cursor in the next step; the GUI sees it the frame after.
    Then([this, x, y] { PushMotionTo(x, y); });
    return Wait(2);
}

CMenuRun& CMenuRun::FollowGameCursor()
{
    return Then([this] { FollowGameCursorNow(); });
}

void CMenuRun::FollowGameCursorNow()
{
    ASSERT_NE(g_Input, nullptr);
    const CVec2 cursor = g_Input->GetVirtualCursor();
    m_cursorX = cursor.x;
    m_cursorY = cursor.y;
}

CMenuRun& CMenuRun::MoveTo(std::function<void(float& x, float& y)> where)
{
    Then(
        [this, where]
        {
            // The callback starts from the script's current cursor, so it can set the point
            // relative to where the mouse already is.
            float x = m_cursorX;
            float y = m_cursorY;
            where(x, y);
            PushMotionTo(x, y);
        });
    return Wait(2);
}

CMenuRun& CMenuRun::Click()
{
    Then([this] { PushButton(true); });
    // The button stays down for two frames before it is released.
    Wait(2);
    Then([this] { PushButton(false); });
    return Wait(2);
}

CMenuRun& CMenuRun::ClickAt(float x, float y)
{
    MoveTo(x, y);
    return Click();
}

CMenuRun& CMenuRun::ClickOn(std::function<const CGuiWidget*()> widget)
{
    Then(
        [this, widget]
        {
            const CGuiWidget* target = widget();
            ASSERT_NE(target, nullptr);
            float x = 0.0f;
            float y = 0.0f;
            CentreOf(target, x, y);
            PushMotionTo(x, y);
        });
    Wait(2);
    return Click();
}

void CMenuRun::PushKey(int scancode, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    Push(e);
}

CMenuRun& CMenuRun::Key(int scancode)
{
    return KeyDown(scancode).KeyUp(scancode);
}

CMenuRun& CMenuRun::Tap(int scancode)
{
    Then(
        [this, scancode]
        {
            // Both events are queued in the same frame, so the game takes both before its next
            // step.
            PushKey(scancode, true);
            PushKey(scancode, false);
        });
    return Wait(2);
}

CMenuRun& CMenuRun::KeyDown(int scancode)
{
    Then([this, scancode] { PushKey(scancode, true); });
    return Wait(2);
}

CMenuRun& CMenuRun::KeyUp(int scancode)
{
    Then([this, scancode] { PushKey(scancode, false); });
    return Wait(2);
}

CMenuRun& CMenuRun::Press(int sdlButton)
{
    Then([this, sdlButton] { PushButton(true, sdlButton); });
    return Wait(2);
}

CMenuRun& CMenuRun::Release(int sdlButton)
{
    Then([this, sdlButton] { PushButton(false, sdlButton); });
    return Wait(2);
}

CMenuRun& CMenuRun::Wheel(int notches)
{
    Then(
        [notches]
        {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = WindowId();
            e.wheel.y = notches;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            Push(e);
        });
    return Wait(2);
}

CMenuRun& CMenuRun::Type(const std::string& text)
{
    Then(
        [text]
        {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = WindowId();
            // snprintf cuts text longer than the event's fixed buffer and always terminates it.
            std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
            Push(e);
        });
    return Wait(2);
}

CMenuRun& CMenuRun::Drag(float x0, float y0, float x1, float y1)
{
    MoveTo(x0, y0);
    Then([this] { PushButton(true); });
    Wait(2);
    MoveTo(x1, y1);
    Then([this] { PushButton(false); });
    return Wait(2);
}

CMenuRun& CMenuRun::Until(std::function<bool()> check, int maxFrames)
{
    // Until queues a single action that queues itself again while the check fails.
    m_script.push_back(RepeatUntil(std::move(check), maxFrames));
    return *this;
}

CMenuRun::Action CMenuRun::RepeatUntil(std::function<bool()> check, int framesLeft)
{
    return [this, check, framesLeft]
    {
        if (check())
        {
            return;
        }
        if (framesLeft <= 1)
        {
            ADD_FAILURE() << "a condition of the run did not hold in time";
            // With the script empty, the next GetTimeSeconds calls Quit.
            m_script.clear(); // the run ends
            return;
        }
        // The retry is pushed to the front, so it runs next frame, ahead of anything queued after
        // Until. With maxFrames 3, the first two failing frames queue retries with 2 and then 1
        // frame left, and the third failing frame reports the failure.
        m_script.push_front(RepeatUntil(check, framesLeft - 1));
    };
}

void CMenuRun::PushMotionNow(int dx, int dy)
{
    // Unlike PushMotionTo, this adds the raw pixels to the script's cursor with no mouse-speed or
    // frame scale.
    m_cursorX += static_cast<float>(dx);
    m_cursorY += static_cast<float>(dy);
    PushMotion(dx, dy);
}

CMenuRun& CMenuRun::Screenshot()
{
    return Then([] { g_capture = true; });
}

const std::vector<uint32_t>& CMenuRun::Pixels()
{
    return g_pixels;
}

uint32_t CMenuRun::Pixel(int x, int y)
{
    // Row-major, 640 pixels a row; an index past the end, or any call before a screenshot filled
    // the buffer, gives 0.
    const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
    return at < g_pixels.size() ? g_pixels[at] : 0u;
}

double CMenuRun::GetTimeSeconds()
{
    // Called once as the loop starts, then once per frame after the window's messages were taken.
    // A frame lasts a hair more than a step, so that rounding never leaves a frame without its step.
    m_now += m_stepsPerFrame * 1.0001 / 30.0;
    // The first call only starts the clock; it counts no frame and runs no action.
    if (!m_started)
    {
        m_started = true;
        return m_now;
    }
    ++m_frames;
    if (m_script.empty())
    {
        // The frame that finds the script empty is counted before the program is told to quit.
        g_GameApp->Quit();
        return m_now;
    }
    // The action is taken out of the deque before it runs, so an action that pushes to the front
    // or clears the script does not act on its own entry.
    Action action = std::move(m_script.front());
    m_script.pop_front();
    if (action)
    {
        action();
    }
    // An ASSERT that failed in a step returned from that step only: the steps after it would run on
    // what it found missing. The run ends there.
    if (::testing::Test::HasFatalFailure())
    {
        m_script.clear();
    }
    return m_now;
}

CMenuRun& CMenuRun::CloseWindow(bool quitEvent)
{
    return Then(
        [quitEvent]
        {
            SDL_Event e{};
            if (quitEvent)
            {
                e.type = SDL_QUIT;
            }
            else
            {
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = WindowId();
                e.window.event = SDL_WINDOWEVENT_CLOSE;
            }
            Push(e);
        });
}

CMenuRun& CMenuRun::StartWith(Action start)
{
    m_start = std::move(start);
    return *this;
}

int CMenuRun::Run()
{
    g_pixels.clear();
    g_capture = false;
    // The window has the focus, and the menu starts as the title screen would start it.
    m_script.push_front(
        [this]
        {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = WindowId();
            e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
            Push(e);
            // The probe is created before any start, so Screenshot works whether the menu, the
            // title screen or a custom start follows.
            g_EntityManager->Create("test_menu_screenshot", nullptr);
            if (m_start)
            {
                m_start();
                // A custom start replaces creating the menu or the title screen.
                return;
            }
            ASSERT_NE(g_EntityManager->Create(m_startAtTitle ? "title_scr" : "main_menu", nullptr), nullptr);
        });
    SGameAppSetup setup;
    // The run is the application's clock: each GetTimeSeconds call the application makes drives
    // one step of the script.
    setup.clock = this;
    setup.firstEntity = "_einput";
    {
        // The application lives in its own scope, so it is destroyed before the frame count is
        // returned.
        CGameApp app(nullptr, setup);
        app.Run();
    }
    return m_frames;
}
} // namespace menu_test
