#pragma once
// Shared helpers for the tests: a scratch folder that becomes the current directory, and file helpers.

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support
{
/// Creates a fresh empty folder and makes it the current directory; restores the previous one and
/// removes the folder on destruction.
class ScopedTempDir
{
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

/// A full disk for as long as it lives: no file of the process may grow past the given size, so every
/// write beyond it fails (EFBIG) as writes do on a disk that has filled up. The signal such a write
/// raises is ignored meanwhile.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(uint64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    uint64_t m_previous = 0;
    void (*m_previousHandler)(int) = nullptr;
};

std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

/// The repository's data/ folder (the game's working folder with its content).
std::filesystem::path DataDir();

/// The repository's tests/fixtures/ folder (small files that show a fault).
std::filesystem::path FixtureDir();
} // namespace testing_support
