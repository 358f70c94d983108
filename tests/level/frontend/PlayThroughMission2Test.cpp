// The Warehouse, the pack's last mission, played from the title screen to its end by its route: up the
// yard's ladder and along the catwalk over the hall guard, sneaking; into the office and over its desk
// to the switch that puts out the cold store's lamp; down through the gap in the office floor; the
// cold-store guard, who faces away, shot from behind; out through the exit. After the fade the main
// menu comes back and the pack's progress is one further.
#include "characters/actors/Enemy.h"
#include "core/entity/EntityManager.h"
#include "level/entities/Light.h"
#include "tests/level/frontend/RouteRun.h"

#include <gtest/gtest.h>

namespace
{
const CHEnemy* Guard(const char* name)
{
    return g_EntityManager ? dynamic_cast<const CHEnemy*>(g_EntityManager->FindByName(name)) : nullptr;
}
} // namespace

TEST(PlayThroughMission2, TheWarehouseIsPlayedFromTheTitleToMissionCompleteAndTheMainMenu)
{
    // The last mission of the pack: no next map, the main menu comes back.
    route_test::SPlayThrough play = route_test::DefaultPackPlay(1);
    play.atComplete = []
    {
        // The hall guard never noticed the player on the catwalk over him.
        const CHEnemy* hall = Guard("hall_guard");
        ASSERT_NE(hall, nullptr);
        EXPECT_GT(hall->health, 0.0f);
        EXPECT_EQ(hall->alert, 0);
        // The cold-store guard fell to the shot from behind, before he turned.
        const CHEnemy* cold = Guard("cold_guard");
        ASSERT_NE(cold, nullptr);
        EXPECT_LE(cold->health, 0.0f);
        // The office switch put out the cold store's lamp.
        const auto* lamp = dynamic_cast<const CLight*>(g_EntityManager->FindByName("cold_lamp"));
        ASSERT_NE(lamp, nullptr);
        EXPECT_FALSE(lamp->IsLit());
    };
    route_test::PlayThrough(play);
}
