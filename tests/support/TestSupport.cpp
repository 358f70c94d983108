/*
 * Helpers for tests: a scratch folder that becomes the process's current directory, a folder moved
 * onto a small full tmpfs, a watchdog that ends the program when a step hangs, a processor-time
 * burner, things that stand where a file belongs, and small file and text helpers.
 * ScopedFullFolder forks a helper that unshares its mount namespace, mounts the tmpfs and reports
 * through a pipe. The test process then copies the files in through /proc/<helper>/root, fills the
 * rest and puts a link where the folder stood. Its destructor copies the files back before it
 * kills the helper.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string_view>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
// The watch thread waits on m_done for at most the given seconds; the predicate covers a notify
// sent before the wait and spurious wakeups. Only when time runs out with m_finished still false
// does it print and call _Exit, which ends the process without destructors or atexit handlers.
ScopedHangGuard::ScopedHangGuard(std::string what, int seconds)
{
    m_watch = std::thread(
        [this, what = std::move(what), seconds]
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
            {
                std::fprintf(stderr, "FAILED: %s still waits after %d s; the program ends here\n", what.c_str(),
                             seconds);
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        });
}

// m_finished is set under the lock before the notify, so the watcher cannot miss it between
// testing the predicate and blocking; join lets the thread finish before the members it uses are
// destroyed.
ScopedHangGuard::~ScopedHangGuard()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_watch.join();
}

void SpendProcessorTime(std::chrono::milliseconds time)
{
    // Thread processor time, not wall time, so time spent waiting for a processor is not counted.
    const auto spent = []
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto end = spent() + time;
    // volatile keeps the additions from being optimised away; 10000 of them between clock reads
    // keep the clock calls a small share of the work.
    volatile uint64_t work = 0;
    while (spent() < end)
    {
        for (int i = 0; i < 10000; ++i)
        {
            work = work + static_cast<uint64_t>(i);
        }
    }
}

// Built once, on the first call. The make lambdas capture nothing, so they convert to plain
// function pointers; the pipe case's ASSERT_EQ returns from the lambda only.
const std::vector<SNoFileCase>& NoFileCases()
{
    static const std::vector<SNoFileCase> cases = {
        {"a link to a device without end", L"a device",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a pipe no one writes", L"a pipe",
         [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }},
        {"a folder", L"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
    };
    return cases;
}

std::vector<SStandingThing> NoFileCasesAndALinkTo(const std::filesystem::path& file)
{
    std::vector<SStandingThing> things;
    for (const SNoFileCase& c : NoFileCases())
    {
        things.push_back({c.name, c.make});
    }
    // The target is made absolute because a relative link target would resolve from the link's own
    // folder.
    things.push_back({"a link to a file elsewhere", [file](const std::filesystem::path& path)
                      { std::filesystem::create_symlink(std::filesystem::absolute(file), path); }});
    return things;
}

ScopedTempDir::ScopedTempDir()
{
    // The process id and a counter keep names apart across instances in one process and across
    // processes running at once.
    static std::atomic<int> counter{0};
    m_previous = std::filesystem::current_path();
    m_path = std::filesystem::temp_directory_path() /
             ("game_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears a folder left by an earlier process that had the same id.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
    // The current directory belongs to the whole process: relative paths in a test land here, and
    // nested instances must end in reverse order.
    std::filesystem::current_path(m_path);
}

ScopedTempDir::~ScopedTempDir()
{
    // The error_code overloads keep the destructor from throwing; failures are ignored.
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
}

namespace
{
// What the helper process needs, made before the fork: between fork and exit it makes raw system
// calls only, as the process it was forked from may have other threads.
struct SMountSetUp
{
    std::string uidMap;
    std::string gidMap;
    std::string mountPoint;
    std::string options;
};

bool WriteProcFile(const char* path, std::string_view text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Mounts a small file system at the mount point, seen by this process only.
bool MountInNamespaceOfItsOwn(const SMountSetUp& setUp)
{
    // An unprivileged process must write "deny" to setgroups before it may write gid_map. Each map
    // line "id id 1" maps one id to itself.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
    {
        // The same user and group inside, so the files keep their owner.
        if (!WriteProcFile("/proc/self/setgroups", "deny") || !WriteProcFile("/proc/self/uid_map", setUp.uidMap) ||
            !WriteProcFile("/proc/self/gid_map", setUp.gidMap))
        {
            return false;
        }
    }
    else if (::unshare(CLONE_NEWNS) != 0) // a privileged process where user namespaces are not allowed
    {
        return false;
    }
    // Making "/" recursively private first keeps the tmpfs mount from propagating into the parent
    // namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", setUp.mountPoint.c_str(), "tmpfs", 0, setUp.options.c_str()) == 0;
}

// Writes zeros to the file until the file system has no room left.
void FillUp(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    const std::string zeros(1 << 16, '\0');
    // Writes 64 KiB blocks until write stops returning a positive count; errno is saved before
    // close can change it.
    while (::write(fd, zeros.data(), zeros.size()) > 0)
    {
    }
    const int error = errno;
    ::close(fd);
    EXPECT_EQ(error, ENOSPC) << path;
}
} // namespace

// m_folder is declared first, so it is already absolute here: "save" under /tmp/x gives the mount
// point /tmp/x/save.full.
ScopedFullFolder::ScopedFullFolder(const std::filesystem::path& folder)
    : m_folder(std::filesystem::absolute(folder)),
      m_mountPoint(m_folder.parent_path() / (m_folder.filename().string() + ".full"))
{
    MakeFull();
}

void ScopedFullFolder::MakeFull()
{
    std::filesystem::create_directories(m_folder);
    std::filesystem::create_directories(m_mountPoint);
    // Room for the folder's files, page by page, and some to spare for the filler to take up.
    const uintmax_t page = static_cast<uintmax_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages and files of 100 and 5000 bytes: 16·4096 + 4096 + 8192 = 77824 bytes. A
    // size that is an exact multiple of the page still gets one more page.
    uintmax_t bytes = 16 * page;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder))
    {
        bytes += entry.is_regular_file() ? (entry.file_size() / page + 1) * page : 0;
    }
    const std::string user = std::to_string(::getuid());
    const std::string group = std::to_string(::getgid());
    const SMountSetUp setUp{user + " " + user + " 1", group + " " + group + " 1", m_mountPoint.string(),
                            "size=" + std::to_string(bytes)};

    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t parent = ::getpid();
    const pid_t helper = ::fork();
    if (helper == 0)
    {
        ::close(ready[0]);
        // The helper goes with the test, however the test ends.
        const bool tied = ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
        const char mounted = tied && MountInNamespaceOfItsOwn(setUp) ? 1 : 0;
        // The mount is reached only through the helper's /proc entry, so the helper pauses for as
        // long as the folder is full.
        if (::write(ready[1], &mounted, 1) == 1 && mounted)
        {
            for (;;)
            {
                ::pause();
            }
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char mounted = 0;
    // Retried on EINTR; a helper that exits without writing makes read return 0, and mounted stays
    // 0.
    while (helper > 0 && ::read(ready[0], &mounted, 1) < 0 && errno == EINTR)
    {
    }
    ::close(ready[0]);
    // This also covers a failed fork. GTEST_SKIP returns from MakeFull only, leaving m_helper at
    // -1 so IsFull() is false.
    if (helper <= 0 || !mounted)
    {
        if (helper > 0)
        {
            ::waitpid(helper, nullptr, 0);
        }
        // The test goes on without the full disk and is reported as skipped.
        GTEST_SKIP() << "No full file system can be made here: it needs user namespaces (or root with mount "
                        "rights); what needs a full disk is not run";
    }
    m_helper = helper;

    // This process reaches the helper's file system through the helper's view of the files.
    const std::filesystem::path view =
        std::filesystem::path("/proc") / std::to_string(helper) / "root" / m_mountPoint.relative_path();
    m_full = view / m_folder.filename();
    std::error_code error;
    // The files go in before the filler takes the rest of the room.
    std::filesystem::copy(m_folder, m_full, std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    FillUp(view / "filler");
    std::filesystem::remove_all(m_folder, error);
    ASSERT_FALSE(error) << error.message();
    // Paths under the folder now lead onto the full file system.
    std::filesystem::create_directory_symlink(m_full, m_folder, error);
    ASSERT_FALSE(error) << error.message();
}

// The copy back must come before the kill, as m_full is reachable only while the helper lives;
// remove takes away the link only.
ScopedFullFolder::~ScopedFullFolder()
{
    std::error_code error;
    if (m_helper > 0)
    {
        std::filesystem::remove(m_folder, error);
        std::filesystem::copy(m_full, m_folder, std::filesystem::copy_options::recursive, error);
        ::kill(m_helper, SIGKILL);
        ::waitpid(m_helper, nullptr, 0);
    }
    std::filesystem::remove(m_mountPoint, error);
}

std::string ReadFileText(const std::filesystem::path& path)
{
    // A missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    if (path.has_parent_path())
    {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Without ENGINE_SOURCE_DIR the path follows the current directory, which a ScopedTempDir changes.
std::filesystem::path DataDir()
{
#ifdef ENGINE_SOURCE_DIR
    return std::filesystem::path(ENGINE_SOURCE_DIR) / "data";
#else
    return std::filesystem::current_path() / "data";
#endif
}

std::filesystem::path FixtureDir()
{
#ifdef ENGINE_SOURCE_DIR
    return std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/fixtures";
#else
    return std::filesystem::current_path() / "tests/fixtures";
#endif
}

// Only spaces and '\n' are dropped; tabs and '\r' stay.
std::wstring PrintedCharacters(const std::wstring& text)
{
    std::wstring printed;
    for (const wchar_t c : text)
    {
        if (c != L' ' && c != L'\n')
        {
            printed += c;
        }
    }
    return printed;
}
} // namespace testing_support
