// The utility dialogs' contract: what each call hands to its handler and what it answers, whoever
// draws the dialog.
#include "platform/Dialogs.h"

#include "platform/NativeWindow.h"

#include <filesystem>
#include <system_error>

namespace plat
{
namespace
{
PopupMenuHandler& PopupHandler()
{
    static PopupMenuHandler handler;
    return handler;
}

FileDialogHandler& FileHandler()
{
    static FileDialogHandler handler;
    return handler;
}

ColorDialogHandler& ColorHandler()
{
    static ColorDialogHandler handler;
    return handler;
}

// Restores the remembered current directory when the dialog is over, whatever it changed.
class CurrentDirectoryKeeper
{
public:
    CurrentDirectoryKeeper()
    {
        std::error_code ec;
        m_saved = std::filesystem::current_path(ec);
    }

    ~CurrentDirectoryKeeper()
    {
        std::error_code ec;
        if (!m_saved.empty())
        {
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
    const std::optional<std::wstring> chosen = FileHandler()(request);
    if (!chosen || chosen->empty())
    {
        return {};
    }
    const std::filesystem::path full = (keeper.Saved() / std::filesystem::path(*chosen)).lexically_normal();
    std::error_code ec;
    if (kind == FileDialogKind::Open && !std::filesystem::is_regular_file(full, ec))
    {
        return {};
    }
    if (kind == FileDialogKind::Save && std::filesystem::is_directory(full, ec))
    {
        return {};
    }
    std::wstring path = full.wstring();
    if (path.size() >= kFileDialogPathChars)
    {
        return {};
    }
    return path;
}
} // namespace

void SetPopupMenuHandler(PopupMenuHandler handler)
{
    PopupHandler() = std::move(handler);
}

void SetFileDialogHandler(FileDialogHandler handler)
{
    FileHandler() = std::move(handler);
}

void SetColorDialogHandler(ColorDialogHandler handler)
{
    ColorHandler() = std::move(handler);
}

int ShowPopupMenu(void* owner, std::initializer_list<std::wstring> items)
{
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
    const int chosen = PopupHandler()(request);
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

std::array<uint32_t, 16>& ColorDialogCustomColors()
{
    static std::array<uint32_t, 16> colors{};
    return colors;
}

bool ChooseColorDialog(uint32_t& color)
{
    if (!ColorHandler())
    {
        return false;
    }
    const std::optional<uint32_t> chosen =
        ColorHandler()(ColorDialogRequest{color & 0x00FFFFFFu, &ColorDialogCustomColors()});
    if (!chosen)
    {
        return false;
    }
    color = 0xFF000000u | (*chosen & 0x00FFFFFFu);
    return true;
}
} // namespace plat
