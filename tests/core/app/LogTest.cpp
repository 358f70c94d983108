/*
 * Checks that opening the log empties an earlier last_run.log, that each line reaches the file at
 * once, with wide text as UTF-8, and that printing after closing is ignored.
 */
#include "core/app/Log.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Log, TruncatedAtOpenAndFlushedPerLine)
{
    testing_support::ScopedTempDir dir;
    testing_support::WriteFileText("last_run.log", "old contents\n");
    LogOpen();
    LogPrintf("R: %s %d\n", "started", 5);
    // The wide é comes out as the two UTF-8 bytes C3 A9 in the expected text.
    LogPrintf("wide %ls\n", L"caf\u00e9");
    // Flushed after every line: readable before the log closes.
    EXPECT_EQ(testing_support::ReadFileText("last_run.log"), "R: started 5\nwide caf\xc3\xa9\n");
    LogClose();
    LogPrintf("ignored while closed\n");
    EXPECT_EQ(g_LogFile, nullptr);
}
