// Raw pixel dumps for looking at lightmaps in an image viewer (no header; the size is known), and the
// file each diagnostic dump is written to.
#include "geometry/ImageDump.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::FILE* CreateDumpFile(const char* path)
{
    // lstat looks at the entry itself, so a symlink at path is unlinked rather than followed; a
    // directory, or an entry that cannot be removed, gives null.
    struct stat info = {};
    if (::lstat(path, &info) == 0 && (S_ISDIR(info.st_mode) || ::unlink(path) != 0))
        return nullptr;
    int fd = -1;
    do
    {
        // O_EXCL with O_NOFOLLOW fails if anything reappeared at path after the unlink, and the
        // loop retries only opens interrupted by a signal.
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // When fdopen fails the descriptor is closed here, and the caller gets null either way.
    if (file == nullptr)
        ::close(fd);
    return file;
}

namespace image_dump
{
void Write(const char* path, const uint32_t* pixels, int32_t width, int32_t height, Channels channels)
{
    std::FILE* file = CreateDumpFile(path);
    if (file == nullptr)
        return;
    // Rgb writes bytes 16-23, 8-15 and 0-7 of each pixel in that order; the other mode writes only
    // the top byte.
    const size_t stride = channels == Channels::Rgb ? 3 : 1;
    // A width of zero or less leaves the row empty and skips the loop, so the file is created
    // empty.
    std::vector<unsigned char> row(static_cast<size_t>(width > 0 ? width : 0) * stride);
    for (int32_t y = 0; y < height && width > 0; ++y)
    {
        // Rows are packed with no padding: with width 4, row 2 starts at pixel 8.
        const uint32_t* src = pixels + static_cast<size_t>(width) * y;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t p = src[x];
            if (channels == Channels::Rgb)
            {
                row[3 * x + 0] = static_cast<unsigned char>(p >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(p);
            }
            else
            {
                row[x] = static_cast<unsigned char>(p >> 24);
            }
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}
} // namespace image_dump
