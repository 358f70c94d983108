/*
 * Answers the launcher's questions about the first display through SDL: which modes it lists, what
 * its desktop mode is, and whether a GL 3.3 core context can be made at a given size. Each call
 * needs StartVideo to succeed and otherwise answers a fallback: an empty list, 640 x 480, or
 * false. FromSdl turns an SDL mode into a DisplayMode and folds every colour depth into 16 or 32
 * bits.
 */
#include "platform/DisplayModes.h"

#include "platform/NativeWindow.h"

#include <SDL.h>

namespace plat
{
namespace
{
DisplayMode FromSdl(const SDL_DisplayMode& mode)
{
    DisplayMode result;
    result.width = mode.w;
    result.height = mode.h;
    result.refreshRate = mode.refresh_rate;
    // A 15- or 16-bit format reports 16; 24- and 32-bit formats report 32.
    result.bitsPerPixel = SDL_BITSPERPIXEL(mode.format) <= 16 ? 16 : 32;
    return result;
}
} // namespace

std::vector<DisplayMode> ListDisplayModes()
{
    std::vector<DisplayMode> modes;
    if (!StartVideo())
    {
        return modes;
    }
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode{};
        // A mode SDL fails to describe is skipped, so the list can be shorter than count.
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
        {
            modes.push_back(FromSdl(mode));
        }
    }
    return modes;
}

DisplayMode DesktopDisplayMode()
{
    SDL_DisplayMode mode{};
    if (!StartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        return DisplayMode{640, 480, 60, 32};
    }
    return FromSdl(mode);
}

bool CanCreateGlContext(int32_t width, int32_t height, bool fullScreen, bool vsync)
{
    if (width <= 0 || height <= 0 || !StartVideo())
    {
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen)
    {
        flags |= SDL_WINDOW_FULLSCREEN;
    }
    SDL_Window* window =
        SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window)
    {
        return false;
    }
    // The context only proves that one can be made; it is deleted at once, along with the hidden
    // window.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    const bool made = context != nullptr;
    if (context)
    {
        if (vsync)
        {
            SDL_GL_SetSwapInterval(1);
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return made;
}
} // namespace plat
