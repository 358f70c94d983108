#pragma once
// Sparks, dust and a faint puff where a bullet strikes a hard surface. One effect draws the hits of
// every bullet of the level.

#include "characters/combat/FX.h"
#include "characters/combat/FXSmokePuff.h"

#include <memory>

class CFXBulletHit : public CFX
{
public:
    CFXBulletHit();
    ~CFXBulletHit() override;

    void Update() override;
    void Draw() override;

    /// The map goes to the smoke puff too. "x", "y": the centre (+- 3 pixels); "nx", "ny": the surface
    /// normal, the sparks flying within +-55 degrees of it. Emits 10 sparks and 6 smoke particles.
    void CreateInstance(EntityParamMap& params) override;

    CParticleEmitter& GetSparks() { return *m_sparks; }

    CParticleEmitter& GetSmoke() { return *m_smoke; }

    CFXSmokePuff& GetPuff() { return *m_puff; }

private:
    // Deleted in reverse: the puff, the smoke, then the sparks.
    std::unique_ptr<CParticleEmitter> m_sparks;
    std::unique_ptr<CParticleEmitter> m_smoke;
    std::unique_ptr<CFXSmokePuff> m_puff;
};
