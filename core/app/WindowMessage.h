#pragma once
// The records of the main window's per-frame message log and the handler interface for the few
// messages the application answers itself. Message numbers keep their classic values so that
// code and logs read the same on every platform.

#include <cstdint>

class CWindow;

/// Message numbers that the window's message log carries.
enum EWindowMsg : uint32_t
{
    kMsgMove = 0x0003,          ///< lParam: client x (low 16 bits), y (high 16 bits), screen pixels
    kMsgSize = 0x0005,          ///< wParam: kSizeRestored/Minimized/Maximized; lParam: width | height << 16
    kMsgSetFocus = 0x0007,      ///< the window gained the input focus
    kMsgKillFocus = 0x0008,     ///< the window lost the input focus; wParam: the window that gets it (0: another program)
    kMsgClose = 0x0010,         ///< the user asked to close the window
    kMsgQuit = 0x0012,          ///< the program was asked to end
    kMsgChar = 0x0102,          ///< wParam: one UTF-16 code unit of typed text, or 8/9/13/27 for the control keys
    kMsgLButtonDown = 0x0201,   ///< lParam: client x | y << 16
    kMsgLButtonUp = 0x0202,     ///< lParam: client x | y << 16
    kMsgEnterSizeMove = 0x0231, ///< never emitted here: no modal move/size loop exists
    kMsgExitSizeMove = 0x0232,  ///< never emitted here
};

enum ESizeKind : uintptr_t
{
    kSizeRestored = 0,
    kSizeMinimized = 1,
    kSizeMaximized = 2,
};

/// One entry of the window's message log, in arrival order.
struct WindowMessageRecord
{
    void* window = nullptr; ///< native window handle the message was for
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;    ///< milliseconds since start-up when the message arrived
    int32_t cursorX = 0;  ///< cursor position in screen pixels when the message arrived
    int32_t cursorY = 0;
};

/// Receives the messages it is registered for; its answer replaces the window's default handling.
class CWindowMessageHandler
{
public:
    virtual ~CWindowMessageHandler() = default;

    virtual intptr_t HandleMessage(CWindow* window, void* windowHandle, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam)
    {
        (void)window;
        (void)windowHandle;
        (void)message;
        (void)wParam;
        (void)lParam;
        return 0;
    }
};
