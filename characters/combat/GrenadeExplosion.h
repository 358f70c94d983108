#pragma once
// "grenade_exp": the high-explosive grenade in flight. Three seconds after its launch it explodes
// with a sound and an explosion effect (it hurts nobody and records no noise), then stays five
// seconds while the effect plays.

#include "characters/combat/FXExplosion.h"
#include "characters/combat/ThrownGrenade.h"
#include "core/entity/EntityType.h"

#include <memory>

class CGrenadeExplosion : public CThrownGrenade
{
public:
    DECLARE_ENTITY_TYPE();

    CGrenadeExplosion();
    ~CGrenadeExplosion() override;

    void Update() override;
    void Draw() override;
    void Precache() override;

    /// The blast: sound and effect at the body, then the body goes and the second fuse starts.
    void Explode() override;
    /// Creates the body (a six-sided convex polygon, metal to bullets) and lights the 3 s fuse. A
    /// placement or velocity that is not a finite number is refused (logged) and nothing is thrown.
    void Launch(const CVec2& position, const CVec2& velocity) override;

    CFXExplosion& GetExplosion() { return *explosion; }

    std::unique_ptr<CFXExplosion> explosion;
    CSound* explodeSound = nullptr;
};
