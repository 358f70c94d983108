// zlib gzip files behind one owner, so no caller handles a gzFile or forgets a count check.
#include "platform/GzFile.h"

#include "platform/StringUtil.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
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
    m_file = gzopen(m_path.c_str(), mode);
    return m_file != nullptr;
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
        const int put = gzwrite(m_file, in, chunk);
        if (put <= 0 || static_cast<unsigned>(put) != chunk)
        {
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
    const bool closed = gzclose(m_file) == Z_OK;
    m_file = nullptr;
    bool synced = true;
    if (closed && syncToDisk && m_writing)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
    return closed && synced;
}
} // namespace plat
