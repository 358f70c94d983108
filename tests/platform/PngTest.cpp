// PNG decoding to BGRA (every colour type expanded) and encoding, with corrupt input refused.
#include "platform/Png.h"

#include "tests/support/PngEncode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{
using test_support::EncodePng;

// Rewrites the IHDR width and its CRC: a header that claims a huge image.
void PatchWidth(std::vector<uint8_t>& png, uint32_t width)
{
    // Signature (8), length (4), "IHDR" (4), then width at offset 16.
    for (int i = 0; i < 4; ++i)
    {
        // Stores the width big-endian, most significant byte first, as PNG stores its integers.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and data: "IHDR" at offset 12 plus 13 header bytes, 17 bytes
    // in all. The CRC itself follows at 12+17=29.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
    {
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
}

// Reads a texel's B, G, R, A bytes as one host-order word, so on a little-endian machine the
// expected values read as 0xAARRGGBB.
uint32_t Texel(const plat::PngImage& image, size_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, image.bgra.data() + index * 4, 4);
    return value;
}
} // namespace

TEST(Png, EveryColourTypeBecomesBgra)
{
    const uint8_t grey[2] = {0x80, 0xFF};
    const uint8_t greyAlpha[4] = {0x40, 0x20, 0xFF, 0x00};
    const uint8_t rgb[6] = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0};
    const uint8_t rgba[8] = {0x10, 0x20, 0x30, 0x40, 0xA0, 0xB0, 0xC0, 0xD0};
    // Entry 0 is 11 22 33 with alpha 0 and entry 1 is 44 55 66 opaque. The indices {1, 0}
    // therefore give 0xFF445566 and then 0x00112233.
    const uint8_t palette[8] = {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0xFF}; // RGBA entries: tRNS
    const uint8_t indices[2] = {1, 0};

    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t first, second;
    };

    const Case cases[] = {
        {"grey", EncodePng(PNG_FORMAT_GRAY, 2, 1, grey), 0xFF808080, 0xFFFFFFFF},
        {"grey and alpha", EncodePng(PNG_FORMAT_GA, 2, 1, greyAlpha), 0x20404040, 0x00FFFFFF},
        {"rgb", EncodePng(PNG_FORMAT_RGB, 2, 1, rgb), 0xFF102030, 0xFFA0B0C0},
        {"rgba", EncodePng(PNG_FORMAT_RGBA, 2, 1, rgba), 0x40102030, 0xD0A0B0C0},
        {"palette with transparency", EncodePng(PNG_FORMAT_RGBA_COLORMAP, 2, 1, indices, palette, 2), 0xFF445566,
         0x00112233},
    };
    for (const Case& c : cases)
    {
        plat::PngImage image;
        std::string error;
        ASSERT_TRUE(plat::DecodePng(c.file.data(), c.file.size(), image, &error)) << c.what << ": " << error;
        EXPECT_EQ(image.width, 2u) << c.what;
        EXPECT_EQ(image.height, 1u) << c.what;
        EXPECT_EQ(Texel(image, 0), c.first) << c.what;
        EXPECT_EQ(Texel(image, 1), c.second) << c.what;
    }
}

// Texel 0 is R=FFFF G=0 B=FFFF A=FFFF, which cut to eight bits gives 0xFFFF00FF. Texel 1 is opaque
// black, 0xFF000000.
TEST(Png, SixteenBitChannelsAreCutToEight)
{
    // 16-bit linear RGBA from the simplified API: full values stay full, zero stays zero.
    const uint16_t pixels[8] = {0xFFFF, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF};
    const std::vector<uint8_t> file = EncodePng(PNG_FORMAT_LINEAR_RGB_ALPHA, 2, 1, pixels);
    plat::PngImage image;
    ASSERT_TRUE(plat::DecodePng(file.data(), file.size(), image));
    EXPECT_EQ(Texel(image, 0), 0xFFFF00FFu);
    EXPECT_EQ(Texel(image, 1), 0xFF000000u);
}

TEST(Png, RoundTripThroughTheEncoder)
{
    const std::vector<uint32_t> pixels = {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0x12345678, 0xFFFFFFFF, 0x00000000};
    std::vector<uint8_t> file;
    // The encoder takes the same BGRA layout the decoder returns. Every value must come back
    // unchanged, including 0x00FF0000, whose colour survives zero alpha.
    ASSERT_TRUE(plat::EncodePng(3, 2, reinterpret_cast<const uint8_t*>(pixels.data()), file));
    plat::PngImage image;
    ASSERT_TRUE(plat::DecodePng(file.data(), file.size(), image));
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        EXPECT_EQ(Texel(image, i), pixels[i]) << i;
    }
}

TEST(Png, CorruptFilesAreRefused)
{
    const uint8_t rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> good = EncodePng(PNG_FORMAT_RGBA, 2, 2, rgba);
    // Half the file, cut short inside its chunks.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> badCrc = good;
    badCrc[good.size() - 20] ^= 0xFF; // inside the image data: its CRC no longer matches
    std::vector<uint8_t> huge = good;
    // A valid CRC on a header claiming 16,777,215 texels per row while the data still holds 2x2.
    PatchWidth(huge, 0x00FFFFFF);
    // Keeps the 8-byte signature, then 64 bytes of 0xAB where the chunks should start.
    std::vector<uint8_t> garbage(good.begin(), good.begin() + 8);
    garbage.insert(garbage.end(), 64, 0xAB);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };

    const Case cases[] = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"truncated", truncated},
        {"bad CRC", badCrc},
        {"huge width", huge},
        {"garbage after the signature", garbage},
    };
    // Each refusal must also give an error text and leave the image empty with width 0, so a
    // failed decode returns no partial pixels.
    for (const Case& c : cases)
    {
        plat::PngImage image;
        std::string error;
        EXPECT_FALSE(plat::DecodePng(c.bytes.data(), c.bytes.size(), image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(image.bgra.empty()) << c.what;
        EXPECT_EQ(image.width, 0u) << c.what;
    }
}
