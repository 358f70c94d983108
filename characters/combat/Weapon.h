#pragma once
// The weapon interface. A weapon is not an entity: the character holding it owns it, sets its grip,
// aim and facing every step, triggers it, updates it and draws it from its own update and draw.
// Positions are world pixels (y down); bullets and bodies work in metres.

#include "geometry/Vec2.h"

#include <cstdint>

class CEntity;
class CResource;
class CSoundEvents;
struct SWeaponDef;

class CWeapon
{
public:
    CWeapon();
    CWeapon(const CWeapon&) = delete;
    CWeapon& operator=(const CWeapon&) = delete;

    // The operations in slot order.
    virtual ~CWeapon();
    /// Trigger pressed: firearms shoot one bullet, grenade weapons pull the pin.
    virtual void Fire() = 0;
    /// Trigger released after heldSeconds: grenade weapons throw.
    virtual void ReleaseTrigger(float heldSeconds) = 0;
    /// Starts a reload; 1 when one started.
    virtual int32_t Reload() = 0;
    /// Adds ammunition and answers the amount that did not fit; 0 or less adds nothing and answers 0.
    virtual int32_t AddAmmo(int32_t amount) = 0;
    virtual int32_t GetTotalAmmo() = 0;
    /// One fixed step; the base step keeps the position for interpolated drawing.
    virtual void Update();
    /// Draws the weapon (and what it shot) in world coordinates.
    virtual void Draw() = 0;

    virtual void NoOp1() {}

    virtual void NoOp2() {}

    virtual int32_t IsUsable() { return 1; }

    /// Pistols: the kick of the last shot; grenade weapons: the throw power while holding.
    virtual float GetRecoil() { return 0.0f; }

    /// Firearms: 1 only while none of the weapon's bullets is in flight.
    virtual int32_t IsIdle() { return 1; }

    /// 0..1 while a reload runs, else -1.
    virtual float GetReloadProgress() { return -1.0f; }

    /// The four ammunition values; -1 for a kind without a clip.
    virtual int32_t GetClipAmmo() { return -1; }

    virtual int32_t GetClipSize() { return -1; }

    virtual int32_t GetSpareAmmo() { return -1; }

    virtual int32_t GetMaxSpareAmmo() { return -1; }

    /// Sets the ammunition to exactly total, within the kind's capacities (a restored weapon gets its
    /// saved rounds; a new grenade weapon its count without the first grenade on top).
    virtual void SetTotalAmmo(int32_t total) = 0;

    /// The point at the offset from the grip: offset.x along the aim, offset.y across it, mirrored with
    /// the facing (pixels). Defined for any aim, also a zero one.
    CVec2 PointAtOffset(const CVec2& offset) const;

    /// The muzzle (firearms) or release point (grenade weapons): PointAtOffset(spriteOffset + muzzleOffset).
    CVec2 GetMuzzlePoint() const;

    /// The noise-event service of the running level, looked up again (it changes with the level).
    CSoundEvents* FindSoundEvents();

    const SWeaponDef* definition = nullptr; ///< the kind; set by the factory
    CEntity* owner = nullptr;               ///< the character holding the weapon; set by the holder
    CVec2 position;                         ///< grip point, pixels; set by the holder every step
    CVec2 previousPosition;                 ///< position at the last Update
    CVec2 aim{1.0f, 0.0f};                  ///< aim direction, expected of unit length
    CVec2 spriteOffset;                     ///< sprite centre from the grip: along the aim, across it
    uint32_t facingRight = 0;               ///< 1 when the holder faces +x
    CVec2 muzzleOffset;                     ///< added to spriteOffset: the muzzle or release point
    CSoundEvents* soundEvents = nullptr;    ///< the first "_ssys" entity at the last look-up

protected:
    /// Draws a sprite as a fan of two triangles centred at centre, halfLength along the normalised aim
    /// and halfWidth across it, u from the back (0) to the front (1), v flipped with the facing, tinted
    /// with the level light at lightPoint.
    void DrawSprite(CResource* texture, const CVec2& centre, float halfLength, float halfWidth,
                    const CVec2& lightPoint) const;

    /// previousPosition blended toward position by the frame's interpolation factor.
    CVec2 InterpolatedPosition() const;

    /// grip + scale x (spriteOffset.x along the normalised aim + spriteOffset.y across it, mirrored
    /// with the facing): where the sprite is drawn.
    CVec2 SpriteCentre(const CVec2& grip, float scale) const;
};
