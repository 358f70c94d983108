// The pistol's values.
#include "characters/combat/Pistol.h"

namespace
{
// Designated initializers must appear in the declaration order of SHandgunKind, and any field left
// out keeps its default.
const SHandgunKind kPistol = {
    .clipSize = 15,
    .maxSpareAmmo = 90,
    .spriteOffset = CVec2(13.0f, -0.4f),
    .muzzleOffset = CVec2(5.0f, -1.7f),
    .spritePath = L"textures/weapons/pistol.png",
    .spriteHalfLength = 5.0f, // 10 x 10 pixels
    .shotSoundPath = L"sound/weapons/p9mm_shoot1.wav",
    .positionalSounds = true,
    .bulletSpeed = 50.0f,
    .impulseFactor = 1.0f,
    .fireDelay = 0.15f,
    .noiseRadius = 800.0f,
    .muzzleFlash = true,
};
} // namespace

// Hands the constant kind to the CHandgun base; the class adds no behaviour of its own.
CPistol::CPistol() : CHandgun(kPistol) {}
