#include "platform/NativeWindow.h"

#include <SDL.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST(NativeWindow, RefusesEmptySize)
{
    EXPECT_FALSE(plat::NativeWindow::Create("bad", 0, 480, plat::CursorShape::Blank));
}
