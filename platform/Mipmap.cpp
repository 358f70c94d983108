// The box filter behind HalveBgra.
#include "platform/Mipmap.h"

#include <cstddef>
#include <cstring>

namespace plat
{
namespace
{
// The source span [first, last) that target texel i of a side halved from `side` covers.
struct SSpan
{
    uint32_t first;
    uint32_t last;
};

SSpan Cover(uint32_t i, uint32_t side, uint32_t half)
{
    return {static_cast<uint32_t>(uint64_t{i} * side / half), static_cast<uint32_t>(uint64_t{i + 1} * side / half)};
}

uint32_t LoadTexel(const uint8_t* at)
{
    uint32_t texel;
    std::memcpy(&texel, at, 4);
    return texel;
}

// Both sides even: every target texel is the mean of a 2 x 2 block. The four channels are summed two
// at a time in 16-bit lanes of one word (four bytes and the rounding fit in 10 bits).
void HalveEven(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* target)
{
    constexpr uint32_t kLanes = 0x00FF00FFu;
    constexpr uint32_t kHalf = 0x00020002u;
    const size_t rowBytes = size_t{width} * 4;
    const uint32_t halfWidth = width / 2;
    for (uint32_t y = 0; y < height / 2; ++y)
    {
        const uint8_t* top = source + size_t{y} * 2 * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        uint8_t* out = target + size_t{y} * halfWidth * 4;
        for (uint32_t x = 0; x < halfWidth; ++x, top += 8, bottom += 8, out += 4)
        {
            const uint32_t a = LoadTexel(top);
            const uint32_t b = LoadTexel(top + 4);
            const uint32_t c = LoadTexel(bottom);
            const uint32_t d = LoadTexel(bottom + 4);
            const uint32_t blueRed = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kHalf;
            const uint32_t greenAlpha =
                ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + kHalf;
            const uint32_t mean = ((blueRed >> 2) & kLanes) | (((greenAlpha >> 2) & kLanes) << 8);
            std::memcpy(out, &mean, 4);
        }
    }
}
} // namespace

void HalveBgra(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* target)
{
    if (width % 2 == 0 && height % 2 == 0)
    {
        HalveEven(source, width, height, target);
        return;
    }
    const uint32_t halfWidth = HalfSide(width);
    const uint32_t halfHeight = HalfSide(height);
    for (uint32_t y = 0; y < halfHeight; ++y)
    {
        const SSpan rows = Cover(y, height, halfHeight);
        for (uint32_t x = 0; x < halfWidth; ++x)
        {
            const SSpan columns = Cover(x, width, halfWidth);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = rows.first; sy < rows.last; ++sy)
            {
                const uint8_t* texel = source + (size_t{sy} * width + columns.first) * 4;
                for (uint32_t sx = columns.first; sx < columns.last; ++sx, texel += 4)
                {
                    for (uint32_t c = 0; c < 4; ++c)
                    {
                        sum[c] += texel[c];
                    }
                }
            }
            const uint32_t count = (rows.last - rows.first) * (columns.last - columns.first);
            uint8_t* out = target + (size_t{y} * halfWidth + x) * 4;
            for (uint32_t c = 0; c < 4; ++c)
            {
                out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
}
} // namespace plat
