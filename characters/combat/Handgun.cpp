// Firing, reloading, stepping and drawing of the pistols.
#include "characters/combat/Handgun.h"

#include "characters/combat/SoundEvents.h"
#include "core/app/FloatText.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityType.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"

#include <algorithm>

#include <cstring>

namespace
{
constexpr float kBulletLife = 1.0f;
constexpr float kClickDelay = 0.15f;
constexpr float kReloadTime = 1.0f;
constexpr float kDryReloadPause = 0.15f;
constexpr float kShotNoiseTime = 0.5f;
constexpr float kSpriteHalfWidth = 5.0f;

// Returns null when there is no sound system; every caller checks for null before playing.
CSound* LoadEffectSound(const wchar_t* path, bool positional)
{
    CSound* sound = nullptr;
    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(path, false, &sound, positional, kSoundCategoryEffect);
    }
    return sound;
}

void PlaySound(CSound* sound)
{
    if (sound)
    {
        sound->Play();
    }
}

// The pointer is taken by reference and always cleared, so the destructor leaves no pointer
// behind.
void UnloadSound(CSound*& sound)
{
    if (g_SoundSystem && sound)
    {
        g_SoundSystem->UnloadSound(&sound);
    }
    sound = nullptr;
}

bool IsPlayer(const CEntity* entity)
{
    // An owner counts as the player only when its type's registered name is exactly "player".
    return entity && entity->m_type && std::strcmp(entity->m_type->m_name, "player") == 0;
}
} // namespace

CHandgun::CHandgun(const SHandgunKind& kind) : m_kind(kind)
{
    // The kind's values are copied into the CGun fields that AddAmmo, SetTotalAmmo and Reload
    // read.
    clipSize = kind.clipSize;
    maxSpareAmmo = kind.maxSpareAmmo;
    spriteOffset = kind.spriteOffset;
    muzzleOffset = kind.muzzleOffset;
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(kind.spritePath, texture);
    }
    // The shot sound is always positional, while the other three sounds follow
    // kind.positionalSounds.
    shotSound = LoadEffectSound(kind.shotSoundPath, true);
    reloadSound = LoadEffectSound(L"sound/weapons/pistol_reload.wav", kind.positionalSounds);
    releaseSound = LoadEffectSound(L"sound/weapons/gun_crel.wav", kind.positionalSounds);
    clickSound = LoadEffectSound(L"sound/weapons/gun_click.wav", kind.positionalSounds);
    if (kind.muzzleFlash)
    {
        muzzleFlash = std::make_unique<CFXMuzzleFlash>();
    }
}

CHandgun::~CHandgun()
{
    // The flash and the bullet pool are released before the texture and the sounds.
    muzzleFlash.reset();
    bulletPool.reset();
    if (g_Renderer && texture)
    {
        g_Renderer->ReleaseResource(texture);
    }
    UnloadSound(shotSound);
    UnloadSound(reloadSound);
    UnloadSound(releaseSound);
    UnloadSound(clickSound);
}

void CHandgun::Fire()
{
    // During a reload or a dry pause, a shot is refused while the clip is empty. Otherwise the
    // shot cancels the reload: no rounds move, and reloading is cleared.
    if (reloadTimer > 0.0f)
    {
        if (clipAmmo == 0)
        {
            return;
        }
        reloadTimer = 0.0f;
        reloading = 0;
    }
    if (fireTimer > 0.0f)
    {
        return;
    }
    // A dry trigger plays the click, blocks the trigger for 0.15 s and marks emptyClick, so
    // GetRecoil answers 0.
    if (clipAmmo == 0)
    {
        PlaySound(clickSound);
        fireTimer = kClickDelay;
        emptyClick = 1;
        return;
    }
    emptyClick = 0;
    const CVec2 muzzle = GetMuzzlePoint();
    bulletPool->Spawn(muzzle * 0.05f, aim * m_kind.bulletSpeed, kBulletLife, owner, m_kind.impulseFactor);
    if (CSoundEvents* noises = FindSoundEvents())
    {
        // The noise kind says whether the player fired. It is centred on the muzzle for half a
        // second with the kind's radius.
        noises->Emit(IsPlayer(owner) ? kNoiseShotByPlayer : kNoiseShotByOther, muzzle.x, muzzle.y, m_kind.noiseRadius,
                     kShotNoiseTime);
    }
    --clipAmmo;
    if (shotSound)
    {
        // Stopped first, so a quick second shot restarts the sound from the start at the weapon's
        // position.
        shotSound->Stop();
        shotSound->SetPosition(position.x, position.y);
        shotSound->Play();
    }
    fireTimer = m_kind.fireDelay;
    if (muzzleFlash)
    {
        // The flash flies along the raw aim.
        const std::string text = "##x#" + FloatToString(muzzle.x) + "#y#" + FloatToString(muzzle.y) + "#nx#" +
                                 FloatToString(aim.x) + "#ny#" + FloatToString(aim.y) + "##";
        EntityParamMap params;
        DecodeEntityParams(text, params);
        muzzleFlash->CreateInstance(params);
    }
}

int32_t CHandgun::Reload()
{
    // Returns 0 during a reload or a dry pause, before the next shot is allowed, or when the clip
    // is already full.
    if (reloadTimer > 0.0f || fireTimer > 0.0f || clipAmmo >= clipSize)
    {
        return 0;
    }
    if (spareAmmo <= 0)
    {
        // With no spare rounds, a 0.15 s pause and the release sound replace a reload. reloading
        // stays 0, so Update moves nothing.
        reloadTimer = kDryReloadPause;
        PlaySound(releaseSound);
        return 0;
    }
    reloading = 1;
    reloadTimer = kReloadTime;
    PlaySound(reloadSound);
    return 1;
}

void CHandgun::Update()
{
    if (fireTimer > 0.0f)
    {
        // Timers may go below zero by up to one step; every check compares with zero.
        fireTimer -= g_DeltaTime;
    }
    if (reloadTimer > 0.0f)
    {
        reloadTimer -= g_DeltaTime;
    }
    // Rounds move in the step where the timer crosses zero. With a clip of 7 holding 2 and 3
    // spare, 3 rounds move: the clip holds 5, and 0 stay spare.
    if (reloadTimer <= 0.0f && reloading)
    {
        const int32_t moved = std::max(0, std::min(clipSize - clipAmmo, spareAmmo));
        clipAmmo += moved;
        spareAmmo -= moved;
        reloading = 0;
    }
    if (muzzleFlash)
    {
        muzzleFlash->Update();
    }
    CWeapon::Update();
    bulletPool->Update();
}

void CHandgun::Draw()
{
    // Bullets are drawn first and the flash last, around the pistol sprite.
    bulletPool->Draw();
    const CVec2 grip = InterpolatedPosition();
    DrawSprite(texture, SpriteCentre(grip, 1.0f), m_kind.spriteHalfLength, kSpriteHalfWidth, grip);
    if (muzzleFlash)
    {
        muzzleFlash->Draw();
    }
}

float CHandgun::GetRecoil()
{
    if (emptyClick)
    {
        return 0.0f;
    }
    // Example: a fire delay timer at 0.2 s with a 0.02 s step gives (0.2 - 0.02) x 5 = 0.9, and
    // the value falls to 0 as the timer runs out.
    return std::max(0.0f, fireTimer - g_DeltaTime) * 5.0f;
}

float CHandgun::GetReloadProgress()
{
    // With the 1 s reload this climbs from 0 to 1. A dry pause has reloading at 0 and answers -1.
    return reloading ? 1.0f - reloadTimer : -1.0f;
}
