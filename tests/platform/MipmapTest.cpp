// The CPU mip filter: each smaller texel the rounded mean of the source box it covers, odd sides
// folding their last texel into the last box rather than dropping it.
#include "platform/Mipmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A BGRA image whose every channel of a texel holds the same value.
std::vector<uint8_t> Flat(const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> out;
    for (uint8_t v : values)
    {
        out.insert(out.end(), {v, v, v, v});
    }
    return out;
}
} // namespace

TEST(Mipmap, EachTexelIsTheRoundedMeanOfTheBoxItCovers)
{
    struct Case
    {
        const char* what;
        uint32_t width, height;
        std::vector<uint8_t> source; // one value per texel, rows top first
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"2 x 2 blocks", 4, 2, {0, 4, 10, 20, 8, 12, 30, 40}, {6, 25}},
        {"rounded half up", 2, 2, {0, 0, 1, 1}, {1}},
        {"rounded down below a half", 2, 2, {0, 0, 0, 1}, {0}},
        {"full channels stay full", 4, 2, {255, 255, 254, 255, 255, 255, 255, 255}, {255, 255}},
        {"odd width: the last box is 3 wide", 3, 1, {3, 6, 30}, {13}},
        {"five wide: boxes of 2 and 3", 5, 2, {10, 20, 0, 0, 90, 10, 20, 0, 0, 90}, {15, 30}},
        {"odd height", 2, 3, {0, 0, 0, 0, 90, 90}, {30}},
        {"one texel wide: only the height halves", 1, 4, {0, 10, 100, 200}, {5, 150}},
        {"one texel stays one texel", 1, 1, {77}, {77}},
        {"odd both ways", 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 90}, {10}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> source = Flat(c.source);
        std::vector<uint8_t> target(size_t{plat::HalfSide(c.width)} * plat::HalfSide(c.height) * 4, 0xCD);
        ASSERT_EQ(target.size(), c.expected.size() * 4) << c.what;
        plat::HalveBgra(source.data(), c.width, c.height, target.data());
        EXPECT_EQ(target, Flat(c.expected)) << c.what;
    }
}

TEST(Mipmap, ChannelsAreFilteredApart)
{
    // B, G, R, A of four texels: each channel keeps its own mean.
    const std::vector<uint8_t> source = {0, 10, 200, 255, 4, 10, 100, 0, 8, 10, 0, 255, 12, 10, 100, 0};
    std::vector<uint8_t> target(4);
    plat::HalveBgra(source.data(), 2, 2, target.data());
    EXPECT_EQ(target, (std::vector<uint8_t>{6, 10, 100, 128}));
}
