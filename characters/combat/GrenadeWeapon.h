#pragma once
// A grenade held as a weapon: Fire pulls the pin and starts holding, ReleaseTrigger throws with a
// power that grows with the time the trigger was held. The kind decides what is thrown.

#include "characters/combat/Weapon.h"

class CEntity;
class CResource;
class CSound;

class CGrenadeWeapon : public CWeapon
{
public:
    CGrenadeWeapon();
    ~CGrenadeWeapon() override;

    /// Pulls the pin when a grenade is left.
    void Fire() override;
    /// Throws after a hold of at least 0.1 s: from the release point along the aim at
    /// min(heldSeconds, 1) x 50 pixels per second. A projectile that cannot be made keeps the grenade.
    void ReleaseTrigger(float heldSeconds) override;

    int32_t Reload() override { return 0; }

    /// Adds up to maxGrenades; answers what did not fit.
    int32_t AddAmmo(int32_t amount) override;

    int32_t GetTotalAmmo() override { return grenadeCount; }

    void Update() override;
    /// The grenade in hand, 5 x 5 pixels, while one is left.
    void Draw() override;

    int32_t IsUsable() override { return grenadeCount; }

    /// The throw power while holding: min(1, heldTime); else 0.
    float GetRecoil() override;

    float GetReloadProgress() override { return -1.0f; }

    void SetTotalAmmo(int32_t total) override;

    /// Creates the thrown entity, or null when none can be made now.
    virtual CEntity* SpawnProjectile() = 0;
    /// Makes the sprite loaded.
    virtual void Precache();

    int32_t grenadeCount = 1;
    int32_t maxGrenades = 10;
    uint32_t holding = 0; ///< the pin is pulled and the trigger held
    float heldTime = 0.0f;
    CResource* texture = nullptr; ///< the grenade in hand, loaded by the kind
    CSound* pullSound = nullptr;
    CSound* throwSound = nullptr;
};
