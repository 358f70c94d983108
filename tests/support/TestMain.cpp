// Shared test main: real OpenGL and OpenAL without a display or a sound card.
#include "tests/support/TestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// AddressSanitizer's record of the thread-local blocks of libraries loaded at run time (the GL
// driver's) guesses their extent from the bytes before them and sometimes reads garbage, on which
// LeakSanitizer's thread walk at exit crashes. Those blocks stay reachable through the C library's
// own tables, so the leak check needs no such record. (Options in ASAN_OPTIONS still apply on top.)
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Mesa's software rasteriser draws on the calling thread: its worker pools outlive the GL
    // context until exit, where LeakSanitizer's thread walk can crash on them, and parallel test
    // runs would start a pool per process.
    setenv("LP_NUM_THREADS", "0", 0);
    // Every answer of the physics world's shape index is checked against Box2D's own tree.
    setenv("ENGINE_CHECK_SHAPE_INDEX", "1", 0);
    // A physics world at rest checks that nothing was woken behind its back.
    setenv("ENGINE_CHECK_REST", "1", 0);
    const int originalArgc = argc;
    std::vector<char*> originalArgv(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    return testing_support::RunTestProgram(originalArgc, originalArgv.data());
}
