#pragma once
// Shared helpers for the tests: a scratch folder that becomes the current directory, and file helpers.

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

std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

/// The repository's data/ folder (the game's working folder with its content).
std::filesystem::path DataDir();

/// The repository's tests/fixtures/ folder (small files that show a fault).
std::filesystem::path FixtureDir();
} // namespace testing_support
