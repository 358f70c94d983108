// The map generator's builder: layout and lighting of a compiled map from blocks, entities and lights.
#include "scripts/content/MapBuilder.h"

#include "core/app/FloatText.h"
#include "geometry/Polygon.h"
#include "geometry/RectPacker.h"
#include "level/map/CompiledMap.h"
#include "level/map/MapValidation.h"
#include "platform/StringUtil.h"
#include "scripts/content/LevelTextures.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace content
{
namespace
{
// Cells of this size split the free blocks into regions, and each region gets its own lightmap
// rectangle and render block. A level 1500 pixels wide becomes ceil(1500 / 700) = 3 columns, and
// the last column is only 100 pixels wide.
constexpr float kRegionSize = 700.0f;  // side of a region, world pixels
// At 0.25, one texel covers 4 x 4 world pixels, so a 52-pixel span needs 13 texels.
constexpr float kTexelDensity = 0.25f; // lightmap texels per world pixel
constexpr float kTexelSize = 1.0f / kTexelDensity;
// This height is the vertical part of every light vector, so a light straight overhead points
// fully up. Build also stores it as the map's viewpoint height.
constexpr float kLightHeight = 80.0f; // lights above the level, for the light vectors
// Build tries these atlas sizes in order and keeps the first one that fits, so smaller and squarer
// atlases win over larger ones.
constexpr int kAtlasSizes[][2] = {{128, 128},   {256, 128},   {128, 256},  {256, 256},  {512, 256},
                                  {256, 512},   {512, 512},   {1024, 512}, {512, 1024}, {1024, 1024},
                                  {2048, 1024}, {1024, 2048}, {2048, 2048}};

// Searches kLevelMaterials in order and returns the first entry whose name matches. A null or
// unknown name returns nullptr, and AddBlock then gives the block no textures.
const SLevelMaterialDef* FindMaterial(const char* name)
{
    for (const SLevelMaterialDef& def : kLevelMaterials)
    {
        if (name && std::strcmp(def.name, name) == 0)
        {
            return &def;
        }
    }
    return nullptr;
}

std::string Num(float value)
{
    return FloatToTrimmedString(value);
}

// Requires at least one point, because it seeds the rectangle from points[0] and then grows it
// over every point.
CRect Bounds(const std::vector<CVec2>& points)
{
    CRect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const CVec2& p : points)
    {
        r = CRect::Union(r, CRect(p.x, p.y, p.x, p.y));
    }
    return r;
}

// Clips a polygon to a rectangle (Sutherland-Hodgman, one edge of the rectangle at a time).
std::vector<CVec2> ClipToRect(const std::vector<CVec2>& polygon, const CRect& r)
{
    // Each of the four passes keeps the part of the polygon on the inner side of one rectangle
    // edge and feeds the result to the next pass.
    std::vector<CVec2> points = polygon;

    struct SEdge
    {
        int axis; // 0 x, 1 y
        float at; // the boundary
        // For x2 and y2 the inside is values at or below the boundary. For x1 and y1 it is values
        // at or above it, so points lying on the rectangle count as inside.
        bool keepBelow;
    };

    for (const SEdge& edge : {SEdge{0, r.x1, false}, SEdge{0, r.x2, true}, SEdge{1, r.y1, false}, SEdge{1, r.y2, true}})
    {
        std::vector<CVec2> next;
        auto inside = [&](const CVec2& p)
        {
            const float v = edge.axis == 0 ? p.x : p.y;
            // Both comparisons include equality, so a vertex exactly on a boundary is kept and no
            // cut is made there.
            return edge.keepBelow ? v <= edge.at : v >= edge.at;
        };
        for (size_t i = 0; i < points.size(); ++i)
        {
            const CVec2& a = points[i];
            // The modulo closes the polygon, so the last vertex is also paired with the first.
            const CVec2& b = points[(i + 1) % points.size()];
            const bool inA = inside(a);
            const bool inB = inside(b);
            if (inA)
            {
                next.push_back(a);
            }
            // An edge that crosses the boundary adds the crossing point. Because inA and inB
            // differ, va and vb lie on opposite sides and the division below never divides by
            // zero.
            if (inA != inB)
            {
                const float va = edge.axis == 0 ? a.x : a.y;
                const float vb = edge.axis == 0 ? b.x : b.y;
                // This is the fraction along a-b where the boundary lies. For example, a.x = 0,
                // b.x = 10 and a boundary at 4 give t = 0.4.
                const float t = (edge.at - va) / (vb - va);
                CVec2 cut = LerpVec2(t, a, b);
                (edge.axis == 0 ? cut.x : cut.y) = edge.at; // exactly on the boundary
                next.push_back(cut);
            }
        }
        points = std::move(next);
        // Once a pass leaves nothing, the block does not reach this cell, and the later passes are
        // skipped.
        if (points.empty())
        {
            break;
        }
    }
    // Clipping can place two vertices on the same corner point, so duplicates are dropped before
    // the piece is triangulated.
    CPolygon cleaned(points);
    cleaned.RemoveDuplicateVertices();
    return cleaned.vertices;
}

// Finds the rectangle point nearest the centre by clamping, then tests its squared distance. The
// test is strict, so a circle of radius 10 whose centre is exactly 10 pixels from the rectangle
// does not touch it.
bool CircleTouchesRect(const CRect& r, const CVec2& centre, float radius)
{
    const float nx = std::clamp(centre.x, r.x1, r.x2);
    const float ny = std::clamp(centre.y, r.y1, r.y2);
    const float dx = centre.x - nx;
    const float dy = centre.y - ny;
    return dx * dx + dy * dy < radius * radius;
}

CColorF ColourOf(uint32_t argb)
{
    return CColorF::FromARGB(argb);
}

// Part of one free block clipped to one region cell. The index points back into m_blocks for
// flags, textures and texture scale.
struct SPiece
{
    int block = 0;
    std::vector<CVec2> polygon;
};

struct SRegion
{
    CRect cell;
    std::vector<SPiece> pieces;
    // True when at least one piece's block takes light, meaning it has none of the solid,
    // ambient-only or invisible flags. Only lit regions are reached by lights.
    bool lit = false;
    // The world area that the region's lightmap texels cover. It starts on the texel grid anchored
    // at the free blocks' top-left corner.
    CRect lightRect; // world rectangle of its lightmap
    // The region's texels in the shared atlas, holding ambient light plus every unnamed light that
    // reaches the region.
    CRectI atlasRect;
};

// Links one light to one lit region it reaches.
struct SReach
{
    int region = 0;
    // Only named lights get this. It is a separate atlas area the size of the region's lightmap,
    // holding that light's contribution alone.
    CRectI atlasRect; // a named light's own piece
};
} // namespace

// Returns the new block's index, which entities use to own the block. With a known material, the
// block gets the material's texture, its normal map and its tile size.
int CMapBuilder::AddBlock(const std::vector<CVec2>& points, uint32_t flags, const char* material)
{
    SBlock block;
    block.points = points;
    block.flags = flags;
    if (const SLevelMaterialDef* def = FindMaterial(material))
    {
        block.texture1 = NarrowToWide(LevelTexturePath(def->name));
        block.texture2 = NarrowToWide(LevelNormalPath(def->name));
        block.tileWorld = def->tileWorld;
    }
    else if (material)
    {
        // An unknown material is reported but the block is still added, without textures. A null
        // material adds a block without textures and without a message.
        std::fprintf(stderr, "map generator: unknown material %s\n", material);
    }
    m_blocks.push_back(std::move(block));
    return static_cast<int>(m_blocks.size()) - 1;
}

int CMapBuilder::AddBox(const CRect& box, uint32_t flags, const char* material)
{
    // The corners go top-left, top-right, bottom-right, bottom-left, which is a fixed winding for
    // every box.
    return AddBlock({box.TopLeft(), box.TopRight(), box.BottomRight(), box.BottomLeft()}, flags, material);
}

int CMapBuilder::Solid(const CRect& box, const char* material, uint32_t materialBits)
{
    return AddBox(box, kBlockSolid | materialBits, material);
}

int CMapBuilder::Backdrop(const CRect& box, const char* material)
{
    return AddBox(box, 0, material);
}

void CMapBuilder::Room(const SRoom& room)
{
    const CRect& in = room.inner;
    const float w = room.wall;
    // The backdrop fills the inner area, the door openings and the floor and ceiling holes. Walls
    // and floors are then added as separate solid boxes around it.
    Backdrop(in, room.back);
    // A door is cut from the bottom of the side wall. For example, inner y2 = 200 with leftDoor =
    // 96 gives an opening from y 104 to 200.
    if (room.leftWall && room.leftDoor > 0.0f)
    {
        Backdrop(CRect(in.x1 - w, in.y2 - room.leftDoor, in.x1, in.y2), room.back);
    }
    if (room.rightWall && room.rightDoor > 0.0f)
    {
        Backdrop(CRect(in.x2, in.y2 - room.rightDoor, in.x2 + w, in.y2), room.back);
    }
    if (room.ceiling && room.ceilingHoleX2 > room.ceilingHoleX1)
    {
        Backdrop(CRect(room.ceilingHoleX1, in.y1 - w, room.ceilingHoleX2, in.y1), room.back);
    }
    if (room.floor && room.floorHoleX2 > room.floorHoleX1)
    {
        Backdrop(CRect(room.floorHoleX1, in.y2, room.floorHoleX2, in.y2 + w), room.back);
    }
    // Wall pieces that come out empty, such as a door as tall as the room, are skipped when
    // IsValid rejects them.
    auto solidIfAny = [&](const CRect& box)
    {
        if (box.IsValid())
        {
            Solid(box, room.wallMaterial, room.wallBits);
        }
    };
    // Floors and ceilings stretch over the side walls that exist, so the corners are covered
    // exactly once. A hole splits the strip into two boxes on either side of it.
    auto horizontal = [&](float y1, float y2, float holeX1, float holeX2)
    {
        const float x1 = in.x1 - (room.leftWall ? w : 0.0f);
        const float x2 = in.x2 + (room.rightWall ? w : 0.0f);
        if (holeX2 > holeX1)
        {
            solidIfAny(CRect(x1, y1, holeX1, y2));
            solidIfAny(CRect(holeX2, y1, x2, y2));
        }
        else
        {
            solidIfAny(CRect(x1, y1, x2, y2));
        }
    };
    if (room.floor)
    {
        horizontal(in.y2, in.y2 + w, room.floorHoleX1, room.floorHoleX2);
    }
    if (room.ceiling)
    {
        horizontal(in.y1 - w, in.y1, room.ceilingHoleX1, room.ceilingHoleX2);
    }
    if (room.leftWall)
    {
        // The left wall runs from the ceiling down to the top of the door. With no door it reaches
        // the floor.
        solidIfAny(CRect(in.x1 - w, in.y1, in.x1, in.y2 - room.leftDoor));
    }
    if (room.rightWall)
    {
        solidIfAny(CRect(in.x2, in.y1, in.x2 + w, in.y2 - room.rightDoor));
    }
}

// Returns the entity's index. Entities are written in this order, so the index also identifies the
// entity in the compiled map.
int CMapBuilder::AddEntity(const char* type, const EntityParamMap& params, std::initializer_list<int> blocks)
{
    SEntity entity;
    entity.type = type;
    entity.params = params;
    const int index = static_cast<int>(m_entities.size());
    for (int block : blocks)
    {
        // Block indices that are out of range, or beyond kMaxEntityBlocks, are reported and
        // dropped, but the entity is still added.
        if (block >= 0 && block < static_cast<int>(m_blocks.size()) && entity.blocks.size() < kMaxEntityBlocks)
        {
            // Owned blocks leave the region layout: Build gives them no lightmap or surface and
            // writes them as e-polygons instead.
            m_blocks[block].attached = true;
            entity.blocks.push_back(block);
        }
        else
        {
            std::fprintf(stderr, "map generator: block %d cannot be owned by a %s\n", block, type);
        }
    }
    m_entities.push_back(std::move(entity));
    return index;
}

void CMapBuilder::PointLight(CVec2 position, float radius, uint32_t colour, const char* name, float size)
{
    SLight light;
    light.kind = kLightPoint;
    light.position = position;
    light.radius = radius;
    light.size = size;
    light.colour = colour;
    // Only named lights become entities and light records. Unnamed lights are baked into the
    // regions' lightmaps and are not kept in the map.
    if (name && *name)
    {
        light.name = name;
        // The colour is written as a decimal integer, and positions are written as trimmed float
        // text.
        light.entity = AddEntity("light", {{"name", name},
                                           {"x", Num(position.x)},
                                           {"y", Num(position.y)},
                                           {"radius", Num(radius)},
                                           {"size", Num(size)},
                                           {"color", std::to_string(colour)}});
    }
    m_lights.push_back(std::move(light));
}

void CMapBuilder::DirectionalLight(CVec2 direction, uint32_t colour, const char* name, float radius)
{
    SLight light;
    light.kind = kLightDirectional;
    light.direction = direction;
    light.radius = radius;
    light.colour = colour;
    if (name && *name)
    {
        light.name = name;
        light.entity = AddEntity("light", {{"name", name},
                                           {"dir_x", Num(direction.x)},
                                           {"dir_y", Num(direction.y)},
                                           {"radius", Num(radius)},
                                           {"color", std::to_string(colour)}});
    }
    m_lights.push_back(std::move(light));
}

int CMapBuilder::Player(CVec2 feet, bool facingRight)
{
    return AddEntity("player", {{"x", Num(feet.x)}, {"y", Num(feet.y)}, {"dir", facingRight ? "1" : "0"}});
}

int CMapBuilder::Enemy(const char* name, CVec2 feet, bool facingRight, const char* weapon, float difficulty)
{
    EntityParamMap params{{"name", name},
                          {"x", Num(feet.x)},
                          {"y", Num(feet.y)},
                          {"dir", facingRight ? "1" : "0"},
                          {"dfc", Num(difficulty)}};
    // The weapon parameter is only written when a non-empty name is given.
    if (weapon && *weapon)
    {
        params["weapon"] = weapon;
    }
    return AddEntity("enemy", params);
}

int CMapBuilder::Civilian(const char* name, CVec2 feet, bool facingRight)
{
    return AddEntity("cschar",
                     {{"name", name}, {"x", Num(feet.x)}, {"y", Num(feet.y)}, {"dir", facingRight ? "1" : "0"}});
}

int CMapBuilder::LevelScript(const char* path)
{
    return AddEntity("level_script", {{"script", path}});
}

int CMapBuilder::Background(const char* texture)
{
    return AddEntity("bgrobj", {{"texture", texture}});
}

int CMapBuilder::PosNode(const char* name, CVec2 position)
{
    return AddEntity("pos_node", {{"name", name}, {"x", Num(position.x)}, {"y", Num(position.y)}});
}

int CMapBuilder::Ladder(const CRect& shaft)
{
    // The ladder box is alpha-blended and owned by its entity, so it is drawn as an e-polygon
    // rather than baked into a region.
    const int block = AddBox(shaft, kBlockAlphaBlend, "ladder");
    return AddEntity("ladder", {}, {block});
}

int CMapBuilder::Trigger(const char* kind, const char* name, const CRect& area, const char* target)
{
    // Trigger areas have no material and are flagged invisible. Being invisible also keeps them
    // out of lighting.
    const int block = AddBox(area, kBlockInvisible, nullptr);
    return AddEntity(kind, {{"name", name}, {"target", target}}, {block});
}

int CMapBuilder::Usable(const char* name, const CRect& area, const char* action, const char* target,
                        const char* material)
{
    // A usable area is invisible unless a material is given. With a material, it is drawn with
    // flags 0.
    const int block = AddBox(area, material ? 0u : kBlockInvisible, material);
    return AddEntity("usable", {{"name", name}, {"aname", action}, {"target", target}}, {block});
}

int CMapBuilder::Breakable(const char* name, const CRect& box, const char* material, uint32_t materialBits,
                           float health, const char* target)
{
    // Breakable boxes are both solid and alpha-blended, and their extra material bits are combined
    // into the flags.
    const int block = AddBox(box, kBlockSolid | kBlockAlphaBlend | materialBits, material);
    EntityParamMap params{{"name", name}, {"health", Num(health)}, {"ppsqu", "0.01"},
                          {"gvcnt", "5"}, {"grandstch", "4"},      {"gext", "6"}};
    if (target && *target)
    {
        params["target"] = target;
    }
    return AddEntity("brkbl_body", params, {block});
}

int CMapBuilder::RigidBody(const char* name, const CRect& box, const char* material, uint32_t materialBits)
{
    const int block = AddBox(box, kBlockSolid | materialBits, material);
    return AddEntity("rigid_body", {{"name", name}}, {block});
}

int CMapBuilder::HintText(const char* text, CVec2 centre, CVec2 halfSize)
{
    return AddEntity("hltext", {{"text", text},
                                {"x", Num(centre.x)},
                                {"y", Num(centre.y)},
                                {"ext_x", Num(halfSize.x)},
                                {"ext_y", Num(halfSize.y)}});
}

int CMapBuilder::WeaponPickup(const char* weapon, CVec2 position, int ammo)
{
    return AddEntity("weapon", {{"wpname", weapon},
                                {"pos_x", Num(position.x)},
                                {"pos_y", Num(position.y)},
                                {"ammo", std::to_string(ammo)},
                                {"fall", "1"},
                                {"dir", "1"}});
}

int CMapBuilder::WeaponEquip(const char* weapon, int slot, int ammo)
{
    return AddEntity("wpequip", {{"name", weapon}, {"slot", std::to_string(slot)}, {"ammo", std::to_string(ammo)}});
}

int CMapBuilder::HingeJoint(int block1, int block2, CVec2 anchor)
{
    return AddEntity("joint_rev", {{"x", Num(anchor.x)}, {"y", Num(anchor.y)}}, {block1, block2});
}

int CMapBuilder::Spawner(const char* name, const CRect& hatch, int amount, const char* weapon)
{
    const int block = AddBox(hatch, 0, "hatch");
    return AddEntity("spawner",
                     {{"name", name},
                      {"amount", std::to_string(amount)},
                      {"when", "0"},
                      {"weapon", weapon},
                      {"dfc", "0.5"},
                      {"minsndlev", "2"},
                      {"spawntime", "1"}},
                     {block});
}

int CMapBuilder::BlockOf(int entity) const
{
    // Returns the entity's first block. at() throws std::out_of_range for a bad entity index or an
    // entity that owns no blocks.
    return m_entities.at(static_cast<size_t>(entity)).blocks.at(0);
}

// Build runs in this order: regions, lightmap rectangles, which lights reach which regions, atlas
// packing, baking the lightmaps, then writing records. Packing must finish before baking because
// the texel targets come from the packed rectangles.
bool CMapBuilder::Build(SMapData& out, std::string* error) const
{
    // Out is cleared first. On failure it may be left partly filled, and error receives the
    // reason.
    out.Free();
    // Returns false so that every failure path can return fail(...) directly.
    auto fail = [&](const std::string& why)
    {
        if (error)
        {
            *error = why;
        }
        return false;
    };

    // Regions: a 700-pixel grid over the free blocks, each block cut into the cells it overlaps.
    std::vector<SRegion> regions;
    CRect bounds;
    bool anyFree = false;
    for (const SBlock& block : m_blocks)
    {
        if (!block.attached)
        {
            // Bounds covers only free blocks, because attached blocks are written separately as
            // e-polygons.
            bounds = anyFree ? CRect::Union(bounds, Bounds(block.points)) : Bounds(block.points);
            anyFree = true;
        }
    }
    // With no free blocks, or empty bounds, there are no regions, and only the ambient patch goes
    // into the atlas.
    if (anyFree && bounds.IsValid())
    {
        const int columns = static_cast<int>(std::ceil(bounds.Width() / kRegionSize));
        const int rows = static_cast<int>(std::ceil(bounds.Height() / kRegionSize));
        for (int j = 0; j < rows; ++j)
        {
            for (int i = 0; i < columns; ++i)
            {
                SRegion region;
                // Cells start at the bounds' top-left corner. The last row and column are cut back
                // to the bounds, so they may be smaller than kRegionSize.
                region.cell = CRect(bounds.x1 + kRegionSize * i, bounds.y1 + kRegionSize * j,
                                    std::min(bounds.x2, bounds.x1 + kRegionSize * (i + 1)),
                                    std::min(bounds.y2, bounds.y1 + kRegionSize * (j + 1)));
                for (size_t b = 0; b < m_blocks.size(); ++b)
                {
                    const SBlock& block = m_blocks[b];
                    // A cheap bounding-box test rejects blocks far from the cell before the exact
                    // clip.
                    if (block.attached || !Bounds(block.points).Overlaps(region.cell))
                    {
                        continue;
                    }
                    std::vector<CVec2> piece = ClipToRect(block.points, region.cell);
                    // Pieces with fewer than three points or zero area, such as a block only
                    // touching the cell's edge, are dropped. Cells left with no pieces produce no
                    // region.
                    if (piece.size() >= 3 && CPolygon(piece).Area())
                    {
                        region.pieces.push_back({static_cast<int>(b), std::move(piece)});
                    }
                }
                if (!region.pieces.empty())
                {
                    regions.push_back(std::move(region));
                }
            }
        }
    }

    // Lightmap rectangles: the lit pieces' bounds on the texel grid, one texel larger on every side.
    const CVec2 origin = bounds.TopLeft();
    // For each region, the lit pieces are snapped outward to the texel grid and padded by one
    // texel on every side.
    for (SRegion& region : regions)
    {
        CRect lit;
        for (const SPiece& piece : region.pieces)
        {
            // Solid, ambient-only and invisible blocks do not make a region lit. A region of only
            // such blocks gets the small placeholder below.
            if ((m_blocks[piece.block].flags & (kBlockSolid | kBlockAmbientOnly | kBlockInvisible)) == 0)
            {
                lit = region.lit ? CRect::Union(lit, Bounds(piece.polygon)) : Bounds(piece.polygon);
                region.lit = true;
            }
        }
        // Unlit regions still need an atlas area for their render block. The placeholder is 2 x
        // kTexelSize = 8 pixels, which is 2 x 2 texels.
        if (!region.lit)
        {
            // Nothing here takes light: a small piece at the cell's corner keeps the layout whole.
            region.lightRect =
                CRect(region.cell.x1, region.cell.y1, region.cell.x1 + 2 * kTexelSize, region.cell.y1 + 2 * kTexelSize);
            continue;
        }
        // Worked example with lit.x1 = origin.x + 10 and lit.x2 = origin.x + 50. The left edge is
        // floor(2.5) = 2, giving 8 minus 4 = origin.x + 4. The right edge is ceil(12.5) = 13,
        // giving 52 plus 4 = origin.x + 56. That is 52 pixels, or 13 texels.
        region.lightRect = CRect(origin.x + std::floor((lit.x1 - origin.x) * kTexelDensity) * kTexelSize - kTexelSize,
                                 origin.y + std::floor((lit.y1 - origin.y) * kTexelDensity) * kTexelSize - kTexelSize,
                                 origin.x + std::ceil((lit.x2 - origin.x) * kTexelDensity) * kTexelSize + kTexelSize,
                                 origin.y + std::ceil((lit.y2 - origin.y) * kTexelDensity) * kTexelSize + kTexelSize);
    }
    // Rounds to the nearest texel. Since lightRect lies on the texel grid, this only absorbs float
    // error.
    auto texels = [](const CRect& r)
    {
        return std::pair<int, int>(static_cast<int>(r.Width() * kTexelDensity + 0.5f),
                                   static_cast<int>(r.Height() * kTexelDensity + 0.5f));
    };

    // Which lit regions each light reaches.
    std::vector<std::vector<SReach>> reached(m_lights.size());
    // Directional lights reach every lit region. Point lights reach a lit region only when their
    // radius circle overlaps the region's cell.
    for (size_t l = 0; l < m_lights.size(); ++l)
    {
        for (size_t r = 0; r < regions.size(); ++r)
        {
            const SLight& light = m_lights[l];
            if (regions[r].lit &&
                (light.kind != kLightPoint || CircleTouchesRect(regions[r].cell, light.position, light.radius)))
            {
                reached[l].push_back({static_cast<int>(r), CRectI()});
            }
        }
    }

    // The smallest atlas that holds every region, every named light's pieces and the ambient patch.
    std::unique_ptr<CRectPacker> packer;
    CRectI ambientRect;
    int atlasWidth = 0;
    int atlasHeight = 0;
    // A new packer is made for each size, so a failed attempt leaves nothing behind. Region
    // rectangles go in first, then named lights' pieces, then the 2 x 2 ambient patch.
    for (const auto& size : kAtlasSizes)
    {
        packer = std::make_unique<CRectPacker>(size[0], size[1]);
        bool fits = true;
        // The first failed insert clears fits. Every later place call is skipped by the ternaries,
        // and the loop moves on to the next size.
        auto place = [&](std::pair<int, int> wh, CRectI& at)
        {
            const CRectPacker::Node* node = packer->InsertRoot(wh.first, wh.second);
            if (!node)
            {
                fits = false;
                return;
            }
            at = CRectI(node->x1, node->y1, node->x1 + wh.first, node->y1 + wh.second);
        };
        for (SRegion& region : regions)
        {
            fits ? place(texels(region.lightRect), region.atlasRect) : void();
        }
        // Each named light needs one extra rectangle for every region it reaches, the same size as
        // that region's lightmap. Many named lights can therefore push the map into a larger
        // atlas.
        for (size_t l = 0; l < m_lights.size() && fits; ++l)
        {
            if (!m_lights[l].name.empty())
            {
                for (SReach& reach : reached[l])
                {
                    fits ? place(texels(regions[reach.region].lightRect), reach.atlasRect) : void();
                }
            }
        }
        fits ? place({2, 2}, ambientRect) : void();
        if (fits)
        {
            atlasWidth = size[0];
            atlasHeight = size[1];
            break;
        }
    }
    // atlasWidth stays 0 only if even 2048 x 2048 failed.
    if (atlasWidth == 0)
    {
        return fail("no lightmap atlas of up to 2048 x 2048 texels holds the map");
    }

    // Lighting: ambient everywhere, each unnamed light added into its regions, each named light
    // alone in its own pieces.
    const CColorF ambient = ColourOf(m_ambient);
    // The colour lightmap holds ARGB values. The second lightmap holds the weighted light
    // directions that the shader reads.
    out.lightmap.Alloc(atlasWidth, atlasHeight);
    out.lightmap2.Alloc(atlasWidth, atlasHeight);
    // Every texel starts as ambient colour, including the ambient patch, unlit regions and the
    // named pieces. The direction texel starts with zero weight and only its last component set,
    // in the same (alpha, red, green, blue) order used below.
    for (int y = 0; y < atlasHeight; ++y)
    {
        for (int x = 0; x < atlasWidth; ++x)
        {
            *out.lightmap.PixelAddress(x, y) = ambient.ToARGB();
            *out.lightmap2.PixelAddress(x, y) = CColorF(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    for (size_t l = 0; l < m_lights.size(); ++l)
    {
        const SLight& light = m_lights[l];
        const CColorF colour = ColourOf(light.colour);
        for (const SReach& reach : reached[l])
        {
            const SRegion& region = regions[reach.region];
            const bool named = !light.name.empty();
            // An unnamed light draws into the region's shared rectangle. A named light draws into
            // its own piece, which covers the same world area because its size comes from the same
            // lightRect.
            const CRectI target = named ? reach.atlasRect : region.atlasRect;
            for (int y = target.y1; y < target.y2; ++y)
            {
                for (int x = target.x1; x < target.x2; ++x)
                {
                    // This is the world point at the centre of the texel. It maps the atlas texel
                    // back through the region's lightRect at 4 pixels per texel.
                    const CVec2 p(region.lightRect.x1 + (x - target.x1) * kTexelSize + kTexelSize / 2,
                                  region.lightRect.y1 + (y - target.y1) * kTexelSize + kTexelSize / 2);
                    float intensity = 1.0f;
                    float vx = -light.direction.x * light.radius;
                    float vy = -light.direction.y * light.radius;
                    if (light.kind == kLightPoint)
                    {
                        // The falloff is linear. With radius 200 and the texel 50 pixels from the
                        // light, intensity = 150 / 200 = 0.75. At or beyond the radius it is 0.
                        intensity = std::max(0.0f, (light.radius - (p - light.position).Length()) / light.radius);
                        // For point lights, the vector points from the texel to the light. For
                        // directional lights, it is the direction reversed and scaled by the
                        // radius.
                        vx = light.position.x - p.x;
                        vy = light.position.y - p.y;
                    }
                    // Adds kLightHeight as a third axis. A texel 60 pixels left of a light gives
                    // length sqrt(3600 + 6400) = 100, so the unit vector is (0.6, 0, 0.8).
                    const float length = std::sqrt(vx * vx + vy * vy + kLightHeight * kLightHeight);
                    const CColorF lit = colour * intensity;
                    // The weight is the light's alpha times its intensity, with a floor of 1/255.
                    // This keeps every vector written by a reaching light from having zero weight.
                    const float weight = std::max(lit.a, 1.0f / 255.0f);
                    // The weighted unit vector is stored with the weight in alpha and the x, y and
                    // z parts in the three colour channels.
                    const CColorF vector(weight, weight * vx / length, weight * vy / length,
                                         weight * kLightHeight / length);
                    CColorF& vectorTexel = *out.lightmap2.PixelAddress(x, y);
                    uint32_t& colourTexel = *out.lightmap.PixelAddress(x, y);
                    // A named light overwrites its own piece, so the piece holds that light alone,
                    // with no ambient light in it.
                    if (named)
                    {
                        vectorTexel = vector;
                        colourTexel = CColorF(1.0f, lit.r, lit.g, lit.b).ToARGB();
                    }
                    else
                    {
                        // Unnamed lights add onto the ambient and the earlier lights. Both the
                        // colour sum and the weighted vectors add up across lights.
                        vectorTexel.Add(vector);
                        CColorF sum = ColourOf(colourTexel);
                        sum.Add(CColorF(1.0f, lit.r, lit.g, lit.b));
                        colourTexel = sum.ToARGB();
                    }
                }
            }
        }
    }
    out.ambientRect = ambientRect;
    out.viewpointHeight = kLightHeight;

    // Records: render blocks with their surfaces and solid blocks, then e-polygons, entities, lights.
    std::vector<bool> solidWritten(m_blocks.size(), false);
    // Regions are written in order, so each render block, its lightmap rectangle and its surfaces
    // all share the region index r.
    for (size_t r = 0; r < regions.size(); ++r)
    {
        const SRegion& region = regions[r];
        SMapRenderBlock block;
        block.region = static_cast<uint32_t>(r);
        block.rect = region.cell;
        block.lightmapRect.texRect = region.atlasRect;
        block.lightmapRect.worldRect = region.lightRect;
        block.lightmapRect.region = static_cast<uint32_t>(r);
        out.renderBlocks.push_back(block);
        for (const SPiece& piece : region.pieces)
        {
            const SBlock& source = m_blocks[piece.block];
            // A solid block split across several regions is written only once, with its full
            // unclipped outline and not the clipped piece.
            if ((source.flags & kBlockSolid) && !solidWritten[piece.block])
            {
                SMapSolidBlock solid;
                solid.pointCount = static_cast<uint32_t>(source.points.size());
                std::copy(source.points.begin(), source.points.end(), solid.points.begin());
                // Only the flag bits above bit 15 go into the solid record.
                solid.flags = source.flags >> 16;
                out.solidBlocks.push_back(solid);
                solidWritten[piece.block] = true;
            }
            SMapSurface surface;
            surface.flags = source.flags;
            surface.region = static_cast<uint32_t>(r);
            std::vector<STriangle> triangles;
            // Each clipped piece becomes one surface of triangles. A negative result from
            // Triangulate stops the whole build.
            if (CPolygon::Triangulate(static_cast<int>(piece.polygon.size()), piece.polygon.data(), triangles) < 0)
            {
                return fail("block " + std::to_string(piece.block) + " cannot be triangulated");
            }
            for (const STriangle& t : triangles)
            {
                SMapTriangle corners;
                SMapTriangle coordinates;
                for (int k = 0; k < 3; ++k)
                {
                    corners.corners[k] = t.v[k];
                    // Texture coordinates are world position divided by the tile size. With a
                    // 128-pixel tile, a point at x = 256 gets u = 2, so the texture repeats every
                    // 128 pixels in world space.
                    coordinates.corners[k] = t.v[k] / source.tileWorld;
                }
                surface.triangles.push_back(corners);
                surface.texTriangles.push_back(coordinates);
            }
            surface.texture1 = source.texture1;
            surface.texture2 = source.texture2;
            out.surfaces.push_back(std::move(surface));
        }
    }

    // Maps a block index to its e-polygon index, with -1 for free blocks. Entities store e-polygon
    // indices, not block indices.
    std::vector<int> ePolygonOf(m_blocks.size(), -1);
    for (size_t b = 0; b < m_blocks.size(); ++b)
    {
        const SBlock& source = m_blocks[b];
        // Only attached blocks become e-polygons. They keep their full outline and texture
        // coordinates, and get no lightmap.
        if (!source.attached)
        {
            continue;
        }
        SMapEPolygon polygon;
        polygon.pointCount = static_cast<uint32_t>(source.points.size());
        polygon.flags = source.flags;
        for (size_t k = 0; k < source.points.size(); ++k)
        {
            polygon.points[k] = source.points[k];
            polygon.texCoords[k] = source.points[k] / source.tileWorld;
        }
        polygon.texture1 = source.texture1;
        polygon.texture2 = source.texture2;
        ePolygonOf[b] = static_cast<int>(out.ePolygons.size());
        out.ePolygons.push_back(std::move(polygon));
    }

    for (const SEntity& entity : m_entities)
    {
        SMapEntity record;
        record.SetType(entity.type);
        record.params = EncodeEntityParams(entity.params);
        for (int block : entity.blocks)
        {
            // AddEntity only stores valid block indices and marks each one attached, so every
            // index looked up here has an e-polygon.
            record.blocks[record.blockCount++] = static_cast<uint32_t>(ePolygonOf[block]);
        }
        out.entities.push_back(std::move(record));
    }

    for (size_t l = 0; l < m_lights.size(); ++l)
    {
        const SLight& light = m_lights[l];
        // Unnamed lights were baked into the region lightmaps and leave no record.
        if (light.name.empty())
        {
            continue;
        }
        SMapLight record;
        record.kind = light.kind;
        record.x = light.position.x;
        record.y = light.position.y;
        record.dirX = light.direction.x;
        record.dirY = light.direction.y;
        record.radius = light.radius;
        record.size = light.size;
        record.colour = light.colour;
        record.SetName(light.name);
        record.entityIndex = static_cast<uint32_t>(light.entity);
        // A named light's record lists one atlas piece for every region it reaches. Each piece
        // gives the atlas rectangle, the world area and the region index.
        for (const SReach& reach : reached[l])
        {
            CMapLightmapRect piece;
            piece.texRect = reach.atlasRect;
            piece.worldRect = regions[reach.region].lightRect;
            piece.region = static_cast<uint32_t>(reach.region);
            record.rects.push_back(piece);
        }
        out.lights.push_back(std::move(record));
    }

    // The finished map is validated as a whole. A validation failure becomes Build's error
    // message.
    std::string invalid;
    if (!ValidateMapData(out, &invalid))
    {
        return fail(invalid);
    }
    return true;
}

bool CMapBuilder::Write(const std::string& dataDir, const std::string& relativePath) const
{
    SMapData map;
    std::string error;
    if (!Build(map, &error))
    {
        std::fprintf(stderr, "map generator: %s: %s\n", relativePath.c_str(), error.c_str());
        return false;
    }
    // Parent directories are created first, so a map path in a new folder can be written.
    const std::filesystem::path path = std::filesystem::path(dataDir) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    if (!WriteCompiledMap(NarrowToWide(path.string()), map))
    {
        std::fprintf(stderr, "map generator: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}
} // namespace content
