// A linear congruential generator with the same range and quality class as the C runtime's rand().
#include "core/app/Random.h"

namespace
{
uint32_t g_randState = 1;
}

int GameRand()
{
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

void GameSeedRand(uint32_t seed)
{
    g_randState = seed;
}

float RandomUnit()
{
    return static_cast<float>(GameRand()) / static_cast<float>(kGameRandMax);
}
