#pragma once
// Hashing and value noise for the content generators: the same inputs give the same texels on every
// machine, so generated pictures never change between builds.

#include <cmath>
#include <cstdint>

namespace content
{
/// A well-mixed 32-bit hash of a lattice point and a seed.
inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

/// The smoothstep curve of t (t expected in 0..1).
inline float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

/// Value noise in 0..1 on a lattice of the given cell count per unit, three octaves.
inline float Noise(float u, float v, int cells, uint32_t seed)
{
    float sum = 0.0f;
    float weight = 0.0f;
    float amplitude = 1.0f;
    for (int octave = 0; octave < 3; ++octave)
    {
        const float x = u * static_cast<float>(cells << octave);
        const float y = v * static_cast<float>(cells << octave);
        const auto x0 = static_cast<uint32_t>(std::floor(x));
        const auto y0 = static_cast<uint32_t>(std::floor(y));
        const float fx = Smooth(x - std::floor(x));
        const float fy = Smooth(y - std::floor(y));
        auto at = [&](uint32_t cx, uint32_t cy)
        { return static_cast<float>(Hash(cx, cy, seed + static_cast<uint32_t>(octave)) & 0xFFFF) / 65535.0f; };
        const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
        const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
        sum += (top + (bottom - top) * fy) * amplitude;
        weight += amplitude;
        amplitude *= 0.5f;
    }
    return sum / weight;
}
} // namespace content
