// The muzzle flash's settings: a few short-lived squares that shrink as they fly.
#include "characters/combat/FXMuzzleFlash.h"

CFXMuzzleFlash::CFXMuzzleFlash() : CFXSingleEmitter(L"textures/fx/mflash.png", 100)
{
    CParticleEmitter& e = *m_emitter;
    e.startColorMin = Color255(255, 255, 255, 127);
    e.startColorMax = Color255(255, 255, 255, 192);
    e.endColorMin = Color255(255, 255, 255, 0);
    e.endColorMax = Color255(255, 255, 255, 0);
    e.lifeRange = {0.2f, 0.3f};
    e.speedRange = {32.0f, 46.0f};
    e.startSizeRange = {8.0f, 10.0f};
    // Sizes fall from 8-10 to 2-3 over a life of 0.2 to 0.3 seconds, so each square shrinks to a
    // fraction of its start.
    e.endSizeRange = {2.0f, 3.0f};
    e.emitPeriod = 0.0f;
    e.emitCount = 0.0f;
}

void CFXMuzzleFlash::CreateInstance(EntityParamMap& params)
{
    CVec2 direction;
    // Speed stays at 32 to 46 whatever the length of "nx", "ny"; without both keys, the previous
    // aim is kept.
    PlaceAndAim(*m_emitter, params, 1.0f, 1.0f, kFxSpread15, direction);
    m_emitter->Emit(8);
}
