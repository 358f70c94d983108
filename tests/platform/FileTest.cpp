#include "platform/File.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

TEST(File, AtomicWriteReplacesWholeOrNotAtAll)
{
    ScopedTempDir dir;
    const std::string binary("a\0b\r\n\xff", 6);
    ASSERT_TRUE(plat::WriteFileAtomically("save.gsf", binary));
    EXPECT_EQ(plat::ReadFileBytes("save.gsf"), binary);
    ASSERT_TRUE(plat::WriteFileAtomically("save.gsf", "new"));
    EXPECT_EQ(ReadFileText("save.gsf"), "new");
    EXPECT_FALSE(std::filesystem::exists("save.gsf.tmp"));

    // A folder that does not exist: nothing is written, nothing is left behind.
    EXPECT_FALSE(plat::WriteFileAtomically("profile/missing/x.gsf", "x"));
    EXPECT_FALSE(std::filesystem::exists("profile"));
    // The target is a folder: the rename fails, the temporary goes, the folder stays.
    std::filesystem::create_directory("busy");
    WriteFileText("busy/keep.txt", "kept");
    EXPECT_FALSE(plat::WriteFileAtomically("busy", "x"));
    EXPECT_FALSE(std::filesystem::exists("busy.tmp"));
    EXPECT_EQ(ReadFileText("busy/keep.txt"), "kept");

    EXPECT_EQ(plat::ReadFileBytes("none.bin"), std::nullopt);
    EXPECT_EQ(plat::ReadFileBytes("busy"), std::nullopt); // a folder opens on Linux but reads nothing
}
