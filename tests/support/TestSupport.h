#pragma once
// Shared helpers for the tests: a scratch folder that becomes the current directory, and file helpers.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

/// For as long as it lives, the folder (created when missing) lies on a file system that is really
/// full: its files can be read, created, renamed and removed, but no new byte can be written (ENOSPC),
/// as on a disk that has filled up. Its files are carried there at the start and back at the end. The
/// file system is a small one that a helper process mounts in a namespace of its own, so nothing else
/// the process writes is affected. Where the system allows no such namespace, the folder stays as it
/// was, IsFull() is false and the test is reported as skipped: what needs the full disk checks IsFull().
class ScopedFullFolder
{
public:
    explicit ScopedFullFolder(const std::filesystem::path& folder);
    ~ScopedFullFolder();
    ScopedFullFolder(const ScopedFullFolder&) = delete;
    ScopedFullFolder& operator=(const ScopedFullFolder&) = delete;

    bool IsFull() const { return m_helper > 0; }

private:
    void MakeFull();

    std::filesystem::path m_folder;     ///< absolute; a link to m_full while full
    std::filesystem::path m_mountPoint; ///< where the helper mounts the small file system
    std::filesystem::path m_full;       ///< the folder on it, as this process reaches it
    int m_helper = -1;                  ///< the helper's process id
};

/// Guards a step that could wait for ever (an open of a pipe that no one writes or reads): should the
/// guard still live after the seconds, the program says what hung and ends as failed, rather than
/// hang the run until its time limit.
class ScopedHangGuard
{
public:
    ScopedHangGuard(std::string what, int seconds);
    ~ScopedHangGuard();
    ScopedHangGuard(const ScopedHangGuard&) = delete;
    ScopedHangGuard& operator=(const ScopedHangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watch;
};

/// Keeps the calling thread at work until it has spent that much processor time (as a script function
/// that computes would): on a busy machine this takes longer than the time given.
void SpendProcessorTime(std::chrono::milliseconds time);

/// A thing at a path where a file belongs that is no file: a link to a device that never ends
/// (/dev/zero), a pipe that no one writes, a folder.
struct SNoFileCase
{
    const char* name;
    const wchar_t* typeName; ///< as a refusal names it: "a device", "a pipe", "a folder"
    void (*make)(const std::filesystem::path& path);
};

/// The three cases of SNoFileCase; make puts the thing at the path (its folder must exist).
const std::vector<SNoFileCase>& NoFileCases();

/// A thing that stands at the path a write goes to, for a row of its check.
struct SStandingThing
{
    std::string name;
    std::function<void(const std::filesystem::path& path)> make;
};

/// The rows of a write's check: the things of NoFileCases, then a link to the file given, which the
/// write must leave as it is. A test adds its own rows.
std::vector<SStandingThing> NoFileCasesAndALinkTo(const std::filesystem::path& file);

std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

/// The repository's data/ folder (the game's working folder with its content).
std::filesystem::path DataDir();

/// The repository's tests/fixtures/ folder (small files that show a fault).
std::filesystem::path FixtureDir();

/// The text without its spaces and line breaks: what breaking it into lines must keep, character for
/// character and in order.
std::wstring PrintedCharacters(const std::wstring& text);
} // namespace testing_support
