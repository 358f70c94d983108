#pragma once
// The game's single top-level window. Besides owning the window, it turns the event flow into a
// per-frame message log that the application, the renderer and the GUI read during the frame, and
// hands a few messages to registered handlers. Closing the window never destroys it: the close
// request is only logged, so quitting always goes through the main loop.

#include "core/app/FrameSource.h"
#include "core/app/WindowMessage.h"
#include "platform/NativeWindow.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

union SDL_Event;

/// The client area asked for, in pixels.
struct SWindowSize
{
    int32_t width = 640;
    int32_t height = 480;
};

class CWindow : public CWindowEventSource
{
public:
    /// Creates the window (see Create). Check IsCreated for the outcome.
    CWindow(const SWindowSize& size, plat::CursorShape cursor = plat::CursorShape::Blank);
    ~CWindow() override;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    /// Creates a hidden window centred on the screen with a client area of exactly size, titled
    /// "Renderer starting", ready for an OpenGL 3.3 core context, with the given class cursor (the
    /// blank one by default). A size that is not positive is logged and replaced by 640 x 480.
    /// Answers false (and logs why) when the window cannot be made.
    bool Create(const SWindowSize& size, plat::CursorShape cursor);

    bool IsCreated() const { return static_cast<bool>(m_window); }

    void Show();

    /// Sets the title bar text.
    void SetTitle(std::wstring_view title);

    /// Registers or replaces the handler of a message; the handler is called as each such message is
    /// logged. Not owned: it must outlive its registration.
    void SetHandler(uint32_t message, CWindowMessageHandler* handler);
    void RemoveHandler(uint32_t message);
    CWindowMessageHandler* FindHandler(uint32_t message) const;

    /// Once per frame: empties the message log and fills it with the messages that arrived since the
    /// previous pump, in arrival order. Never blocks.
    void PumpMessages() override;

    /// The current frame's messages, valid until the next pump.
    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_messages; }

    /// The native handle records carry (the SDL_Window), as an opaque pointer.
    void* GetNativeHandle() const { return m_window.Get(); }

    plat::NativeWindow& GetNativeWindow() { return m_window; }

    /// The client area in screen pixels.
    plat::ScreenRect GetClientRect() const { return m_window.GetClientRect(); }

private:
    void OnEvent(const SDL_Event& event);
    void Append(uint32_t message, uintptr_t wParam, intptr_t lParam);

    std::vector<WindowMessageRecord> m_messages;
    std::map<uint32_t, CWindowMessageHandler*> m_handlers;
    plat::NativeWindow m_window;
    int m_listenerId = 0;
};
