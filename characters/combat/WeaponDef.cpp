// The weapon definition table and its search.
#include "characters/combat/WeaponDef.h"

#include "core/app/Log.h"

#include <cstring>
#include <cwchar>

// Constant initialisation (constinit) has the table and count zeroed before any dynamic
// initialiser runs, so a registration made from another file's static initialiser always finds a
// valid empty table.
constinit SWeaponDef g_WeaponDefs[kMaxWeaponDefs] = {};
constinit int32_t g_WeaponDefCount = 0;

int32_t AddWeaponDef(const char* name, WeaponFactory factory, const CVec2& size, const wchar_t* iconPath,
                     const char* textKey, uint32_t classFlags)
{
    if (g_WeaponDefCount >= kMaxWeaponDefs)
    {
        // The table has a fixed size; a further kind would be written past its end.
        LogPrintf("Weapon definition table full: \"%s\" not registered\n", name ? name : "");
        return -1;
    }
    // Each limit leaves room for the terminator, so a 32-character name is refused because name
    // holds only 31 characters plus '\0'; the icon path is measured in wide characters against
    // 260.
    if (!name || !iconPath || !textKey || std::strlen(name) >= sizeof(SWeaponDef::name) ||
        std::wcslen(iconPath) >= sizeof(SWeaponDef::iconPath) / sizeof(wchar_t) ||
        std::strlen(textKey) >= sizeof(SWeaponDef::textKey))
    {
        LogPrintf("Weapon definition \"%s\" refused: a text is too long\n", name ? name : "");
        return -1;
    }
    SWeaponDef& def = g_WeaponDefs[g_WeaponDefCount];
    // strcpy writes only up to the terminator, so the entry is cleared first and the bytes after
    // each text stay zero.
    def = SWeaponDef{};
    std::strcpy(def.name, name);
    def.factory = factory;
    def.size = size;
    std::wcscpy(def.iconPath, iconPath);
    std::strcpy(def.textKey, textKey);
    def.classFlags = classFlags;
    // The post-increment answers the index just filled: the first registration returns 0 and
    // leaves the count at 1.
    return g_WeaponDefCount++;
}

const SWeaponDef* FindWeaponDef(const char* name)
{
    if (!name)
    {
        return nullptr;
    }
    // Only the filled entries are searched; if two kinds share a name, the one registered first is
    // found.
    for (int32_t i = 0; i < g_WeaponDefCount; ++i)
    {
        if (std::strcmp(g_WeaponDefs[i].name, name) == 0)
        {
            return &g_WeaponDefs[i];
        }
    }
    return nullptr;
}
