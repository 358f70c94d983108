#pragma once
// Plain files: an owning FILE handle, whole-file reads, and the one way the game writes a file that
// may already exist: "<path>.tmp" first, flushed, then renamed over the old file, so that a crash or a
// full disk never destroys the previous version.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat
{
struct FileCloser
{
    void operator()(std::FILE* file) const;
};

/// An open C stream, closed when the owner goes.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// fopen on the path (UTF-8 on this platform); null when it does not open.
FilePtr OpenFile(const std::filesystem::path& path, const char* mode);

/// The file's bytes, or nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

/// Replaces (or creates) the file with bytes through "<path>.tmp" and a rename. Answers false, with
/// the old file untouched and no temporary left behind, when any step fails.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
} // namespace plat
