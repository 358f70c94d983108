// The firearm base: ammunition bookkeeping and the bullet pool.
#include "characters/combat/Gun.h"

#include <algorithm>

namespace
{
constexpr int32_t kGunPoolSize = 9;
}

CGun::CGun()
    : bulletPool(std::make_unique<CBulletPool>(L"textures/weapons/bullet.png", kGunPoolSize, kBulletKindFirearm))
{
}

CGun::~CGun() = default;

int32_t CGun::AddAmmo(int32_t amount)
{
    // Maps and saves can carry a negative amount: nothing to add.
    if (amount <= 0)
    {
        return 0;
    }
    const int32_t toClip = std::clamp(clipSize - clipAmmo, 0, amount);
    clipAmmo += toClip;
    amount -= toClip;
    const int32_t toSpare = std::clamp(maxSpareAmmo - spareAmmo, 0, amount);
    spareAmmo += toSpare;
    return amount - toSpare;
}

void CGun::SetTotalAmmo(int32_t total)
{
    total = std::max(total, 0);
    clipAmmo = std::min(total, clipSize);
    spareAmmo = std::min(total - clipAmmo, maxSpareAmmo);
}
