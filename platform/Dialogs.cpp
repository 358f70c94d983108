// The utility dialogs' contract: what each call hands to its handler and what it answers, whoever
// draws the dialog.
#include "platform/Dialogs.h"

#include "platform/MessageBox.h"
#include "platform/NativeWindow.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace plat
{
namespace
{
// Each kind has two slots: the installed handler, and the in-engine dialog behind it.
template <typename Handler>
struct SHandlerSlots
{
    // Set by the Set...Handler functions, and it takes precedence while it is non-empty.
    Handler hook;
    // Set by SetInEngineDialogs, and used only while no hook is installed.
    Handler engine;

    // Installing an empty handler as the hook falls back to the in-engine dialog.
    const Handler& Active() const { return hook ? hook : engine; }
};

SHandlerSlots<PopupMenuHandler>& PopupSlots()
{
    // A function-local static, built on first use.
    static SHandlerSlots<PopupMenuHandler> slots;
    return slots;
}

SHandlerSlots<FileDialogHandler>& FileSlots()
{
    static SHandlerSlots<FileDialogHandler> slots;
    return slots;
}

SHandlerSlots<ColorDialogHandler>& ColorSlots()
{
    static SHandlerSlots<ColorDialogHandler> slots;
    return slots;
}

const PopupMenuHandler& PopupHandler()
{
    return PopupSlots().Active();
}

const FileDialogHandler& FileHandler()
{
    return FileSlots().Active();
}

const ColorDialogHandler& ColorHandler()
{
    return ColorSlots().Active();
}

// The chosen name with the tool's extension unless its file name ends with it, in any case (the Open
// dialog's filter ignores case too). Dots that end the name are no ending: "trail." becomes
// "trail.gmf".
std::filesystem::path WithExtension(const std::filesystem::path& chosen, const std::wstring& extension)
{
    std::wstring name = chosen.filename().wstring();
    if (extension.empty() || name.empty())
    {
        return chosen;
    }
    // Case-insensitive suffix test, so "TRAIL.GMF" with ".gmf" counts as ending with it and is
    // returned unchanged.
    const bool endsWithIt =
        name.size() >= extension.size() &&
        std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                   [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
    // Index of the last character that is not a dot. It is npos when the name is all dots.
    const size_t lastKept = name.find_last_not_of(L'.');
    if (endsWithIt || lastKept == std::wstring::npos)
    {
        return chosen; // ".", "..": folders, which the caller refuses
    }
    // Cuts trailing dots before appending, so "trail." and "trail" both become "trail.gmf".
    name.erase(lastKept + 1);
    return chosen.parent_path() / (name + extension);
}

struct SModalEndListeners
{
    // Id and listener pairs in the order they were added. Ids come from nextId and are not reused.
    std::vector<std::pair<int, std::function<void()>>> entries;
    int nextId = 1;
};

SModalEndListeners& ModalEndListeners()
{
    static SModalEndListeners listeners;
    return listeners;
}

// Tells the listeners when the scope ends, whichever way the dialog answered.
class CModalEndNotice
{
public:
    CModalEndNotice() = default;
    // Runs every listener from the destructor, once the handler call in its scope has returned.
    ~CModalEndNotice() { NotifyModalEnded(); }
    CModalEndNotice(const CModalEndNotice&) = delete;
    CModalEndNotice& operator=(const CModalEndNotice&) = delete;
};

// Restores the remembered current directory when the dialog is over, whatever it changed.
class CurrentDirectoryKeeper
{
public:
    CurrentDirectoryKeeper()
    {
        std::error_code ec;
        // The directory current when the dialog starts. An error leaves the path empty, and the
        // destructor then restores nothing.
        m_saved = std::filesystem::current_path(ec);
    }

    ~CurrentDirectoryKeeper()
    {
        std::error_code ec;
        if (!m_saved.empty())
        {
            // Errors go into ec and are ignored, since a destructor cannot report them.
            std::filesystem::current_path(m_saved, ec);
        }
    }

    CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
    CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

    const std::filesystem::path& Saved() const { return m_saved; }

private:
    std::filesystem::path m_saved;
};

std::wstring RunFileDialog(FileDialogKind kind, const std::vector<FileFilter>& filters)
{
    // Built first, so the directory is restored on every return below, the early ones included.
    const CurrentDirectoryKeeper keeper;
    if (!FileHandler())
    {
        return {};
    }
    FileDialogRequest request;
    request.kind = kind;
    request.title = kind == FileDialogKind::Open ? L"Open" : L"Save";
    request.filters = filters;
    request.currentDirectory = keeper.Saved().wstring();
    request.fileMustExist = kind == FileDialogKind::Open;
    // A copy: the dialog may install or remove handlers while it runs.
    const FileDialogHandler handler = FileHandler();
    const std::optional<std::wstring> chosen = [&]
    {
        CModalEndNotice notice;
        return handler(request);
    }();
    if (!chosen || chosen->empty())
    {
        return {};
    }
    // A relative answer is resolved against the directory saved at the start, not whatever the
    // handler left current. An absolute answer replaces it under operator/.
    const std::filesystem::path full = (keeper.Saved() / std::filesystem::path(*chosen)).lexically_normal();
    std::error_code ec;
    // Open accepts only regular files. Save refuses an existing directory but accepts a path that
    // does not exist yet.
    if (kind == FileDialogKind::Open && !std::filesystem::is_regular_file(full, ec))
    {
        return {};
    }
    if (kind == FileDialogKind::Save && std::filesystem::is_directory(full, ec))
    {
        return {};
    }
    std::wstring path = full.wstring();
    // Every accepted path is shorter than kFileDialogPathChars characters.
    if (path.size() >= kFileDialogPathChars)
    {
        return {};
    }
    return path;
}
} // namespace

void SetPopupMenuHandler(PopupMenuHandler handler)
{
    PopupSlots().hook = std::move(handler);
}

void SetFileDialogHandler(FileDialogHandler handler)
{
    FileSlots().hook = std::move(handler);
}

void SetColorDialogHandler(ColorDialogHandler handler)
{
    ColorSlots().hook = std::move(handler);
}

void SetInEngineDialogs(PopupMenuHandler popup, FileDialogHandler file, ColorDialogHandler color)
{
    PopupSlots().engine = std::move(popup);
    FileSlots().engine = std::move(file);
    ColorSlots().engine = std::move(color);
}

int ShowPopupMenu(void* owner, std::initializer_list<std::wstring> items)
{
    // The span views the list's elements in place for the call's duration.
    return ShowPopupMenuEx(owner, std::span<const std::wstring>(items.begin(), items.size()));
}

int ShowPopupMenuEx(void* owner, std::span<const std::wstring> items)
{
    if (!PopupHandler() || items.empty())
    {
        return kPopupMenuNoChoice;
    }
    PopupMenuRequest request;
    request.owner = owner;
    request.items.assign(items.begin(), items.end());
    GetGlobalCursorPosition(request.cursorX, request.cursorY);
    const PopupMenuHandler handler = PopupHandler();
    CModalEndNotice notice;
    const int chosen = handler(request);
    // Any answer outside 0 to size-1 becomes kPopupMenuNoChoice; with 3 items, both -1 and 3 do.
    if (chosen < 0 || static_cast<size_t>(chosen) >= items.size())
    {
        return kPopupMenuNoChoice;
    }
    return chosen;
}

std::wstring OpenFileDialog(const std::vector<FileFilter>& filters)
{
    return RunFileDialog(FileDialogKind::Open, filters);
}

std::wstring SaveFileDialog(const std::vector<FileFilter>& filters)
{
    return RunFileDialog(FileDialogKind::Save, filters);
}

std::wstring SaveFileDialog(const std::vector<FileFilter>& filters, const SaveDialogOptions& options)
{
    std::filesystem::path chosen = RunFileDialog(FileDialogKind::Save, filters);
    if (chosen.empty())
    {
        return {};
    }
    // The extension is added after RunFileDialog's checks, so the renamed path is checked again
    // below for a folder and length.
    chosen = WithExtension(chosen, options.defaultExtension);
    std::error_code ec;
    if (std::filesystem::is_directory(chosen, ec) || chosen.wstring().size() >= kFileDialogPathChars)
    {
        return {};
    }
    const bool exists = std::filesystem::exists(chosen, ec);
    // Picking the file being edited, by equivalent path even under another spelling, skips the
    // replace prompt. An error from equivalent counts as a different file.
    const bool own = !options.currentFile.empty() && std::filesystem::equivalent(chosen, options.currentFile, ec);
    // Only a Yes answer lets an existing file be replaced; any other answer gives an empty path.
    if (exists && !own &&
        ShowMessageBox(chosen.wstring() + L" already exists.\nDo you want to replace it?", L"Confirm Save As",
                       MessageIcon::Warning, MessageButtons::YesNo) != MessageAnswer::Yes)
    {
        return {};
    }
    return chosen.wstring();
}

std::array<uint32_t, 16>& ColorDialogCustomColors()
{
    // Sixteen custom colours shared by every call for the whole run. They are handed to the
    // handler by pointer, so it can change them.
    static std::array<uint32_t, 16> colors{};
    return colors;
}

int AddModalEndListener(std::function<void()> listener)
{
    SModalEndListeners& listeners = ModalEndListeners();
    // Ids start at 1 and grow with each call, so 0 never names a listener.
    const int id = listeners.nextId++;
    listeners.entries.emplace_back(id, std::move(listener));
    return id;
}

void RemoveModalEndListener(int id)
{
    // An unknown id is ignored, so removing twice does nothing.
    std::erase_if(ModalEndListeners().entries, [id](const auto& entry) { return entry.first == id; });
}

void NotifyModalEnded()
{
    // A copy: a listener may remove itself.
    const auto entries = ModalEndListeners().entries;
    // Listeners added during this round are not called until the next notice, and ones removed by
    // an earlier listener are still called now.
    for (const auto& entry : entries)
    {
        // Empty std::function entries are skipped.
        if (entry.second)
        {
            entry.second();
        }
    }
}

bool ChooseColorDialog(uint32_t& color)
{
    if (!ColorHandler())
    {
        return false;
    }
    const ColorDialogHandler handler = ColorHandler();
    CModalEndNotice notice;
    // The handler sees only the low 24 bits; the top byte of the caller's value is dropped.
    const std::optional<uint32_t> chosen = handler(ColorDialogRequest{color & 0x00FFFFFFu, &ColorDialogCustomColors()});
    if (!chosen)
    {
        return false;
    }
    // The answer gets a full top byte, so 0x123456 becomes 0xFF123456. On cancel, color is left
    // untouched.
    color = 0xFF000000u | (*chosen & 0x00FFFFFFu);
    return true;
}
} // namespace plat
