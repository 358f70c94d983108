/*
 * Tests the save stream's byte format and its failure rules. The Transfer helpers write scalars
 * most significant byte first, wide text as a 32-bit count of UTF-16 units followed by the units,
 * and reversed arrays byte-swapped per element; each helper both saves and loads, depending on the
 * stream. Lengths and counts over their caps or beyond the data fail the stream, clear the target,
 * and make every later read yield zero. The gzip and memory readers and writers are checked to
 * round-trip the same data and to fail when read past the end.
 */
#include "core/entity/SaveStream.h"

#include "platform/GzFile.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing_support::CMemoryStream;

namespace
{
TEST(SaveStream, ScalarsGoMostSignificantByteFirst)
{
    CMemoryStream out;
    int32_t minusFive = -5;
    uint32_t u32 = 0x01020304;
    uint16_t u16 = 0xA1B2;
    float one = 1.0f;
    double half = -0.5;
    bool flag = true;
    uint8_t byte = 0x7F;
    TransferI32(&out, minusFive);
    TransferU32(&out, u32);
    TransferU16(&out, u16);
    TransferFloat(&out, one);
    TransferDouble(&out, half);
    TransferBool(&out, flag);
    TransferU8(&out, byte);
    // -5 in two's complement is FF FF FF FB; 1.0f is 3F 80 00 00; -0.5 is BF E0 followed by six
    // zero bytes; true takes one byte, 01.
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFB, 0x01, 0x02, 0x03, 0x04, 0xA1, 0xB2, 0x3F, 0x80,
                                           0x00, 0x00, 0xBF, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x7F};
    EXPECT_EQ(out.Bytes(), expected);

    // Reading reuses the same helpers on a stream built from the written bytes.
    CMemoryStream in(out.Bytes());
    int32_t i = 0;
    uint32_t u = 0;
    uint16_t s = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    uint8_t c = 0;
    TransferI32(&in, i);
    TransferU32(&in, u);
    TransferU16(&in, s);
    TransferFloat(&in, f);
    TransferDouble(&in, d);
    TransferBool(&in, b);
    TransferU8(&in, c);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(s, 0xA1B2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -0.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 0x7F);
    EXPECT_FALSE(in.HasFailed());
}

TEST(SaveStream, ReversedTransfersMatchTheScalarHelpers)
{
    CMemoryStream out;
    uint32_t values[3] = {0x11223344, 0xAABBCCDD, 7};
    // Each element's bytes are written reversed, and the result must equal the per-value helpers'
    // output, including for a float.
    TransferArrayReversed(&out, values, 3, sizeof(uint32_t));
    float f = 2.5f;
    TransferBytesReversed(&out, &f, sizeof(f));
    CMemoryStream viaHelpers;
    for (uint32_t& v : values)
    {
        TransferU32(&viaHelpers, v);
    }
    TransferFloat(&viaHelpers, f);
    EXPECT_EQ(out.Bytes(), viaHelpers.Bytes());

    CMemoryStream in(out.Bytes());
    uint32_t loaded[3] = {};
    float g = 0;
    TransferArrayReversed(&in, loaded, 3, sizeof(uint32_t));
    TransferBytesReversed(&in, &g, sizeof(g));
    EXPECT_EQ(std::vector<uint32_t>(loaded, loaded + 3), std::vector<uint32_t>(values, values + 3));
    EXPECT_EQ(g, 2.5f);

    // Elements larger than the helper's scratch block, many elements across several blocks, and
    // every element size with its own way of swapping.
    // Counts that end part-way through a 64-bit block as well as on its boundary.
    for (const size_t elementSize : {size_t(5000), size_t(2), size_t(4), size_t(8), size_t(3), size_t(1)})
    {
        // 3000 and 3001 give many elements across several blocks; 3001 and 7 end part-way through
        // a 64-bit block.
        const std::vector<size_t> counts =
            elementSize == 5000 ? std::vector<size_t>{2, 3} : std::vector<size_t>{3000, 3001, 7};
        for (const size_t count : counts)
        {
            SCOPED_TRACE(testing::Message() << elementSize << " x " << count);
            std::vector<uint8_t> big(count * elementSize);
            for (size_t i = 0; i < big.size(); ++i)
            {
                // The byte pattern varies from byte to byte, so a swap landing on the wrong byte
                // shows up.
                big[i] = static_cast<uint8_t>(i * 31 + 1);
            }
            CMemoryStream bigOut;
            TransferArrayReversed(&bigOut, big.data(), count, elementSize);
            ASSERT_EQ(bigOut.Bytes().size(), big.size());
            size_t misplaced = 0; // bytes of the file that are not their element's bytes in reverse
            for (size_t i = 0; i < big.size(); ++i)
            {
                const size_t element = i / elementSize;
                const size_t byte = i % elementSize;
                // File byte i must be the mirror byte within its element: with elementSize 3 and i
                // = 3, element 1 byte 0 must equal big[5].
                misplaced += bigOut.Bytes()[i] != big[element * elementSize + elementSize - 1 - byte] ? 1 : 0;
            }
            EXPECT_EQ(misplaced, 0u);
            CMemoryStream bigIn(bigOut.Bytes());
            std::vector<uint8_t> back(big.size());
            TransferArrayReversed(&bigIn, back.data(), count, elementSize);
            EXPECT_EQ(back, big);
        }
    }
}

TEST(SaveStream, WideTextIsUtf16WithA32BitLength)
{
    CMemoryStream out;
    // Three characters, but the last is outside the BMP and takes the surrogate pair D83D DE00, so
    // the length field holds 4 units.
    std::wstring text = L"A\u00e9\U0001F600";
    TransferWideString(&out, text);
    const std::vector<uint8_t> expected = {0, 0, 0, 4, 0x00, 0x41, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00};
    EXPECT_EQ(out.Bytes(), expected);

    CMemoryStream in(out.Bytes());
    std::wstring loaded;
    TransferWideString(&in, loaded);
    EXPECT_EQ(loaded, text);

    // An unpaired surrogate loads as U+FFFD.
    CMemoryStream lone({0, 0, 0, 2, 0xD8, 0x00, 0x00, 0x42});
    TransferWideString(&lone, loaded);
    EXPECT_EQ(loaded, L"\uFFFDB");
}

TEST(SaveStream, LengthsAndCountsOverTheirCapFailTheStream)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Each read must fail the stream and leave its target empty, not holding the old value.
        std::function<bool(CSaveStream*)> readClears; // reads one value; true when it came back empty
    };

    const Case cases[] = {
        {"wide text",
         {0x7F, 0xFF, 0xFF, 0xFF, 0, 0x41},
         [](CSaveStream* s)
         {
             std::wstring text = L"old";
             TransferWideString(s, text);
             return text.empty();
         }},
        {"8-bit text",
         {0xFF, 0xFF, 0xFF, 0xFF, 0x41},
         [](CSaveStream* s)
         {
             std::string text = "old";
             TransferString(s, text);
             return text.empty();
         }},
        {"text cut short",
         {0, 0, 0, 9, 'a', 'b'},
         [](CSaveStream* s)
         {
             std::string text = "old";
             TransferString(s, text);
             return text.empty();
         }},
        {"wide text under its cap but longer than the content",
         {0, 0x0F, 0, 0, 0, 0x41, 0, 0x42},
         [](CSaveStream* s)
         {
             std::wstring text = L"old";
             TransferWideString(s, text);
             return text.empty();
         }},
        {"8-bit text cut short after several pieces",
         []
         {
             // The length is 0x3000, or 12288 bytes, but only 9000 follow, so the read runs out
             // after some pieces have already been read.
             std::vector<uint8_t> bytes = {0, 0, 0x30, 0};
             bytes.resize(4 + 9000, 'x');
             return bytes;
         }(),
         [](CSaveStream* s)
         {
             std::string text = "old";
             TransferString(s, text);
             return text.empty();
         }},
        {"count",
         {0, 0, 0x10, 0x01},
         [](CSaveStream* s)
         {
             uint32_t count = 1;
             TransferCount(s, count, 4096);
             return count == 0;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMemoryStream in(c.bytes);
        EXPECT_TRUE(c.readClears(&in));
        EXPECT_TRUE(in.HasFailed());
        // A failed stream loads zeros from then on.
        int32_t after = 99;
        // The failure is sticky: any later read yields zero instead of its bytes.
        TransferI32(&in, after);
        EXPECT_EQ(after, 0);
    }
}

TEST(SaveStream, NameFieldGetsItsTerminatorOnLoad)
{
    // 32 bytes without a terminator; the load forces the last char to '\0', leaving 31 x's.
    std::vector<uint8_t> bytes(32, 'x');
    CMemoryStream in(bytes);
    char name[32];
    TransferName32(&in, name);
    EXPECT_EQ(std::string(name), std::string(31, 'x'));
}

// The gzip reader and writer buffer their transfers; values crossing the buffer's edge and blocks
// larger than it come back whole, and a short file fails the reader.
TEST(SaveStream, GzipReaderAndWriterRoundTrip)
{
    testing_support::ScopedTempDir dir;
    std::vector<uint8_t> block(200000);
    for (size_t i = 0; i < block.size(); ++i)
    {
        block[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    {
        plat::CGzFile file;
        ASSERT_TRUE(file.Open(L"s.gz", "wb"));
        // The writer buffers the file, so Flush is needed before Tell and Close can show
        // everything written.
        CSaveStreamWriter writer(file);
        for (uint32_t i = 0; i < 20000; ++i)
        {
            TransferU32(&writer, i);
        }
        writer.Transfer(block.data(), block.size());
        std::wstring text = L"end";
        TransferWideString(&writer, text);
        EXPECT_TRUE(writer.Flush());
        // 20000 four-byte values, then the raw block, then the wide text's 4-byte length and three
        // 2-byte units.
        EXPECT_EQ(writer.Tell(), 20000u * 4 + block.size() + 4 + 6);
        EXPECT_TRUE(file.Close(true));
    }
    plat::CGzFile file;
    ASSERT_TRUE(file.Open(L"s.gz", "rb"));
    CSaveStreamReader reader(file);
    bool allMatch = true;
    for (uint32_t i = 0; i < 20000; ++i)
    {
        uint32_t v = 0;
        TransferU32(&reader, v);
        allMatch = allMatch && v == i;
    }
    EXPECT_TRUE(allMatch);
    std::vector<uint8_t> loaded(block.size());
    reader.Transfer(loaded.data(), loaded.size());
    EXPECT_EQ(loaded, block);
    std::wstring text;
    TransferWideString(&reader, text);
    EXPECT_EQ(text, L"end");
    EXPECT_FALSE(reader.HasFailed());
    uint8_t beyond = 5;
    // Nothing is left in the file, so this read fails the reader and yields 0.
    TransferU8(&reader, beyond);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(beyond, 0);
}
} // namespace

// The memory streams carry the same bytes as the gzip ones: what the writer wrote reads back through
// the reader, long text in pieces included, and reading past the end fails the reader.
TEST(SaveStream, MemoryReaderAndWriterRoundTrip)
{
    std::vector<uint8_t> bytes;
    CSaveStreamMemoryWriter writer(bytes);
    for (uint32_t i = 0; i < 3000; ++i)
    {
        TransferU32(&writer, i);
    }
    std::wstring wide(5000, L'\u00e9');
    wide += L"\U0001F600";
    std::string narrow(10000, 'n');
    TransferWideString(&writer, wide);
    TransferString(&writer, narrow);
    EXPECT_FALSE(writer.HasFailed());
    // Each é is one UTF-16 unit and the emoji two, so the wide text holds 5002 units of 2 bytes,
    // after a 4-byte length; the narrow text has a 4-byte length and one byte per char.
    EXPECT_EQ(writer.Tell(), 3000u * 4 + 4 + 2 * 5002 + 4 + 10000);

    CSaveStreamMemoryReader reader(bytes.data(), bytes.size());
    bool allMatch = true;
    for (uint32_t i = 0; i < 3000; ++i)
    {
        uint32_t v = 0;
        TransferU32(&reader, v);
        allMatch = allMatch && v == i;
    }
    EXPECT_TRUE(allMatch);
    std::wstring wideBack;
    std::string narrowBack;
    TransferWideString(&reader, wideBack);
    TransferString(&reader, narrowBack);
    EXPECT_EQ(wideBack, wide);
    EXPECT_EQ(narrowBack, narrow);
    EXPECT_FALSE(reader.HasFailed());
    // The reader has consumed exactly what the writer produced, so a further read has nothing
    // left.
    EXPECT_EQ(reader.Tell(), writer.Tell());
    EXPECT_EQ(reader.Remaining(), 0u);
    uint16_t beyond = 7;
    TransferU16(&reader, beyond);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(beyond, 0);

    // A writer that failed writes nothing more.
    std::vector<uint8_t> failedBytes;
    CSaveStreamMemoryWriter failed(failedBytes);
    uint32_t one = 1;
    TransferU32(&failed, one);
    // After Fail, the second TransferU32 adds nothing, leaving only the first value's four bytes.
    failed.Fail();
    TransferU32(&failed, one);
    EXPECT_EQ(failedBytes, (std::vector<uint8_t>{0, 0, 0, 1}));
}
