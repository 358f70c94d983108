#pragma once
// A fixed sequence of numbers, so every run of a compiler benchmark measures the same map.

#include <cstdint>

class CBenchSequence
{
public:
    explicit CBenchSequence(uint32_t seed) : m_state(seed) {}

    /// The next number, low to high.
    float Next(float low, float high)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(m_state >> 8) / static_cast<float>(1u << 24);
    }

private:
    uint32_t m_state;
};
