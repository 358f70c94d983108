#include "platform/File.h"

#include "platform/GzFile.h"
#include "platform/Png.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

TEST(File, AtomicWriteReplacesWholeOrNotAtAll)
{
    ScopedTempDir dir;
    const std::string binary("a\0b\r\n\xff", 6);
    ASSERT_TRUE(plat::WriteFileAtomically("save.gsf", binary));
    EXPECT_EQ(plat::ReadFileBytes("save.gsf", 100).bytes, binary);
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

    EXPECT_EQ(plat::ReadFileBytes("none.bin", 100).outcome, plat::FileRead::Outcome::NotOpened);
    EXPECT_EQ(plat::ReadFileBytes("busy", 100).outcome, plat::FileRead::Outcome::NotRegular);
}

// A write that fails names the path it stopped at and why: its temporary file when that cannot be
// made, the file itself when the rename over it fails.
TEST(File, AFailedWriteNamesThePathItStoppedAt)
{
    ScopedTempDir dir;

    struct Case
    {
        const char* name;
        std::function<void()> make;
        std::filesystem::path target;
        std::filesystem::path stoppedAt;
        std::wstring words;
    };

    const Case cases[] = {
        {"a folder at the temporary path",
         []
         {
             std::filesystem::create_directories("game.cfg.tmp");
             WriteFileText("game.cfg.tmp/inside", "x");
         },
         "game.cfg", "game.cfg.tmp", L"game.cfg.tmp is a folder"},
        {"a folder at the file's path", [] { std::filesystem::create_directories("busy/inside"); }, "busy", "busy",
         L"busy is a folder"},
        {"a folder that does not exist", [] {}, "profile/missing/x.gsf", "profile/missing/x.gsf.tmp",
         L"profile/missing/x.gsf.tmp: No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        plat::WriteFailure failure;
        EXPECT_FALSE(plat::WriteFileAtomically(c.target, "x", &failure));
        EXPECT_TRUE(failure.reason);
        EXPECT_EQ(failure.path, c.stoppedAt);
        EXPECT_EQ(plat::DescribeWriteFailure(failure), c.words);
    }
}

// Whole files of lengths around the read sizes come back byte for byte, up to the cap and at it.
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
        for (const size_t cap : {length, length + 1, size_t{1} << 20})
        {
            const plat::FileRead read = plat::ReadFileBytes("data.bin", cap);
            EXPECT_EQ(read.outcome, plat::FileRead::Outcome::Read) << cap;
            EXPECT_EQ(read.bytes, bytes) << cap;
            EXPECT_EQ(read.size, length);
        }
    }
}

// What is no file is refused without a wait and without a read: a device that never ends would fill
// the memory, and a pipe no one writes would hold the open for ever. A file past its caller's cap is
// refused too, also one that states less than it holds. Each refusal is said in the same words.
TEST(File, ReadFileBytesRefusesWhatIsNoFileAndWhatPassesTheCap)
{
    ScopedTempDir dir;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        c.make("thing");
        plat::FileRead read;
        {
            testing_support::ScopedHangGuard guard(std::string("reading ") + c.name, 10);
            read = plat::ReadFileBytes("thing", 1024);
        }
        EXPECT_EQ(read.outcome, plat::FileRead::Outcome::NotRegular);
        EXPECT_TRUE(read.IsRefused());
        EXPECT_TRUE(read.bytes.empty());
        EXPECT_EQ(plat::DescribeRefusal(read, 1024, L"a test file"),
                  std::wstring(L"is ") + c.typeName + L", not a test file");
        std::filesystem::remove("thing");
    }

    WriteFileText("big.txt", std::string(1025, 'x'));
    const plat::FileRead big = plat::ReadFileBytes("big.txt", 1024);
    EXPECT_EQ(big.outcome, plat::FileRead::Outcome::TooLarge);
    EXPECT_TRUE(big.bytes.empty());
    EXPECT_EQ(plat::DescribeRefusal(big, 1024, L"a test file"), L"is 1025 bytes, more than the 1024 of a test file");

    // The kernel's page map states 0 bytes and holds far more: as a file that grows while it is read.
    std::filesystem::create_symlink("/proc/self/pagemap", "grows");
    const plat::FileRead grows = plat::ReadFileBytes("grows", 1024);
    EXPECT_EQ(grows.outcome, plat::FileRead::Outcome::TooLarge);
    EXPECT_EQ(plat::DescribeRefusal(grows, 1024, L"a test file"), L"holds more than the 1024 bytes of a test file");

    const plat::FileRead missing = plat::ReadFileBytes("none", 1024);
    EXPECT_FALSE(missing.IsRefused());
    EXPECT_EQ(plat::DescribeRefusal(missing, 1024, L"a test file"), L"");

    // The open for a stream of the file sources is as careful.
    uint64_t size = 0;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        c.make("thing");
        {
            testing_support::ScopedHangGuard guard(std::string("opening ") + c.name, 10);
            EXPECT_EQ(plat::OpenRegularFile("thing", size), nullptr);
        }
        std::filesystem::remove("thing");
    }
    const plat::FilePtr opened = plat::OpenRegularFile("big.txt", size);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(size, 1025u);
    char first = 0;
    EXPECT_EQ(std::fread(&first, 1, 1, opened.get()), 1u);
    EXPECT_EQ(first, 'x');
}

// A write's temporary file is made new: what someone left at its path is neither opened (a pipe would
// wait for a reader for ever) nor followed (a link would have the write land wherever it points). The
// name is the write's own, so what stood there goes, unless it is a folder: then the file the write was
// to replace stays as it was.
TEST(File, AWriteMakesItsTemporaryFileNewAndFollowsNoLinkThere)
{
    ScopedTempDir dir;
    const std::vector<uint8_t> pixel = {1, 2, 3, 255};

    struct SWriter
    {
        const char* name;
        std::filesystem::path target;
        std::function<bool()> write;
    };

    const std::vector<SWriter> writers = {
        {"WriteFileAtomically", "game.cfg", [] { return plat::WriteFileAtomically("game.cfg", "written"); }},
        {"WritePngFile", "shot.png", [&pixel] { return plat::WritePngFile("shot.png", 1, 1, pixel.data()); }},
    };

    struct SStanding
    {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool written; ///< the write goes through (what stood there goes)
    };

    const std::vector<SStanding> standing = {
        {"a pipe no one reads", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"a link to a file elsewhere",
         [](const std::filesystem::path& p)
         { std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/kept.txt"), p); },
         true},
        {"a link to nothing yet",
         [](const std::filesystem::path& p)
         { std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/made.txt"), p); },
         true},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, false},
        {"a plain file a write left", [](const std::filesystem::path& p) { WriteFileText(p, "half"); }, true},
    };
    for (const SWriter& writer : writers)
    {
        for (const SStanding& s : standing)
        {
            SCOPED_TRACE(std::string(writer.name) + ", " + s.name);
            std::filesystem::remove_all("elsewhere");
            std::filesystem::create_directory("elsewhere");
            WriteFileText("elsewhere/kept.txt", "kept");
            WriteFileText(writer.target, "old");
            std::filesystem::path tmp = writer.target;
            tmp += ".tmp";
            s.make(tmp);
            const std::filesystem::file_type before = std::filesystem::symlink_status(tmp).type();
            bool written = false;
            {
                testing_support::ScopedHangGuard guard(std::string(writer.name) + " beside " + s.name, 10);
                written = writer.write();
            }
            EXPECT_EQ(written, s.written);
            EXPECT_EQ(ReadFileText("elsewhere/kept.txt"), "kept");
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("elsewhere/made.txt")));
            if (s.written)
            {
                EXPECT_NE(ReadFileText(writer.target), "old");
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
            }
            else
            {
                EXPECT_EQ(ReadFileText(writer.target), "old");
                EXPECT_EQ(std::filesystem::symlink_status(tmp).type(), before) << "what stood there stays";
            }
            std::filesystem::remove_all(tmp);
        }
    }
}

// A gzip file opened to be written is made new, as CreateNew makes it: what stands at its name is
// neither followed (a link would have the write replace the file it names) nor waited on (a pipe no
// one reads), and a folder there fails the open and stays.
TEST(File, AGzipWriteMakesItsFileNewAndFollowsNoLinkThere)
{
    ScopedTempDir dir;

    std::vector<testing_support::SStandingThing> standing = testing_support::NoFileCasesAndALinkTo("elsewhere.txt");
    standing.push_back({"an older file", [](const std::filesystem::path& path) { WriteFileText(path, "older"); }});
    for (const testing_support::SStandingThing& s : standing)
    {
        SCOPED_TRACE(s.name);
        WriteFileText("elsewhere.txt", "kept");
        s.make("thing.gz");
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status("thing.gz"));
        plat::CGzFile file;
        {
            testing_support::ScopedHangGuard guard("a gzip write at " + s.name, 10);
            EXPECT_EQ(file.Open(L"thing.gz", "wb"), !folder);
            EXPECT_EQ(file.Write("abc", 3), !folder);
            EXPECT_TRUE(file.Close());
        }
        EXPECT_EQ(ReadFileText("elsewhere.txt"), "kept");
        if (folder)
        {
            EXPECT_TRUE(std::filesystem::is_directory("thing.gz"));
        }
        else
        {
            EXPECT_EQ(std::filesystem::symlink_status("thing.gz").type(), std::filesystem::file_type::regular);
            std::unique_ptr<uint8_t[]> data;
            size_t size = 0;
            ASSERT_EQ(plat::GunzipFile(L"thing.gz", 1024, data, size, true), plat::EGunzipResult::Done);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), "abc");
        }
        std::filesystem::remove_all("thing.gz");
    }
}

// A gzip read (a compiled map, a saved game) opens a regular file only, without waiting on a pipe.
TEST(File, AGzipReadOpensOnlyARegularFile)
{
    ScopedTempDir dir;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        c.make("thing.gz");
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        plat::CGzFile file;
        {
            testing_support::ScopedHangGuard guard(std::string("a gzip read of ") + c.name, 10);
            EXPECT_EQ(plat::GunzipFile(L"thing.gz", 1024, data, size, true), plat::EGunzipResult::CannotOpen);
            EXPECT_FALSE(file.Open(L"thing.gz", "rb"));
        }
        EXPECT_TRUE(file.GetError());
        std::filesystem::remove("thing.gz");
    }
    plat::CGzFile written;
    ASSERT_TRUE(written.Open(L"thing.gz", "wb"));
    ASSERT_TRUE(written.Write("abc", 3));
    ASSERT_TRUE(written.Close());
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    ASSERT_EQ(plat::GunzipFile(L"thing.gz", 1024, data, size, true), plat::EGunzipResult::Done);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), "abc");
}
