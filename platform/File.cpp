// Whole-file reads and crash-safe replacement of files.
#include "platform/File.h"

#include "platform/StringUtil.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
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

FileRead ReadFileBytes(const std::filesystem::path& path, size_t maxBytes)
{
    using Outcome = FileRead::Outcome;
    FileRead result;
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
    const size_t limit = maxBytes < SIZE_MAX - kPage ? (maxBytes / kPage + 1) * kPage : SIZE_MAX;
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

const wchar_t* DescribeFileType(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type)
    {
    case file_type::directory:
        return L"a folder";
    case file_type::character:
    case file_type::block:
        return L"a device";
    case file_type::fifo:
        return L"a pipe";
    case file_type::socket:
        return L"a socket";
    case file_type::symlink:
        return L"a link";
    default:
        return L"no plain file";
    }
}

std::wstring DescribeRefusal(const FileRead& read, uintmax_t maxBytes, std::wstring_view kind)
{
    if (read.outcome == FileRead::Outcome::NotRegular)
    {
        return std::wstring(L"is ") + DescribeFileType(read.type) + L", not " + std::wstring(kind);
    }
    if (read.outcome != FileRead::Outcome::TooLarge)
    {
        return {};
    }
    if (read.size > maxBytes)
    {
        return L"is " + std::to_wstring(read.size) + L" bytes, more than the " + std::to_wstring(maxBytes) + L" of " +
               std::wstring(kind);
    }
    // It stated no more, and held more when read: it grew, or it is a file that states no size.
    return L"holds more than the " + std::to_wstring(maxBytes) + L" bytes of " + std::wstring(kind);
}

int OpenFileForStreaming(const std::filesystem::path& path, size_t maxBytes, FileRead& found)
{
    using Outcome = FileRead::Outcome;
    found = FileRead();
    const int fd = OpenWithoutWaiting(path);
    if (fd < 0)
    {
        return -1;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
    {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    found.type = TypeOfMode(info.st_mode);
    found.size = info.st_size > 0 ? static_cast<uintmax_t>(info.st_size) : 0;
    found.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (!S_ISREG(info.st_mode) || found.size > maxBytes)
    {
        ::close(fd);
        found.outcome = S_ISREG(info.st_mode) ? Outcome::TooLarge : Outcome::NotRegular;
        errno = S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? EFBIG : EINVAL;
        return -1;
    }
    // Reads of a regular file never wait; the flag goes so that the descriptor reads as any other.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    found.outcome = Outcome::Read;
    return fd;
}

int OpenRegularFileDescriptor(const std::filesystem::path& path, uint64_t& size)
{
    FileRead found;
    const int fd = OpenFileForStreaming(path, SIZE_MAX, found);
    if (fd >= 0)
    {
        size = found.size;
    }
    return fd;
}

FilePtr OpenRegularFile(const std::filesystem::path& path, size_t maxBytes, FileRead& found)
{
    const int fd = OpenFileForStreaming(path, maxBytes, found);
    if (fd < 0)
    {
        return nullptr;
    }
    FilePtr file(::fdopen(fd, "rb"));
    if (!file)
    {
        const int reason = errno;
        ::close(fd);
        found.outcome = FileRead::Outcome::NotOpened;
        errno = reason;
    }
    return file;
}

FilePtr OpenRegularFile(const std::filesystem::path& path, uint64_t& size)
{
    FileRead found;
    FilePtr file = OpenRegularFile(path, SIZE_MAX, found);
    if (file)
    {
        size = found.size;
    }
    return file;
}

int CreateNewFileDescriptor(const std::filesystem::path& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
        {
            errno = EISDIR;
            return -1;
        }
        // The name is the write's own: what stands there (the leftover of a write that did not finish,
        // a link, a pipe) goes unopened. unlink takes a link away, never what it names.
        if (::unlink(path.c_str()) != 0)
        {
            return -1;
        }
    }
    int fd = -1;
    do
    {
        // Exclusive: should anything come to stand at the path meanwhile, the open fails rather than
        // follows or waits on it.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

FilePtr CreateNewFile(const std::filesystem::path& path)
{
    const int fd = CreateNewFileDescriptor(path);
    if (fd < 0)
    {
        return nullptr;
    }
    FilePtr file(::fdopen(fd, "wb"));
    if (!file)
    {
        const int reason = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = reason;
    }
    return file;
}

std::wstring DescribeWriteFailure(const WriteFailure& failure)
{
    const std::wstring path = NarrowToWide(failure.path.string());
    // The system's "Is a directory" would seem to speak of the file the person asked for.
    if (failure.reason == std::errc::is_a_directory)
    {
        return path + L" is a folder";
    }
    const std::string message = failure.reason ? failure.reason.message() : std::string("the write failed");
    return path + L": " + NarrowToWide(message);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, WriteFailure* failure)
{
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::error_code reason;
    // Until the rename, a failing step fails at the temporary file.
    const std::filesystem::path* stoppedAt = &tmp;
    const auto fail = [&](bool removeTmp)
    {
        if (removeTmp)
        {
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
        }
        if (failure)
        {
            failure->reason = reason ? reason : std::make_error_code(std::errc::io_error);
            failure->path = *stoppedAt;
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
        FilePtr file = CreateNewFile(tmp);
        if (!note(file != nullptr))
        {
            return fail(false); // a folder at the temporary path is not this write's to remove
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
        stoppedAt = &path;
        return fail(true);
    }
    return true;
}
} // namespace plat
