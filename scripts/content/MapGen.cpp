// Generates the compiled test maps under maps/test/ that the tests load (the tutorial and the
// missions are map sources in maps/src/, compiled by the map compiler at build time). One function
// per map; the helpers of CMapBuilder place rooms, blocks, entities and lights (world pixels, y
// downwards; a character stands 40 pixels tall and is placed a little above the floor it lands on).
//
// To add a test map: write a function that fills a CMapBuilder, add it to kMaps below and its output
// to scripts/content/CMakeLists.txt.
#include "scripts/content/MapBuilder.h"

#include <cstdio>
#include <string>

namespace
{
using content::CMapBuilder;
using content::SRoom;

// Characters stand with their feet this far above the floor's top when placed.
constexpr float kAboveFloor = 12.0f;

CVec2 OnFloor(float x, float floorY)
{
    return CVec2(x, floorY - kAboveFloor);
}

// Roofs at night, for the game map's drawing tests: a hut with a named lamp (450, 400) over its
// brick wall, a hanging sign on a hinge, a drop to a lower roof with a ladder up to a water-tank
// platform, a glass railing that breaks, a hatch that lets more guards out. Outside, the background
// picture shows between the roofs.
void TestRooftops(CMapBuilder& map)
{
    map.Ambient(0xFF262A38);
    map.Background("textures/bg/mission1.png");

    // The upper roof with its parapet and the hut on it.
    map.Solid(CRect(-32, 500, 900, 560), "concrete");
    map.Solid(CRect(-32, 380, 0, 500), "brick", kBlockConcrete);
    SRoom hut;
    hut.inner = CRect(300, 380, 600, 500);
    hut.back = "brick";
    hut.rightDoor = 90;
    hut.floor = false;
    map.Room(hut);
    // The lower roof, a step of 100 pixels down, with the water-tank platform and its ladder.
    map.Solid(CRect(900, 600, 1632, 660), "concrete");
    map.Solid(CRect(868, 560, 900, 660), "concrete");
    map.Backdrop(CRect(1240, 452, 1500, 600), "panel"); // the tank's side, behind the platform
    map.Solid(CRect(1240, 420, 1500, 452), "plate", kBlockMetal);
    map.Ladder(CRect(1200, 412, 1240, 600));
    map.Solid(CRect(1600, 480, 1632, 600), "concrete");

    const int bracket = map.AddBox(CRect(690, 430, 710, 442), kBlockSolid | kBlockMetal, "plate");
    const int sign = map.RigidBody("sign", CRect(660, 442, 740, 490), "marker", kBlockMetal);
    map.HingeJoint(bracket, map.BlockOf(sign), CVec2(700, 442));
    map.Breakable("railing", CRect(1560, 520, 1572, 600), "glass", kBlockConcrete, 3.0f, "OnRailing");
    map.Spawner("roof_hatch", CRect(1100, 560, 1150, 600), 2);

    map.DirectionalLight(CVec2(-0.4f, 1.0f), 0xFF5A6480, "night_sky");
    map.PointLight(CVec2(450, 400), 260, 0xFFFFD8A8, "hut_lamp");
    map.PointLight(CVec2(1370, 470), 300, 0xFFC0D0FF);

    map.Player(OnFloor(60, 500));
    map.WeaponEquip("pistol_s", 1, 30);
    map.Enemy("guard_hut", OnFloor(800, 500), false, "pistol", 0.6f);
    map.Enemy("guard_roof", OnFloor(1450, 600), false, "pistol", 0.6f);
    map.Enemy("guard_tank", OnFloor(1400, 420), true, "pistol", 0.8f);
    map.Civilian("pigeon_keeper", OnFloor(400, 500), true);
    map.PosNode("start", CVec2(60, 488));
    map.PosNode("tank", CVec2(1450, 408));
    map.Trigger("trigger_scr", "roof_watch", CRect(1000, 500, 1040, 600), "OnRoofWatch");
    map.Trigger("trigger_scr_once", "exit", CRect(1580, 400, 1600, 600), "OnExit");
}

// Movement tests: a long floor, a low ceiling to stay crouched under, a ladder up to a ledge.
void TestPlayerMoves(CMapBuilder& map)
{
    map.Ambient(0xFF606060);
    SRoom room;
    room.inner = CRect(0, 0, 1200, 300);
    room.back = "concrete";
    map.Room(room);
    // 55 pixels above the floor: a crouching player (49 pixels) passes under, a standing one (64) not.
    map.Solid(CRect(500, 200, 640, 245), "concrete");
    // The ledge reaches under the ladder's far half, so the climb over the top ends standing on it; a
    // player on the ladder stands beside its centre, clear of the ledge.
    map.Ladder(CRect(900, 140, 932, 300));
    map.Solid(CRect(912, 140, 1200, 172), "plate", kBlockMetal);
    map.PointLight(CVec2(600, 100), 700, 0xFFFFFFFF);
    map.Player(OnFloor(100, 300));
}

// Items: a pistol with 15 rounds to pick up, a usable area whose script function sets a global,
// and a wall.
void TestPlayerItems(CMapBuilder& map)
{
    map.Ambient(0xFF606060);
    SRoom room;
    room.inner = CRect(0, 0, 800, 300);
    map.Room(room);
    map.Solid(CRect(600, 180, 632, 300), "concrete");
    map.PointLight(CVec2(300, 100), 600, 0xFFFFFFFF);
    map.LevelScript("maps/test/player_items.lua");
    map.Player(OnFloor(100, 300));
    map.WeaponPickup("pistol", CVec2(200, 290), 15);
    map.Usable("switch", CRect(400, 240, 432, 300), "$USE_SWITCH", "OnSwitch");
}

// A patrol: the floor lit on the left half and black on the right, an armed enemy walking some four
// metres to and fro between two waist-high walls where the light ends, the player in the black half
// 17 to 21 metres from it, and a pistol handed to the player.
void TestEnemyPatrol(CMapBuilder& map)
{
    map.Ambient(0xFF000000);
    SRoom room;
    room.inner = CRect(0, 0, 2000, 300);
    room.back = "concrete";
    map.Room(room);
    map.Solid(CRect(1118, 280, 1138, 300), "concrete");
    map.Solid(CRect(1262, 280, 1282, 300), "concrete");
    // Both lights end at x = 1200 on the floor.
    map.PointLight(CVec2(300, 150), 900, 0xFFFFFFFF);
    map.PointLight(CVec2(700, 150), 500, 0xFFFFFFFF);
    map.Enemy("patrol", OnFloor(1200, 300), true, "pistol", 0.5f);
    map.Player(OnFloor(1580, 300), false);
    map.WeaponEquip("pistol", 0, 30);
}

// A spawner whose hatch block lets enemies in.
void TestSpawner(CMapBuilder& map)
{
    map.Ambient(0xFF505050);
    SRoom room;
    room.inner = CRect(0, 0, 900, 300);
    map.Room(room);
    map.PointLight(CVec2(450, 100), 600, 0xFFFFFFFF);
    map.Spawner("hatch", CRect(600, 200, 660, 240), 3);
    map.Player(OnFloor(100, 300));
}

// A cutscene stage: a floor, the player, a civilian "cs_civ", a guard "cs_guard", the cutscene and
// a level script that starts it.
void TestCutscene(CMapBuilder& map)
{
    map.Ambient(0xFF505050);
    SRoom room;
    room.inner = CRect(0, 0, 1000, 300);
    map.Room(room);
    map.PointLight(CVec2(500, 100), 700, 0xFFFFFFFF);
    map.Player(OnFloor(100, 300));
    map.Civilian("cs_civ", OnFloor(400, 300), false);
    map.Enemy("cs_guard", OnFloor(700, 300), false, "pistol", 0.5f);
    map.AddEntity("cutscene", {{"name", "cs_test"}, {"csfile", "maps/test/all_opcodes.csc"}});
    map.LevelScript("maps/test/cutscene.lua");
}

// Many render blocks: a 20 x 15 grid of regions, each with a small lit backdrop and a floor, under
// eight switchable lights (lightmap updates and light queries over a few hundred blocks).
void TestManyRegions(CMapBuilder& map)
{
    map.Ambient(0xFF202020);
    for (int j = 0; j < 15; ++j)
    {
        for (int i = 0; i < 20; ++i)
        {
            const float x = 700.0f * i;
            const float y = 700.0f * j;
            map.Backdrop(CRect(x + 300, y + 300, x + 340, y + 340), "brick");
            map.Solid(CRect(x + 10, y + 650, x + 690, y + 690), "concrete");
        }
    }
    for (int k = 0; k < 8; ++k)
    {
        const std::string name = "lamp_" + std::to_string(k);
        map.PointLight(CVec2(1750.0f * k + 350.0f, 700.0f * (k % 5) * 3 + 350.0f), 900.0f, 0xFFFFE0C0, name.c_str());
    }
    map.Player(OnFloor(350, 650));
}

struct SMapDef
{
    const char* path;
    void (*build)(CMapBuilder&);
};

constexpr SMapDef kMaps[] = {
    {"maps/test/rooftops.gcm", TestRooftops},
    {"maps/test/player_moves.gcm", TestPlayerMoves},
    {"maps/test/player_items.gcm", TestPlayerItems},
    {"maps/test/enemy_patrol.gcm", TestEnemyPatrol},
    {"maps/test/spawner.gcm", TestSpawner},
    {"maps/test/cutscene.gcm", TestCutscene},
    {"maps/test/many_regions.gcm", TestManyRegions},
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    for (const SMapDef& def : kMaps)
    {
        CMapBuilder map;
        def.build(map);
        if (!map.Write(argv[1], def.path))
        {
            return 1;
        }
    }
    return 0;
}
