#pragma once
// The game's random numbers: one generator with the classic 15-bit range (0..32767) that particles,
// weapon drops and aim spread are tuned for.

#include <cstdint>

constexpr int kGameRandMax = 32767;

/// Next value in 0..kGameRandMax.
int GameRand();

/// GameRand() / 32767: a random float in [0, 1].
float RandomUnit();

/// Restarts the sequence (tests and replays).
void GameSeedRand(uint32_t seed);
