#pragma once
// The one keyboard and mouse service (g_Input). Keyboard keys, mouse buttons and wheel directions
// share one space of 256 key codes; the states are read once per fixed step. A key or button that
// goes down and up again between two updates (a quick tap) still reads as pressed in the next update
// and released in the one after. It also keeps a virtual cursor on the 640 x 480 screen of menus and
// HUD and refreshes the player-action table.

#include "geometry/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

struct SActionBinding;

/// Key codes of the mouse inside the key-code space; every other code is a keyboard key
/// (plat::KeyCode). 243 and 244 stay keyboard codes.
constexpr int kKeyMouseLeft = 240;
constexpr int kKeyMouseRight = 241;
constexpr int kKeyMouseMiddle = 242;
/// The wheel moved by a negative amount (towards the user) in the last update.
constexpr int kKeyWheelNegative = 245;
/// The wheel moved by a positive amount (away from the user) in the last update.
constexpr int kKeyWheelPositive = 246;

/// Wheel motion per notch, in the device units that GetWheelDelta answers.
constexpr int kWheelUnitsPerNotch = 120;

class CInput
{
public:
    /// Listens to the event pump for the window with this SDL window id. "In front" means that
    /// window has input focus (taken from the window at creation, then followed through its focus
    /// events); its client size is read at every update, as 0 x 0 while it is minimised.
    explicit CInput(uint32_t sdlWindowId);
    virtual ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    /// The per-step read: once per fixed step, before the entities update. Does nothing while the
    /// window is not in front.
    void Update();

    /// Copies the last update's x, y and wheel motion into whichever out-parameter is not null.
    void GetMouseMotion(int32_t* dx, int32_t* dy, int32_t* wheel) const;

    /// Stores the action table the update refreshes; the caller keeps ownership. nullptr detaches it.
    virtual void SetBindings(std::vector<SActionBinding>* bindings);
    virtual std::vector<SActionBinding>* GetBindings() const;
    /// Records in the action table; 0 when none is set.
    virtual int GetBindingCount() const;
    /// Sets every current and previous key state to up.
    virtual void ClearKeys();
    /// Forgets what happened while a dialog or a message box was up: no key or button changes state
    /// in this step, the motion and the wheel read as 0, and every key or button down now reads as up
    /// until it has been released (its release is not seen either). Called when a dialog ends.
    void ForgetModalInput();
    /// True when some code 0-255 has state 1 (pressed in the last update).
    virtual bool AnyKeyPressed() const;
    /// The lowest code with state 1; 0 when there is none.
    virtual int GetPressedKey() const;
    /// The name shown for a key code; "<unassigned>" for a code without a key.
    virtual std::wstring GetKeyName(int code) const;
    /// 0 up, 1 pressed in the last update, 2 held, 3 released in the last update; -1 outside 0-255.
    virtual int GetKeyState(int code) const;
    /// The system cursor at the last update, in virtual 640 x 480 coordinates.
    virtual SIntPoint GetCursorPos() const;
    /// The virtual cursor in 640 x 480 coordinates; kept inside the screen by each update.
    virtual CVec2 GetVirtualCursor() const;
    /// Adds an offset to the virtual cursor (clamped at the next update, not now).
    virtual void MoveVirtualCursor(CVec2 offset);
    /// Puts the virtual cursor at a point (clamped at the next update, not now).
    virtual void SetVirtualCursor(CVec2 point);
    virtual float GetMouseSpeed() const;
    virtual void SetMouseSpeed(float speed);
    /// The system cursor now (as of the last event pump), scaled with the client size of the last
    /// update; an axis of zero size keeps the stored cursor position.
    virtual SIntPoint GetOsCursorPos() const;
    /// The x and y mouse motion of the last update, in device counts.
    virtual SIntPoint GetMouseDelta() const;
    /// The wheel motion of the last update, kWheelUnitsPerNotch per notch; positive away from the user.
    virtual int32_t GetWheelDelta() const;

private:
    struct SMouseState
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t wheel = 0;
        uint8_t buttons[4] = {}; // left, right, middle, fourth; bit 7 set while down
    };

    // What the devices report between two updates, filled from the event pump.
    struct SDeviceState
    {
        uint8_t keys[256] = {};
        /// The code went down since the last update (key repeats not counted), even if it is up again.
        bool wentDown[256] = {};
        SMouseState mouse;
        int32_t cursorX = 0; // client pixels
        int32_t cursorY = 0;
        bool inFront = false;
        bool minimised = false;
    };

    void OnEvent(const union SDL_Event& event);
    void ReadClientRect();

    uint32_t m_windowId;
    int m_listenerId = 0;
    SDeviceState m_device;
    SMouseState m_mouse;
    uint8_t m_keys[256] = {};
    uint8_t m_prevKeys[256] = {};
    bool m_swallowed[256] = {}; ///< down when a dialog ended: read as up until released
    SIntPoint m_cursorOnlyMotion{0, 0}; ///< motion from a dialog's end: moves the cursor, reads as none
    int m_modalListenerId = 0;
    SIntPoint m_cursor{0, 0};
    CVec2 m_virtualCursor{320.0f, 240.0f};
    int32_t m_clientLeft = 0;
    int32_t m_clientTop = 0;
    int32_t m_clientRight = 0;
    int32_t m_clientBottom = 0;
    std::vector<SActionBinding>* m_bindings = nullptr;
    float m_mouseSpeed = 2.0f;
};

/// The input service, owned by the application object; null before it starts and after shutdown.
extern CInput* g_Input;

/// g_Input's state of the key as GetKeyState answers it, for code that also runs without the service
/// (the tools, their tests): 0 (up) without it.
int KeyStateOf(int code);

/// The key went down in the last update (state 1).
inline bool IsKeyPressed(int code)
{
    return KeyStateOf(code) == 1;
}

/// The key was down in the last two updates (state 2).
inline bool IsKeyHeld(int code)
{
    return KeyStateOf(code) == 2;
}

/// The key went up in the last update (state 3).
inline bool IsKeyReleased(int code)
{
    return KeyStateOf(code) == 3;
}
