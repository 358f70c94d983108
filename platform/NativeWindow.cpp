// SDL window and cursor ownership.
#include "platform/NativeWindow.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

namespace plat
{
namespace
{
// Holds the reason for the last failed Create for the whole process. A later success leaves it
// unchanged, and the pointer LastError hands out lasts only until the next failure reassigns the
// string.
std::string& LastErrorText()
{
    static std::string text;
    return text;
}

// Makes a new cursor that the caller owns and must free with SDL_FreeCursor. Blank leaves the
// switch and falls through to the monochrome cursor below. Null comes back when SDL cannot make a
// cursor.
SDL_Cursor* MakeCursor(CursorShape shape)
{
    switch (shape)
    {
    case CursorShape::Crosshair:
        return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    case CursorShape::Arrow:
        return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    case CursorShape::Blank:
        break;
    }
    // 32 x 32 with every pixel transparent (no data bit, no mask bit).
    static const std::array<Uint8, 32 * 32 / 8> zeros{};
    // One all-zero array serves as both data and mask. The width 32 is a multiple of 8, as
    // SDL_CreateCursor requires, and the hot spot is the top-left pixel.
    return SDL_CreateCursor(zeros.data(), zeros.data(), 32, 32, 0, 0);
}

// Maps an SDL window id to the frame size recorded by SetWindowFrameSize; GetWindowFrameRect reads
// it. Reset removes a window's entry before destroying the window.
std::unordered_map<uint32_t, std::pair<int32_t, int32_t>>& FrameSizes()
{
    static std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> sizes;
    return sizes;
}
} // namespace

// SDL's video subsystem and the GL library stay loaded from the first window to the end of the
// process: unloading the GL driver when a window closes loses the driver's own allocations, and a
// window that is made again later would load it all anew.
bool StartVideo()
{
    // The lambda runs once because a function-local static is initialised once. Its result,
    // failure included, is kept, so later calls never retry.
    static const bool started = []
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            return false;
        }
        if (SDL_GL_LoadLibrary(nullptr) != 0)
        {
            // Video is shut again when GL cannot load, so a failed start leaves
            // SDL_WasInit(SDL_INIT_VIDEO) false and GetGlobalCursorPosition answers 0, 0.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        return true;
    }();
    return started;
}

NativeWindow::~NativeWindow()
{
    Reset();
}

// The source is left with null handles, so its destructor frees nothing that now belongs to this
// object.
NativeWindow::NativeWindow(NativeWindow&& other) noexcept
    : m_window(std::exchange(other.m_window, nullptr)), m_cursor(std::exchange(other.m_cursor, nullptr))
{
}

NativeWindow& NativeWindow::operator=(NativeWindow&& other) noexcept
{
    // Without this guard, a self-move would destroy the window in Reset and then take back null
    // handles.
    if (this != &other)
    {
        Reset();
        m_window = std::exchange(other.m_window, nullptr);
        m_cursor = std::exchange(other.m_cursor, nullptr);
    }
    return *this;
}

void NativeWindow::Reset()
{
    if (m_cursor)
    {
        SDL_FreeCursor(m_cursor);
        m_cursor = nullptr;
    }
    if (m_window)
    {
        // The frame size is forgotten while the window still exists, because SetWindowFrameSize
        // needs SDL_GetWindowID of a live window.
        SetWindowFrameSize(m_window, 0, 0);
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

NativeWindow NativeWindow::Create(std::string_view titleUtf8, int32_t clientWidth, int32_t clientHeight,
                                  CursorShape cursor)
{
    NativeWindow result;
    // Sizes are checked before StartVideo, so a bad size never starts the video subsystem.
    if (clientWidth <= 0 || clientHeight <= 0)
    {
        LastErrorText() = "window size must be positive";
        return result;
    }
    if (!StartVideo())
    {
        LastErrorText() = SDL_GetError();
        return result;
    }
    // These attributes are set before SDL_CreateWindow because SDL reads them when the window and
    // its GL context are made; their results are not checked.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    const std::string title(titleUtf8);
    // SDL's sizes are client sizes; the frame is added around them.
    result.m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth,
                                       clientHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!result.m_window)
    {
        LastErrorText() = SDL_GetError();
        return result;
    }
    // SDL_StartTextInput is global to SDL, not tied to this window.
    SDL_StartTextInput();
    // A cursor that cannot be made does not fail Create; the window keeps SDL's current cursor.
    result.SetCursorShape(cursor);
    return result;
}

const char* NativeWindow::LastError()
{
    return LastErrorText().c_str();
}

uint32_t NativeWindow::GetId() const
{
    return m_window ? SDL_GetWindowID(m_window) : 0;
}

void NativeWindow::Show()
{
    if (m_window)
    {
        SDL_ShowWindow(m_window);
    }
}

void NativeWindow::SetTitle(std::string_view titleUtf8)
{
    if (m_window)
    {
        SDL_SetWindowTitle(m_window, std::string(titleUtf8).c_str());
    }
}

ScreenRect NativeWindow::GetClientRect() const
{
    ScreenRect rect;
    if (m_window)
    {
        SDL_GetWindowPosition(m_window, &rect.x, &rect.y);
        SDL_GetWindowSize(m_window, &rect.width, &rect.height);
    }
    return rect;
}

void NativeWindow::SetCursorConfined(bool confined)
{
    if (m_window)
    {
        SDL_SetWindowGrab(m_window, confined ? SDL_TRUE : SDL_FALSE);
    }
}

void NativeWindow::SetCursorVisible(bool visible)
{
    if (m_window)
    {
        // SDL_ShowCursor acts on SDL's single cursor state; the window check only gates the call.
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }
}

void NativeWindow::SetCursorShape(CursorShape shape)
{
    if (!m_window)
    {
        return;
    }
    SDL_Cursor* cursor = MakeCursor(shape);
    if (!cursor)
    {
        return; // drivers without cursors (offscreen) keep what they have
    }
    // The new cursor becomes current before the old one is freed, so SDL never holds a freed
    // cursor as current.
    SDL_SetCursor(cursor);
    if (m_cursor)
    {
        SDL_FreeCursor(m_cursor);
    }
    m_cursor = cursor;
}

ScreenRect FitFrame(int32_t clientWidth, int32_t clientHeight, int32_t frameWidth, int32_t frameHeight)
{
    if (clientWidth <= 0 || clientHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
    {
        return ScreenRect{0, 0, std::max(clientWidth, 0), std::max(clientHeight, 0)};
    }
    // Whole pixels: the side that limits the scale fills the client exactly.
    ScreenRect rect;
    // Compares the aspect ratios by 64-bit cross-multiplication. Example: client 1920 x 1080 with
    // frame 640 x 480 gives 921600 > 691200, so height limits: height 1080, width (691200 + 240) /
    // 480 = 1440, x 240, y 0.
    if (static_cast<int64_t>(clientWidth) * frameHeight <= static_cast<int64_t>(clientHeight) * frameWidth)
    {
        rect.width = clientWidth;
        // Adding half the divisor rounds to the nearest pixel instead of down.
        rect.height = static_cast<int32_t>((static_cast<int64_t>(frameHeight) * clientWidth + frameWidth / 2) / frameWidth);
    }
    else
    {
        rect.height = clientHeight;
        rect.width = static_cast<int32_t>((static_cast<int64_t>(frameWidth) * clientHeight + frameHeight / 2) / frameHeight);
    }
    // Integer halving puts any odd leftover pixel on the right or bottom bar.
    rect.x = (clientWidth - rect.width) / 2;
    rect.y = (clientHeight - rect.height) / 2;
    return rect;
}

void SetWindowFrameSize(SDL_Window* window, int32_t width, int32_t height)
{
    if (!window)
    {
        return;
    }
    const uint32_t id = SDL_GetWindowID(window);
    if (width <= 0 || height <= 0)
    {
        FrameSizes().erase(id);
        return;
    }
    FrameSizes()[id] = {width, height};
}

ScreenRect GetWindowFrameRect(SDL_Window* window)
{
    int width = 0;
    int height = 0;
    if (!window)
    {
        return {};
    }
    SDL_GetWindowSize(window, &width, &height);
    const auto it = FrameSizes().find(SDL_GetWindowID(window));
    if (it == FrameSizes().end())
    {
        // With no recorded frame, the frame fills the whole window.
        return ScreenRect{0, 0, width, height};
    }
    return FitFrame(width, height, it->second.first, it->second.second);
}

void GetGlobalCursorPosition(int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_GetGlobalMouseState(&x, &y);
    }
}

uint32_t GetTicksMs()
{
    // SDL_GetTicks is 32-bit and wraps after about 49.7 days.
    return SDL_GetTicks();
}
} // namespace plat
