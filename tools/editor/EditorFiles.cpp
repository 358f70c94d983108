// Reading the editor's files.
#include "tools/editor/EditorFiles.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "platform/File.h"
#include "platform/StringUtil.h"

#include <vector>

std::optional<std::string> ReadEditorFile(const std::wstring& path, size_t maxBytes, std::string* refusal)
{
    std::string why;
    std::wstring normalised;
    // A content path goes through g_FileSystem with maxBytes as the limit. Any failure there gives
    // the same single reason.
    if (NormaliseContentPath(path, normalised))
    {
        std::vector<uint8_t> bytes;
        if (ReadContentFile(g_FileSystem, normalised, bytes, maxBytes))
        {
            return std::string(bytes.begin(), bytes.end());
        }
        why = "missing, unreadable or larger than " + std::to_string(maxBytes) + " bytes";
    }
    else
    {
        // A file the user chose outside the game folder.
        plat::FileRead read = plat::ReadFileBytes(WideToNarrow(path), maxBytes);
        if (read.outcome == plat::FileRead::Outcome::Read)
        {
            return std::move(read.bytes);
        }
        // Only a refusal gets the platform's description, prefixed with "it" so the log line reads
        // as a sentence. Every other failure is "missing or unreadable".
        why = read.IsRefused() ? "it " + WideToNarrow(plat::DescribeRefusal(read, maxBytes, L"a file of the editor"))
                               : std::string("missing or unreadable");
    }
    LogPrintf("EDITOR: cannot read %ls: %s\n", path.c_str(), why.c_str());
    // The log line is written either way; refusal, when given, gets the same reason text.
    if (refusal)
    {
        *refusal = std::move(why);
    }
    return std::nullopt;
}
