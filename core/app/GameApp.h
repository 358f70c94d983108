#pragma once
// The application: brings the engine's services up in a fixed order and publishes each through its
// global pointer, runs the fixed-step main loop, and takes the services down in a fixed order.

#include "core/app/FrameSource.h"
#include "core/app/WindowMessage.h"
#include "platform/DisplayModes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CEntityManager;
class CFileSystem;
class CGui;
class CInput;
class CPhysicsWorld;
class CRenderer;
class CSoundSystem;
class CWindow;

/// Length of one fixed step, seconds.
inline constexpr double kFixedStep = 1.0 / 30.0;
/// Longest frame time the loop catches up with, seconds.
inline constexpr double kFrameDeltaCap = 1.0 / 15.0;

/// Choices for bringing the application up; the defaults are the game's.
struct SGameAppSetup
{
    CFrameClock* clock = nullptr;              ///< null: the system clock; not owned
    CWindowEventSource* events = nullptr;      ///< null: the main window; not owned
    std::string firstEntity = "loader_entity"; ///< created at the end of start-up; empty for none
};

/// The window size and refresh rate a start takes from "config.cfg", in pixels and Hz.
struct SDisplaySettings
{
    int32_t width = 640;
    int32_t height = 480;
    int32_t refreshRate = 60;
};

/// The smallest window size the game takes: its virtual screen, in pixels.
inline constexpr int32_t kMinDisplayWidth = 640;
inline constexpr int32_t kMinDisplayHeight = 480;

class CGameApp : public CWindowMessageHandler
{
public:
    /// Start-up: every service in order, then the first entity. Publishes g_GameApp.
    explicit CGameApp(void* instance, const SGameAppSetup& setup = SGameAppSetup());

    /// Shutdown: the services in the reverse of their dependencies; the log closes last.
    ~CGameApp() override;

    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    /// The main loop: one pump, fixed steps of 1/30 s and one drawn frame per loop, until the window
    /// is closed or Quit is called. Returns at once when there is no window to take messages from.
    void Run();

    /// True when this frame's messages hold a close or quit (or one was asked for with RequestClose)
    /// and every close guard agrees; the loop then ends without updating or drawing the frame. A
    /// guard that answers false keeps the program running and the close is forgotten.
    bool CheckQuit();

    /// Asked when the user closes the window: answers whether the program may end now (a tool asks to
    /// save unsaved work first; false keeps it running). It runs in the main loop, outside any update.
    using CloseGuard = std::function<bool()>;
    /// Registers a close guard; answers its id (never 0).
    int AddCloseGuard(CloseGuard guard);
    /// Removes a close guard; unknown ids are ignored.
    void RemoveCloseGuard(int id);

    /// A close the user asked for where it cannot be answered at once (inside a modal dialog): the
    /// loop treats it as a close message at its next frame.
    void RequestClose() { m_closeRequested = true; }

    /// Focus and move/size messages: the active flag and the cursor follow them. Answers 0.
    intptr_t HandleMessage(CWindow* window, void* windowHandle, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override;

    /// 0 frees the cursor and stores 0; -2 applies the stored mode; any other mode is applied without
    /// being stored (0 and -1 free the cursor, anything else confines it to the window).
    void SetCursorClipMode(int32_t mode);

    float GetTimeScale() const { return m_timeScale; }

    /// Scales the game time of each step (slow motion, cutscenes, menus); 0 is allowed and stops the
    /// game clock while the steps go on. Mirrored in g_TimeScale.
    void SetTimeScale(float scale);

    /// Ends the loop when the current frame has been drawn.
    void Quit() { m_running = false; }

    CWindow* GetWindow() const { return m_window.get(); }

    /// Native handle of the main window (owner of message boxes and popup menus); null without one.
    void* GetWindowHandle() const;

    void SetWindowTitle(const std::wstring& title);

    const std::wstring& GetWindowTitle() const { return m_windowTitle; }

    /// The renderer and sound settings of "config.cfg", applied to the services.
    void ReadConfig();

    /// Writes every renderer and sound key back to "config.cfg".
    void WriteConfig();

    bool IsRunning() const { return m_running; }

    bool IsActive() const { return m_active; }

    int32_t GetCursorClipMode() const { return m_cursorClipMode; }

    bool IsCursorConfined() const { return m_cursorConfined; }

    bool IsCursorVisible() const { return m_cursorVisible; }

private:
    /// One loop iteration; false when the loop must return at once.
    bool RunFrame();
    void RunStep();
    void DrawFrame();
    /// The frame's drawing without presenting it (also the backdrop of the utility dialogs).
    void DrawScene();

    void ConfineCursor(bool confine);
    void ShowCursor(bool show);

    /// The display keys of "config.cfg" as the display can take them; refused, when given, receives
    /// one line for each key that fell back (and the log one each).
    static SDisplaySettings ReadDisplaySettings(std::wstring* refused);

    std::unique_ptr<CWindow> m_window;
    std::unique_ptr<CRenderer> m_renderer;
    std::unique_ptr<CInput> m_input;
    std::unique_ptr<CSoundSystem> m_sound;
    std::unique_ptr<CPhysicsWorld> m_physics;
    std::unique_ptr<CGui> m_gui;
    std::unique_ptr<CEntityManager> m_entityManager;
    std::unique_ptr<CFileSystem> m_fileSystem;
    bool m_active = false;
    double m_now = 0.0;        ///< seconds
    double m_last = 0.0;       ///< seconds
    double m_frameDelta = 0.0; ///< seconds, at most kFrameDeltaCap
    float m_timeScale = 1.0f;
    int32_t m_cursorClipMode = 1;
    bool m_running = false;

    double m_accumulator = 0.0; ///< game time not yet stepped, seconds
    CSystemClock m_systemClock;
    CFrameClock* m_clock = nullptr;
    CWindowEventSource* m_events = nullptr;
    std::wstring m_windowTitle;
    bool m_cursorConfined = false;
    bool m_cursorVisible = true;
    bool m_closeRequested = false;
    std::vector<std::pair<int, CloseGuard>> m_closeGuards;
    int m_nextCloseGuard = 1;
};

extern CGameApp* g_GameApp;
extern void* g_hInstance;           ///< the program's instance handle (unused on this platform)
extern float g_DeltaTime;           ///< length of the current fixed step, seconds (time scale x 1/30)
extern float g_TimeScale;           ///< copy of the application's time scale
extern float g_InterpolationFactor; ///< how far the drawn frame lies past the last step, in steps [0, 1)
extern double g_TimerFrequency;     ///< clock counts per second

/// Current time in seconds (the steady clock).
double GetTimeSeconds();

/// Stores the display gamma in the renderer and applies it.
void SetDisplayGamma(float brightness, float contrast, float gamma);

/// Shows "CRITICAL GAME ERROR" with the text and ends the process: for content errors the game
/// cannot go on from.
[[noreturn]] void FatalGameError(const std::wstring& text);

/// Puts back the defaults (640 x 480, 60 Hz) for settings the display cannot take and answers the
/// names of the keys that were refused ("Width", "Height", "RefreshRate"). A size below the game's
/// 640 x 480 or beyond the largest the display has (its desktop or a listed mode) is refused as a
/// whole; a refresh rate is taken when it is 0 (the display's own), 60, or the rate of a listed mode.
std::vector<std::wstring> RefuseDisplaySettings(SDisplaySettings& settings, const std::vector<plat::DisplayMode>& modes,
                                                const plat::DisplayMode& desktop);

/// The program arguments joined by single spaces.
std::string JoinCommandLine(int argc, char** argv);

/// True when the launcher settings dialog comes first: "-optwin" anywhere in the command line, or
/// "config.cfg" cannot be opened in the current directory.
bool WantsLauncher(const std::string& commandLine);

/// The program: launcher or game, then the game's whole life. Answers the exit code.
int GameMain(const std::string& commandLine);
