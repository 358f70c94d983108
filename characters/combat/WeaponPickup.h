#pragma once
// "weapon": a weapon lying in the level. Placed in a map or dropped, it falls and slides with a small
// collision response of its own, draws its kind's icon, and is taken by the player: as a new weapon, or
// as ammunition for a weapon of the same kind. Positions in world pixels, velocities in pixels per
// second.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "geometry/Vec2.h"

#include <cstdint>
#include <memory>

class CResource;
class CWeapon;

/// Shapes one step of a pickup looks at, at most.
constexpr int32_t kPickupQueryShapes = 32;

/// Bytes of a pickup's saved record.
constexpr size_t kPickupRecordSize = 60;

class CWeaponPickup : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Update order 0, draw order 1.
    CWeaponPickup();
    ~CWeaponPickup() override;

    /// Falls under gravity and rests on the polygons it meets (not on characters, flesh or grenades).
    void Update() override;
    /// The icon between the last two placements, mirrored when dir is 0; unlit.
    void Draw() override;
    /// "pos_x", "pos_y", "vel_x", "vel_y" (decimal numbers), "ammo", "fall", "dir" (decimal
    /// integers) and "wpname" (the kind). A coordinate that is not a finite number is refused (logged).
    void SetParams(EntityParamMap* params) override;
    /// The 60-byte record: the kind's name field, ammo, fall, dir, position, velocity.
    void Save(CSaveStream* stream) override;
    /// Reads the record (the name gets a terminator), looks the kind up and joins the running game
    /// map's entity list. A record with a value that is not finite is refused (logged, stream failed).
    void Load(CSaveStream* stream) override;
    /// Reads a saved record as Load does; false when Load would refuse it.
    static bool CheckSavedRecord(CSaveStream* stream);

    /// Takes the kind of that name (at most 31 characters kept) with its icon and size. An unknown
    /// kind is logged and keeps the old icon.
    void SetWeapon(const char* name);

    /// For a weapon of the pickup's kind: the weapon takes what fits of the ammunition and the pickup
    /// keeps the rest; 2 when nothing is left, 1 when some is. 0 (nothing changes) for another kind.
    int32_t GiveAmmoTo(CWeapon& weapon);

    /// A new weapon of the kind with the ammunition (what does not fit is lost) and the owner, or null
    /// for an unknown kind. The caller owns it; the pickup is unchanged.
    std::unique_ptr<CWeapon> TakeWeapon(CEntity* owner) const;

    CVec2 position;
    CVec2 velocity;
    int32_t ammo = 0;
    int32_t fall = 1; ///< 0 clears the velocity at every update
    int32_t dir = 0;  ///< 0 draws the icon mirrored
    char weaponName[32] = {};
    CResource* icon = nullptr;
    CVec2 size; ///< half extents of the drawn icon, pixels
    CVec2 previousPosition;

private:
    /// Looks the kind up by the stored name; false (logged) for an unknown kind.
    bool LookUpKind();
};
