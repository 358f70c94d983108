#pragma once
// The content of one compiled map (".gcm") in memory: the level's surfaces by render block, the
// solid blocks, the render blocks, the e-polygons that entities own, the entities, the lights with
// their lightmap pieces, and the two lightmap atlases. The map compiler fills one and writes it;
// the game map reads one when it loads a level (level/map/CompiledMap.h).

#include "geometry/ImageF4.h"
#include "geometry/ImageRGBA.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSaveStream;

/// Bits of a map block's flag word.
constexpr uint32_t kBlockSolid = 0x1;       ///< a static physics body; drawn with the ambient light
constexpr uint32_t kBlockAmbientOnly = 0x2; ///< drawn with the ambient light only
constexpr uint32_t kBlockAlphaBlend = 0x4;  ///< does not hide the blocks under it
constexpr uint32_t kBlockInvisible = 0x8;   ///< not drawn
constexpr uint32_t kBlockStatic = 0x10;     ///< an entity's block that still casts shadows
constexpr uint32_t kBlockConcrete = 0x10000;
constexpr uint32_t kBlockMetal = 0x20000;
constexpr uint32_t kBlockFlesh = 0x40000;
constexpr uint32_t kBlockWood = 0x80000;

/// Most points of a block polygon, and most blocks an entity owns.
constexpr uint32_t kMaxMapBlockPoints = 8;
constexpr uint32_t kMaxEntityBlocks = 8;
/// Longest entity type name (a 32-byte field with its terminator).
constexpr uint32_t kMaxEntityTypeLength = 31;

/// Light kinds: a point light (position and radius); the map compiler bakes other kinds as
/// directional lights.
constexpr uint32_t kLightPoint = 1;
constexpr uint32_t kLightDirectional = 2;

/// The corners of one triangle (world pixels), or their texture coordinates.
struct SMapTriangle
{
    std::array<CVec2, 3> corners{};
};

static_assert(sizeof(SMapTriangle) == 24, "triangles are stored as three raw vectors");

/// One textured, triangulated piece of a render block.
struct SMapSurface
{
    uint32_t flags = 0;  ///< flag word of the map block it was cut from
    uint32_t region = 0; ///< the render block that draws it
    std::vector<SMapTriangle> triangles;
    std::vector<SMapTriangle> texTriangles; ///< as many as triangles
    std::wstring texture1;                  ///< first texture path; may be empty
    std::wstring texture2;                  ///< second texture path; may be empty
};

/// A static collision polygon.
struct SMapSolidBlock
{
    uint32_t pointCount = 0; ///< 0 to 8
    std::array<CVec2, kMaxMapBlockPoints> points{};
    uint32_t flags = 0; ///< flag word the game map derives the shape's material tag from
};

/// A record that moves through a save stream one way or the other with one routine.
class CMapSerializable
{
public:
    virtual ~CMapSerializable() = default;

    /// Reads the record from a loading stream or writes it to a saving one.
    virtual void Serialize(CSaveStream* stream) = 0;

protected:
    CMapSerializable() = default;
    CMapSerializable(const CMapSerializable&) = default;
    CMapSerializable& operator=(const CMapSerializable&) = default;
};

/// A piece of the lightmap atlases: texRect (texels, x2 and y2 exclusive) is the area in both
/// atlases, worldRect (world pixels) the world area that maps linearly onto it, region a render
/// block's position.
class CMapLightmapRect : public CMapSerializable
{
public:
    CRectI texRect;
    CRect worldRect;
    uint32_t region = 0;

    /// Nine 4-byte fields, most significant byte first: texRect x1, x2, y1, y2 (x2 and y1 crossed
    /// over against the memory order), worldRect x1, y1, x2, y2, region.
    void Serialize(CSaveStream* stream) override;
};

/// One region of the level.
struct SMapRenderBlock
{
    uint32_t region = 0;           ///< always the record's own position in SMapData::renderBlocks
    CRect rect;                    ///< the region's cell, world pixels
    CMapLightmapRect lightmapRect; ///< the region's static lighting in the atlases
};

/// A block kept apart so that an entity can own it; entities name it by its position.
struct SMapEPolygon
{
    uint32_t pointCount = 0; ///< 0 to 8
    uint32_t flags = 0;      ///< block flag word
    std::array<CVec2, kMaxMapBlockPoints> points{};
    std::array<CVec2, kMaxMapBlockPoints> texCoords{};
    std::wstring texture1;
    std::wstring texture2;
};

/// An entity to create when the level loads.
struct SMapEntity
{
    uint32_t blockCount = 0;                         ///< 0 to 8
    std::array<uint32_t, kMaxEntityBlocks> blocks{}; ///< positions in SMapData::ePolygons
    char type[32] = {};                              ///< registered type name, zero-terminated
    std::string params;                              ///< parameters in the encoded form of EncodeEntityParams

    /// Zeroes the field and copies at most 31 characters of the name.
    void SetType(std::string_view name);
};

/// A switchable light with its contribution to every render block it reaches.
struct SMapLight
{
    uint32_t kind = 0; ///< only the low byte is stored
    float x = 0.0f;    ///< world pixels
    float y = 0.0f;
    float dirX = 0.0f;
    float dirY = 0.0f;
    float radius = 0.0f;
    float size = 0.0f;        ///< size of the light source (soft shadows)
    uint32_t colour = 0;      ///< 0xAARRGGBB
    char name[64] = {};       ///< zero-padded; not used when loading
    uint32_t entityIndex = 0; ///< position in SMapData::entities of the entity that switches it
    /// One piece per render block reached: texRect holds the light's contribution in both atlases,
    /// region is the block it adds to; worldRect is not used by the game.
    std::vector<CMapLightmapRect> rects;

    /// Zeroes the field and copies at most 63 characters of the name.
    void SetName(std::string_view text);
};

struct SMapData
{
    std::vector<SMapSurface> surfaces;
    std::vector<SMapSolidBlock> solidBlocks;
    std::vector<SMapRenderBlock> renderBlocks;
    std::vector<SMapEPolygon> ePolygons;
    std::vector<SMapEntity> entities;
    std::vector<SMapLight> lights;
    CRectI ambientRect;           ///< texels of the ambient patch, in both atlases
    float viewpointHeight = 0.0f; ///< eye height for the level effects' highlights
    CImageRGBA lightmap;          ///< colour atlas, 0xAARRGGBB texels
    CImageF4 lightmap2;           ///< light-vector atlas, laid out like lightmap

    /// Empties the record lists.
    void Clear();

    /// Releases everything: records, strings and both images.
    void Free();
};
