// The main window: SDL events become message records with the meanings the engine reads (close,
// quit, focus, move, size, typed characters as UTF-16 code units, left button).
#include "core/app/Window.h"

#include "core/app/Log.h"
#include "platform/EventPump.h"
#include "platform/StringUtil.h"

#include <SDL.h>

namespace
{
constexpr size_t kInitialEmptyRecords = 100;

// x goes in the low 16 bits and y in the high 16, each cut to 16 bits: x = -5, y = 10 packs as
// 0x000AFFFB.
intptr_t PackPoint(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}
} // namespace

CWindow::CWindow(const SWindowSize& size, plat::CursorShape cursor)
{
    Create(size, cursor);
}

CWindow::~CWindow()
{
    // The listener captures this, so it is removed before the object goes; an id of 0 means Create
    // never added one.
    if (m_listenerId != 0)
    {
        plat::RemoveEventListener(m_listenerId);
    }
}

bool CWindow::Create(const SWindowSize& size, plat::CursorShape cursor)
{
    // A second Create on a made window changes nothing and answers true; the new size and cursor
    // are ignored.
    if (m_window)
    {
        return true;
    }
    SWindowSize made = size;
    if (made.width <= 0 || made.height <= 0)
    {
        // A hand-edited "Width=abc" reads as 0: the game still gets a window.
        LogPrintf("WND: window size %d x %d is not usable, using 640 x 480\n", made.width, made.height);
        made = SWindowSize{};
    }
    m_window = plat::NativeWindow::Create("Renderer starting", made.width, made.height, cursor);
    if (!m_window)
    {
        LogPrintf("WND: cannot create a %d x %d window: %s\n", made.width, made.height,
                  plat::NativeWindow::LastError());
        return false;
    }
    // Records of nothing until the first pump, as readers before the first frame have always seen.
    m_messages.assign(kInitialEmptyRecords, WindowMessageRecord{});
    // Added only after the window exists, so a failed Create leaves m_listenerId at 0.
    m_listenerId = plat::AddEventListener([this](const SDL_Event& event) { OnEvent(event); });
    return true;
}

void CWindow::Show()
{
    m_window.Show();
}

void CWindow::SetTitle(std::wstring_view title)
{
    m_window.SetTitle(WideToNarrow(title));
}

void CWindow::SetHandler(uint32_t message, CWindowMessageHandler* handler)
{
    // One handler per message; setting another replaces it, and the window does not own it.
    m_handlers[message] = handler;
}

void CWindow::RemoveHandler(uint32_t message)
{
    m_handlers.erase(message);
}

CWindowMessageHandler* CWindow::FindHandler(uint32_t message) const
{
    const auto it = m_handlers.find(message);
    return it == m_handlers.end() ? nullptr : it->second;
}

void CWindow::PumpMessages()
{
    m_messages.clear(); // keeps its storage: a frame's messages normally allocate nothing
    // The pump calls the listener, which fills m_messages through OnEvent and Append.
    plat::PumpEvents();
}

void CWindow::Append(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowMessageRecord record;
    record.window = m_window.Get();
    record.message = message;
    record.wParam = wParam;
    record.lParam = lParam;
    // Time and cursor position are taken when the record is appended, not from the event.
    record.time = plat::GetTicksMs();
    plat::GetGlobalCursorPosition(record.cursorX, record.cursorY);
    m_messages.push_back(record);
    // The record is stored before the handler runs, so the handler finds it in the message log.
    if (CWindowMessageHandler* handler = FindHandler(message))
    {
        handler->HandleMessage(this, record.window, message, wParam, lParam);
    }
}

void CWindow::OnEvent(const SDL_Event& event)
{
    const uint32_t id = m_window.GetId();
    // Input without a focus window carries id 0; the game has only this window.
    const auto isOurs = [id](uint32_t eventWindow) { return eventWindow == id || eventWindow == 0; };
    switch (event.type)
    {
    case SDL_QUIT:
        Append(kMsgQuit, 0, 0);
        break;
    case SDL_WINDOWEVENT:
    {
        // Window events count only with this window's exact id; id 0 is not taken here.
        if (event.window.windowID != id)
        {
            break;
        }
        int32_t width = 0;
        int32_t height = 0;
        // The size is read before the switch because maximize and restore events do not carry it.
        SDL_GetWindowSize(m_window.Get(), &width, &height);
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            Append(kMsgClose, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Append(kMsgSetFocus, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Append(kMsgKillFocus, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            Append(kMsgMove, 0, PackPoint(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Append(kMsgSize, kSizeMinimized, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            Append(kMsgSize, kSizeMaximized, PackPoint(width, height));
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Append(kMsgSize, kSizeRestored, PackPoint(width, height));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size change is reported as a restore with the new size taken from the event.
            Append(kMsgSize, kSizeRestored, PackPoint(event.window.data1, event.window.data2));
            break;
        default:
            break;
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (isOurs(event.text.windowID))
        {
            // A code point above 0xFFFF goes out as two surrogate units: U+1F600 gives 0xF600,
            // which becomes 0xD83D (0xF600 >> 10 = 0x3D) and 0xDE00 (0xF600 & 0x3FF = 0x200).
            for (const wchar_t c : NarrowToWide(event.text.text))
            {
                const auto cp = static_cast<uint32_t>(c);
                if (cp > 0xFFFF)
                {
                    Append(kMsgChar, 0xD800 + ((cp - 0x10000) >> 10), 0);
                    Append(kMsgChar, 0xDC00 + ((cp - 0x10000) & 0x3FF), 0);
                }
                else
                {
                    Append(kMsgChar, cp, 0);
                }
            }
        }
        break;
    case SDL_KEYDOWN:
        if (isOurs(event.key.windowID))
        {
            // These keys go out as the character codes 8, 9, 13 and 27 so the character readers
            // see them; other keys send nothing here.
            switch (event.key.keysym.sym)
            {
            case SDLK_BACKSPACE:
                Append(kMsgChar, 8, 0);
                break;
            case SDLK_TAB:
                Append(kMsgChar, 9, 0);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                Append(kMsgChar, 13, 0);
                break;
            case SDLK_ESCAPE:
                Append(kMsgChar, 27, 0);
                break;
            default:
                break;
            }
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Only the left button is passed on, down and up, with its position packed in window
        // coordinates.
        if (event.button.button == SDL_BUTTON_LEFT && isOurs(event.button.windowID))
        {
            Append(event.type == SDL_MOUSEBUTTONDOWN ? kMsgLButtonDown : kMsgLButtonUp, 0,
                   PackPoint(event.button.x, event.button.y));
        }
        break;
    default:
        break;
    }
}
