#pragma once
// The lightmap baker's colour noise: the game's 15-bit generator (the recurrence and range of
// GameRand), private to one bake and seeded with a fixed value, so a bake gives the same bytes on
// every run. Every sample draws exactly three values in the bake's serial order; jumping ahead lets
// a thread start anywhere in that order and still draw what a serial bake would.

#include <cstdint>

class CBakeNoise
{
public:
    /// The seed of every bake.
    static constexpr uint32_t kSeed = 1u;

    explicit CBakeNoise(uint32_t seed = kSeed) : m_state(seed) {}

    /// The next value, 0 to 32767.
    int Next()
    {
        m_state = m_state * kMultiplier + kIncrement;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

    /// Skips `count` values, as `count` calls of Next would (logarithmic in count).
    void Skip(uint64_t count)
    {
        // Compose the affine step x -> a x + c with itself by squaring.
        uint32_t a = kMultiplier;
        uint32_t c = kIncrement;
        uint32_t totalA = 1u;
        uint32_t totalC = 0u;
        while (count > 0)
        {
            if (count & 1u)
            {
                totalA = totalA * a;
                totalC = totalC * a + c;
            }
            c = c * a + c;
            a = a * a;
            count >>= 1;
        }
        m_state = m_state * totalA + totalC;
    }

private:
    static constexpr uint32_t kMultiplier = 214013u;
    static constexpr uint32_t kIncrement = 2531011u;
    uint32_t m_state;
};
