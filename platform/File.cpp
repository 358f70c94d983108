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

namespace
{
std::filesystem::file_type TypeOfMode(mode_t mode)
{
    using std::filesystem::file_type;
    if (S_ISREG(mode))
    {
        return file_type::regular;
    }
    if (S_ISDIR(mode))
    {
        return file_type::directory;
    }
    if (S_ISCHR(mode))
    {
        return file_type::character;
    }
    if (S_ISBLK(mode))
    {
        return file_type::block;
    }
    if (S_ISFIFO(mode))
    {
        return file_type::fifo;
    }
    if (S_ISSOCK(mode))
    {
        return file_type::socket;
    }
    return file_type::unknown;
}

int OpenWithoutWaiting(const std::filesystem::path& path)
{
    int fd = -1;
    do
    {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

SmallFileRead ReadSmallFile(const std::filesystem::path& path, size_t maxBytes)
{
    using Outcome = SmallFileRead::Outcome;
    SmallFileRead result;
    const int fd = OpenWithoutWaiting(path);
    if (fd < 0)
    {
        return result;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
    {
        ::close(fd);
        return result;
    }
    result.type = TypeOfMode(info.st_mode);
    result.size = info.st_size > 0 ? static_cast<uintmax_t>(info.st_size) : 0;
    result.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (result.type != std::filesystem::file_type::regular)
    {
        ::close(fd);
        result.outcome = Outcome::NotRegular;
        return result;
    }
    if (result.size > maxBytes)
    {
        ::close(fd);
        result.outcome = Outcome::TooLarge;
        return result;
    }
    // Room past the limit: a file that states less than it holds (it grows, or it is one of the
    // kernel's files that state 0) shows itself there. Reads ask for whole pages, as some of those
    // files answer only whole records.
    constexpr size_t kPage = 4096;
    const size_t limit = (maxBytes / kPage + 1) * kPage;
    std::string bytes(std::min(limit, std::max<size_t>(static_cast<size_t>(result.size) + 1, kPage)), '\0');
    size_t filled = 0;
    bool failed = false;
    while (filled <= maxBytes)
    {
        if (filled == bytes.size())
        {
            bytes.resize(std::min(limit, 2 * bytes.size()));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got > 0)
        {
            filled += static_cast<size_t>(got);
        }
        else if (got == 0)
        {
            break;
        }
        else if (errno != EINTR)
        {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed)
    {
        return result;
    }
    if (filled > maxBytes)
    {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    bytes.resize(filled);
    result.bytes = std::move(bytes);
    result.outcome = Outcome::Read;
    return result;
}

bool OpensForReading(const std::filesystem::path& path)
{
    const int fd = OpenWithoutWaiting(path);
    if (fd < 0)
    {
        return false;
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::error_code* error)
{
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::error_code reason;
    const auto fail = [&](bool removeTmp)
    {
        if (removeTmp)
        {
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
        }
        if (error)
        {
            *error = reason ? reason : std::make_error_code(std::errc::io_error);
        }
        return false;
    };
    // The first failing step's errno is the reason the caller hears.
    const auto note = [&reason](bool ok)
    {
        if (!ok && !reason)
        {
            reason = std::error_code(errno, std::generic_category());
        }
        return ok;
    };
    {
        FilePtr file = OpenFile(tmp, "wb");
        if (!note(file != nullptr))
        {
            return fail(false);
        }
        const bool written = note(std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size());
        const bool flushed = note(std::fflush(file.get()) == 0);
        // Closing reports the last write errors (a full disk) too.
        const bool closed = note(std::fclose(file.release()) == 0);
        if (!closed || !written || !flushed)
        {
            return fail(true);
        }
    }
    std::filesystem::rename(tmp, path, reason);
    if (reason)
    {
        return fail(true);
    }
    return true;
}
} // namespace plat
