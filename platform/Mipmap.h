#pragma once
// Mip levels built on the CPU: a texture's smaller levels made from its pixels before they go to GL,
// so that no level is first allocated empty and then rendered into by the driver.

#include <cstdint>

namespace plat
{
/// Side of the next smaller mip level: half, rounded down, and never below 1.
constexpr uint32_t HalfSide(uint32_t side)
{
    return side > 1 ? side / 2 : 1;
}

/// Writes the next smaller level of a BGRA image (rows top first, tightly packed) into `target`,
/// HalfSide(width) x HalfSide(height) texels. Each texel is the rounded mean, channel by channel, of
/// the box of source texels it covers: 2 x 2, widened to 3 at the end of an odd side so that no
/// source texel is dropped.
void HalveBgra(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* target);
} // namespace plat
