// SDL's own message box on a real X server, as a level maker meets it: an Xvfb screen 1024 pixels wide
// without a window manager, the box found among the server's windows, and Enter pressed and released
// on it at a person's pace.
#include "platform/MessageBox.h"

#include "platform/X11FontSet.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace
{
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// An Xvfb server of its own on a display number it picks itself (tests run side by side); $DISPLAY
// names it while this lives. The server is told not to reset when its last client leaves, and this
// holds a connection to it besides: a reset between the test's own connections (its font check
// closing, SDL connecting) would refuse the next one.
class CXvfb
{
public:
    CXvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0)
        {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                              screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const bool spawned =
            posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (!spawned)
        {
            m_pid = -1;
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
        {
            number += c;
        }
        ::close(fds[0]);
        if (number.empty())
        {
            return;
        }
        m_held = xcb_connect((":" + number).c_str(), nullptr);
        if (xcb_connection_has_error(m_held))
        {
            return;
        }
        if (const char* previous = std::getenv("DISPLAY"))
        {
            m_previousDisplay = previous;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        m_running = true;
    }

    ~CXvfb()
    {
        if (m_running)
        {
            if (m_previousDisplay)
            {
                ::setenv("DISPLAY", m_previousDisplay->c_str(), 1);
            }
            else
            {
                ::unsetenv("DISPLAY");
            }
        }
        if (m_held)
        {
            xcb_disconnect(m_held);
        }
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    bool Running() const { return m_running; }

private:
    pid_t m_pid = -1;
    xcb_connection_t* m_held = nullptr; // open for the server's whole life
    bool m_running = false;
    std::optional<std::string> m_previousDisplay;
};

std::vector<xcb_window_t> ViewableTopLevels(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<xcb_window_t> viewable;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
    {
        return viewable;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
    {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        {
            viewable.push_back(children[i]);
        }
        std::free(attributes);
    }
    std::free(tree);
    return viewable;
}

// The key code that types Return on the server's keyboard, 0 when none does.
xcb_keycode_t ReturnKey(xcb_connection_t* connection)
{
    constexpr xcb_keysym_t kReturn = 0xFF0D;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    xcb_keycode_t found = 0;
    if (mapping)
    {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int code = 0; code < count && found == 0; ++code)
        {
            for (int k = 0; k < mapping->keysyms_per_keycode; ++k)
            {
                if (symbols[code * mapping->keysyms_per_keycode + k] == kReturn)
                {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
                    break;
                }
            }
        }
        std::free(mapping);
    }
    return found;
}

// The font set SDL's X11 box asks the server for.
constexpr const char* kBoxFontPattern = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

// A connection to the X server $DISPLAY names, closed with this.
class CXConnection
{
public:
    CXConnection() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~CXConnection() { xcb_disconnect(m_connection); }
    CXConnection(const CXConnection&) = delete;
    CXConnection& operator=(const CXConnection&) = delete;

    bool Connected() const { return xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* Get() const { return m_connection; }

private:
    xcb_connection_t* m_connection;
};

bool HasFont(xcb_connection_t* connection, const std::string& pattern)
{
    xcb_list_fonts_reply_t* fonts = xcb_list_fonts_reply(
        connection, xcb_list_fonts(connection, 1, static_cast<uint16_t>(pattern.size()), pattern.c_str()), nullptr);
    const bool found = fonts && fonts->names_len > 0;
    std::free(fonts);
    return found;
}

// The box as the hands found it on the screen.
struct SBoxSeen
{
    xcb_window_t window = XCB_NONE;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

void SendKey(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_keycode_t key, bool down)
{
    xcb_key_press_event_t event{};
    event.response_type = down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    event.detail = key;
    event.time = XCB_CURRENT_TIME;
    event.root = root;
    event.event = window;
    event.child = XCB_NONE;
    event.same_screen = 1;
    xcb_send_event(connection, 0, window, down ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}
} // namespace

// The texts the map editor shows whose lines are far wider than the screen: the compile's warnings
// and the question before a save over a map with parts left out. Each box shows whole on the screen,
// and Enter answers it.
TEST(SystemMessageBox, SdlsBoxOnAnXServerShowsWholeOnAScreen1024PixelsWide)
{
    const std::wstring texts[] = {
        L"The map was compiled with 2 warnings:\nleft out of readme_room.gmf, line 19: entity 2 (ufo): its type is "
        L"not declared\nthe map has no ambient light (an entity of type light_ambient): lamps do not light Solid "
        L"blocks, so its 3 Solid blocks would be black in the game\n",
        L"/home/maker/levels/my_first_level/with_a_long_folder_name/and_another_long_folder_name/room.gmf held parts "
        L"that were left out when it was opened. Saving over it removes them from the file for good. Save anyway?",
    };
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        // ctest runs this test in a process of its own; a whole run of the program has SDL's video
        // started on the offscreen driver by then, which this test must not take down.
        GTEST_SKIP() << "SDL's video already runs in this process";
    }
    const CXvfb server;
    ASSERT_TRUE(server.Running()) << "no Xvfb to show a box on: install the package xvfb";
    {
        // SDL's X11 box writes with a core font set of the server; Xvfb alone serves only "fixed".
        const CXConnection fonts;
        ASSERT_TRUE(fonts.Connected());
        ASSERT_TRUE(HasFont(fonts.Get(), kBoxFontPattern))
            << "the X server has no core font " << kBoxFontPattern
            << " for SDL's box to write with: install the package xfonts-base";
    }
    {
        // SDL's X11 video asks D-Bus for an input method and keeps what libdbus gives it until the
        // process ends: no leak of the box's.
#if defined(__SANITIZE_ADDRESS__)
        const __lsan::ScopedDisabler keptByLibdbus;
#endif
        ASSERT_EQ(SDL_VideoInit("x11"), 0) << SDL_GetError();
    }
    // SDL's video ends while the server runs, also when an assertion ends the test early. SDL_Quit
    // alone leaves video started by SDL_VideoInit running, and its X connection would outlive the
    // server: the next start of SDL's video in the process (a window of a later test) closes that
    // connection first, and Xlib ends the process on the dead server ("XIO: fatal IO error").
    struct SVideoEnd
    {
        ~SVideoEnd()
        {
            SDL_VideoQuit();
            SDL_Quit(); // SDL's X11 video opens D-Bus, which only this closes
        }
    } const videoEnd;
    const CXConnection display;
    ASSERT_TRUE(display.Connected());
    xcb_connection_t* connection = display.Get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_keycode_t enter = ReturnKey(connection);
    ASSERT_NE(enter, 0);
    const std::vector<xcb_window_t> before = ViewableTopLevels(connection, root);
    for (const std::wstring& text : texts)
    {
        // The game asks from its main thread; the hands are another.
        std::optional<SBoxSeen> seen;
        std::atomic<bool> answered{false};
        std::thread hands(
            [&]
            {
                // The box is the one new window: looked for until it shows, however busy the machine,
                // or the box's call returned without it.
                while (!seen && !answered)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    for (const xcb_window_t window : ViewableTopLevels(connection, root))
                    {
                        if (std::find(before.begin(), before.end(), window) == before.end())
                        {
                            seen = SBoxSeen{window};
                        }
                    }
                }
                if (!seen)
                {
                    return;
                }
                // A person reads it first, then presses Enter for a tenth of a second.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                xcb_get_geometry_reply_t* geometry =
                    xcb_get_geometry_reply(connection, xcb_get_geometry(connection, seen->window), nullptr);
                if (geometry)
                {
                    seen->x = geometry->x;
                    seen->y = geometry->y;
                    seen->width = geometry->width;
                    seen->height = geometry->height;
                    std::free(geometry);
                }
                SendKey(connection, root, seen->window, enter, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
                SendKey(connection, root, seen->window, enter, false);
            });
        const plat::MessageAnswer answer =
            plat::ShowMessageBox(text, L"Map editor", plat::MessageIcon::Warning, plat::MessageButtons::YesNo);
        answered = true;
        hands.join();
        ASSERT_TRUE(seen.has_value()) << "SDL's box did not show";
        EXPECT_EQ(answer, plat::MessageAnswer::Yes);
        EXPECT_GT(seen->width, 0);
        EXPECT_GE(seen->x, 0) << "the box's left edge";
        EXPECT_LE(seen->x + seen->width, kScreenWidth) << "the box's right edge, " << seen->width << " pixels wide";
        EXPECT_GE(seen->y, 0);
        EXPECT_LE(seen->y + seen->height, kScreenHeight);
    }
}

// The box's text is measured while the game's other threads run: the process's locale stays as it is
// for the whole life of the measure (a user's UTF-8 locale waiting in the environment), and a line of
// accented or Cyrillic letters is as wide as the box's fixed font draws it, seven pixels a letter, not
// nothing.
TEST(SystemMessageBox, TheBoxsFontIsMeasuredWithoutChangingTheProcesssLocale)
{
    const CXvfb server;
    if (!server.Running())
    {
        GTEST_SKIP() << "no Xvfb to measure on";
    }
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    const char* previous = std::getenv("LC_ALL");
    const std::optional<std::string> previousAll = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("LC_ALL", "C.UTF-8", 1);
    {
        const plat::CX11FontSet font("-*-*-medium-r-normal--*-120-*-*-*-*-*-*");
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << "the process's character type while it lives";
        ASSERT_TRUE(font.IsOpen());
        EXPECT_EQ(font.LineHeight(), 13);
        EXPECT_EQ(font.Width("textures/level/brick.png"), 24 * 7);
        EXPECT_EQ(font.Width("\xC3\xA9t\xC3\xA9 \xC3\xBC\xC3\x9F"), 6 * 7); // "ete uss", accented
        EXPECT_EQ(font.Width("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), 6 * 7); // six Cyrillic letters
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
    if (previousAll)
    {
        ::setenv("LC_ALL", previousAll->c_str(), 1);
    }
    else
    {
        ::unsetenv("LC_ALL");
    }
}
