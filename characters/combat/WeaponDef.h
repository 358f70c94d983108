#pragma once
// The weapon kinds: one static table of definitions, filled by static initialisers before main, that
// pickups, the player and the enemy search by name to create weapons through the kind's factory.

#include "geometry/Vec2.h"

#include <cstdint>
#include <memory>

class CWeapon;

/// Class flags of a kind.
constexpr uint32_t kWeaponClassFirearm = 0x1000000;
constexpr uint32_t kWeaponClassGrenade = 0x2000000;

/// Room of the definition table.
constexpr int32_t kMaxWeaponDefs = 4;

using WeaponFactory = std::unique_ptr<CWeapon> (*)();

/// One weapon kind; filled once at start-up, never changed.
struct SWeaponDef
{
    char name[32];         ///< kind name, the key of FindWeaponDef
    WeaponFactory factory; ///< a new weapon of the kind with its definition set; the caller owns it
    CVec2 size;            ///< half extents in pixels of the icon a pickup draws
    wchar_t iconPath[260]; ///< texture of the icon
    char textKey[32];      ///< localised name of the kind (a "$" key)
    uint32_t classFlags;   ///< kWeaponClassFirearm or kWeaponClassGrenade
};

/// The table, filled from the front; zero before the first registration.
extern constinit SWeaponDef g_WeaponDefs[kMaxWeaponDefs];
extern constinit int32_t g_WeaponDefCount;

/// Copies the definition into the next free entry and answers its index. A table that is full, or
/// texts that do not fit their fields, refuse it: logged, -1. Only static registrations call it.
int32_t AddWeaponDef(const char* name, WeaponFactory factory, const CVec2& size, const wchar_t* iconPath,
                     const char* textKey, uint32_t classFlags);

/// The first registered definition whose name equals name exactly (case-sensitive), or null.
const SWeaponDef* FindWeaponDef(const char* name);
