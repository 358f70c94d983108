#pragma once
// The launcher's "Options" dialog: shown before the game when the command line holds "-optwin" or
// "config.cfg" cannot be opened. The user picks a display mode or types one, sets the display flags,
// checks, saves, then runs the game or exits. Nothing is saved unless "Save settings" is pressed.

#include "platform/DisplayModes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The display settings of "config.cfg" as the launcher reads and writes them.
struct SLauncherSettings
{
    int32_t width = 640;
    int32_t height = 480;
    bool fullScreen = true;
    bool vsync = false;
    bool use32Bit = true;
    int32_t refreshRate = 60;
    bool autoRefreshRate = true;
};

/// Reads the settings; a "config.cfg" that cannot be opened is first written with the defaults.
SLauncherSettings LauncherReadSettings();

/// Writes the width, height, refresh rate and the four flags; answers whether every one was written.
bool LauncherWriteSettings(const SLauncherSettings& settings);

/// The modes the dialog lists: 32-bit modes, then 16-bit ones; with auto refresh rate each width,
/// height and depth once, at the desktop's rate; sorted by width, height, depth (16 before 32), rate.
std::vector<plat::DisplayMode> BuildDisplayModeList(std::span<const plat::DisplayMode> systemModes,
                                                    const plat::DisplayMode& desktop, bool autoRefreshRate);

/// A list item's text: "640x480x32", or "640x480x32 - 60Hz" without auto refresh rate.
std::wstring DisplayModeLabel(const plat::DisplayMode& mode, bool autoRefreshRate);

class CInput;
class CRenderer;
class CWindowEventSource;

class COptionsDialog
{
public:
    /// What the dialog's controls ask for; the numbers are the pending-command codes.
    enum class ECommand : int32_t
    {
        None = 0,
        Exit = 1,
        RunGame = 2,
        SaveSettings = 3,
        ToggleFullScreen = 4,
        CheckSettings = 5,
        UsedSettings = 6,
        DefaultSettings = 7,
        ToggleVSync = 8,
        Toggle32Bit = 9,
        SelectionChanged = 10,
        ToggleAutoRefreshRate = 11,
    };

    /// The answers of Run.
    static constexpr int32_t kRunGame = 0;
    static constexpr int32_t kExit = 1;

    /// Edit limits, characters (the rate takes three digits: rates of 100 Hz and more).
    static constexpr size_t kMaxSizeChars = 4;
    static constexpr size_t kMaxRateChars = 3;

    /// Where the dialog learns the display and tries a context; tests replace them.
    struct SSystem
    {
        std::function<std::vector<plat::DisplayMode>()> listModes = plat::ListDisplayModes;
        std::function<plat::DisplayMode()> desktopMode = plat::DesktopDisplayMode;
        std::function<bool(int32_t, int32_t, bool, bool)> tryContext = plat::CanCreateGlContext;
    };

    /// Reads the settings (writing the defaults when the file is missing) and fills the controls.
    COptionsDialog();
    explicit COptionsDialog(SSystem system);

    /// Runs the dialog's controls on a window's messages until "Run game" (kRunGame), "Exit" or the
    /// close box (kExit): each frame pumps the window, moves the cursor and acts on the clicks.
    /// With a renderer every frame draws the controls and a cursor arrow and presents.
    int32_t RunControls(CWindowEventSource& window, CInput* input, CRenderer* renderer = nullptr);

    /// Acts on one command; answers the result when the command ends the dialog.
    std::optional<int32_t> Execute(ECommand command);

    /// Selects a list item (-1: none) and acts on the selection change.
    void SelectItem(int32_t item);

    // The controls' state, as the window shows and edits it.
    const std::vector<plat::DisplayMode>& Modes() const { return m_modes; }
    int32_t Selection() const { return m_selection; }
    const SLauncherSettings& Settings() const { return m_settings; }
    const std::wstring& WidthText() const { return m_widthText; }
    const std::wstring& HeightText() const { return m_heightText; }
    const std::wstring& RateText() const { return m_rateText; }
    /// Typing into the edits: digits kept, cut to the edit's limit.
    void SetWidthText(const std::wstring& text);
    void SetHeightText(const std::wstring& text);
    void SetRateText(const std::wstring& text);

private:
    void FillModeList();
    void ReadEdits();
    void PutMode(const plat::DisplayMode& mode);

    SSystem m_system;
    SLauncherSettings m_settings;
    std::vector<plat::DisplayMode> m_modes;
    int32_t m_selection = -1;
    std::wstring m_widthText;
    std::wstring m_heightText;
    std::wstring m_rateText;
};

/// The dialog in a window of its own, drawn with our renderer and font, closed before it returns:
/// COptionsDialog::kRunGame or kExit. A window or renderer that cannot be made answers kRunGame (the
/// game then reports its own failure).
int32_t RunLauncherDialog();
