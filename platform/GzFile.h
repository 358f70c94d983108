#pragma once
// A gzip file (zlib's gz stream) as a move-only owner: opened from a wide path, every count checked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

struct gzFile_s;

namespace plat
{
class CGzFile
{
public:
    CGzFile() = default;
    ~CGzFile();
    CGzFile(CGzFile&& other) noexcept;
    CGzFile& operator=(CGzFile&& other) noexcept;
    CGzFile(const CGzFile&) = delete;
    CGzFile& operator=(const CGzFile&) = delete;

    /// Opens path (converted to UTF-8) with a zlib mode ("rb" or "wb"); closes any file open before.
    /// A read opens a regular file only, without waiting on a pipe; a write makes the file new, as
    /// CreateNew does.
    bool Open(const std::wstring& path, const char* mode);

    /// Creates path anew for writing as plat::CreateNewFile does: what stands there (a file left by
    /// a write that did not finish, a link, a pipe) is removed unopened and unfollowed first; a folder
    /// there fails the open. Closes any file open before.
    bool CreateNew(const std::wstring& path);

    bool IsOpen() const { return m_file != nullptr; }

    /// Reads up to byteCount uncompressed bytes; answers the number read (0 at the end), or -1 on an
    /// error (a damaged or truncated stream, a wrong check value).
    int64_t Read(void* data, size_t byteCount);

    /// Writes every byte or answers false.
    bool Write(const void* data, size_t byteCount);

    /// True when the file being read is not gzip data (zlib then reads it as it is).
    bool IsDirect();

    /// Closes the file; answers false when zlib reports an error (a failed final write). With
    /// syncToDisk the written file is also forced to the disk before the answer.
    bool Close(bool syncToDisk = false);

    /// The system's reason for the first failed Open, Write or Close since the file was opened
    /// (EACCES, ENOSPC ...); empty when none failed or the failure was zlib's own.
    std::error_code GetError() const { return m_error; }

private:
    /// Keeps errno as the reason of the failure that just happened, unless one is kept already.
    void NoteFailure();

    gzFile_s* m_file = nullptr;
    std::string m_path;
    bool m_writing = false;
    std::error_code m_error;
};

enum class EGunzipResult
{
    Done,
    CannotOpen,
    NotGzip, ///< the file is not gzip data (only when gzip data is required)
    Damaged,  ///< a damaged or truncated stream, a wrong check value
    TooLarge, ///< the content passes the cap
};

/// The whole uncompressed content of a gzip file in one block. The block is sized once from the
/// size the file's trailer states (bounded by what deflate can expand the file to and by maxBytes)
/// and never grows past maxBytes + 1, so inflating stops as soon as the content passes the cap: a
/// small file that inflates without end costs no more than the cap. With requireGzip a file that is
/// not gzip data is refused (zlib would otherwise read it as it is).
EGunzipResult GunzipFile(const std::wstring& path, uint64_t maxBytes, std::unique_ptr<uint8_t[]>& data, size_t& size,
                         bool requireGzip = false);
} // namespace plat
