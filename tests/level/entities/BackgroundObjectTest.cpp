// The backdrop: its saved record, the passes that never draw it, and the picture the game map puts
// behind the level, fixed to the screen wherever the camera goes.
#include "level/entities/BackgroundObject.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/map/GameMap.h"
#include "characters/actors/Player.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/entities/HudTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using hud_test::CHudApp;
using map_test::PixelOf;

namespace
{
CBackgroundObject* MakeBackground(const char* texture)
{
    EntityParamMap params;
    if (texture)
    {
        params["texture"] = texture;
    }
    return static_cast<CBackgroundObject*>(g_EntityManager->Create("bgrobj", &params));
}

std::vector<uint8_t> Saved(CEntity* entity)
{
    std::vector<uint8_t> bytes;
    CSaveStreamMemoryWriter writer(bytes);
    writer.m_saving = 1;
    entity->Save(&writer);
    return bytes;
}

// An 8 x 8 picture whose every texel has its own colour: red = 32 x column, green = 32 x row.
uint32_t TexelColour(int column, int row)
{
    return 0xFF000000u | (static_cast<uint32_t>(column * 32) << 16) | (static_cast<uint32_t>(row * 32) << 8) | 0x40u;
}

void WriteGridPicture(const char* path)
{
    std::vector<uint32_t> texels;
    for (int row = 0; row < 8; ++row)
    {
        for (int column = 0; column < 8; ++column)
        {
            texels.push_back(TexelColour(column, row));
        }
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    render_test::WriteImage(path, 8, 8, texels);
}
} // namespace

TEST(CBackgroundObject, SavesItsPicturePathAndLoadsItAgain)
{
    CHudApp app;
    CBackgroundObject* none = MakeBackground(nullptr);
    EXPECT_EQ(none->texture, nullptr);
    EXPECT_EQ(Saved(none), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A path of 20 characters: 4 + 40 bytes, each unit high byte first.
    CBackgroundObject* backdrop = MakeBackground("textures/bg/grid.png");
    ASSERT_NE(backdrop->texture, nullptr);
    const std::vector<uint8_t> bytes = Saved(backdrop);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[3], 20u);
    EXPECT_EQ(bytes[4], 0u);
    EXPECT_EQ(bytes[5], 't');

    auto* copy = static_cast<CBackgroundObject*>(g_EntityManager->Create("bgrobj", nullptr));
    CSaveStreamMemoryReader reader(bytes.data(), bytes.size());
    reader.m_loading = 1;
    copy->Load(&reader);
    ASSERT_NE(copy->texture, nullptr);
    EXPECT_EQ(static_cast<CTextureResource*>(copy->texture)->GetPath(), L"textures/bg/grid.png");
    EXPECT_EQ(copy->texture, backdrop->texture); // the same shared resource
}

TEST(CBackgroundObject, DamagedSavedPathsLoadNoPicture)
{
    CHudApp app;

    struct Case
    {
        uint32_t length;
        bool failed;
    };

    // Too long for a path: read and dropped, and the stream stays in step; absurd: a damaged save.
    const Case cases[] = {{0, false}, {300, false}, {4097, true}, {0xFFFFFFFFu, true}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(c.length >> 24), static_cast<uint8_t>(c.length >> 16),
                                      static_cast<uint8_t>(c.length >> 8), static_cast<uint8_t>(c.length)};
        if (!c.failed)
        {
            bytes.resize(bytes.size() + static_cast<size_t>(c.length) * 2, 'a');
        }
        bytes.insert(bytes.end(), {0x12, 0x34, 0x56, 0x78});
        CBackgroundObject* backdrop = MakeBackground("textures/bg/tutorial.png");
        CSaveStreamMemoryReader reader(bytes.data(), bytes.size());
        reader.m_loading = 1;
        backdrop->Load(&reader);
        EXPECT_EQ(reader.HasFailed(), c.failed) << c.length;
        if (!c.failed)
        {
            EXPECT_EQ(backdrop->texture, nullptr) << c.length;
            uint32_t next = 0;
            TransferU32(&reader, next);
            EXPECT_EQ(next, 0x12345678u) << c.length;
        }
        g_EntityManager->Delete(backdrop);
    }
}

TEST(CBackgroundObject, OnlyTheGameMapDrawsItFixedToTheScreen)
{
    CHudApp app;
    WriteGridPicture("textures/bg/grid.png");
    CBackgroundObject* backdrop = MakeBackground("textures/bg/grid.png");
    backdrop->m_drawOrder = 5; // whatever its place, the passes leave it alone
    g_EntityManager->SortDrawList();
    std::vector<uint32_t> frame = app.DrawFullFrame();
    EXPECT_EQ(PixelOf(frame, 320, 240), 0xFF000000u);
    app.Step(3);
    EXPECT_EQ(PixelOf(frame, 320, 240), 0xFF000000u);

    // In a level the map draws it first, its middle half over the screen: texel centres of columns
    // and rows 2 to 5 land at these screen points, wherever the player and so the camera are.
    map_test::CTestMap level(4, 4, 0xFFFFFFFFu);
    level.AddEntity("bgrobj", {{"texture", "textures/bg/grid.png"}});
    level.AddEntity("player", {});
    level.Write("maps/backdrop.gcm");
    g_EntityManager->Delete(backdrop);
    CGameMap* map = app.StartMap(L"maps/backdrop.gcm");
    ASSERT_EQ(map->loaded, 1) << map_test::CMapApp::Log();
    // The player stays where the test puts its camera and is not drawn.
    auto* player = static_cast<CHPlayer*>(g_EntityManager->FindByType("player"));
    ASSERT_NE(player, nullptr);
    player->m_updateEnabled = false;
    player->m_drawEnabled = false;
    const float columnsX[4] = {79.25f, 239.9f, 400.2f, 560.75f};
    const float rowsY[4] = {59.25f, 179.75f, 300.25f, 420.75f};
    for (const CVec2 at : {CVec2(0.0f, 0.0f), CVec2(5000.0f, -300.0f)})
    {
        player->PlaceCamera(at, at);
        app.Step(2);
        frame = app.DrawFullFrame();
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                const int x = static_cast<int>(columnsX[column] + 0.5f);
                const int y = static_cast<int>(rowsY[row] + 0.5f);
                if (x < 300 && y < 61)
                {
                    continue; // under the alert indicator
                }
                const uint32_t seen = PixelOf(frame, x, y);
                // Through the post-processing pass at full health: the picture itself.
                EXPECT_TRUE(render_test::Near(seen, TexelColour(column + 2, row + 2), 8))
                    << std::hex << seen << " at column " << column << " row " << row << " player x " << at.x;
            }
        }
    }
}
