// zlib gzip files behind one owner, so no caller handles a gzFile or forgets a count check.
#include "platform/GzFile.h"

#include "platform/File.h"
#include "platform/StringUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace plat
{
CGzFile::~CGzFile()
{
    Close();
}

CGzFile::CGzFile(CGzFile&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)), m_path(std::move(other.m_path)), m_writing(other.m_writing)
{
}

CGzFile& CGzFile::operator=(CGzFile&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_file = std::exchange(other.m_file, nullptr);
        m_path = std::move(other.m_path);
        m_writing = other.m_writing;
    }
    return *this;
}

bool CGzFile::Open(const std::wstring& path, const char* mode)
{
    Close();
    m_path = WideToNarrow(path);
    m_writing = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
    m_error.clear();
    errno = 0;
    uint64_t size = 0;
    // A write makes the file new, so a pipe there is not waited on and a link is not followed; a read
    // takes a regular file only, found without waiting on a pipe.
    const int fd = m_writing ? CreateNewFileDescriptor(m_path) : OpenRegularFileDescriptor(m_path, size);
    if (fd < 0)
    {
        NoteFailure();
        return false;
    }
    m_file = gzdopen(fd, mode);
    if (!m_file)
    {
        NoteFailure();
        ::close(fd);
        if (m_writing)
        {
            ::unlink(m_path.c_str());
        }
    }
    return m_file != nullptr;
}

bool CGzFile::CreateNew(const std::wstring& path)
{
    return Open(path, "wb");
}

void CGzFile::NoteFailure()
{
    // The first failure is the one to tell: a write that failed makes the close fail too.
    if (!m_error && errno != 0)
    {
        m_error = std::error_code(errno, std::generic_category());
    }
}

int64_t CGzFile::Read(void* data, size_t byteCount)
{
    if (!m_file)
    {
        return -1;
    }
    auto* out = static_cast<uint8_t*>(data);
    int64_t total = 0;
    while (byteCount > 0)
    {
        const unsigned chunk = byteCount > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<unsigned>(byteCount);
        const int got = gzread(m_file, out, chunk);
        if (got < 0)
        {
            return -1;
        }
        if (got == 0)
        {
            // End of data, or an error that zlib reports only through gzerror (truncated stream).
            int code = Z_OK;
            gzerror(m_file, &code);
            if (code != Z_OK && code != Z_STREAM_END)
            {
                return -1;
            }
            break;
        }
        total += got;
        out += got;
        byteCount -= static_cast<size_t>(got);
    }
    return total;
}

bool CGzFile::Write(const void* data, size_t byteCount)
{
    if (!m_file)
    {
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    while (byteCount > 0)
    {
        const unsigned chunk = byteCount > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<unsigned>(byteCount);
        errno = 0;
        const int put = gzwrite(m_file, in, chunk);
        if (put <= 0 || static_cast<unsigned>(put) != chunk)
        {
            NoteFailure();
            return false;
        }
        in += put;
        byteCount -= chunk;
    }
    return true;
}

bool CGzFile::IsDirect()
{
    return m_file && gzdirect(m_file) != 0;
}

bool CGzFile::Close(bool syncToDisk)
{
    if (!m_file)
    {
        return true;
    }
    errno = 0;
    const bool closed = gzclose(m_file) == Z_OK;
    m_file = nullptr;
    if (!closed)
    {
        NoteFailure();
    }
    bool synced = true;
    if (closed && syncToDisk && m_writing)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        synced = fd >= 0 && ::fsync(fd) == 0;
        if (!synced)
        {
            NoteFailure();
        }
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
    return closed && synced;
}

namespace
{
// The gzip trailer's size field (the decompressed size modulo 2^32): only a hint for the buffer,
// bounded by what deflate can expand the file to (about 1032 to 1) and by the cap.
size_t DecompressedSizeHint(const std::string& path, uint64_t maxBytes)
{
    // Opened as the read itself is: what stands there now may be no longer the file that was opened.
    uint64_t compressed = 0;
    const FilePtr in = OpenRegularFile(path, compressed);
    uint8_t trailer[4] = {};
    const bool read =
        in && compressed >= 18 && std::fseek(in.get(), -4, SEEK_END) == 0 && std::fread(trailer, 1, 4, in.get()) == 4;
    if (!read)
    {
        return 0;
    }
    const uint64_t size = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) | (uint64_t{trailer[3]} << 24);
    return static_cast<size_t>(std::min<uint64_t>({size, uint64_t{compressed} * 1032 + 65536, maxBytes}));
}
} // namespace

EGunzipResult GunzipFile(const std::wstring& path, uint64_t maxBytes, std::unique_ptr<uint8_t[]>& data, size_t& size,
                         bool requireGzip)
{
    data.reset();
    size = 0;
    CGzFile file;
    if (!file.Open(path, "rb"))
    {
        return EGunzipResult::CannotOpen;
    }
    const size_t limit = static_cast<size_t>(maxBytes) + 1;
    size_t capacity = std::min(std::max<size_t>(DecompressedSizeHint(WideToNarrow(path), maxBytes) + 1, 64 * 1024), limit);
    data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    for (;;)
    {
        if (size == capacity)
        {
            if (capacity == limit)
            {
                data.reset();
                size = 0;
                return EGunzipResult::TooLarge;
            }
            const size_t grown = std::min(capacity * 2, limit);
            auto larger = std::make_unique_for_overwrite<uint8_t[]>(grown);
            std::memcpy(larger.get(), data.get(), size);
            data = std::move(larger);
            capacity = grown;
        }
        const int64_t got = file.Read(data.get() + size, capacity - size);
        if (got < 0)
        {
            data.reset();
            size = 0;
            return EGunzipResult::Damaged;
        }
        if (size == 0 && got > 0 && requireGzip && file.IsDirect())
        {
            data.reset();
            return EGunzipResult::NotGzip;
        }
        if (got == 0)
        {
            return EGunzipResult::Done;
        }
        size += static_cast<size_t>(got);
    }
}
} // namespace plat
