// "Rooftops" played through as a person plays it: the real program from its title screen, the
// mission chosen in the main menu with the pack's progress at its index, then its route through the
// keys and the mouse of config.cfg: the hut's switch puts the floodlight out, the skylight is shot
// with the pistol the mission hands out, the player drops into the stairwell past the sentry and
// reaches the exit, which completes the mission; after the fade the next mission runs.
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "core/entity/EntityManager.h"
#include "core/script/ScriptEngine.h"
#include "level/entities/LevelScript.h"
#include "level/entities/Light.h"
#include "tests/level/frontend/RouteRun.h"

#include <gtest/gtest.h>

namespace
{
// The level script's boolean global; false when there is none.
bool ScriptFlag(const char* name)
{
    const auto* script = static_cast<const CLevelScript*>(g_EntityManager->FindByType("level_script"));
    if (!script || !script->GetEngine())
    {
        return false;
    }
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        if (global.name == name)
        {
            return global.type == kScriptTypeBoolean && global.boolean;
        }
    }
    return false;
}
} // namespace

TEST(PlayThroughMission1, RooftopsIsPlayedFromTheTitleToTheNextMission)
{
    route_test::SPlayThrough play = route_test::DefaultPackPlay(0);
    // What the route did on the way, seen the frame the mission completes.
    play.atComplete = []
    {
        const CHPlayer* player = FindPlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->health, 100.0f) << "no fall or shot hurt the player";
        const auto* flood = dynamic_cast<const CLight*>(g_EntityManager->FindByName("flood"));
        ASSERT_NE(flood, nullptr);
        EXPECT_FALSE(flood->IsLit()) << "the hut's switch put the floodlight out";
        EXPECT_TRUE(ScriptFlag("bSkylightBroken"));
        EXPECT_EQ(g_EntityManager->FindByType("brkbl_body"), nullptr) << "the skylight is broken";
        // The route passes the sentry unseen: he is alive, calm and unsuspecting.
        const auto* sentry = dynamic_cast<const CHEnemy*>(g_EntityManager->FindByName("sentry"));
        ASSERT_NE(sentry, nullptr);
        EXPECT_EQ(sentry->GetHealth(), 100.0f);
        EXPECT_EQ(sentry->GetAlert(), 0);
        EXPECT_LT(sentry->GetSuspicion(), 0.1f);
    };
    route_test::PlayThrough(play);
}
