#pragma once
// The firearm base: a clip, spare rounds and the weapon's own bullet pool.

#include "characters/combat/BulletPool.h"
#include "characters/combat/Weapon.h"

#include <memory>

class CGun : public CWeapon
{
public:
    CGun();
    ~CGun() override;

    /// Fills the clip first, then the spare rounds; answers what did not fit.
    int32_t AddAmmo(int32_t amount) override;

    int32_t GetTotalAmmo() override { return clipAmmo + spareAmmo; }

    /// 1 while none of its bullets is in flight.
    int32_t IsIdle() override { return bulletPool->GetLiveCount() == 0 ? 1 : 0; }

    int32_t GetClipAmmo() override { return clipAmmo; }

    int32_t GetClipSize() override { return clipSize; }

    int32_t GetSpareAmmo() override { return spareAmmo; }

    int32_t GetMaxSpareAmmo() override { return maxSpareAmmo; }

    /// The clip filled first, the rest spare, each within its capacity.
    void SetTotalAmmo(int32_t total) override;

    int32_t clipAmmo = 0;
    int32_t clipSize = 0;
    int32_t spareAmmo = 0;
    int32_t maxSpareAmmo = 0;
    uint32_t reloading = 0;  ///< a reload runs and fills the clip when its timer runs out
    uint32_t emptyClick = 0; ///< the last trigger pull found the clip empty
    /// 9 records, firearm kind, "textures/weapons/bullet.png".
    std::unique_ptr<CBulletPool> bulletPool;
};
