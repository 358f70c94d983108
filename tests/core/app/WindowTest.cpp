/*
 * Tests how CWindow creates its SDL window and how PumpMessages turns queued SDL events into
 * classic window-message records. The helpers push synthetic SDL events aimed at the window's SDL
 * id, which IdOf supplies. The test then pumps and compares the message log, flattened by
 * Messages, with the expected records. Each pump leaves only that frame's records in the log.
 * Handlers registered with SetHandler are called for their messages after the record is logged.
 */
#include "core/app/Window.h"

#include "core/app/Log.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace
{
using Msg = std::tuple<uint32_t, uintptr_t, intptr_t>;

// Flattens the log into (message, wParam, lParam) tuples so a whole frame compares in one EXPECT,
// and checks that every record names this window's native handle.
std::vector<Msg> Messages(const CWindow& window)
{
    std::vector<Msg> out;
    for (const auto& r : window.GetMessageLog())
    {
        EXPECT_EQ(r.window, window.GetNativeHandle());
        out.emplace_back(r.message, r.wParam, r.lParam);
    }
    return out;
}

void PushWindowEvent(uint32_t windowId, SDL_WindowEventID kind, int32_t data1 = 0, int32_t data2 = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = static_cast<Uint8>(kind);
    e.window.data1 = data1;
    e.window.data2 = data2;
    // SDL_PushEvent returns 1 only when the event was queued. A failed ASSERT here ends this
    // helper, not the calling test.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushText(uint32_t windowId, const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId;
    // Copies at most one byte less than the buffer, so the zero byte from value-initialisation
    // always terminates the text.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushKey(uint32_t windowId, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushButton(uint32_t windowId, bool down, Uint8 button, int32_t x, int32_t y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class CCountingHandler : public CWindowMessageHandler
{
public:
    // Checks that each dispatched message matches the newest log record and the window's handle,
    // and collects the message ids in call order.
    intptr_t HandleMessage(CWindow* window, void* windowHandle, uint32_t message, uintptr_t, intptr_t) override
    {
        // The record is already in the log when its handler runs.
        EXPECT_EQ(window->GetMessageLog().back().message, message);
        EXPECT_EQ(windowHandle, window->GetNativeHandle());
        seen.push_back(message);
        return 0;
    }

    std::vector<uint32_t> seen;
};

uint32_t IdOf(CWindow& window)
{
    return window.GetNativeWindow().GetId();
}
} // namespace

TEST(CWindow, ClientAreaExactCentredAndTitled)
{
    CWindow window({640, 480}, plat::CursorShape::Crosshair);
    ASSERT_TRUE(window.IsCreated());
    window.Show();
    const plat::ScreenRect rect = window.GetClientRect();
    EXPECT_EQ(rect.width, 640);
    EXPECT_EQ(rect.height, 480);
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    // The window is centred on display 0; a 1920 x 1080 desktop gives x = (1920 - 640) / 2 = 640
    // and y = 300.
    EXPECT_EQ(rect.x, (mode.w - 640) / 2);
    EXPECT_EQ(rect.y, (mode.h - 480) / 2);

    auto* sdlWindow = static_cast<SDL_Window*>(window.GetNativeHandle());
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Renderer starting");
    window.SetTitle(L"Sound system starting \u00e9");
    // The wide title reaches SDL as UTF-8, where U+00E9 becomes the two bytes C3 A9.
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Sound system starting \xc3\xa9");
    EXPECT_FALSE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_RESIZABLE);
}

TEST(CWindow, CloseIsLoggedAndTheWindowStays)
{
    CWindow window({320, 240});
    ASSERT_TRUE(window.IsCreated());
    // Before the first pump: the empty records of creation.
    ASSERT_EQ(window.GetMessageLog().size(), 100u);
    EXPECT_EQ(window.GetMessageLog().front().message, 0u);
    window.PumpMessages();

    const uint32_t id = IdOf(window);
    PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    window.PumpMessages();
    EXPECT_EQ(Messages(window), (std::vector<Msg>{{kMsgClose, 0, 0}}));
    // Close is only reported: the SDL window with that id still exists after the pump.
    EXPECT_NE(SDL_GetWindowFromID(id), nullptr);
    // The log holds only the frame's messages.
    window.PumpMessages();
    EXPECT_TRUE(window.GetMessageLog().empty());
}

TEST(CWindow, EventsBecomeRecordsInArrivalOrder)
{
    CWindow window({320, 240});
    ASSERT_TRUE(window.IsCreated());
    window.PumpMessages();
    const uint32_t id = IdOf(window);
    const uint32_t otherId = id + 1000;

    PushText(id, "a\xc3\xa9\xf0\x9f\x98\x80"); // a, e acute, and one code point beyond 16 bits
    PushKey(id, SDLK_BACKSPACE);
    PushKey(id, SDLK_a);                       // typed letters come as text, not as keys
    PushKey(id, SDLK_TAB);
    PushText(0, "z");                          // no focus window: still the game's only window
    PushKey(id, SDLK_RETURN);
    PushKey(id, SDLK_ESCAPE);
    PushText(otherId, "x");                    // another window's input is not ours
    PushButton(id, true, SDL_BUTTON_LEFT, 10, 20);
    PushButton(id, true, SDL_BUTTON_RIGHT, 1, 1);
    PushButton(id, false, SDL_BUTTON_LEFT, 11, 21);
    PushWindowEvent(id, SDL_WINDOWEVENT_MOVED, 100, 50);
    PushWindowEvent(id, SDL_WINDOWEVENT_MOVED, -10, -2);
    PushWindowEvent(id, SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(id, SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(id, SDL_WINDOWEVENT_MAXIMIZED);
    PushWindowEvent(otherId, SDL_WINDOWEVENT_CLOSE);
    PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window.PumpMessages();

    // Client size packed as width in the low 16 bits and height in the high: 320 + 240 * 65536 =
    // 15729060.
    const intptr_t size = 320 | (240 << 16);
    // The text outside the BMP arrives as a UTF-16 surrogate pair. Backspace, tab, return and
    // escape become their control codes 8, 9, 13 and 27. SDLK_a, the right button, and events for
    // otherId leave no record. Minimize carries no size, while restore and maximize carry the
    // client size.
    const std::vector<Msg> expected = {
        {kMsgChar, 'a', 0},
        {kMsgChar, 0xE9, 0},
        {kMsgChar, 0xD83D, 0},
        {kMsgChar, 0xDE00, 0},
        {kMsgChar, 8, 0},
        {kMsgChar, 9, 0},
        {kMsgChar, 'z', 0},
        {kMsgChar, 13, 0},
        {kMsgChar, 27, 0},
        {kMsgLButtonDown, 0, 10 | (20 << 16)},
        {kMsgLButtonUp, 0, 11 | (21 << 16)},
        {kMsgMove, 0, 100 | (50 << 16)},
        {kMsgMove, 0, intptr_t{0xFFFEFFF6}}, // 16-bit fields, as the classic packing has them
        {kMsgSize, kSizeMinimized, 0},
        {kMsgSize, kSizeRestored, size},
        {kMsgSize, kSizeMaximized, size},
        {kMsgSetFocus, 0, 0},
        {kMsgKillFocus, 0, 0},
        {kMsgQuit, 0, 0},
    };
    EXPECT_EQ(Messages(window), expected);
    // Records carry their arrival time in order.
    const auto& records = window.GetMessageLog();
    for (size_t i = 1; i < records.size(); ++i)
    {
        // Non-decreasing rather than strictly increasing, since events pumped together may share a
        // timestamp.
        EXPECT_LE(records[i - 1].time, records[i].time);
    }
}

TEST(CWindow, HandlersAnswerTheirMessages)
{
    CWindow window({320, 240});
    ASSERT_TRUE(window.IsCreated());
    window.PumpMessages();
    CCountingHandler handler;
    window.SetHandler(kMsgSetFocus, &handler);
    window.SetHandler(kMsgKillFocus, &handler);
    EXPECT_EQ(window.FindHandler(kMsgSetFocus), &handler);
    // A message with no registered handler yields nullptr.
    EXPECT_EQ(window.FindHandler(kMsgClose), nullptr);

    const uint32_t id = IdOf(window);
    PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    window.PumpMessages();
    // Only registered messages reach the handler, in arrival order; the close event between them
    // is logged but not dispatched.
    EXPECT_EQ(handler.seen, (std::vector<uint32_t>{kMsgKillFocus, kMsgSetFocus}));

    window.RemoveHandler(kMsgSetFocus);
    PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    window.PumpMessages();
    EXPECT_EQ(handler.seen.size(), 2u);
    EXPECT_EQ(window.GetMessageLog().size(), 1u);
}

TEST(CWindow, UnusableSizeFallsBackTo640x480)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    {
        // Zero and negative sizes are rejected in favour of 640 x 480, and the substitution is
        // written to the log.
        CWindow window({0, -5});
        ASSERT_TRUE(window.IsCreated());
        EXPECT_EQ(window.GetClientRect().width, 640);
        EXPECT_EQ(window.GetClientRect().height, 480);
    }
    LogClose();
    EXPECT_EQ(testing_support::ReadFileText("last_run.log"), "WND: window size 0 x -5 is not usable, using 640 x 480\n");
}
