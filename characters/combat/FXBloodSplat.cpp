// The blood splat's settings: streaks that lead their particles and stay faintly visible to the end.
#include "characters/combat/FXBloodSplat.h"

CFXBloodSplat::CFXBloodSplat() : CFXSingleEmitter(L"textures/fx/blood.png", 1000)
{
    CParticleEmitter& e = *m_emitter;
    e.startColorMin = Color255(255, 255, 255, 127);
    e.startColorMax = Color255(255, 255, 255, 192);
    e.endColorMin = Color255(255, 255, 255, 35);
    e.endColorMax = Color255(255, 255, 255, 63);
    e.lifeRange = {0.2f, 0.3f};
    e.speedRange = {46.0f, 54.0f};
    e.startSizeRange = {7.0f, 8.0f};
    e.endSizeRange = {5.0f, 6.0f};
    e.quadMode = kQuadStreakLeading;
    e.streakFactor = 0.1f;
    e.emitPeriod = 0.0f;
    e.emitCount = 0.0f;
}

void CFXBloodSplat::CreateInstance(EntityParamMap& params)
{
    CVec2 direction;
    PlaceAndAim(*m_emitter, params, 1.0f, 1.0f, kFxSpread15, direction);
    m_emitter->Emit(8);
}
