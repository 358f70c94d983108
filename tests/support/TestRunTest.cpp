// The test run as CI meets it: a program whose tests crash, hang and fail, run shuffled, names each of
// them and still runs every other test; a filter that selects no test fails.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace
{
// The probe's exit status as pclose gives it (a wait status, read with WIFEXITED and WEXITSTATUS)
// and all it printed; status stays -1 when popen could not start it.
struct SProbeRun
{
    int status = -1;
    std::string output;
};

SProbeRun RunProbe(const std::string& environment, const std::string& arguments)
{
    SProbeRun run;
    // The probe runs as a program of its own, not as a child of this program's run.
    const std::string command = "env -u ENGINE_TEST_IN_PROCESS -u ENGINE_TEST_PROGRESS " + environment + " " +
                                RUN_PROBE_PATH + " " + arguments + " 2>&1";
    // The trailing "2>&1" sends the probe's error output into the same pipe, so lines written to
    // either stream are found in output.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        return run;
    }
    std::array<char, 4096> buffer{};
    // Each fgets call brings at most one line of up to 4095 characters; appending every piece
    // keeps longer lines whole.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
    {
        run.output += buffer.data();
    }
    run.status = ::pclose(pipe);
    return run;
}
} // namespace

TEST(TestRun, ACrashAHangAndAFailureAreEachNamedAndEveryOtherTestStillRuns)
{
    const testing_support::ScopedTempDir dir;
    // Each seed gives a different shuffled order, so the crash and the hang fall at different
    // places and a new child must take up the remaining tests from there.
    for (const int seed : {7, 1234, 99})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed starts without ran.txt, so the names read below come from this run only.
        std::remove("ran.txt");
        const SProbeRun run = RunProbe("ENGINE_RUN_PROBE=1 ENGINE_RUN_PROBE_RAN=ran.txt ENGINE_TEST_LIMIT=2 "
                                       "GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=" +
                                           std::to_string(seed),
                                       "");
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        // The run fails as a whole, yet it exits normally rather than by a signal.
        EXPECT_NE(WEXITSTATUS(run.status), 0) << run.output;
        EXPECT_NE(run.output.find("[   HUNG   ] Probe.Hangs ran past its limit of 2 s"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("[  ENDED   ] Probe.Hangs (ran past its limit of 2 s)"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("[  ENDED   ] Probe.Crashes ("), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("[  FAILED  ] Probe.Fails"), std::string::npos) << run.output;
        std::istringstream ran(testing_support::ReadFileText("ran.txt"));
        std::set<std::string> names;
        for (std::string name; std::getline(ran, name);)
        {
            // insert reports false for a name already in the set, so a test run again by a later
            // child is named.
            EXPECT_TRUE(names.insert(name).second) << name << " ran twice";
        }
        EXPECT_EQ(names.size(), 6u) << run.output;
    }
}

TEST(TestRun, AFilterThatSelectsNoTestFails)
{
    const SProbeRun none = RunProbe("", "--gtest_filter=Probe.NoSuchTest");
    ASSERT_TRUE(WIFEXITED(none.status));
    EXPECT_NE(WEXITSTATUS(none.status), 0);
    EXPECT_NE(none.output.find("no test matches the filter \"Probe.NoSuchTest\""), std::string::npos) << none.output;

    // Without ENGINE_RUN_PROBE, a filter that selects a test exits with 0, so the failure above
    // comes from the empty selection alone.
    const SProbeRun one = RunProbe("", "--gtest_filter=Probe.Fails");
    ASSERT_TRUE(WIFEXITED(one.status));
    EXPECT_EQ(WEXITSTATUS(one.status), 0) << one.output;
}
