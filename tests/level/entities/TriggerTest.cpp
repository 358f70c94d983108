// Triggers and usable areas: firing under each kind's rule, re-arming, the player's box (crouched
// while a ragdoll), several blocks, sensor blocks, and what a usable area offers the player.
#include "level/entities/Trigger.h"

#include "core/entity/EntityManager.h"
#include "core/physics/BodyHelpers.h"
#include "level/entities/Usable.h"
#include "level/map/GameMap.h"
#include "tests/level/entities/EntityTestSupport.h"

#include <algorithm>
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using entity_test::CEntityApp;
using entity_test::Metres;
using entity_test::PlacePlayer;
using map_test::CRecorder;

namespace
{
// Trigger areas (pixels): A and B side by side, C a strip above the floor that only a crouched box
// around the position reaches.
const CRect kAreaA(200, 300, 260, 400);
const CRect kAreaB(400, 300, 460, 400);
const CRect kAreaC(300, 330, 340, 350);

// A position whose standing box lies inside area A / B / outside every area (metres).
const CVec2 kInA(11.5f, 18.0f);
const CVec2 kInB(21.5f, 18.0f);
const CVec2 kOutside(30.0f, 18.0f);

// How often the target of a trigger was reached: "__trigger" messages to the entity named "lamp",
// or calls of "OnEnter" by the level script.
int Fired(bool script)
{
    if (script)
    {
        const std::vector<std::string>& calls = entity_test::ScriptCalls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "OnEnter"));
    }
    auto* lamp = static_cast<CRecorder*>(g_EntityManager->FindByName("lamp"));
    int messages = 0;
    for (const CRecorder::SMessage& message : lamp->messages)
    {
        messages += message.params.count(kMsgKeyTrigger);
    }
    return messages;
}

CGameMap* LoadTriggerMap(CEntityApp& app, const char* type, bool script)
{
    map_test::CTestMap file = entity_test::Room();
    const int a = file.AddEPolygon(kAreaA, kBlockInvisible);
    const int b = file.AddEPolygon(kAreaB, kBlockInvisible);
    const int c = file.AddEPolygon(kAreaC, kBlockInvisible);
    file.AddEntity(type, {{"name", "area"}, {"target", script ? "OnEnter" : "lamp"}},
                   {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
    file.Write("maps/triggers.gcm");
    CGameMap* map = app.StartMap(L"maps/triggers.gcm");
    CEntity* lamp = g_EntityManager->Create("test_map_recorder", nullptr);
    lamp->SetName("lamp");
    entity_test::StartRecordingScript();
    return map;
}
} // namespace

TEST(Trigger, EachKindFiresUnderItsRuleAndOnceKindsRearm)
{
    struct Case
    {
        const char* type;
        bool script;
        // Fires after: 2 steps outside, 3 inside, a re-arm and 1 step inside, 2 steps outside.
        int afterOutside, afterInside, afterRearm, afterLeaving;
    };

    const Case cases[] = {
        {"trigger", false, 0, 3, 4, 4},
        {"trigger_once", false, 0, 1, 2, 2},
        {"trigger_scr", true, 0, 3, 4, 4},
        {"trigger_scr_once", true, 0, 1, 2, 2},
    };
    for (const Case& c : cases)
    {
        CEntityApp app;
        CGameMap* map = LoadTriggerMap(app, c.type, c.script);
        ASSERT_TRUE(map->IsLoaded()) << c.type;
        CEntity* trigger = g_EntityManager->FindByName("area");
        ASSERT_NE(trigger, nullptr) << c.type;
        EXPECT_EQ(trigger->m_type->m_name, std::string(c.type));

        PlacePlayer(kOutside);
        app.Step(2);
        EXPECT_EQ(Fired(c.script), c.afterOutside) << c.type;
        PlacePlayer(kInA);
        app.Step(3);
        EXPECT_EQ(Fired(c.script), c.afterInside) << c.type;
        // Re-armed while the player never left.
        EntityParamMap rearm;
        rearm[kMsgKeyTrigger] = "7";
        trigger->SetParams(&rearm);
        app.Step(1);
        EXPECT_EQ(Fired(c.script), c.afterRearm) << c.type;
        PlacePlayer(kOutside);
        app.Step(2);
        EXPECT_EQ(Fired(c.script), c.afterLeaving) << c.type;
        // The other kind's receiver heard nothing.
        EXPECT_EQ(Fired(!c.script), 0) << c.type;
    }
}

TEST(Trigger, AnyBlockFiresAndARagdollIsTestedCrouched)
{
    struct Case
    {
        CVec2 position;
        CRect box; // relative to the position, metres
        bool ragdoll;
        bool fires;
    };

    const CRect standing(-0.6f, -1.65f, 0.55f, 0.35f);
    const CRect tiny(-0.05f, -0.05f, 0.05f, 0.05f);
    const Case cases[] = {
        {kInA, standing, false, true},
        {kInB, standing, false, true}, // the second block alone
        {kOutside, standing, false, false},
        // Under area C: the standing box ends at 16.35, above the strip (16.5 to 17.5); the crouched
        // box reaches 16.75. The current box is not looked at while the player lies.
        {CVec2(16.0f, 16.0f), standing, false, false},
        {CVec2(16.0f, 16.0f), tiny, true, true},
        {CVec2(16.0f, 16.0f), CRect(-5, -5, 5, 5), true, true},
        // Exactly centred on the strip's centre line: still inside.
        {CVec2(16.0f, 17.0f), tiny, false, true},
    };
    for (const Case& c : cases)
    {
        CEntityApp app;
        LoadTriggerMap(app, "trigger", false);
        PlacePlayer(c.position, c.box, c.ragdoll);
        app.Step(1);
        EXPECT_EQ(Fired(false), c.fires ? 1 : 0) << c.position.x << ", " << c.position.y << " ragdoll " << c.ragdoll;
    }
}

TEST(Trigger, BlocksAreSensorsAndAtMostSevenAreTaken)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    std::vector<uint32_t> blocks;
    for (int i = 0; i < 8; ++i)
    {
        blocks.push_back(static_cast<uint32_t>(
            file.AddEPolygon(CRect(20.0f + 60.0f * i, 300, 60.0f + 60.0f * i, 340), kBlockSolid | kBlockWood)));
    }
    file.AddEntity("trigger", {{"name", "area"}, {"target", "lamp"}}, blocks);
    const int target = file.AddEntity("trigger_scr", {{"name", "long"}, {"target", std::string(40, 'f')}});
    file.Write("maps/eight.gcm");
    CGameMap* map = app.StartMap(L"maps/eight.gcm");
    auto* trigger = static_cast<CTrigger*>(g_EntityManager->FindByName("area"));
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->blocks.Count(), 7);
    for (size_t i = 0; i < 8; ++i)
    {
        const b2Fixture* shape = entity_test::BlockBodyOf(map, 0, i)->GetFixtureList();
        // Taken blocks detect but never stop anything; the eighth stays as the map made it.
        EXPECT_EQ(shape->IsSensor(), i < 7) << i;
        EXPECT_EQ(shape->GetFilterData().groupIndex, i < 7 ? -2 : 0) << i;
    }
    // A target past 31 characters is cut once, so a saved game behaves the same.
    auto* longTarget = static_cast<CTrigger*>(map->GetEntities()[static_cast<size_t>(target)]);
    EXPECT_EQ(longTarget->target, std::string(31, 'f'));
    EXPECT_EQ(entity_test::LogLinesWith("is longer than 31 characters"), 1);

    // Standing in the eighth block only: nothing fires.
    PlacePlayer(Metres(CRect(460, 300, 480, 340)).TopLeft() + CVec2(0.5f, 1.0f), CRect(-0.1f, -0.1f, 0.1f, 0.1f));
    CEntity* lamp = g_EntityManager->Create("test_map_recorder", nullptr);
    lamp->SetName("lamp");
    app.Step(1);
    EXPECT_EQ(Fired(false), 0);
}

TEST(Trigger, MissingTargetsAndScriptsCountAsFiredForOnceKinds)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto a = static_cast<uint32_t>(file.AddEPolygon(kAreaA, kBlockInvisible));
    file.AddEntity("trigger_scr_once", {{"name", "script_once"}, {"target", "OnEnter"}}, {a});
    file.AddEntity("trigger_once", {{"name", "plain_once"}, {"target", "nobody"}}, {a});
    file.AddEntity("trigger", {{"name", "untargeted"}}, {a});
    file.Write("maps/missing.gcm");
    app.StartMap(L"maps/missing.gcm");
    auto* unnamed = static_cast<CRecorder*>(g_EntityManager->Create("test_map_recorder", nullptr));
    PlacePlayer(kInA);
    app.Step(1);
    for (const CRecorder::SMessage& message : unnamed->messages)
    {
        EXPECT_EQ(message.params.count(kMsgKeyTrigger), 0u);
    }
    // No level script and no entity named "nobody": both once kinds have fired all the same. The
    // trigger without a target reaches no unnamed entity.
    EXPECT_EQ(static_cast<CTriggerOnce*>(g_EntityManager->FindByName("script_once"))->fired, 1);
    EXPECT_EQ(static_cast<CTriggerOnce*>(g_EntityManager->FindByName("plain_once"))->fired, 1);
    entity_test::StartRecordingScript();
    app.Step(2);
    EXPECT_EQ(Fired(true), 0);
}

TEST(Usable, OffersItsActionToABoxOverItAndCallsItsFunction)
{
    CEntityApp app;
    map_test::CTestMap file = entity_test::Room();
    const auto a = static_cast<uint32_t>(file.AddEPolygon(kAreaA, 0, map_test::kGrey));
    const auto b = static_cast<uint32_t>(file.AddEPolygon(kAreaB, 0, map_test::kGrey));
    file.AddEntity("usable", {{"name", "switch"}, {"aname", "$USE_SWITCH"}, {"target", "OnUse"}}, {a, b});
    file.AddEntity("usable", {{"name", "empty"}, {"aname", "nothing"}, {"target", "OnNothing"}});
    file.Write("maps/usable.gcm");
    CGameMap* map = app.StartMap(L"maps/usable.gcm");
    auto* area = static_cast<CUsable*>(g_EntityManager->FindByName("switch"));
    ASSERT_NE(area, nullptr);
    for (size_t i = 0; i < 2; ++i)
    {
        b2Body* body = entity_test::BlockBodyOf(map, 0, i);
        EXPECT_EQ(GetBodyUserData(body), area) << i; // the bullets and the player find it there
        EXPECT_TRUE(body->GetFixtureList()->IsSensor()) << i;
    }

    // What the player does each step: every usable area whose blocks its box overlaps is offered
    // under its action name.
    struct Case
    {
        CVec2 position;
        std::vector<std::string> offered;
    };

    const Case cases[] = {{kInA, {"$USE_SWITCH"}}, {kInB, {"$USE_SWITCH"}}, {kOutside, {}}};
    for (const Case& c : cases)
    {
        const CRect box(c.position.x - 0.6f, c.position.y - 1.65f, c.position.x + 0.55f, c.position.y + 0.35f);
        std::vector<std::string> offered;
        SEntityFindCursor cursor;
        for (CEntity* e = g_EntityManager->FindNextByType("usable", &cursor); e;
             e = g_EntityManager->FindNextByType("usable", &cursor))
        {
            auto* usable = dynamic_cast<CUsable*>(e);
            if (usable && usable->CanUse(box))
            {
                offered.push_back(usable->GetActionName());
            }
        }
        EXPECT_EQ(offered, c.offered) << c.position.x;
    }

    area->Use(); // no level script yet: nothing happens
    entity_test::StartRecordingScript();
    area->Use();
    EXPECT_EQ(entity_test::ScriptCalls(), std::vector<std::string>({"OnUse"}));

    // Deleted, it no longer leads bullets to itself.
    b2Body* body = entity_test::BlockBodyOf(map, 0);
    g_EntityManager->Delete(area);
    EXPECT_EQ(GetBodyUserData(body), nullptr);
    EXPECT_EQ(std::count(map->GetEntities().begin(), map->GetEntities().end(), area), 0);
}
