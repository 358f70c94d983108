// A test program's run: a supervising process starts the tests in a child, which notes each test's
// start and end in a progress file and ends itself when a test runs past its limit. When a child ends
// inside a test, the supervisor names that test and starts another child for the tests not yet run.
#include "tests/support/TestRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support
{
namespace
{
constexpr const char* kInProcessVariable = "ENGINE_TEST_IN_PROCESS";
constexpr const char* kProgressVariable = "ENGINE_TEST_PROGRESS";
constexpr const char* kLimitVariable = "ENGINE_TEST_LIMIT";
// The exit status of a child whose test ran past its limit.
constexpr int kHungExitCode = 124;

std::string FullName(const ::testing::TestInfo& test)
{
    return std::string(test.test_suite_name()) + "." + test.name();
}

int TestLimitSeconds()
{
    const char* text = std::getenv(kLimitVariable);
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : kDefaultTestLimitSeconds;
}

// In the child: writes each test's start and end to the progress file, whole lines with one write
// each so that a crash leaves no half line, and ends the process when a test runs past its limit.
class CTestWatch : public ::testing::EmptyTestEventListener
{
public:
    CTestWatch(int progressFd, int limitSeconds) : m_progressFd(progressFd), m_limit(limitSeconds) {}

    ~CTestWatch() override
    {
        Stop();
        if (m_progressFd >= 0)
        {
            ::close(m_progressFd);
        }
    }

    CTestWatch(const CTestWatch&) = delete;
    CTestWatch& operator=(const CTestWatch&) = delete;

    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        m_watchdog = std::thread([this] { Watch(); });
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        const std::string name = FullName(test);
        Note("S " + name);
        const std::lock_guard lock(m_mutex);
        m_current = name;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_running = true;
        m_wake.notify_one();
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_running = false;
        }
        const ::testing::TestResult& result = *test.result();
        Note(std::string("E ") + (result.Failed() ? "F " : result.Skipped() ? "K " : "P ") + FullName(test));
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        Stop();
        Note("D");
    }

private:
    void Note(const std::string& line) const
    {
        if (m_progressFd >= 0)
        {
            const std::string whole = line + "\n";
            [[maybe_unused]] const ssize_t written = ::write(m_progressFd, whole.data(), whole.size());
        }
    }

    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping)
        {
            if (!m_running)
            {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_running &&
                std::chrono::steady_clock::now() >= m_deadline)
            {
                const std::string line = "[   HUNG   ] " + m_current + " ran past its limit of " +
                                         std::to_string(m_limit.count()) + " s; the program is ended\n";
                [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
                Note("H " + m_current);
                ::_exit(kHungExitCode);
            }
        }
    }

    void Stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake.notify_one();
        }
        if (m_watchdog.joinable())
        {
            m_watchdog.join();
        }
    }

    const int m_progressFd;
    const std::chrono::seconds m_limit;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_current;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_running = false;
    bool m_stopping = false;
};

int RunInProcess()
{
    // A death test's own run of the program (GoogleTest's "threadsafe" style) is no run of the tests.
    if (GTEST_FLAG_GET(internal_run_death_test).empty() && !GTEST_FLAG_GET(list_tests))
    {
        const char* progress = std::getenv(kProgressVariable);
        const int fd = progress ? ::open(progress, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        ::testing::UnitTest::GetInstance()->listeners().Append(new CTestWatch(fd, TestLimitSeconds()));
    }
    return RUN_ALL_TESTS();
}

// What one child's run left in the progress file.
struct SChildRun
{
    std::vector<std::string> started;
    std::vector<std::string> failed;
    std::string unfinished; ///< the test it was in when it ended, empty when none
    bool hung = false;      ///< that test ran past its limit
    bool done = false;      ///< it reached the end of its tests
};

SChildRun ReadProgress(const std::string& path)
{
    SChildRun run;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("S ", 0) == 0)
        {
            run.unfinished = line.substr(2);
            run.started.push_back(run.unfinished);
        }
        else if (line.rfind("E ", 0) == 0 && line.size() > 4)
        {
            if (line[2] == 'F')
            {
                run.failed.push_back(line.substr(4));
            }
            run.unfinished.clear();
        }
        else if (line.rfind("H ", 0) == 0)
        {
            run.hung = true;
        }
        else if (line == "D")
        {
            run.done = true;
        }
    }
    return run;
}

// The filter less the tests already run: their names join the filter's negative patterns.
std::string FilterWithout(const std::string& filter, const std::set<std::string>& ran)
{
    if (ran.empty())
    {
        return filter;
    }
    const size_t dash = filter.find('-');
    std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    if (positive.empty())
    {
        positive = "*";
    }
    for (const std::string& name : ran)
    {
        negative += (negative.empty() ? "" : ":") + name;
    }
    return positive + "-" + negative;
}

std::string StatusText(int status)
{
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        const char* name = ::sigdescr_np(signal);
        return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : std::string());
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Starts the program again as a child that runs the tests itself, with the given filter; returns its
// wait status, or -1 when it could not be started.
int RunChild(const std::vector<std::string>& arguments, const std::string& filter)
{
    std::vector<std::string> childArguments = arguments;
    childArguments.push_back("--gtest_filter=" + filter);
    std::vector<char*> argv;
    for (std::string& argument : childArguments)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child goes with the supervisor, however the supervisor ends (ctest's own limit).
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        {
            ::_exit(127);
        }
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    if (child < 0)
    {
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            return -1;
        }
    }
    return status;
}
} // namespace

int RunTestProgram(int originalArgc, char** originalArgv)
{
    const char* inProcess = std::getenv(kInProcessVariable);
    if ((inProcess && std::strcmp(inProcess, "0") != 0) || GTEST_FLAG_GET(list_tests) ||
        !GTEST_FLAG_GET(internal_run_death_test).empty())
    {
        return RunInProcess();
    }

    // The child gets the command line as given, less its filter, which the supervisor sets; a shuffled
    // run without a seed gets one here so that every child orders its tests alike.
    std::vector<std::string> arguments;
    for (int i = 0; i < originalArgc; ++i)
    {
        const std::string argument = originalArgv[i];
        if (argument.rfind("--gtest_filter=", 0) != 0)
        {
            arguments.push_back(argument);
        }
    }
    if (GTEST_FLAG_GET(shuffle) && GTEST_FLAG_GET(random_seed) == 0)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long seed = 1 + std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 99999;
        arguments.push_back("--gtest_random_seed=" + std::to_string(seed));
    }

    char progressPath[] = "/tmp/engine-test-progress-XXXXXX";
    const int progressFd = ::mkstemp(progressPath);
    if (progressFd < 0)
    {
        std::fprintf(stderr, "the test run cannot make its progress file in /tmp: %s\n", std::strerror(errno));
        return 1;
    }
    ::close(progressFd);
    ::setenv(kProgressVariable, progressPath, 1);
    ::setenv(kInProcessVariable, "1", 1);

    const std::string filter = GTEST_FLAG_GET(filter);
    std::set<std::string> ran;
    std::vector<std::string> failed;
    std::vector<std::string> ended; // tests during which a child ended, with why
    int result = 0;
    int children = 0;
    for (;;)
    {
        if (::truncate(progressPath, 0) != 0)
        {
            std::fprintf(stderr, "the test run cannot empty its progress file: %s\n", std::strerror(errno));
            result = 1;
            break;
        }
        const size_t ranBefore = ran.size();
        const int status = RunChild(arguments, FilterWithout(filter, ran));
        ++children;
        const SChildRun run = ReadProgress(progressPath);
        ran.insert(run.started.begin(), run.started.end());
        failed.insert(failed.end(), run.failed.begin(), run.failed.end());
        if (status == -1)
        {
            std::fprintf(stderr, "the tests' process could not be started: %s\n", std::strerror(errno));
            result = 1;
            break;
        }
        const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (run.done || ran.size() == ranBefore)
        {
            // It ran to its end (a failure or a leak found at exit is its own report), or it ended
            // before it ran a test, where another child would end alike.
            if (!clean)
            {
                result = 1;
                if (!run.done)
                {
                    std::fprintf(stderr, "[  ENDED   ] the tests' process ended before its first test: %s\n",
                                 StatusText(status).c_str());
                }
            }
            break;
        }
        result = 1;
        const std::string why =
            run.hung ? "ran past its limit of " + std::to_string(TestLimitSeconds()) + " s" : StatusText(status);
        if (!run.unfinished.empty())
        {
            ended.push_back(run.unfinished + " (" + why + ")");
            std::fprintf(stderr,
                         "[  ENDED   ] %s: the tests' process ended in it (%s); the tests not yet run go on "
                         "in a new process\n",
                         run.unfinished.c_str(), why.c_str());
        }
        else
        {
            ended.push_back("between tests, after " + run.started.back() + " (" + why + ")");
            std::fprintf(stderr,
                         "[  ENDED   ] the tests' process ended between tests (%s); the tests not yet run go "
                         "on in a new process\n",
                         why.c_str());
        }
    }
    ::unlink(progressPath);

    if (ran.empty())
    {
        std::fprintf(stderr, "[  FAILED  ] no test matches the filter \"%s\": a test it names may have been renamed\n",
                     filter.c_str());
        return 1;
    }
    if (children > 1)
    {
        // Each process summed up only its own tests: the whole run's failures, named together.
        std::fprintf(stderr, "\n[==========] %zu tests ran in %d processes\n", ran.size(), children);
        for (const std::string& test : ended)
        {
            std::fprintf(stderr, "[  ENDED   ] %s\n", test.c_str());
        }
        for (const std::string& test : failed)
        {
            std::fprintf(stderr, "[  FAILED  ] %s\n", test.c_str());
        }
    }
    return result;
}
} // namespace testing_support
