// The combat code's link to the running level. No "game_map" entity type exists in this build yet,
// so every query answers as for no level; the three functions call the game map once it is built.
#include "characters/combat/GameMapLink.h"

CColorF SpriteLightAt(const CVec2& /*point*/)
{
    return CColorF(1.0f, 1.0f, 1.0f, 1.0f);
}

void AddToGameMapList(CEntity* /*entity*/) {}

bool RemoveFromGameMapList(CEntity* /*entity*/)
{
    return false;
}
