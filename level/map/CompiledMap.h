#pragma once
// Compiled map files (".gcm"): a gzip stream of seven chunks, "SRBS" surfaces, "SBLS" solid blocks,
// "RGNS" render blocks, "ERPS" e-polygons, "ENTS" entities, "LYTS" lights and "PRLM" the map
// parameters with both lightmaps, in that order, with no header. Scalars are big-endian; point and
// texture-coordinate arrays, UTF-16 texts and the colour lightmap's texels are little-endian.

#include "level/map/MapData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSaveStreamMemoryReader;

/// Limits of what a compiled map may hold; a file beyond them is refused before anything is
/// allocated for it.
constexpr uint32_t kMaxMapTextUnits = 1024;             ///< UTF-16 units of a texture path
constexpr uint32_t kMaxMapParamBytes = 64 * 1024;       ///< an entity's parameter string
constexpr int32_t kMaxLightmapSide = 4096;              ///< texels
constexpr uint64_t kMaxCompiledMapBytes = 512ull << 20; ///< decompressed content

/// Why ReadCompiledMap failed on a file that does not open.
inline constexpr const char* kMapFileUnopened = "the file cannot be opened";

/// Reads the compiled map at path (relative to the game folder) into map, appending to its lists,
/// then checks it with ValidateMapData. True when the whole file was read and is valid. A file that
/// cannot be opened answers false without a log line; a damaged or invalid one is refused with one
/// log line naming the path and the first fault. On false, what was read stays in map (Free it), and
/// why (when given) holds the fault the log line names, or kMapFileUnopened.
bool ReadCompiledMap(const std::wstring& path, SMapData& map, std::string* why = nullptr);

/// ReadCompiledMap over decompressed content held in memory; `name` stands for the path in the
/// log line.
bool ReadCompiledMapFromMemory(const uint8_t* data, size_t size, SMapData& map, const std::wstring& name,
                               std::string* why = nullptr);

/// Reads the seven chunks from the stream into map without validating the result. False, with the
/// fault in `error` when given, for content that ends early, a wrong tag or a count or size over
/// its limit (the records read before stay in map).
bool ParseCompiledMap(CSaveStreamMemoryReader& stream, SMapData& map, std::string* error = nullptr);

/// Writes map to "<path>.tmp", checking every write and the close, and renames it over path. False
/// (and nothing left behind) when the file cannot be written or map holds what the reader would
/// refuse: a texture-coordinate list shorter than its triangle list, a type or light name without
/// its terminator, a count or size over the limits above; such data is logged.
bool WriteCompiledMap(const std::wstring& path, const SMapData& map);

/// The decompressed content WriteCompiledMap would write (appended to out); false, out unchanged,
/// for data it refuses.
bool WriteCompiledMapToMemory(const SMapData& map, std::vector<uint8_t>& out);

/// Why map cannot be written (empty when it can).
std::string FindUnwritableMapData(const SMapData& map);
