// "spawner" in a running level: script and noise activations, the repeat modes, the enemies' names,
// the parameters' defaults, "sp_getcount", a cycle restored from a saved game, and the shaking
// figure drawn above the hidden hatch.
#include "characters/actors/Spawner.h"

#include "characters/actors/Enemy.h"
#include "characters/combat/SoundEvents.h"
#include "level/map/MapData.h"
#include "tests/characters/actors/EnemyTestSupport.h"
#include "tests/support/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using enemy_test::CopyEnemyContent;
using enemy_test::RunCall;
using map_test::CMapApp;
using map_test::CTestMap;
using testing_support::CMemoryStream;

namespace
{
// The hatch (pixels): a block in the air over a floor at 400, within the main loop's default view.
const CRect kHatch(300, 200, 340, 240);

// A level whose spawner "hatch" owns the hatch block; the spawner's parameters are given.
CSpawner* StartSpawnerLevel(CMapApp& app, const EntityParamMap& params)
{
    CopyEnemyContent();
    CTestMap map(8, 4, 0xFF000000u);
    map.AddBlock(CRect(0, 0, 3000, 800), CRectI(2, 0, 8, 4), 0xFF808080u);
    map.AddSolid(CRect(0, 400, 3000, 440), 0);
    const int hatch = map.AddEPolygon(kHatch, 0);
    EntityParamMap all = params;
    all["name"] = "hatch";
    map.AddEntity("spawner", all, {static_cast<uint32_t>(hatch)});
    map.Write("maps/spawner_level.gcm");
    CGameMap* level = app.StartMap(L"maps/spawner_level.gcm");
    EXPECT_TRUE(level->IsLoaded());
    auto* spawner = dynamic_cast<CSpawner*>(g_EntityManager->FindByName("hatch"));
    EXPECT_NE(spawner, nullptr);
    EXPECT_NE(spawner->block.Body(), nullptr);
    return spawner;
}

int EnemyCount()
{
    int count = 0;
    SEntityFindCursor cursor{};
    while (g_EntityManager->FindNextByType("enemy", &cursor))
    {
        ++count;
    }
    return count;
}

bool Hidden(const CSpawner& spawner)
{
    return (*spawner.block.Flags() & kBlockInvisible) != 0;
}

// A noise at the hatch's centre heard there at the level.
void MakeNoise(float level)
{
    auto* noises = dynamic_cast<CSoundEvents*>(g_EntityManager->FindByType("_ssys"));
    ASSERT_NE(noises, nullptr);
    const CVec2 centre = kHatch.Center();
    noises->Emit(kNoiseShotByPlayer, centre.x + (1.0f - level) * 100.0f, centre.y, 100.0f, 0.5f);
}
} // namespace

TEST(Spawner, AScriptSpawnsOneEnemyAtTheNextUpdate)
{
    CMapApp app;
    CSpawner* spawner = StartSpawnerLevel(app, {{"weapon", "pistol"}, {"dfc", "0.8"}, {"texname", ""}});
    EXPECT_EQ(spawner->amount, 0);
    // With amount 0 noise never starts it.
    MakeNoise(1.0f);
    app.Step(10);
    EXPECT_EQ(EnemyCount(), 0);
    EXPECT_FALSE(Hidden(*spawner));

    EXPECT_EQ(RunCall("sp_spawn('hatch', 0)").count, 0);
    EXPECT_TRUE(Hidden(*spawner));
    EXPECT_EQ(spawner->state, 1);
    app.Step();
    ASSERT_EQ(EnemyCount(), 1);
    const std::string name = spawner->EnemyName(1);
    auto* enemy = dynamic_cast<CHEnemy*>(g_EntityManager->FindByName(name.c_str()));
    ASSERT_NE(enemy, nullptr);
    EXPECT_NEAR(enemy->position.x, 16.0f, 0.5f);
    EXPECT_NE(enemy->weapon, nullptr);
    EXPECT_FLOAT_EQ(enemy->difficulty, 0.8f);
    EXPECT_EQ(enemy->texturePath, kEnemyDefaultTexture);
    CGameMap* map = FindGameMap();
    EXPECT_NE(std::find(map->GetEntities().begin(), map->GetEntities().end(), enemy), map->GetEntities().end());
    EXPECT_EQ(spawner->amount, 0);
    app.Step(13);
    EXPECT_TRUE(Hidden(*spawner)); // half a second after the spawn
    app.Step(2);
    EXPECT_FALSE(Hidden(*spawner));
    app.Step(60);
    EXPECT_EQ(EnemyCount(), 1);
    EXPECT_EQ(RunCall("sp_getcount('hatch')").number, 1.0);

    // Only a spawner is acted on; an unknown name gets no result.
    EXPECT_EQ(RunCall("sp_spawn('" + name + "', 0)").count, 0);
    EXPECT_EQ(RunCall("sp_getcount('" + name + "')").count, 0);
    EXPECT_EQ(RunCall("sp_getcount('nobody')").count, 0);
    EXPECT_EQ(RunCall("sp_getcount()").count, 0);
    EXPECT_EQ(RunCall("sp_spawn()").count, 0);
    app.Step(5);
    EXPECT_EQ(EnemyCount(), 1);
}

TEST(Spawner, NoiseMustExceedTheThreshold)
{
    struct Case
    {
        float level;
        bool starts;
    };

    for (const Case c : {Case{0.5f, false}, Case{0.51f, true}})
    {
        SCOPED_TRACE(c.level);
        CMapApp app;
        CSpawner* spawner = StartSpawnerLevel(app, {{"minsndlev", "0.5"}, {"amount", "1"}, {"spawntime", "0.2"}});
        MakeNoise(c.level);
        app.Step();
        EXPECT_EQ(spawner->state, c.starts ? 2 : 0);
        app.Step(30);
        EXPECT_EQ(EnemyCount(), c.starts ? 1 : 0);
        EXPECT_EQ(spawner->amount, c.starts ? 0 : 1);
    }
}

TEST(Spawner, RepeatModes)
{
    struct Case
    {
        const char* name;
        const char* when;
        bool byScript;
        int enemies; // after the run, nobody killed
        bool waitsForDeath;
    };

    const Case cases[] = {
        {"0 after noise: one after another", "0", false, 3, false},
        {"1 after noise: each after the last one's death", "1", false, 1, true},
        {"0 after a script: one only", "0", true, 1, false},
        {"2 after a script: as after noise", "2", true, 3, false},
        {"3 after a script: each after the last one's death", "3", true, 1, true},
        {"above 3 counts as 2", "7", true, 3, false},
        {"below 0 counts as 0", "-4", true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapApp app;
        CSpawner* spawner =
            StartSpawnerLevel(app, {{"minsndlev", "0.1"}, {"amount", "3"}, {"when", c.when}, {"spawntime", "0.5"}});
        if (c.byScript)
        {
            RunCall("sp_spawn('hatch', 0.5)");
        }
        else
        {
            MakeNoise(1.0f);
        }
        app.Step(150); // five cycles' time
        EXPECT_EQ(EnemyCount(), c.enemies);
        if (c.waitsForDeath)
        {
            for (uint32_t n = 1; n <= 2; ++n)
            {
                auto* last = dynamic_cast<CHEnemy*>(g_EntityManager->FindByName(spawner->EnemyName(n).c_str()));
                ASSERT_NE(last, nullptr);
                last->health = 0.0f;
                app.Step(60);
                EXPECT_EQ(EnemyCount(), static_cast<int>(n) + 1);
            }
            // Amount spent: no more.
            auto* last = dynamic_cast<CHEnemy*>(g_EntityManager->FindByName(spawner->EnemyName(3).c_str()));
            ASSERT_NE(last, nullptr);
            g_EntityManager->Delete(last); // gone counts as dead
            app.Step(60);
            EXPECT_EQ(EnemyCount(), 2);
            EXPECT_EQ(spawner->amount, c.byScript ? 0 : 0);
        }
    }
}

TEST(Spawner, ParametersNamesAndCount)
{
    CMapApp app;
    CSpawner* spawner = StartSpawnerLevel(app, {{"amount", "2"}, {"spawntime", ""}, {"minsndlev", ""}});
    EXPECT_EQ(spawner->spawnTime, 2.0f); // empty
    EXPECT_EQ(spawner->minSoundLevel, 2.0f);
    EXPECT_FALSE(spawner->hasDfc);
    EXPECT_EQ(spawner->m_drawOrder, 1200);

    auto* bare = static_cast<CSpawner*>(g_EntityManager->Create("spawner", nullptr));
    EXPECT_EQ(bare->spawnTime, 1.0f); // absent
    EXPECT_EQ(bare->minSoundLevel, 2.0f);
    EXPECT_EQ(bare->amount, 0);
    EXPECT_EQ(bare->when, 0);
    // A "dfc" that is no finite number is not kept (the saved record holds only numbers that load).
    for (const char* text : {"nan", "inf", "1e40"})
    {
        EntityParamMap params{{"dfc", text}};
        bare->SetParams(&params);
        EXPECT_FALSE(bare->hasDfc) << text;
    }
    EntityParamMap harder{{"dfc", "0.7"}};
    bare->SetParams(&harder);
    EXPECT_TRUE(bare->hasDfc);
    EXPECT_FLOAT_EQ(bare->dfc, 0.7f);

    struct Case
    {
        int32_t index;
        uint32_t number;
        const char* name;
    };

    for (const Case c : {Case{42, 1, "42____1"}, Case{42, 3, "42____3"}, Case{1234567, 7, "1234567"},
                         Case{1234567, 2, "1234562"}, Case{5, 12, "5_____12"}, Case{0, 0, "0_____0"}})
    {
        bare->mapIndex = c.index;
        EXPECT_EQ(bare->EnemyName(c.number), c.name);
    }

    // Two living spawned enemies and two still to come: 4. A dead one or another type counts nothing.
    spawner->spawnCount = 3;
    for (uint32_t n : {1u, 2u, 3u})
    {
        EntityParamMap params{{"name", spawner->EnemyName(n)}};
        CEntity* made = g_EntityManager->Create(n == 3 ? "cschar" : "enemy", &params);
        made->m_updateEnabled = false;
    }
    EXPECT_EQ(RunCall("sp_getcount('hatch')").number, 4.0);
    static_cast<CHEnemy*>(g_EntityManager->FindByName(spawner->EnemyName(2).c_str()))->health = 0.0f;
    EXPECT_EQ(RunCall("sp_getcount('hatch')").number, 3.0);
}

TEST(Spawner, ACycleSavedMidwayStillSpawns)
{
    CMapApp app;
    CSpawner* spawner = StartSpawnerLevel(app, {{"amount", "1"}, {"spawntime", "1"}, {"texname", "x"}});
    RunCall("sp_spawn('hatch', 1)");
    app.Step(10);
    CMemoryStream out;
    spawner->Save(&out);
    const std::vector<uint8_t> record = out.Bytes();
    g_EntityManager->Delete(spawner);

    std::vector<uint8_t> tooLong = record;
    tooLong[4] = 0x01; // texname of more than 4 KiB
    for (const auto& [bytes, fails] :
         {std::pair{tooLong, true}, std::pair{std::vector<uint8_t>(record.begin(), record.end() - 1), true},
          std::pair{record, false}})
    {
        auto* loaded = static_cast<CSpawner*>(g_EntityManager->Create("spawner", nullptr));
        CMemoryStream in(bytes);
        loaded->Load(&in);
        EXPECT_EQ(in.HasFailed(), fails);
        if (fails)
        {
            g_EntityManager->Delete(loaded);
            continue;
        }
        EXPECT_EQ(loaded->texname, "x");
        EXPECT_NE(loaded->block.Body(), nullptr);
        EXPECT_EQ(loaded->state, 0);
        CGameMap* map = FindGameMap();
        EXPECT_NE(std::find(map->GetEntities().begin(), map->GetEntities().end(), loaded), map->GetEntities().end());
        app.Step(10);
        EXPECT_EQ(EnemyCount(), 0);
        app.Step(15);
        EXPECT_EQ(EnemyCount(), 1);
    }
}

// A spawner that outlives its map's blocks (the map deleted by another, unloaded while its
// entities stay, the block's body destroyed) finds no block: activations and steps touch nothing of
// the freed map (AddressSanitizer would report it) and bring no enemy in.
TEST(Spawner, NeverReachesABlockItsMapFreed)
{
    const std::vector<std::string> ways = {"map deleted", "map unloaded", "body destroyed"};
    for (const std::string& way : ways)
    {
        SCOPED_TRACE(way);
        CMapApp app;
        CSpawner* spawner = StartSpawnerLevel(app, {{"amount", "3"}, {"spawntime", "0.2"}, {"when", "2"}});
        CGameMap* map = FindGameMap();
        ASSERT_NE(map, nullptr);
        if (way == "map deleted")
        {
            g_EntityManager->Delete(map);
        }
        else if (way == "map unloaded")
        {
            map->UnloadMap();
        }
        else
        {
            EXPECT_TRUE(map->DestroyEPolygonBody(spawner->block.Body()));
        }
        ASSERT_EQ(g_EntityManager->FindByName("hatch"), spawner);
        EXPECT_EQ(spawner->block.Body(), nullptr);
        EXPECT_EQ(spawner->block.Get() != nullptr, way == "body destroyed");

        RunCall("sp_spawn('hatch', 0.1)");
        for (int step = 0; step < 30; ++step)
        {
            spawner->Update();
            spawner->Draw();
        }
        EXPECT_EQ(EnemyCount(), 0);
        EXPECT_EQ(spawner->BlockX(), 0.0f);
    }
}

TEST(Spawner, TheFigureShakesAboveTheHiddenHatch)
{
    CMapApp app;
    CSpawner* spawner = StartSpawnerLevel(app, {{"spawntime", "2"}});
    app.Step();
    const std::vector<uint32_t> idle = app.DrawFrame();
    RunCall("sp_spawn('hatch', 2)");
    app.Step(30);
    const std::vector<uint32_t> cycle = app.DrawFrame();
    spawner->m_drawEnabled = false;
    const std::vector<uint32_t> withoutFigure = app.DrawFrame();

    auto count = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const CRect& box)
    {
        int differing = 0;
        for (int y = static_cast<int>(box.y1); y < static_cast<int>(box.y2); ++y)
        {
            for (int x = static_cast<int>(box.x1); x < static_cast<int>(box.x2); ++x)
            {
                differing += map_test::PixelOf(a, x, y) != map_test::PixelOf(b, x, y) ? 1 : 0;
            }
        }
        return differing;
    };
    // The figure (20 x 40) stands 10 pixels over the hatch's top, shaking by a few pixels.
    const CRect figure(300, 140, 340, 220);
    EXPECT_GT(count(cycle, withoutFigure, figure), 150);
    // The hatch is not drawn while the cycle runs.
    EXPECT_GT(count(idle, cycle, CRect(305, 225, 335, 240)), 300);
    // Below the hatch nothing changes.
    EXPECT_EQ(count(cycle, withoutFigure, CRect(300, 250, 340, 390)), 0);
}
