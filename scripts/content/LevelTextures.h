#pragma once
// The level materials the generators make: each is a surface texture, a normal map and a material
// file naming both, under textures/level/. The texture generator draws them; the map generator
// gives their paths to the blocks it places.

#include <string>

namespace content
{
enum class ELevelPattern
{
    Concrete, ///< rough grey slabs
    Brick,    ///< brick courses
    Panel,    ///< riveted metal panels
    Plate,    ///< diamond-plate metal
    Planks,   ///< wooden planks
    Tiles,    ///< square tiles
    Ladder,   ///< rungs between two rails, transparent between them
    Glass,    ///< translucent pane with a frame
    Hatch,    ///< a grated hatch
    Crate,    ///< a wooden crate face
    Marker,   ///< a pale panel with a stripe (terminals, signs)
};

struct SLevelMaterialDef
{
    const char* name;      ///< file stem under textures/level/
    ELevelPattern pattern; ///< how the texture is drawn
    unsigned base;         ///< main colour 0xRRGGBB
    float tileWorld;       ///< world pixels covered by one repeat of the texture
};

inline constexpr SLevelMaterialDef kLevelMaterials[] = {
    {"concrete", ELevelPattern::Concrete, 0x8A8A86, 128.0f}, {"brick", ELevelPattern::Brick, 0x8C4A36, 128.0f},
    {"panel", ELevelPattern::Panel, 0x55657A, 128.0f},       {"plate", ELevelPattern::Plate, 0x7C8288, 64.0f},
    {"planks", ELevelPattern::Planks, 0x8A6238, 128.0f},     {"tiles", ELevelPattern::Tiles, 0xB8B09A, 64.0f},
    {"ladder", ELevelPattern::Ladder, 0x9A9A90, 32.0f},      {"glass", ELevelPattern::Glass, 0x9CC8E0, 64.0f},
    {"hatch", ELevelPattern::Hatch, 0x6A6E62, 64.0f},        {"crate", ELevelPattern::Crate, 0x9A7444, 40.0f},
    {"marker", ELevelPattern::Marker, 0xD8D2B0, 32.0f},
};

inline std::string LevelTexturePath(const char* name)
{
    return std::string("textures/level/") + name + ".png";
}

inline std::string LevelNormalPath(const char* name)
{
    return std::string("textures/level/") + name + "_n.png";
}

inline std::string LevelMaterialPath(const char* name)
{
    return std::string("textures/level/") + name + ".mat";
}
} // namespace content
