// The smoke puff's settings and burst.
#include "characters/combat/FXSmokePuff.h"

#include <cmath>

CFXSmokePuff::CFXSmokePuff() : CFXSingleEmitter(L"textures/fx/smoke.png", 1000)
{
    CParticleEmitter& e = *m_emitter;
    e.startColorMin = Color255(255, 255, 255, 127);
    e.startColorMax = Color255(255, 255, 255, 192);
    e.endColorMin = Color255(255, 255, 255, 0);
    e.endColorMax = Color255(255, 255, 255, 0);
    e.lifeRange = {1.4f, 1.5f};
    e.startSizeRange = {12.0f, 14.0f};
    e.endSizeRange = {16.0f, 19.0f};
    e.damping = 3.5f;
    e.emitPeriod = 0.0f;
    e.emitCount = 0.0f;
}

void CFXSmokePuff::CreateInstance(EntityParamMap& params)
{
    CVec2 direction;
    if (PlaceAndAim(*m_emitter, params, 8.0f, 3.0f, kFxSpread15, direction))
    {
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        // The length of the direction sets the speed: "nx" 3 and "ny" 4 give length 5 and speeds 5
        // to 26; without both keys, the last speed range stays.
        m_emitter->speedRange = {length, 5.0f * length + 1.0f};
    }
    // The 50 particles are emitted even when no direction was given.
    m_emitter->Emit(50);
}
