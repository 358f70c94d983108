// The in-engine utility dialogs: their layouts, what each reacts to, and the nested modal loop.
#include "core/gui/GuiDialogs.h"

#include "core/app/FrameSource.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiEditBox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiScreen.h"
#include "core/gui/GuiSlider.h"
#include "core/gui/GuiWindow.h"
#include "core/input/Input.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"

#include <algorithm>

#include <array>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <system_error>

namespace
{
// Every dialog widget carries this id.
constexpr GuiWidgetId kDialogId = 1;
constexpr uintptr_t kCharEnter = 13;
constexpr uintptr_t kCharEscape = 27;
constexpr uint32_t kDialogFill = 0xFFD8DEE6u;
constexpr uint32_t kClearFill = 0x00000000u;
constexpr uint32_t kLabelFlags = 0x11; // one line, centred vertically, left-aligned
constexpr uint32_t kErrorText = 0xFFB01818u;
constexpr uint32_t kProgressBarBack = 0xFF404850u;
constexpr uint32_t kProgressBarFill = 0xFF30A040u;

// True when the frame's log holds that character anywhere, whatever else came with it.
bool HasChar(const std::vector<WindowMessageRecord>& log, uintptr_t c)
{
    return std::any_of(log.begin(), log.end(),
                       [c](const WindowMessageRecord& r) { return r.message == kMsgChar && r.wParam == c; });
}

// Any left press in the frame counts, wherever the pointer was.
bool HasButtonDown(const std::vector<WindowMessageRecord>& log)
{
    return std::any_of(log.begin(), log.end(), [](const WindowMessageRecord& r) { return r.message == kMsgLButtonDown; });
}

CGuiPanel* MakeLabel(CGui& gui, int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& text,
                     CGuiWidget* parent)
{
    // A panel with a clear fill and the one-line text flags serves as a text label.
    auto* label = static_cast<CGuiPanel*>(gui.CreateWidget(kGuiTypePanel, x, y, w, h, text, parent, kDialogId));
    label->m_fillColor = kClearFill;
    label->m_textFlags = kLabelFlags;
    return label;
}

// Matches without regard to case through towlower. A ? takes one character and a * takes any run,
// which grows by one character on each later mismatch. Matching "*.png" against "a.b.png", the
// star takes nothing, then "a", then "a.", and finally "a.b" before ".png" matches.
bool GlobMatch(const wchar_t* pattern, const wchar_t* name)
{
    // Backtracking over the last star keeps this linear in practice.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name)
    {
        if (*pattern == L'?' || (*pattern && std::towlower(*pattern) == std::towlower(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (*pattern == L'*')
        {
            star = pattern++;
            resume = name;
        }
        else if (star)
        {
            pattern = star + 1;
            name = ++resume;
        }
        else
        {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "save*" matches "save".
    while (*pattern == L'*')
    {
        ++pattern;
    }
    return *pattern == 0;
}

std::wstring FilterText(const plat::FileFilter& filter)
{
    // Shown on the filter button as the description followed by the pattern in brackets, for
    // example "Images (*.png)".
    return filter.description + L" (" + filter.pattern + L")";
}

struct SFileEntry
{
    std::wstring name;
    bool folder = false;
};

// Names starting with a dot are skipped. Folders and matching regular files are sorted separately
// in wide-character order, so capitals sort before lower-case letters, and folders are listed
// first, after ".." unless at the root. A read error ends the walk and keeps what was gathered so
// far.
std::vector<SFileEntry> ListFolder(const std::filesystem::path& folder, const std::wstring& pattern, bool atRoot)
{
    std::vector<SFileEntry> folders;
    std::vector<SFileEntry> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::wstring name = it->path().filename().wstring();
        if (name.empty() || name[0] == L'.')
        {
            continue;
        }
        std::error_code typeError;
        // An entry whose type cannot be read is neither a folder nor a file, so it is left out.
        if (it->is_directory(typeError))
        {
            folders.push_back({name, true});
        }
        else if (it->is_regular_file(typeError) && MatchesFilePattern(name, pattern))
        {
            files.push_back({name, false});
        }
    }
    auto byName = [](const SFileEntry& a, const SFileEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<SFileEntry> entries;
    if (!atRoot)
    {
        entries.push_back({L"..", true});
    }
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

// Width of one line of the engine's font at scale 1, pixels; nullopt while the font cannot measure.
std::optional<float> LineWidth(CRenderer* renderer, const std::wstring& text)
{
    return FontTextWidth(renderer ? renderer->GetDefaultFont() : nullptr, text);
}

// The folder label's text: the whole path when it fits the room, otherwise "..." and as much of its end
// as fits, since the end tells where the list is.
std::wstring FolderCaption(CRenderer* renderer, const std::filesystem::path& folder, float room)
{
    const std::wstring lead = L"Folder: ";
    std::wstring path = folder.generic_wstring();
    // Text that cannot be measured counts as fitting, so without a font the whole path is shown.
    const auto fits = [&](const std::wstring& text)
    {
        const std::optional<float> width = LineWidth(renderer, text);
        return !width || *width <= room;
    };
    if (fits(lead + path))
    {
        return lead + path;
    }
    // Characters are dropped from the front one at a time, with the text measured again each time.
    // A path that never fits stops at its last character.
    while (path.size() > 1 && !fits(lead + L"..." + path))
    {
        path.erase(0, 1);
    }
    return lead + L"..." + path;
}

uint8_t ToComponent(float value)
{
    // The value is clamped to 0..1 and rounded to the nearest step: 0.5 gives 127.5, which lround
    // turns into 128.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
} // namespace

namespace
{
constexpr int32_t kMessageBoxButtonHeight = 24;

// The engine font's width of a text at scale 1, or no measure while the renderer has no font ready.
plat::TextWidthFunction FontMeasure(CRenderer* renderer)
{
    // The empty string works as a probe: if it has no width, the font cannot measure, and the
    // empty function returned tells LayoutMessageBox to skip measuring. Once a measure is
    // returned, a failed measurement reads as width 0.
    CResource* font = renderer ? renderer->GetDefaultFont() : nullptr;
    if (!FontTextWidth(font, L""))
    {
        return {};
    }
    return [font](std::wstring_view text) { return FontTextWidth(font, text).value_or(0.0f); };
}
} // namespace

SMessageBoxLayout LayoutMessageBox(const std::wstring& text, const plat::TextWidthFunction& measure)
{
    // The smallest box keeps its text block 360 x 88 (five lines) and its button row below it.
    constexpr int32_t kMinTextWidth = 360;
    constexpr int32_t kMinTextHeight = 88;
    constexpr int32_t kScreenMargin = 8;
    constexpr int32_t kTextRight = 20;
    constexpr int32_t kGap = 6;
    constexpr int32_t kBottom = 24;
    constexpr float kSmallestScale = 0.5f;
    constexpr int32_t kFrames = 2 * CGuiWindow::kFrameWidth;
    constexpr int32_t kMaxTextWidth = kGuiScreenWidth - 2 * kScreenMargin - kFrames - kMessageBoxTextX - kTextRight;
    constexpr int32_t kChromeHeight = CGuiWindow::kTitleHeight + CGuiWindow::kFrameWidth + kMessageBoxTextY + kGap +
                                      kMessageBoxButtonHeight + kBottom;
    constexpr int32_t kMaxTextHeight = kGuiScreenHeight - 2 * kScreenMargin - kChromeHeight;

    // Without a measure the whole text stays one line with width and height 0, so the box takes
    // its smallest size, a text block of 360 by 88.
    SMessageBoxLayout layout;
    layout.lines = {text};
    float widest = 0.0f;
    float tall = 0.0f;
    if (measure)
    {
        // The text is drawn smaller, in steps, until its lines fit the screen's height.
        for (float scale = 1.0f;; scale -= 0.1f)
        {
            const auto scaled = [&measure, scale](std::wstring_view line) { return measure(line) * scale; };
            layout.lines = plat::WrapTextLines(text, static_cast<float>(kMaxTextWidth), scaled);
            layout.textScale = scale;
            widest = 0.0f;
            for (const std::wstring& line : layout.lines)
            {
                widest = std::max(widest, scaled(line));
            }
            tall = static_cast<float>(layout.lines.size()) * kFontLineUnits * scale;
            // The scales tried are 1.0, 0.9 and so on down to about 0.5. Once the next step would
            // fall below 0.5, the last wrap is kept even if it is still too tall.
            if (tall <= static_cast<float>(kMaxTextHeight) || scale - 0.1f < kSmallestScale)
            {
                break;
            }
        }
    }
    // A pixel to spare each way: the label's own layout must not find a line a hair too wide or tall.
    layout.textWidth = std::max(kMinTextWidth, static_cast<int32_t>(std::ceil(widest)) + 1);
    // The height is clamped between the minimum and the maximum, so text taller than the screen
    // allows is cut; RunMessageBox drops the lines that would pass the bottom.
    layout.textHeight = std::clamp(static_cast<int32_t>(std::ceil(tall)) + 1, kMinTextHeight, kMaxTextHeight);
    layout.buttonsY = kMessageBoxTextY + layout.textHeight + kGap;
    layout.width = kMessageBoxTextX + layout.textWidth + kTextRight + kFrames;
    layout.height = layout.textHeight + kChromeHeight;
    // Centred with integer division, so an odd leftover pixel ends up on the right or bottom side.
    layout.x = (kGuiScreenWidth - layout.width) / 2;
    layout.y = (kGuiScreenHeight - layout.height) / 2;
    return layout;
}

namespace
{
std::function<void()>& FrameHook()
{
    // There is one hook for the whole process, created on first use.
    static std::function<void()> hook;
    return hook;
}
} // namespace

namespace
{
// These are shared by every dialog of every manager: the number open now, the total ever opened,
// which only grows, and the innermost open dialog.
int g_openDialogs = 0;
uint32_t g_dialogsOpened = 0;
const CGui* g_innermostDialog = nullptr;

// Counts a dialog as open for the scope, and makes its widgets the innermost dialog's.
class CDialogOpen
{
public:
    // The outer innermost dialog is saved and then restored on destruction, so nested dialogs
    // unwind in order on every way out of the scope.
    explicit CDialogOpen(const CGui& gui) : m_outer(g_innermostDialog)
    {
        ++g_openDialogs;
        ++g_dialogsOpened;
        g_innermostDialog = &gui;
    }

    ~CDialogOpen()
    {
        --g_openDialogs;
        g_innermostDialog = m_outer;
    }
    CDialogOpen(const CDialogOpen&) = delete;
    CDialogOpen& operator=(const CDialogOpen&) = delete;

private:
    const CGui* m_outer;
};
} // namespace

bool IsGuiDialogOpen()
{
    return g_openDialogs > 0;
}

const CGui* GetOpenGuiDialog()
{
    return g_innermostDialog;
}

uint32_t CountGuiDialogsOpened()
{
    return g_dialogsOpened;
}

void SetGuiDialogFrameHook(std::function<void()> hook)
{
    FrameHook() = std::move(hook);
}

// Nothing happens while no hook is set.
void RunGuiDialogFrameHook()
{
    if (FrameHook())
    {
        FrameHook()();
    }
}

bool MatchesFilePattern(const std::wstring& name, const std::wstring& patterns)
{
    // The list is split at ';' and each piece is trimmed of spaces; the first piece that matches
    // wins. For example, "*.png; *.JPG" accepts "a.jpg" through its second piece, since letters
    // are compared without regard to case.
    size_t start = 0;
    // The <= test lets the loop look at the piece after a trailing ';', and lets a fully empty
    // list run once.
    while (start <= patterns.size())
    {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos)
        {
            end = patterns.size();
        }
        std::wstring pattern = patterns.substr(start, end - start);
        // A piece made only of spaces trims to empty, because find_first_not_of gives npos and
        // erase then removes everything.
        pattern.erase(0, pattern.find_first_not_of(L' '));
        pattern.erase(pattern.find_last_not_of(L' ') + 1);
        // "*.*" is every file, with or without an extension.
        if (pattern == L"*.*" || pattern == L"*" || (!pattern.empty() && GlobMatch(pattern.c_str(), name.c_str())))
        {
            return true;
        }
        start = end + 1;
    }
    // Only a fully empty list accepts every name; a list whose pieces are all empty, such as ";",
    // rejects everything.
    return patterns.empty();
}

CGuiDialogs::CGuiDialogs(SGuiDialogSetup setup) : m_setup(std::move(setup))
{
}

CGuiDialogs::~CGuiDialogs()
{
    // Clears the platform hooks, which capture this, before the object goes away.
    Uninstall();
}

void CGuiDialogs::Install()
{
    // Each hook captures this, so the hooks stay usable only until Uninstall runs.
    plat::SetInEngineDialogs([this](const plat::PopupMenuRequest& r) { return RunPopupMenu(r); },
                             [this](const plat::FileDialogRequest& r) { return RunFileDialog(r); },
                             [this](const plat::ColorDialogRequest& r) { return RunColorDialog(r); });
    plat::SetInEngineMessageBox([this](const plat::MessageBoxRequest& r) { return RunMessageBox(r); });
    m_installed = true;
}

void CGuiDialogs::Uninstall()
{
    if (m_installed)
    {
        plat::SetInEngineDialogs({}, {}, {});
        plat::SetInEngineMessageBox({});
        m_installed = false;
    }
}

// Without a window the loop never starts and the step is never called. Each pass pumps messages,
// ends as cancelled on a close or quit, and updates input. It then rebuilds the manager's events
// from the same log the step reads, and draws only while the step has not finished.
bool CGuiDialogs::RunModal(CGui& gui, const StepFunction& step)
{
    if (!m_setup.window)
    {
        return false;
    }
    const CDialogOpen open(gui);
    for (;;)
    {
        m_setup.window->PumpMessages();
        const std::vector<WindowMessageRecord>& log = m_setup.window->GetMessageLog();
        for (const WindowMessageRecord& record : log)
        {
            if (record.message == kMsgClose || record.message == kMsgQuit)
            {
                // The dialog ends as cancelled; the main loop then asks whether the program may end.
                if (g_GameApp)
                {
                    g_GameApp->RequestClose();
                }
                return false;
            }
        }
        if (m_setup.input)
        {
            m_setup.input->Update();
        }
        // Clearing first leaves the step with only this frame's events.
        gui.ClearEvents();
        gui.Update();
        if (step(gui, log))
        {
            return true;
        }
        // A frame in which the step finishes is not drawn.
        DrawFrame(gui);
    }
}

int CGuiDialogs::RunPopupMenu(const plat::PopupMenuRequest& request)
{
    CGui gui(m_setup.renderer, m_setup.input, m_setup.window);
    constexpr int32_t kRowHeight = 20;
    constexpr int32_t kCharWidth = 8;
    constexpr int32_t kMargin = 2;
    size_t longest = 0;
    for (const std::wstring& item : request.items)
    {
        longest = std::max(longest, item.size());
    }
    // A list taller than the screen is laid out in balanced columns, so every item shows.
    const auto count = static_cast<int32_t>(request.items.size());
    // If 23 rows fit and there are 50 items, there are 3 columns of 17 rows, giving columns of 17,
    // 17 and 16 items instead of 23, 23 and 4.
    const int32_t rowsThatFit = (kGuiScreenHeight - 2 * kMargin) / kRowHeight;
    const int32_t columns = std::max(1, (count + rowsThatFit - 1) / rowsThatFit);
    // With no items there is still one column and one row, so an empty menu is one row high.
    const int32_t rows = std::max(1, (count + columns - 1) / columns);
    // The column width is 8 pixels per character of the longest item plus 24, at least 96 and at
    // most an equal share of the screen, less the margins. A 10-character item gives 104 - 4 =
    // 100.
    const int32_t columnWidth = std::clamp(static_cast<int32_t>(longest) * kCharWidth + 24, 96,
                                           kGuiScreenWidth / columns) -
                                2 * kMargin;
    const int32_t width = columns * columnWidth + 2 * kMargin;
    const int32_t height = rows * kRowHeight + 2 * kMargin;
    const SIntPoint cursor = gui.GetMousePos();
    auto* menu = static_cast<CGuiPanel*>(
        gui.CreateWidget(kGuiTypePanel, cursor.x, cursor.y, width, height, L"", nullptr, kDialogId));
    menu->m_fillColor = 0xFF283040u;
    KeepOnScreen(*menu);
    // The menu's rectangles are refreshed before its items are created, because AttachWidget
    // places each child against its parent's client rectangle.
    menu->UpdatePosition();
    std::vector<CGuiWidget*> items;
    for (int32_t i = 0; i < count; ++i)
    {
        // Items fill the columns top to bottom: item i goes to column i / rows and row i % rows,
        // so with 17 rows item 20 lands in column 1, row 3.
        items.push_back(gui.CreateWidget(kGuiTypeButton, kMargin + (i / rows) * columnWidth,
                                         kMargin + (i % rows) * kRowHeight, columnWidth, kRowHeight,
                                         request.items[static_cast<size_t>(i)], menu, kDialogId));
    }

    // Keeps the no-choice value on Escape, on a press outside the menu, or when the window is
    // closed.
    int chosen = plat::kPopupMenuNoChoice;
    RunModal(gui,
             [&](CGui& g, const std::vector<WindowMessageRecord>& log)
             {
                 for (size_t i = 0; i < items.size(); ++i)
                 {
                     if (g.HasEvent(kGuiEventClicked, items[i]))
                     {
                         chosen = static_cast<int>(i);
                         return true;
                     }
                 }
                 // A press inside the menu but on no item changes nothing. The outside test uses
                 // where the pointer is now.
                 return HasChar(log, kCharEscape) || (HasButtonDown(log) && !menu->IsInside(g.GetMousePos()));
             });
    return chosen;
}

std::optional<std::wstring> CGuiDialogs::RunFileDialog(const plat::FileDialogRequest& request)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The folder shown is absolute and lexically normal, so ".." steps up the path as the label shows
    // it, out of the game folder too, up to the file system's root.
    fs::path folder =
        fs::absolute(request.currentDirectory.empty() ? fs::current_path(ec) : fs::path(request.currentDirectory), ec)
            .lexically_normal();
    // A trailing separator leaves an empty filename, so "/a/b/" becomes "/a/b", while a bare root
    // stays as it is.
    if (!folder.has_filename() && folder != folder.root_path())
    {
        folder = folder.parent_path();
    }
    // Without filters, a single filter that lists every file is used.
    const std::vector<plat::FileFilter> filters =
        request.filters.empty() ? std::vector<plat::FileFilter>{{L"All files", L"*.*"}} : request.filters;

    CGui gui(m_setup.renderer, m_setup.input, m_setup.window);
    CGuiWidget* window = gui.CreateWidget(kGuiTypeWindow, 110, 60, 420, 344, request.title, nullptr, kDialogId);
    window->m_fillColor = kDialogFill;
    constexpr int32_t kFolderLabelWidth = 396;
    CGuiPanel* folderLabel = MakeLabel(gui, 8, 4, kFolderLabelWidth, 18, L"", window);
    auto* list = static_cast<CGuiPanel*>(gui.CreateWidget(kGuiTypePanel, 8, 26, 376, 216, L"", window, kDialogId));
    list->m_fillColor = 0xFFFFFFFFu;
    auto* scroll = static_cast<CGuiSlider*>(gui.CreateWidget(kGuiTypeSlider, 388, 26, 16, 216, L"", window, kDialogId));
    scroll->m_vertical = true;
    MakeLabel(gui, 8, 250, 60, 20, L"Name:", window);
    auto* nameBox = static_cast<CGuiEditBox*>(gui.CreateWidget(kGuiTypeEditBox, 70, 250, 334, 20, L"", window, kDialogId));
    nameBox->m_maxLength = kMaxNameLength - 1;
    CGuiWidget* filterButton = gui.CreateWidget(kGuiTypeButton, 8, 278, 230, 24, L"", window, kDialogId);
    CGuiWidget* okButton = gui.CreateWidget(kGuiTypeButton, 246, 278, 76, 24, request.title, window, kDialogId);
    CGuiWidget* cancelButton = gui.CreateWidget(kGuiTypeButton, 328, 278, 76, 24, L"Cancel", window, kDialogId);
    CGuiPanel* status = MakeLabel(gui, 8, 306, 396, 18, L"", window);
    status->m_textColor = kErrorText;

    constexpr int32_t kRowHeight = 18;
    // 216 / 18 gives 12 visible rows.
    const size_t visibleRows = static_cast<size_t>(216 / kRowHeight);
    size_t filterIndex = 0;
    size_t firstRow = 0;
    std::vector<SFileEntry> entries;
    std::vector<std::pair<CGuiWidget*, SFileEntry>> rows;

    // The old row labels are deleted together with their pending events before rows is cleared, so
    // a stale row pointer can never match a click.
    auto layoutRows = [&]
    {
        gui.DeleteChildWidgets(list);
        rows.clear();
        for (size_t i = firstRow; i < entries.size() && i < firstRow + visibleRows; ++i)
        {
            const SFileEntry& entry = entries[i];
            // Each entry is padded with a leading space, and folders other than ".." get a
            // trailing "/".
            const std::wstring text = L" " + entry.name + (entry.folder && entry.name != L".." ? L"/" : L"");
            CGuiPanel* row = MakeLabel(gui, 0, static_cast<int32_t>(i - firstRow) * kRowHeight, 376, kRowHeight, text, list);
            // The file named in the name box is highlighted.
            if (!entry.folder && entry.name == nameBox->m_caption)
            {
                row->m_fillColor = 0xFFB8D0F0u;
            }
            rows.emplace_back(row, entry);
        }
    };
    auto listFolder = [&]
    {
        // The root gets no ".." entry, and each new listing starts at the top with the scroll bar
        // reset.
        entries = ListFolder(folder, filters[filterIndex].pattern, folder == folder.root_path());
        firstRow = 0;
        scroll->m_value = 0.0f;
        folderLabel->m_caption = FolderCaption(m_setup.renderer, folder, static_cast<float>(kFolderLabelWidth));
        filterButton->m_caption = FilterText(filters[filterIndex]);
        layoutRows();
    };
    auto enter = [&](const std::wstring& name)
    {
        folder = name == L".." ? folder.parent_path() : folder / name;
        listFolder();
    };
    listFolder();

    std::optional<std::wstring> answer;
    auto tryConfirm = [&]
    {
        std::wstring name = nameBox->m_caption;
        name.erase(0, name.find_first_not_of(L' '));
        // Only spaces are trimmed.
        name.erase(name.find_last_not_of(L' ') + 1);
        if (name.empty())
        {
            status->m_caption = L"Type a file name";
            return false;
        }
        // A name is taken in the folder shown, a full path wherever it leads.
        fs::path chosen = (folder / fs::path(name)).lexically_normal();
        // The same trailing-separator rule as for the starting folder applies.
        if (!chosen.has_filename() && chosen != chosen.root_path())
        {
            chosen = chosen.parent_path();
        }
        std::error_code typeError;
        // A folder name opens that folder instead of answering. A path whose type cannot be read
        // counts as no folder.
        if (fs::is_directory(chosen, typeError))
        {
            folder = chosen;
            nameBox->m_caption.clear();
            status->m_caption.clear();
            listFolder();
            return false;
        }
        // Without fileMustExist, a name that does not exist yet is accepted.
        if (request.fileMustExist && !fs::is_regular_file(chosen, typeError))
        {
            status->m_caption = L"File not found";
            return false;
        }
        answer = chosen.wstring();
        return true;
    };

    RunModal(gui,
             [&](CGui& g, const std::vector<WindowMessageRecord>& log)
             {
                 // Cancel is tried first, so Escape wins over Enter when both arrive in the same
                 // frame.
                 if (HasChar(log, kCharEscape) || g.HasEvent(kGuiEventClicked, cancelButton))
                 {
                     return true;
                 }
                 if (HasChar(log, kCharEnter) || g.HasEvent(kGuiEventClicked, okButton))
                 {
                     if (tryConfirm())
                     {
                         return true;
                     }
                 }
                 if (g.HasEvent(kGuiEventClicked, filterButton))
                 {
                     // Each click moves to the next filter, wrapping after the last one, and
                     // relists the folder from the top.
                     filterIndex = (filterIndex + 1) % filters.size();
                     listFolder();
                 }
                 if (g.HasEvent(kGuiEventValueChanged, scroll))
                 {
                     // The slider picks the first row among those that do not fit: with 30
                     // entries, 18 are hidden, and a value of 0.5 shows rows 9 to 20.
                     const size_t hidden = entries.size() > visibleRows ? entries.size() - visibleRows : 0;
                     const auto first = static_cast<size_t>(std::lround(scroll->m_value * static_cast<float>(hidden)));
                     if (first != firstRow)
                     {
                         firstRow = first;
                         layoutRows();
                     }
                 }
                 for (const auto& [row, entry] : rows)
                 {
                     if (!g.HasEvent(kGuiEventClicked, row))
                     {
                         continue;
                     }
                     status->m_caption.clear();
                     if (entry.folder)
                     {
                         const SFileEntry target = entry; // the rows are rebuilt by enter()
                         enter(target.name);
                     }
                     else if (nameBox->m_caption == entry.name)
                     {
                         // A click on the file already in the name box confirms it.
                         if (tryConfirm())
                         {
                             return true;
                         }
                     }
                     else
                     {
                         nameBox->m_caption = entry.name;
                         layoutRows();
                     }
                     // Only the first clicked row is handled, because enter and layoutRows rebuild
                     // rows, which ends this loop's iterators.
                     break;
                 }
                 // Typing always goes to the name box, whatever was clicked last.
                 for (const std::unique_ptr<CGuiWidget>& widget : g.GetWidgets())
                 {
                     widget->ClearFocus();
                 }
                 nameBox->m_focused = true;
                 return false;
             });
    return answer;
}

plat::MessageAnswer CGuiDialogs::RunMessageBox(const plat::MessageBoxRequest& request)
{
    LogPrintf("GUI: the system message box failed (%s); asking in the game's own box\n",
              request.systemFailure.c_str());
    using plat::MessageAnswer;
    std::vector<std::pair<MessageAnswer, const wchar_t*>> choices;
    switch (request.buttons)
    {
    case plat::MessageButtons::Ok:
        choices = {{MessageAnswer::Ok, L"OK"}};
        break;
    case plat::MessageButtons::YesNo:
        choices = {{MessageAnswer::Yes, L"Yes"}, {MessageAnswer::No, L"No"}};
        break;
    case plat::MessageButtons::YesNoCancel:
        choices = {{MessageAnswer::Yes, L"Yes"}, {MessageAnswer::No, L"No"}, {MessageAnswer::Cancel, L"Cancel"}};
        break;
    }
    const SMessageBoxLayout layout = LayoutMessageBox(request.text, FontMeasure(m_setup.renderer));
    constexpr int32_t kButtonWidth = 96;
    constexpr int32_t kButtonGap = 8;
    CGui gui(m_setup.renderer, m_setup.input, m_setup.window);
    CGuiWidget* window = gui.CreateWidget(kGuiTypeWindow, layout.x, layout.y, layout.width, layout.height,
                                          request.caption, nullptr, kDialogId);
    window->m_fillColor = kDialogFill;
    // The lines are laid out already: each is a label of one line, which the font draws as it is.
    const float lineHeight = kFontLineUnits * layout.textScale;
    const auto lineRows = static_cast<int32_t>(std::ceil(lineHeight));
    for (size_t k = 0; k < layout.lines.size(); ++k)
    {
        // Line k starts at floor(k × lineHeight) and is ceil(lineHeight) rows tall, so a
        // lineHeight of 13.5 gives tops at 0, 13, 27 and 40, each 14 high. Lines that would pass
        // the bottom of the text block are skipped, and empty lines only leave their gap.
        const auto top = static_cast<int32_t>(std::floor(lineHeight * static_cast<float>(k)));
        if (layout.lines[k].empty() || top + lineRows > layout.textHeight)
        {
            continue;
        }
        CGuiPanel* line = MakeLabel(gui, kMessageBoxTextX, kMessageBoxTextY + top, layout.textWidth, lineRows,
                                    layout.lines[k], window);
        line->m_textFlags = kFontSingleLine;
        line->m_textScale = layout.textScale;
        if (request.icon == plat::MessageIcon::Error)
        {
            line->m_textColor = kErrorText;
        }
    }
    const auto count = static_cast<int32_t>(choices.size());
    // Three buttons make 3 × 96 + 2 × 8 = 304 pixels, centred in the window's width less its two
    // frames.
    const int32_t rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    std::vector<CGuiWidget*> buttons;
    for (int32_t i = 0; i < count; ++i)
    {
        buttons.push_back(gui.CreateWidget(kGuiTypeButton,
                                           (layout.width - 2 * CGuiWindow::kFrameWidth - rowWidth) / 2 +
                                               i * (kButtonWidth + kButtonGap),
                                           layout.buttonsY, kButtonWidth, kMessageBoxButtonHeight,
                                           choices[static_cast<size_t>(i)].second, window, kDialogId));
    }
    // Escape and a closed window take the last button: OK, No or Cancel.
    MessageAnswer answer = choices.back().first;
    RunModal(gui,
             [&](CGui& g, const std::vector<WindowMessageRecord>& log)
             {
                 for (size_t i = 0; i < buttons.size(); ++i)
                 {
                     if (g.HasEvent(kGuiEventClicked, buttons[i]))
                     {
                         answer = choices[i].first;
                         return true;
                     }
                 }
                 // Buttons are checked before keys, and Enter takes the first button, OK or Yes.
                 if (HasChar(log, kCharEnter))
                 {
                     answer = choices.front().first;
                     return true;
                 }
                 return HasChar(log, kCharEscape);
             });
    return answer;
}

std::optional<uint32_t> CGuiDialogs::RunColorDialog(const plat::ColorDialogRequest& request)
{
    CGui gui(m_setup.renderer, m_setup.input, m_setup.window);
    CGuiWidget* window = gui.CreateWidget(kGuiTypeWindow, 170, 130, 300, 210, L"Color", nullptr, kDialogId);
    window->m_fillColor = kDialogFill;

    // Only the low 24 bits are kept.
    uint32_t rgb = request.initialRgb & 0x00FFFFFFu;
    const wchar_t* names[3] = {L"Red", L"Green", L"Blue"};
    CGuiSlider* sliders[3] = {};
    CGuiPanel* values[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        const int32_t y = 4 + i * 26;
        MakeLabel(gui, 6, y, 46, 20, names[i], window);
        sliders[i] = static_cast<CGuiSlider*>(gui.CreateWidget(kGuiTypeSlider, 56, y + 2, 150, 16, L"", window, kDialogId));
        values[i] = MakeLabel(gui, 210, y, 32, 20, L"", window);
    }
    CGuiWidget* swatch = gui.CreateWidget(kGuiTypePanel, 246, 4, 40, 72, L"", window, kDialogId);
    std::array<uint32_t, 16> fallbackCustom{};
    // Custom colours are written back to the caller's array when one is given, otherwise to a
    // local array that is dropped at the end.
    std::array<uint32_t, 16>& custom = request.customColors ? *request.customColors : fallbackCustom;
    CGuiWidget* customBoxes[16] = {};
    for (int i = 0; i < 16; ++i)
    {
        customBoxes[i] = gui.CreateWidget(kGuiTypePanel, 6 + i * 18, 86, 16, 16, L"", window, kDialogId);
    }
    CGuiWidget* addButton = gui.CreateWidget(kGuiTypeButton, 6, 110, 150, 24, L"Add to custom colors", window, kDialogId);
    CGuiWidget* okButton = gui.CreateWidget(kGuiTypeButton, 150, 160, 66, 24, L"OK", window, kDialogId);
    CGuiWidget* cancelButton = gui.CreateWidget(kGuiTypeButton, 220, 160, 66, 24, L"Cancel", window, kDialogId);

    // Component 0 is bits 16-23, component 1 is bits 8-15 and component 2 is bits 0-7.
    auto component = [&](int i) { return (rgb >> (16 - 8 * i)) & 0xFFu; };
    // The sliders move only when asked to, so during a drag each slider keeps its own value rather
    // than one rebuilt from the rounded component.
    auto show = [&](bool moveSliders)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (moveSliders)
            {
                sliders[i]->m_value = static_cast<float>(component(i)) / 255.0f;
            }
            values[i]->m_caption = std::to_wstring(component(i));
        }
        swatch->m_fillColor = 0xFF000000u | rgb;
        for (int i = 0; i < 16; ++i)
        {
            customBoxes[i]->m_fillColor = 0xFF000000u | custom[static_cast<size_t>(i)];
        }
    };
    show(true);
    // Adding starts at slot 0 each time the dialog opens and wraps after slot 15, overwriting
    // older entries.
    size_t nextCustom = 0;

    bool confirmed = false;
    RunModal(gui,
             [&](CGui& g, const std::vector<WindowMessageRecord>& log)
             {
                 if (HasChar(log, kCharEscape) || g.HasEvent(kGuiEventClicked, cancelButton))
                 {
                     return true;
                 }
                 if (HasChar(log, kCharEnter) || g.HasEvent(kGuiEventClicked, okButton))
                 {
                     confirmed = true;
                     return true;
                 }
                 bool dragged = false;
                 for (int i = 0; i < 3; ++i)
                 {
                     if (g.HasEvent(kGuiEventValueChanged, sliders[i]))
                     {
                         const int shift = 16 - 8 * i;
                         // Clears the component's 8 bits and puts the rounded slider value there,
                         // so green at 0.5 stores 128 in bits 8-15.
                         rgb = (rgb & ~(0xFFu << shift)) | (static_cast<uint32_t>(ToComponent(sliders[i]->m_value)) << shift);
                         dragged = true;
                     }
                 }
                 bool picked = false;
                 for (int i = 0; i < 16; ++i)
                 {
                     if (g.HasEvent(kGuiEventClicked, customBoxes[i]))
                     {
                         // When several boxes are clicked in one frame, the last one wins.
                         rgb = custom[static_cast<size_t>(i)] & 0x00FFFFFFu;
                         picked = true;
                     }
                 }
                 if (g.HasEvent(kGuiEventClicked, addButton))
                 {
                     custom[nextCustom] = rgb;
                     nextCustom = (nextCustom + 1) % custom.size();
                 }
                 if (dragged || picked)
                 {
                     // A picked colour moves the sliders; a drag does not.
                     show(picked);
                 }
                 return false;
             });
    // Escape, Cancel or a closed window return no colour.
    if (!confirmed)
    {
        return std::nullopt;
    }
    // Returned without the alpha byte.
    return rgb;
}

// Runs its own loop rather than RunModal. A close does not end it, the input service is not
// updated, and no step reads events; only the caller's poll ends it.
void CGuiDialogs::RunProgressPanel(const SProgressPanelView& initial, const ProgressPoll& poll)
{
    constexpr int32_t kWidth = 320;
    constexpr int32_t kHeight = 112;
    constexpr int32_t kBarWidth = 296;
    CGui gui(m_setup.renderer, m_setup.input, m_setup.window);
    CGuiWidget* window = gui.CreateWidget(kGuiTypeWindow, (kGuiScreenWidth - kWidth) / 2,
                                          (kGuiScreenHeight - kHeight) / 2, kWidth, kHeight, L"", nullptr, kDialogId);
    window->m_fillColor = kDialogFill;
    CGuiPanel* stage = MakeLabel(gui, 12, 6, kBarWidth, 18, L"", window);
    auto* bar = static_cast<CGuiPanel*>(gui.CreateWidget(kGuiTypePanel, 12, 30, kBarWidth, 20, L"", window, kDialogId));
    bar->m_fillColor = kProgressBarBack;
    // The fill is a child of the bar, placed at its top-left corner; only its width changes.
    auto* fill = static_cast<CGuiPanel*>(gui.CreateWidget(kGuiTypePanel, 0, 0, 0, 20, L"", bar, kDialogId));
    fill->m_fillColor = kProgressBarFill;
    CGuiPanel* percent = MakeLabel(gui, 12, 56, kBarWidth, 18, L"", window);

    // The panel counts as an open dialog from here until the function returns.
    const CDialogOpen open(gui);
    bool closeRequested = false;
    SProgressPanelView view = initial;
    // The panel shows at once, then after every poll until the work is done.
    do
    {
        if (m_setup.window)
        {
            m_setup.window->PumpMessages();
            for (const WindowMessageRecord& record : m_setup.window->GetMessageLog())
            {
                closeRequested = closeRequested || record.message == kMsgClose || record.message == kMsgQuit;
            }
        }
        const float fraction = std::clamp(view.fraction, 0.0f, 1.0f);
        window->m_caption = view.title;
        stage->m_caption = view.stage;
        // A fraction of 0.5 gives 148 pixels, and a width of zero hides the fill.
        fill->m_width = static_cast<int32_t>(std::lround(fraction * static_cast<float>(kBarWidth)));
        fill->m_visible = fill->m_width > 0;
        // The percentage is floored, so 0.999 shows "99 %" and only a full 1 shows 100.
        percent->m_caption = std::to_wstring(static_cast<int>(std::floor(fraction * 100.0f))) + L" %";
        gui.ClearEvents();
        gui.Update();
        DrawFrame(gui);
    } while (!poll(view));
    // What the hands did while the panel was up stays with it.
    plat::NotifyModalEnded();
    // The work cannot stop halfway; a close asked for meanwhile is taken now that it is done.
    if (closeRequested && g_GameApp)
    {
        g_GameApp->RequestClose();
    }
}
