// The input service driven by real SDL events through the event pump.
#include "core/input/Input.h"

#include "core/app/GameApp.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/NativeWindow.h"
#include "tests/core/input/InputTestSupport.h"
#include "tests/support/TestSupport.h"

#include <utility>
#include <vector>

TEST_F(InputTest, KeyStateFollowsPressHoldRelease)
{
    struct Case
    {
        int pressed; // -1 no change, 1 down, 0 up before this step
        int expected;
    };
    // States read 1 on the update that sees the press, 2 while held, 3 on the update that sees the
    // release and 0 afterwards.
    const std::vector<Case> steps = {{1, 1}, {-1, 2}, {-1, 2}, {0, 3}, {-1, 0}, {-1, 0}};
    int stepIndex = 0;
    for (const Case& c : steps)
    {
        if (c.pressed >= 0)
        {
            Key(SDL_SCANCODE_SPACE, c.pressed == 1);
        }
        Step();
        EXPECT_EQ(m_input->GetKeyState(plat::kKeySpace), c.expected) << "step " << stepIndex;
        ++stepIndex;
    }
}

TEST_F(InputTest, CodesOutsideTheTableAnswerMinusOne)
{
    Key(SDL_SCANCODE_A, true);
    Step();
    // The key table covers codes 0 to 255. -1 and 256 fall outside and read -1, while 0 and 255
    // are inside and read 0 with nothing on them.
    EXPECT_EQ(m_input->GetKeyState(-1), -1);
    EXPECT_EQ(m_input->GetKeyState(256), -1);
    EXPECT_EQ(m_input->GetKeyState(255), 0);
    EXPECT_EQ(m_input->GetKeyState(0), 0);
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyA), 1);
}

TEST_F(InputTest, ATapBetweenTwoUpdatesReadsPressedThenReleased)
{
    // What the hands do before each update, and what the code reads after it.
    enum EHand
    {
        kNothing,
        kDown,
        kUp,
        kTap,       // down and up again before the update
        kUpAndTap,  // a held key let go, then tapped again
        kRepeatUp,  // held: a key-repeat event, then let go
    };
    struct Case
    {
        const char* name;
        int code;
        std::vector<std::pair<EHand, int>> steps; // hand, expected state
    };
    // A press and release that both arrive before one update still read 1 on that update and 3 on
    // the next, so a quick tap is never lost. A second tap arriving in the update that reports a
    // release is shown in full afterwards, reading 1 and then 3. A repeat event while held is no
    // new press, so down, repeat and release read 1 then 3.
    const Case cases[] = {
        {"keyboard tap", plat::kKeyEscape, {{kTap, 1}, {kNothing, 3}, {kNothing, 0}}},
        {"mouse click", kKeyMouseLeft, {{kTap, 1}, {kNothing, 3}, {kNothing, 0}}},
        {"right-button click", kKeyMouseRight, {{kTap, 1}, {kNothing, 3}, {kNothing, 0}}},
        {"two taps in two steps", plat::kKeyE, {{kTap, 1}, {kTap, 3}, {kNothing, 1}, {kNothing, 3}, {kNothing, 0}}},
        {"held key unchanged", plat::kKeyW, {{kDown, 1}, {kNothing, 2}, {kUp, 3}, {kNothing, 0}}},
        {"held, let go and tapped", plat::kKeyW, {{kDown, 1}, {kUpAndTap, 3}, {kNothing, 1}, {kNothing, 3}, {kNothing, 0}}},
        {"key repeat is no new press", plat::kKeyW, {{kDown, 1}, {kRepeatUp, 3}, {kNothing, 0}}},
    };
    const auto scancodeOf = [](int code) { return plat::ScancodeFromKeyCode(code); };
    for (const Case& c : cases)
    {
        // Only the mouse codes are driven through button events; keyboard codes go through their
        // scancodes.
        const bool mouse = c.code >= kKeyMouseLeft && c.code <= kKeyMouseMiddle;
        // Among these cases only the left and right button codes are mouse codes, so anything but
        // left means the right button.
        const uint8_t button = c.code == kKeyMouseLeft ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        const auto press = [&](bool down, bool repeat = false)
        {
            if (mouse)
            {
                Button(button, down);
                return;
            }
            // The keyboard event is built by hand so that the repeat flag can be set.
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.repeat = repeat ? 1 : 0;
            e.key.keysym.scancode = scancodeOf(c.code);
            Push(e);
        };
        int index = 0;
        for (const auto& [hand, expected] : c.steps)
        {
            switch (hand)
            {
            case kDown:
                press(true);
                break;
            case kUp:
                press(false);
                break;
            case kTap:
                press(true);
                press(false);
                break;
            case kUpAndTap:
                press(false);
                press(true);
                press(false);
                break;
            case kRepeatUp:
                press(true, true);
                press(false);
                break;
            case kNothing:
                break;
            }
            Step();
            EXPECT_EQ(m_input->GetKeyState(c.code), expected) << c.name << ", step " << index;
            // Whenever a code reads as newly pressed, it must also be the one GetPressedKey
            // reports.
            if (expected == 1)
            {
                EXPECT_EQ(m_input->GetPressedKey(), c.code) << c.name << ", step " << index;
            }
            ++index;
        }
        Step();
    }
}

TEST_F(InputTest, ATapIsForgottenWhenTheWindowLosesTheFocusOrADialogEnds)
{
    // The tap is queued, then focus is lost and regained before the update; the update then reads
    // the key as 0, not as the tap's 1.
    Key(SDL_SCANCODE_E, true);
    Key(SDL_SCANCODE_E, false);
    SetFocus(false);
    SetFocus(true);
    Step();
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyE), 0);

    Key(SDL_SCANCODE_E, true);
    Key(SDL_SCANCODE_E, false);
    // Here the tap is pumped in first and the dialog's end is announced afterwards; the tap is
    // still dropped, and no key counts as pressed.
    plat::PumpEvents();
    plat::NotifyModalEnded();
    Step();
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyE), 0);
    EXPECT_FALSE(m_input->AnyKeyPressed());
}

TEST_F(InputTest, ExtendedKeysUseTheirSetOneCodes)
{
    Key(SDL_SCANCODE_UP, true);
    Key(SDL_SCANCODE_KP_ENTER, true);
    Key(SDL_SCANCODE_RCTRL, true);
    Step();
    // Up, keypad Enter and right Ctrl read at 200, 156 and 157. Keypad Enter has a code of its
    // own, so the main Enter code stays 0.
    EXPECT_EQ(m_input->GetKeyState(200), 1);
    EXPECT_EQ(m_input->GetKeyState(156), 1);
    EXPECT_EQ(m_input->GetKeyState(157), 1);
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyEnter), 0);
}

TEST_F(InputTest, NotInFrontFreezesEveryState)
{
    Key(SDL_SCANCODE_W, true);
    Motion(100, 100, 30, 0);
    Step();
    ASSERT_EQ(m_input->GetKeyState(plat::kKeyW), 1);
    const auto cursor = m_input->GetVirtualCursor();

    // While the window is not in front, the states do not advance: W stays at 1 instead of
    // becoming 2, Q is never seen, the virtual cursor stays put and the mouse delta keeps the 30
    // from the last update in front.
    SetFocus(false);
    for (int i = 0; i < 3; ++i)
    {
        Motion(200, 200, 30, 30);
        Key(SDL_SCANCODE_Q, true);
        Step();
        EXPECT_EQ(m_input->GetKeyState(plat::kKeyW), 1);
        EXPECT_EQ(m_input->GetKeyState(plat::kKeyQ), 0);
        EXPECT_EQ(m_input->GetVirtualCursor().x, cursor.x);
        EXPECT_EQ(m_input->GetMouseDelta().x, 30);
    }
}

TEST_F(InputTest, FocusLossReleasesKeysHeldOnTheKeyboard)
{
    Key(SDL_SCANCODE_W, true);
    Step();
    // Losing focus while W is held makes the next update read it as released (3), although no
    // key-up event was pushed.
    SetFocus(false);
    SetFocus(true);
    Step();
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyW), 3);
}

TEST_F(InputTest, WheelDirectionsBecomeKeyCodes)
{
    struct Case
    {
        int notches;
        bool flipped;
        int pressedCode;
        int otherCode;
        int delta;
    };
    // One notch is 120 units of delta, and two notches down give -240. A flipped notch counts in
    // the opposite direction and presses the other wheel code.
    const Case cases[] = {
        {1, false, kKeyWheelPositive, kKeyWheelNegative, 120},
        {-2, false, kKeyWheelNegative, kKeyWheelPositive, -240},
        {1, true, kKeyWheelNegative, kKeyWheelPositive, -120},
    };
    for (const Case& c : cases)
    {
        Wheel(c.notches, c.flipped);
        Step();
        EXPECT_EQ(m_input->GetKeyState(c.pressedCode), 1) << c.notches;
        EXPECT_EQ(m_input->GetKeyState(c.otherCode), 0);
        EXPECT_EQ(m_input->GetWheelDelta(), c.delta);
        // A wheel notch behaves like a tap: the next update reads its code as released (3) and the
        // delta as 0, and the one after reads the code as up.
        Step();
        EXPECT_EQ(m_input->GetKeyState(c.pressedCode), 3);
        EXPECT_EQ(m_input->GetKeyState(c.otherCode), 0);
        EXPECT_EQ(m_input->GetWheelDelta(), 0);
        Step();
        EXPECT_EQ(m_input->GetKeyState(c.pressedCode), 0);
    }
}

TEST_F(InputTest, WheelNotchesAccumulateBetweenUpdates)
{
    // Notches within one update add up: 1 + 1 - 1 is one notch, 120.
    Wheel(1);
    Wheel(1);
    Wheel(-1);
    Step();
    EXPECT_EQ(m_input->GetWheelDelta(), 120);
    int32_t wheel = 0;
    // Null pointers skip the outputs not wanted; only the wheel is read here.
    m_input->GetMouseMotion(nullptr, nullptr, &wheel);
    EXPECT_EQ(wheel, 120);
}

TEST_F(InputTest, MouseButtonsBecomeKeyCodes)
{
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_MIDDLE, true);
    Step();
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseLeft), 1);
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseRight), 1);
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseMiddle), 1);
    Button(SDL_BUTTON_RIGHT, false);
    Step();
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseLeft), 2);
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseRight), 3);
    // Codes 243 and 244, between the middle button's 242 and the wheel codes, stay up.
    EXPECT_EQ(m_input->GetKeyState(243), 0);
    EXPECT_EQ(m_input->GetKeyState(244), 0);
}

TEST_F(InputTest, PressedKeyIsTheLowestNewCode)
{
    Step();
    EXPECT_EQ(m_input->GetPressedKey(), 0);
    EXPECT_FALSE(m_input->AnyKeyPressed());

    // D, A and the left button (240) are pressed in one update; the pressed key is the lowest code
    // among them, A.
    Key(SDL_SCANCODE_D, true);
    Key(SDL_SCANCODE_A, true);
    Button(SDL_BUTTON_LEFT, true);
    Step();
    EXPECT_EQ(m_input->GetPressedKey(), plat::kKeyA);
    EXPECT_TRUE(m_input->AnyKeyPressed());

    // Held keys are no longer "pressed"; the new one is, even with a higher code.
    Key(SDL_SCANCODE_DELETE, true);
    Step();
    // Only Delete is new in this update, so it is reported although A and D are still held with
    // lower codes. One update later nothing is new and the answer is 0.
    EXPECT_EQ(m_input->GetPressedKey(), plat::kKeyDelete);
    Step();
    EXPECT_EQ(m_input->GetPressedKey(), 0);
    EXPECT_FALSE(m_input->AnyKeyPressed());
}

TEST_F(InputTest, ClearKeysForgetsCurrentAndPrevious)
{
    Key(SDL_SCANCODE_A, true);
    Step();
    // ClearKeys resets the state at once, without waiting for an update.
    m_input->ClearKeys();
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyA), 0);
    Step(); // the key is still down on the device, so it reads pressed again
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyA), 1);
}

TEST_F(InputTest, CursorScalesClientPixelsToTheVirtualScreen)
{
    // The client area is 1280 x 960 and the virtual screen 640 x 480, so pixels halve: the
    // bottom-right corner maps to (640, 480).
    Motion(1280, 960, 0, 0);
    Step();
    EXPECT_EQ(m_input->GetCursorPos().x, 640);
    EXPECT_EQ(m_input->GetCursorPos().y, 480);

    // Truncated toward zero, also left of and above the client area.
    Motion(3, -3, 0, 0);
    // Pumping without an update moves the OS cursor at once: 3 / 2 = 1.5 truncates to 1 and -1.5
    // to -1, while GetCursorPos keeps 640 until the next Step.
    plat::PumpEvents();
    EXPECT_EQ(m_input->GetOsCursorPos().x, 1);
    EXPECT_EQ(m_input->GetOsCursorPos().y, -1);
    EXPECT_EQ(m_input->GetCursorPos().x, 640); // until the next update
}

TEST_F(InputTest, CursorMapsThroughTheBarsOfAScaledFrame)
{
    // A 640 x 400 frame on the 1280 x 960 window shows at 1280 x 800, with 80-pixel bars above and
    // below: the frame's corners are the virtual screen's corners.
    plat::SetWindowFrameSize(s_window, 640, 400);
    struct SCase
    {
        int x, y;
        int virtualX, virtualY;
    };
    // Virtual x is half the window x, and virtual y is (y - 80) x 480 / 800. (1279, 879) gives
    // 639.5 and 479.4, truncated to (639, 479). y 40 in the top bar gives -24 and y 920 in the
    // bottom bar gives 504, so the bars map outside the screen rather than being clamped.
    const SCase cases[] = {
        {0, 80, 0, 0}, {640, 480, 320, 240}, {1279, 879, 639, 479}, {640, 40, 320, -24}, {640, 920, 320, 504},
    };
    for (const SCase& c : cases)
    {
        Motion(c.x, c.y, 0, 0);
        Step();
        EXPECT_EQ(m_input->GetCursorPos().x, c.virtualX) << c.x << ", " << c.y;
        EXPECT_EQ(m_input->GetCursorPos().y, c.virtualY) << c.x << ", " << c.y;
        EXPECT_EQ(m_input->GetOsCursorPos().y, c.virtualY) << c.x << ", " << c.y;
    }
    // Relative motion over the frame's height moves the virtual cursor over the screen's height.
    m_input->SetMouseSpeed(1.0f);
    m_input->SetVirtualCursor({320.0f, 0.0f});
    // With speed 1, 400 device counts over the frame's 800-pixel height move the cursor 400 x 480
    // / 800 = 240 virtual pixels, from 0 to 240.
    Motion(640, 480, 0, 400);
    Step();
    Step(); // the motion moves the cursor one update late
    EXPECT_FLOAT_EQ(m_input->GetVirtualCursor().y, 240.0f);
    plat::SetWindowFrameSize(s_window, 0, 0);
}

TEST_F(InputTest, VirtualCursorMovesOneUpdateLate)
{
    // A new service starts at mouse speed 2 with the virtual cursor at the screen's centre.
    ASSERT_EQ(m_input->GetMouseSpeed(), 2.0f);
    ASSERT_EQ(m_input->GetVirtualCursor().x, 320.0f);
    ASSERT_EQ(m_input->GetVirtualCursor().y, 240.0f);

    Motion(0, 0, 10, 0);
    Step();
    // The first update reports the 10-count delta but does not yet move the cursor; the next
    // update applies it and the delta returns to 0.
    EXPECT_EQ(m_input->GetMouseDelta().x, 10);
    EXPECT_EQ(m_input->GetVirtualCursor().x, 320.0f);
    Step();
    // 2.0 x 10 device counts x 640 / 1280 client pixels.
    EXPECT_EQ(m_input->GetVirtualCursor().x, 330.0f);
    EXPECT_EQ(m_input->GetVirtualCursor().y, 240.0f);
    EXPECT_EQ(m_input->GetMouseDelta().x, 0);

    // At speed 0.5, -40 counts give 0.5 x -40 x 480 / 960 = -10 vertically, from 240 to 230.
    m_input->SetMouseSpeed(0.5f);
    Motion(0, 0, 0, -40);
    Step();
    Step();
    EXPECT_EQ(m_input->GetVirtualCursor().y, 230.0f);
}

TEST_F(InputTest, VirtualCursorClampsToTheScreenEdgesInclusive)
{
    // A huge motion stops at exactly 640 and 480: the clamp includes the far edges.
    Motion(0, 0, 100000, 100000);
    Step();
    Step();
    EXPECT_EQ(m_input->GetVirtualCursor().x, 640.0f);
    EXPECT_EQ(m_input->GetVirtualCursor().y, 480.0f);

    // SetVirtualCursor and MoveVirtualCursor place the cursor off screen without clamping; the
    // next update clamps (-6, 701) to (0, 480).
    m_input->SetVirtualCursor({-5.0f, 700.0f});
    EXPECT_EQ(m_input->GetVirtualCursor().x, -5.0f);
    EXPECT_EQ(m_input->GetVirtualCursor().y, 700.0f);
    m_input->MoveVirtualCursor({-1.0f, 1.0f});
    EXPECT_EQ(m_input->GetVirtualCursor().x, -6.0f);
    Step();
    EXPECT_EQ(m_input->GetVirtualCursor().x, 0.0f);
    EXPECT_EQ(m_input->GetVirtualCursor().y, 480.0f);
}

TEST_F(InputTest, MinimisedWindowKeepsTheCursorsAndStillReadsKeys)
{
    Motion(640, 480, 0, 0);
    Step();
    const auto cursor = m_input->GetCursorPos();
    const auto virtualCursor = m_input->GetVirtualCursor();

    // While minimised, motion is ignored and both cursor positions stay where they were, while S
    // still advances from 1 to 2 over two updates.
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Motion(10, 10, 50, 50);
    Key(SDL_SCANCODE_S, true);
    Step();
    Step();
    EXPECT_EQ(m_input->GetCursorPos().x, cursor.x);
    EXPECT_EQ(m_input->GetCursorPos().y, cursor.y);
    EXPECT_EQ(m_input->GetOsCursorPos().x, cursor.x);
    EXPECT_EQ(m_input->GetVirtualCursor().x, virtualCursor.x);
    EXPECT_EQ(m_input->GetVirtualCursor().y, virtualCursor.y);
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyS), 2);

    // Once restored, motion is followed again: client x 1280 maps to 640.
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    Motion(1280, 0, 0, 0);
    Step();
    EXPECT_EQ(m_input->GetCursorPos().x, 640);
}

TEST_F(InputTest, KeyNamesOfMouseCodesKeysAndUnassignedCodes)
{
    struct Case
    {
        int code;
        const wchar_t* name;
    };
    // Codes with no name, whether inside the table (0, 243, 255) or outside it (-1, 256), answer
    // <unassigned>.
    const Case cases[] = {
        {240, L"Left mouse btn."},  {241, L"Right mouse btn."}, {242, L"Middle mouse btn."},
        {245, L"Mouse wheel up"},   {246, L"Mouse wheel down"}, {1, L"Esc"},
        {57, L"Space"},             {42, L"Left Shift"},        {200, L"Up"},
        {0, L"<unassigned>"},       {243, L"<unassigned>"},     {255, L"<unassigned>"},
        {-1, L"<unassigned>"},      {256, L"<unassigned>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_input->GetKeyName(c.code), c.name) << c.code;
    }
}

TEST_F(InputTest, BindingCountIsZeroWithoutATable)
{
    EXPECT_EQ(m_input->GetBindings(), nullptr);
    EXPECT_EQ(m_input->GetBindingCount(), 0);
    // An update without a table leaves the count at 0.
    Step();
    EXPECT_EQ(m_input->GetBindingCount(), 0);
}

TEST(CGameApp, PublishesTheInputServiceFromStartUpToShutdown)
{
    testing_support::ScopedTempDir dir;
    SGameAppSetup setup;
    setup.firstEntity.clear();
    {
        // The service is published while the app exists and withdrawn when it is destroyed; a
        // fresh one starts its virtual cursor at x 320.
        CGameApp app(nullptr, setup);
        ASSERT_NE(g_Input, nullptr);
        EXPECT_EQ(g_Input->GetVirtualCursor().x, 320.0f);
    }
    EXPECT_EQ(g_Input, nullptr);
}

TEST_F(InputTest, WhatHappensDuringADialogNeverReachesTheGame)
{
    // The left button and Enter go down while a dialog is up.
    Button(SDL_BUTTON_LEFT, true);
    Key(SDL_SCANCODE_RETURN, true);
    Motion(10, 10, 40, 0);
    Step();
    ASSERT_EQ(m_input->GetKeyState(kKeyMouseLeft), 1);
    const float cursorX = m_input->GetVirtualCursor().x;
    // Ending the dialog drops the button press at once, not at the next update, and zeroes the
    // mouse delta from the motion seen during it.
    plat::NotifyModalEnded();
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseLeft), 0) << "the press is gone at once";
    EXPECT_EQ(m_input->GetMouseDelta().x, 0);

    // Still held after the dialog, they read as up; their releases are not seen either. What happens
    // after the dialog is seen as usual.
    Step();
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseLeft), 0);
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyEnter), 0);
    EXPECT_EQ(m_input->GetMouseDelta().x, 0);
    // The cursor still moves by the earlier motion one update late, although the delta is held at
    // 0.
    EXPECT_GT(m_input->GetVirtualCursor().x, cursorX) << "the cursor still follows the hand";
    // Releasing the keys held through the dialog reads 0, not 3, while the new press of S reads 1
    // and the new motion gives a delta of 2.
    Button(SDL_BUTTON_LEFT, false);
    Key(SDL_SCANCODE_RETURN, false);
    Key(SDL_SCANCODE_S, true);
    Motion(12, 10, 2, 0);
    Step();
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseLeft), 0);
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyEnter), 0);
    EXPECT_EQ(m_input->GetKeyState(plat::kKeyS), 1);
    EXPECT_EQ(m_input->GetMouseDelta().x, 2);
    // A fresh press of the left button after the dialog reads 1 as usual.
    Button(SDL_BUTTON_LEFT, true);
    Step();
    EXPECT_EQ(m_input->GetKeyState(kKeyMouseLeft), 1);
}
