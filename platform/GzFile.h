#pragma once
// A gzip file (zlib's gz stream) as a move-only owner: opened from a wide path, every count checked.

#include <cstddef>
#include <cstdint>
#include <string>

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
    bool Open(const std::wstring& path, const char* mode);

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

private:
    gzFile_s* m_file = nullptr;
    std::string m_path;
    bool m_writing = false;
};
} // namespace plat
