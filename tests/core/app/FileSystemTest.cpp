/*
 * Tests the file chain. CFileSystem keeps its sources sorted by ascending priority and refuses a
 * source whose priority is already taken. It answers each query from the first source that knows
 * the path, and a chain is itself a source of priority 0 that can sit inside another.
 * CDiskFileSource reads files below the current folder and clips partial reads to the file's end
 * and to the caller's buffer. It refuses missing files, folders, other non-plain entries and paths
 * that leave the folder, logging each path once. ReadAll with a cap and an SReadFailure lets
 * DescribeReadFailure say in words why a file was not read.
 */
#include "core/app/FileSystem.h"

#include "core/app/Log.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

namespace
{
// A source that knows one file of its own and remembers who asked.
class CFakeSource : public CFileSource
{
public:
    CFakeSource(int32_t priority, std::wstring name, std::string content)
        : m_priority(priority), m_name(std::move(name)), m_content(std::move(content))
    {
    }

    // Only the exact name matches, with no case folding or path normalising.
    bool Exists(std::wstring_view path) override { return path == m_name; }

    uint32_t GetSize(std::wstring_view path) override
    {
        // kUnknownSize is also what the chain answers for a path no source has, as the disk tests
        // check.
        return path == m_name ? static_cast<uint32_t>(m_content.size()) : kUnknownSize;
    }

    // Copies the least of the count asked, the room in destination and what remains after offset.
    // An offset at or past the end returns 0 before the subtraction could wrap.
    uint32_t Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count) override
    {
        if (path != m_name || offset >= m_content.size())
        {
            return 0;
        }
        // With 100 bytes, offset 95 and count 10, this copies 5.
        const size_t n = std::min<size_t>({count, destination.size(), m_content.size() - offset});
        std::copy_n(m_content.begin() + offset, n, destination.begin());
        return static_cast<uint32_t>(n);
    }

    int32_t Priority() const override { return m_priority; }

private:
    int32_t m_priority;
    std::wstring m_name;
    std::string m_content;
};

struct ScopedLog
{
    ScopedLog() { LogOpen(); }
    ~ScopedLog() { LogClose(); }
};

// Each byte equals its index, so a byte read at offset o plus i must equal o + i.
std::string Hundred()
{
    std::string bytes(100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<char>(i);
    }
    return bytes;
}
} // namespace

TEST(CFileSystem, SourcesInPriorityOrderAndDuplicatesRefused)
{
    CFileSystem chain;
    // The disk source's priority is 1, as the sorted list below shows, so the fake of priority 1
    // collides with it.
    ASSERT_TRUE(chain.AddSource(std::make_unique<CDiskFileSource>()));
    auto duplicate = std::unique_ptr<CFileSource>(std::make_unique<CFakeSource>(1, L"x", "dup"));
    CFileSource* const duplicateRaw = duplicate.get();
    EXPECT_FALSE(chain.AddSource(std::move(duplicate)));
    EXPECT_EQ(duplicate.get(), duplicateRaw); // refused: still the caller's
    EXPECT_TRUE(chain.AddSource(std::make_unique<CFakeSource>(2, L"shared.txt", "behind")));
    // Added after the priority 2 source, yet sorted in front of it.
    EXPECT_TRUE(chain.AddSource(std::make_unique<CFakeSource>(0, L"shared.txt", "front")));
    EXPECT_TRUE(chain.AddSource(std::make_unique<CFakeSource>(-5, L"other", "")));
    ASSERT_EQ(chain.GetSourceCount(), 4u);
    // Lower numbers come first and are asked first.
    const int32_t expected[] = {-5, 0, 1, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(chain.GetSource(i)->Priority(), expected[i]);
    }
    // The first source that knows a file answers for it.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(chain.ReadAll(L"shared.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "front");
    // GetSize goes to the same front source: "front" is 5 bytes.
    EXPECT_EQ(chain.GetSize(L"shared.txt"), 5u);
}

TEST(CFileSystem, ChainsNest)
{
    CFileSystem outer;
    auto inner = std::make_unique<CFileSystem>();
    inner->AddSource(std::make_unique<CFakeSource>(3, L"deep.txt", "deep"));
    // A chain's own priority is 0.
    EXPECT_TRUE(outer.AddSource(std::move(inner)));
    // An empty chain also has priority 0, so it collides with the nested one although it holds
    // nothing.
    EXPECT_FALSE(outer.AddSource(std::make_unique<CFileSystem>()));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(outer.ReadAll(L"deep.txt", bytes));
    EXPECT_EQ(bytes.size(), 4u);
}

TEST(CDiskFileSource, ReadsWholeAndInPart)
{
    ScopedTempDir dir;
    std::filesystem::create_directory("textures");
    WriteFileText("textures/hundred.bin", Hundred());
    CFileSystem chain;
    chain.AddSource(std::make_unique<CDiskFileSource>());

    const std::wstring path = L"textures/hundred.bin";
    EXPECT_TRUE(chain.Exists(path));
    ASSERT_EQ(chain.GetSize(path), 100u);
    // Filled with 0xEE so that bytes the read did not write stay recognisable.
    std::vector<uint8_t> buffer(100, 0xEE);
    EXPECT_EQ(chain.Read(path, buffer, 0, CFileSource::kToEnd), 100u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), Hundred());

    struct Case
    {
        uint32_t offset;
        uint32_t count;
        size_t room;
        uint32_t expected;
    };
    // room is how much of the destination span the read may touch; expected is the count returned.
    // An offset of 0xFFFFFFFF with count 10 must give 0 and not wrap.
    const Case cases[] = {
        {0, 10, 100, 10},
        {90, 10, 100, 10},
        {95, 10, 100, 5},                    // cut at the end of the file
        {0, CFileSource::kToEnd, 40, 40},    // never past the caller's buffer
        {0, 0, 100, 0},
        {0xFFFFFFFF, 10, 100, 0},
        {100, 10, 100, 0},                   // at or past the end
        {5000, 10, 100, 0},
    };
    for (const auto& c : cases)
    {
        // Eight spare bytes beyond the span catch any write past it.
        std::vector<uint8_t> dest(c.room + 8, 0xEE);
        const uint32_t got = chain.Read(path, std::span<uint8_t>(dest.data(), c.room), c.offset, c.count);
        EXPECT_EQ(got, c.expected) << c.offset << " " << c.count;
        for (uint32_t i = 0; i < got; ++i)
        {
            // The bytes match Hundred at the same offset, so the read began where asked.
            ASSERT_EQ(dest[i], static_cast<uint8_t>(c.offset + i));
        }
        for (size_t i = got; i < dest.size(); ++i)
        {
            ASSERT_EQ(dest[i], 0xEE) << "written past the bytes read";
        }
    }
    std::vector<uint8_t> all;
    ASSERT_TRUE(chain.ReadAll(path, all));
    EXPECT_EQ(all.size(), 100u);
    // A limit below the file's size refuses it whole; one at its size takes it.
    EXPECT_FALSE(chain.ReadAll(path, all, 99));
    // A refused ReadAll leaves the vector empty rather than holding the earlier 100 bytes.
    EXPECT_TRUE(all.empty());
    ASSERT_TRUE(chain.ReadAll(path, all, 100));
    EXPECT_EQ(std::string(all.begin(), all.end()), Hundred());

    WriteFileText("empty.txt", "");
    // An empty file reads successfully with no bytes; being empty is not a failure.
    EXPECT_TRUE(chain.ReadAll(L"empty.txt", all));
    EXPECT_TRUE(all.empty());
}

TEST(CDiskFileSource, MissingAndRefusedFilesAreNotThereAndLoggedOnce)
{
    ScopedTempDir dir;
    std::filesystem::create_directory("game");
    std::filesystem::create_directory("game/maps");
    WriteFileText("secret.txt", "outside");
    // From here secret.txt lies one level above the folder the disk source treats as the game
    // folder.
    std::filesystem::current_path("game");
    {
        ScopedLog log;
        CFileSystem chain;
        chain.AddSource(std::make_unique<CDiskFileSource>());
        // The empty path and a path with an embedded NUL both count as outside the game folder,
        // and the NUL one is logged only up to the NUL, as 'a'.
        const std::wstring paths[] = {
            L"missing.png", L"maps",                       // missing; a folder is no file
            L"../secret.txt", L"maps/../../secret.txt",    // outside the game folder
            (dir.Path() / "secret.txt").wstring(),         // absolute
            L"", std::wstring(L"a\0b", 3),
        };
        for (const auto& path : paths)
        {
            std::vector<uint8_t> buffer(16);
            // Each path is tried twice, and the expected log holds one line per path, so a
            // repeated failure is not logged again.
            for (int twice = 0; twice < 2; ++twice)
            {
                EXPECT_FALSE(chain.Exists(path));
                EXPECT_EQ(chain.GetSize(path), CFileSource::kUnknownSize);
                EXPECT_EQ(chain.Read(path, buffer, 0, CFileSource::kToEnd), 0u);
                EXPECT_FALSE(chain.ReadAll(path, buffer));
            }
        }
    }
    const std::string logText = ReadFileText("last_run.log");
    EXPECT_EQ(logText, "FS: missing file 'missing.png'\n"
                       "FS: refused what is no plain file 'maps': it is a folder\n"
                       "FS: refused path outside the game folder '../secret.txt'\n"
                       "FS: refused path outside the game folder 'maps/../../secret.txt'\n"
                       "FS: refused path outside the game folder '" +
                           (dir.Path() / "secret.txt").string() +
                           "'\n"
                           "FS: refused path outside the game folder ''\n"
                           "FS: refused path outside the game folder 'a'\n");
}

// A file the sources do not read whole says what was found there: the words a caller puts after the
// file's name (with the cap and the kind of file it asked for), and the disk source's own log line,
// once. A source in front that does not have the file leaves the word to the one that found it.
TEST(CDiskFileSource, AFileNotReadSaysWhatWasFound)
{
    ScopedTempDir dir;
    std::filesystem::create_directory("game");
    std::filesystem::current_path("game");
    WriteFileText("big.bin", Hundred());

    struct Case
    {
        std::string name;
        std::wstring path;
        std::function<void()> make;
        std::wstring words;
        std::string logLine;
    };

    // words is what DescribeReadFailure returns for a cap of 99 and the kind "a test file";
    // logLine is the disk source's single line for the case.
    std::vector<Case> cases = {
        {"too large", L"big.bin", [] {}, L"is 100 bytes, more than the 99 of a test file",
         "FS: file too large 'big.bin': 100 bytes, over its cap of 99\n"},
        {"missing", L"none.bin", [] {}, L"is missing", "FS: missing file 'none.bin'\n"},
        {"outside the game folder", L"../big.bin", [] { WriteFileText("../big.bin", Hundred()); },
         L"lies outside the game folder", "FS: refused path outside the game folder '../big.bin'\n"},
    };
    // Adds one case for each kind of non-plain entry, named thing_N, where N is the case count at
    // that point, starting at 3.
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        const std::string name = std::string("thing_") + std::to_string(cases.size());
        // c and name are captured by value because the case outlives this loop iteration.
        cases.push_back({c.name, NarrowToWide(name), [c, name] { c.make(name); },
                         L"is " + std::wstring(c.typeName) + L", not a test file",
                         "FS: refused what is no plain file '" + name + "': it is " + WideToNarrow(c.typeName) + "\n"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        std::string logText;
        {
            ScopedLog log;
            CFileSystem chain;
            // The fake in front knows only other.bin, so the failure must come from the disk
            // source behind it.
            chain.AddSource(std::make_unique<CFakeSource>(0, L"other.bin", "other"));
            chain.AddSource(std::make_unique<CDiskFileSource>());
            for (int twice = 0; twice < 2; ++twice)
            {
                // Starting non-empty shows that a failed ReadAll clears the vector.
                std::vector<uint8_t> bytes(4, 1);
                SReadFailure failure;
                EXPECT_FALSE(chain.ReadAll(c.path, bytes, 99, &failure));
                EXPECT_TRUE(bytes.empty());
                EXPECT_EQ(DescribeReadFailure(failure, 99, L"a test file"), c.words);
            }
        }
        // Read after the log is closed. Matching a single line shows that the log starts fresh for
        // each case and that the second read added nothing.
        logText = ReadFileText("last_run.log");
        EXPECT_EQ(logText, c.logLine);
    }
}

// A source that reads through Exists, GetSize and Read says as much of what it found.
TEST(CFileSource, AFileNotReadThroughTheSizeAndTheBytesSaysWhatWasFound)
{
    // CFakeSource overrides only Exists, GetSize, Read and Priority, so ReadAll and its failure
    // report come from CFileSource itself.
    CFakeSource source(0, L"hundred.bin", Hundred());

    struct Case
    {
        const wchar_t* path;
        uint64_t cap;
        std::wstring words;
    };

    const Case cases[] = {
        {L"hundred.bin", 99, L"is 100 bytes, more than the 99 of a test file"},
        {L"none.bin", 99, L"is missing"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        SReadFailure failure;
        EXPECT_FALSE(source.ReadAll(c.path, bytes, c.cap, &failure));
        EXPECT_EQ(DescribeReadFailure(failure, c.cap, L"a test file"), c.words);
    }
    std::vector<uint8_t> bytes;
    // A cap equal to the size is read, and a null failure pointer is accepted.
    EXPECT_TRUE(source.ReadAll(L"hundred.bin", bytes, 100, nullptr));
    EXPECT_EQ(bytes.size(), 100u);
}
