#pragma once
// "wpequip": an order placed in a map that gives the player a weapon of a kind in a slot as soon as a
// player exists, and then removes itself. It draws nothing and saves nothing of its own.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>

class CWeaponEquip : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CWeaponEquip();

    /// Hands the order to the first "player" and removes itself; waits while there is none. An empty
    /// name, or a slot above 4, removes it without a weapon (the slot logged).
    void Update() override;
    /// "ammo" and "slot" (decimal integers; slot is the index 0 to 4), "name" (the kind, at most 31
    /// characters kept).
    void SetParams(EntityParamMap* params) override;

    int32_t ammo = 0;
    uint32_t slot = 0;
    char weaponName[32] = {};
};
