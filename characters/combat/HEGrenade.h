#pragma once
// "grenade_he": the high-explosive grenade; its projectile is the entity "grenade_exp".

#include "characters/combat/GrenadeWeapon.h"

class CHEGrenade : public CGrenadeWeapon
{
public:
    CHEGrenade();

    CEntity* SpawnProjectile() override;
};
