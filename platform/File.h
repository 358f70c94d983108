#pragma once
// Plain files: an owning FILE handle, whole-file reads, and the one way the game writes a file that
// may already exist: "<path>.tmp" first, flushed, then renamed over the old file, so that a crash or a
// full disk never destroys the previous version.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

/// What ReadSmallFile found at the path.
struct SmallFileRead
{
    enum class Outcome
    {
        Read,       ///< a regular file of at most the limit: bytes holds it whole
        NotOpened,  ///< missing, or it cannot be opened or read
        NotRegular, ///< a folder, a device, a pipe, a socket: nothing a settings file can be
        TooLarge,   ///< a regular file that holds more than the limit, whatever size it states
    };
    Outcome outcome = Outcome::NotOpened;
    std::string bytes;
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    uintmax_t size = 0;     ///< the size the file states (TooLarge within it: it grew, or states less)
    int64_t modifiedNs = 0; ///< its last change, nanoseconds since the epoch
};

/// The bytes of a regular file of at most maxBytes. The open never waits (a pipe's open would wait
/// for a writer) and the read stops one byte past the limit, so a device that never ends or a file
/// that grows while it is read costs no more than the limit.
SmallFileRead ReadSmallFile(const std::filesystem::path& path, size_t maxBytes);

/// Whether the path opens for reading, found without waiting on a pipe.
bool OpensForReading(const std::filesystem::path& path);

/// Replaces (or creates) the file with bytes through "<path>.tmp" and a rename. Answers false, with
/// the old file untouched and no temporary left behind, when any step fails; error (when given) then
/// holds the system's reason.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::error_code* error = nullptr);
} // namespace plat
