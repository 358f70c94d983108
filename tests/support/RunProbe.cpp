// A test program for checking the test run itself: with ENGINE_RUN_PROBE=1 one of its tests crashes,
// one hangs and one fails; the others pass and note their names in the file ENGINE_RUN_PROBE_RAN.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace
{
bool Probing()
{
    const char* probe = std::getenv("ENGINE_RUN_PROBE");
    return probe && std::string(probe) == "1";
}

void NoteRan(const std::string& name)
{
    if (const char* file = std::getenv("ENGINE_RUN_PROBE_RAN"))
    {
        std::ofstream(file, std::ios::app) << name << "\n";
    }
}
} // namespace

TEST(Probe, Crashes)
{
    if (Probing())
    {
        std::raise(SIGSEGV);
    }
}

TEST(Probe, Hangs)
{
    while (Probing())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST(Probe, Fails)
{
    if (Probing())
    {
        ADD_FAILURE() << "a failure of the probe's own";
    }
}

class ProbePasses : public ::testing::TestWithParam<int>
{
};

TEST_P(ProbePasses, AndNotesItsName)
{
    NoteRan("Passes" + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbePasses, ::testing::Range(0, 6));
