// What a level's saved game holds as a whole, checked before it replaces the running game: one game
// map whose file loads and fits the saved records, one player, the one input entity that every run
// has (it binds the keys to the actions), nothing of the front end or the tools, and every saved place
// where the physics world can hold it. The records' own checks note what they find while the read runs
// them (once each); the map file the game map's check read is judged against without reading it
// again. The game's loads of saved games go through it.
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/physics/PhysicsWorld.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapRecord.h"
#include "level/map/MapData.h"

#include <algorithm>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Entities of the front end and the tools: drawn over a level, they have no place in its save.
constexpr std::array<std::string_view, 5> kNotInALevel = {"main_menu", "title_scr", "game_editor", "anim_editor",
                                                          "csc_editor"};

// What a record's check noted about its entity.
struct SNote
{
    size_t record = 0; ///< the entity's place in the saved game
    CVec2 place;
};

// The map file as the game map's record check read it, and what the saved record has of it.
struct SCheckedMap
{
    bool noted = false;
    std::wstring path;
    size_t ePolygons = 0;
    size_t lights = 0;
    size_t savedEPolygons = 0;
    size_t savedLights = 0;
};

// The check of a saved level: it gathers what the records' checks note while the read runs them, and
// judges the set once the read is through.
class CSavedLevelCheck final : public ISavedSetCheck
{
public:
    CSavedLevelCheck() = default;
    CSavedLevelCheck(const CSavedLevelCheck&) = delete;
    CSavedLevelCheck& operator=(const CSavedLevelCheck&) = delete;

    ~CSavedLevelCheck()
    {
        if (s_active == this)
        {
            s_active = nullptr;
        }
    }

    /// The check gathering notes now, or null.
    static CSavedLevelCheck* Active() { return s_active; }

    void BeginRecord(size_t index) override
    {
        s_active = this;
        m_record = index;
    }

    bool CheckSet(std::span<const SSavedEntityRecord> entities, uint32_t version) override;

    void Note(SNote note)
    {
        note.record = m_record;
        m_notes.push_back(note);
    }

    /// The first game map record's map file; later ones are refused by the count of maps.
    void NoteMap(const SGameMapRecord& record, const SMapData& data);

private:
    bool CheckComposition(std::span<const SSavedEntityRecord> entities) const;
    bool CheckMapFits() const;

    static CSavedLevelCheck* s_active;
    size_t m_record = 0;
    std::vector<SNote> m_notes;
    SCheckedMap m_map;
};

CSavedLevelCheck* CSavedLevelCheck::s_active = nullptr;

// The record as log lines name it: its type, its name when it has one, and its place in the file.
std::string RecordLabel(const SSavedEntityRecord& entity, size_t index, size_t count)
{
    std::string label = std::string("\"") + entity.type->m_name + "\"";
    if (entity.name[0] != '\0')
    {
        label += std::string(" \"") + entity.name + "\"";
    }
    return label + " (record " + std::to_string(index + 1) + " of " + std::to_string(count) + ")";
}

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

void CSavedLevelCheck::NoteMap(const SGameMapRecord& record, const SMapData& data)
{
    if (m_map.noted)
    {
        return;
    }
    m_map.noted = true;
    m_map.path = record.path;
    m_map.ePolygons = data.ePolygons.size();
    m_map.lights = data.lights.size();
    m_map.savedEPolygons = record.ePolygons.size();
    m_map.savedLights = record.lightStates.size();
}

bool CSavedLevelCheck::CheckComposition(std::span<const SSavedEntityRecord> entities) const
{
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
    }
    if (maps != 1 || players != 1 || inputs != 1)
    {
        LogPrintf("GMP: LOAD - saved game refused: it holds %d game maps, %d players and %d input entities, not "
                  "one of each\n",
                  maps, players, inputs);
        return false;
    }
    return true;
}

bool CSavedLevelCheck::CheckMapFits() const
{
    if (!m_map.noted)
    {
        LogPrintf("GMP: LOAD - saved game refused: its game map names no map\n");
        return false;
    }
    if (m_map.savedEPolygons != m_map.ePolygons || m_map.savedLights != m_map.lights)
    {
        LogPrintf("GMP: LOAD - saved game refused: it does not fit the map %ls (%zu of %zu blocks, %zu of %zu "
                  "lights)\n",
                  m_map.path.c_str(), m_map.savedEPolygons, m_map.ePolygons, m_map.savedLights, m_map.lights);
        return false;
    }
    return true;
}

bool CSavedLevelCheck::CheckSet(std::span<const SSavedEntityRecord> entities, uint32_t /*version*/)
{
    s_active = nullptr;
    if (!CheckComposition(entities) || !CheckMapFits())
    {
        return false;
    }
    const CRect allowed = PlacesThePhysicsHolds();
    for (const SNote& note : m_notes)
    {
        if (!allowed.Contains(note.place))
        {
            LogPrintf("GMP: LOAD - saved game refused: its %s: it stands at (%g, %g), where the physics world "
                      "holds nothing (map %ls)\n",
                      RecordLabel(entities[note.record], note.record, entities.size()).c_str(),
                      static_cast<double>(note.place.x), static_cast<double>(note.place.y), m_map.path.c_str());
            return false;
        }
    }
    return true;
}
} // namespace

void NoteSavedGameMap(const SGameMapRecord& record, const SMapData& data)
{
    if (CSavedLevelCheck* check = CSavedLevelCheck::Active())
    {
        check->NoteMap(record, data);
    }
}

void NoteSavedPlace(const CVec2& point)
{
    if (CSavedLevelCheck* check = CSavedLevelCheck::Active())
    {
        SNote note;
        note.place = point;
        check->Note(note);
    }
}

bool LoadSavedLevel(const std::wstring& path)
{
    CSavedLevelCheck check;
    return g_EntityManager && g_EntityManager->LoadState(path, &check);
}

bool CheckSavedLevel(const std::wstring& path)
{
    CSavedLevelCheck check;
    return g_EntityManager && g_EntityManager->CheckState(path, &check);
}
