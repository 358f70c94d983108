// Holding and throwing grenades.
#include "characters/combat/GrenadeWeapon.h"

#include "characters/combat/ThrownGrenade.h"
#include "core/app/GameApp.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"

#include <algorithm>

namespace
{
constexpr float kMinimumHold = 0.1f;
constexpr float kThrowSpeed = 50.0f;     // pixels per second at full power
// Passed to SpriteCentre in Draw to place the hand sprite relative to the grip.
constexpr float kHandSpriteScale = 2.5f; // the sprite is drawn at 2.5 times the offset
// Half of the 5 x 5 pixel sprite, used for both its length and its width.
constexpr float kHandSpriteHalf = 2.5f;
} // namespace

CGrenadeWeapon::CGrenadeWeapon()
{
    spriteOffset = CVec2(4.5f, -0.4f);
    muzzleOffset = CVec2(0.0f, 0.0f);
    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(L"sound/weapons/grenade_pull.wav", false, &pullSound, false, kSoundCategoryEffect);
        g_SoundSystem->LoadSound(L"sound/weapons/grenade_throw.wav", false, &throwSound, false, kSoundCategoryEffect);
    }
}

CGrenadeWeapon::~CGrenadeWeapon()
{
    if (g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&pullSound);
        g_SoundSystem->UnloadSound(&throwSound);
    }
    if (g_Renderer && texture)
    {
        g_Renderer->ReleaseResource(texture);
    }
}

void CGrenadeWeapon::Fire()
{
    // With no grenade left nothing starts, so ReleaseTrigger finds holding at 0 and throws
    // nothing.
    if (grenadeCount == 0)
    {
        return;
    }
    // Each pull starts the hold time again from zero.
    heldTime = 0.0f;
    holding = 1;
    if (pullSound)
    {
        pullSound->Play();
    }
}

void CGrenadeWeapon::ReleaseTrigger(float heldSeconds)
{
    // The negated comparison also turns away a NaN hold. A release shorter than 0.1 s leaves
    // holding set.
    if (!holding || !(heldSeconds >= kMinimumHold))
    {
        return;
    }
    // While a saved game loads no entity can be made: the grenade stays in the hand.
    auto* projectile = dynamic_cast<CThrownGrenade*>(SpawnProjectile());
    if (!projectile)
    {
        // holding and grenadeCount stay as they were, so a later release can try the throw again.
        return;
    }
    holding = 0;
    if (throwSound)
    {
        throwSound->Play();
    }
    const CVec2 release = GetMuzzlePoint();
    // Power is capped at one second. A 0.4 s hold gives 0.4 x 50 = 20 pixels per second, and any
    // hold of 1 s or more gives 50.
    const float power = std::min(heldSeconds, 1.0f);
    projectile->Launch(release, aim.Normalized() * (power * kThrowSpeed));
    --grenadeCount;
}

int32_t CGrenadeWeapon::AddAmmo(int32_t amount)
{
    if (amount <= 0)
    {
        return 0;
    }
    // The lower bound 0 covers a count already above maxGrenades. With max 10, count 7 and amount
    // 5, 3 are added and 2 are answered back.
    const int32_t added = std::clamp(maxGrenades - grenadeCount, 0, amount);
    grenadeCount += added;
    return amount - added;
}

void CGrenadeWeapon::SetTotalAmmo(int32_t total)
{
    // Negative totals become 0 and totals above maxGrenades become maxGrenades.
    grenadeCount = std::clamp(total, 0, maxGrenades);
}

void CGrenadeWeapon::Update()
{
    CWeapon::Update();
    if (holding)
    {
        // The weapon's own hold clock, used by GetRecoil; ReleaseTrigger uses the time it is given
        // instead.
        heldTime += g_DeltaTime;
    }
}

void CGrenadeWeapon::Draw()
{
    if (grenadeCount <= 0)
    {
        return;
    }
    const CVec2 grip = InterpolatedPosition();
    DrawSprite(texture, SpriteCentre(grip, kHandSpriteScale), kHandSpriteHalf, kHandSpriteHalf, grip);
}

float CGrenadeWeapon::GetRecoil()
{
    // This rises from 0 to 1 over the first second of holding.
    return holding ? std::min(1.0f, heldTime) : 0.0f;
}

void CGrenadeWeapon::Precache()
{
    if (texture)
    {
        texture->EnsureLoaded(1);
    }
}
