// The input service over SDL: the event pump fills a device state that behaves like a polled
// keyboard and mouse, and each fixed step reads it once. Presses are also latched until that read,
// so a tap shorter than a step is not lost.
#include "core/input/Input.h"

#include "core/input/ActionBindings.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/KeyCodes.h"
#include "platform/NativeWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

CInput* g_Input = nullptr;

int KeyStateOf(int code)
{
    return g_Input ? g_Input->GetKeyState(code) : 0;
}

namespace
{
constexpr int kVirtualWidth = 640;
constexpr int kVirtualHeight = 480;
constexpr uint8_t kDown = 0x80;

// SDL button number to the device's button byte: left, right, middle, fourth.
int ButtonIndex(uint8_t sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

// Client pixels from the frame's edge to virtual screen units, truncated toward zero (a pointer
// over the bars lies off the virtual screen). The extent is not 0.
int32_t ScaleToVirtual(int32_t client, int32_t virtualExtent, int32_t clientExtent)
{
    return static_cast<int32_t>(static_cast<int64_t>(client) * virtualExtent / clientExtent);
}
} // namespace

CInput::CInput(uint32_t sdlWindowId) : m_windowId(sdlWindowId)
{
    if (SDL_Window* window = SDL_GetWindowFromID(sdlWindowId))
    {
        const uint32_t flags = SDL_GetWindowFlags(window);
        m_device.inFront = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
        m_device.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
    }
    ReadClientRect();
    m_listenerId = plat::AddEventListener([this](const SDL_Event& event) { OnEvent(event); });
    m_modalListenerId = plat::AddModalEndListener([this] { ForgetModalInput(); });
}

CInput::~CInput()
{
    plat::RemoveEventListener(m_listenerId);
    plat::RemoveModalEndListener(m_modalListenerId);
}

void CInput::ForgetModalInput()
{
    for (int code = 0; code < 256; ++code)
    {
        if (m_keys[code] != 0)
        {
            m_swallowed[code] = true;
            m_keys[code] = 0;
        }
    }
    std::memcpy(m_prevKeys, m_keys, sizeof(m_keys));
    // The motion still to come moves the cursor, so it stays under the hand, but reads as no motion.
    m_cursorOnlyMotion.x += m_mouse.x + m_device.mouse.x;
    m_cursorOnlyMotion.y += m_mouse.y + m_device.mouse.y;
    m_mouse.x = 0;
    m_mouse.y = 0;
    m_mouse.wheel = 0;
    m_device.mouse.x = 0;
    m_device.mouse.y = 0;
    m_device.mouse.wheel = 0;
    std::memset(m_device.wentDown, 0, sizeof(m_device.wentDown));
    if (m_bindings)
    {
        for (SActionBinding& action : *m_bindings)
        {
            action.down = false;
            action.wasDown = false;
        }
    }
}

void CInput::OnEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (const int code = plat::KeyCodeFromScancode(event.key.keysym.scancode))
        {
            m_device.keys[code] = event.type == SDL_KEYDOWN ? kDown : 0;
            if (event.type == SDL_KEYDOWN && event.key.repeat == 0)
            {
                m_device.wentDown[code] = true;
            }
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const int index = ButtonIndex(event.button.button); index >= 0)
        {
            m_device.mouse.buttons[index] = event.type == SDL_MOUSEBUTTONDOWN ? kDown : 0;
            if (event.type == SDL_MOUSEBUTTONDOWN && index < 3)
            {
                m_device.wentDown[kKeyMouseLeft + index] = true;
            }
        }
        m_device.cursorX = event.button.x;
        m_device.cursorY = event.button.y;
        break;
    case SDL_MOUSEMOTION:
        // Relative motion keeps coming while the cursor sits at the window's edge, which the
        // virtual cursor needs to reach the screen's edges.
        m_device.mouse.x += event.motion.xrel;
        m_device.mouse.y += event.motion.yrel;
        m_device.cursorX = event.motion.x;
        m_device.cursorY = event.motion.y;
        break;
    case SDL_MOUSEWHEEL:
    {
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        m_device.mouse.wheel += notches * kWheelUnitsPerNotch;
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.windowID != m_windowId)
        {
            break;
        }
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_device.inFront = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released elsewhere never reach us; a foreground keyboard reads them up.
            m_device.inFront = false;
            std::memset(m_device.keys, 0, sizeof(m_device.keys));
            std::memset(m_device.wentDown, 0, sizeof(m_device.wentDown));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_device.minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            m_device.minimised = false;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void CInput::ReadClientRect()
{
    // The part of the client area the frame is shown in: the whole of it, or less with bars around
    // it when a full-screen frame is scaled onto a desktop of another shape.
    plat::ScreenRect frame;
    SDL_Window* window = SDL_GetWindowFromID(m_windowId);
    if (window && !m_device.minimised)
    {
        frame = plat::GetWindowFrameRect(window);
    }
    m_clientLeft = frame.x;
    m_clientTop = frame.y;
    m_clientRight = frame.x + std::max(frame.width, 0);
    m_clientBottom = frame.y + std::max(frame.height, 0);
}

void CInput::Update()
{
    if (!m_device.inFront)
    {
        return;
    }

    ReadClientRect();
    const int32_t width = m_clientRight - m_clientLeft;
    const int32_t height = m_clientBottom - m_clientTop;

    // An axis of zero size (minimised window) keeps its cursor values instead of dividing by 0.
    // The motion read in the last update moves the virtual cursor now, one update late.
    const int32_t motionX = m_mouse.x + m_cursorOnlyMotion.x;
    const int32_t motionY = m_mouse.y + m_cursorOnlyMotion.y;
    m_cursorOnlyMotion = {0, 0};
    if (width > 0)
    {
        m_cursor.x = ScaleToVirtual(m_device.cursorX - m_clientLeft, kVirtualWidth, width);
        m_virtualCursor.x += m_mouseSpeed * static_cast<float>(motionX) * static_cast<float>(kVirtualWidth) /
                             static_cast<float>(width);
    }
    if (height > 0)
    {
        m_cursor.y = ScaleToVirtual(m_device.cursorY - m_clientTop, kVirtualHeight, height);
        m_virtualCursor.y += m_mouseSpeed * static_cast<float>(motionY) * static_cast<float>(kVirtualHeight) /
                             static_cast<float>(height);
    }
    m_virtualCursor.x = std::clamp(m_virtualCursor.x, 0.0f, static_cast<float>(kVirtualWidth));
    m_virtualCursor.y = std::clamp(m_virtualCursor.y, 0.0f, static_cast<float>(kVirtualHeight));

    std::memcpy(m_prevKeys, m_keys, sizeof(m_keys));
    std::memcpy(m_keys, m_device.keys, sizeof(m_keys));

    m_mouse = m_device.mouse;
    m_device.mouse.x = 0;
    m_device.mouse.y = 0;
    m_device.mouse.wheel = 0;

    m_keys[kKeyMouseLeft] = m_mouse.buttons[0] & kDown;
    m_keys[kKeyMouseRight] = m_mouse.buttons[1] & kDown;
    m_keys[kKeyMouseMiddle] = m_mouse.buttons[2] & kDown;
    m_keys[kKeyWheelNegative] = m_mouse.wheel < 0 ? 1 : 0;
    m_keys[kKeyWheelPositive] = m_mouse.wheel > 0 ? 1 : 0;

    // A tap that went down and came up again since the last update reads as down for this update,
    // so it is seen as pressed now and as released at the next update. When the code read down at
    // the last update, its release is seen first and the tap waits for the next update.
    for (int code = 0; code < 256; ++code)
    {
        if (!m_device.wentDown[code])
        {
            continue;
        }
        if (m_keys[code] == 0 && m_prevKeys[code] == 0)
        {
            m_keys[code] = kDown;
        }
        m_device.wentDown[code] = m_keys[code] == 0;
    }

    // Keys that were down when a dialog ended stay up for the game until they are let go.
    for (int code = 0; code < 256; ++code)
    {
        if (m_swallowed[code])
        {
            m_swallowed[code] = m_keys[code] != 0;
            m_keys[code] = 0;
        }
    }

    if (m_bindings)
    {
        for (SActionBinding& action : *m_bindings)
        {
            action.wasDown = action.down;
            // A code from config.cfg outside the table is unbound, never an index.
            action.down = action.key >= 0 && action.key <= 255 && m_keys[action.key] != 0;
        }
    }
}

void CInput::GetMouseMotion(int32_t* dx, int32_t* dy, int32_t* wheel) const
{
    if (dx)
    {
        *dx = m_mouse.x;
    }
    if (dy)
    {
        *dy = m_mouse.y;
    }
    if (wheel)
    {
        *wheel = m_mouse.wheel;
    }
}

void CInput::SetBindings(std::vector<SActionBinding>* bindings)
{
    m_bindings = bindings;
}

std::vector<SActionBinding>* CInput::GetBindings() const
{
    return m_bindings;
}

int CInput::GetBindingCount() const
{
    return m_bindings ? static_cast<int>(m_bindings->size()) : 0;
}

void CInput::ClearKeys()
{
    std::memset(m_keys, 0, sizeof(m_keys));
    std::memset(m_prevKeys, 0, sizeof(m_prevKeys));
}

bool CInput::AnyKeyPressed() const
{
    for (int code = 0; code < 256; ++code)
    {
        if (GetKeyState(code) == 1)
        {
            return true;
        }
    }
    return false;
}

int CInput::GetPressedKey() const
{
    for (int code = 0; code < 256; ++code)
    {
        if (GetKeyState(code) == 1)
        {
            return code;
        }
    }
    return 0;
}

std::wstring CInput::GetKeyName(int code) const
{
    switch (code)
    {
    case kKeyMouseLeft:
        return L"Left mouse btn.";
    case kKeyMouseRight:
        return L"Right mouse btn.";
    case kKeyMouseMiddle:
        return L"Middle mouse btn.";
    case kKeyWheelNegative:
        return L"Mouse wheel up";
    case kKeyWheelPositive:
        return L"Mouse wheel down";
    default:
        break;
    }
    const wchar_t* name = plat::KeyCodeName(code);
    return name ? name : L"<unassigned>";
}

int CInput::GetKeyState(int code) const
{
    if (code < 0 || code > 255)
    {
        return -1;
    }
    const bool cur = m_keys[code] != 0;
    const bool prev = m_prevKeys[code] != 0;
    if (cur)
    {
        return prev ? 2 : 1;
    }
    return prev ? 3 : 0;
}

SIntPoint CInput::GetCursorPos() const
{
    return m_cursor;
}

CVec2 CInput::GetVirtualCursor() const
{
    return m_virtualCursor;
}

void CInput::MoveVirtualCursor(CVec2 offset)
{
    m_virtualCursor.x += offset.x;
    m_virtualCursor.y += offset.y;
}

void CInput::SetVirtualCursor(CVec2 point)
{
    m_virtualCursor = point;
}

float CInput::GetMouseSpeed() const
{
    return m_mouseSpeed;
}

void CInput::SetMouseSpeed(float speed)
{
    m_mouseSpeed = speed;
}

SIntPoint CInput::GetOsCursorPos() const
{
    SIntPoint pos = m_cursor;
    const int32_t width = m_clientRight - m_clientLeft;
    const int32_t height = m_clientBottom - m_clientTop;
    if (width > 0)
    {
        pos.x = ScaleToVirtual(m_device.cursorX - m_clientLeft, kVirtualWidth, width);
    }
    if (height > 0)
    {
        pos.y = ScaleToVirtual(m_device.cursorY - m_clientTop, kVirtualHeight, height);
    }
    return pos;
}

SIntPoint CInput::GetMouseDelta() const
{
    return SIntPoint{m_mouse.x, m_mouse.y};
}

int32_t CInput::GetWheelDelta() const
{
    return m_mouse.wheel;
}
