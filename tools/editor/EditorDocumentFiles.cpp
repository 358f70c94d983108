// The document's files: saving and loading map sources, backups and the undo ring.
#include "core/app/Log.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDocument.h"

#include <algorithm>

#include <filesystem>
#include <set>

namespace
{
// Longest backup name, in characters.
constexpr size_t kMaxBackupPathChars = 259;

// Makes the undo folder and any missing parents. A failure is only logged, so the undo writes that
// follow fail on their own and turn undo off.
void MakeUndoFolder()
{
    std::error_code error;
    // The error_code overload reports through error instead of throwing, and a folder that already
    // exists is no error.
    std::filesystem::create_directories(kUndoFolder, error);
    if (error)
    {
        LogPrintf("EDITOR: cannot make %s: %s\n", kUndoFolder, error.message().c_str());
    }
}
} // namespace

bool CEditorDocument::SaveMap(const std::wstring& path)
{
    // Writes the current variables, blocks and entities but leaves m_savedText alone, so
    // IsModified keeps reporting changes until MarkSaved is called.
    return WriteMapText(path, DocumentText());
}

std::string CEditorDocument::DocumentText() const
{
    return WriteMapSource(m_variables, m_blocks, m_entities);
}

bool CEditorDocument::WriteMapText(const std::wstring& path, const std::string& text)
{
    // An empty path fails the same way as a failed write, with the same log line and false.
    if (path.empty() || !plat::WriteFileAtomically(WideToNarrow(path), text))
    {
        LogPrintf("EDITOR: cannot write the map %ls\n", path.c_str());
        return false;
    }
    return true;
}

bool CEditorDocument::LoadMap(const std::wstring& path)
{
    SMapContent content;
    SMapReadReport report;
    // A failed read leaves the current map untouched and keeps only the report, so the caller can
    // show why.
    if (!ReadMapSourceFile(path, m_declarations, content, report))
    {
        m_loadReport = std::move(report);
        return false;
    }
    if (m_showMessages)
    {
        // One box per type, however many entities of it were skipped; its text names the type, since
        // a caption shows nowhere without a window manager.
        const std::vector<std::string> skipped = report.SkippedTypes();
        // The set yields each skipped type once, in sorted order, while the count comes from the
        // full list, so three skipped "door" entities give one box ending " (3 entities)".
        for (const std::string& type : std::set<std::string>(skipped.begin(), skipped.end()))
        {
            const auto count = std::count(skipped.begin(), skipped.end(), type);
            plat::ShowMessageBox(L"EDITOR: Skipping entity - type doesn't exist: " + NarrowToWide(type) +
                                     (count > 1 ? L" (" + std::to_wstring(count) + L" entities)" : L""),
                                 L"Open level", plat::MessageIcon::Warning);
        }
    }
    // The old document is cleared only after the read succeeded, and textures are loaded only once
    // the new blocks are in place.
    ClearDocument();
    m_variables = std::move(content.variables);
    m_blocks = std::move(content.blocks);
    m_entities = std::move(content.entities);
    m_loadReport = std::move(report);
    LoadBlockTextures();
    KeepBlockTextures();
    OnDocumentReplaced();
    return true;
}

void CEditorDocument::MarkSaved()
{
    m_savedText = DocumentText();
}

bool CEditorDocument::IsModified() const
{
    // Compares whole texts on each call, so edits that bring the map back to its saved text read
    // as unmodified.
    return DocumentText() != m_savedText;
}

std::vector<SMissingFile> CEditorDocument::MissingMaterialFiles()
{
    std::vector<SMissingFile> missing;
    for (const auto& block : m_blocks)
    {
        // Every block adds to the same list, so the result covers all blocks' materials.
        m_textureCache.NoteMissingFiles(block->material, missing);
    }
    return missing;
}

void CEditorDocument::LoadBlockTextures()
{
    for (const auto& block : m_blocks)
    {
        block->LoadMaterial(m_textureCache);
    }
}

std::wstring CEditorDocument::BackupPathFor(const std::wstring& path, const std::tm& localTime)
{
    const size_t slash = path.find_last_of(L'/');
    const size_t dot = path.find_last_of(L'.');
    // A dot counts as the extension only after the last '/', so "maps.old/level" is kept whole and
    // only the stamp is appended.
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    std::wstring backup = hasExtension ? path.substr(0, dot) : path;
    char stamp[64];
    // The suffix -YY-MM-DD-HH-MM-SS.gmf.bku is 26 characters, well inside the 64-character buffer,
    // so strftime never returns 0 here.
    const size_t length = std::strftime(stamp, sizeof stamp, "-%y-%m-%d-%H-%M-%S.gmf.bku", &localTime);
    backup += NarrowToWide(std::string_view(stamp, length));
    // The cut is at the end, so on an over-long path the stamp and the .bku ending are lost first.
    if (backup.size() > kMaxBackupPathChars)
    {
        backup.resize(kMaxBackupPathChars);
    }
    return backup;
}

bool CEditorDocument::SaveBackup(const std::wstring& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm localTime{};
    // localtime_r is the POSIX reentrant form and fills localTime with the local time.
    localtime_r(&now, &localTime);
    return SaveMap(BackupPathFor(path, localTime));
}

std::wstring CEditorDocument::UndoStepPath(int32_t step) const
{
    // The ring holds capacity + 1 files; a full ring turns the file numbers instead of renaming.
    const int32_t files = m_undoCapacity + 1;
    // The double modulo keeps the result in range for negative sums. With capacity 3 there are 4
    // files: first file 2 and step 3 give (5 % 4) = lev1; first file 0 and step -1 give ((-1 % 4)
    // + 4) % 4 = lev3.
    const int32_t file = ((m_undoFirstFile + step) % files + files) % files;
    return NarrowToWide(std::string(kUndoFolder) + "lev" + std::to_string(file) + ".gmf");
}

void CEditorDocument::InitUndoRing()
{
    MakeUndoFolder();
    m_undoCount = 0;
    m_undoIndex = 0;
    m_undoTop = -1;
    m_undoFirstFile = 0;
    m_undoStepText.reset();
    std::string text = DocumentText();
    // Step 0 is the document as it is now. If it cannot be written, undo is off and m_undoTop
    // stays -1, so StepUndo does nothing.
    m_undoOff = !WriteMapText(UndoStepPath(0), text);
    if (!m_undoOff)
    {
        m_undoTop = 0;
        m_undoStepText = std::move(text);
    }
    else
    {
        LogPrintf("EDITOR: undo step 0 not written\n");
    }
}

void CEditorDocument::RestartUndoRing()
{
    MakeUndoFolder();
    m_undoCount = 0;
    // Index -1 makes PushUndo write step 0. The step text was just reset, so the duplicate check
    // cannot skip it.
    m_undoIndex = -1;
    m_undoTop = -1;
    m_undoFirstFile = 0;
    m_undoStepText.reset();
    PushUndo();
}

void CEditorDocument::ShiftUndoRing()
{
    // The oldest file becomes the slot for the newest step. Every step number drops by one, and so
    // does the top.
    m_undoFirstFile = (m_undoFirstFile + 1) % (m_undoCapacity + 1);
    m_undoTop = std::max(m_undoTop - 1, -1);
}

void CEditorDocument::PushUndo()
{
    // A gesture that changed nothing, or a second call for one change, makes no step of its own.
    std::string text = DocumentText();
    if (m_undoStepText && *m_undoStepText == text)
    {
        return;
    }
    // Steps 0 to capacity fill all capacity + 1 files. With capacity 3 and index 3, the ring
    // shifts, the index becomes 2, and the new step 3 overwrites the file that held the oldest
    // step.
    const bool full = m_undoIndex >= m_undoCapacity;
    if (full)
    {
        ShiftUndoRing();
        m_undoIndex = m_undoCapacity - 1;
    }
    const int32_t step = m_undoIndex + 1;
    // A failed write logs the step, sets undo off and returns without counting the step.
    m_undoOff = !WriteMapText(UndoStepPath(step), text);
    if (m_undoOff)
    {
        LogPrintf("EDITOR: undo step %d not written\n", step);
        return;
    }
    if (!full)
    {
        // The count stops growing once the ring is full and steps only rotate through it.
        ++m_undoCount;
    }
    m_undoIndex = step;
    // The steps redo could reach belong to the edits this one replaces.
    m_undoTop = step;
    m_undoStepText = std::move(text);
}

void CEditorDocument::StepUndo(int32_t step)
{
    if (m_undoTop < 0)
    {
        return;
    }
    // A negative step undoes and a positive one redoes, clamped to the steps on file: index 2, top
    // 4 and step -5 reach step 0.
    const int32_t target = std::clamp(m_undoIndex + step, 0, m_undoTop);
    if (target == m_undoIndex)
    {
        return;
    }
    // LoadMap replaces the whole document, and any skipped-entity boxes show again.
    if (!LoadMap(UndoStepPath(target)))
    {
        LogPrintf("EDITOR: undo step %d not loaded\n", target);
        return;
    }
    m_undoIndex = target;
    // The step text is taken from the loaded document, so a PushUndo right after, with no edit,
    // keeps the redo steps.
    m_undoStepText = DocumentText();
}
