#pragma once
// Builds compiled maps for the map generator: blocks, rooms, entities and lights go in; Build lays
// them out as the map compiler does (700-pixel regions, blocks cut per region and triangulated,
// e-polygons for the blocks entities own, a lightmap atlas of the smallest size that holds every
// region and named light) and lights them simply: ambient plus each light with a linear fall-off,
// without shadows.
//
// Blocks are drawn in the order they are added within a region, later on top, so add backdrops
// before the solid blocks in front of them. Coordinates are world pixels, y downwards; polygons go
// clockwise on the screen (top-left, top-right, bottom-right, bottom-left for a box).

#include "core/entity/EntityParams.h"
#include "level/map/MapData.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace content
{
/// A room: free space with a backdrop, enclosed by a floor, a ceiling and two side walls, with
/// optional openings.
struct SRoom
{
    CRect inner;                           ///< the free space
    float wall = 32.0f;                    ///< thickness of floor, ceiling and side walls
    const char* back = "brick";            ///< backdrop material
    const char* wallMaterial = "concrete"; ///< material of the enclosing blocks
    uint32_t wallBits = kBlockConcrete;    ///< material bits of the enclosing blocks
    float leftDoor = 0.0f;                 ///< height of an opening at the foot of the left wall
    float rightDoor = 0.0f;                ///< the same on the right
    float ceilingHoleX1 = 0.0f;            ///< an opening in the ceiling from x1 to x2 (none when equal)
    float ceilingHoleX2 = 0.0f;
    float floorHoleX1 = 0.0f; ///< an opening in the floor
    float floorHoleX2 = 0.0f;
    bool leftWall = true; ///< false: a neighbour's wall (or nothing) closes this side
    bool rightWall = true;
    bool floor = true;
    bool ceiling = true;
};

class CMapBuilder
{
public:
    /// A block of 3 to 8 points with its flag word and a material of kLevelMaterials (null: no
    /// textures). Answers its handle.
    int AddBlock(const std::vector<CVec2>& points, uint32_t flags, const char* material);

    /// A box block.
    int AddBox(const CRect& box, uint32_t flags, const char* material);

    /// A solid box (a static body drawn with the ambient light).
    int Solid(const CRect& box, const char* material = "concrete", uint32_t materialBits = kBlockConcrete);

    /// A lit backdrop box that nothing collides with.
    int Backdrop(const CRect& box, const char* material = "brick");

    /// A room's backdrop and enclosing solid blocks.
    void Room(const SRoom& room);

    /// An entity record; the blocks it owns (handles, at most 8) become e-polygons (a block may
    /// belong to several entities). Answers its position among the map's entities.
    int AddEntity(const char* type, const EntityParamMap& params, std::initializer_list<int> blocks = {});

    /// The colour of the ambient light (0xAARRGGBB).
    void Ambient(uint32_t colour) { m_ambient = colour; }

    /// A point light. A named one is switchable: a "light" entity of that name and its own lightmap
    /// pieces; an unnamed one is baked into the lightmap for good.
    void PointLight(CVec2 position, float radius, uint32_t colour, const char* name = nullptr, float size = 16.0f);

    /// A light from one direction over every lit region (radius scales its light vector).
    void DirectionalLight(CVec2 direction, uint32_t colour, const char* name = nullptr, float radius = 100.0f);

    // Entities of the game, with the parameters their types read.
    int Player(CVec2 feet, bool facingRight = true);
    int Enemy(const char* name, CVec2 feet, bool facingRight, const char* weapon = "pistol", float difficulty = 0.5f);
    int Civilian(const char* name, CVec2 feet, bool facingRight);
    int LevelScript(const char* path);
    int Background(const char* texture);
    int PosNode(const char* name, CVec2 position);
    int Ladder(const CRect& shaft);
    /// A trigger area (an invisible block) of a kind: "trigger", "trigger_once", "trigger_scr" or
    /// "trigger_scr_once"; target is the entity or script function it calls.
    int Trigger(const char* kind, const char* name, const CRect& area, const char* target);
    /// A usable area drawn with a material (null: invisible); action is the text shown to the player.
    int Usable(const char* name, const CRect& area, const char* action, const char* target,
               const char* material = "marker");
    int Breakable(const char* name, const CRect& box, const char* material, uint32_t materialBits, float health,
                  const char* target = nullptr);
    int RigidBody(const char* name, const CRect& box, const char* material = "crate",
                  uint32_t materialBits = kBlockWood);
    /// A hinge at anchor between the bodies of two blocks (the first usually held still, the second
    /// made dynamic by a "rigid_body").
    int HingeJoint(int block1, int block2, CVec2 anchor);
    /// A spawner that lets enemies out of its hatch block.
    int Spawner(const char* name, const CRect& hatch, int amount, const char* weapon = "pistol");
    /// The block of an entity made by the helpers above (its first owned block).
    int BlockOf(int entity) const;
    /// A text shown in the level, centred in a box of the half size.
    int HintText(const char* text, CVec2 centre, CVec2 halfSize);
    int WeaponPickup(const char* weapon, CVec2 position, int ammo);
    int WeaponEquip(const char* weapon, int slot, int ammo);

    /// Lays the map out and lights it. False (with the reason in error) when no atlas size holds it.
    bool Build(SMapData& out, std::string* error = nullptr) const;

    /// Builds and writes dataDir/relativePath (folders created). False on failure, with a message on
    /// stderr.
    bool Write(const std::string& dataDir, const std::string& relativePath) const;

private:
    struct SBlock
    {
        std::vector<CVec2> points;
        uint32_t flags = 0;
        std::wstring texture1;
        std::wstring texture2;
        float tileWorld = 128.0f;
        bool attached = false; ///< owned by an entity: an e-polygon, not part of the static level
    };

    struct SLight
    {
        uint32_t kind = kLightPoint;
        CVec2 position;
        CVec2 direction;
        float radius = 0.0f;
        float size = 0.0f;
        uint32_t colour = 0;
        std::string name; ///< empty: baked for good
        int entity = -1;
    };

    struct SEntity
    {
        std::string type;
        EntityParamMap params;
        std::vector<int> blocks;
    };

    std::vector<SBlock> m_blocks;
    std::vector<SEntity> m_entities;
    std::vector<SLight> m_lights;
    uint32_t m_ambient = 0xFF303038;
};
} // namespace content
