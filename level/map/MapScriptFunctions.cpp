// Script functions through which a level script steers the running level and the campaign: change
// the map, replace the level's music, save the game, end the mission or leave it, and read position
// nodes. Each acts on the first "game_map"; none raises a Lua error: a wrong call is logged with the
// function's name and does nothing.
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"

#include <cstring>
#include <string>

namespace
{
// The map functions that end, change or save the level act only on a level that is not being taken
// apart.
CGameMap* RunningMap()
{
    return IsScriptTeardownRunning() ? nullptr : FindGameMap();
}

// map_set(path [, keepPlayer])
int MapSet(lua_State* state)
{
    const int count = ScriptArgCount(state);
    if (count < 1)
    {
        LogPrintf("MAP_SET: wrong argument count\n");
        return 0;
    }
    size_t length = 0;
    const char* text = ScriptArgText(state, 1, &length);
    const bool keepPlayer = count >= 2 && ScriptArgBoolean(state, 2);
    if (!text)
    {
        LogPrintf("MAP_SET: the map path is not a string\n");
        return 0;
    }
    CGameMap* map = RunningMap();
    if (!map)
    {
        return 0;
    }
    if (!SetNextMapPath(ExpandText(std::string(text, length))))
    {
        return 0; // too long or outside maps/; logged
    }
    if (keepPlayer && g_EntityManager)
    {
        CEntity* player = g_EntityManager->FindByType("player");
        if (player && !map->IsKept(player))
        {
            map->AddToKeepList(player);
        }
    }
    map->EnsureReloadPending();
    return 0;
}

// music_set(slot, file): 0 normal (looping, started at volume 0), 1 combat (looping), 2 custom
// (once), 3 custom (looping).
int MusicSet(lua_State* state)
{
    if (ScriptArgCount(state) < 2)
    {
        LogPrintf("MUSIC_SET: wrong argument count\n");
        return 0;
    }
    const bool slotIsNumber = ScriptArgIsNumber(state, 1);
    const int32_t slot = ScriptArgInteger(state, 1);
    size_t length = 0;
    const char* file = ScriptArgText(state, 2, &length);
    if (!slotIsNumber || !file)
    {
        LogPrintf("MUSIC_SET: wrong argument types\n");
        return 0;
    }
    if (slot < 0 || slot > 3)
    {
        LogPrintf("MUSIC_SET: there is no music slot %d\n", slot);
        return 0;
    }
    CGameMap* map = FindGameMap();
    if (!map)
    {
        return 0;
    }
    map->SetLevelMusic(slot, ExpandText(std::string(file, length)));
    return 0;
}

// music_custom_enable(mode): 0 off, 1 on, 2 on and the custom music started.
int MusicCustomEnable(lua_State* state)
{
    if (ScriptArgCount(state) < 1)
    {
        LogPrintf("MUSIC_CUSTOM_ENABLE: wrong argument count\n");
        return 0;
    }
    if (!ScriptArgIsNumber(state, 1))
    {
        LogPrintf("MUSIC_CUSTOM_ENABLE: the mode is not a number\n");
        return 0;
    }
    const int32_t mode = ScriptArgInteger(state, 1);
    CGameMap* map = FindGameMap();
    if (!map)
    {
        return 0;
    }
    map->EnableCustomMusic(mode);
    return 0;
}

// game_save(): the game map writes the pack's saved game at the end of its update.
int GameSave(lua_State*)
{
    if (CGameMap* map = RunningMap())
    {
        map->RequestSave();
    }
    else if (!IsScriptTeardownRunning())
    {
        LogPrintf("GAME_SAVE: there is no game map to save\n");
    }
    return 0;
}

int MissionFailed(lua_State*)
{
    if (CGameMap* map = RunningMap())
    {
        map->MissionFailed();
    }
    return 0;
}

int MissionComplete(lua_State*)
{
    if (CGameMap* map = RunningMap())
    {
        map->MissionComplete();
    }
    return 0;
}

int MissionQuit(lua_State*)
{
    if (CGameMap* map = RunningMap())
    {
        map->QuitToMainMenu();
    }
    return 0;
}

// pn_get_pos(name) -> x, y of the first position node of that name; 0, 0 when there is none.
int PnGetPos(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        LogPrintf("PN_GET_POS: wrong argument count\n");
        return 0;
    }
    const char* name = ScriptArgText(state, 1);
    float x = 0.0f;
    float y = 0.0f;
    const CGameMap* map = FindGameMap();
    if (!name)
    {
        LogPrintf("PN_GET_POS: the name is not a string\n");
    }
    else if (map)
    {
        for (const SPosNode& node : map->GetPosNodes())
        {
            if (std::strncmp(node.name, name, sizeof(node.name)) == 0)
            {
                x = node.x;
                y = node.y;
                break;
            }
        }
    }
    ScriptPushNumber(state, x);
    ScriptPushNumber(state, y);
    return 2;
}

const SScriptFunctionRegistration s_mapSet("map_set", &MapSet);
const SScriptFunctionRegistration s_musicSet("music_set", &MusicSet);
const SScriptFunctionRegistration s_musicCustomEnable("music_custom_enable", &MusicCustomEnable);
const SScriptFunctionRegistration s_gameSave("game_save", &GameSave);
const SScriptFunctionRegistration s_missionFailed("mission_failed", &MissionFailed);
const SScriptFunctionRegistration s_missionComplete("mission_complete", &MissionComplete);
const SScriptFunctionRegistration s_missionCompleteDemo("mission_complete_demo", &MissionComplete);
const SScriptFunctionRegistration s_missionQuit("mission_quit", &MissionQuit);
const SScriptFunctionRegistration s_pnGetPos("pn_get_pos", &PnGetPos);
} // namespace
