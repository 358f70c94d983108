// "cschar" in a running level: drawn in the level's light at its place, registered with the level
// when it is loaded from a saved game, and a generated test map whose scripted character stands on
// its floor, all through the real application started headless.
#include "characters/actors/CsChar.h"
#include "characters/actors/Player.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using map_test::CMapApp;
using map_test::CTestMap;
using testing_support::CMemoryStream;

namespace
{
void CopyCharacterContent()
{
    std::filesystem::copy(testing_support::DataDir() / "textures", "textures",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// A level of one render block over the screen, lit evenly by `fill`, with no surfaces: only what
// the entities draw shows.
void WriteEvenlyLitMap(const char* path, uint32_t fill)
{
    CTestMap map(12, 4, 0xFF000000u);
    map.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), fill);
    map.Write(path);
}

uint32_t Luminance(uint32_t c)
{
    return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
}

// Mean luminance of the pixels that are not the black background, and how many there are.
std::pair<double, size_t> DrawnLuminance(const std::vector<uint32_t>& frame)
{
    double sum = 0.0;
    size_t count = 0;
    for (uint32_t p : frame)
    {
        if ((p & 0x00FFFFFFu) != 0)
        {
            sum += Luminance(p);
            ++count;
        }
    }
    return {count ? sum / static_cast<double>(count) : 0.0, count};
}

// A civilian hanging still in the middle of the screen (world pixels (320, 240)).
CHCsChar* PlaceCivilian()
{
    EntityParamMap params{{"name", "civ"}, {"x", "320"}, {"y", "240"}};
    auto* character = static_cast<CHCsChar*>(g_EntityManager->Create("cschar", &params));
    character->gravityOff = true;
    return character;
}
} // namespace

TEST(CsCharInALevel, DrawnInTheLevelLightAtItsPlace)
{
    struct Case
    {
        const char* name;
        uint32_t fill; // 0: no level
        double mean;   // filled in as the cases run
    };

    Case cases[] = {{"no level: the atlas's own colours", 0, 0.0},
                    {"a dark level", 0xFF202020u, 0.0},
                    {"a bright level", 0xFFE0E0E0u, 0.0}};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapApp app;
        CopyCharacterContent();
        if (c.fill != 0)
        {
            WriteEvenlyLitMap("maps/lit.gcm", c.fill);
            ASSERT_EQ(app.StartMap(L"maps/lit.gcm")->loaded, 1);
        }
        PlaceCivilian();
        app.Step(3);
        const auto [mean, count] = DrawnLuminance(app.DrawFrame());
        EXPECT_GT(count, 500u);
        c.mean = mean;
    }
    // Darker than its own colours in a dark place, brighter in a bright one.
    EXPECT_LT(cases[1].mean, 0.7 * cases[0].mean);
    EXPECT_GT(cases[2].mean, 1.3 * cases[0].mean);
}

TEST(CsCharInALevel, ALoadedCharacterJoinsTheRunningLevel)
{
    CMapApp app;
    CopyCharacterContent();
    std::vector<uint8_t> record;
    {
        CHCsChar* saved = PlaceCivilian();
        app.Step();
        CMemoryStream out;
        saved->Save(&out);
        record = out.Bytes();
        g_EntityManager->Delete(saved);
    }

    struct Case
    {
        const char* name;
        bool levelRuns;
        bool damaged;
        bool listed;
    };

    const Case cases[] = {
        {"no level: registered nowhere", false, false, false},
        {"a level runs: it joins its list", true, false, true},
        {"a damaged record joins nothing", true, true, false},
    };
    WriteEvenlyLitMap("maps/lit.gcm", 0xFF808080u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGameMap* map = c.levelRuns ? app.StartMap(L"maps/lit.gcm") : nullptr;
        auto* loaded = static_cast<CHCsChar*>(g_EntityManager->Create("cschar", nullptr));
        std::vector<uint8_t> bytes = record;
        if (c.damaged)
        {
            bytes.resize(bytes.size() - 1);
        }
        CMemoryStream in(bytes);
        loaded->Load(&in);
        EXPECT_EQ(in.HasFailed(), c.damaged);
        if (map)
        {
            const bool listed = std::find(map->entities.begin(), map->entities.end(), loaded) != map->entities.end();
            EXPECT_EQ(listed, c.listed);
            g_EntityManager->Delete(map);
        }
        g_EntityManager->Delete(loaded);
    }
}

TEST(CsCharInALevel, TheCutsceneTestMapsCivilianStandsOnItsFloor)
{
    CMapApp app;
    CopyCharacterContent();
    std::filesystem::create_directories("maps");
    std::filesystem::copy(testing_support::DataDir() / "maps/test", "maps/test",
                          std::filesystem::copy_options::recursive);
    CGameMap* map = app.StartMap(L"maps/test/cutscene.gcm");
    ASSERT_EQ(map->loaded, 1);
    auto* civilian = dynamic_cast<CHCsChar*>(g_EntityManager->FindByName("cs_civ"));
    ASSERT_NE(civilian, nullptr);
    EXPECT_NE(std::find(map->entities.begin(), map->entities.end(), civilian), map->entities.end());
    EXPECT_FALSE(civilian->facingRight);
    EXPECT_NE(civilian->model, nullptr); // built when the level precached it
    app.Step(60);
    // The room's floor is at 300 pixels (15 m): the feet stand on it.
    EXPECT_FALSE(civilian->airborne);
    EXPECT_TRUE(civilian->groundProbeHit);
    EXPECT_NEAR(civilian->position.y + kCharFootOffset, 15.0f, 0.01f);
    EXPECT_NEAR(civilian->position.x, 20.0f, 0.01f);
    EXPECT_FALSE(civilian->GetBody()->IsFacingRight());
    // And it is drawn where it stands, in front of the level (the map's camera looking at it).
    auto* player = static_cast<CHPlayer*>(g_EntityManager->FindByType("player"));
    ASSERT_NE(player, nullptr);
    player->m_updateEnabled = false;
    player->m_drawEnabled = false;
    player->PlaceCamera(civilian->position * 20.0f, civilian->position * 20.0f);
    const std::vector<uint32_t> with = app.DrawFrame();
    civilian->m_drawEnabled = false;
    const std::vector<uint32_t> without = app.DrawFrame();
    size_t differing = 0;
    for (size_t i = 0; i < with.size(); ++i)
    {
        differing += with[i] != without[i] ? 1 : 0;
    }
    EXPECT_GT(differing, 300u);
}
