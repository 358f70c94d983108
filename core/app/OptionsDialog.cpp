/*
 * The launcher's settings dialog, kept apart from any window so it can be driven directly.
 * LauncherReadSettings and LauncherWriteSettings map SLauncherSettings onto "config.cfg" keys in
 * the Renderer and OptWin sections, and BuildDisplayModeList and DisplayModeLabel turn the
 * system's modes into list items. COptionsDialog holds the settings, the mode list, the selected
 * index and three digit-only edit texts. Execute is where a command changes that state, and
 * SelectItem goes through it too. RunControls builds widgets and, each frame, copies typed
 * captions into the texts, turns clicks into commands, then writes the state back onto the widgets
 * and draws.
 */
#include "core/app/OptionsDialog.h"

#include "core/app/Config.h"
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/app/Window.h"
#include "core/render/Renderer.h"
#include "core/app/FrameSource.h"
#include "core/app/WindowMessage.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiEditBox.h"
#include "core/input/Input.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <tuple>

namespace
{
// The section names are shared by the defaults, the reads and the writes, so each key is read from
// the section it was written to.
constexpr const wchar_t* kRenderer = L"Renderer";
constexpr const wchar_t* kOptWin = L"OptWin";

// One default key; every pointer names a string literal, so the table needs no storage of its own.
struct SDefaultKey
{
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
};

// What a missing "config.cfg" is started with before the launcher reads it.
constexpr SDefaultKey kDefaults[] = {
    {kRenderer, L"Width", L"640"},       {kRenderer, L"Height", L"480"},        {kRenderer, L"Fullscreen", L"1"},
    {kRenderer, L"VSync", L"0"},         {kRenderer, L"Use32Bit", L"1"},        {kRenderer, L"RefreshRate", L"60"},
    {kOptWin, L"AutoRefreshRate", L"1"}, {L"Sound", L"MasterVolume", L"1"},     {L"Sound", L"MusicVolume", L"0.8"},
    {L"Sound", L"SoundVolume", L"0.9"},  {L"Sound", L"VoiceVolume", L"1.0"},
};

// Flags go to the file as "1" or "0" text; the reads treat any non-zero number as true.
const wchar_t* Flag(bool value)
{
    return value ? L"1" : L"0";
}

// Keeps digits in their order and drops everything else, stopping once limit digits are kept:
// "1,920px" with limit 4 gives "1920", "12345" gives "1234", and text without digits gives an
// empty string.
std::wstring Digits(const std::wstring& text, size_t limit)
{
    std::wstring result;
    for (wchar_t c : text)
    {
        if (c >= L'0' && c <= L'9' && result.size() < limit)
        {
            result += c;
        }
    }
    return result;
}
} // namespace

SLauncherSettings LauncherReadSettings()
{
    // Defaults are written only when the file cannot be opened; an existing file that lacks some
    // keys is left as it is, and those reads get whatever Config answers for a missing key.
    if (!plat::OpensForReading(kConfigFileName))
    {
        // A failed default write is not reported here; the reads below then see what the file
        // actually holds.
        for (const auto& entry : kDefaults)
        {
            ConfigWriteString(entry.section, entry.key, entry.value);
        }
    }
    SLauncherSettings settings;
    settings.width = ConfigReadInt(kRenderer, L"Width");
    settings.height = ConfigReadInt(kRenderer, L"Height");
    // Flags are compared with 0, so a hand-written "2" reads as on.
    settings.fullScreen = ConfigReadInt(kRenderer, L"Fullscreen") != 0;
    settings.vsync = ConfigReadInt(kRenderer, L"VSync") != 0;
    settings.use32Bit = ConfigReadInt(kRenderer, L"Use32Bit") != 0;
    settings.refreshRate = ConfigReadInt(kRenderer, L"RefreshRate");
    settings.autoRefreshRate = ConfigReadInt(kOptWin, L"AutoRefreshRate") != 0;
    return settings;
}

bool LauncherWriteSettings(const SLauncherSettings& settings)
{
    // Each later line puts "&& written" after the call, so a failed write never short-circuits the
    // writes that follow; every key is attempted.
    bool written = ConfigWriteInt(kRenderer, L"Width", settings.width);
    written = ConfigWriteInt(kRenderer, L"Height", settings.height) && written;
    written = ConfigWriteString(kRenderer, L"Fullscreen", Flag(settings.fullScreen)) && written;
    written = ConfigWriteString(kRenderer, L"VSync", Flag(settings.vsync)) && written;
    written = ConfigWriteString(kRenderer, L"Use32Bit", Flag(settings.use32Bit)) && written;
    written = ConfigWriteInt(kRenderer, L"RefreshRate", settings.refreshRate) && written;
    // True only when all seven writes succeeded.
    return ConfigWriteString(kOptWin, L"AutoRefreshRate", Flag(settings.autoRefreshRate)) && written;
}

std::vector<plat::DisplayMode> BuildDisplayModeList(std::span<const plat::DisplayMode> systemModes,
                                                    const plat::DisplayMode& desktop, bool autoRefreshRate)
{
    std::vector<plat::DisplayMode> list;
    // The 32-bit pass runs first, then the 16-bit one; modes of any other depth are never listed.
    for (int32_t bits : {32, 16})
    {
        for (const auto& mode : systemModes)
        {
            if (mode.bitsPerPixel != bits)
            {
                continue;
            }
            // Without auto refresh rate, every mode of this depth is kept, one per rate.
            if (!autoRefreshRate)
            {
                list.push_back(mode);
                continue;
            }
            // With auto refresh rate, only the first mode of each width, height and depth is kept;
            // later ones that differ only in rate are dropped.
            const bool listed = std::any_of(list.begin(), list.end(), [&](const plat::DisplayMode& other)
                                            {
                                                return other.width == mode.width && other.height == mode.height &&
                                                       other.bitsPerPixel == mode.bitsPerPixel;
                                            });
            if (!listed)
            {
                // The kept copy takes the desktop's rate: 800x600x32 at 60 and 75 Hz with a 144 Hz
                // desktop becomes one 800x600x32 entry at 144.
                plat::DisplayMode atDesktopRate = mode;
                atDesktopRate.refreshRate = desktop.refreshRate;
                list.push_back(atDesktopRate);
            }
        }
    }
    // Tuple order sorts by width, then height, then depth (16 before 32), then rate; stable_sort
    // leaves fully equal entries in the order they were gathered.
    std::stable_sort(list.begin(), list.end(), [](const plat::DisplayMode& a, const plat::DisplayMode& b)
                     {
                         return std::tuple(a.width, a.height, a.bitsPerPixel, a.refreshRate) <
                                std::tuple(b.width, b.height, b.bitsPerPixel, b.refreshRate);
                     });
    return list;
}

std::wstring DisplayModeLabel(const plat::DisplayMode& mode, bool autoRefreshRate)
{
    // Any depth other than 16 is labelled 32.
    const int32_t bits = mode.bitsPerPixel == 16 ? 16 : 32;
    wchar_t text[64];
    if (autoRefreshRate)
    {
        std::swprintf(text, 64, L"%dx%dx%d", mode.width, mode.height, bits);
    }
    else
    {
        std::swprintf(text, 64, L"%dx%dx%d - %dHz", mode.width, mode.height, bits, mode.refreshRate);
    }
    return text;
}

COptionsDialog::COptionsDialog() : COptionsDialog(SSystem{})
{
}

// m_system is declared before m_settings, so it is ready when LauncherReadSettings runs; that read
// may write the defaults file. Digits cuts stored values that do not fit the edits: a stored width
// of -1 shows as "1", and 12345 shows as "1234".
COptionsDialog::COptionsDialog(SSystem system) : m_system(std::move(system)), m_settings(LauncherReadSettings())
{
    m_widthText = Digits(std::to_wstring(m_settings.width), kMaxSizeChars);
    m_heightText = Digits(std::to_wstring(m_settings.height), kMaxSizeChars);
    m_rateText = Digits(std::to_wstring(m_settings.refreshRate), kMaxRateChars);
    FillModeList();
}

void COptionsDialog::FillModeList()
{
    // The system is asked again each time, so toggling auto refresh rate lists the current modes.
    const std::vector<plat::DisplayMode> system = m_system.listModes();
    m_modes = BuildDisplayModeList(system, m_system.desktopMode(), m_settings.autoRefreshRate);
    // Selection needs width, height, rate and depth all to match; with auto refresh rate every
    // rate is the desktop's, so a stored rate that differs from it leaves nothing selected. With
    // several matches, the last one wins.
    m_selection = -1;
    const int32_t bits = m_settings.use32Bit ? 32 : 16;
    for (size_t i = 0; i < m_modes.size(); ++i)
    {
        const auto& mode = m_modes[i];
        if (mode.width == m_settings.width && mode.height == m_settings.height &&
            mode.refreshRate == m_settings.refreshRate && mode.bitsPerPixel == bits)
        {
            m_selection = static_cast<int32_t>(i);
        }
    }
}

void COptionsDialog::ReadEdits()
{
    // Typed values reach m_settings only here, and only Save calls this; until then, the edits and
    // the settings can differ.
    m_settings.width = ParseInt(m_widthText);
    m_settings.height = ParseInt(m_heightText);
    m_settings.refreshRate = ParseInt(m_rateText);
}

// Goes through the setters, so the texts keep the edits' digit limits; a depth of 16 clears the
// 32-bit flag, and any other depth sets it.
void COptionsDialog::PutMode(const plat::DisplayMode& mode)
{
    SetWidthText(std::to_wstring(mode.width));
    SetHeightText(std::to_wstring(mode.height));
    SetRateText(std::to_wstring(mode.refreshRate));
    m_settings.use32Bit = mode.bitsPerPixel != 16;
}

void COptionsDialog::SetWidthText(const std::wstring& text)
{
    m_widthText = Digits(text, kMaxSizeChars);
}

void COptionsDialog::SetHeightText(const std::wstring& text)
{
    m_heightText = Digits(text, kMaxSizeChars);
}

void COptionsDialog::SetRateText(const std::wstring& text)
{
    m_rateText = Digits(text, kMaxRateChars);
}

void COptionsDialog::SelectItem(int32_t item)
{
    // An out-of-range item becomes -1, for which SelectionChanged then does nothing.
    m_selection = item >= 0 && static_cast<size_t>(item) < m_modes.size() ? item : -1;
    Execute(ECommand::SelectionChanged);
}

// Only Exit and RunGame answer a value; every other command changes state and answers nullopt, so
// RunControls keeps looping.
std::optional<int32_t> COptionsDialog::Execute(ECommand command)
{
    switch (command)
    {
    case ECommand::None:
        break;
    case ECommand::Exit:
        return kExit;
    case ECommand::RunGame:
        return kRunGame;
    case ECommand::SaveSettings:
        // The edits are read first, so the saved width, height and rate are the ones typed; a
        // warning box appears if any key was not written.
        ReadEdits();
        if (!LauncherWriteSettings(m_settings))
        {
            plat::ShowMessageBox(ConfigUnkeptChangeText(), L"Save settings", plat::MessageIcon::Warning);
        }
        break;
    case ECommand::ToggleFullScreen:
        m_settings.fullScreen = !m_settings.fullScreen;
        break;
    case ECommand::ToggleVSync:
        m_settings.vsync = !m_settings.vsync;
        break;
    case ECommand::Toggle32Bit:
        // The list holds both depths, so this toggle needs no refill.
        m_settings.use32Bit = !m_settings.use32Bit;
        break;
    case ECommand::CheckSettings:
    {
        // A trial of the mode in the edits: they are read for it, not kept in the settings.
        const int32_t width = ParseInt(m_widthText);
        const int32_t height = ParseInt(m_heightText);
        // Only width and height are compared, so a listed size passes at any depth or rate.
        const bool listed = std::any_of(m_modes.begin(), m_modes.end(), [&](const plat::DisplayMode& mode)
                                        { return mode.width == width && mode.height == height; });
        // Full screen needs a listed size before a context is tried, and the && skips tryContext
        // when the size is not listed; windowed needs only tryContext.
        const bool ok = (!m_settings.fullScreen || listed) &&
                        m_system.tryContext(width, height, m_settings.fullScreen, m_settings.vsync);
        plat::ShowMessageBox(ok ? L"Settings OK." : L"Bad Settings.", L"", plat::MessageIcon::Warning);
        break;
    }
    case ECommand::UsedSettings:
        // Puts the desktop's size, rate and depth into the edits and the 32-bit flag; full screen
        // and v-sync are left as they are.
        PutMode(m_system.desktopMode());
        break;
    case ECommand::DefaultSettings:
        // The same values kDefaults writes, but only into the dialog; nothing reaches the file,
        // and auto refresh rate and the selection stay unchanged.
        m_settings.fullScreen = true;
        m_settings.use32Bit = true;
        m_settings.vsync = false;
        m_widthText = L"640";
        m_heightText = L"480";
        m_rateText = L"60";
        break;
    case ECommand::SelectionChanged:
        // No selection: nothing to put into the edits.
        if (m_selection >= 0 && static_cast<size_t>(m_selection) < m_modes.size())
        {
            PutMode(m_modes[static_cast<size_t>(m_selection)]);
        }
        break;
    case ECommand::ToggleAutoRefreshRate:
        m_settings.autoRefreshRate = !m_settings.autoRefreshRate;
        // The list's items and rates depend on the flag, so it is rebuilt, which also resets the
        // selection.
        FillModeList();
        break;
    }
    return std::nullopt;
}

int32_t COptionsDialog::RunControls(CWindowEventSource& window, CInput* input, CRenderer* renderer)
{
    // Every widget gets the same id; clicks are told apart by widget pointer in HasEvent.
    constexpr GuiWidgetId kId = 1;
    // Eight rows are visible at a time; firstRow picks which modes fill them.
    constexpr int32_t kRows = 8;
    constexpr int32_t kRowHeight = 20;
    CGui gui(renderer, input, &window);
    // The dialog stands for a system dialog: its pointer is the system pointer's place in the window.
    gui.SetPointer(EGuiPointer::SystemCursor);
    CGuiWidget* frame = gui.CreateWidget(kGuiTypePanel, 100, 60, 440, 270, L"", nullptr, kId);
    frame->m_fillColor = 0xFFD8D8D8u;
    gui.CreateWidget(kGuiTypePanel, 8, 4, 260, 18, L"Resolution", frame, kId);
    std::vector<CGuiWidget*> rows;
    for (int32_t i = 0; i < kRows; ++i)
    {
        rows.push_back(gui.CreateWidget(kGuiTypeButton, 8, 24 + i * kRowHeight, 200, kRowHeight, L"", frame, kId));
    }
    CGuiWidget* up = gui.CreateWidget(kGuiTypeButton, 210, 24, 24, kRowHeight, L"^", frame, kId);
    CGuiWidget* down = gui.CreateWidget(kGuiTypeButton, 210, 24 + (kRows - 1) * kRowHeight, 24, kRowHeight, L"v", frame, kId);
    auto* widthEdit = static_cast<CGuiEditBox*>(gui.CreateWidget(kGuiTypeEditBox, 250, 24, 50, 20, m_widthText, frame, kId));
    auto* heightEdit = static_cast<CGuiEditBox*>(gui.CreateWidget(kGuiTypeEditBox, 310, 24, 50, 20, m_heightText, frame, kId));
    auto* rateEdit = static_cast<CGuiEditBox*>(gui.CreateWidget(kGuiTypeEditBox, 370, 24, 36, 20, m_rateText, frame, kId));
    // The widgets' length limits match the ones Digits applies to the texts.
    widthEdit->m_maxLength = static_cast<int32_t>(kMaxSizeChars);
    heightEdit->m_maxLength = static_cast<int32_t>(kMaxSizeChars);
    rateEdit->m_maxLength = static_cast<int32_t>(kMaxRateChars);
    gui.CreateWidget(kGuiTypePanel, 408, 24, 24, 20, L"Hz", frame, kId);
    const auto check = [&](int32_t y, const wchar_t* text)
    {
        auto* box = static_cast<CGuiCheckbox*>(gui.CreateWidget(kGuiTypeCheckbox, 250, y, 180, 20, text, frame, kId));
        box->m_captionBeside = true;
        return box;
    };
    CGuiCheckbox* fullScreen = check(56, L"Fullscreen");
    CGuiCheckbox* bits32 = check(80, L"32 Bit");
    CGuiCheckbox* vsync = check(104, L"V-Sync");
    CGuiCheckbox* autoRate = check(128, L"Auto refresh rate");
    const auto button = [&](int32_t x, int32_t y, const wchar_t* text)
    { return gui.CreateWidget(kGuiTypeButton, x, y, 130, 24, text, frame, kId); };
    CGuiWidget* runGame = button(8, 200, L"Run game");
    CGuiWidget* exitButton = button(146, 200, L"Exit");
    CGuiWidget* save = button(284, 200, L"Save settings");
    CGuiWidget* defaults = button(8, 230, L"Default settings");
    CGuiWidget* checkButton = button(146, 230, L"Check settings");
    CGuiWidget* used = button(284, 230, L"Used settings");

    // The index of the mode in the top row. If the list shrinks below it, rows past the end show
    // empty captions.
    size_t firstRow = 0;
    // The controls show the dialog's state after every command.
    const auto show = [&]
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const size_t item = firstRow + i;
            // Rows past the list's end are blank, and the selected item's row is highlighted.
            rows[i]->m_caption = item < m_modes.size() ? DisplayModeLabel(m_modes[item], m_settings.autoRefreshRate) : L"";
            rows[i]->m_fillColor = static_cast<int32_t>(item) == m_selection ? 0xFF3060C0u : 0xFFFFFFFFu;
        }
        // Captions are rewritten from the filtered texts, so a typed non-digit disappears in the
        // same frame it was copied.
        widthEdit->m_caption = m_widthText;
        heightEdit->m_caption = m_heightText;
        rateEdit->m_caption = m_rateText;
        fullScreen->m_checked = m_settings.fullScreen;
        bits32->m_checked = m_settings.use32Bit;
        vsync->m_checked = m_settings.vsync;
        autoRate->m_checked = m_settings.autoRefreshRate;
    };
    show();
    const auto draw = [&]
    {
        // Without a renderer, or while HandleFocus answers false, the frame is not drawn but the
        // loop goes on.
        if (!renderer || !renderer->HandleFocus())
        {
            return;
        }
        renderer->Clear(0xFF404850u);
        renderer->SetCamera(SCamera());
        gui.Render();
        // The arrow stands where the system pointer is, also where the system draws none.
        gui.RenderPointerArrow();
        renderer->Present();
    };

    // Commands are checked in this order, and the first that ends the dialog returns: if Exit and
    // Run game are both clicked in one frame, the answer is kExit.
    const std::pair<CGuiWidget*, ECommand> commands[] = {
        {exitButton, ECommand::Exit},
        {runGame, ECommand::RunGame},
        {save, ECommand::SaveSettings},
        {fullScreen, ECommand::ToggleFullScreen},
        {checkButton, ECommand::CheckSettings},
        {used, ECommand::UsedSettings},
        {defaults, ECommand::DefaultSettings},
        {vsync, ECommand::ToggleVSync},
        {bits32, ECommand::Toggle32Bit},
        {autoRate, ECommand::ToggleAutoRefreshRate},
    };
    for (;;)
    {
        // Close or quit anywhere in this frame's messages ends the dialog before any input or
        // click is handled.
        window.PumpMessages();
        for (const WindowMessageRecord& record : window.GetMessageLog())
        {
            if (record.message == kMsgClose || record.message == kMsgQuit)
            {
                return kExit;
            }
        }
        if (input)
        {
            input->Update();
        }
        // Events are cleared before Update, so HasEvent below sees only this frame's clicks.
        gui.ClearEvents();
        gui.Update();
        // Typing reaches the dialog's edits before any button reads them.
        SetWidthText(widthEdit->m_caption);
        SetHeightText(heightEdit->m_caption);
        SetRateText(rateEdit->m_caption);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // A click on a blank row past the list's end is ignored.
            if (gui.HasEvent(kGuiEventClicked, rows[i]) && firstRow + i < m_modes.size())
            {
                SelectItem(static_cast<int32_t>(firstRow + i));
            }
        }
        if (gui.HasEvent(kGuiEventClicked, up) && firstRow > 0)
        {
            --firstRow;
        }
        // Scrolls one row per click and stops when the last mode sits in the bottom row: with 10
        // modes and 8 rows, firstRow goes no higher than 2.
        if (gui.HasEvent(kGuiEventClicked, down) && firstRow + rows.size() < m_modes.size())
        {
            ++firstRow;
        }
        for (const auto& [widget, command] : commands)
        {
            if (gui.HasEvent(kGuiEventClicked, widget))
            {
                if (const std::optional<int32_t> result = Execute(command))
                {
                    return *result;
                }
            }
        }
        // Shown after the commands, so the frame drawn next reflects them.
        show();
        draw();
    }
}

int32_t RunLauncherDialog()
{
    CWindow window(SWindowSize{640, 480}, plat::CursorShape::Arrow);
    if (!window.IsCreated())
    {
        // Without a window the launcher steps aside and the game starts.
        LogPrintf("The settings dialog's window cannot be made: starting the game\n");
        return COptionsDialog::kRunGame;
    }
    window.SetTitle(L"Options");
    window.Show();
    CFileSystem fileSystem;
    fileSystem.AddSource(std::make_unique<CDiskFileSource>());
    SRendererCreateInfo info;
    // The renderer draws into the dialog's own 640x480 window at 32 bits and loads files from disk
    // through fileSystem.
    info.window = window.GetNativeWindow().Get();
    info.width = 640;
    info.height = 480;
    info.flags = kRenderer32Bit;
    info.fileSystem = &fileSystem;
    info.messageLog = &window.GetMessageLog();
    CRenderer renderer(nullptr, info);
    CInput input(window.GetNativeWindow().GetId());
    // Built here, so the settings are read (and the defaults possibly written) only once the
    // window exists.
    COptionsDialog dialog;
    // On return, the dialog, input, renderer and window are destroyed in reverse order, closing
    // the window.
    return dialog.RunControls(window, &input, &renderer);
}
