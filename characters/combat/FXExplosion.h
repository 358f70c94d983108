#pragma once
// A grenade's blast: a fast inner flash, a slower ball of fire and a cloud of dark smoke. The smoke is
// drawn with the current blending, the fire on top of it additively.

#include "characters/combat/FX.h"

#include <memory>

class CFXExplosion : public CFX
{
public:
    CFXExplosion();
    ~CFXExplosion() override;

    void Update() override;
    void Draw() override;
    void Precache() override;

    /// "sz": the size, 150 being the size the settings are made for; sizes, spreads and velocities
    /// scale by sz / 150 and keep that scale for later bursts. "x", "y": the centre (+- 3 pixels times
    /// the scale of this burst, 1 without "sz"). Emits 10 + 64 fire and 5 smoke particles.
    void CreateInstance(EntityParamMap& params) override;

    CParticleEmitter& GetFire1() { return *m_fire1; }

    CParticleEmitter& GetFire2() { return *m_fire2; }

    CParticleEmitter& GetSmoke() { return *m_smoke; }

private:
    // The settings that follow the size.
    void ApplyScale(float scale);

    std::unique_ptr<CParticleEmitter> m_fire1;
    std::unique_ptr<CParticleEmitter> m_fire2;
    std::unique_ptr<CParticleEmitter> m_smoke;
};
