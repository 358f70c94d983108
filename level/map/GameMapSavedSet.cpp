// What a level's saved game holds as a whole, checked before it replaces the running game: one game
// map whose file loads and fits the saved records, one player, the one input entity that every run
// has (it binds the keys to the actions), nothing of the front end or the tools, each level script
// its map declares, every saved place where the physics world can hold it, and every reference of a
// record resolving: a map position of the entity's own type, the blocks it holds, its copy of a map
// parameter, the textures it draws, the weapons it names. The records' own checks note what they
// refer to while the read runs them (once each); the map file the game map's check read is judged
// against without reading it again. The game's loads of saved games go through it.
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/ContentFile.h"
#include "core/text/Text.h"
#include "level/entities/LevelScript.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapRecord.h"
#include "level/map/MapData.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Entities of the front end and the tools: drawn over a level, they have no place in its save.
constexpr std::array<std::string_view, 5> kNotInALevel = {"main_menu", "title_scr", "game_editor", "anim_editor",
                                                          "csc_editor"};

// The level script entity and the parameter of its map record that names the file it runs.
constexpr std::string_view kLevelScriptType = "level_script";
constexpr const char* kLevelScriptParameter = "script";

// What a record's check noted about its entity.
enum class ENote
{
    Place,
    MapPosition,
    HeldBlock,
    NoHeldBlock,
    MapParameter,
    Texture,
    GivenName,
    LevelScript,
    Unresolved,
};

struct SNote
{
    size_t record = 0; ///< the entity's place in the saved game
    ENote kind = ENote::Place;
    CVec2 place;
    int32_t number = 0; ///< a map position or a block's slot
    bool mayBeEmpty = false;
    std::string key; ///< a map parameter's name
    size_t maxLength = 0;
    std::string text;                 ///< a map parameter's saved value, or what does not resolve
    std::string name;                 ///< a name the game has not, which the map may have given
    std::wstring path;                ///< a texture or a level script
    std::vector<std::string> givenBy; ///< the map parameters that may have given the name or texture
};

// One numbered entity record of the map file: what a saved entity at its map position refers to.
struct SMapPosition
{
    std::string type;
    std::vector<uint32_t> blocks; ///< its e-polygons in the map's order, at most kMaxEntityBlocks
    int64_t lastBlock = -1;       ///< the last e-polygon its record names (the one a breakable binds)
    EntityParamMap params;
};

// The map file as the game map's record check read it, and what the saved record has of it.
struct SCheckedMap
{
    bool noted = false;
    std::wstring path;
    size_t ePolygons = 0;
    size_t lights = 0;
    size_t savedLights = 0;
    std::vector<bool> savedBodies; ///< per e-polygon of the saved record: it has a body
    std::vector<SMapPosition> positions;
    std::vector<std::wstring> levelScripts;  ///< the files of the map's level script records
    std::vector<std::wstring> blockTextures; ///< what its e-polygons draw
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
        m_notes.push_back(std::move(note));
    }

    /// The first game map record's map file; later ones are refused by the count of maps.
    void NoteMap(const SGameMapRecord& record, const SMapData& data);

private:
    bool CheckComposition(std::span<const SSavedEntityRecord> entities) const;
    bool CheckMapFits() const;
    bool CheckLevelScripts(std::span<const SSavedEntityRecord> entities) const;
    /// Whether an entity record of the map gives, under one of keys, a value that matches.
    bool MapGives(const std::vector<std::string>& keys, const std::function<bool(const std::string&)>& matches) const;
    bool MapGivesTexture(const SNote& note) const;
    /// Empty when the note holds, else why not. position is the record's map position so far.
    std::string JudgeNote(const SNote& note, const SSavedEntityRecord& entity, const SMapPosition*& position) const;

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
// step that took a body out before it was frozen) and as much again for the body's own size.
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
    m_map.savedLights = record.lightStates.size();
    for (const SSavedEPolygon& polygon : record.ePolygons)
    {
        m_map.savedBodies.push_back(polygon.hasBody == 1);
    }
    for (const SMapEPolygon& polygon : data.ePolygons)
    {
        for (const std::wstring* texture : {&polygon.texture1, &polygon.texture2})
        {
            if (!texture->empty())
            {
                m_map.blockTextures.push_back(*texture);
            }
        }
    }
    for (const SMapEntity& entity : data.entities)
    {
        if (!IsNumberedMapEntity(entity))
        {
            continue;
        }
        SMapPosition& position = m_map.positions.emplace_back();
        position.type.assign(entity.type, strnlen(entity.type, sizeof(entity.type)));
        const uint32_t count = std::min(entity.blockCount, kMaxEntityBlocks);
        position.blocks.assign(entity.blocks.begin(), entity.blocks.begin() + count);
        std::sort(position.blocks.begin(), position.blocks.end());
        position.blocks.erase(std::unique(position.blocks.begin(), position.blocks.end()), position.blocks.end());
        position.lastBlock = count > 0 ? static_cast<int64_t>(entity.blocks[count - 1]) : -1;
        DecodeEntityParams(entity.params, position.params);
        if (position.type == kLevelScriptType)
        {
            const auto script = position.params.find(kLevelScriptParameter);
            std::wstring file = script != position.params.end() ? NarrowToWide(script->second) : std::wstring();
            if (Utf16Length(file) > kMaxLevelScriptPathUnits)
            {
                file.clear(); // too long to keep: the level script runs none, and saves none
            }
            m_map.levelScripts.push_back(std::move(file));
        }
    }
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
    if (m_map.savedBodies.size() != m_map.ePolygons || m_map.savedLights != m_map.lights)
    {
        LogPrintf("GMP: LOAD - saved game refused: it does not fit the map %ls (%zu of %zu blocks, %zu of %zu "
                  "lights)\n",
                  m_map.path.c_str(), m_map.savedBodies.size(), m_map.ePolygons, m_map.savedLights, m_map.lights);
        return false;
    }
    return true;
}

bool CSavedLevelCheck::CheckLevelScripts(std::span<const SSavedEntityRecord> entities) const
{
    std::vector<std::wstring> saved;
    for (const SNote& note : m_notes)
    {
        if (note.kind != ENote::LevelScript)
        {
            continue;
        }
        if (std::find(m_map.levelScripts.begin(), m_map.levelScripts.end(), note.path) == m_map.levelScripts.end())
        {
            LogPrintf("GMP: LOAD - saved game refused: its %s runs \"%ls\", a level script the map %ls does not "
                      "declare\n",
                      RecordLabel(entities[note.record], note.record, entities.size()).c_str(), note.path.c_str(),
                      m_map.path.c_str());
            return false;
        }
        saved.push_back(note.path);
    }
    for (const std::wstring& declared : m_map.levelScripts)
    {
        if (std::find(saved.begin(), saved.end(), declared) == saved.end())
        {
            LogPrintf("GMP: LOAD - saved game refused: it holds no level script \"%ls\", which its map %ls "
                      "declares\n",
                      declared.c_str(), m_map.path.c_str());
            return false;
        }
    }
    return true;
}

// A map parameter's value as an entity keeps it in a field of maxLength characters, up to a zero byte.
std::string KeptValue(const std::string& value, size_t maxLength)
{
    std::string kept = value.substr(0, maxLength);
    kept.resize(std::min(kept.size(), kept.find('\0')));
    return kept;
}

// Two texture paths name one file: alike once normalised as the renderer normalises what it loads
// (a saved texture may be the loaded one's path), or alike as they stand where one does not normalise.
bool SameTexture(const std::wstring& a, const std::wstring& b)
{
    std::wstring normalA;
    std::wstring normalB;
    if (NormaliseContentPath(a, normalA) && NormaliseContentPath(b, normalB))
    {
        return normalA == normalB;
    }
    return a == b;
}

bool CSavedLevelCheck::MapGives(const std::vector<std::string>& keys,
                                const std::function<bool(const std::string&)>& matches) const
{
    for (const SMapPosition& position : m_map.positions)
    {
        for (const std::string& key : keys)
        {
            const auto given = position.params.find(key);
            if (given != position.params.end() && matches(given->second))
            {
                return true;
            }
        }
    }
    return false;
}

bool CSavedLevelCheck::MapGivesTexture(const SNote& note) const
{
    const auto same = [&note](const std::wstring& texture) { return SameTexture(texture, note.path); };
    // Characters take a parameter as text (its "$KEY"s expanded), the backdrop as it stands.
    return std::any_of(m_map.blockTextures.begin(), m_map.blockTextures.end(), same) ||
           MapGives(note.givenBy,
                    [&same](const std::string& value) { return same(ExpandText(value)) || same(NarrowToWide(value)); });
}

std::string CSavedLevelCheck::JudgeNote(const SNote& note, const SSavedEntityRecord& entity,
                                        const SMapPosition*& position) const
{
    const auto needsPosition = [&position]() -> std::string
    { return position ? std::string() : "it refers to the blocks or parameters of a map entity it does not name"; };
    switch (note.kind)
    {
    case ENote::Place:
    {
        if (!PlacesThePhysicsHolds().Contains(note.place))
        {
            char text[96];
            std::snprintf(text, sizeof text, "it stands at (%g, %g), where the physics world holds nothing",
                          static_cast<double>(note.place.x), static_cast<double>(note.place.y));
            return text;
        }
        return std::string();
    }
    case ENote::MapPosition:
    {
        if (note.number < 0 || static_cast<size_t>(note.number) >= m_map.positions.size())
        {
            return "it names map entity " + std::to_string(note.number) + ", which the map has not (it has " +
                   std::to_string(m_map.positions.size()) + ")";
        }
        position = &m_map.positions[static_cast<size_t>(note.number)];
        if (position->type != entity.type->m_name)
        {
            return "it names map entity " + std::to_string(note.number) + ", which is a \"" + position->type + "\"";
        }
        return std::string();
    }
    case ENote::HeldBlock:
    {
        if (std::string problem = needsPosition(); !problem.empty())
        {
            return problem;
        }
        if (note.number < 0 || static_cast<size_t>(note.number) >= position->blocks.size())
        {
            return "it holds block " + std::to_string(note.number) + " of its map entity, which has " +
                   std::to_string(position->blocks.size());
        }
        if (!m_map.savedBodies[position->blocks[static_cast<size_t>(note.number)]])
        {
            return "it holds block " + std::to_string(note.number) +
                   " of its map entity, whose body the saved game map has not";
        }
        return std::string();
    }
    case ENote::NoHeldBlock:
    {
        if (std::string problem = needsPosition(); !problem.empty())
        {
            return problem;
        }
        if (position->lastBlock >= 0 && m_map.savedBodies[static_cast<size_t>(position->lastBlock)])
        {
            return "it is whole but holds no block, though its block has a body";
        }
        return std::string();
    }
    case ENote::MapParameter:
    {
        if (std::string problem = needsPosition(); !problem.empty())
        {
            return problem;
        }
        const auto given = position->params.find(note.key);
        const std::string expected = given != position->params.end() ? KeptValue(given->second, note.maxLength) : "";
        if (note.text != expected && !(note.mayBeEmpty && note.text.empty()))
        {
            return "its " + note.key + " \"" + note.text + "\" is not its map entity's \"" + expected + "\"";
        }
        return std::string();
    }
    case ENote::Texture:
    {
        if (note.path.empty() ? !note.mayBeEmpty
                              : !ContentFileExists(g_FileSystem, note.path) && !MapGivesTexture(note))
        {
            return "it draws the texture \"" + WideToNarrow(note.path) +
                   "\", which the game has not and its map does not give";
        }
        return std::string();
    }
    case ENote::GivenName:
    {
        const auto same = [&note](const std::string& value) { return KeptValue(value, note.maxLength) == note.name; };
        return MapGives(note.givenBy, same) ? std::string() : note.text + ", and its map does not give it";
    }
    case ENote::LevelScript:
        return std::string(); // judged with the map's declarations (CheckLevelScripts)
    case ENote::Unresolved:
        return note.text;
    }
    return std::string();
}

bool CSavedLevelCheck::CheckSet(std::span<const SSavedEntityRecord> entities, uint32_t /*version*/)
{
    s_active = nullptr;
    if (!CheckComposition(entities) || !CheckMapFits() || !CheckLevelScripts(entities))
    {
        return false;
    }
    const SMapPosition* position = nullptr;
    size_t record = entities.size();
    for (const SNote& note : m_notes)
    {
        if (note.record != record)
        {
            record = note.record;
            position = nullptr;
        }
        const std::string problem = JudgeNote(note, entities[record], position);
        if (!problem.empty())
        {
            LogPrintf("GMP: LOAD - saved game refused: its %s: %s (map %ls)\n",
                      RecordLabel(entities[record], record, entities.size()).c_str(), problem.c_str(),
                      m_map.path.c_str());
            return false;
        }
    }
    return true;
}

void Note(SNote note)
{
    if (CSavedLevelCheck* check = CSavedLevelCheck::Active())
    {
        check->Note(std::move(note));
    }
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
    SNote note;
    note.kind = ENote::Place;
    note.place = point;
    Note(std::move(note));
}

void NoteSavedMapPosition(int32_t position)
{
    SNote note;
    note.kind = ENote::MapPosition;
    note.number = position;
    Note(std::move(note));
}

void NoteSavedHeldBlock(int32_t slot)
{
    SNote note;
    note.kind = ENote::HeldBlock;
    note.number = slot;
    Note(std::move(note));
}

void NoteSavedNoHeldBlock()
{
    SNote note;
    note.kind = ENote::NoHeldBlock;
    Note(std::move(note));
}

void NoteSavedMapParameter(const char* key, const std::string& value, size_t maxLength, bool mayBeEmptied)
{
    SNote note;
    note.kind = ENote::MapParameter;
    note.key = key;
    note.text = value;
    note.maxLength = maxLength;
    note.mayBeEmpty = mayBeEmptied;
    Note(std::move(note));
}

void NoteSavedTexture(const std::wstring& path, bool mayBeNone, std::initializer_list<std::string_view> givenBy)
{
    SNote note;
    note.kind = ENote::Texture;
    note.path = path;
    note.mayBeEmpty = mayBeNone;
    note.givenBy.assign(givenBy.begin(), givenBy.end());
    Note(std::move(note));
}

void NoteSavedGivenName(const std::string& name, std::initializer_list<std::string_view> givenBy, size_t maxLength,
                        const std::string& why)
{
    SNote note;
    note.kind = ENote::GivenName;
    note.name = name;
    note.givenBy.assign(givenBy.begin(), givenBy.end());
    note.maxLength = maxLength;
    note.text = why;
    Note(std::move(note));
}

void NoteSavedLevelScript(const std::wstring& path)
{
    SNote note;
    note.kind = ENote::LevelScript;
    note.path = path;
    Note(std::move(note));
}

void NoteSavedUnresolved(const std::string& why)
{
    SNote note;
    note.kind = ENote::Unresolved;
    note.text = why;
    Note(std::move(note));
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
