// The combat code's link to the running level. No "game_map" entity type exists in this build yet,
// so every query answers as for no level; the three functions call the game map once it is built.
#include "characters/combat/GameMapLink.h"

#include "core/app/GameApp.h"

CColorF SpriteLightAt(const CVec2& /*point*/)
{
    return CColorF(1.0f, 1.0f, 1.0f, 1.0f);
}

void AddToGameMapList(CEntity* /*entity*/) {}

bool RemoveFromGameMapList(CEntity* /*entity*/)
{
    return false;
}

namespace
{
float s_mapZoom = 0.75f;
} // namespace

int32_t GetMissionState()
{
    return kMissionRunning;
}

void FailMission() {}

float GetMapZoom()
{
    return s_mapZoom;
}

void SetMapZoom(float zoom)
{
    s_mapZoom = zoom;
}

float GetFrameInterpolation()
{
    return g_InterpolationFactor;
}
