// The game map: its creation, loading (geometry, bodies, entities, lights), unloading, restart,
// change of map, failed loads, and its frame (camera, listener, music, e-polygons).
#include "level/map/GameMap.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "level/campaign/MissionPack.h"
#include "level/map/LevelShaders.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "characters/actors/Player.h"
#include "characters/actors/Enemy.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using map_test::CMapApp;
using map_test::CRecorder;
using map_test::CTestMap;
using map_test::kFlat;
using map_test::kGrey;
using map_test::kWhite;

namespace
{
uint32_t Grey(uint32_t level)
{
    return 0xFF000000u | (level << 16) | (level << 8) | level;
}

uintptr_t TagOf(b2Body* body)
{
    return body->GetFixtureList()->GetUserData().pointer;
}

CRecorder* RecorderAt(CGameMap* map, size_t position)
{
    return dynamic_cast<CRecorder*>(map->GetEntities().at(position));
}

// One lit block over the whole screen (base 0xC0, ambient 0x60) with the surfaces and blocks each
// test adds; atlas texels (8, 0)-(12, 4) are free for a light.
CTestMap LitRoom()
{
    CTestMap map(12, 4, 0xFF606060u);
    map.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    return map;
}
} // namespace

TEST(GameMap, CreationReadsTheLightingLevelAndMakesItsServicesMenuAndMusic)
{
    struct Case
    {
        int setting; // -1: no "Graphics" section
        int level;
    };

    // Out of range the setting is clamped to the nearest level.
    const Case cases[] = {{-1, 3}, {0, 1}, {1, 2}, {2, 3}, {7, 3}};
    for (const Case& c : cases)
    {
        CMapApp app(c.setting == 7 ? -1 : c.setting);
        if (c.setting == 7)
        {
            testing_support::WriteFileText("config.cfg", "[Graphics]\nWorldShaderLevel=7\n");
        }
        const int sounds = static_cast<int>(g_SoundSystem->GetSoundCount());
        auto* map = static_cast<CGameMap*>(g_EntityManager->Create("game_map", nullptr));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetShaderLevel(), c.level) << c.setting;
        EXPECT_EQ(map->m_updateOrder, 100000);
        EXPECT_EQ(map->m_drawOrder, 0);
        EXPECT_FALSE(map->IsLoaded());
        EXPECT_EQ(map->GetReloadCountdown(), -1.0f);
        EXPECT_EQ(GetLevelShaderUsers(), 1);
        EXPECT_NE(GetLevelShader(c.level), nullptr);

        // The services it holds are the ones the manager finds.
        EXPECT_EQ(CGameMapTestAccess(map).SoundEvents(), g_EntityManager->FindByType("_ssys"));
        EXPECT_EQ(CGameMapTestAccess(map).MaterialStore(), g_EntityManager->FindByType("_mstor"));
        EXPECT_NE(CGameMapTestAccess(map).SoundEvents(), nullptr);
        EXPECT_NE(CGameMapTestAccess(map).MaterialStore(), nullptr);

        // The two end streams, not playing, and no level music until a script asks for it.
        ASSERT_NE(CGameMapTestAccess(map).CompletedMusic(), nullptr);
        EXPECT_EQ(CGameMapTestAccess(map).CompletedMusic()->GetPath(), L"music/mission_completed.ogg");
        EXPECT_EQ(CGameMapTestAccess(map).CompletedMusic()->GetCategory(), kSoundCategoryMusic);
        EXPECT_FALSE(CGameMapTestAccess(map).CompletedMusic()->IsLooping());
        EXPECT_FALSE(CGameMapTestAccess(map).FailedMusic()->IsPlaying());
        EXPECT_EQ(CGameMapTestAccess(map).NormalMusic(), nullptr);

        // The in-game menu: hidden, four buttons and the wrapped warning.
        ASSERT_NE(CGameMapTestAccess(map).MenuRoot(), nullptr);
        EXPECT_FALSE(map->IsMenuShown());
        EXPECT_EQ(CGameMapTestAccess(map).MenuRoot()->m_width, 640);
        ASSERT_EQ(CGameMapTestAccess(map).MenuRoot()->GetChildren().size(), 5u);
        EXPECT_EQ(CGameMapTestAccess(map).ContinueButton()->m_caption, L"Continue");
        EXPECT_EQ(CGameMapTestAccess(map).ContinueButton()->m_x, 500);
        EXPECT_EQ(CGameMapTestAccess(map).QuitButton()->m_y, 350);
        EXPECT_EQ(CGameMapTestAccess(map).LastSaveButton()->m_x, 350);
        EXPECT_EQ(CGameMapTestAccess(map).RestartButton()->m_caption, L"Restart mission");
        EXPECT_NE(CGameMapTestAccess(map).MenuRoot()->GetChildren()[4]->m_caption.find(L"Warning: if you use"),
                  std::wstring::npos);

        // Deleting it takes back all of that.
        g_EntityManager->Delete(map);
        EXPECT_EQ(g_EntityManager->FindByType("_ssys"), nullptr);
        EXPECT_EQ(g_EntityManager->FindByType("_mstor"), nullptr);
        EXPECT_EQ(static_cast<int>(g_SoundSystem->GetSoundCount()), sounds);
        EXPECT_EQ(GetLevelShaderUsers(), 0);
        EXPECT_TRUE(g_Gui->GetWidgets().empty());
    }
}

TEST(GameMap, LoadGroupsSurfacesAndMakesTaggedBodies)
{
    CMapApp app;
    CTestMap file = LitRoom();
    file.AddBlock(CRect(640, 0, 1280, 480), CRectI(6, 0, 8, 4), 0xFFC0C0C0u);
    // Block 0: white, grey, white again, then white with a normal map. Block 1: white twice (one of
    // them solid), grey drawn with the ambient light only.
    file.AddSurface(0, CRect(0, 0, 100, 100), kWhite);
    file.AddSurface(0, CRect(100, 0, 200, 100), kGrey);
    file.AddSurface(0, CRect(200, 0, 300, 100), kWhite);
    file.AddSurface(0, CRect(300, 0, 400, 100), kWhite, kFlat);
    file.AddSurface(1, CRect(640, 0, 740, 100), kWhite);
    file.AddSurface(1, CRect(740, 0, 840, 100), kWhite, L"", kBlockSolid);
    file.AddSurface(1, CRect(840, 0, 940, 100), kGrey, L"", kBlockAmbientOnly);
    file.AddSolid(CRect(0, 400, 640, 480), 0);
    file.AddSolid(CRect(0, 0, 20, 400), kBlockSolid | kBlockConcrete);
    file.AddEPolygon(CRect(100, 300, 140, 340), kBlockSolid | kBlockConcrete);
    file.AddEPolygon(CRect(200, 300, 240, 340), kBlockSolid | kBlockMetal);
    file.AddEPolygon(CRect(300, 300, 340, 340), kBlockSolid);
    file.AddEPolygon(CRect(400, 300, 440, 340), kBlockInvisible | kBlockWood);
    file.Write("maps/groups.gcm");

    const int bodies = CMapApp::BodyCount();
    CGameMap* map = app.StartMap(L"maps/groups.gcm");
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(map->GetPath(), L"maps/groups.gcm");

    struct Group
    {
        size_t block;
        int first, count;
        std::wstring texture1, texture2;
    };

    const Group groups[] = {
        {0, 0, 12, kWhite, L""},  {0, 12, 6, kGrey, L""}, {0, 18, 6, kWhite, kFlat},
        {1, 24, 12, kWhite, L""}, {1, 36, 6, kGrey, L""},
    };
    ASSERT_EQ(map->GetRenderBlocks().size(), 2u);
    ASSERT_EQ(map->GetRenderBlocks()[0]->groups.size(), 3u);
    ASSERT_EQ(map->GetRenderBlocks()[1]->groups.size(), 2u);
    size_t next[2] = {0, 0};
    for (const Group& g : groups)
    {
        const SGameMapSurfaceGroup& group = map->GetRenderBlocks()[g.block]->groups[next[g.block]++];
        EXPECT_EQ(group.firstVertex, g.first);
        EXPECT_EQ(group.vertexCount, g.count);
        ASSERT_NE(group.texture1, nullptr);
        EXPECT_TRUE(group.texture1->IsLoaded()); // precached
        EXPECT_EQ(group.texture2 == nullptr, g.texture2.empty());
    }
    // One pair in two blocks: two groups sharing one texture.
    EXPECT_EQ(map->GetRenderBlocks()[0]->groups[0].texture1, map->GetRenderBlocks()[1]->groups[0].texture1);

    // Solid blocks carry their whole flag word (1 for none), e-polygons their material (1 for none);
    // one without the solid bit has no tag and leaves the level's shapes alone.
    ASSERT_EQ(map->GetSolidBodies().size(), 2u);
    EXPECT_EQ(TagOf(map->GetSolidBodies()[0]), 1u);
    EXPECT_EQ(TagOf(map->GetSolidBodies()[1]), 0x10001u);
    EXPECT_TRUE(map->GetSolidBodies()[0]->GetFixtureList()->TestPoint(b2Vec2(320 * 0.05f, 440 * 0.05f)));
    EXPECT_EQ(map->GetSolidBodies()[0]->GetType(), b2_staticBody);
    const uintptr_t ePolygonTags[] = {1, 2, 1, 0};
    ASSERT_EQ(map->GetEPolygons().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(map->GetEPolygons()[i]->body, nullptr);
        EXPECT_EQ(TagOf(map->GetEPolygons()[i]->body), ePolygonTags[i]) << i;
    }
    const b2Filter loose = map->GetEPolygons()[3]->body->GetFixtureList()->GetFilterData();
    EXPECT_EQ(loose.maskBits, 0xFFFE);
    EXPECT_EQ(loose.groupIndex, -2);
    EXPECT_EQ(CMapApp::BodyCount(), bodies + 6);
    EXPECT_NE(CMapApp::Log().find("GMP: LOAD - RenderBlocks: 2\n"), std::string::npos);
    EXPECT_NE(CMapApp::Log().find("GMP: LOAD - Loading finished\n"), std::string::npos);
}

TEST(GameMap, SolidAndAmbientSurfacesAreDrawnWithTheAmbientLight)
{
    CMapApp app;
    CTestMap file = LitRoom();
    file.AddSurface(0, CRect(0, 0, 200, 480), kWhite);
    file.AddSurface(0, CRect(200, 0, 400, 480), kWhite, L"", kBlockSolid);
    file.AddSurface(0, CRect(400, 0, 640, 480), kWhite, L"", kBlockAmbientOnly);
    file.Write("maps/ambient.gcm");
    CGameMap* map = app.StartMap(L"maps/ambient.gcm");
    ASSERT_TRUE(map->IsLoaded());
    // No player: the map draws with the main loop's camera, the virtual screen.
    const std::vector<uint32_t> frame = app.DrawFrame();
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 100, 240), Grey(0xC0), 3));
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 300, 240), Grey(0x60), 3));
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 500, 240), Grey(0x60), 3));
}

TEST(GameMap, TheMapsTextSetIsNamedAfterItsFile)
{
    struct Case
    {
        std::wstring path;
        std::wstring set;
    };

    const Case cases[] = {
        {L"maps/level1.gcm", L"level1"},
        {L"maps\\sub\\Level_2.GCM", L"Level_2"},
        {L"maps/short.gc", L"short.gc"}, // only a final ".gcm" goes
        {L"abc", L"abc"},
        {L".gcm", L""},
        {L"maps/", L""},
        {L"maps/two words.gcm", L""}, // nothing but letters, digits, '_', '-' and '.'
        {L"maps/...gcm", L""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MapTextSetName(c.path), c.set) << WideToNarrow(c.path);
    }

    CMapApp app;
    LitRoom().Write("maps/talk.gcm");
    testing_support::WriteFileText("text/en/talk.txt", "TALK_HELLO\nHello from the roof\n");
    std::wstring text;
    EXPECT_FALSE(Text_Lookup("TALK_HELLO", text));
    CGameMap* map = app.StartMap(L"maps/talk.gcm");
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_TRUE(Text_Lookup("TALK_HELLO", text));
    EXPECT_EQ(text, L"Hello from the roof");
    map->UnloadMap();
    EXPECT_FALSE(Text_Lookup("TALK_HELLO", text));
}

TEST(GameMap, EntitiesGetTheirParametersIndexBlocksAndLights)
{
    CMapApp app;
    CTestMap file = LitRoom();
    for (int i = 0; i < 6; ++i)
    {
        file.AddEPolygon(CRect(60.0f * i, 300, 60.0f * i + 40, 340), kBlockSolid);
    }
    // Records 2 and 3 name types that do not exist; lights belong to records 4, 2 and 0.
    file.AddEntity("test_map_recorder", {{"name", "first"}});
    file.AddEntity("test_map_recorder", {{"name", "crate"}, {"health", "5"}}, {3, 5});
    file.AddEntity("no_such_type", {{"name", "x"}});
    file.AddEntity("nor_this_one", {{"name", "y"}}, {0});
    file.AddEntity("test_map_recorder", {{"name", "lamp"}}, {1});
    file.AddLight(4, {{0, CRectI(8, 0, 12, 4), 0xFF101010u}});
    file.AddLight(2, {{0, CRectI(8, 0, 12, 4), 0xFF101010u}});
    file.AddLight(0, {});
    file.Write("maps/entities.gcm");

    CGameMap* map = app.StartMap(L"maps/entities.gcm");
    ASSERT_TRUE(map->IsLoaded());
    ASSERT_EQ(map->GetEntities().size(), 3u);
    EXPECT_NE(CMapApp::Log().find("EMGR: Entity doesn't exist: no_such_type"), std::string::npos);

    // The crate: its parameters (and nothing of the engine's), then its index, then its blocks in
    // the record's order.
    CRecorder* crate = RecorderAt(map, 1);
    ASSERT_EQ(crate->messages.size(), 4u);
    EXPECT_EQ(crate->messages[0].params, (EntityParamMap{{"name", "crate"}, {"health", "5"}}));
    EXPECT_EQ(crate->messages[1].params, (EntityParamMap{{"__enum", "1"}}));
    for (int k = 0; k < 2; ++k)
    {
        const size_t block = k == 0 ? 3 : 5;
        const CRecorder::SMessage& message = crate->messages[2 + k];
        EXPECT_EQ(message.params.count("__block"), 1u);
        EXPECT_EQ(message.block.body, map->GetEPolygons()[block]->body);
        EXPECT_EQ(message.block.flags, &map->GetEPolygons()[block]->flags);
        EXPECT_EQ(message.block.texture1, kWhite);
        EXPECT_EQ(message.block.map, map);
        EXPECT_EQ(map->GetEPolygons()[block]->owners, std::vector<int32_t>{1});
    }
    EXPECT_TRUE(map->GetEPolygons()[0]->owners.empty()); // its record was skipped
    EXPECT_EQ(crate->precached, 1);

    // Lights: record 4 is at position 2, record 2 was skipped (its light has no entity and stays
    // on), record 0 at position 0.
    ASSERT_EQ(map->GetLights().size(), 3u);
    EXPECT_EQ(map->GetLights()[0]->entityIndex, 2);
    EXPECT_EQ(map->GetLights()[1]->entityIndex, -1);
    EXPECT_EQ(map->GetLights()[2]->entityIndex, 0);
    EXPECT_EQ(map->GetLights()[1]->state, 1);
    CRecorder* lamp = RecorderAt(map, 2);
    EXPECT_EQ(lamp->messages.back().light, &map->GetLights()[0]->handle);
    EXPECT_EQ(lamp->messages.back().params.count("__light"), 1u);
    EXPECT_EQ(RecorderAt(map, 0)->messages.back().light, &map->GetLights()[2]->handle);

    // What a restored entity finds again: its first light and its blocks in list order.
    SEntityBlockSet set;
    map->GetEntityBlocks(set, 1);
    EXPECT_EQ(set.light, nullptr);
    EXPECT_EQ(set.bodies[0], map->GetEPolygons()[3]->body);
    EXPECT_EQ(set.bodies[1], map->GetEPolygons()[5]->body);
    EXPECT_EQ(set.flags[1], &map->GetEPolygons()[5]->flags);
    EXPECT_EQ(set.bodies[2], nullptr);
    map->GetEntityBlocks(set, 2);
    EXPECT_EQ(set.light, &map->GetLights()[0]->handle);
    EXPECT_EQ(set.bodies[0], map->GetEPolygons()[1]->body);

    // A destroyed block body; removing from the list moves the later entities up.
    b2Body* body = map->GetEPolygons()[5]->body;
    const int bodies = CMapApp::BodyCount();
    EXPECT_TRUE(map->DestroyEPolygonBody(body));
    EXPECT_EQ(map->GetEPolygons()[5]->body, nullptr);
    EXPECT_FALSE(map->DestroyEPolygonBody(body));
    EXPECT_EQ(CMapApp::BodyCount(), bodies - 1);
    CEntity* first = map->GetEntities()[0];
    CEntity* last = map->GetEntities()[2];
    EXPECT_TRUE(map->RemoveEntity(map->GetEntities()[1]));
    EXPECT_EQ(map->GetEntities(), (std::vector<CEntity*>{first, last}));
    EXPECT_FALSE(map->RemoveEntity(map));
    map->AddEntity(first);
    EXPECT_EQ(map->GetEntities().size(), 2u);
}

TEST(GameMap, UnloadRestartAndRemovalLeaveNothingBehind)
{
    CMapApp app;
    CTestMap file = LitRoom();
    file.AddSurface(0, CRect(0, 0, 640, 480), kWhite);
    file.AddSolid(CRect(0, 400, 640, 480), 0);
    file.AddEPolygon(CRect(100, 300, 140, 340), kBlockSolid | kBlockMetal);
    file.AddEntity("test_map_recorder", {{"name", "a"}}, {0});
    file.AddEntity("test_map_recorder", {{"name", "lamp"}});
    file.AddLight(1, {{0, CRectI(8, 0, 12, 4), 0xFF202020u}});
    file.Write("maps/cycle.gcm");

    const int bodies = CMapApp::BodyCount();
    const size_t resources = g_Renderer->GetResourceCount();
    const size_t entities = g_EntityManager->GetEntities().size();
    CGameMap* map = app.StartMap(L"maps/cycle.gcm");
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(CRecorder::s_alive, 2);
    EXPECT_EQ(CMapApp::BodyCount(), bodies + 2);
    map->AddPosNode(SPosNode{"start", 1.0f, 2.0f});

    // Restart in place: the static geometry stays, e-polygons, entities and lights are new, every
    // light is back on, the metal block keeps its material, the nodes are gone.
    CResource* staticVB = CGameMapTestAccess(map).StaticVB();
    b2Body* floor = map->GetSolidBodies()[0];
    map->GetLights()[0]->state = 0;
    app.Step();
    map->RestartInPlace();
    EXPECT_EQ(CGameMapTestAccess(map).StaticVB(), staticVB);
    EXPECT_EQ(map->GetSolidBodies()[0], floor);
    EXPECT_EQ(CRecorder::s_alive, 2);
    ASSERT_EQ(map->GetLights().size(), 1u);
    EXPECT_EQ(map->GetLights()[0]->state, 1);
    EXPECT_NEAR(map->GetLightGrid().PixelAddress(3, 1)->r, (0xC0 + 0x20) / 255.0f, 1e-5f);
    EXPECT_EQ(TagOf(map->GetEPolygons()[0]->body), 2u);
    EXPECT_TRUE(map->GetPosNodes().empty());
    EXPECT_EQ(CMapApp::BodyCount(), bodies + 2);

    // Unloading (an unload the map did not decide on leaves the entities to the manager).
    map->UnloadMap();
    EXPECT_FALSE(map->IsLoaded());
    EXPECT_EQ(CMapApp::BodyCount(), bodies);
    EXPECT_EQ(CRecorder::s_alive, 2);
    map->LoadMap();
    EXPECT_EQ(CRecorder::s_alive, 4);

    // That unload left the list as it was: the map removing itself takes every entity of its
    // level with it, a kept one included (a change of map was pending).
    EXPECT_EQ(map->GetEntities().size(), 4u);
    CEntity* kept = g_EntityManager->Create("player", nullptr);
    map->AddEntity(kept);
    map->AddToKeepList(kept);
    map->EnsureReloadPending();
    map->m_removePending = true;
    app.Step();
    EXPECT_EQ(g_EntityManager->FindByType("game_map"), nullptr);
    EXPECT_EQ(g_EntityManager->FindByType("player"), nullptr);
    EXPECT_EQ(CRecorder::s_alive, 0);
    EXPECT_EQ(CMapApp::BodyCount(), bodies);
    EXPECT_EQ(g_EntityManager->GetEntities().size(), entities);
    EXPECT_EQ(g_Renderer->GetResourceCount(), resources);

    // At shutdown the manager deletes the level's entities itself; the map must not touch them.
    map = app.StartMap(L"maps/cycle.gcm");
    ASSERT_TRUE(map->IsLoaded());
}

namespace
{
// The entity manager's list work (entries visited or moved) in a failed mission's restart in place,
// its return to the last saved game (the map that goes lets go of its level in its destructor) and
// the unload of the level, for a map of `count` level entities.
struct SLevelWork
{
    size_t restart = 0;
    size_t fromSave = 0;
    size_t unload = 0;
};

SLevelWork WorkOfALevel(int count)
{
    CMapApp app;
    CTestMap file = LitRoom();
    for (int i = 0; i < count; ++i)
    {
        file.AddEntity("test_map_recorder", {{"name", "e" + std::to_string(i)}});
    }
    file.Write("maps/crowd.gcm");
    SLevelWork work;
    CGameMap* map = app.StartMap(L"maps/crowd.gcm");
    const std::wstring save = L"profile/crowd.gsf";
    EXPECT_TRUE(map->IsLoaded() && g_EntityManager->SaveState(save)) << count;
    const auto measure = [](size_t& into, const auto& step)
    {
        const size_t before = g_EntityManager->GetListWork();
        step();
        into = g_EntityManager->GetListWork() - before;
    };

    map->MissionFailed();
    measure(work.restart, [map] { map->RestartInPlace(); });
    EXPECT_EQ(CRecorder::s_alive, count);
    measure(work.fromSave, [&save] { EXPECT_TRUE(g_EntityManager->LoadState(save)); });
    EXPECT_EQ(CRecorder::s_alive, count);
    map = static_cast<CGameMap*>(g_EntityManager->FindByType("game_map"));
    if (map == nullptr)
    {
        ADD_FAILURE() << "the saved game brought no map back";
        return work;
    }
    map->MissionFailed();
    measure(work.unload, [map] { map->UnloadMap(); });
    EXPECT_EQ(CRecorder::s_alive, 0);
    g_EntityManager->Delete(map);
    return work;
}
} // namespace

TEST(GameMap, RestartAndUnloadWorkInProportionToTheLevelsEntities)
{
    // Eight times the entities may take at most about eight times the work; deleting them one by one,
    // each moving the whole of the manager's lists, took 64 times.
    constexpr int kSmall = 1000;
    constexpr int kLarge = 8000;
    const SLevelWork small = WorkOfALevel(kSmall);
    const SLevelWork large = WorkOfALevel(kLarge);
    const size_t bound = 2 * (kLarge / kSmall);
    const std::pair<const char*, size_t SLevelWork::*> steps[] = {
        {"restart", &SLevelWork::restart}, {"from save", &SLevelWork::fromSave}, {"unload", &SLevelWork::unload}};
    for (const auto& [name, step] : steps)
    {
        EXPECT_GE(small.*step, static_cast<size_t>(kSmall)) << name; // the work is counted at all
        EXPECT_LT(large.*step, bound * (small.*step)) << name << ": " << small.*step << " then " << large.*step;
    }
}

TEST(GameMap, ChangeOfMapAfterTheCountdownReusesKeptEntities)
{
    CMapApp app;
    CTestMap first = LitRoom();
    first.AddEntity("test_map_recorder", {{"name", "hero"}});
    first.AddEntity("test_map_recorder", {{"name", "guard"}});
    first.Write("maps/first.gcm");
    CTestMap second = LitRoom();
    second.AddEntityRaw("player", "");  // no parameter text
    second.AddEntityRaw("player", "#"); // parameters that decode to nothing
    second.AddEntity("test_map_recorder", {{"name", "hero"}, {"level", "2"}});
    second.AddEntity("test_map_recorder", {{"name", "other"}});
    second.Write("maps/second.gcm");
    std::vector<std::wstring> boxes;
    plat::SetMessageBoxHook(
        [&boxes](const plat::MessageBoxRequest& request)
        {
            boxes.push_back(request.caption + L":" + request.text);
            return plat::MessageAnswer::Ok;
        });

    CGameMap* map = app.StartMap(L"maps/first.gcm");
    ASSERT_TRUE(map->IsLoaded());
    auto* hero = RecorderAt(map, 0);
    // As "map_set" with the keep-player argument does: the next path, the keep list, the countdown.
    g_NextMapPath = L"maps/second.gcm";
    map->AddToKeepList(hero);
    EXPECT_TRUE(map->IsKept(hero));
    map->EnsureReloadPending();
    EXPECT_EQ(map->GetReloadCountdown(), 2.0f);
    map->EnsureReloadPending();
    EXPECT_EQ(map->GetReloadCountdown(), 2.0f);
    app.Step(30);
    EXPECT_EQ(map->GetPath(), L"maps/first.gcm");
    EXPECT_EQ(CRecorder::s_alive, 2);
    app.Step();
    EXPECT_EQ(map->GetPath(), L"maps/second.gcm");
    EXPECT_TRUE(map->IsLoaded());
    EXPECT_EQ(map->GetReloadCountdown(), -1.0f);
    EXPECT_TRUE(map->GetKeepList().empty());
    EXPECT_EQ(g_EntityManager->FindByType("game_map"), map);

    // The kept entity let go of the old map, then took the first record of its type; the guard went
    // with the old map, the other records made new entities.
    ASSERT_EQ(map->GetEntities().size(), 4u);
    EXPECT_EQ(map->GetEntities()[2], hero);
    const size_t n = hero->messages.size();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(hero->messages[n - 3].params.count(kMsgKeyMapUnload), 1u);
    EXPECT_EQ(hero->messages[n - 2].params, (EntityParamMap{{"name", "hero"}, {"level", "2"}}));
    EXPECT_EQ(hero->messages[n - 1].params, (EntityParamMap{{"__enum", "2"}}));
    EXPECT_EQ(CRecorder::s_alive, 2);
    // While entities were kept, records without parameters were shown as such.
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"!:STRING", L"!:PARAMS"}));

    // A countdown set below 1.0 changes the map in the next step; nothing is kept this time.
    CGameMapTestAccess(map).SetReloadCountdown(0.5f);
    app.Step();
    EXPECT_EQ(map->GetReloadCountdown(), -1.0f);
    EXPECT_EQ(CRecorder::s_alive, 2);
    EXPECT_EQ(RecorderAt(map, 2)->messages.size(), 2u); // a new one: its parameters and its index
    EXPECT_EQ(boxes.size(), 2u);
    plat::SetMessageBoxHook({});
}

TEST(GameMap, AMapThatCannotBeLoadedGoesBackToTheMainMenu)
{
    CMapApp app;
    CTestMap file = LitRoom();
    file.AddSurface(0, CRect(0, 0, 640, 480), kWhite);
    file.AddSolid(CRect(0, 400, 640, 480), 0);
    file.AddEntity("test_map_recorder", {{"name", "a"}});
    file.Write("maps/good.gcm");
    std::ifstream in("maps/good.gcm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    testing_support::WriteFileText("maps/cut.gcm", bytes.substr(0, bytes.size() / 2));
    testing_support::WriteFileText("maps/text.gcm", "not a map");
    CTestMap broken = LitRoom();
    broken.AddEntity("test_map_recorder", {});
    broken.AddLight(3, {}); // names an entity record the map does not have
    broken.Write("maps/broken.gcm");

    const int bodies = CMapApp::BodyCount();
    const size_t resources = g_Renderer->GetResourceCount();
    for (const std::wstring path : {L"maps/missing.gcm", L"maps/cut.gcm", L"maps/text.gcm", L"maps/broken.gcm"})
    {
        CGameMap* map = app.StartMap(path);
        EXPECT_FALSE(map->IsLoaded());
        EXPECT_TRUE(map->m_removePending);
        EXPECT_NE(CMapApp::Log().find("GMP: LOAD - failed: " + WideToNarrow(path)), std::string::npos);
        EXPECT_EQ(CRecorder::s_alive, 0);
        app.Step();
        EXPECT_EQ(g_EntityManager->FindByType("game_map"), nullptr);
        ASSERT_NE(g_EntityManager->FindByType("main_menu"), nullptr);
        g_EntityManager->Delete(g_EntityManager->FindByType("main_menu"));
        EXPECT_EQ(CMapApp::BodyCount(), bodies);
        EXPECT_EQ(g_Renderer->GetResourceCount(), resources);
    }
    // The good map still loads afterwards.
    EXPECT_TRUE(app.StartMap(L"maps/good.gcm")->IsLoaded());
}

TEST(GameMap, CameraAndListenerFollowThePlayer)
{
    CMapApp app;
    CTestMap file = LitRoom();
    file.AddSurface(0, CRect(0, 0, 640, 480), kWhite);
    file.AddEPolygon(CRect(100, 100, 140, 140), kBlockSolid);
    file.Write("maps/room.gcm");
    CGameMap* map = app.StartMap(L"maps/room.gcm");
    ASSERT_TRUE(map->IsLoaded());
    SCamera camera;

    // Without a player the listener stays at the origin and the map keeps the camera in force.
    app.Step();
    float x = 1.0f, y = 1.0f, z = 0.0f;
    plat::GetListenerPosition(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    g_Renderer->SetCamera(SCamera());
    map->Draw();
    g_Renderer->GetCamera(camera);
    EXPECT_EQ(camera.centreX, 320.0f);
    EXPECT_EQ(camera.viewWidth, 640.0f);

    // The player stays where the test puts its camera.
    auto* player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
    player->m_updateEnabled = false;
    player->PlaceCamera(CVec2(100, 100), CVec2(200, 300));

    struct Case
    {
        float interpolation;
        float zoom;
        int cutscene;
        CVec2 centre;
        CVec2 view;
    };

    const Case cases[] = {
        {0.25f, 0.75f, 0, CVec2(125, 150), CVec2(480, 360)},
        {1.0f, 0.7f, 0, CVec2(200, 300), CVec2(448, 336)},
        {0.5f, 0.75f, 1, CVec2(320, 240), CVec2(640, 480)}, // a cutscene's camera stays
    };
    for (const Case& c : cases)
    {
        g_InterpolationFactor = c.interpolation;
        g_CameraZoom = c.zoom;
        map->SetCutsceneActive(c.cutscene != 0);
        app.Step();
        plat::GetListenerPosition(x, y, z);
        const CVec2 expected = LerpVec2(c.interpolation, player->GetPreviousDrawPosition(), player->GetDrawPosition());
        EXPECT_FLOAT_EQ(x, expected.x);
        EXPECT_FLOAT_EQ(y, expected.y);
        g_Renderer->SetCamera(SCamera());
        map->Draw();
        g_Renderer->GetCamera(camera);
        EXPECT_FLOAT_EQ(camera.centreX, c.centre.x) << c.interpolation;
        EXPECT_FLOAT_EQ(camera.centreY, c.centre.y) << c.interpolation;
        EXPECT_FLOAT_EQ(camera.viewWidth, c.view.x) << c.interpolation;
        EXPECT_FLOAT_EQ(camera.viewHeight, c.view.y) << c.interpolation;
    }
    map->SetCutsceneActive(false);

    // While the menu is shown: no physics step, no interpolation, the aim follows the cursor.
    b2Body* body = map->GetEPolygons()[0]->body;
    body->SetType(b2_dynamicBody);
    g_PhysicsWorld->SetBodyLinearVelocity(body, b2Vec2(1.0f, 0.0f));
    CGameMapTestAccess(map).MenuRoot()->m_visible = true;
    player->AimAt(CVec2(5, 6));
    g_Input->SetVirtualCursor(CVec2(300, 200));
    g_Input->Update();
    const b2Vec2 still = body->GetPosition();
    app.Step();
    EXPECT_EQ(body->GetPosition().x, still.x);
    EXPECT_EQ(player->GetPreviousAimPoint().x, 5.0f);
    EXPECT_EQ(player->GetAimPoint().x, g_Input->GetVirtualCursor().x);
    g_InterpolationFactor = 0.5f;
    map->Draw();
    EXPECT_EQ(g_InterpolationFactor, 0.0f);
    CGameMapTestAccess(map).MenuRoot()->m_visible = false;
    app.Step();
    EXPECT_GT(body->GetPosition().x, still.x);
}

TEST(GameMap, CombatMusicFollowsTheLivingAlertedEnemies)
{
    CMapApp app;
    LitRoom().Write("maps/room.gcm");
    CGameMap* map = app.StartMap(L"maps/room.gcm");
    ASSERT_TRUE(map->IsLoaded());
    g_SoundSystem->LoadSound(L"music/test_long.ogg", true, &CGameMapTestAccess(map).NormalMusic(), false,
                             kSoundCategoryMusic);
    g_SoundSystem->LoadSound(L"music/test_long.ogg", true, &CGameMapTestAccess(map).CombatMusic(), false,
                             kSoundCategoryMusic);
    // The enemies hold the values the test gives them.
    auto* watcher = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", nullptr));
    auto* dead = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", nullptr));
    watcher->m_updateEnabled = false;
    dead->m_updateEnabled = false;
    watcher->suspicion = 0.4f;
    dead->health = 0.0f;
    dead->alert = 1;
    dead->suspicion = 0.9f;

    // The dead enemy counts for nothing: no combat, the highest living suspicion.
    app.Step();
    EXPECT_FLOAT_EQ(map->GetAlertLevel(), 0.4f);
    EXPECT_EQ(CGameMapTestAccess(map).GetCombatTimer(), 0.0f);
    EXPECT_FALSE(CGameMapTestAccess(map).CombatMusic()->IsPlaying());
    EXPECT_EQ(CGameMapTestAccess(map).NormalVolume().target, 1.0f);

    // Alerted: the combat music starts from its beginning and fades in over one second.
    watcher->alert = 1;
    app.Step();
    EXPECT_EQ(map->GetAlertLevel(), 1.0f);
    EXPECT_EQ(CGameMapTestAccess(map).GetCombatTimer(), 8.0f - static_cast<float>(kFixedStep));
    EXPECT_TRUE(CGameMapTestAccess(map).CombatMusic()->IsPlaying());
    app.Step(29);
    EXPECT_FLOAT_EQ(CGameMapTestAccess(map).CombatVolume().Get(), 1.0f);
    EXPECT_FLOAT_EQ(CGameMapTestAccess(map).NormalVolume().Get(), 0.0f);
    EXPECT_NEAR(g_SoundSystem->GetVolume(CGameMapTestAccess(map).CombatMusic()), 29.0f / 30.0f, 1e-5f);

    // Alerted again within 8 s: the timer renews, the music is not started again.
    watcher->alert = 0;
    app.Step(90);
    EXPECT_NEAR(CGameMapTestAccess(map).GetCombatTimer(), 8.0f - 91.0f / 30.0f, 0.01f);
    CGameMapTestAccess(map).CombatMusic()->Stop();
    watcher->alert = 1;
    app.Step();
    EXPECT_NEAR(CGameMapTestAccess(map).GetCombatTimer(), 8.0f, 0.05f);
    EXPECT_FALSE(CGameMapTestAccess(map).CombatMusic()->IsPlaying());

    // 8 s after the last alert the combat music fades out, the normal music back in.
    watcher->alert = 0;
    app.Step(235);
    EXPECT_EQ(CGameMapTestAccess(map).CombatVolume().target, 1.0f);
    app.Step(10);
    EXPECT_EQ(CGameMapTestAccess(map).CombatVolume().target, 0.0f);
    EXPECT_EQ(CGameMapTestAccess(map).NormalVolume().target, 1.0f);
    app.Step(30);
    EXPECT_FLOAT_EQ(CGameMapTestAccess(map).CombatVolume().Get(), 0.0f);

    // Silent and out of time, a new alert starts it from the beginning again.
    watcher->alert = 1;
    app.Step();
    EXPECT_TRUE(CGameMapTestAccess(map).CombatMusic()->IsPlaying());

    // Custom music: normal and combat silent, custom at full, in the same step.
    g_SoundSystem->LoadSound(L"music/test_long.ogg", true, &CGameMapTestAccess(map).CustomMusic(), false,
                             kSoundCategoryMusic);
    map->EnableCustomMusic(1);
    app.Step();
    EXPECT_EQ(g_SoundSystem->GetVolume(CGameMapTestAccess(map).NormalMusic()), 0.0f);
    EXPECT_EQ(g_SoundSystem->GetVolume(CGameMapTestAccess(map).CombatMusic()), 0.0f);
    EXPECT_EQ(g_SoundSystem->GetVolume(CGameMapTestAccess(map).CustomMusic()), 1.0f);

    // At time scale 0 the volumes still move by a thirtieth per step.
    map->EnableCustomMusic(0);
    g_GameApp->SetTimeScale(0.0f);
    app.Step();
    EXPECT_FLOAT_EQ(CGameMapTestAccess(map).CombatVolume().Get(), 2.0f / 30.0f);
    g_GameApp->SetTimeScale(1.0f);

    // The alert pulse's phase wraps at 32 pi.
    CGameMapTestAccess(map).SetAlertPulse(100.5f);
    app.Step();
    EXPECT_NEAR(CGameMapTestAccess(map).GetAlertPulse(), 100.5f + static_cast<float>(kFixedStep) - 100.53096771240234f,
                1e-4f);
}

TEST(GameMap, EPolygonsAreDrawnAtTheirBodiesUnlessInvisibleOrBroken)
{
    CMapApp app;
    CTestMap file = LitRoom();
    file.AddEPolygon(CRect(100, 100, 200, 200), kBlockSolid);
    file.AddEPolygon(CRect(300, 100, 400, 200), kBlockSolid | kBlockInvisible);
    file.AddEPolygon(CRect(500, 100, 600, 200), kBlockAmbientOnly);
    file.Write("maps/blocks.gcm");
    CGameMap* map = app.StartMap(L"maps/blocks.gcm");
    ASSERT_TRUE(map->IsLoaded());

    std::vector<uint32_t> frame = app.DrawFrame();
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 150, 150), Grey(0xC0), 3));
    EXPECT_EQ(map_test::PixelOf(frame, 350, 150) & 0xFFFFFFu, 0u); // invisible, still a body
    EXPECT_NE(map->GetEPolygons()[1]->body, nullptr);
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 550, 150), Grey(0x60), 3)); // ambient light

    // Moved by its body: half way between the two last poses.
    b2Body* body = map->GetEPolygons()[0]->body;
    app.Step();
    body->SetTransform(body->GetPosition() + b2Vec2(100 * 0.05f, 0.0f), 0.0f);
    g_InterpolationFactor = 0.5f;
    frame = app.DrawFrame();
    EXPECT_EQ(map_test::PixelOf(frame, 120, 150) & 0xFFFFFFu, 0u);
    EXPECT_TRUE(render_test::Near(map_test::PixelOf(frame, 220, 150), Grey(0xC0), 3));
    g_InterpolationFactor = 0.0f;

    // Broken: no longer drawn.
    map->DestroyEPolygonBody(body);
    frame = app.DrawFrame();
    EXPECT_EQ(map_test::PixelOf(frame, 150, 150) & 0xFFFFFFu, 0u);
    EXPECT_EQ(map_test::PixelOf(frame, 220, 150) & 0xFFFFFFu, 0u);
}

// A frame of a generated map under each world-lighting level, the camera on the player in the
// rooftop hut: its lamp lights the brick wall behind it, the walls and floors stand in the ambient
// light; switched off, the wall darkens and nothing else changes.
TEST(GameMap, AGeneratedMapIsDrawnLitUnderEachLevelEffect)
{
    const auto luminance = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    const auto meanOver = [&luminance](const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1)
    {
        double sum = 0.0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                sum += luminance(map_test::PixelOf(frame, x, y));
            }
        }
        return sum / ((x1 - x0) * (y1 - y0));
    };
    for (int level = 0; level < 3; ++level)
    {
        CMapApp app(level);
        std::filesystem::copy(testing_support::DataDir() / "maps", "maps", std::filesystem::copy_options::recursive);
        std::filesystem::copy(testing_support::DataDir() / "textures", "textures",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // The camera's player stays where the test puts it and is not drawn.
        auto* player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
        player->m_updateEnabled = false;
        player->m_drawEnabled = false;
        player->PlaceCamera(CVec2(450, 440), CVec2(450, 440));
        CGameMap* map = app.StartMap(L"maps/test/rooftops.gcm");
        ASSERT_TRUE(map->IsLoaded());
        SGameMapLight* lamp = nullptr;
        for (const std::unique_ptr<SGameMapLight>& light : map->GetLights())
        {
            lamp = light->handle.x == 450.0f && light->handle.y == 400.0f ? light.get() : lamp;
        }
        ASSERT_NE(lamp, nullptr);

        // View 480 x 360 world pixels around (450, 440): the hut's brick wall (300-600, 380-500)
        // fills the middle of the screen, its left wall (268-300) and the roof (from y 500) are solid.
        const std::vector<uint32_t> lit = app.DrawFrame();
        lamp->state = 0;
        app.Step();
        const std::vector<uint32_t> dark = app.DrawFrame();
        const double wallLit = meanOver(lit, 140, 180, 500, 300);
        const double wallDark = meanOver(dark, 140, 180, 500, 300);
        EXPECT_GT(wallLit, 150.0) << level;
        EXPECT_GT(wallLit, wallDark * 1.5) << level;
        EXPECT_NEAR(meanOver(lit, 85, 180, 110, 300), meanOver(dark, 85, 180, 110, 300), 2.0) << level;
        EXPECT_NEAR(meanOver(lit, 100, 340, 540, 390), meanOver(dark, 100, 340, 540, 390), 2.0) << level;
        EXPECT_GT(meanOver(lit, 100, 340, 540, 390), 20.0) << level; // ambient, not black
        // Above the hut the backdrop's night sky, dark and out of the lamp's reach.
        EXPECT_GT(meanOver(lit, 0, 0, 640, 60), 20.0) << level;
        EXPECT_LT(meanOver(lit, 0, 0, 640, 60), 200.0) << level;
        EXPECT_NEAR(meanOver(lit, 0, 0, 640, 60), meanOver(dark, 0, 0, 640, 60), 1.0) << level;
    }
}
