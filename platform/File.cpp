// Whole-file reads and crash-safe replacement of files.
#include "platform/File.h"

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plat
{
void FileCloser::operator()(std::FILE* file) const
{
    std::fclose(file);
}

FilePtr OpenFile(const std::filesystem::path& path, const char* mode)
{
    return FilePtr(std::fopen(path.c_str(), mode));
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path)
{
    // A plain descriptor read straight into the string, sized from the file's length: no stream
    // buffer to allocate, nor a second copy, and one read for the usual file. Reads go on to the end,
    // so a file that grows while it is read (or reports no length, like a pipe) is read whole.
    int fd = -1;
    do
    {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        return std::nullopt;
    }
    struct stat info = {};
    // Files without a length of their own (pipes, and the kernel's pseudo-files, which say 0) are
    // read until a read returns nothing.
    const size_t expected =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    std::string bytes;
    // One byte past the expected end, so the end is seen in the same read when the length held.
    bytes.resize(expected + 1);
    size_t filled = 0;
    bool failed = false;
    while (true)
    {
        if (filled == bytes.size())
        {
            bytes.resize(bytes.size() + std::max<size_t>(bytes.size(), 4096));
        }
        const size_t wanted = bytes.size() - filled;
        const ssize_t got = ::read(fd, bytes.data() + filled, wanted);
        if (got > 0)
        {
            filled += static_cast<size_t>(got);
            if (expected > 0 && filled >= expected && static_cast<size_t>(got) < wanted)
            {
                break; // a short read once the file's stated length is in: its end
            }
        }
        else if (got == 0)
        {
            break;
        }
        else if (errno != EINTR)
        {
            failed = true; // a folder opens on Linux, and its read fails here
            break;
        }
    }
    ::close(fd);
    if (failed)
    {
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::error_code ec;
    {
        FilePtr file = OpenFile(tmp, "wb");
        if (!file)
        {
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        const bool flushed = std::fflush(file.get()) == 0;
        // Closing reports the last write errors (a full disk) too.
        if (std::fclose(file.release()) != 0 || !written || !flushed)
        {
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec)
    {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}
} // namespace plat
