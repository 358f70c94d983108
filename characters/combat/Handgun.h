#pragma once
// What the two pistols share: sprite, sounds, fire and reload timers, firing, reloading and drawing.
// The kinds differ only in the values of SHandgunKind.

#include "characters/combat/FXMuzzleFlash.h"
#include "characters/combat/Gun.h"

#include <memory>

class CResource;
class CSound;

/// The values that make a pistol kind.
struct SHandgunKind
{
    int32_t clipSize;
    int32_t maxSpareAmmo;
    CVec2 spriteOffset;
    CVec2 muzzleOffset;
    const wchar_t* spritePath;
    float spriteHalfLength; ///< pixels along the aim (the half width is 5)
    const wchar_t* shotSoundPath;
    bool positionalSounds; ///< the reload, release and click sounds are placed in the world
    float bulletSpeed;     ///< metres per second
    float impulseFactor;
    float fireDelay;   ///< seconds after a shot
    float noiseRadius; ///< pixels
    bool muzzleFlash;
};

class CHandgun : public CGun
{
public:
    ~CHandgun() override;

    /// Shoots one bullet from the muzzle along the aim, unless the weapon is waiting; an empty clip
    /// clicks. A shot abandons a running reload when the clip has rounds.
    void Fire() override;

    void ReleaseTrigger(float /*heldSeconds*/) override {}

    /// Starts a 1 s reload (1), or with no spare rounds a short pause (0).
    int32_t Reload() override;
    void Update() override;
    void Draw() override;
    /// The kick of the last shot: max(0, fireTimer - step) x 5; 0 after a dry click.
    float GetRecoil() override;
    float GetReloadProgress() override;

    CResource* texture = nullptr;
    CSound* shotSound = nullptr;
    CSound* reloadSound = nullptr;
    CSound* releaseSound = nullptr;
    CSound* clickSound = nullptr;
    float fireTimer = 0.0f;                      ///< seconds until the next shot is allowed
    float reloadTimer = 0.0f;                    ///< seconds until the running reload (or the dry pause) ends
    std::unique_ptr<CFXMuzzleFlash> muzzleFlash; ///< null for a kind without a flash

    const SHandgunKind& GetKind() const { return m_kind; }

protected:
    explicit CHandgun(const SHandgunKind& kind);

private:
    SHandgunKind m_kind;
};
