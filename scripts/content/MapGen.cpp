// Generates the compiled maps the game and the tests load: the tutorial, the default pack's
// missions and the test maps under maps/test/. One function per map; the helpers of CMapBuilder
// place rooms, blocks, entities and lights (world pixels, y downwards; a character stands 40
// pixels tall and is placed a little above the floor it lands on).
//
// To add a map: write a function that fills a CMapBuilder, add it to kMaps below and its output to
// scripts/content/CMakeLists.txt.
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

// Two floors of rooms: the start room and a hall below, a long gallery above, joined by a ladder.
// It teaches walking, jumping, crouching, the ladder, using things, lights and the exit.
void Tutorial(CMapBuilder& map)
{
    map.Ambient(0xFF2A2A32);
    map.Background("textures/bg/tutorial.png");
    map.LevelScript("maps/tutorial.lua");

    SRoom start;
    start.inner = CRect(0, 200, 640, 400);
    start.back = "brick";
    start.rightDoor = 96;
    start.ceilingHoleX1 = 540;
    start.ceilingHoleX2 = 580;
    map.Room(start);

    SRoom hall;
    hall.inner = CRect(672, 200, 1300, 400);
    hall.back = "tiles";
    hall.leftWall = false;
    map.Room(hall);

    SRoom gallery;
    gallery.inner = CRect(0, 0, 1300, 168);
    gallery.back = "panel";
    gallery.floor = false;
    map.Room(gallery);

    // A step to jump onto and a low beam to crawl under.
    map.Solid(CRect(300, 360, 380, 400), "plate", kBlockMetal);
    map.Solid(CRect(900, 200, 1000, 364), "concrete");
    map.Ladder(CRect(540, 160, 580, 400));

    map.Player(OnFloor(80, 400));
    map.PosNode("start", CVec2(80, 388));
    map.PosNode("exit", CVec2(1270, 156));
    map.HintText("$TUT_MOVE", CVec2(150, 260), CVec2(110, 24));
    map.HintText("$TUT_JUMP", CVec2(340, 300), CVec2(90, 24));
    map.HintText("$TUT_LADDER", CVec2(480, 250), CVec2(80, 24));
    map.HintText("$TUT_CROUCH", CVec2(950, 260), CVec2(100, 24));
    map.HintText("$TUT_USE", CVec2(216, 60), CVec2(100, 24));
    map.HintText("$TUT_EXIT", CVec2(1180, 60), CVec2(100, 24));

    map.PointLight(CVec2(320, 230), 380, 0xFFFFE8C0, "lamp_start");
    map.PointLight(CVec2(1100, 230), 420, 0xFFC8D8FF);
    map.PointLight(CVec2(300, 30), 420, 0xFFFFF0D0);
    map.PointLight(CVec2(950, 30), 420, 0xFFE0FFE0, "lamp_gallery");

    map.RigidBody("crate_1", CRect(760, 360, 800, 400));
    map.Civilian("tut_civ", OnFloor(1200, 400), false);
    map.Usable("terminal", CRect(200, 112, 232, 168), "$TUT_TERMINAL", "OnTerminal");
    map.Breakable("skylight", CRect(700, 0, 820, 10), "glass", kBlockConcrete, 5.0f, "OnSkylight");
    map.WeaponEquip("pistol", 0, 24);
    map.WeaponPickup("pistol_s", CVec2(1000, 150), 12);
    map.Trigger("trigger_once", "gallery_switch", CRect(800, 0, 840, 168), "lamp_gallery");
    map.Trigger("trigger_scr_once", "exit", CRect(1240, 0, 1300, 168), "OnExit");
}

// "Rooftops": a night on the roofs. A hut with a hanging sign on a hinge, a drop to a lower roof
// with a ladder up to a water-tank platform, a glass railing that breaks, a hatch that lets more
// guards out, and a cutscene at the start. Outside, the background picture shows between the roofs.
void Mission1(CMapBuilder& map)
{
    map.Ambient(0xFF262A38);
    map.Background("textures/bg/mission1.png");
    map.LevelScript("maps/mission1.lua");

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
    map.AddEntity("cutscene", {{"name", "intro"}, {"csfile", "maps/mission1_intro.csc"}});
    map.PosNode("start", CVec2(60, 488));
    map.PosNode("tank", CVec2(1450, 408));
    map.Trigger("trigger_scr", "roof_watch", CRect(1000, 500, 1040, 600), "OnRoofWatch");
    map.Trigger("trigger_scr_once", "exit", CRect(1580, 400, 1600, 600), "OnExit");
}

// "The Warehouse": a loading yard under a directional sky light, a storage hall with crates and two
// armed guards, an office with a switchable lamp and the exit.
void Mission2(CMapBuilder& map)
{
    map.Ambient(0xFF1E2028);
    map.Background("textures/bg/mission2.png");
    map.LevelScript("maps/mission2.lua");

    SRoom yard;
    yard.inner = CRect(0, 100, 600, 400);
    yard.back = "concrete";
    yard.rightDoor = 100;
    yard.ceiling = false;
    map.Room(yard);
    map.Solid(CRect(-32, 60, 632, 100), "plate", kBlockMetal); // the yard's canopy

    SRoom hall;
    hall.inner = CRect(632, 160, 1500, 400);
    hall.back = "planks";
    hall.leftWall = false;
    hall.rightDoor = 100;
    map.Room(hall);

    SRoom office;
    office.inner = CRect(1532, 240, 1900, 400);
    office.back = "panel";
    office.leftWall = false;
    map.Room(office);

    map.Solid(CRect(900, 360, 980, 400), "crate", kBlockWood);
    map.Solid(CRect(920, 320, 960, 360), "crate", kBlockWood);
    map.Solid(CRect(1200, 300, 1360, 316), "plate", kBlockMetal); // a shelf to climb
    map.RigidBody("crate_a", CRect(1100, 360, 1140, 400));
    map.RigidBody("crate_b", CRect(1104, 320, 1136, 352));

    map.DirectionalLight(CVec2(0.3f, 1.0f), 0xFF9098B0);
    map.PointLight(CVec2(900, 190), 360, 0xFFFFD8A0, "hall_lamp");
    map.PointLight(CVec2(1300, 190), 300, 0xFFFFD8A0);
    map.PointLight(CVec2(1720, 260), 260, 0xFFE8F0FF, "office_lamp");

    map.Player(OnFloor(60, 400));
    map.WeaponEquip("pistol", 0, 36);
    map.Enemy("guard_1", OnFloor(1000, 400), false);
    map.Enemy("guard_2", OnFloor(1400, 400), true, "pistol", 0.7f);
    map.WeaponPickup("grenade_he", CVec2(1250, 290), 2);
    map.PosNode("start", CVec2(60, 388));
    map.PosNode("office", CVec2(1700, 388));
    map.Usable("office_switch", CRect(1560, 330, 1580, 360), "$USE_SWITCH", "OnOfficeSwitch");
    map.Trigger("trigger", "hall_alarm", CRect(1480, 300, 1500, 400), "hall_lamp");
    map.Trigger("trigger_scr_once", "exit", CRect(1860, 240, 1900, 400), "OnExit");
}

// Movement tests: a long floor, a low ceiling to stay crouched under, a ladder up to a ledge.
void TestPlayerMoves(CMapBuilder& map)
{
    map.Ambient(0xFF606060);
    SRoom room;
    room.inner = CRect(0, 0, 1200, 300);
    room.back = "concrete";
    map.Room(room);
    map.Solid(CRect(500, 200, 640, 264), "concrete"); // 36 pixels above the floor
    map.Ladder(CRect(900, 140, 932, 300));
    map.Solid(CRect(932, 140, 1200, 172), "plate", kBlockMetal);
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
    {"maps/tutorial.gcm", Tutorial},
    {"maps/mission1.gcm", Mission1},
    {"maps/mission2.gcm", Mission2},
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
