#pragma once
// Shared set-up for the fuzz targets: a private scratch folder as the current directory (the game
// reads its files relative to it) with the log open on a stream that drops its bytes, so that every
// log line is still formatted but nothing piles up on disk and no line costs a system call.

#include "core/app/FileSystem.h"
#include "level/map/MapData.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support
{
/// Creates the scratch folder, makes it current and opens the log; call once from LLVMFuzzerInitialize.
/// The folder is removed at exit.
void EnterScratchFolder(const char* targetName);

/// Writes the bytes to a file (path relative to the scratch folder), creating its folders.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

/// A small compiled map with a record in every chunk: one render block, a surface, a solid block, an
/// e-polygon owned by an entity record and a light.
SMapData SmallMap();

/// The level whose game map and level script the saved games of the fuzz targets name.
inline constexpr const char* kFuzzMapPath = "maps/fuzz.gcm";
inline constexpr const char* kFuzzScriptPath = "maps/fuzz.lua";

/// Writes that level into the current folder: SmallMap as its compiled map and a level script whose
/// globals hold a number, a string and a boolean.
void WriteFuzzLevel();

/// Files held in memory, served to the game's loaders through its file chain (g_FileSystem) as an
/// archive would serve them: a target hands each input over without touching the disk.
class CMemoryFileSource : public CFileSource
{
public:
    /// Sets (or replaces) the file at path, as the loaders spell it.
    void Set(const std::wstring& path, std::span<const uint8_t> bytes);

    bool Exists(std::wstring_view path) override;
    uint32_t GetSize(std::wstring_view path) override;
    uint32_t Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset,
                  uint32_t count) override;
    int32_t Priority() const override { return 0; }

private:
    const std::vector<uint8_t>* Find(std::wstring_view path) const;

    // Hashed: the loaders look a path up a few times per file they read.
    struct SPathHash
    {
        using is_transparent = void;
        size_t operator()(std::wstring_view path) const { return std::hash<std::wstring_view>{}(path); }
    };
    std::unordered_map<std::wstring, std::vector<uint8_t>, SPathHash, std::equal_to<>> m_files;
};
} // namespace fuzz_support
