// Reading the editor's files.
#include "tools/editor/EditorFiles.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "platform/File.h"
#include "platform/StringUtil.h"

#include <filesystem>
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
    const std::filesystem::path file(WideToNarrow(path));
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > maxBytes)
    {
        LogPrintf("EDITOR: cannot read %ls (missing, unreadable or larger than %zu bytes)\n", path.c_str(), maxBytes);
        return std::nullopt;
    }
    auto bytes = plat::ReadFileBytes(file);
    if (!bytes)
    {
        LogPrintf("EDITOR: cannot read %ls\n", path.c_str());
    }
    return bytes;
}
