// The combat code's link to the running level: the first entity of type "game_map".
#include "characters/combat/GameMapLink.h"

#include "level/map/GameMap.h"

CColorF SpriteLightAt(const CVec2& point)
{
    return GetLightAt(FindGameMap(), point);
}

void AddToGameMapList(CEntity* entity)
{
    if (CGameMap* map = FindGameMap())
    {
        map->AddEntity(entity);
    }
}

bool RemoveFromGameMapList(CEntity* entity)
{
    CGameMap* map = FindGameMap();
    return map && map->RemoveEntity(entity);
}
