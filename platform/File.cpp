// Whole-file reads and crash-safe replacement of files.
#include "platform/File.h"

#include <system_error>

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
    const FilePtr file = OpenFile(path, "rb");
    if (!file)
    {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0)
    {
        bytes.append(chunk, got);
    }
    if (std::ferror(file.get()))
    {
        return std::nullopt;
    }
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
