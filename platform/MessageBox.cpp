// Message boxes over SDL, with a stderr fallback when no display exists and a hook for tests.
#include "platform/MessageBox.h"

#include "platform/Dialogs.h"
#include "platform/StringUtil.h"
#include "platform/TextWrap.h"
#include "platform/X11FontSet.h"

#include <SDL.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace plat
{
namespace
{
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

bool HasDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
    {
        return false;
    }
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

MessageBoxHook& InEngineBox()
{
    static MessageBoxHook box;
    return box;
}

SystemMessageBox& SystemBoxOverride()
{
    static SystemMessageBox box;
    return box;
}

SystemBoxFontSource& SystemBoxFontOverride()
{
    static SystemBoxFontSource source;
    return source;
}

// The font SDL's X11 box draws its text in (SDL 2's own pattern, a font set in the user's locale).
constexpr char kSdlMessageBoxFont[] = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

// The width of the screen a box over the window (or, without one, the first display) shows on.
int BoxScreenWidth(SDL_Window* window)
{
    const int display = window ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.w > 0)
    {
        return mode.w;
    }
    SDL_Rect bounds{};
    return SDL_GetDisplayBounds(display, &bounds) == 0 ? bounds.w : 0;
}

// SDL's box on X11 measures with an X font set; elsewhere the box's font is not known.
std::optional<SystemBoxFont> PlatformSystemBoxFont()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
    {
        return std::nullopt;
    }
    auto fontSet = std::make_shared<CX11FontSet>(kSdlMessageBoxFont);
    const int screenWidth = BoxScreenWidth(SDL_GetGrabbedWindow());
    if (!fontSet->IsOpen() || screenWidth <= 0)
    {
        return std::nullopt;
    }
    SystemBoxFont font;
    font.lineWidth = [fontSet](const std::string& line) { return fontSet->Width(line); };
    font.lineHeight = fontSet->LineHeight();
    font.screenWidth = screenWidth;
    return font;
}

std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree)
    {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return windows;
}

// A window manager that follows the usual desktop conventions names its check window on the root.
bool HasWindowManager(xcb_connection_t* connection, xcb_window_t root)
{
    static constexpr char kCheckName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(kCheckName) - 1, kCheckName), nullptr);
    if (!atom || atom->atom == XCB_NONE)
    {
        std::free(atom);
        return false;
    }
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found = property && xcb_get_property_value_length(property) > 0;
    std::free(property);
    std::free(atom);
    return found;
}

// Hands the keyboard to SDL's box on X11 while it is up. SDL shows that box from a child process,
// and the game's window, which SDL gave the input focus, keeps it unless a window manager moves it:
// without one, Enter and Escape never reached the box. Where no window manager runs, a watcher on
// its own X connection gives the focus to the first new top-level window that shows; errors come
// back as replies, so nothing touches Xlib's global handlers. A window manager is left to focus the
// box itself (the top-level window it sees is its frame, not the box). The watcher starts only once
// SDL has forked (a thread running at the fork could leave a lock held in the child), from the
// fork's parent handler.
class CSystemBoxFocus
{
public:
    CSystemBoxFocus()
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "x11") != 0)
        {
            return;
        }
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
        {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0)
        {
            return;
        }
        m_root = screens.data->root;
        if (HasWindowManager(m_connection, m_root))
        {
            return; // it gives the new box the focus, into the client window its frame holds
        }
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        if (focus)
        {
            m_previousFocus = focus->focus;
            std::free(focus);
        }
        m_before = TopLevelWindows(m_connection, m_root);
        std::sort(m_before.begin(), m_before.end());
        static const bool registered = pthread_atfork(nullptr, &AfterForkInParent, nullptr) == 0;
        if (registered)
        {
            s_waiting = this;
        }
    }

    ~CSystemBoxFocus()
    {
        s_waiting = nullptr;
        m_stop = true;
        if (m_watcher.joinable())
        {
            m_watcher.join();
        }
        if (m_focusGiven && m_previousFocus != XCB_NONE)
        {
            SetFocus(m_previousFocus); // the keyboard goes back to the game's window
        }
        if (m_connection)
        {
            xcb_disconnect(m_connection);
        }
    }

    CSystemBoxFocus(const CSystemBoxFocus&) = delete;
    CSystemBoxFocus& operator=(const CSystemBoxFocus&) = delete;

private:
    static void AfterForkInParent()
    {
        if (CSystemBoxFocus* focus = s_waiting)
        {
            s_waiting = nullptr;
            focus->m_watcher = std::thread([focus] { focus->Watch(); });
        }
    }

    void Watch()
    {
        constexpr auto kPoll = std::chrono::milliseconds(20);
        constexpr int kPolls = 500; // the box shows at once; ten seconds is a generous wait
        for (int poll = 0; poll < kPolls && !m_stop; ++poll)
        {
            for (const xcb_window_t window : TopLevelWindows(m_connection, m_root))
            {
                if (std::binary_search(m_before.begin(), m_before.end(), window) || !IsViewable(window))
                {
                    continue;
                }
                SetFocus(window);
                m_focusGiven = true;
                return;
            }
            std::this_thread::sleep_for(kPoll);
        }
    }

    // A window gone in the meantime answers an error, which is dropped.
    void SetFocus(xcb_window_t window)
    {
        std::free(xcb_request_check(
            m_connection, xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
    }

    bool IsViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    static inline std::atomic<CSystemBoxFocus*> s_waiting{nullptr};
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_previousFocus = XCB_NONE;
    bool m_focusGiven = false; // written by the watcher, read after it has ended
    std::vector<xcb_window_t> m_before;
    std::thread m_watcher;
    std::atomic<bool> m_stop{false};
};

// SDL's own box; nothing when it cannot open (SDL's reason in failure).
std::optional<MessageAnswer> ShowSdlMessageBox(const MessageBoxRequest& request, std::string& failure)
{
    const std::string narrowText = WideToNarrow(request.text);
    const std::string narrowCaption = WideToNarrow(request.caption);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (request.icon == MessageIcon::Warning)
    {
        flags = SDL_MESSAGEBOX_WARNING;
    }
    else if (request.icon == MessageIcon::Error)
    {
        flags = SDL_MESSAGEBOX_ERROR;
    }
    SDL_MessageBoxButtonData buttonData[3] = {};
    int count = 0;
    auto add = [&](MessageAnswer answer, const char* label, Uint32 buttonFlags)
    {
        buttonData[count].buttonid = static_cast<int>(answer);
        buttonData[count].text = label;
        buttonData[count].flags = buttonFlags;
        ++count;
    };
    switch (request.buttons)
    {
    case MessageButtons::Ok:
        add(MessageAnswer::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MessageButtons::YesNo:
        add(MessageAnswer::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(MessageAnswer::No, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MessageButtons::YesNoCancel:
        add(MessageAnswer::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(MessageAnswer::No, "No", 0);
        add(MessageAnswer::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    }
    SDL_MessageBoxData data = {};
    // A window that holds the pointer would keep every click from the box: let go while it is up.
    SDL_Window* grabbed = SDL_GetGrabbedWindow();
    if (grabbed)
    {
        SDL_SetWindowGrab(grabbed, SDL_FALSE);
    }
    data.window = grabbed;
    data.flags = flags;
    data.title = narrowCaption.c_str();
    data.message = narrowText.c_str();
    data.numbuttons = count;
    data.buttons = buttonData;
    int chosen = -1;
    int shown = -1;
    {
        const CSystemBoxFocus boxFocus;
        shown = SDL_ShowMessageBox(&data, &chosen);
    }
    if (grabbed)
    {
        SDL_SetWindowGrab(grabbed, SDL_TRUE);
    }
    if (shown != 0)
    {
        failure = SDL_GetError();
        return std::nullopt;
    }
    if (chosen < 0)
    {
        // Closed without a button (the window's close box): the box's escape answer.
        return request.buttons == MessageButtons::Ok      ? MessageAnswer::Ok
               : request.buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                          : MessageAnswer::Cancel;
    }
    return static_cast<MessageAnswer>(chosen);
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

void SetInEngineMessageBox(MessageBoxHook box)
{
    InEngineBox() = std::move(box);
}

void SetSystemMessageBox(SystemMessageBox box)
{
    SystemBoxOverride() = std::move(box);
}

void SetSystemMessageBoxFont(SystemBoxFontSource source)
{
    SystemBoxFontOverride() = std::move(source);
}

std::wstring WrapForSystemBox(const std::wstring& text, const SystemBoxFont& font)
{
    if (!font.lineWidth)
    {
        return text;
    }
    // The box pads its text by a line's height on each side; as much again is left for a frame.
    const float room = static_cast<float>(std::max(font.screenWidth - 4 * std::max(font.lineHeight, 0), 1));
    const auto width = [&font](std::wstring_view line)
    { return static_cast<float>(font.lineWidth(WideToNarrow(line))); };
    return JoinLines(WrapTextLines(text, room, width));
}

MessageAnswer ShowMessageBox(const std::wstring& text, const std::wstring& caption, MessageIcon icon,
                             MessageButtons buttons)
{
    // Whatever the hands did while the box was up stays with the box.
    struct SEndNotice
    {
        ~SEndNotice() { NotifyModalEnded(); }
    } endNotice;

    MessageBoxRequest request{text, caption, icon, buttons, {}};
    if (Hook())
    {
        return Hook()(request);
    }
    const SystemMessageBox system = SystemBoxOverride();
    if (system || HasDisplay())
    {
        // The system's box gets its text wrapped to the screen; the engine's box and stderr get it
        // whole (the one wraps it itself, the other has no width).
        MessageBoxRequest systemRequest = request;
        {
            const SystemBoxFontSource& source = SystemBoxFontOverride();
            if (const std::optional<SystemBoxFont> font = source ? source() : PlatformSystemBoxFont())
            {
                systemRequest.text = WrapForSystemBox(request.text, *font);
            }
        }
        const std::optional<MessageAnswer> answer = system ? system(systemRequest, request.systemFailure)
                                                           : ShowSdlMessageBox(systemRequest, request.systemFailure);
        if (answer)
        {
            return *answer;
        }
        if (request.systemFailure.empty())
        {
            request.systemFailure = "the system message box did not open";
        }
        // A question is never answered for the player: the engine's own box asks it instead.
        if (const MessageBoxHook inEngine = InEngineBox())
        {
            return inEngine(request);
        }
        std::fprintf(stderr, "Message box: the system box failed (%s)\n", request.systemFailure.c_str());
    }
    std::fprintf(stderr, "%s: %s\n", WideToNarrow(caption).c_str(), WideToNarrow(text).c_str());
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

void FatalExitWithMessage(const std::wstring& text, const std::wstring& caption, int exitCode)
{
    ShowMessageBox(text, caption, MessageIcon::Error);
    std::_Exit(exitCode & 0xFF);
}
} // namespace plat
