#pragma once
// The game map's saved record: which map is loaded and what of it changed since it was loaded (the
// e-polygons' flag words and bodies, the lights' states, the position nodes), and the campaign
// position (pack, mission index and count), so that a saved game goes on with the right mission.

#include "level/map/GameMap.h"
#include "level/map/PhysicsBodyRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class CSaveStream;
struct SMapData;
struct SMapEntity;

/// Units of the saved map path field, terminator included.
inline constexpr uint32_t kSavedMapPathUnits = 260;
/// Caps on the record's counts.
inline constexpr uint32_t kMaxSavedEPolygons = 1u << 16;
inline constexpr uint32_t kMaxSavedLights = 1u << 16;
inline constexpr uint32_t kMaxSavedPosNodes = 4096;

struct SSavedEPolygon
{
    uint32_t flags = 0;
    uint32_t hasBody = 0; ///< 1: body holds its record
    SSavedBody body;
};

struct SGameMapRecord
{
    std::wstring path; ///< the loaded compiled map; empty when none was loaded
    std::vector<SSavedEPolygon> ePolygons;
    std::vector<uint32_t> lightStates;
    std::vector<SPosNode> posNodes;
    std::wstring packName;     ///< empty outside a pack (tutorial, custom map)
    int32_t missionIndex = -1; ///< -1: no mission
    int32_t missionCount = -1;
};

/// Moves the record through the stream: the path as 260 UTF-16 units (high byte first, zero after
/// the text), the e-polygons, the light states, the nodes, then the pack name (32-bit length and
/// UTF-16 units), the mission index and the mission count. Loading fails the stream on a count over
/// its cap and on a body record that cannot be read (see TransferBodyRecord).
void TransferGameMapRecord(CSaveStream* stream, SGameMapRecord& record);

/// Why a loaded record cannot be used (empty when it can): a map path that is not a relative path
/// under "maps/" without ".." (or names no file), a body the physics cannot take, a pack name that is
/// not a plain file name, or a mission index and count that do not go together.
std::string FindGameMapRecordProblem(const SGameMapRecord& record);

/// Whether a map path may come from a saved game: empty, or relative, under "maps/", without a ".."
/// part, a backslash or a zero.
bool IsSavedMapPathAllowed(const std::wstring& path);

/// Whether a pack name may come from a saved game: empty, or a file name without separators, zeros
/// or ".." that fits the pack name's limit.
bool IsSavedPackNameAllowed(const std::wstring& name);

/// Whether an entity record of a map file gets a map position ("__enum"): its type is registered. The
/// positions count such records in file order.
bool IsNumberedMapEntity(const SMapEntity& entity);

/// The game map's record check hands the map file it read for the record while a saved game is
/// checked as a level: the check of the whole set judges the other records' references against it,
/// without reading the file again. Nothing outside that check.
void NoteSavedGameMap(const SGameMapRecord& record, const SMapData& data);
