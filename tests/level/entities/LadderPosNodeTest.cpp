// Ladders and position nodes: what they leave in the game map, that they leave the level at once,
// and "pn_get_pos".
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "level/entities/Ladder.h"
#include "level/map/GameMap.h"
#include "tests/level/entities/EntityTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using entity_test::CEntityApp;

namespace
{
// What a climbing character looks for around its box (metres): a shape of the ladder category.
bool ClimbableAt(const CRect& box)
{
    b2AABB query;
    query.lowerBound.Set(box.x1, box.y1);
    query.upperBound.Set(box.x2, box.y2);
    const int count = g_PhysicsWorld->QueryAABB(query);
    for (int i = 0; i < count; ++i)
    {
        if (g_PhysicsWorld->GetQueryBuffer()[i]->GetFilterData().categoryBits == kLadderCategory)
        {
            return true;
        }
    }
    return false;
}

int CountOfType(const char* type)
{
    int count = 0;
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        count += std::string(entity->m_type->m_name) == type ? 1 : 0;
    }
    return count;
}
} // namespace

TEST(Ladder, ItsBlocksBecomeClimbableAndItLeavesAtItsFirstUpdate)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto shaft = static_cast<uint32_t>(file.AddEPolygon(CRect(100, 100, 140, 400), kBlockAlphaBlend));
    const auto side = static_cast<uint32_t>(file.AddEPolygon(CRect(500, 100, 540, 400), kBlockSolid));
    file.AddEntity("ladder", {{"name", "ignored"}}, {shaft, side});
    file.AddEntity("ladder", {}); // no block at all
    file.Write("maps/ladder.gcm");
    const CRect nearShaft(5.5f, 10.0f, 6.5f, 12.0f);
    CGameMap* map = app.StartMap(L"maps/ladder.gcm");
    ASSERT_TRUE(map->IsLoaded());

    struct Case
    {
        size_t block;
        int16_t group; // kept as the map made it
    };

    const Case cases[] = {{0, -2}, {1, 0}};
    for (const Case& c : cases)
    {
        const b2Fixture* shape = map->GetEPolygons()[c.block]->body->GetFixtureList();
        EXPECT_EQ(shape->GetFilterData().categoryBits, kLadderCategory) << c.block;
        EXPECT_EQ(shape->GetFilterData().maskBits & 1, 0) << c.block;
        EXPECT_EQ(shape->GetFilterData().groupIndex, c.group) << c.block;
        EXPECT_FALSE(shape->IsSensor()) << c.block;
    }
    EXPECT_TRUE(ClimbableAt(nearShaft));
    EXPECT_FALSE(ClimbableAt(CRect(15.0f, 10.0f, 16.0f, 12.0f)));

    EXPECT_EQ(CountOfType("ladder"), 2);
    app.Step();
    EXPECT_EQ(CountOfType("ladder"), 0);
    EXPECT_TRUE(map->GetEntities().empty());
    EXPECT_TRUE(ClimbableAt(nearShaft));

    // The level unloads and loads again without touching the ladders that went.
    map->RestartInPlace();
    EXPECT_EQ(CountOfType("ladder"), 2);
    app.Step();
    EXPECT_EQ(CountOfType("ladder"), 0);
}

TEST(PosNode, NodesJoinTheMapAndScriptsReadThemByName)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    file.AddEntity("pos_node", {{"name", "exit"}, {"x", "120.5"}, {"y", "-40"}});
    file.AddEntity("pos_node", {{"name", "exit"}, {"x", "1"}, {"y", "2"}});
    file.AddEntity("pos_node", {{"name", "door"}, {"x", " 7.25 "}, {"y", "+3"}});
    file.AddEntity("pos_node", {{"name", "incomplete"}, {"x", "5"}});
    file.AddEntity("pos_node", {{"name", "garbled"}, {"x", "5px"}, {"y", "6"}});
    file.Write("maps/nodes.gcm");
    CGameMap* map = app.StartMap(L"maps/nodes.gcm");
    ASSERT_TRUE(map->IsLoaded());
    ASSERT_EQ(map->GetPosNodes().size(), 3u);
    EXPECT_STREQ(map->GetPosNodes()[0].name, "exit");
    EXPECT_EQ(entity_test::LogLinesWith("PosNode: wrong parameter count: 2, needs 3"), 2);
    EXPECT_EQ(entity_test::LogLinesWith("PosNode: parameter \"x\" is not a number: \"5px\""), 1);
    EXPECT_EQ(entity_test::LogLinesWith("PosNode: wrong parameter count: 0"), 0); // "__enum" is no parameter set

    // Complete nodes leave after the first pass; incomplete ones stay listed until the unload.
    app.Step();
    EXPECT_EQ(CountOfType("pos_node"), 2);
    EXPECT_EQ(map->GetEntities().size(), 2u);

    struct Case
    {
        const char* call;
        double x, y; // NaN: no result
    };

    const double none = std::nan("");
    const Case cases[] = {
        {"pn_get_pos('exit')", 120.5, -40.0}, {"pn_get_pos('door')", 7.25, 3.0}, {"pn_get_pos('nowhere')", 0.0, 0.0},
        {"pn_get_pos(nil)", 0.0, 0.0},        {"pn_get_pos()", none, none},      {"pn_get_pos('exit', 1)", none, none},
    };
    int wrongCounts = 0;
    for (const Case& c : cases)
    {
        const auto engine = entity_test::RunLua(std::string("function Run() x, y = ") + c.call + " end");
        const bool results = !std::isnan(c.x);
        EXPECT_EQ(entity_test::LuaHasGlobal(*engine, "x"), results) << c.call;
        if (results)
        {
            EXPECT_EQ(entity_test::LuaNumber(*engine, "x"), c.x) << c.call;
            EXPECT_EQ(entity_test::LuaNumber(*engine, "y"), c.y) << c.call;
        }
        wrongCounts += results ? 0 : 1;
        EXPECT_EQ(entity_test::LogLinesWith("PN_GET_POS: wrong argument count"), wrongCounts) << c.call;
    }

    // Unloading deletes only what is still there, and the nodes go with the level.
    map->RestartInPlace();
    EXPECT_EQ(map->GetPosNodes().size(), 3u);
    app.Step();
    EXPECT_EQ(CountOfType("pos_node"), 2);
}
