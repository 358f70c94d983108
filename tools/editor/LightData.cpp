// The light data names and the light-type questions on editor entities.
#include "tools/editor/LightData.h"

#include "tools/editor/EditorEntity.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/TextTokens.h"

#include <cstring>

// Zero-initialised, so every name reads as empty until ParseLightData fills it; entry e of group g
// sits at row g*kLightDataEntries+e.
char g_LightDataNames[kLightDataNameCount][32] = {};

namespace
{
bool IsLightOfGroup(const SEditorEntity* entity, int group)
{
    if (!entity || !entity->decl)
    {
        return false;
    }
    // The type name of a group is its first row: the point group's is row 1*9+0 = 9.
    return std::strncmp(entity->decl->name, g_LightDataNames[group * kLightDataEntries + kLightDataType], 32) == 0;
}
} // namespace

void ParseLightData(std::string_view text)
{
    // Cleared first, so a shorter file leaves no names of an earlier call behind.
    std::memset(g_LightDataNames, 0, sizeof g_LightDataNames);
    CTextTokens tokens(text);
    std::string_view token;
    for (int i = 0; i < kLightDataNameCount && tokens.Next(token); ++i)
    {
        // At most 31 bytes are copied, so the cleared last byte keeps every row zero-terminated; a
        // 40-character token keeps its first 31.
        const std::string_view kept = token.substr(0, sizeof g_LightDataNames[i] - 1);
        std::memcpy(g_LightDataNames[i], kept.data(), kept.size());
    }
}

std::string_view GetLightDataName(int group, int entry)
{
    if (group < 0 || group > kLightGroupDirectional || entry < 0 || entry >= kLightDataEntries)
    {
        return {};
    }
    const char* name = g_LightDataNames[group * kLightDataEntries + entry];
    return std::string_view(name, strnlen(name, 32));
}

bool IsAmbientLightEntity(const SEditorEntity* entity)
{
    return IsLightOfGroup(entity, kLightGroupAmbient);
}

bool IsPointLightEntity(const SEditorEntity* entity)
{
    return IsLightOfGroup(entity, kLightGroupPoint);
}

bool IsDirectionalLightEntity(const SEditorEntity* entity)
{
    return IsLightOfGroup(entity, kLightGroupDirectional);
}
