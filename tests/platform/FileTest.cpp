#include "platform/File.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// Whole files of lengths around the read sizes come back byte for byte, and so does a pipe, which has
// no length to go by and arrives in pieces.
TEST(File, ReadFileBytesReadsTheWholeFile)
{
    ScopedTempDir dir;
    for (const size_t length : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{70001}})
    {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i)
        {
            bytes[i] = static_cast<char>((i * 131 + 7) % 256);
        }
        WriteFileText("data.bin", bytes);
        EXPECT_EQ(plat::ReadFileBytes("data.bin"), bytes);
    }

    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const std::string sent(10000, 'p');
    std::thread writer(
        [&sent]
        {
            // Opening blocks until the reader opens its end; the bytes go in small pieces.
            std::FILE* out = std::fopen("pipe", "wb");
            for (size_t at = 0; out && at < sent.size(); at += 1000)
            {
                std::fwrite(sent.data() + at, 1, 1000, out);
                std::fflush(out);
            }
            if (out)
            {
                std::fclose(out);
            }
        });
    const std::optional<std::string> received = plat::ReadFileBytes("pipe");
    writer.join();
    EXPECT_EQ(received, sent);
}
