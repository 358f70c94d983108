/*
 * Checks plat::NativeWindow against SDL directly. Creation must give the exact client size and a
 * window that can hold a 3.3 core GL context. A move must hand over the SDL window, and resetting
 * the owner must destroy it. A zero size must be refused. FitFrame must fit a frame size into a
 * client area, keeping its shape and centring it between bars.
 */
#include "platform/NativeWindow.h"

#include <SDL.h>

#include <gtest/gtest.h>

// Creates the window, checks its client size and OpenGL flag, then makes a GL context on it and
// reads back its version and profile.
TEST(NativeWindow, ClientAreaExactAndReadyForGl33Core)
{
    plat::NativeWindow window = plat::NativeWindow::Create("test", 640, 480, plat::CursorShape::Crosshair);
    ASSERT_TRUE(window) << plat::NativeWindow::LastError();
    const plat::ScreenRect rect = window.GetClientRect();
    EXPECT_EQ(rect.width, 640);
    EXPECT_EQ(rect.height, 480);
    EXPECT_TRUE(SDL_GetWindowFlags(window.Get()) & SDL_WINDOW_OPENGL);

    // The renderer makes its context on this window: it must be a 3.3 core context.
    SDL_GLContext context = SDL_GL_CreateContext(window.Get());
    ASSERT_NE(context, nullptr) << SDL_GetError();
    int major = 0;
    int minor = 0;
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    // major*10+minor folds the version into one number, so 3.3 gives 33 and a later one such as
    // 4.6 gives 46, which also passes.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_DeleteContext(context);
}

TEST(NativeWindow, MoveTransfersOwnership)
{
    plat::NativeWindow a = plat::NativeWindow::Create("a", 320, 200, plat::CursorShape::Blank);
    ASSERT_TRUE(a);
    SDL_Window* raw = a.Get();
    const uint32_t id = a.GetId();
    plat::NativeWindow b = std::move(a);
    EXPECT_FALSE(a); // NOLINT(bugprone-use-after-move): the moved-from window is empty by contract
    EXPECT_EQ(b.Get(), raw);
    b = plat::NativeWindow{};
    EXPECT_FALSE(b);
    // Once b is reset the window's id no longer resolves, so the SDL window was destroyed, not
    // left behind.
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST(NativeWindow, RefusesEmptySize)
{
    EXPECT_FALSE(plat::NativeWindow::Create("bad", 0, 480, plat::CursorShape::Blank));
}

// Worked cases: 1280x1024 for a 640x480 frame scales by the width, 1280/640=2, giving a height of
// 960 and bars of (1024-960)/2=32. 1920x1080 scales by the height, 1080/480=2.25, giving 1440 wide
// with x=(1920-1440)/2=240.
TEST(NativeWindow, FitFrameKeepsTheFramesShapeWithBars)
{
    struct SCase
    {
        int32_t clientW, clientH, frameW, frameH;
        plat::ScreenRect expected;
    };
    const SCase cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},        // the window is the frame
        {1280, 1024, 640, 480, {0, 32, 1280, 960}},    // bars above and below
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // bars left and right
        {1024, 768, 640, 480, {0, 0, 1024, 768}},      // scaled, same shape
        {1280, 1024, 0, 0, {0, 0, 1280, 1024}},        // no frame size known: the whole client area
        {0, 0, 640, 480, {0, 0, 0, 0}},                // minimised
    };
    for (const SCase& c : cases)
    {
        const plat::ScreenRect r = plat::FitFrame(c.clientW, c.clientH, c.frameW, c.frameH);
        EXPECT_EQ(r.x, c.expected.x) << c.clientW << "x" << c.clientH;
        EXPECT_EQ(r.y, c.expected.y) << c.clientW << "x" << c.clientH;
        EXPECT_EQ(r.width, c.expected.width) << c.clientW << "x" << c.clientH;
        EXPECT_EQ(r.height, c.expected.height) << c.clientW << "x" << c.clientH;
    }
}
