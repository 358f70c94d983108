#pragma once
// The utility dialogs drawn by the engine: a popup menu, the open and save file dialogs, the
// colour chooser and the message box that stands in for the system's. Each runs a nested modal loop that pumps the window, moves the cursor, runs the
// dialog's own widgets and draws the game's last frame under them, then answers what the platform's
// dialog contract asks for (platform/Dialogs.h).

#include "core/app/WindowMessage.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/TextWrap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CGui;
class CInput;
class CRenderer;
class CWindowEventSource;

/// What a progress panel shows: a title, the stage of the work and how much of it is done.
struct SProgressPanelView
{
    std::wstring title;
    std::wstring stage;
    float fraction = 0.0f; ///< 0 to 1
};

/// Answers whether the work is done, after filling the view; may wait for the work a little (the
/// panel redraws after each call, so about a tenth of a second is right).
using ProgressPoll = std::function<bool(SProgressPanelView& view)>;

/// Where the engine's message box puts its window and its text, on the GUI's virtual screen.
struct SMessageBoxLayout
{
    int32_t x = 0; ///< the window, centred on the screen
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t textWidth = 0; ///< the text, at (kMessageBoxTextX, kMessageBoxTextY) of the client area
    int32_t textHeight = 0;
    int32_t buttonsY = 0; ///< the top of the button row in the client area
    float textScale = 1.0f;
    std::vector<std::wstring> lines; ///< the text as the box draws it, line k at k x kFontLineUnits x textScale
};

inline constexpr int32_t kMessageBoxTextX = 12;
inline constexpr int32_t kMessageBoxTextY = 6;

/// The engine's message box for the text: its lines wrapped (plat::WrapTextLines) as the measure of
/// the engine font at scale 1 finds them, the box as wide as the longest needs (at least 400 pixels,
/// at most the screen less 8 on each side) and as tall as the lines are, its text drawn smaller when
/// the screen's height would not hold them. Without a measure the text stays one block in the
/// smallest box.
SMessageBoxLayout LayoutMessageBox(const std::wstring& text, const plat::TextWidthFunction& measure);

/// Called after every dialog frame is drawn and before it is presented (tests read the pixels back);
/// an empty function removes it.
void SetGuiDialogFrameHook(std::function<void()> hook);
/// Calls the frame hook when one is set.
void RunGuiDialogFrameHook();

/// True while one of the engine's dialogs runs its modal loop: what draws the backdrop under it leaves
/// out its own cursor, so that only the dialog's arrow shows.
bool IsGuiDialogOpen();

/// The widgets of the innermost dialog whose loop runs, null when none runs: what the frame hook reads
/// to find a row or a button by the text it shows.
const CGui* GetOpenGuiDialog();
/// How many dialogs have opened since the start: tells a dialog from the one before it.
uint32_t CountGuiDialogsOpened();

/// What the dialogs run on. None is owned.
struct SGuiDialogSetup
{
    CRenderer* renderer = nullptr;        ///< null: the dialogs run without drawing
    CInput* input = nullptr;              ///< the cursor; null: always at (0, 0)
    CWindowEventSource* window = nullptr; ///< pumped once per dialog frame; required
    std::function<void()> drawBackdrop;   ///< draws the game's frame under the dialog; may be empty
};

class CGuiDialogs
{
public:
    explicit CGuiDialogs(SGuiDialogSetup setup);
    /// Uninstalls the dialogs when they are installed.
    ~CGuiDialogs();
    CGuiDialogs(const CGuiDialogs&) = delete;
    CGuiDialogs& operator=(const CGuiDialogs&) = delete;

    /// Makes these the platform's in-engine dialogs (a test's handler still takes precedence).
    void Install();
    void Uninstall();

    /// The menu at the mouse cursor: the chosen index, or plat::kPopupMenuNoChoice when Escape or a
    /// press outside the menu dismissed it.
    int RunPopupMenu(const plat::PopupMenuRequest& request);
    /// The file browser, starting in the request's directory: its ".." rows step up to the file
    /// system's root, and a typed name is taken in the folder shown or, as a full path, wherever it
    /// leads. The chosen path, absolute, or nullopt when cancelled. Open answers only existing files.
    std::optional<std::wstring> RunFileDialog(const plat::FileDialogRequest& request);
    /// The question of a message box whose system box could not open: its text over the game's last
    /// frame with its buttons (Enter answers the first, Escape the last), laid out by
    /// LayoutMessageBox with the renderer's font. A closed window answers as Escape does.
    plat::MessageAnswer RunMessageBox(const plat::MessageBoxRequest& request);
    /// Red, green and blue sliders with a swatch and the custom colours: 0x00RRGGBB, or nullopt.
    std::optional<uint32_t> RunColorDialog(const plat::ColorDialogRequest& request);
    /// A panel with the view's title, stage, a bar and the percentage over the game's last frame:
    /// drawn with the initial view at once, then after every poll until the poll answers done; nothing
    /// else runs meanwhile. A close request of the window ends the application once the work is done.
    void RunProgressPanel(const SProgressPanelView& initial, const ProgressPoll& poll);

    /// Longest name the file dialog's name box takes, characters.
    static constexpr int32_t kMaxNameLength = 255;

private:
    /// One dialog frame's decision: true when the dialog has its answer.
    using StepFunction = std::function<bool(CGui& gui, const std::vector<WindowMessageRecord>& log)>;

    /// The nested loop. Answers false when the window was closed (the application is told to quit).
    bool RunModal(CGui& gui, const StepFunction& step);
    /// Draws the backdrop, the dialog's widgets and the cursor, and presents; nothing without a
    /// renderer or while it cannot draw.
    void DrawFrame(CGui& gui);

    SGuiDialogSetup m_setup;
    bool m_installed = false;
};

/// True when a file name matches one of the patterns ("*.gcm", "*.png;*.jpg", "*.*"), ignoring case.
bool MatchesFilePattern(const std::wstring& name, const std::wstring& patterns);
