#pragma once
// What the player offers the combat code (the entity of type "player" implements it): a weapon of a
// kind put into one of its five slots. The combat code finds the player by type name and reaches it
// only through this interface.

#include <cstdint>

class IWeaponSlots
{
public:
    /// A weapon of the named kind with the ammunition into the slot at index (0 to 4), replacing what
    /// was there. An unknown kind or another index changes nothing.
    virtual void EquipWeaponSlot(int32_t index, const char* weaponName, int32_t ammo) = 0;

protected:
    ~IWeaponSlots() = default;
};
