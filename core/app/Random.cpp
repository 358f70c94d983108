// A linear congruential generator with the same range and quality class as the C runtime's rand().
#include "core/app/Random.h"

namespace
{
uint32_t g_randState = 1;
uint32_t g_drawRandState = 1;

int NextRand(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
} // namespace

int GameRand()
{
    return NextRand(g_randState);
}

void GameSeedRand(uint32_t seed)
{
    g_randState = seed;
}

float RandomUnit()
{
    return static_cast<float>(GameRand()) / static_cast<float>(kGameRandMax);
}

float DrawRandomUnit()
{
    return static_cast<float>(NextRand(g_drawRandState)) / static_cast<float>(kGameRandMax);
}
