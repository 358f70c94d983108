// The three weapon kinds, registered from this one file so that their order in the definition table
// (0 "pistol", 1 "pistol_s", 2 "grenade_he") never depends on the link order.
#include "characters/combat/HEGrenade.h"
#include "characters/combat/Pistol.h"
#include "characters/combat/SilencedPistol.h"
#include "characters/combat/WeaponDef.h"

namespace
{
int32_t s_pistolIndex = -1;
int32_t s_silencedPistolIndex = -1;
int32_t s_grenadeIndex = -1;

template <class Weapon> std::unique_ptr<CWeapon> CreateWeaponOfKind(int32_t index)
{
    std::unique_ptr<CWeapon> weapon = std::make_unique<Weapon>();
    weapon->definition = index >= 0 ? &g_WeaponDefs[index] : nullptr;
    return weapon;
}

std::unique_ptr<CWeapon> CreateWeapon_pistol()
{
    return CreateWeaponOfKind<CPistol>(s_pistolIndex);
}

std::unique_ptr<CWeapon> CreateWeapon_pistol_s()
{
    return CreateWeaponOfKind<CSilencedPistol>(s_silencedPistolIndex);
}

std::unique_ptr<CWeapon> CreateWeapon_grenade_he()
{
    return CreateWeaponOfKind<CHEGrenade>(s_grenadeIndex);
}

int32_t RegisterWeapon_pistol()
{
    return s_pistolIndex = AddWeaponDef("pistol", &CreateWeapon_pistol, CVec2(5.0f, 3.0f),
                                        L"textures/weapons/sm_pistol.png", "$W_PISTOL", kWeaponClassFirearm);
}

int32_t RegisterWeapon_pistol_s()
{
    return s_silencedPistolIndex =
               AddWeaponDef("pistol_s", &CreateWeapon_pistol_s, CVec2(7.0f, 3.0f), L"textures/weapons/sm_pistol_s.png",
                            "$W_PISTOL_S", kWeaponClassFirearm);
}

int32_t RegisterWeapon_grenade_he()
{
    return s_grenadeIndex = AddWeaponDef("grenade_he", &CreateWeapon_grenade_he, CVec2(5.0f, 5.0f),
                                         L"textures/weapons/grenade.png", "$HE_GRENADE", kWeaponClassGrenade);
}

// Static initialisers of one file run in their order of definition.
const int32_t s_registeredPistol = RegisterWeapon_pistol();
const int32_t s_registeredSilencedPistol = RegisterWeapon_pistol_s();
const int32_t s_registeredGrenade = RegisterWeapon_grenade_he();
} // namespace
