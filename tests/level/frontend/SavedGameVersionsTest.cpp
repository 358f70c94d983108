// Saved games of each format version the game reads, loaded as a player loads them in the real
// program: a game saved now keeps every enemy's and spawner's difficulty through "Last save", and a
// game saved by the version before still loads, its enemies and spawners with the default difficulty.
// That older save is the game's own save at the start of the mission, written as the version before
// wrote it: the same records without the fields the next version added at their ends.
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "characters/actors/Spawner.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/GzFile.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/PackMissionTest.h"
#include "tests/support/GameMapAccess.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kSavePath[] = L"profile/default.gsf";
constexpr uint64_t kMaxContent = 1u << 24;
constexpr size_t kEntityHeaderBytes = 75;

CGameMap* Map()
{
    return FindGameMap();
}

CHEnemy* Enemy(const char* name)
{
    return g_EntityManager ? dynamic_cast<CHEnemy*>(g_EntityManager->FindByName(name)) : nullptr;
}

CSpawner* Spawner(const char* name)
{
    return g_EntityManager ? dynamic_cast<CSpawner*>(g_EntityManager->FindByName(name)) : nullptr;
}

uint32_t BigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The format version at the head of the pack's saved game.
uint32_t SavedVersion()
{
    std::unique_ptr<uint8_t[]> content;
    size_t size = 0;
    if (plat::GunzipFile(kSavePath, kMaxContent, content, size) != plat::EGunzipResult::Done || size < 8)
    {
        return 0;
    }
    return BigEndian32(content.get() + 4);
}

// The bytes version 3 added at the end of a type's record: an enemy's difficulty (a float), a
// spawner's "dfc" (a presence byte and a float).
size_t AddedInVersion3(const char* type)
{
    if (std::strcmp(type, "enemy") == 0)
    {
        return 4;
    }
    return std::strcmp(type, "spawner") == 0 ? 5 : 0;
}

// The pack's saved game, written by this version, rewritten as the version before wrote it: version 2
// in its head and each record without what version 3 added. Each record's end is found by its type's
// record check, as a load finds it.
void RewriteAsVersion2()
{
    std::unique_ptr<uint8_t[]> content;
    size_t size = 0;
    ASSERT_EQ(plat::GunzipFile(kSavePath, kMaxContent, content, size), plat::EGunzipResult::Done);
    ASSERT_GE(size, CEntityManager::kSavedGameHeadBytes);
    ASSERT_EQ(BigEndian32(content.get() + 4), 3u);
    std::vector<uint8_t> older(content.get(), content.get() + CEntityManager::kSavedGameHeadBytes);
    older[7] = 2;
    CSaveStreamMemoryReader stream(content.get(), size);
    std::vector<uint8_t> head(CEntityManager::kSavedGameHeadBytes);
    stream.Transfer(head.data(), head.size());
    const uint32_t count = BigEndian32(content.get() + 8);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t header = static_cast<size_t>(stream.Tell());
        char type[33] = {};
        stream.Transfer(type, 32);
        std::vector<uint8_t> rest(kEntityHeaderBytes - 32);
        stream.Transfer(rest.data(), rest.size());
        const CEntityType* record = FindEntityType(type);
        ASSERT_NE(record, nullptr) << type;
        if (record->m_hasRecord)
        {
            ASSERT_TRUE(record->m_checkRecord(&stream)) << type;
        }
        ASSERT_FALSE(stream.HasFailed());
        const size_t end = static_cast<size_t>(stream.Tell()) - AddedInVersion3(type);
        older.insert(older.end(), content.get() + header, content.get() + end);
    }
    ASSERT_EQ(stream.Remaining(), 0u);
    plat::CGzFile file;
    ASSERT_TRUE(file.Open(kSavePath, "wb"));
    ASSERT_TRUE(file.Write(older.data(), older.size()));
    ASSERT_TRUE(file.Close(true));
}

class SavedGameVersionsTest : public CPackMissionTest
{
protected:
    // "Last save" in the in-game menu, with the save file as it is then.
    void LoadLastSave()
    {
        m_run.Key(SDL_SCANCODE_ESCAPE)
            .FollowGameCursor()
            .ClickOn([] { return CGameMapTestAccess(Map()).LastSaveButton(); })
            .Then([] { ASSERT_TRUE(Map() && Map()->IsLoaded() && !Map()->IsMenuShown() && FindPlayer()); });
    }

    // The pack's saved game, made at the mission's start, as the version before would have written it.
    void UseVersion2Save()
    {
        m_run.Then(
            []
            {
                RewriteAsVersion2();
                ASSERT_EQ(SavedVersion(), 2u);
            });
    }
};
} // namespace

// The Warehouse's cold-store guard is harder than the default (0.6).
TEST_F(SavedGameVersionsTest, EnemiesKeepTheirDifficultyAndAVersion2SaveLoadsWithTheDefault)
{
    StartMission(L"The Warehouse", 2);
    m_run.Then(
        []
        {
            EXPECT_EQ(SavedVersion(), kSavedGameFormatVersion);
            ASSERT_NE(Enemy("cold_guard"), nullptr);
            EXPECT_FLOAT_EQ(Enemy("cold_guard")->difficulty, 0.6f);
        });
    LoadLastSave();
    m_run.Then(
        []
        {
            ASSERT_NE(Enemy("cold_guard"), nullptr);
            EXPECT_FLOAT_EQ(Enemy("cold_guard")->difficulty, 0.6f);
            EXPECT_FLOAT_EQ(Enemy("hall_guard")->difficulty, 0.5f);
        });
    UseVersion2Save();
    LoadLastSave();
    m_run.Then(
        []
        {
            EXPECT_EQ(Map()->GetPath(), L"maps/mission2.gcm");
            ASSERT_NE(Enemy("cold_guard"), nullptr);
            EXPECT_FLOAT_EQ(Enemy("cold_guard")->difficulty, 0.5f);
            EXPECT_FLOAT_EQ(Enemy("hall_guard")->difficulty, 0.5f);
        });
    m_run.Run();
}

// Rooftops' roof hatch hands its enemies "dfc" 0.5; from a version-2 save it hands them none.
TEST_F(SavedGameVersionsTest, SpawnersKeepTheirDifficultyAndAVersion2SaveLoadsWithoutOne)
{
    StartMission(L"Rooftops", 2);
    LoadLastSave();
    m_run.Then(
        []
        {
            ASSERT_NE(Spawner("roof_hatch"), nullptr);
            EXPECT_TRUE(Spawner("roof_hatch")->hasDfc);
            EXPECT_FLOAT_EQ(Spawner("roof_hatch")->dfc, 0.5f);
        });
    UseVersion2Save();
    LoadLastSave();
    m_run.Then(
        []
        {
            EXPECT_EQ(Map()->GetPath(), L"maps/mission1.gcm");
            ASSERT_NE(Spawner("roof_hatch"), nullptr);
            EXPECT_FALSE(Spawner("roof_hatch")->hasDfc);
            ASSERT_NE(Enemy("sentry"), nullptr);
            EXPECT_FLOAT_EQ(Enemy("sentry")->difficulty, 0.5f);
        });
    m_run.Run();
}
