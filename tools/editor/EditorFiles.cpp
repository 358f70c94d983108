// Reading the editor's files.
#include "tools/editor/EditorFiles.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "platform/File.h"
#include "platform/StringUtil.h"

#include <vector>

std::optional<std::string> ReadEditorFile(const std::wstring& path, size_t maxBytes)
{
    std::wstring normalised;
    if (NormaliseContentPath(path, normalised))
    {
        std::vector<uint8_t> bytes;
        if (!ReadContentFile(g_FileSystem, normalised, bytes, maxBytes))
        {
            LogPrintf("EDITOR: cannot read %ls (missing, unreadable or larger than %zu bytes)\n", path.c_str(),
                      maxBytes);
            return std::nullopt;
        }
        return std::string(bytes.begin(), bytes.end());
    }
    // A file the user chose outside the game folder.
    plat::FileRead read = plat::ReadFileBytes(WideToNarrow(path), maxBytes);
    if (read.IsRefused())
    {
        LogPrintf("EDITOR: cannot read %ls: it %ls\n", path.c_str(),
                  plat::DescribeRefusal(read, maxBytes, L"a file of the editor").c_str());
        return std::nullopt;
    }
    if (read.outcome != plat::FileRead::Outcome::Read)
    {
        LogPrintf("EDITOR: cannot read %ls (missing or unreadable)\n", path.c_str());
        return std::nullopt;
    }
    return std::move(read.bytes);
}
