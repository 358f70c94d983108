#pragma once
// The light data "editor/lightdata.gld": which declared entity types are the ambient, point and
// directional lights, and the parameter keys the map compiler reads their values from.

#include <string_view>

struct SEditorEntity;

/// The light data file, relative to the game folder.
inline constexpr const char* kLightDataPath = "editor/lightdata.gld";

/// Groups of nine entries, in file order.
enum ELightGroup : int
{
    kLightGroupAmbient = 0,
    kLightGroupPoint = 1,
    kLightGroupDirectional = 2,
};

/// Entries of a group.
enum ELightDataEntry : int
{
    kLightDataType = 0,   ///< the entity type name of this kind of light
    kLightDataX = 1,      ///< key of the position x
    kLightDataY = 2,      ///< key of the position y
    kLightDataRadius = 3, ///< key of the radius
    kLightDataSize = 4,   ///< key of the soft-shadow source size
    kLightDataColor = 5,  ///< key of the colour (decimal 0xAARRGGBB)
    kLightDataDirX = 6,   ///< key of the direction x
    kLightDataDirY = 7,   ///< key of the direction y
    kLightDataName = 8,   ///< key of the light's name
};

inline constexpr int kLightDataEntries = 9;
inline constexpr int kLightDataNameCount = 27;

/// The 27 names of the light data, each at most 31 characters and zero-terminated; empty until read.
extern char g_LightDataNames[kLightDataNameCount][32];

/// Fills g_LightDataNames from light data held in memory: the first 27 whitespace-separated tokens,
/// each cut to 31 characters; the entries after the last token are left empty.
void ParseLightData(std::string_view text);

/// Entry of a group as text.
std::string_view GetLightDataName(int group, int entry);

/// Whether the entity's declaration name equals the type entry of the ambient, point or directional
/// group (compared over 32 characters). An entity without a declaration is no light.
bool IsAmbientLightEntity(const SEditorEntity* entity);
bool IsPointLightEntity(const SEditorEntity* entity);
bool IsDirectionalLightEntity(const SEditorEntity* entity);
