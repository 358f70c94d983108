#pragma once
// The game's one operating-system window over SDL2, as a move-only owner, made ready for an OpenGL
// 3.3 core context (double buffered, 8-bit RGBA, no depth buffer), plus the cursor controls that
// belong to it. SDL itself stays out of this header.

#include <cstdint>
#include <string_view>

struct SDL_Window;
struct SDL_Cursor;

namespace plat
{
enum class CursorShape
{
    Blank,     ///< an invisible 32 x 32 cursor
    Crosshair, ///< the system cross-hair
    Arrow,     ///< the system arrow
};

/// A rectangle in screen pixels.
struct ScreenRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/// Starts SDL's video subsystem and loads the GL library, once for the whole process; both stay
/// loaded to its end. True when video is ready (every later call answers the first call's result).
bool StartVideo();

class NativeWindow
{
public:
    NativeWindow() = default;
    ~NativeWindow();
    NativeWindow(NativeWindow&& other) noexcept;
    NativeWindow& operator=(NativeWindow&& other) noexcept;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    /// Creates a hidden window, centred on the primary screen, whose client area is exactly
    /// clientWidth x clientHeight pixels, with a title bar and border but no sizing frame. The first
    /// call starts SDL's video subsystem and loads the GL library for the rest of the process. Answers an empty window on failure;
    /// LastError then says why.
    static NativeWindow Create(std::string_view titleUtf8, int32_t clientWidth, int32_t clientHeight,
                               CursorShape cursor);

    /// SDL's reason for the last failed Create.
    static const char* LastError();

    explicit operator bool() const { return m_window != nullptr; }

    SDL_Window* Get() const { return m_window; }

    /// SDL's id of the window, which its events carry; 0 when empty.
    uint32_t GetId() const;

    void Show();
    void SetTitle(std::string_view titleUtf8);

    /// The client area in screen pixels.
    ScreenRect GetClientRect() const;

    /// Keeps the mouse inside the window (true) or lets it go (false).
    void SetCursorConfined(bool confined);

    /// Shows or hides the mouse cursor (a flag, not a counter).
    void SetCursorVisible(bool visible);

    /// Makes shape the cursor shown over the window.
    void SetCursorShape(CursorShape shape);

private:
    void Reset();

    SDL_Window* m_window = nullptr;
    SDL_Cursor* m_cursor = nullptr;
};

/// The largest rectangle of the frame's aspect centred in a client area (bars around it), in the
/// client's pixels; the whole client area when either size is not positive.
ScreenRect FitFrame(int32_t clientWidth, int32_t clientHeight, int32_t frameWidth, int32_t frameHeight);

/// Records the size of the frame a window shows (the renderer's back buffer), so that readers of the
/// pointer map it through the same bars the frame is drawn with. 0 x 0 forgets it.
void SetWindowFrameSize(SDL_Window* window, int32_t width, int32_t height);

/// Where the window's frame shows inside its client area, in window coordinates: FitFrame of the
/// window's size and its recorded frame size.
ScreenRect GetWindowFrameRect(SDL_Window* window);

/// The mouse cursor's position in screen pixels (0, 0 when no video subsystem runs).
void GetGlobalCursorPosition(int32_t& x, int32_t& y);

/// Milliseconds since SDL started.
uint32_t GetTicksMs();
} // namespace plat
