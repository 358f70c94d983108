#pragma once
// Plain files: an owning FILE handle, whole-file reads of regular files up to a cap each caller names,
// and the one way the game writes a file that may already exist: "<path>.tmp" made new, flushed, then
// renamed over the old file, so that a crash or a full disk never destroys the previous version.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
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

/// What ReadFileBytes found at the path.
struct FileRead
{
    enum class Outcome
    {
        Read,       ///< a regular file of at most the limit: bytes holds it whole
        NotOpened,  ///< missing, or it cannot be opened or read
        NotRegular, ///< a folder, a device, a pipe, a socket: nothing a file of content can be
        TooLarge,   ///< a regular file that holds more than the limit, whatever size it states
    };
    Outcome outcome = Outcome::NotOpened;
    std::string bytes;
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    uintmax_t size = 0;     ///< the size the file states (TooLarge within it: it grew, or states less)
    int64_t modifiedNs = 0; ///< its last change, nanoseconds since the epoch

    /// Whether the file is there but refused: no regular file, or more than the limit.
    bool IsRefused() const { return outcome == Outcome::NotRegular || outcome == Outcome::TooLarge; }
};

/// The bytes of a regular file of at most maxBytes. The open never waits (a pipe's open would wait
/// for a writer) and the read stops one byte past the limit, so a device that never ends or a file
/// that grows while it is read costs no more than the limit. Each caller names the limit that fits
/// its kind of file.
FileRead ReadFileBytes(const std::filesystem::path& path, size_t maxBytes);

/// A kind of file as a refusal names it, with its article: "a folder", "a device", "a pipe", "a
/// socket", "a link"; "no plain file" for any other kind.
const wchar_t* DescribeFileType(std::filesystem::file_type type);

/// Why a refused read was refused, for a log line or a box, after the file's name: "is a pipe, not
/// <kind>", "is <n> bytes, more than the <maxBytes> of <kind>" or "holds more than the <maxBytes>
/// bytes of <kind>" (it grew, or states no size), kind with its article ("a settings file"). Empty
/// when the read was not refused.
std::wstring DescribeRefusal(const FileRead& read, uintmax_t maxBytes, std::wstring_view kind);

/// A regular file opened for binary reading, found without waiting on a pipe; null when the path does
/// not open or is no regular file. size receives the size it states.
FilePtr OpenRegularFile(const std::filesystem::path& path, uint64_t& size);

/// OpenFileForStreaming as a binary read stream: found tells what was there as that does; null, with
/// errno set, when nothing opens.
FilePtr OpenRegularFile(const std::filesystem::path& path, size_t maxBytes, FileRead& found);

/// OpenRegularFile as a descriptor the caller owns, for a stream that takes one (zlib's); -1 with
/// errno set (EISDIR for a folder, EINVAL for anything else that is no regular file).
int OpenRegularFileDescriptor(const std::filesystem::path& path, uint64_t& size);

/// A regular file of at most maxBytes opened for a read that goes on while it is used (a stream that
/// plays), as OpenRegularFileDescriptor opens it. found tells what was there as ReadFileBytes does,
/// without the bytes: Read with the size it states when a descriptor is answered, else NotOpened,
/// NotRegular or TooLarge (for DescribeRefusal). -1 with errno set when nothing is answered.
int OpenFileForStreaming(const std::filesystem::path& path, size_t maxBytes, FileRead& found);

/// Whether the path opens for reading, found without waiting on a pipe.
bool OpensForReading(const std::filesystem::path& path);

/// Creates the file anew for writing, the temporary of a write that a rename finishes: it never
/// opens what is already there (a pipe would wait for a reader) and follows no link. What stands at
/// the path (the file of a write that did not finish, a link, a pipe) is removed first, unopened and
/// unfollowed; a folder stays, and nothing opens (EISDIR). Answers -1 with errno set, or a descriptor
/// the caller owns.
int CreateNewFileDescriptor(const std::filesystem::path& path);

/// CreateNewFileDescriptor as a binary write stream; null with errno set when nothing opens.
FilePtr CreateNewFile(const std::filesystem::path& path);

/// What stopped a write: the system's reason and the path it stopped at (a write's temporary file,
/// the file itself when the rename over it failed, a folder that could not be made).
struct WriteFailure
{
    std::error_code reason;
    std::filesystem::path path;
};

/// A stopped write for a box or a log line, naming the path it stopped at: "<path> is a folder", or
/// "<path>: <the system's reason>".
std::wstring DescribeWriteFailure(const WriteFailure& failure);

/// Replaces (or creates) the file with bytes through "<path>.tmp", made by CreateNewFile, and a
/// rename. Answers false, with the old file untouched and no temporary of its own left behind, when
/// any step fails; failure (when given) then holds the system's reason and the path it stopped at.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, WriteFailure* failure = nullptr);
} // namespace plat
