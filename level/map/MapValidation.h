#pragma once
// The rules a compiled map must keep before anything is built from it: the game map trusts every
// index, rectangle and size that passes them.

#include <string>

struct SMapData;

/// True when the map keeps every rule; otherwise false with the first broken rule in `error` (when
/// given). The rules: both lightmaps the same size; the ambient rectangle inside them (and not empty
/// when they are not); every render block's region equal to its position, its rectangles ordered
/// and its lightmap piece inside the atlases with a world rectangle of positive size; surfaces of
/// existing regions with a texture coordinate per corner; solid blocks and e-polygons of 3 to 8
/// points; entities naming existing e-polygons, with a terminated type and no parameter key that
/// starts with "__"; lights naming an existing entity, with pieces that lie inside the atlases and
/// are exactly as large as the render block they add to; texture paths relative with no ".."; every
/// float finite.
bool ValidateMapData(const SMapData& map, std::string* error = nullptr);
