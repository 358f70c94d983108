#pragma once
// The real program run headless with a script of input: the application starts in a scratch game
// folder, the main menu is created (or what the test starts instead), and each frame first runs the
// script's next action (which may push mouse and keyboard events into SDL's queue, as a person's hands
// would), then one fixed step and one drawn frame. The frame can be read back from GL after the menu
// has drawn its cursor.

#include "core/app/FrameSource.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CMainMenu;
class CGuiWidget;

namespace menu_test
{
/// One key of config.cfg.
struct SSetting
{
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
};

/// Fills the current folder with the game's content from data/ (fonts, skins, menu pictures, text,
/// music) and writes config.cfg: a 640 x 480 window, mouse speed 1 (one pixel of motion moves the
/// menu cursor one virtual pixel), plus the settings.
void PrepareGameFolder(const std::vector<SSetting>& settings = {});

/// Writes "mpacks/<file>" with the text.
void WritePack(const std::string& file, const std::string& text);

/// The running menu, or null.
CMainMenu* Menu();

/// The centre of a widget on the virtual screen.
void CentreOf(const CGuiWidget* widget, float& x, float& y);

class CMenuRun : public CFrameClock
{
public:
    using Action = std::function<void()>;

    /// The next frame runs the action. A fatal failure (a failed ASSERT) in an action ends the run.
    CMenuRun& Then(Action action);
    /// Frames that run no action.
    CMenuRun& Wait(int frames);
    /// Moves the mouse to a point of the virtual screen by relative motion.
    CMenuRun& MoveTo(float x, float y);
    /// The game put the virtual cursor somewhere itself (a cutscene's end centres it): the script
    /// takes the cursor to be where the game's input service now has it.
    CMenuRun& FollowGameCursor();
    /// Moves the mouse to a point found when the action runs.
    CMenuRun& MoveTo(std::function<void(float& x, float& y)> where);
    /// Left button down and up where the mouse is.
    CMenuRun& Click();
    CMenuRun& ClickAt(float x, float y);
    /// Moves to the widget's centre (looked up when the action runs) and clicks.
    CMenuRun& ClickOn(std::function<const CGuiWidget*()> widget);
    /// Presses and releases a key (an SDL scancode), held for two steps.
    CMenuRun& Key(int scancode);
    /// A quick tap: the key goes down and up again before the next step.
    CMenuRun& Tap(int scancode);
    /// Button down at one point, a move to another, button up.
    CMenuRun& Drag(float x0, float y0, float x1, float y1);
    /// A mouse button (SDL_BUTTON_LEFT, _RIGHT, _MIDDLE) goes down or up where the mouse is.
    CMenuRun& Press(int sdlButton);
    CMenuRun& Release(int sdlButton);
    /// A key (an SDL scancode) goes down, or up; each followed by two steps.
    CMenuRun& KeyDown(int scancode);
    CMenuRun& KeyUp(int scancode);
    /// The wheel turns by notches (positive away from the user).
    CMenuRun& Wheel(int notches);
    /// Types the text into whatever has the keyboard focus.
    CMenuRun& Type(const std::string& text);
    /// The window manager's close box (SDL_WINDOWEVENT_CLOSE), or, with quitEvent, the request to
    /// end the program that SDL sends for the last window closed or a signal (SDL_QUIT).
    CMenuRun& CloseWindow(bool quitEvent = false);
    /// Reads the frame drawn in the next frame (GUI and cursor included) into Pixels().
    CMenuRun& Screenshot();
    /// Runs the check once per frame, from the next frame on, until it answers true; after maxFrames
    /// frames without it the test fails and the run ends.
    CMenuRun& Until(std::function<bool()> check, int maxFrames = 600);

    /// Fixed steps per drawn frame (1 unless set; a level run uses 2, 1/15 s a frame).
    void SetStepsPerFrame(int steps) { m_stepsPerFrame = steps; }
    /// Starts at the title screen, which creates the main menu after its splash, instead of the menu.
    void StartAtTitle() { m_startAtTitle = true; }
    /// Pushes a key (an SDL scancode) down or up now.
    void PushKeyNow(int scancode, bool down) { PushKey(scancode, down); }
    /// Pushes a mouse button down or up now, where the cursor is.
    void PushButtonNow(int sdlButton, bool down) { PushButton(down, sdlButton); }
    /// Pushes relative mouse motion now.
    void PushMotionNow(int dx, int dy);
    /// FollowGameCursor now: takes the cursor to be where the game's input service has it.
    void FollowGameCursorNow();
    /// Where the script has put the cursor on the virtual screen: the game's cursor once the motion
    /// pushed so far has been read (the game reads it one update late).
    float ScriptCursorX() const { return m_cursorX; }
    float ScriptCursorY() const { return m_cursorY; }
    /// Drops the rest of the script: what is added after this runs next, then the run ends.
    void Abort() { m_script.clear(); }

    /// The first frame runs this instead of creating "main_menu" (a test that starts a level itself).
    CMenuRun& StartWith(Action start);

    /// Starts the application with "_einput", creates "main_menu" (or runs the start action), runs the
    /// script, then quits. Answers the number of frames run; fewer than the script's when the program
    /// ended early.
    int Run();

    /// The last screenshot, 640 x 480, 0xAARRGGBB, rows from the top.
    static const std::vector<uint32_t>& Pixels();
    static uint32_t Pixel(int x, int y);

    double GetTimeSeconds() override;
    void Sleep(double seconds) override { m_now += seconds; }

private:
    void PushMotion(int dx, int dy);
    /// The motion that takes the cursor to a point of the virtual screen, at the game's mouse speed
    /// and frame size.
    void PushMotionTo(float x, float y);
    void PushButton(bool down, int sdlButton = 1);
    void PushKey(int scancode, bool down);
    Action RepeatUntil(std::function<bool()> check, int framesLeft);

    std::deque<Action> m_script;
    Action m_start;
    double m_now = 0.0;
    float m_cursorX = 320.0f; ///< where the script has put the cursor
    float m_cursorY = 240.0f;
    int m_frames = 0;
    int m_stepsPerFrame = 1;
    bool m_started = false;
    bool m_startAtTitle = false;
};
} // namespace menu_test
