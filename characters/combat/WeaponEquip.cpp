// "wpequip": the order that hands the player a weapon.
#include "characters/combat/WeaponEquip.h"

#include "characters/combat/WeaponSlots.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "level/map/GameMapLink.h"
#include "platform/StringUtil.h"

#include <cstring>

REGISTER_ENTITY_TYPE(CWeaponEquip, "wpequip")

namespace
{
constexpr uint32_t kLastSlotIndex = 4;

// This is null for a null entity, or for an entity that does not implement IWeaponSlots.
IWeaponSlots* AsWeaponSlots(CEntity* entity)
{
    return dynamic_cast<IWeaponSlots*>(entity);
}
} // namespace

CWeaponEquip::CWeaponEquip()
{
    m_updateOrder = 0;
    m_drawOrder = 0;
}

void CWeaponEquip::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    if (const auto it = params->find("ammo"); it != params->end())
    {
        ammo = ParseInt(it->second);
    }
    if (const auto it = params->find("slot"); it != params->end())
    {
        // A negative value wraps around: "-1" becomes 4294967295, which Update then refuses as
        // beyond slot 4.
        slot = static_cast<uint32_t>(ParseInt(it->second));
    }
    if (const auto it = params->find("name"); it != params->end())
    {
        std::memset(weaponName, 0, sizeof(weaponName));
        // The memset and the size-1 limit keep a terminator; a longer name is cut to its first 31
        // characters.
        std::strncpy(weaponName, it->second.c_str(), sizeof(weaponName) - 1);
    }
}

void CWeaponEquip::Update()
{
    // An order with no kind is dropped without a search for the player.
    if (weaponName[0] == '\0')
    {
        m_removePending = true;
        return;
    }
    IWeaponSlots* player = g_EntityManager ? AsWeaponSlots(g_EntityManager->FindByType("player")) : nullptr;
    if (!player)
    {
        return; // the order waits for a player
    }
    if (slot > kLastSlotIndex)
    {
        // Five slots: an index beyond them is refused.
        LogPrintf("CWeaponEquip: slot %u of %s is beyond the five slots\n", slot, weaponName);
    }
    else
    {
        player->EquipWeaponSlot(static_cast<int32_t>(slot), weaponName, ammo);
    }
    // This runs on both branches, so an order whose slot was refused is removed just as a
    // fulfilled one is, and is not tried again.
    m_removePending = true;
    RemoveFromGameMapList(this);
}
