#pragma once
// The game's random numbers: one generator with the classic 15-bit range (0..32767) that particles,
// weapon drops and aim spread are tuned for. It advances only in fixed steps, so a seeded game plays
// the same whatever the drawn frame rate; what is random only in how a frame looks (the HUD's
// cross-hair jitter) draws from a second generator of its own.

#include <cstdint>

constexpr int kGameRandMax = 32767;

/// Next value in 0..kGameRandMax.
int GameRand();

/// GameRand() / 32767: a random float in [0, 1].
float RandomUnit();

/// Restarts the sequence (tests and replays).
void GameSeedRand(uint32_t seed);

/// A random float in [0, 1] from the draw-time generator, which the simulation never reads.
float DrawRandomUnit();
