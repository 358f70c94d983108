// Scratch folder and file helpers for the fuzz targets.
#include "fuzz/FuzzSupport.h"

#include "core/app/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fuzz_support
{
namespace
{
std::filesystem::path s_scratch;

void RemoveScratch()
{
    LogClose();
    std::error_code ec;
    std::filesystem::remove_all(s_scratch, ec);
}
} // namespace

void EnterScratchFolder(const char* targetName)
{
    // Every input goes through a file, as in the game: memory-backed storage keeps that cheap.
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0 ? shm
                                                                                   : std::filesystem::temp_directory_path();
    s_scratch = base / ("game_fuzz_" + std::string(targetName) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(s_scratch);
    std::filesystem::create_directories(s_scratch);
    std::filesystem::current_path(s_scratch);
    std::filesystem::create_symlink("/dev/null", "last_run.log");
    LogOpen();
    std::atexit(&RemoveScratch);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const std::filesystem::path file(path);
    if (file.has_parent_path())
    {
        std::filesystem::create_directories(file.parent_path());
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
    {
        std::abort(); // the scratch folder is ours: failing to write there is a broken set-up
    }
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
    {
        std::abort();
    }
    std::fclose(out);
}

void CMemoryFileSource::Set(const std::wstring& path, std::span<const uint8_t> bytes)
{
    m_files[path].assign(bytes.begin(), bytes.end());
}

const std::vector<uint8_t>* CMemoryFileSource::Find(std::wstring_view path) const
{
    const auto found = m_files.find(path);
    return found == m_files.end() ? nullptr : &found->second;
}

bool CMemoryFileSource::Exists(std::wstring_view path)
{
    return Find(path) != nullptr;
}

uint32_t CMemoryFileSource::GetSize(std::wstring_view path)
{
    const std::vector<uint8_t>* file = Find(path);
    return file ? static_cast<uint32_t>(file->size()) : kUnknownSize;
}

uint32_t CMemoryFileSource::Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset,
                                 uint32_t count)
{
    const std::vector<uint8_t>* file = Find(path);
    if (!file || offset >= file->size())
    {
        return 0;
    }
    const size_t available = std::min<size_t>({file->size() - offset, destination.size(), count});
    std::copy_n(file->begin() + offset, available, destination.begin());
    return static_cast<uint32_t>(available);
}
} // namespace fuzz_support
