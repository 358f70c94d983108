// The game loads what the compiler writes: the fixture map's compiled form in the running game map,
// its regions, solid blocks, e-polygons and lights built and its lit level drawn on real GL.
#include "characters/actors/Player.h"
#include "core/entity/EntityManager.h"
#include "level/map/GameMap.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(MapCompileFile, TheGameLoadsTheCompiledMapHeadless)
{
    map_test::CMapApp app;
    fs::copy(compiler_test::CompilerFixtures() / "textures", "textures", fs::copy_options::recursive);
    fs::create_directories("maps");
    fs::copy_file(compiler_test::CompilerFixtures() / "golden.gcm", "maps/small.gcm");
    CGameMap* map = app.StartMap(L"maps/small.gcm");
    ASSERT_NE(map, nullptr);
    // The map's player holds the camera where the main loop's default one stands: the view from (0, 0).
    auto* player = static_cast<CHPlayer*>(g_EntityManager->FindByType("player"));
    ASSERT_NE(player, nullptr);
    player->m_updateEnabled = false;
    player->m_drawEnabled = false;
    player->PlaceCamera(CVec2(320.0f, 240.0f), CVec2(320.0f, 240.0f));
    g_CameraZoom = 1.0f;
    app.Step();
    const std::string log = map_test::CMapApp::Log();
    EXPECT_EQ(log.find("GMP: Compiled map refused"), std::string::npos) << log;
    EXPECT_EQ(map->renderBlocks.size(), 2u);
    EXPECT_EQ(map->solidBodies.size(), 1u);
    EXPECT_EQ(map->ePolygons.size(), 3u);
    EXPECT_EQ(map->lights.size(), 1u);
    // The camera shows the world from (0, 0): the unnamed yellow light's glow on the wall, the
    // named lamp's white one, the solid floor in the ambient light only.
    const std::vector<uint32_t> frame = app.DrawFrame();
    auto channel = [&](int x, int y, int shift) { return (map_test::PixelOf(frame, x, y) >> shift) & 0xFFu; };
    EXPECT_GT(channel(250, 200, 16), channel(250, 200, 0) + 80) << "yellow light";
    EXPECT_GT(channel(450, 170, 0), 70u) << "white light";
    for (int shift : {0, 8, 16})
    {
        EXPECT_LT(channel(300, 450, shift), 40u) << "the floor in the ambient light";
    }
}
