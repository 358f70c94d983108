// The compile context, its settings, the light parameters of entities and the steps in their order.
#include "tools/compiler/MapCompiler.h"

#include "characters/combat/WeaponDef.h"
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/text/Text.h"
#include "geometry/RectPacker.h"
#include "level/map/MapData.h"
#include "platform/StringUtil.h"
#include "tools/compiler/OccluderIndex.h"
#include "tools/editor/BlockTextures.h"
#include "tools/editor/EditorEntity.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/LightData.h"

#include <algorithm>

#include <cmath>
#include <set>

float g_LightmapDensity = 0.25f;
float g_LightmapTexelSize = 1.0f / 0.25f;

namespace
{
// Farthest a usable block's vertex may lie from the origin, world pixels: beyond it the grid of
// regions (and the pieces of one block) would grow without bound, and floats lose whole pixels.
constexpr float kMaxCoordinate = 262144.0f;

int LightGroupOf(const SEditorEntity* entity)
{
    if (IsAmbientLightEntity(entity))
    {
        return kLightGroupAmbient;
    }
    if (IsPointLightEntity(entity))
    {
        return kLightGroupPoint;
    }
    if (IsDirectionalLightEntity(entity))
    {
        return kLightGroupDirectional;
    }
    return -1;
}

// What an entity parameter names, each read as the game reads it.
enum class ENamed
{
    Picture,        ///< a picture's path, "$" keys expanded; empty: no picture of its own
    Weapon,         ///< a weapon kind's name; empty: no weapon
    LevelScript,    ///< a script's path, read as it is; empty: no script
    CutsceneScript, ///< a script's path, "$" keys expanded; empty is read as a path too
};

// A parameter of an entity type that names a file or a weapon, and what the game does without it.
struct SNamedByEntity
{
    const char* type;
    const char* key;
    ENamed named;
    const char* without;
};

constexpr SNamedByEntity kNamedByEntities[] = {
    {"bgrobj", "texture", ENamed::Picture, "the backdrop will not show in the game"},
    {"enemy", "texname", ENamed::Picture, "those enemies will not show in the game"},
    {"enemy", "weapon", ENamed::Weapon, "those enemies have no weapon"},
    {"cschar", "texname", ENamed::Picture, "those characters will not show in the game"},
    {"spawner", "texname", ENamed::Picture, "the enemies it spawns will not show in the game"},
    {"spawner", "weapon", ENamed::Weapon, "the enemies it spawns have no weapon"},
    {"weapon", "wpname", ENamed::Weapon, "the pickup will not show and cannot be taken"},
    {"wpequip", "name", ENamed::Weapon, "the player is not given it"},
    {"level_script", "script", ENamed::LevelScript, "the level runs without its script"},
    {"cutscene", "csfile", ENamed::CutsceneScript,
     "the game shows an error box and the cutscene ends as soon as it starts"},
};

// What is wrong with the value for the game, as a warning's first part ("<value> is missing (named
// by entity <type>)"); empty when nothing is or no compile can tell. An empty value the game takes as
// naming nothing is not checked; a "$" key is looked up in the player's language as the game starts,
// so no compile can follow it.
std::string NamedProblem(const SNamedByEntity& named, const std::string& value)
{
    const bool expanded = named.named == ENamed::Picture || named.named == ENamed::CutsceneScript;
    if (expanded && value.find('$') != std::string::npos)
    {
        return {};
    }
    if (value.empty())
    {
        return named.named == ENamed::CutsceneScript ? "entity " + std::string(named.type) + " names no script"
                                                     : std::string();
    }
    std::string problem;
    switch (named.named)
    {
    case ENamed::Weapon:
        if (!FindWeaponDef(value.c_str()))
        {
            problem = "weapon '" + value + "' is unknown to the game";
        }
        break;
    case ENamed::Picture:
    {
        uint32_t width = 0;
        uint32_t height = 0;
        bool there = false;
        if (!ReadImageSize(NarrowToWide(value), width, height, there))
        {
            problem = value + (there ? " is not a PNG image" : " is missing");
        }
        break;
    }
    case ENamed::LevelScript:
        // Read as a content path: one that leads outside the game folder is refused.
        if (!ContentFileExists(g_FileSystem, NarrowToWide(value)))
        {
            problem = value + " is missing";
        }
        break;
    case ENamed::CutsceneScript:
    {
        // A full path inside the game folder is taken from the folder on; any other is refused.
        const std::wstring source = MakeGameRelativePath(ExpandText(value));
        if (!g_FileSystem || !g_FileSystem->Exists(source))
        {
            problem = value + " is missing";
        }
        break;
    }
    }
    return problem.empty() ? problem : problem + " (named by entity " + named.type + ")";
}

// The entity's value for the entry of its light group; null when it has none.
const std::string* LightValue(const SEditorEntity* entity, int entry)
{
    const int group = LightGroupOf(entity);
    if (group < 0)
    {
        return nullptr;
    }
    const std::string_view key = GetLightDataName(group, entry);
    if (key.empty())
    {
        return nullptr;
    }
    const auto found = entity->params.find(std::string(key));
    return found == entity->params.end() ? nullptr : &found->second;
}
} // namespace

std::wstring CMapCompiler::UsablePath(const std::wstring& path, const std::wstring& material)
{
    std::wstring normalised;
    if (path.empty())
    {
        return {};
    }
    if (!NormaliseContentPath(path, normalised))
    {
        Warn("material " + WideToNarrow(material) + " names the texture '" + WideToNarrow(path) +
             "' outside the game folder: left out");
        return {};
    }
    return normalised;
}

void CMapCompiler::Warn(std::string text)
{
    LogPrintf("LM: %s\n", text.c_str());
    m_warnings.push_back(std::move(text));
}

bool PieceKeyLess(const SRegionPiece& a, const SRegionPiece& b)
{
    return a.orderKey < b.orderKey;
}

std::wstring CompileFailureText(ECompileResult result, const std::wstring& path)
{
    switch (result)
    {
    case ECompileResult::Written:
        return {};
    case ECompileResult::LightmapTooLarge:
        return L"Lightmap does not fit 2048 x 2048, try the LQ compile";
    case ECompileResult::WriteFailed:
        return L"The compiled map could not be written to " + path;
    }
    return {};
}

uint32_t GetLightColorProperty(const SEditorEntity* entity, int entry)
{
    const std::string* value = LightValue(entity, entry);
    return value ? static_cast<uint32_t>(ParseInt(*value)) : 0u;
}

float GetLightFloatProperty(const SEditorEntity* entity, int entry)
{
    const std::string* value = LightValue(entity, entry);
    if (!value)
    {
        return 0.0f;
    }
    const float number = static_cast<float>(ParseDouble(*value));
    return std::isfinite(number) ? number : 0.0f;
}

std::string GetLightStringProperty(const SEditorEntity* entity, int entry)
{
    const std::string* value = LightValue(entity, entry);
    return value ? *value : std::string();
}

bool CircleTouchesRect(const CRect& rect, const CVec2& centre, float radius)
{
    if (!(radius > 0.0f))
    {
        return false;
    }
    const float nx = std::clamp(centre.x, rect.x1, rect.x2);
    const float ny = std::clamp(centre.y, rect.y1, rect.y2);
    const float dx = centre.x - nx;
    const float dy = centre.y - ny;
    return dx * dx + dy * dy < radius * radius;
}

float ComputeAmbientOcclusion(const CVec2& p, int n, float spacing, const CPolygonList& geometry)
{
    return OcclusionSamplesInside(p, n, spacing, [&geometry](const CVec2& q) { return IsInsideGeometry(geometry, q); });
}

CMapCompiler::CMapCompiler() = default;

CMapCompiler::~CMapCompiler() = default;

bool CMapCompiler::IsUsableBlock(const SEditorBlock& block)
{
    if (block.vertexCount < 3 || block.vertexCount > kMaxBlockVertices)
    {
        return false;
    }
    for (uint32_t i = 0; i < block.vertexCount; ++i)
    {
        const CVec2& v = block.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) > kMaxCoordinate ||
            std::fabs(v.y) > kMaxCoordinate)
        {
            return false;
        }
    }
    return true;
}

void CMapCompiler::PrepareTextures(const EditorBlockList& blocks, CBlockTextureCache& cache)
{
    m_texturePaths.clear();
    std::vector<SMissingFile> missing;
    for (const auto& block : blocks)
    {
        cache.NoteMissingFiles(block->material, missing);
    }
    // The game draws no block without its first texture (it stays solid): the maker hears so here.
    for (const SMissingFile& file : missing)
    {
        const char* effect = ": its blocks lack that texture";
        if (file.part == EMaterialPart::File)
        {
            effect = ": its blocks have no textures and will not show in the game";
        }
        else if (file.part == EMaterialPart::FirstTexture)
        {
            effect = ": its blocks will not show in the game";
        }
        Warn(WideToNarrow(DescribeMissingFile(file)) + effect);
    }
    for (const auto& block : blocks)
    {
        const SMaterialTextures& material = cache.Get(block->material);
        SBlockTexturePaths& paths = m_texturePaths[block.get()];
        paths.first = material.info.firstReadable ? UsablePath(material.first, block->material) : std::wstring();
        paths.second = material.info.secondReadable ? UsablePath(material.second, block->material) : std::wstring();
    }
}

void CMapCompiler::CheckEntityNames(const EditorEntityList& entities)
{
    std::set<std::string> warned;
    for (const auto& entity : entities)
    {
        // The type the game creates, as the compiled map records it.
        const std::string type(entity->decl ? entity->decl->Name() : std::string_view(entity->type));
        for (const SNamedByEntity& named : kNamedByEntities)
        {
            const auto found = entity->params.find(named.key);
            if (type != named.type || found == entity->params.end())
            {
                continue;
            }
            std::string text = NamedProblem(named, found->second);
            if (text.empty())
            {
                continue;
            }
            text += std::string(": ") + named.without;
            if (warned.insert(text).second)
            {
                Warn(std::move(text));
            }
        }
    }
}

const SBlockTexturePaths* CMapCompiler::TexturesOf(const SEditorBlock* block) const
{
    static const SBlockTexturePaths kNone;
    const auto found = m_texturePaths.find(block);
    return found == m_texturePaths.end() ? &kNone : &found->second;
}

void CMapCompiler::ReportStage(ECompileStage stage, uint64_t total)
{
    if (m_progress)
    {
        m_progress->Begin(stage, total);
    }
}

void CMapCompiler::ReportDone(uint64_t count)
{
    if (m_progress)
    {
        m_progress->Advance(count);
    }
}

bool CMapCompiler::Compile(const SMapDescription& map, SMapData& data)
{
    Gather(map);
    ClipPolygons();
    if (!LayoutLightmaps())
    {
        return false;
    }
    BakeLightmaps();
    ReportStage(ECompileStage::Write, 0);
    FillMapData(map, data);
    return true;
}
