// The noise events of "_ssys" and the hit materials of "_mstor".
#include "characters/combat/FXBloodSplat.h"
#include "characters/combat/FXBulletHit.h"
#include "characters/combat/MaterialStore.h"
#include "characters/combat/SoundEvents.h"
#include "tests/characters/combat/CombatTestScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using combat_test::CCombatScene;

TEST(CSoundEvents, LoudnessFallsWithDistanceAndStopsAtTheRadius)
{
    CSoundEvents noises;
    EXPECT_EQ(noises.m_updateOrder, 0);
    EXPECT_EQ(noises.m_drawOrder, 10000);
    // Kind, position, radius 800 and 0.5 s to live. The level falls linearly with distance: 400
    // pixels out gives 1 - 400 / 800 = 0.5.
    noises.Emit(kNoiseShotByPlayer, 100, 100, 800, 0.5f);

    struct Case
    {
        float x, y;
        int32_t count;
        float level;
    };

    const Case cases[] = {
        {100, 100, 1, 1.0f},  // at the centre
        {500, 100, 1, 0.5f},  // half way out
        {100, 900, 0, 0.0f},  // exactly at the radius: nothing
        {1000, 100, 0, 0.0f}, // beyond
    };
    for (const Case& c : cases)
    {
        SHeardSound heard[4] = {};
        // QueryAt returns how many events it wrote, up to the given capacity.
        EXPECT_EQ(noises.QueryAt(c.x, c.y, heard, 4), c.count) << c.x << "," << c.y;
        if (c.count > 0)
        {
            EXPECT_FLOAT_EQ(heard[0].level, c.level);
            // kNoiseShotByPlayer reads back as kind 5.
            EXPECT_EQ(heard[0].kind, 5);
            EXPECT_EQ(heard[0].x, 100.0f);
        }
        EXPECT_FLOAT_EQ(noises.LevelAt(c.x, c.y), c.level);
    }
    SHeardSound none[1];
    EXPECT_EQ(noises.QueryAt(100, 100, none, 0), 0); // capacity 0 writes nothing

    // A noise of radius 0 or less is heard nowhere, not even at its centre.
    CSoundEvents silent;
    silent.Emit(kNoiseBulletImpact, 0, 0, 0.0f, 1.0f);
    silent.Emit(kNoiseBulletImpact, 0, 0, -5.0f, 1.0f);
    SHeardSound heard[4];
    EXPECT_EQ(silent.QueryAt(0, 0, heard, 4), 0);
    EXPECT_EQ(silent.LevelAt(0, 0), 0.0f);

    // Kinds outside 1..8 count in QueryAt but not in LevelAt.
    CSoundEvents odd;
    // Kind 9 is outside 1..8.
    odd.Emit(9, 0, 0, 100, 1.0f);
    EXPECT_EQ(odd.QueryAt(0, 0, heard, 4), 1);
    EXPECT_EQ(odd.LevelAt(0, 0), 0.0f);
}

TEST(CSoundEvents, LevelAtSeesTheFirst64AndEventsAgeOut)
{
    float savedDelta = g_DeltaTime;
    g_DeltaTime = 0.1f;
    CSoundEvents noises;
    for (int i = 0; i < 64; ++i)
    {
        // At (50, 0) each of these gives 1 - 50 / 100 = 0.5.
        noises.Emit(kNoisePlayerMovement, 0, 0, 100, 1.0f); // level 0.5 at (50, 0)
    }
    noises.Emit(kNoiseShotByOther, 50, 0, 100, 1.0f); // level 1 there, but the 65th
    // 0.5, not a sum of 64 halves and not the 65th event's 1, so LevelAt takes the loudest of the
    // first 64.
    EXPECT_FLOAT_EQ(noises.LevelAt(50, 0), 0.5f);
    SHeardSound heard[80];
    // QueryAt is not limited to 64 and sees all 65.
    EXPECT_EQ(noises.QueryAt(50, 0, heard, 80), 65);

    // Time 0 survives one update (to -0.1) and goes in the second; the last event fills its place.
    CSoundEvents ageing;
    ageing.Emit(2, 0, 0, 10, 0.0f);
    ageing.Emit(3, 0, 0, 10, 0.15f);
    ageing.Emit(4, 0, 0, 10, 0.0f);
    ageing.Update();
    ASSERT_EQ(ageing.GetEvents().size(), 3u);
    ageing.Update();
    ASSERT_EQ(ageing.GetEvents().size(), 1u);
    // Only the event emitted with 0.15 is left: 0.15 - 0.1 - 0.1.
    EXPECT_EQ(ageing.GetEvents()[0].kind, 3u);
    EXPECT_NEAR(ageing.GetEvents()[0].timeLeft, -0.05f, 1e-6f); // below 0: removed at the next update
    ageing.Update();
    EXPECT_TRUE(ageing.GetEvents().empty());
    g_DeltaTime = savedDelta;
}

namespace
{
// An effect that keeps the bursts it is asked for.
class CRecordingEffect : public CFX
{
public:
    // Copies the map, so each burst's keys can be checked after the call.
    void CreateInstance(EntityParamMap& params) override { bursts.push_back(params); }

    std::vector<EntityParamMap> bursts;
};
} // namespace

TEST(CMaterialStore, EachMaterialFindsItsRow)
{
    CCombatScene scene;
    // _ssys is created before _mstor; the store's soundEvents must be this entity.
    auto* noises = static_cast<CSoundEvents*>(scene.manager.Create("_ssys", nullptr));
    auto* store = static_cast<CMaterialStore*>(scene.manager.Create("_mstor", nullptr));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->m_drawOrder, 1000);
    EXPECT_EQ(store->soundEvents, noises);
    ASSERT_EQ(store->entries.size(), 2u);
    EXPECT_NE(dynamic_cast<CFXBulletHit*>(store->entries[0].effect.get()), nullptr);
    EXPECT_NE(dynamic_cast<CFXBloodSplat*>(store->entries[1].effect.get()), nullptr);
    auto hardOwned = std::make_unique<CRecordingEffect>();
    auto fleshOwned = std::make_unique<CRecordingEffect>();
    CRecordingEffect* hard = hardOwned.get();
    CRecordingEffect* flesh = fleshOwned.get();
    // The moves destroy the store's own effects, so the cases below see recorders in both rows.
    store->entries[0].effect = std::move(hardOwned);
    store->entries[1].effect = std::move(fleshOwned);

    struct Case
    {
        uint32_t material;
        bool started;
        int row;
        float radius;
    };

    // Concrete, metal and wood all use row 0 (radius 190), flesh uses row 1 (radius 120). Concrete
    // | flesh matches both rows and takes row 0, the first. A material of 0 or 16 matches no row.
    const Case cases[] = {
        {kMaterialConcrete, true, 0, 190},
        {kMaterialMetal, true, 0, 190},
        {kMaterialWood, true, 0, 190},
        {kMaterialFlesh, true, 1, 120},
        {kMaterialConcrete | kMaterialFlesh, true, 0, 190},
        {0, false, -1, 0},
        {16, false, -1, 0},
    };
    for (const Case& c : cases)
    {
        hard->bursts.clear();
        flesh->bursts.clear();
        const size_t noisesBefore = noises->GetEvents().size();
        // SpawnHitEffect returns whether a row matched. With no match it fires no burst and emits
        // no noise.
        EXPECT_EQ(store->SpawnHitEffect(c.material, CVec2(12.5f, -3), CVec2(0, -1)), c.started) << c.material;
        EXPECT_EQ(hard->bursts.size(), c.row == 0 ? 1u : 0u) << c.material;
        EXPECT_EQ(flesh->bursts.size(), c.row == 1 ? 1u : 0u) << c.material;
        ASSERT_EQ(noises->GetEvents().size(), noisesBefore + (c.started ? 1 : 0)) << c.material;
        if (c.started)
        {
            const SSoundEvent& e = noises->GetEvents().back();
            EXPECT_EQ(e.kind, kNoiseBulletImpact);
            EXPECT_EQ(e.radius, c.radius);
            // Every impact noise lives 0.25 s.
            EXPECT_EQ(e.timeLeft, 0.25f);
            EXPECT_EQ(e.x, 12.5f);
        }
    }
    // The burst's keys as "%f" text; the normal 50 times over.
    store->SpawnHitEffect(kMaterialConcrete, CVec2(12.5f, -3), CVec2(0, -1));
    const EntityParamMap& burst = hard->bursts.back();
    EXPECT_EQ(burst.at("x"), "12.500000");
    EXPECT_EQ(burst.at("y"), "-3.000000");
    EXPECT_EQ(burst.at("nx"), "0.000000");
    // The normal (0, -1) times 50; "sz" is always 8 here.
    EXPECT_EQ(burst.at("ny"), "-50.000000");
    EXPECT_EQ(burst.at("sz"), "8.000000");

    // Without "_ssys" the effects still play.
    scene.manager.Delete(noises);
    EXPECT_TRUE(store->SpawnHitEffect(kMaterialFlesh, CVec2(0, 0), CVec2(1, 0)));
    // Deleting _ssys cleared the store's pointer, and the hit still plays.
    EXPECT_EQ(store->soundEvents, nullptr);
}
