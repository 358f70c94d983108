/*
 * Checks the float colour type CColorF and the two image types built on it: conversion to and from
 * packed ARGB words, clamping, per-channel arithmetic, allocation, rectangle copies, blits,
 * bilinear sampling and raw byte dumps. Each test fills small images by hand through PixelAddress
 * so every expected value can be traced back to the pixel that produced it. CImageRGBA pixels are
 * packed 32-bit words with alpha in the top byte, and CImageF4 pixels are CColorF values. The dump
 * tests hold a ScopedTempDir while writing relative file names, and one of them also drives the
 * polygon clipper's dump through SetClipDumpFile.
 */
#include "geometry/Color.h"
#include "geometry/ImageF4.h"
#include "geometry/ImageRGBA.h"
#include "geometry/PolygonClipper.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

TEST(CColorF, ToArgbClampsAndTruncates)
{
    // The constructor takes (a, r, g, b), and ToARGB clamps each channel to [0, 1] before scaling
    // by 255 and truncating. So a 0.5 gives 127.5, truncated to 127; r 1.2 clamps to 255; g -0.3
    // clamps to 0; b 0.999 gives 254.745, truncated to 254.
    const uint32_t argb = CColorF(0.5f, 1.2f, -0.3f, 0.999f).ToARGB();
    EXPECT_EQ(argb, (127u << 24) | (255u << 16) | (0u << 8) | 254u);

    // Each byte is divided by 255: 0x80 is 128 / 255 = 0.50196 and 0x01 is 1 / 255 = 0.0039216.
    // Converting back must give the same word exactly.
    const CColorF c = CColorF::FromARGB(0x80FF0001u);
    EXPECT_NEAR(c.a, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_NEAR(c.b, 0.0039216f, 1e-7f);
    EXPECT_EQ(c.ToARGB(), 0x80FF0001u);

    CColorF s(2.0f, -1.0f, 0.5f, 1.5f);
    // Saturate clamps every channel to [0, 1] in place, in the same (a, r, g, b) order the
    // constructor used.
    s.Saturate();
    EXPECT_EQ(s.a, 1.0f);
    EXPECT_EQ(s.r, 0.0f);
    EXPECT_EQ(s.g, 0.5f);
    EXPECT_EQ(s.b, 1.0f);
}

TEST(CColorF, EveryByteSurvivesTheRoundTrip)
{
    for (uint32_t v = 0; v < 256; ++v)
    {
        // Because 7 is odd, (v * 7) & 0xFF visits every byte once as v runs from 0 to 255. Every
        // value is therefore tried in every channel, with a different mix of neighbours each time.
        const uint32_t argb = (v << 24) | ((255 - v) << 16) | (v << 8) | ((v * 7) & 0xFF);
        EXPECT_EQ(CColorF::FromARGB(argb).ToARGB(), argb) << v;
    }
}

TEST(CColorF, ArithmeticAndLerp)
{
    CColorF c(0.5f, 0.5f, 0.5f, 0.5f);
    // Channels add one by one: r becomes 0.5 + 1.0 = 1.5. It then goes to 1.0 after the
    // subtraction and 2.0 after the scaling.
    c.Add(CColorF(0.5f, 1.0f, 0.0f, -0.5f));
    EXPECT_EQ(c.r, 1.5f); // no clamping until asked
    c -= CColorF(0.0f, 0.5f, 0.0f, 0.0f);
    c *= 2.0f;
    EXPECT_EQ(c.r, 2.0f);
    // Lerp takes the factor first: a quarter of the way from 0 to 4 is 1 in every channel.
    const CColorF mid = CColorF::Lerp(0.25f, CColorF(0, 0, 0, 0), CColorF(1, 1, 1, 1) * 4.0f);
    EXPECT_EQ(mid.g, 1.0f);
    CColorF opaque;
    // With three arguments SetARGB leaves alpha at 1.
    opaque.SetARGB(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(opaque.a, 1.0f);
}

TEST(CImageF4, AllocAndCopyRect)
{
    CImageF4 empty;
    // A zero dimension allocates nothing. Data stays null and Width reads 0, not the 0 requested
    // alongside 5.
    empty.Alloc(0, 5);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Width(), 0);

    CImageF4 small;
    // A fresh 2 x 3 allocation reads back as six all-zero pixels.
    small.Alloc(2, 3);
    ASSERT_NE(small.Data(), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(small.Data()[i].ToARGB(), 0u);

    CImageF4 source;
    source.Alloc(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            *source.PixelAddress(x, y) = CColorF(1.0f, static_cast<float>(x), static_cast<float>(y), 0.0f);
    CImageF4 part;
    // The rectangle runs from (1, 1) up to but not including (3, 2), so it covers x = 1 and 2 on
    // row y = 1. That gives a 2 x 1 result whose first pixel has r = 1, g = 1.
    part.CopyRect(source, CRectI(1, 1, 3, 2));
    ASSERT_EQ(part.Width(), 2);
    ASSERT_EQ(part.Height(), 1);
    EXPECT_EQ(part.PixelAddress(0, 0)->r, 1.0f);
    EXPECT_EQ(part.PixelAddress(0, 0)->g, 1.0f);
    EXPECT_EQ(part.PixelAddress(1, 0)->r, 2.0f);

    // Blit writes, AddAt adds, both at the given offset.
    CImageF4 dest;
    dest.Alloc(4, 4);
    part.Blit(dest, 2, 3);
    // Blit writes r = 1 and 2 at (2, 3) and (3, 3). AddAt then adds the same values, giving 2 and
    // 4, while (1, 3) stays 0.
    part.AddAt(dest, 2, 3);
    EXPECT_EQ(dest.PixelAddress(2, 3)->r, 2.0f);
    EXPECT_EQ(dest.PixelAddress(3, 3)->r, 4.0f);
    EXPECT_EQ(dest.PixelAddress(1, 3)->r, 0.0f);

    CImageF4 moved = std::move(source);
    EXPECT_EQ(moved.Width(), 4);
    moved.Free();
    EXPECT_EQ(moved.Data(), nullptr);
}

TEST(CImageF4, FromImageRgbaConvertsEachPixel)
{
    CImageRGBA rgba;
    rgba.Alloc(3, 2);
    *rgba.PixelAddress(2, 1) = 0xFF80FF00u;
    CImageF4 f;
    // Rectangle (1, 1)-(3, 2) covers RGBA pixels (1, 1) and (2, 1). Pixel (2, 1) becomes f(1, 0),
    // and the untouched zero pixel (1, 1) becomes f(0, 0).
    f.FromImageRGBA(rgba, CRectI(1, 1, 3, 2));
    ASSERT_EQ(f.Width(), 2);
    EXPECT_EQ(f.PixelAddress(1, 0)->ToARGB(), 0xFF80FF00u);
    EXPECT_EQ(f.PixelAddress(0, 0)->ToARGB(), 0u);
}

TEST(CImageRGBA, DumpsWriteRawBytes)
{
    testing_support::ScopedTempDir dir;
    CImageRGBA image;
    image.Alloc(2, 1);
    *image.PixelAddress(0, 0) = 0x11223344u;
    *image.PixelAddress(1, 0) = 0x55667788u;
    // DumpRGB writes the three low bytes of each word, highest first, with no alpha: 0x11223344
    // gives 22 33 44. DumpAlpha writes only the top byte of each word.
    CImageRGBA::DumpRGB("rgb.raw", image);
    CImageRGBA::DumpAlpha("alpha.raw", image);
    EXPECT_EQ(testing_support::ReadFileText("rgb.raw"), "\x22\x33\x44\x66\x77\x88");
    EXPECT_EQ(testing_support::ReadFileText("alpha.raw"), "\x11\x55");

    CImageF4 f;
    f.Alloc(1, 1);
    *f.PixelAddress(0, 0) = CColorF(1.0f, 1.0f, 0.0f, 2.0f);
    CImageF4::DumpRGB("f.raw", f);
    EXPECT_EQ(testing_support::ReadFileText("f.raw"), std::string("\xFF\x00\xFF", 3));
    // An unopenable path writes nothing and does not fail.
    CImageRGBA::DumpRGB("no/such/folder/x.raw", image);
}

// A diagnostic dump makes its file new: what stands at its name is neither followed (a link would have
// the dump replace the file it names) nor waited on (a pipe no one reads), and a folder there takes
// nothing. Each writer of a dump, each a row.
TEST(CImageRGBA, DumpsMakeTheirFileNewAndFollowNoLinkThere)
{
    testing_support::ScopedTempDir dir;
    CImageRGBA image;
    image.Alloc(1, 1);
    *image.PixelAddress(0, 0) = 0x11223344u;
    const CPolygon square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    struct SWriter
    {
        const char* name;
        std::function<void(const char* path)> write;
        // The exact bytes a freshly made dump must hold, compared whole so any leftover older
        // content fails the row.
        std::string bytes; ///< what the dump holds
    };

    // The clipper row dumps the unit square against itself. Each polygon is written as its vertex
    // count, then one line per vertex with six decimals.
    const std::vector<SWriter> writers = {
        {"CImageRGBA::DumpRGB", [&image](const char* path) { CImageRGBA::DumpRGB(path, image); }, "\x22\x33\x44"},
        {"the clipper's dump",
         [&square](const char* path)
         {
             // The dump file is named only around this one write and set back to an empty name
             // afterwards, so the setting does not reach the next row.
             ASSERT_TRUE(SetClipDumpFile(path));
             DumpClipInput(square, square);
             SetClipDumpFile("");
         },
         "4\n0.000000 0.000000\n1.000000 0.000000\n1.000000 1.000000\n0.000000 1.000000\n"
         "4\n0.000000 0.000000\n1.000000 0.000000\n1.000000 1.000000\n0.000000 1.000000\n"},
    };

    std::vector<testing_support::SStandingThing> standing =
        testing_support::NoFileCasesAndALinkTo("elsewhere/kept.txt");
    // A plain file with other text already stands at the name; the whole-content comparison checks
    // that the dump replaced it rather than overwriting its start.
    standing.push_back({"the last dump", [](const std::filesystem::path& path)
                        { testing_support::WriteFileText(path, "an older and longer dump"); }});
    for (const SWriter& writer : writers)
    {
        for (const testing_support::SStandingThing& s : standing)
        {
            SCOPED_TRACE(std::string(writer.name) + ", " + s.name);
            // The link target is rebuilt for every row because the end of each row removes it.
            std::filesystem::create_directory("elsewhere");
            testing_support::WriteFileText("elsewhere/kept.txt", "kept");
            s.make("dump.txt");
            // symlink_status does not follow links, so only a real folder at the name counts here,
            // not a link to one.
            const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status("dump.txt"));
            {
                // The guard covers the write alone, labelled with writer and row, so the checks
                // after it run outside it.
                testing_support::ScopedHangGuard guard(std::string(writer.name) + " at " + s.name, 10);
                writer.write("dump.txt");
            }
            EXPECT_EQ(testing_support::ReadFileText("elsewhere/kept.txt"), "kept");
            if (folder)
            {
                EXPECT_TRUE(std::filesystem::is_empty("dump.txt"));
            }
            else
            {
                // Asserted: a link to the device that was followed would be read without end.
                ASSERT_EQ(std::filesystem::symlink_status("dump.txt").type(), std::filesystem::file_type::regular);
                EXPECT_EQ(testing_support::ReadFileText("dump.txt"), writer.bytes);
            }
            // Both names are removed so the next row starts with nothing standing at either.
            std::filesystem::remove_all("dump.txt");
            std::filesystem::remove_all("elsewhere");
        }
    }
}

TEST(CImageF4, SampleBilinearHasNoHalfTexelOffsetAndStopsAtTheEdges)
{
    // Red holds 0 1 / 2 3 in a 2 x 2 image; a 2 x 1 image holds 10 20.
    CImageF4 square;
    square.Alloc(2, 2);
    for (int i = 0; i < 4; ++i)
    {
        square.PixelAddress(i % 2, i / 2)->r = static_cast<float>(i);
    }
    CImageF4 row;
    row.Alloc(2, 1);
    row.PixelAddress(0, 0)->r = 10.0f;
    row.PixelAddress(1, 0)->r = 20.0f;
    CImageF4 empty;

    struct Case
    {
        const CImageF4* image;
        float u, v;
        float red;
    };

    // Each position maps to u times width and v times height texels, with no half-texel shift. For
    // example, (0.25, 0.25) on the 2 x 2 image lands at (0.5, 0.5), halfway between all four
    // texels, so red is (0 + 1 + 2 + 3) / 4 = 1.5. An empty image and a NaN coordinate both sample
    // as 0.
    const Case cases[] = {
        {&square, 0.0f, 0.0f, 0.0f},                                // u = 0 is the left edge of texel 0
        {&square, 0.5f, 0.0f, 1.0f},                                // the left edge of texel 1: texel 1 alone
        {&square, 0.25f, 0.25f, 1.5f},                              // the middle of the four
        {&square, 0.25f, 0.0f, 0.5f},  {&square, 1.0f, 1.0f, 3.0f}, // the bottom-right texel
        {&square, 0.75f, 0.75f, 3.0f},                              // past the last texel's left edge: clamped to it
        {&square, -1.0f, 0.0f, 0.0f},                               // outside: the edge texel, never an extrapolation
        {&square, 0.25f, -3.0f, 0.5f}, {&row, 0.5f, 0.0f, 20.0f},   // fx = 1.0, sx = 0: pixel (1, 0)
        {&row, 0.25f, 0.9f, 15.0f},    {&empty, 0.5f, 0.5f, 0.0f},  {&square, std::nanf(""), 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // FLOAT_EQ allows a few units in the last place, and the message prints the sampled
        // position.
        EXPECT_FLOAT_EQ(CImageF4::SampleBilinear(*c.image, c.u, c.v).r, c.red) << c.u << ", " << c.v;
    }
}
