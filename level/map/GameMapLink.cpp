// The characters' and the combat code's link to the running level: the first entity of type
// "game_map".
#include "level/map/GameMapLink.h"

#include "core/app/GameApp.h"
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

int32_t GetMissionState()
{
    const CGameMap* map = FindGameMap();
    return map ? map->GetMissionState() : kMissionRunning;
}

void FailMission()
{
    // The map's own failure: its music, its fade and then its end action. Only a running mission
    // fails; one that ended stays as it ended.
    if (CGameMap* map = FindGameMap())
    {
        map->MissionFailed();
    }
}

float GetMapZoom()
{
    return g_CameraZoom;
}

void SetMapZoom(float zoom)
{
    g_CameraZoom = zoom;
}

float GetFrameInterpolation()
{
    return g_InterpolationFactor;
}
