// The silenced pistol's values.
#include "characters/combat/SilencedPistol.h"

namespace
{
// Designated initializers follow SHandgunKind's declaration order, and fields left out keep their
// defaults. The sprite is twice the pistol's length (half length 10 against 5).
const SHandgunKind kSilencedPistol = {
    .clipSize = 20,
    .maxSpareAmmo = 60,
    .spriteOffset = CVec2(18.0f, -0.4f),
    .muzzleOffset = CVec2(9.0f, -1.7f),
    .spritePath = L"textures/weapons/pistol_s.png",
    .spriteHalfLength = 10.0f, // 20 x 10 pixels
    .shotSoundPath = L"sound/weapons/pistol_s_shoot.wav",
    .positionalSounds = false,
    .bulletSpeed = 40.0f,
    .impulseFactor = 0.05f,
    .fireDelay = 0.28f,
    .noiseRadius = 50.0f,
    .muzzleFlash = false,
};
} // namespace

// Passes the constant to the CHandgun base; the class holds nothing else.
CSilencedPistol::CSilencedPistol() : CHandgun(kSilencedPistol) {}
