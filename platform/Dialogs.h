#pragma once
// The modal utility dialogs of the editors and the menu: a popup menu at the cursor, open and save
// file dialogs and a colour chooser. Each call blocks until it has its answer. The answer comes from
// the installed handler (a test's scripted answer) when there is one, otherwise from the in-engine
// dialogs that the GUI installs while it runs. With neither, every dialog answers as if cancelled.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat
{
/// A popup menu's answer when it was closed without a choice.
inline constexpr int kPopupMenuNoChoice = -2;

/// Longest full path a file dialog answers, terminator included; longer answers count as a failure.
inline constexpr size_t kFileDialogPathChars = 1024;

struct PopupMenuRequest
{
    void* owner = nullptr;            ///< the owner window's native handle
    std::vector<std::wstring> items;  ///< the entries, top to bottom
    int32_t cursorX = 0;              ///< the menu's top-left corner: the cursor, screen pixels
    int32_t cursorY = 0;
};

/// One entry of a file dialog's filter list: a description and its pattern ("Map File", "*.gcm").
struct FileFilter
{
    std::wstring description;
    std::wstring pattern;
};

enum class FileDialogKind
{
    Open, ///< the chosen file must exist
    Save, ///< a new name is accepted
};

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    std::wstring title;               ///< "Open" or "Save"
    std::vector<FileFilter> filters;  ///< the first is selected
    std::wstring currentDirectory;    ///< where the dialog starts
    bool fileMustExist = true;
};

struct ColorDialogRequest
{
    uint32_t initialRgb = 0;                  ///< 0x00RRGGBB
    std::array<uint32_t, 16>* customColors;   ///< kept between calls; the dialog may change them
};

/// A handler answers the chosen index, or kPopupMenuNoChoice.
using PopupMenuHandler = std::function<int(const PopupMenuRequest&)>;
/// A handler answers the chosen path (absolute, or relative to the request's directory), or nullopt.
using FileDialogHandler = std::function<std::optional<std::wstring>(const FileDialogRequest&)>;
/// A handler answers the confirmed colour as 0x00RRGGBB, or nullopt when cancelled.
using ColorDialogHandler = std::function<std::optional<uint32_t>(const ColorDialogRequest&)>;

/// Install (or, with an empty function, remove) the handler of each dialog kind.
void SetPopupMenuHandler(PopupMenuHandler handler);
void SetFileDialogHandler(FileDialogHandler handler);
void SetColorDialogHandler(ColorDialogHandler handler);

/// Install (or, with empty functions, remove) the dialogs drawn by the engine; an installed handler
/// above takes precedence over them.
void SetInEngineDialogs(PopupMenuHandler popup, FileDialogHandler file, ColorDialogHandler color);

/// A popup menu of the items at the mouse cursor. Answers the chosen item's index (0 for the first),
/// or kPopupMenuNoChoice when it was closed without a choice.
int ShowPopupMenu(void* owner, std::initializer_list<std::wstring> items);
int ShowPopupMenuEx(void* owner, std::span<const std::wstring> items);

/// The open dialog: the full path of an existing file, or empty when cancelled. The current
/// directory is the same afterwards as before.
std::wstring OpenFileDialog(const std::vector<FileFilter>& filters);

/// The save dialog: the full path of the chosen (possibly new) file, or empty when cancelled. The
/// current directory is the same afterwards as before.
std::wstring SaveFileDialog(const std::vector<FileFilter>& filters);

/// How a document's save dialog treats the chosen name.
struct SaveDialogOptions
{
    std::wstring defaultExtension; ///< ".gmf": added to a chosen name that does not end with it
    std::wstring currentFile;      ///< the document's own file: replacing it asks nothing
};

/// The save dialog of a document: SaveFileDialog, then the default extension added to a name that does
/// not end with it, ignoring case ("weird.level" becomes "weird.level.gmf", "trail." becomes
/// "trail.gmf"), so that the tool's Open dialog lists it; a name of an existing file other than the
/// document's own asks "Yes" before replacing it (any other answer is a cancel). The full path, or
/// empty when cancelled.
std::wstring SaveFileDialog(const std::vector<FileFilter>& filters, const SaveDialogOptions& options);

/// The colour chooser on a 0xAARRGGBB colour. When confirmed the chosen colour is stored back as
/// 0xFFRRGGBB and the answer is true; when cancelled the colour stays and the answer is false.
bool ChooseColorDialog(uint32_t& color);

/// The 16 custom colours the chooser keeps for the whole run (all black at start).
std::array<uint32_t, 16>& ColorDialogCustomColors();

/// Registers a function called each time a dialog or a message box has its answer, so that what the
/// hands did meanwhile (presses, releases, motion, wheel) does not reach the game afterwards. Answers
/// the listener's id (never 0).
int AddModalEndListener(std::function<void()> listener);
/// Removes a listener; unknown ids are ignored.
void RemoveModalEndListener(int id);
/// Calls every listener, in registration order: a dialog or a message box has ended.
void NotifyModalEnded();
} // namespace plat
