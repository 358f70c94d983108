// The game map in saved games: its record (the loaded map, what changed of it, the position nodes and
// the campaign position), written by Save, checked before a saved game replaces the running one, and
// applied by Load.
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "level/campaign/MissionPack.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapRecord.h"
#include "level/map/MapData.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <filesystem>
#include <system_error>

namespace
{
// The path field: the text, a terminator and zeros up to 260 units.
void TransferPathField(CSaveStream* stream, std::wstring& path)
{
    // Zero-filled, so on save every unit after the text is zero and on load the array is defined
    // before the stream fills it.
    char16_t field[kSavedMapPathUnits] = {};
    if (!stream->IsLoading())
    {
        std::u16string units = WideToUtf16(path);
        // One unit is kept for the terminator: a 300-unit path is cut to 259 units, and field[259]
        // stays zero.
        size_t length = std::min<size_t>(units.size(), kSavedMapPathUnits - 1);
        if (length < units.size())
        {
            // Never half a surrogate pair.
            if (length > 0 && units[length - 1] >= 0xD800 && units[length - 1] <= 0xDBFF)
            {
                --length;
            }
            LogPrintf("GMP: SAVE - the map path is longer than %u units and is cut: %ls\n", kSavedMapPathUnits - 1,
                      path.c_str());
        }
        std::copy_n(units.begin(), length, field);
    }
    // All 260 units pass through the stream both when saving and when loading, so the field's size
    // in the file never depends on the text.
    TransferArrayReversed(stream, field, kSavedMapPathUnits, sizeof(char16_t));
    if (stream->IsLoading())
    {
        // Forces a terminator even when the file's field has none, so building the u16string from
        // the array cannot read past its end.
        field[kSavedMapPathUnits - 1] = 0;
        // A failed stream gives an empty path rather than whatever units were read.
        path = stream->HasFailed() ? std::wstring() : Utf16ToWide(std::u16string(field));
    }
}


bool IsRegularFile(const std::wstring& path)
{
    // The error_code overload makes a missing file or an access error return false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(WideToNarrow(path)), error);
}
} // namespace

void TransferGameMapRecord(CSaveStream* stream, SGameMapRecord& record)
{
    const bool loading = stream->IsLoading();
    // The order of the transfers below is the record's layout in the file, and it is the same for
    // Save and Load.
    TransferPathField(stream, record.path);

    uint32_t count = static_cast<uint32_t>(record.ePolygons.size());
    TransferCount(stream, count, kMaxSavedEPolygons);
    if (loading)
    {
        // Cleared, so that loading into a record that already holds e-polygons does not append to
        // them.
        record.ePolygons.clear();
    }
    for (uint32_t i = 0; i < count && !stream->HasFailed(); ++i)
    {
        // When loading, fields are read into a scratch entry that is appended afterwards. When
        // saving, the record's own entry is written.
        SSavedEPolygon scratch;
        SSavedEPolygon& polygon = loading ? scratch : record.ePolygons[i];
        TransferU32(stream, polygon.flags);
        TransferU32(stream, polygon.hasBody);
        // Only 0 and 1 are valid. Any other value fails the stream, so no body record is read from
        // data that is not one.
        if (polygon.hasBody > 1)
        {
            stream->Fail();
            break;
        }
        if (polygon.hasBody == 1)
        {
            TransferBodyRecord(stream, polygon.body);
        }
        if (loading)
        {
            record.ePolygons.push_back(std::move(scratch));
        }
    }

    count = static_cast<uint32_t>(record.lightStates.size());
    TransferCount(stream, count, kMaxSavedLights);
    if (loading)
    {
        record.lightStates.clear();
    }
    for (uint32_t i = 0; i < count && !stream->HasFailed(); ++i)
    {
        uint32_t state = loading ? 0 : record.lightStates[i];
        TransferU32(stream, state);
        if (loading)
        {
            record.lightStates.push_back(state);
        }
    }

    count = static_cast<uint32_t>(record.posNodes.size());
    TransferCount(stream, count, kMaxSavedPosNodes);
    if (loading)
    {
        record.posNodes.clear();
    }
    for (uint32_t i = 0; i < count && !stream->HasFailed(); ++i)
    {
        SPosNode scratch;
        SPosNode& node = loading ? scratch : record.posNodes[i];
        TransferName32(stream, node.name);
        TransferFloat(stream, node.x);
        TransferFloat(stream, node.y);
        if (loading)
        {
            record.posNodes.push_back(scratch);
        }
    }

    TransferWideString(stream, record.packName, static_cast<uint32_t>(kMissionPackNameChars));
    TransferI32(stream, record.missionIndex);
    TransferI32(stream, record.missionCount);
    // Any failure along the way resets the whole record to its defaults: empty path, no entries,
    // mission -1. Callers never get a half-read record.
    if (loading && stream->HasFailed())
    {
        record = SGameMapRecord();
    }
}

bool IsSavedMapPathAllowed(const std::wstring& path)
{
    return path.empty() || IsMapPathAllowed(path);
}

bool IsSavedPackNameAllowed(const std::wstring& name)
{
    // The search set is built with an explicit length of 3 so that it holds the zero character
    // too. An empty name passes and stands for play outside a pack.
    return name.size() <= kMissionPackNameChars &&
           name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos && name != L"." && name != L"..";
}

std::string FindGameMapRecordProblem(const SGameMapRecord& record)
{
    if (!IsSavedMapPathAllowed(record.path))
    {
        return "the map path is not a relative path under maps/";
    }
    // An empty path means no map was loaded, so there is no file to look for.
    if (!record.path.empty() && !IsRegularFile(record.path))
    {
        return "the map file is missing: " + WideToNarrow(record.path);
    }
    for (const SSavedEPolygon& polygon : record.ePolygons)
    {
        if (polygon.hasBody == 1 && !IsValidBodyRecord(polygon.body))
        {
            return "a body holds values the physics cannot take";
        }
    }
    if (!IsSavedPackNameAllowed(record.packName))
    {
        return "the pack name is not a file name";
    }
    // For example, index 2 with count 3 passes. Index 3 with count 3, index -1 with count 5, and
    // index 0 with count -1 are all refused.
    const bool noMission = record.missionIndex == -1 && record.missionCount == -1;
    const bool mission = record.missionIndex >= 0 && record.missionIndex < record.missionCount;
    if (!noMission && !mission)
    {
        return "the mission index and count do not go together";
    }
    return std::string();
}

bool CGameMap::CheckSavedRecord(CSaveStream* stream)
{
    SGameMapRecord record;
    TransferGameMapRecord(stream, record);
    if (stream->HasFailed())
    {
        LogPrintf("GMP: LOAD - the saved game map record is damaged\n");
        return false;
    }
    const std::string problem = FindGameMapRecordProblem(record);
    if (!problem.empty())
    {
        LogPrintf("GMP: LOAD - saved game refused: %s\n", problem.c_str());
        return false;
    }
    // The load makes a new game map that reads this file: one that does not read would leave the
    // running game cleared for a level that cannot be built. A saved level's other records are judged
    // against what was read here.
    if (!record.path.empty())
    {
        SMapData data;
        // The file is read only to check it and to note it for an active saved-level check. The
        // running map is left untouched.
        const bool readable = ReadCompiledMap(record.path, data);
        if (readable)
        {
            NoteSavedGameMap(record, data);
        }
        // Freed whether or not the read succeeded.
        data.Free();
        if (!readable)
        {
            LogPrintf("GMP: LOAD - saved game refused: its map does not load: %ls\n", record.path.c_str());
            return false;
        }
    }
    return true;
}

void CGameMap::Save(CSaveStream* stream)
{
    SGameMapRecord record;
    record.path = path;
    // E-polygons and lights are written in the map's order, because Load matches them back by
    // index.
    for (const std::unique_ptr<SGameMapEPolygon>& polygon : ePolygons)
    {
        SSavedEPolygon saved;
        saved.flags = polygon->flags;
        if (polygon->body)
        {
            saved.hasBody = 1;
            saved.body = BodyRecordOf(polygon->body);
        }
        record.ePolygons.push_back(std::move(saved));
    }
    for (const std::unique_ptr<SGameMapLight>& light : lights)
    {
        // Stored unsigned. Load casts back to int32_t, so negative states come back unchanged.
        record.lightStates.push_back(static_cast<uint32_t>(light->state));
    }
    record.posNodes = posNodes;
    record.packName = g_MissionPackName;
    record.missionIndex = g_MissionIndex;
    record.missionCount = g_MissionCount;
    TransferGameMapRecord(stream, record);
}

void CGameMap::Load(CSaveStream* stream)
{
    SGameMapRecord record;
    TransferGameMapRecord(stream, record);
    if (stream->HasFailed())
    {
        LogPrintf("GMP: LOAD - the saved game map record is damaged\n");
        return;
    }
    const std::string problem = FindGameMapRecordProblem(record);
    if (!problem.empty())
    {
        LogPrintf("GMP: LOAD - saved game refused: %s\n", problem.c_str());
        // Unlike CheckSavedRecord, this also fails the stream, so the rest of the saved game's
        // load stops.
        stream->Fail();
        return;
    }

    // A saved game has just been read, so "Last save" and a failed mission may load it.
    saveExists = 1;
    // The map is reloaded only when the saved path differs. With the same path, the loaded map
    // stays and only its state is overwritten below.
    if (record.path != path)
    {
        path = record.path;
        UnloadMap();
        if (!path.empty())
        {
            // The saved game brings the level's entities itself: the map file's records only number
            // them and their blocks and lights.
            LoadMapFile(false);
            if (!loaded)
            {
                stream->Fail(); // the map could not be loaded; the game went back to the main menu
                return;
            }
        }
    }

    DeleteLevelEntities(false);

    if (record.ePolygons.size() != ePolygons.size() || record.lightStates.size() != lights.size())
    {
        LogPrintf("GMP: LOAD - the saved game does not match the map %ls (%zu of %zu blocks, %zu of %zu lights); "
                  "only the blocks and lights both have are restored\n",
                  path.c_str(), record.ePolygons.size(), ePolygons.size(), record.lightStates.size(), lights.size());
    }
    // Only the blocks both sides have are restored. For example, with 10 saved and 12 in the map,
    // the first 10 take saved values and the last 2 keep the state the map had.
    const size_t polygonCount = std::min(record.ePolygons.size(), ePolygons.size());
    for (size_t i = 0; i < polygonCount; ++i)
    {
        SGameMapEPolygon& polygon = *ePolygons[i];
        const SSavedEPolygon& saved = record.ePolygons[i];
        polygon.flags = saved.flags;
        // The existing body is destroyed before the saved one replaces it. A saved e-polygon with
        // no body leaves the pointer null.
        if (polygon.body && g_B2World)
        {
            g_B2World->DestroyBody(polygon.body);
        }
        polygon.body = saved.hasBody == 1 ? CreateBodyFromRecord(saved.body) : nullptr;
        if (polygon.body)
        {
            // The previous transform is set to the restored body's transform, so the two start out
            // equal.
            polygon.prevXForm = PhysicsTransformFrom(polygon.body->GetTransform());
        }
    }
    const size_t lightCount = std::min(record.lightStates.size(), lights.size());
    for (size_t i = 0; i < lightCount; ++i)
    {
        lights[i]->state = static_cast<int32_t>(record.lightStates[i]);
    }
    posNodes = std::move(record.posNodes);
    // Called only after the light states are written, so it works from the restored states.
    UpdateLightmap(1);

    // The campaign position changes last. Every failure above returns before it, leaving the
    // running pack, index and count as they were.
    g_MissionPackName = record.packName;
    g_MissionIndex = record.missionIndex;
    g_MissionCount = record.missionCount;
}
