// The game map in saved games: its record and the physics body records byte for byte, a running
// level saved and loaded back exactly, a saved game of another map, and damaged saves refused before
// the running game is touched.
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapRecord.h"
#include "level/map/MapData.h"
#include "level/map/PhysicsBodyRecord.h"
#include "platform/GlObjects.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/SavedGameHead.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using map_test::CMapApp;
using map_test::CTestMap;
using map_test::kWhite;

namespace
{
using Bytes = std::vector<uint8_t>;

// A level entity built on map blocks, as rigid bodies and breakables are: it keeps its map index
// and, restored from a saved game, finds its bodies again through the map.
class CBlockOwner : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void SetParams(EntityParamMap* params) override
    {
        const auto it = params->find(kMsgKeyEnum);
        if (it != params->end())
        {
            index = std::stoi(it->second);
        }
    }

    void Save(CSaveStream* stream) override { TransferI32(stream, index); }

    static bool CheckSavedRecord(CSaveStream* stream)
    {
        int32_t saved = 0;
        TransferI32(stream, saved);
        return !stream->HasFailed();
    }

    void Load(CSaveStream* stream) override
    {
        TransferI32(stream, index);
        if (CGameMap* map = FindGameMap())
        {
            map->AddEntity(this);
            map->GetEntityBlocks(blocks, index);
        }
    }

    int32_t index = -1;
    SEntityBlockSet blocks;
};

REGISTER_ENTITY_TYPE(CBlockOwner, "test_block_owner");

// An entity the map lists for another one while that one is being created.
class CListed : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();
};

REGISTER_ENTITY_TYPE(CListed, "test_listed");

// Lists a second entity with the running map while it is being created, as an entity that makes
// others from its parameters may.
class CListsAnother : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void SetParams(EntityParamMap* params) override
    {
        CGameMap* map = FindGameMap();
        if (params->find("lists") != params->end() && map && g_EntityManager)
        {
            map->AddEntity(g_EntityManager->Create("test_listed", nullptr));
        }
    }
};

REGISTER_ENTITY_TYPE(CListsAnother, "test_lists_another");

Bytes RecordBytes(const std::function<void(CSaveStream*)>& write)
{
    Bytes bytes;
    CSaveStreamMemoryWriter stream(bytes);
    write(&stream);
    return bytes;
}

Bytes BodyBytes(SSavedBody body)
{
    return RecordBytes([&](CSaveStream* s) { TransferBodyRecord(s, body); });
}

Bytes MapRecordBytes(SGameMapRecord record)
{
    return RecordBytes([&](CSaveStream* s) { TransferGameMapRecord(s, record); });
}

// A saved game holding one game map with this record.
Bytes SavedGameOfMap(const Bytes& record)
{
    Bytes content = testing_support::SavedGameHead(1);
    Bytes header(75, 0);
    std::memcpy(header.data(), "game_map", 8);
    const Bytes order = {0, 0x01, 0x86, 0xA0}; // update order 100000
    std::copy(order.begin(), order.end(), header.begin() + 64);
    header[72] = 1; // update enabled
    header[73] = 1; // draw enabled
    content.insert(content.end(), header.begin(), header.end());
    content.insert(content.end(), record.begin(), record.end());
    return content;
}

SSavedShape BoxShape(float halfWidth, float halfHeight)
{
    SSavedShape shape;
    shape.kind = kSavedShapePolygon;
    shape.vertexCount = 4;
    shape.vertices = {CVec2(-halfWidth, -halfHeight), CVec2(halfWidth, -halfHeight), CVec2(halfWidth, halfHeight),
                      CVec2(-halfWidth, halfHeight)};
    return shape;
}

uint32_t U32At(const Bytes& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

void PutU32At(Bytes& bytes, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
    {
        bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (24 - 8 * k));
    }
}

// Every field of two body records, with the inertia within rounding (the library keeps it about the
// body origin, so it is converted both ways).
void ExpectSameBody(const SSavedBody& a, const SSavedBody& b, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.angularDamping, b.angularDamping);
    EXPECT_EQ(a.linearDamping, b.linearDamping);
    EXPECT_EQ(a.angularVelocity, b.angularVelocity);
    EXPECT_EQ(a.linearVelocity.x, b.linearVelocity.x);
    EXPECT_EQ(a.linearVelocity.y, b.linearVelocity.y);
    EXPECT_FLOAT_EQ(a.inertia, b.inertia);
    EXPECT_EQ(a.mass, b.mass);
    EXPECT_EQ(a.centre.x, b.centre.x);
    EXPECT_EQ(a.centre.y, b.centre.y);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.y, b.position.y);
    EXPECT_EQ(a.angle, b.angle);
    ASSERT_EQ(a.shapes.size(), b.shapes.size());
    for (size_t i = 0; i < a.shapes.size(); ++i)
    {
        const SSavedShape& s = a.shapes[i];
        const SSavedShape& t = b.shapes[i];
        EXPECT_EQ(s.kind, t.kind) << i;
        EXPECT_EQ(s.density, t.density) << i;
        EXPECT_EQ(s.category, t.category) << i;
        EXPECT_EQ(s.mask, t.mask) << i;
        EXPECT_EQ(s.group, t.group) << i;
        EXPECT_EQ(s.friction, t.friction) << i;
        EXPECT_EQ(s.restitution, t.restitution) << i;
        EXPECT_EQ(s.sensor, t.sensor) << i;
        EXPECT_EQ(s.userData, t.userData) << i;
        EXPECT_EQ(s.radius, t.radius) << i;
        ASSERT_EQ(s.vertexCount, t.vertexCount) << i;
        for (uint32_t k = 0; k < s.vertexCount; ++k)
        {
            EXPECT_EQ(s.vertices[k].x, t.vertices[k].x) << i << "/" << k;
            EXPECT_EQ(s.vertices[k].y, t.vertices[k].y) << i << "/" << k;
        }
    }
}

std::vector<uint32_t> Download(CResource* texture)
{
    auto* resource = static_cast<CTextureResource*>(texture);
    const plat::GlTexture* gl = resource->GetTexture();
    std::vector<uint32_t> texels(static_cast<size_t>(gl->Width()) * gl->Height());
    g_Renderer->GetDevice().Flush();
    gl->Download(0, texels.data());
    return texels;
}

// One lit block over the screen (base 0xC0, ambient 0x60), a floor, four e-polygons owned by block
// owners (a crate, a plank, a glass pane and a wedge whose area centre is off its origin), a
// pass-through panel, a lamp and the player.
CTestMap RoundTripMap()
{
    CTestMap file(12, 4, 0xFF606060u);
    file.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    file.AddSurface(0, CRect(0, 0, 640, 480), kWhite);
    file.AddSolid(CRect(0, 400, 640, 480), 0);
    const int crate = file.AddEPolygon(CRect(100, 300, 140, 340), kBlockSolid | kBlockWood);
    const int plank = file.AddEPolygon(CRect(200, 300, 280, 310), kBlockSolid | kBlockMetal);
    const int glass = file.AddEPolygon(CRect(300, 100, 340, 110), kBlockSolid);
    file.AddEPolygon(CRect(360, 100, 400, 140), 0);
    SMapEPolygon wedge;
    wedge.pointCount = 4;
    wedge.flags = kBlockSolid;
    wedge.points = {CVec2(400, 300), CVec2(440, 300), CVec2(480, 360), CVec2(400, 360)};
    wedge.texCoords = {CVec2(0, 0), CVec2(0.5f, 0), CVec2(1, 1), CVec2(0, 1)};
    wedge.texture1 = kWhite;
    file.data.ePolygons.push_back(wedge);
    const auto wedgeIndex = static_cast<uint32_t>(file.data.ePolygons.size() - 1);

    file.AddEntity("test_block_owner", {{"name", "crate"}}, {static_cast<uint32_t>(crate)});
    file.AddEntity("test_block_owner", {{"name", "plank"}}, {static_cast<uint32_t>(plank)});
    file.AddEntity("test_block_owner", {{"name", "glass"}}, {static_cast<uint32_t>(glass)});
    file.AddEntity("test_block_owner", {{"name", "wedge"}}, {wedgeIndex});
    file.AddEntity("test_block_owner", {{"name", "lamp"}});
    file.AddEntity("player", {});
    file.AddLight(4, {{0, CRectI(8, 0, 12, 4), 0xFF202020u}});
    return file;
}

void MakeDynamic(b2Body* body, float density)
{
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        fixture->SetDensity(density);
    }
    ASSERT_TRUE(SetMassFromShapes(body));
}
} // namespace

TEST(PhysicsBodyRecord, FieldsHaveTheirSizesAndByteOrder)
{
    // The body's own fields take 82 bytes; a polygon of four vertices 63; a circle 39.
    SSavedBody body;
    body.position = CVec2(1.0f, -2.0f);
    EXPECT_EQ(BodyBytes(body).size(), 82u);
    body.shapes.push_back(BoxShape(1.0f, 0.5f));
    EXPECT_EQ(BodyBytes(body).size(), 82u + 63u);
    SSavedShape circle;
    circle.kind = kSavedShapeCircle;
    circle.radius = 0.5f;
    body.shapes.push_back(circle);
    const Bytes bytes = BodyBytes(body);
    ASSERT_EQ(bytes.size(), 82u + 63u + 39u);
    // Position x at byte 66 (after 14 floats, the 16-bit flags, the sleep time and the user value),
    // most significant byte first; then the shape count; the first shape's kind and vertex count.
    EXPECT_EQ(U32At(bytes, 66), 0x3F800000u);
    EXPECT_EQ(U32At(bytes, 70), 0xC0000000u);
    EXPECT_EQ(U32At(bytes, 78), 2u);
    EXPECT_EQ(U32At(bytes, 82), kSavedShapePolygon);
    EXPECT_EQ(U32At(bytes, 82 + 27), 4u);
    EXPECT_EQ(U32At(bytes, 82 + 63), kSavedShapeCircle);

    // The map's record: the path field is 520 bytes whatever the path, then the counts, then the
    // pack name and the mission index and count.
    SGameMapRecord record;
    EXPECT_EQ(MapRecordBytes(record).size(), 520u + 4 + 4 + 4 + 4 + 4 + 4);
    record.path = L"maps/a.gcm";
    record.packName = L"ab";
    record.missionIndex = 1;
    record.missionCount = 3;
    record.lightStates = {1, 0};
    record.posNodes.push_back(SPosNode{"exit", 120.5f, -40.0f});
    const Bytes mapBytes = MapRecordBytes(record);
    ASSERT_EQ(mapBytes.size(), 520u + 4 + (4 + 8) + (4 + 40) + (4 + 4) + 4 + 4);
    EXPECT_EQ(Bytes(mapBytes.begin(), mapBytes.begin() + 6), (Bytes{0, 'm', 0, 'a', 0, 'p'}));
    EXPECT_EQ(Bytes(mapBytes.begin() + 20, mapBytes.begin() + 520), Bytes(500, 0));
    EXPECT_EQ(U32At(mapBytes, 524), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapBytes.data() + 540)), "exit");
    EXPECT_EQ(U32At(mapBytes, 572), 0x42F10000u); // 120.5

    // Read back, the record is the same.
    SGameMapRecord loaded;
    CSaveStreamMemoryReader reader(mapBytes.data(), mapBytes.size());
    reader.m_loading = 1;
    TransferGameMapRecord(&reader, loaded);
    ASSERT_FALSE(reader.HasFailed());
    EXPECT_EQ(loaded.path, record.path);
    EXPECT_EQ(loaded.lightStates, record.lightStates);
    ASSERT_EQ(loaded.posNodes.size(), 1u);
    EXPECT_EQ(loaded.posNodes[0].y, -40.0f);
    EXPECT_EQ(loaded.packName, L"ab");
    EXPECT_EQ(loaded.missionCount, 3);
    EXPECT_EQ(reader.Remaining(), 0u);
}

// A running level: bodies in motion, asleep, on a joint, a broken pane, a light off, position nodes,
// the player and the campaign position. A saved game of it loads back as it was saved.
TEST(GameMapSave, ARunningLevelComesBackAsItWasSaved)
{
    CMapApp app;
    RoundTripMap().Write("maps/round.gcm");
    CGameMap* map = app.StartMap(L"maps/round.gcm");
    ASSERT_TRUE(map->IsLoaded()) << CMapApp::Log();
    ASSERT_EQ(map->GetEPolygons().size(), 5u);
    b2Body* crate = map->GetEPolygons()[0]->body;
    b2Body* plank = map->GetEPolygons()[1]->body;
    b2Body* wedge = map->GetEPolygons()[4]->body;
    MakeDynamic(crate, 4.0f);
    MakeDynamic(plank, 2.0f);
    MakeDynamic(wedge, 1.0f);
    // A second shape on the crate: the first shape of its list is the circle.
    b2CircleShape circle;
    circle.m_p.Set(0.3f, -0.2f);
    circle.m_radius = 0.25f;
    b2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    def.isSensor = true;
    def.filter.groupIndex = -5;
    def.userData.pointer = 8;
    crate->CreateFixture(&def);
    crate->SetBullet(true);
    crate->SetAngularDamping(0.5f);
    b2RevoluteJointDef hinge;
    hinge.Initialize(crate, plank, plank->GetPosition());
    g_B2World->CreateJoint(&hinge);
    crate->SetLinearVelocity(b2Vec2(2.0f, -3.0f));
    wedge->SetFixedRotation(true);
    app.Step(5);
    wedge->SetAwake(false);
    EXPECT_TRUE(map->DestroyEPolygonBody(map->GetEPolygons()[2]->body)); // the glass broke
    map->GetEPolygons()[3]->flags |= kBlockInvisible;
    map->GetLights()[0]->state = 0;
    map->AddPosNode(SPosNode{"exit", 120.5f, -40.0f});
    map->AddPosNode(SPosNode{"start", 1.0f, 2.0f});
    g_MissionPackName = L"pack";
    g_MissionIndex = 1;
    g_MissionCount = 3;
    app.Step();

    std::vector<SSavedBody> saved;
    for (const auto& polygon : map->GetEPolygons())
    {
        saved.push_back(polygon->body ? BodyRecordOf(polygon->body) : SSavedBody());
    }
    EXPECT_EQ(saved[0].shapes.size(), 2u);
    EXPECT_EQ(saved[0].shapes[0].kind, kSavedShapeCircle);
    EXPECT_NE(saved[4].centre.x, 0.0f); // the wedge's mass centre lies off its origin
    EXPECT_TRUE(saved[4].flags & kSavedBodySleeping);
    const std::vector<uint32_t> flags = {map->GetEPolygons()[0]->flags, map->GetEPolygons()[3]->flags};
    EXPECT_FALSE(map->HasSave());
    Bytes content;
    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(content));
    // Only a saved game written whole to its file makes the map count as saved.
    EXPECT_FALSE(map->HasSave());

    // The game goes on and changes; then the saved game comes back.
    app.Step(10);
    map->GetLights()[0]->state = 1;
    CGameMapTestAccess(map).PosNodes().clear();
    ClearCampaign();
    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(content, L"round")) << CMapApp::Log();
    CGameMap* loaded = FindGameMap();
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsLoaded());
    EXPECT_EQ(loaded->GetPath(), L"maps/round.gcm");
    EXPECT_TRUE(loaded->HasSave());
    ASSERT_EQ(loaded->GetEPolygons().size(), 5u);
    for (size_t i = 0; i < saved.size(); ++i)
    {
        b2Body* body = loaded->GetEPolygons()[i]->body;
        if (i == 2)
        {
            EXPECT_EQ(body, nullptr); // broken: neither drawn nor colliding
            continue;
        }
        ASSERT_NE(body, nullptr) << i;
        ExpectSameBody(BodyRecordOf(body), saved[i], "block " + std::to_string(i));
        EXPECT_EQ(GetBodyUserData(body), nullptr);
    }
    EXPECT_EQ(loaded->GetEPolygons()[0]->body->GetType(), b2_dynamicBody);
    EXPECT_EQ(loaded->GetEPolygons()[3]->body->GetType(), b2_staticBody);
    EXPECT_EQ(loaded->GetEPolygons()[0]->flags, flags[0]);
    EXPECT_EQ(loaded->GetEPolygons()[3]->flags, flags[1]);
    EXPECT_FALSE(loaded->GetEPolygons()[4]->body->IsAwake());

    // The light is off, and the lightmap shows it at once: block texel (3, 1) holds the base alone.
    ASSERT_EQ(loaded->GetLights().size(), 1u);
    EXPECT_EQ(loaded->GetLights()[0]->state, 0);
    EXPECT_NEAR(loaded->GetLightGrid().PixelAddress(3, 1)->r, 0xC0 / 255.0f, 1e-5f);
    EXPECT_EQ(Download(loaded->GetLightmapTexture())[1 * 12 + 3], 0xFFC0C0C0u);

    ASSERT_EQ(loaded->GetPosNodes().size(), 2u);
    EXPECT_STREQ(loaded->GetPosNodes()[0].name, "exit");
    EXPECT_EQ(loaded->GetPosNodes()[0].x, 120.5f);
    EXPECT_EQ(loaded->GetPosNodes()[1].y, 2.0f);
    EXPECT_EQ(g_MissionPackName, L"pack");
    EXPECT_EQ(g_MissionIndex, 1);
    EXPECT_EQ(g_MissionCount, 3);

    // The entities come from the saved game only, and find their blocks and light through the map.
    const int blockOf[] = {0, 1, 2, 4, -1}; // crate, plank, glass, wedge, lamp
    int owners = 0;
    SEntityFindCursor cursor;
    while (CEntity* entity = g_EntityManager->FindNextByType("test_block_owner", &cursor))
    {
        ASSERT_LT(owners, 5);
        auto* owner = static_cast<CBlockOwner*>(entity);
        const int block = blockOf[owners];
        EXPECT_EQ(owner->blocks.bodies[0],
                  block < 0 ? nullptr : loaded->GetEPolygons()[static_cast<size_t>(block)]->body)
            << owners;
        EXPECT_EQ(owner->blocks.light, block < 0 ? &loaded->GetLights()[0]->handle : nullptr) << owners;
        ++owners;
    }
    EXPECT_EQ(owners, 5);
    EXPECT_EQ(loaded->GetEntities().size(), 6u); // the five owners and the player
    EXPECT_NE(g_EntityManager->FindByType("player"), nullptr);

    // Saved again at once, the level gives the same saved game.
    Bytes again;
    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(again));
    EXPECT_EQ(again.size(), content.size());

    // And it runs on: the crate keeps moving.
    const b2Vec2 before = loaded->GetEPolygons()[0]->body->GetPosition();
    app.Step(3);
    EXPECT_NE(loaded->GetEPolygons()[0]->body->GetPosition().x, before.x);
}

// A saved game of map A loaded while map B runs: a new map entity loads A from its file without
// making A's entities (the saved game brings them) and restores the saved state.
TEST(GameMapSave, ASavedGameOfAnotherMapReplacesTheRunningOne)
{
    CMapApp app;
    RoundTripMap().Write("maps/a.gcm");
    CTestMap other(12, 4, 0xFF606060u);
    other.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    other.AddEntity("test_block_owner", {{"name", "other"}});
    other.Write("maps/b.gcm");

    CGameMap* mapA = app.StartMap(L"maps/a.gcm");
    ASSERT_TRUE(mapA->IsLoaded());
    mapA->GetLights()[0]->state = 0;
    Bytes content;
    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(content));
    mapA->QuitToMainMenu();
    app.Step();
    g_EntityManager->Delete(g_EntityManager->FindByType("main_menu"));
    CGameMap* mapB = app.StartMap(L"maps/b.gcm");
    ASSERT_TRUE(mapB->IsLoaded());

    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(content, L"a")) << CMapApp::Log();
    CGameMap* map = FindGameMap();
    ASSERT_EQ(map->GetPath(), L"maps/a.gcm");
    EXPECT_EQ(map->GetLights()[0]->state, 0);
    int owners = 0;
    SEntityFindCursor cursor;
    while (CEntity* entity = g_EntityManager->FindNextByType("test_block_owner", &cursor))
    {
        EXPECT_NE(std::string(entity->m_name), "other");
        ++owners;
    }
    EXPECT_EQ(owners, 5); // A's five owners, once
    // The map file's records still number the blocks' owners as loading would have.
    EXPECT_EQ(map->GetEPolygons()[1]->owners, std::vector<int32_t>{1});
    EXPECT_EQ(map->GetEPolygons()[4]->owners, std::vector<int32_t>{3});
    EXPECT_EQ(map->GetLights()[0]->entityIndex, 4);
}

TEST(GameMapSave, EntitiesAreNumberedAlikeWhenCreatedAndWhenASavedGameBringsThem)
{
    CMapApp app;
    CTestMap file(12, 4, 0xFF606060u);
    file.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    const auto first = static_cast<uint32_t>(file.AddEPolygon(CRect(100, 300, 140, 340), kBlockSolid));
    const auto second = static_cast<uint32_t>(file.AddEPolygon(CRect(200, 300, 240, 340), kBlockSolid));
    file.AddEntity("test_lists_another", {{"lists", "1"}}); // its creation lists one more entity
    file.AddEntity("test_block_owner", {}, {first});
    file.AddEntity("test_block_owner", {}, {second});
    file.AddLight(2, {{0, CRectI(8, 0, 12, 4), 0xFF202020u}});
    file.Write("maps/a.gcm");
    CTestMap other(12, 4, 0xFF606060u);
    other.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    other.Write("maps/b.gcm");

    // Created: each record's number counts the records before it, whatever was listed meanwhile.
    CGameMap* created = app.StartMap(L"maps/a.gcm");
    ASSERT_TRUE(created->IsLoaded()) << CMapApp::Log();
    EXPECT_EQ(created->GetEPolygons()[first]->owners, std::vector<int32_t>{1});
    EXPECT_EQ(created->GetEPolygons()[second]->owners, std::vector<int32_t>{2});
    EXPECT_EQ(created->GetLights()[0]->entityIndex, 2);
    Bytes content;
    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(content));
    created->QuitToMainMenu();
    app.Step();
    g_EntityManager->Delete(g_EntityManager->FindByType("main_menu"));
    ASSERT_TRUE(app.StartMap(L"maps/b.gcm")->IsLoaded());

    // Numbered only (the saved game brings the entities): the same numbers, so each entity finds
    // its own block and light again.
    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(content, L"a")) << CMapApp::Log();
    CGameMap* loaded = FindGameMap();
    ASSERT_EQ(loaded->GetPath(), L"maps/a.gcm");
    EXPECT_EQ(loaded->GetEPolygons()[first]->owners, std::vector<int32_t>{1});
    EXPECT_EQ(loaded->GetEPolygons()[second]->owners, std::vector<int32_t>{2});
    EXPECT_EQ(loaded->GetLights()[0]->entityIndex, 2);
    const CBlockOwner* firstOwner = nullptr;
    const CBlockOwner* secondOwner = nullptr;
    SEntityFindCursor cursor;
    while (CEntity* entity = g_EntityManager->FindNextByType("test_block_owner", &cursor))
    {
        const auto* owner = static_cast<const CBlockOwner*>(entity);
        (owner->index == 1 ? firstOwner : secondOwner) = owner;
    }
    ASSERT_NE(firstOwner, nullptr);
    ASSERT_NE(secondOwner, nullptr);
    ASSERT_EQ(secondOwner->index, 2);
    EXPECT_EQ(firstOwner->blocks.bodies[0], loaded->GetEPolygons()[first]->body);
    EXPECT_EQ(firstOwner->blocks.light, nullptr);
    EXPECT_EQ(secondOwner->blocks.bodies[0], loaded->GetEPolygons()[second]->body);
    EXPECT_EQ(secondOwner->blocks.light, &loaded->GetLights()[0]->handle);
}

// Damaged or forged saved games are refused before anything of the running game is cleared.
TEST(GameMapSave, DamagedSavesAreRefusedBeforeTheRunningGameIsCleared)
{
    CMapApp app;
    RoundTripMap().Write("maps/round.gcm");
    CGameMap* map = app.StartMap(L"maps/round.gcm");
    ASSERT_TRUE(map->IsLoaded());
    // Map files that are there but do not load: the load would clear the game for a level it cannot
    // build.
    testing_support::WriteFileText("maps/text.gcm", "not a map\n");
    const std::string whole = testing_support::ReadFileText("maps/round.gcm");
    testing_support::WriteFileText("maps/cut.gcm", whole.substr(0, whole.size() / 2));

    // A sound record to start from: one e-polygon with a box body, one light, no nodes.
    SGameMapRecord good;
    good.path = L"maps/round.gcm";
    SSavedEPolygon polygon;
    polygon.flags = kBlockSolid;
    polygon.hasBody = 1;
    polygon.body.position = CVec2(5.0f, 15.0f);
    polygon.body.shapes.push_back(BoxShape(1.0f, 1.0f));
    good.ePolygons.push_back(polygon);
    good.lightStates = {1};
    // Byte offsets in its record: the body starts after the path, the count, the flags and has-body.
    constexpr size_t kBody = 520 + 4 + 4 + 4;
    constexpr size_t kShape = kBody + 82;

    struct Case
    {
        std::string what;
        std::function<void(SGameMapRecord&)> edit;
        std::function<void(Bytes&)> patch;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"an absolute map path", [](SGameMapRecord& r) { r.path = L"/etc/maps/x.gcm"; }, {}},
        {"a map path that climbs out", [](SGameMapRecord& r) { r.path = L"maps/../round.gcm"; }, {}},
        {"a map path outside maps/", [](SGameMapRecord& r) { r.path = L"textures/round.gcm"; }, {}},
        {"a backslash in the map path", [](SGameMapRecord& r) { r.path = L"maps\\round.gcm"; }, {}},
        {"a missing map file", [](SGameMapRecord& r) { r.path = L"maps/missing.gcm"; }, {}},
        {"a map file that is no compiled map", [](SGameMapRecord& r) { r.path = L"maps/text.gcm"; }, {}},
        {"a map file cut in half", [](SGameMapRecord& r) { r.path = L"maps/cut.gcm"; }, {}},
        {"a polygon of 9 vertices", {}, [](Bytes& b) { PutU32At(b, kShape + 27, 9); }},
        {"a polygon of 2 vertices", [](SGameMapRecord& r) { r.ePolygons[0].body.shapes[0].vertexCount = 2; }, {}},
        {"an unknown shape kind", {}, [](Bytes& b) { PutU32At(b, kShape, 7); }},
        {"17 shapes", [](SGameMapRecord& r) { r.ePolygons[0].body.shapes.assign(17, BoxShape(1, 1)); }, {}},
        {"a polygon that is not convex",
         [](SGameMapRecord& r) {
             r.ePolygons[0].body.shapes[0].vertices = {CVec2(-1, -1), CVec2(1, 1), CVec2(1, -1), CVec2(-1, 1)};
         },
         {}},
        {"a position that is not a number", [nan](SGameMapRecord& r) { r.ePolygons[0].body.position.x = nan; }, {}},
        {"a position beyond the world's reach", [](SGameMapRecord& r) { r.ePolygons[0].body.position.y = 1e30f; }, {}},
        {"a negative mass", [](SGameMapRecord& r) { r.ePolygons[0].body.mass = -1.0f; }, {}},
        {"a negative density", [](SGameMapRecord& r) { r.ePolygons[0].body.shapes[0].density = -2.0f; }, {}},
        {"a circle without radius",
         [](SGameMapRecord& r)
         {
             SSavedShape circle;
             circle.kind = kSavedShapeCircle;
             circle.radius = 0.0f;
             r.ePolygons[0].body.shapes[0] = circle;
         },
         {}},
        {"has-body neither 0 nor 1", {}, [](Bytes& b) { PutU32At(b, kBody - 4, 2); }},
        {"an e-polygon count over its cap", {}, [](Bytes& b) { PutU32At(b, 520, 0x00100000); }},
        {"a node count of 0xFFFFFFFF",
         [](SGameMapRecord& r)
         {
             r.ePolygons.clear();
             r.lightStates.clear();
         },
         [](Bytes& b) { PutU32At(b, 528, 0xFFFFFFFF); }},
        {"a pack name with a separator", [](SGameMapRecord& r) { r.packName = L"../other"; }, {}},
        {"a mission index beyond the count", [](SGameMapRecord& r) { r.missionIndex = 5, r.missionCount = 3; }, {}},
        {"a mission count without an index", [](SGameMapRecord& r) { r.missionCount = 3; }, {}},
        {"a record cut short", {}, [](Bytes& b) { b.resize(b.size() - 5); }},
    };
    const std::vector<CEntity*> running = g_EntityManager->GetEntities();
    b2Body* body = map->GetEPolygons()[0]->body;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SGameMapRecord record = good;
        if (c.edit)
        {
            c.edit(record);
        }
        Bytes bytes = MapRecordBytes(record);
        if (c.patch)
        {
            c.patch(bytes);
        }
        EXPECT_FALSE(g_EntityManager->LoadStateFromMemory(SavedGameOfMap(bytes), L"damaged"));
        EXPECT_EQ(g_EntityManager->GetEntities(), running);
        EXPECT_TRUE(map->IsLoaded());
        EXPECT_EQ(map->GetEPolygons()[0]->body, body);
    }
    EXPECT_NE(CMapApp::Log().find("EMGR: Saved game holds a damaged \"game_map\" record (record 1 of 1): damaged\n"),
              std::string::npos);
    EXPECT_NE(CMapApp::Log().find("GMP: LOAD - saved game refused: the map path is not a relative path under maps/\n"),
              std::string::npos);
    EXPECT_NE(CMapApp::Log().find("GMP: LOAD - saved game refused: its map does not load: maps/cut.gcm\n"),
              std::string::npos);

    // The sound record loads; a record with more blocks and lights than the map has loads what
    // both have and says so.
    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(SavedGameOfMap(MapRecordBytes(good)), L"good"));
    map = FindGameMap();
    EXPECT_EQ(map->GetEPolygons()[0]->body->GetPosition().y, 15.0f);
    SGameMapRecord more = good;
    more.ePolygons.resize(9, polygon);
    more.lightStates = {0, 0, 0};
    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(SavedGameOfMap(MapRecordBytes(more)), L"more"));
    map = FindGameMap();
    ASSERT_EQ(map->GetEPolygons().size(), 5u);
    EXPECT_EQ(map->GetEPolygons()[4]->body->GetPosition().x, 5.0f);
    EXPECT_EQ(map->GetLights()[0]->state, 0);
    EXPECT_NE(CMapApp::Log().find("GMP: LOAD - the saved game does not match the map maps/round.gcm (9 of 5 blocks, "
                                  "3 of 1 lights)"),
              std::string::npos);
}
