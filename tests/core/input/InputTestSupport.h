/*
 * Gives each input test a fresh CInput bound to one hidden SDL window that lives for the whole
 * suite. The helpers build SDL events and push them onto SDL's queue. Nothing reaches the service
 * until plat::PumpEvents runs, either in SetFocus or in Step, and Step then calls Update once. A
 * test therefore pushes its events, calls Step, then reads the service.
 */
#pragma once
// A real input service on an offscreen SDL window, fed through SDL's event queue the way the main
// loop feeds it: events are pushed, the pump hands them over, then one fixed-step update.

#include "core/input/Input.h"
#include "platform/EventPump.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <memory>

class InputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Hidden, so the window never takes real focus; focus reaches the service only through the
        // synthetic events of SetFocus.
        s_window = SDL_CreateWindow("input test", 0, 0, 1280, 960, SDL_WINDOW_HIDDEN);
        ASSERT_NE(s_window, nullptr) << SDL_GetError();
    }

    static void TearDownTestSuite()
    {
        SDL_DestroyWindow(s_window);
        s_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetUp() override
    {
        // Pumps before the service exists, so events still queued from an earlier test are handed
        // over without reaching it.
        plat::PumpEvents();
        m_input = std::make_unique<CInput>(SDL_GetWindowID(s_window));
        // Focus is pumped at once but not updated, so every test starts focused with no Update run
        // yet.
        SetFocus(true);
    }

    void TearDown() override
    {
        // The service goes first, so the final pump hands leftover events to no service of this
        // test.
        m_input.reset();
        plat::PumpEvents();
    }

    static void Push(SDL_Event event)
    {
        // SDL_PushEvent returns 1 when the event is queued and 0 when an event filter drops it, so
        // only 1 passes.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void PushWindowEvent(SDL_WindowEventID id)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(s_window);
        // The window event field is eight bits wide in SDL_WindowEvent, hence the narrowing cast.
        e.window.event = static_cast<uint8_t>(id);
        Push(e);
    }

    void SetFocus(bool focused)
    {
        PushWindowEvent(focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
        plat::PumpEvents();
    }

    static void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        Push(e);
    }

    static void Button(uint8_t button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        Push(e);
    }

    static void Motion(int x, int y, int xrel, int yrel)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
        Push(e);
    }

    static void Wheel(int notches, bool flipped = false)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }

    /// One frame's pump followed by one fixed step.
    void Step()
    {
        plat::PumpEvents();
        m_input->Update();
    }

    static SDL_Window* s_window;
    std::unique_ptr<CInput> m_input;
};

// An inline definition lets several test sources include this header without a duplicate symbol.
inline SDL_Window* InputTest::s_window = nullptr;
