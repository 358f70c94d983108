// Compiled-map records: the lightmap rectangle's stream form and the helpers on the records.
#include "level/map/MapData.h"

#include "core/entity/SaveStream.h"

#include <algorithm>

#include <cstring>

// The same routine loads and saves, so the order of these calls is the stream layout in both
// directions; moving one line changes the format for reading and writing alike.
void CMapLightmapRect::Serialize(CSaveStream* stream)
{
    TransferI32(stream, texRect.x1);
    TransferI32(stream, texRect.x2);
    TransferI32(stream, texRect.y1);
    TransferI32(stream, texRect.y2);
    TransferFloat(stream, worldRect.x1);
    TransferFloat(stream, worldRect.y1);
    TransferFloat(stream, worldRect.x2);
    TransferFloat(stream, worldRect.y2);
    TransferU32(stream, region);
}

void SMapEntity::SetType(std::string_view name)
{
    // Zeroing first keeps the last byte zero, so a 40-character name is cut to 31 characters and
    // still ends in a terminator; the bytes after a short name are zero as well.
    std::memset(type, 0, sizeof(type));
    std::memcpy(type, name.data(), std::min<size_t>(name.size(), sizeof(type) - 1));
}

void SMapLight::SetName(std::string_view text)
{
    std::memset(name, 0, sizeof(name));
    std::memcpy(name, text.data(), std::min<size_t>(text.size(), sizeof(name) - 1));
}

void SMapData::Clear()
{
    surfaces.clear();
    solidBlocks.clear();
    renderBlocks.clear();
    ePolygons.clear();
    entities.clear();
    lights.clear();
}

void SMapData::Free()
{
    // Clear keeps the vectors' capacity; shrink_to_fit then asks the library to release it, which
    // the standard allows it to decline.
    Clear();
    surfaces.shrink_to_fit();
    solidBlocks.shrink_to_fit();
    renderBlocks.shrink_to_fit();
    ePolygons.shrink_to_fit();
    entities.shrink_to_fit();
    lights.shrink_to_fit();
    ambientRect = CRectI();
    viewpointHeight = 0.0f;
    lightmap.Free();
    lightmap2.Free();
}
