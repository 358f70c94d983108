#pragma once
// The map compiler: turns the editor's document into a compiled map. It cuts the free blocks into
// square regions and removes what later blocks hide, lays out one lightmap atlas for the regions and
// the named lights, bakes the lights into it, and fills the compiled-map record with the surfaces,
// solid blocks, render blocks, e-polygons, entities, lights and lightmaps.
//
// The compile reads the document and never changes it, so it may run on a worker thread while the
// editor draws; everything it makes lives in one CMapCompiler.

#include "geometry/Color.h"
#include "geometry/ImageF4.h"
#include "geometry/ImageRGBA.h"
#include "geometry/Polygon.h"
#include "geometry/Rect.h"
#include "tools/compiler/CompileProgress.h"
#include "tools/editor/MapSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CBlockTextureCache;
class CRectPacker;
struct SEditorBlock;
struct SEditorEntity;
struct SMapData;

/// Lightmap texels per world pixel for the whole compile: 0.125 for a low-quality compile, else 0.25.
extern float g_LightmapDensity;
/// World pixels per lightmap texel, 1 / g_LightmapDensity.
extern float g_LightmapTexelSize;
/// Side of a region, world pixels.
inline constexpr float g_CompileRegionSize = 700.0f;

/// Atlas sizes tried by the layout, smallest first (texels).
inline constexpr int32_t kAtlasSizes[13][2] = {{128, 128},   {256, 128},   {128, 256},  {256, 256},  {512, 256},
                                               {256, 512},   {512, 512},   {1024, 512}, {512, 1024}, {1024, 1024},
                                               {2048, 1024}, {1024, 2048}, {2048, 2048}};

/// The texture paths a block's surfaces name: a path is empty when the material names no such texture
/// or its image does not read (the editor then has no texture in that slot either).
struct SBlockTexturePaths
{
    std::wstring first;
    std::wstring second;
};

/// One block's share of one region.
struct SRegionPiece
{
    const SEditorBlock* block = nullptr;
    const SBlockTexturePaths* textures = nullptr; ///< the block's two texture paths
    CPolygonList polygons;                        ///< the block cut to the region; after clipping, what shows
    uint32_t orderKey = 0;                        ///< the block's position in the document (later is on top)
    bool alphaBlend = false;                      ///< flag 0x4
    bool solid = false;                           ///< flag 0x1
};

/// Orders pieces by their block's draw order.
bool PieceKeyLess(const SRegionPiece& a, const SRegionPiece& b);

/// One cell of the region grid.
struct SCompileRegion
{
    CRect cell;                      ///< the region's square (the last column and row may be narrower)
    bool lit = true;                 ///< some piece needs lightmap texels (set by the layout)
    CRect lightmapRect;              ///< world rectangle its lightmap covers, on the texel grid
    CRectI lightmapTexels;           ///< the same in whole texels from the grid origin
    std::optional<CRectI> atlasRect; ///< its place in the atlas, once laid out
    std::vector<SRegionPiece> pieces;
};

/// A region a light reaches, with the light's own atlas place there (named lights only).
struct SLightReach
{
    size_t region = 0;
    std::optional<CRectI> atlasRect;
};

/// A point or directional light of the document.
struct SCompileLight
{
    int kind = 1; ///< 1 point, 2 directional
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f; ///< falloff distance of a point light; light-vector length of a directional one
    float size = 0.0f;   ///< spread of the soft-shadow samples
    float dirX = 0.0f;
    float dirY = 0.0f;
    uint32_t colour = 0; ///< 0xAARRGGBB
    bool named = false;
    std::string name; ///< at most 63 characters
    const SEditorEntity* entity = nullptr;
    std::vector<SLightReach> reached; ///< filled by the layout, in region order
};

/// What a compile asks for.
struct SCompileSettings
{
    bool lowQuality = false;
    bool ambientOcclusion = true;
    /// Threads of the lightmap baker; 0 takes one per core.
    int threads = 0;
};

/// How a compile ended.
enum class ECompileResult
{
    Written,          ///< the file was written
    LightmapTooLarge, ///< no atlas size holds the lightmap: nothing written
    WriteFailed,      ///< the file could not be written
};

/// The text the editor shows for a compile that wrote nothing ("" for Written).
std::wstring CompileFailureText(ECompileResult result, const std::wstring& path);

/// The light parameters of an entity by light data entry (1 x, 2 y, 3 radius, 4 size, 5 colour, 6 and 7
/// the direction, 8 the name), looked up with the keys of the entity's light group. A missing key, or
/// an entity of no light group, gives 0, 0.0 or no text; a value that is not a finite number reads as 0.
uint32_t GetLightColorProperty(const SEditorEntity* entity, int entry);
float GetLightFloatProperty(const SEditorEntity* entity, int entry);
std::string GetLightStringProperty(const SEditorEntity* entity, int entry);

/// True when the circle reaches into the rectangle: the squared distance from the centre to the
/// rectangle's nearest point is less than the squared radius. A radius of 0 or less reaches nothing.
bool CircleTouchesRect(const CRect& rect, const CVec2& centre, float radius);

/// The fraction of the n x n points around p (spacing apart, centred on p) that lie inside the geometry.
float ComputeAmbientOcclusion(const CVec2& p, int n, float spacing, const CPolygonList& geometry);

/// The compile context of one compile: the settings, the regions and lights, the atlas and the images.
class CMapCompiler
{
public:
    CMapCompiler();
    ~CMapCompiler();
    CMapCompiler(const CMapCompiler&) = delete;
    CMapCompiler& operator=(const CMapCompiler&) = delete;

    /// Takes the texture paths of every block from the cache. Runs where the cache may be used (the
    /// editor's main thread), before the other steps.
    void PrepareTextures(const EditorBlockList& blocks, CBlockTextureCache& cache);
    /// Warns of each picture that is missing (or no PNG image), each script that is missing and each
    /// weapon the game does not have that the entities name, and of a cutscene that names no script,
    /// once per name and entity type. Reads the pictures' headers, so it runs where PrepareTextures
    /// does.
    void CheckEntityNames(const EditorEntityList& entities);

    /// Regions, pieces, static occluders, the ambient colour and the lights. A document without
    /// usable blocks leaves the context as constructed.
    void Gather(const SMapDescription& map);
    /// The union of the first usable block's bounds and every free block's; false without blocks.
    bool ComputeBounds(const SMapDescription& map, CRect& out) const;
    /// The grid of 700-pixel cells over the bounds (none when they have no width or height).
    void BuildRegionGrid();
    /// Removes from every piece what later opaque pieces of its region cover.
    void ClipPolygons();
    void ClipRegionPolygons(SCompileRegion& region, size_t regionIndex);
    /// Lightmap rectangles, the regions each light reaches and the atlas; false when no atlas size
    /// holds everything.
    bool LayoutLightmaps();
    /// Fills the atlas and the light-vector image; nothing without a layout.
    void BakeLightmaps();
    /// The compiled-map record of the compile (into an empty `data`); the images move into it.
    void FillMapData(const SMapDescription& map, SMapData& data);

    /// Gather, clip, lay out, bake and fill, reporting each stage to progress. False (data empty)
    /// when the lightmap does not fit.
    bool Compile(const SMapDescription& map, SMapData& data);

    /// True for a block the compile uses: 3 to 8 vertices, all finite.
    static bool IsUsableBlock(const SEditorBlock& block);

    // The compile's context.
    CRect m_bounds{1.0f, 1.0f, -1.0f, -1.0f};
    std::vector<SCompileRegion> m_regions;
    std::vector<SCompileLight> m_lights;
    std::optional<CRectI> m_ambientRect;
    std::unique_ptr<CRectPacker> m_packer;
    int32_t m_atlasWidth = 0;
    int32_t m_atlasHeight = 0;
    CImageRGBA m_atlas;
    CImageF4 m_lightVectors;
    float m_lightHeight = 80.0f;
    CPolygonList m_staticOccluders;
    bool m_ambientOcclusion = true;
    float m_occlusionBaseSpacing = 2.0f;
    float m_occlusionSpacingScale = 8.0f;
    float m_occlusionStrength = 0.6f;
    int m_occlusionGrid = 9;
    float m_noiseAmount = 0.04f;
    int m_pointShadowGrid = 9;
    int m_directionalShadowGrid = 3;
    int m_supersamples = 1;
    CColorF m_ambientColour{1.0f, 0.0f, 0.0f, 0.0f};

    // Beyond the context: what the compile needs to run and to report.
    int m_threads = 0;                      ///< baker threads; 0 one per core
    SCompileProgress* m_progress = nullptr; ///< not owned; may be null
    uint32_t m_refusedClips = 0;            ///< clips the clipper refused (logged)
    /// What the maker should hear of: each missing file, each unknown weapon, and each block or entity
    /// (or part of one) left out of the compiled map, one line each, in the order met; also logged.
    std::vector<std::string> m_warnings;
    /// Every Solid free block's whole polygon, in document order: the bake's occluders with the
    /// static ones.
    CPolygonList m_solidOccluders;

    /// Logs the warning and keeps it in m_warnings.
    void Warn(std::string text);

private:
    /// After the gathering: the warning that the Solid blocks would be black, when there are some and
    /// the ambient colour is black (no ambient light entity, or a black one).
    void WarnOfUnlitSolidBlocks(bool ambientLight);
    void ReportStage(ECompileStage stage, uint64_t total);
    /// The texture path normalised, or empty (a warning) when it leaves the game folder.
    std::wstring UsablePath(const std::wstring& path, const std::wstring& material);
    void ReportDone(uint64_t count);
    const SBlockTexturePaths* TexturesOf(const SEditorBlock* block) const;

    std::unordered_map<const SEditorBlock*, SBlockTexturePaths> m_texturePaths;
    std::vector<size_t> m_solidBlocksGathered; ///< document positions of Solid free blocks with pieces
};
