// Lights: bound to map lights, switched and broken by scripts, toggled by triggers, and what that
// does to the drawn lightmap.
#include "level/entities/Light.h"

#include "core/entity/EntityManager.h"
#include "level/map/GameMap.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/entities/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using entity_test::CEntityApp;
using entity_test::PlacePlayer;

namespace
{
uint32_t Grey(uint32_t level)
{
    return 0xFF000000u | (level << 16) | (level << 8) | level;
}

// The room lit 0xC0 with the lamp adding 0x30 over all of it; a trigger named "hall" stands in the
// room's middle, targeting the lamp.
CGameMap* LoadLampRoom(CEntityApp& app, const char* triggerType = "trigger_scr", const char* lightType = "light")
{
    map_test::CTestMap file = entity_test::Room();
    const int lamp = file.AddEntity(lightType, {{"name", "lamp"}});
    file.AddLight(static_cast<uint32_t>(lamp), {{0, CRectI(8, 0, 12, 4), 0xFF303030u}});
    const auto area = static_cast<uint32_t>(file.AddEPolygon(CRect(300, 200, 340, 400), kBlockInvisible));
    file.AddEntity(triggerType, {{"name", "hall"}, {"target", "lamp"}}, {area});
    file.Write("maps/lamp.gcm");
    PlacePlayer(CVec2(30.0f, 18.0f)); // outside the trigger
    CGameMap* map = app.StartMap(L"maps/lamp.gcm");
    g_CameraZoom = 1.0f;
    return map;
}

uint32_t DrawnAtCentre(CEntityApp& app)
{
    return map_test::PixelOf(app.DrawFrame(), 320, 240);
}
} // namespace

TEST(Light, ScriptsSwitchAndBreakItAndTheDrawnLightmapFollows)
{
    CEntityApp app(0);
    CGameMap* map = LoadLampRoom(app);
    ASSERT_TRUE(map->IsLoaded());
    auto* lamp = dynamic_cast<CLight*>(g_EntityManager->FindByName("lamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->handle, &map->GetLights()[0]->handle);
    EXPECT_TRUE(render_test::Near(DrawnAtCentre(app), Grey(0xF0), 3));

    struct Step
    {
        const char* lua; // run as the body of Run(); null: "__trigger" sent instead
        bool lit;        // afterwards
    };

    const Step steps[] = {
        {"light_switch('lamp')", false},
        {"light_switch('lamp')", true},
        {"light_switch('lamp', false)", false},
        {"light_switch('lamp', false)", false},
        {"light_switch('lamp', 1)", true},
        {"light_switch('hall')", true},     // not a light
        {"light_switch()", true},           // no name
        {"light_switch(nil, false)", true}, // no name either
        {"light_break('lamp')", false},
        {"light_switch('lamp', true)", false}, // broken: switching does nothing
        {"light_switch('lamp')", false},
        {nullptr, true}, // a trigger's message still inverts it
        {"light_break('hall')", true},
        {"light_break()", true},
        {"light_break('lamp')", false},
    };
    for (const Step& s : steps)
    {
        if (s.lua)
        {
            entity_test::RunLua(std::string("function Run() ") + s.lua + " end");
        }
        else
        {
            EntityParamMap message;
            message[kMsgKeyTrigger] = "1";
            lamp->SetParams(&message);
        }
        app.Step();
        EXPECT_EQ(lamp->IsLit(), s.lit) << (s.lua ? s.lua : "__trigger");
        EXPECT_TRUE(render_test::Near(DrawnAtCentre(app), Grey(s.lit ? 0xF0 : 0xC0), 3))
            << (s.lua ? s.lua : "__trigger") << std::hex << " drawn " << DrawnAtCentre(app);
    }
    EXPECT_EQ(lamp->broken, 1);
}

TEST(Light, APlainTriggerTogglesItEveryStepAndAOnceTriggerOnce)
{
    struct Case
    {
        const char* trigger;
        std::vector<bool> lit; // after each of four steps with the player inside
    };

    const Case cases[] = {
        {"trigger", {false, true, false, true}},
        {"trigger_once", {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        CEntityApp app(0);
        LoadLampRoom(app, c.trigger);
        auto* lamp = dynamic_cast<CLight*>(g_EntityManager->FindByName("lamp"));
        ASSERT_NE(lamp, nullptr);
        PlacePlayer(CVec2(16.0f, 15.0f));
        for (size_t i = 0; i < c.lit.size(); ++i)
        {
            app.Step();
            EXPECT_EQ(lamp->IsLit(), c.lit[i]) << c.trigger << " step " << i;
        }
    }
}

TEST(Light, ATriggerBeforeBindingStartsItDarkAndDirectionalLightsAreLights)
{
    CEntityApp app(0);
    CGameMap* map = LoadLampRoom(app);
    SLightHandle* handle = &map->GetLights()[0]->handle;
    // The lamp's own entity lets go of the map light; a new light entity is toggled, then bound.
    g_EntityManager->Delete(g_EntityManager->FindByName("lamp"));
    auto* light = static_cast<CLight*>(g_EntityManager->Create("light", nullptr));
    EntityParamMap trigger;
    trigger[kMsgKeyTrigger] = "1";
    light->SetParams(&trigger);
    EXPECT_EQ(light->initialOn, 0);
    EXPECT_EQ(map->GetLights()[0]->state, 1);
    EntityParamMap bind = MakeLightMessage(handle);
    light->SetParams(&bind);
    EXPECT_EQ(map->GetLights()[0]->state, 0);
    app.Step();
    EXPECT_TRUE(render_test::Near(DrawnAtCentre(app), Grey(0xC0), 3));

    // A light whose map is gone (deleted before it, as when every entity goes) is left alone.
    g_EntityManager->Delete(map);
    EXPECT_FALSE(light->Switch(nullptr));
    EXPECT_FALSE(light->Break());
}

TEST(Light, ANamedDirectionalLightOfTheMapSwitchesAsALight)
{
    CEntityApp app(0);
    CGameMap* map = LoadLampRoom(app, "trigger_scr", "light_dir");
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(entity_test::LogLinesWith("Entity doesn't exist"), 0);
    auto* lamp = dynamic_cast<CLight*>(g_EntityManager->FindByName("lamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(std::string(lamp->m_type->m_name), "light_dir");
    EXPECT_EQ(lamp->handle, &map->GetLights()[0]->handle);
    entity_test::RunLua("function Run() light_switch('lamp') end");
    app.Step();
    EXPECT_FALSE(lamp->IsLit());
    EXPECT_TRUE(render_test::Near(DrawnAtCentre(app), Grey(0xC0), 3));
}
