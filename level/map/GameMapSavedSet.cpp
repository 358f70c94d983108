// What a level's saved game holds as a whole, checked before it replaces the running game: one game
// map whose file loads and fits the saved records, one player, the one input entity that every run
// has (it binds the keys to the actions), nothing of the front end or the tools, and every saved place
// where the physics world can hold it. The game's loads of saved games go through it.
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapRecord.h"
#include "level/map/MapData.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Entities of the front end and the tools: drawn over a level, they have no place in its save.
constexpr std::array<std::string_view, 5> kNotInALevel = {"main_menu", "title_scr", "game_editor", "anim_editor",
                                                          "csc_editor"};

// The places noted while the records of a saved level are read again; null outside that.
std::vector<CVec2>* g_notedPlaces = nullptr;

// Where saved places may lie (world pixels): the physics world's box, widened by a step's travel (the
// step that took a body out before it was frozen) and as much again for the body's own size. A
// character flung out of the level stops there, and its save is one the game takes.
CRect PlacesThePhysicsHolds()
{
    b2AABB box;
    box.lowerBound.Set(-kGameWorldBoxHalfSize, -kGameWorldBoxHalfSize);
    box.upperBound.Set(kGameWorldBoxHalfSize, kGameWorldBoxHalfSize);
    if (g_PhysicsWorld)
    {
        box = g_PhysicsWorld->GetWorldBox();
    }
    const float reach = 2.0f * kMaxStepTravel;
    return CRect((box.lowerBound.x - reach) * kPixelsPerMetre, (box.lowerBound.y - reach) * kPixelsPerMetre,
                 (box.upperBound.x + reach) * kPixelsPerMetre, (box.upperBound.y + reach) * kPixelsPerMetre);
}

// The saved game map's file: it loads, and its blocks and lights are those the record saved.
bool CheckSavedMapFile(const SGameMapRecord& record)
{
    if (record.path.empty())
    {
        LogPrintf("GMP: LOAD - saved game refused: its game map names no map\n");
        return false;
    }
    SMapData data;
    bool sound = ReadCompiledMap(record.path, data);
    if (!sound)
    {
        LogPrintf("GMP: LOAD - saved game refused: its map does not load: %ls\n", record.path.c_str());
    }
    else if (record.ePolygons.size() != data.ePolygons.size() || record.lightStates.size() != data.lights.size())
    {
        LogPrintf("GMP: LOAD - saved game refused: it does not fit the map %ls (%zu of %zu blocks, %zu of %zu "
                  "lights)\n",
                  record.path.c_str(), record.ePolygons.size(), data.ePolygons.size(), record.lightStates.size(),
                  data.lights.size());
        sound = false;
    }
    data.Free();
    return sound;
}

// Each record read again by its type's check, which notes where its entity stands.
bool CheckSavedPlaces(std::span<const SSavedEntityRecord> entities, uint32_t version)
{
    const CRect allowed = PlacesThePhysicsHolds();
    std::vector<CVec2> places;
    g_notedPlaces = &places;
    bool sound = true;
    for (const SSavedEntityRecord& entity : entities)
    {
        if (!entity.type->m_checkRecord || std::string_view(entity.type->m_name) == "game_map")
        {
            continue;
        }
        places.clear();
        CSaveStreamMemoryReader stream(entity.record.data(), entity.record.size());
        stream.SetFormatVersion(version);
        entity.type->m_checkRecord(&stream);
        const auto off =
            std::find_if(places.begin(), places.end(), [&](const CVec2& p) { return !allowed.Contains(p); });
        if (off != places.end())
        {
            const std::string name = entity.name[0] != '\0' ? std::string(" \"") + entity.name + "\"" : "";
            LogPrintf("GMP: LOAD - saved game refused: its \"%s\"%s stands at (%g, %g), where the physics world holds nothing\n",
                      entity.type->m_name, name.c_str(), static_cast<double>(off->x), static_cast<double>(off->y));
            sound = false;
            break;
        }
    }
    g_notedPlaces = nullptr;
    return sound;
}
} // namespace

void NoteSavedPlace(const CVec2& point)
{
    if (g_notedPlaces)
    {
        g_notedPlaces->push_back(point);
    }
}

bool CGameMap::CheckSavedSet(std::span<const SSavedEntityRecord> entities, uint32_t version)
{
    const SSavedEntityRecord* mapEntity = nullptr;
    int maps = 0;
    int players = 0;
    int inputs = 0;
    for (const SSavedEntityRecord& entity : entities)
    {
        const std::string_view type = entity.type->m_name;
        if (std::find(kNotInALevel.begin(), kNotInALevel.end(), type) != kNotInALevel.end())
        {
            LogPrintf("GMP: LOAD - saved game refused: it holds a \"%s\", which is no part of a level\n",
                      entity.type->m_name);
            return false;
        }
        maps += type == "game_map" ? 1 : 0;
        players += type == "player" ? 1 : 0;
        inputs += type == "_einput" ? 1 : 0;
        mapEntity = type == "game_map" && !mapEntity ? &entity : mapEntity;
    }
    if (maps != 1 || players != 1 || inputs != 1)
    {
        LogPrintf("GMP: LOAD - saved game refused: it holds %d game maps, %d players and %d input entities, not "
                  "one of each\n",
                  maps, players, inputs);
        return false;
    }
    // The map record passed its check: it reads whole.
    CSaveStreamMemoryReader stream(mapEntity->record.data(), mapEntity->record.size());
    stream.SetFormatVersion(version);
    SGameMapRecord record;
    TransferGameMapRecord(&stream, record);
    return !stream.HasFailed() && CheckSavedMapFile(record) && CheckSavedPlaces(entities, version);
}

bool LoadSavedLevel(const std::wstring& path)
{
    return g_EntityManager && g_EntityManager->LoadState(path, &CGameMap::CheckSavedSet);
}

bool CheckSavedLevel(const std::wstring& path)
{
    return g_EntityManager && g_EntityManager->CheckState(path, &CGameMap::CheckSavedSet);
}
