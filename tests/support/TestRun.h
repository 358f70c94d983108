#pragma once

// How a test program runs its tests: each test within a time limit of its own, and the program's run
// carried on past a test that crashes or hangs, so that every test runs and every failure is named.

namespace testing_support
{
/// Runs the program's tests, GoogleTest's flags already parsed (argc, argv as main got them, before
/// InitGoogleTest took its flags out: `originalArgv`). The tests run in a child process of this one;
/// when a child ends inside a test (a crash, or the test ran past its limit and was ended), that test
/// is reported and a new child runs the tests not yet run. A filter that selects no test fails.
/// Set ENGINE_TEST_IN_PROCESS=1 to run them in this process instead (as a debugger wants).
/// Each test may run ENGINE_TEST_LIMIT seconds (a whole number, default kDefaultTestLimitSeconds).
int RunTestProgram(int originalArgc, char** originalArgv);

constexpr int kDefaultTestLimitSeconds = 180;
} // namespace testing_support
