// Bullets in a real Box2D world: free flight, hits on receivers that answer as told, static walls,
// invisible shapes, the hit effect and noise, and the push on the body hit.
#include "characters/combat/BulletPool.h"

#include "characters/combat/FXBulletHit.h"
#include "characters/combat/MaterialStore.h"
#include "characters/combat/SoundEvents.h"
#include "tests/characters/combat/CombatTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using combat_test::CCombatScene;
using combat_test::CHitRecorder;
using combat_test::kStep;

namespace
{
// A bullet flying along +x at 30 m/s: 1 m per step, from x = 0 at y = 0.
constexpr float kSpeed = 30.0f;

struct SScene
{
    CCombatScene scene;
    CHitRecorder first;  // at x = 0.3
    CHitRecorder second; // at x = 0.7
    CBulletPool pool{L"textures/weapons/bullet.png", 4, kBulletKindFirearm};
};
} // namespace

TEST(CBulletPool, HitsFollowTheRules)
{
    struct Case
    {
        const char* name;
        std::function<void(SScene&)> arrange; // after both receivers' boxes, before the spawn
        float timeLeft;
        size_t firstHits;
        size_t secondHits;
        bool alive;
        float endX; // where the bullet is after the step
    };

    const Case cases[] = {
        {"through both, nearest first", [](SScene&) {}, 1.0f, 1, 1, true, 1.0f},
        {"the first stops it", [](SScene& s) { s.first.stop = 1; }, 1.0f, 1, 0, false, 0.0f},
        {"no effect and no push, still passes", [](SScene& s) { s.first.showEffect = 0; }, 1.0f, 1, 1, true, 1.0f},
        {"no effect but stopped",
         [](SScene& s)
         {
             s.first.showEffect = 0;
             s.first.stop = 1;
         },
         1.0f, 1, 0, false, 0.0f},
        {"a wall between them ends it",
         [](SScene& s) { s.scene.AddBox(b2Vec2(0.5f, 0.0f), 0.05f, 1.0f, kMaterialConcrete); }, 1.0f, 1, 0, false,
         0.0f},
        {"a shape of material 0 is not seen", [](SScene& s) { s.scene.AddBox(b2Vec2(0.5f, 0.0f), 0.05f, 1.0f, 0); },
         1.0f, 1, 1, true, 1.0f},
        {"a bullet out of time dies without moving", [](SScene&) {}, 0.0f, 0, 0, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SScene s;
        s.scene.AddBox(b2Vec2(0.3f, 0.0f), 0.05f, 0.5f, kMaterialFlesh, &s.first);
        s.scene.AddBox(b2Vec2(0.7f, 0.0f), 0.05f, 0.5f, kMaterialFlesh, &s.second);
        c.arrange(s);
        s.pool.Spawn(CVec2(0, 0), CVec2(kSpeed, 0), c.timeLeft, nullptr, 1.0f);
        s.pool.Update();
        EXPECT_EQ(s.first.hits.size(), c.firstHits) << c.name;
        EXPECT_EQ(s.second.hits.size(), c.secondHits) << c.name;
        const SBullet& b = s.pool.GetBullets()[0];
        EXPECT_EQ(b.alive, c.alive) << c.name;
        EXPECT_EQ(s.pool.GetLiveCount(), c.alive ? 1 : 0) << c.name;
        if (c.alive || c.timeLeft == 0.0f)
        {
            EXPECT_NEAR(b.position.x, c.endX, 1e-5f) << c.name;
        }
        if (!s.first.hits.empty())
        {
            const SHitData& h = s.first.hits[0];
            EXPECT_NEAR(h.point.x, 0.25f, 1e-4f) << c.name; // the near face of the first box
            EXPECT_EQ(h.velocity, CVec2(kSpeed, 0)) << c.name;
            EXPECT_EQ(h.kind, kBulletKindFirearm) << c.name;
            EXPECT_EQ(h.impulseScale, 1.0f) << c.name;
            EXPECT_NE(h.shape, nullptr) << c.name;
        }
        if (!s.second.hits.empty())
        {
            EXPECT_NEAR(s.second.hits[0].point.x, 0.65f, 1e-4f) << c.name;
        }
    }
}

TEST(CBulletPool, FreeFlightFullPoolAndStartInside)
{
    CCombatScene scene;
    CBulletPool pool(L"textures/weapons/bullet.png", 2, kBulletKindBlow);
    pool.Spawn(CVec2(1, 2), CVec2(3, -6), 1.0f, nullptr, 1.0f);
    pool.Spawn(CVec2(0, 0), CVec2(0, 0), 1.0f, nullptr, 1.0f);
    pool.Spawn(CVec2(5, 5), CVec2(1, 1), 1.0f, nullptr, 1.0f); // lost
    EXPECT_EQ(pool.GetLiveCount(), 2);
    EXPECT_EQ(pool.GetLastSpawned(), 1);
    pool.Update();
    EXPECT_EQ(pool.GetBullets()[0].position, CVec2(1, 2) + CVec2(3, -6) * kStep);
    EXPECT_FLOAT_EQ(pool.GetBullets()[0].timeLeft, 1.0f - kStep);

    // A blow that starts inside a receiver's shape hits it at once, at its start.
    CHitRecorder target;
    scene.AddBox(b2Vec2(10, 10), 0.5f, 0.5f, kMaterialFlesh, &target);
    target.stop = 1;
    CBulletPool blows(L"textures/fx/blood.png", 10, kBulletKindBlow);
    blows.Spawn(CVec2(10.1f, 10.0f), CVec2(15, 0), 0.1f, &target, 4.0f);
    blows.Update();
    ASSERT_EQ(target.hits.size(), 1u);
    EXPECT_EQ(target.hits[0].point, CVec2(10.1f, 10.0f));
    EXPECT_EQ(target.hits[0].kind, kBulletKindBlow);
    EXPECT_EQ(target.hits[0].shooter, &target);
    EXPECT_EQ(blows.GetLiveCount(), 0);
}

TEST(CBulletPool, AHitPushesTheBodyAboveTheHitPoint)
{
    CCombatScene scene;
    CHitRecorder target;
    target.stop = 1;
    // A dynamic box whose left face (x = 0.5) the bullet strikes at its centre height.
    b2Fixture* box = scene.AddBox(b2Vec2(1.0f, 0.0f), 0.5f, 0.5f, kMaterialWood, &target, 1.0f);
    b2Body* body = box->GetBody();
    CBulletPool pool(L"textures/weapons/bullet.png", 9, kBulletKindFirearm);
    pool.Spawn(CVec2(0, 0), CVec2(50, 0), 1.0f, nullptr, 1.0f);
    pool.Update();
    ASSERT_EQ(target.hits.size(), 1u);
    // v (50, 0): impulse (0.03 x 50, -0.03 x 50) = (1.5, -1.5) at 0.02 x 50 = 1 m above the hit.
    const float mass = body->GetMass();
    const b2Vec2 v = body->GetLinearVelocity();
    EXPECT_NEAR(v.x, 1.5f / mass, 1e-4f);
    EXPECT_NEAR(v.y, -1.5f / mass, 1e-4f);
    const b2Vec2 lever = b2Vec2(0.5f, -1.0f) - body->GetWorldCenter();
    const float expectedSpin = (lever.x * -1.5f - lever.y * 1.5f) / body->GetInertia();
    EXPECT_NEAR(body->GetAngularVelocity(), expectedSpin, 1e-4f);

    // The receiver's impulse scale scales the push and its lever; a frozen limb keeps the push
    // for when it thaws.
    ASSERT_TRUE(scene.world.FreezeBody(body));
    target.impulseScale = 0.5f;
    pool.Spawn(CVec2(0, 0), CVec2(50, 0), 1.0f, nullptr, 1.0f);
    pool.Update();
    ASSERT_TRUE(scene.world.ThawBody(body));
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.5f / mass + 0.75f / mass, 1e-4f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -1.5f / mass - 0.75f / mass, 1e-4f);
}

TEST(CBulletPool, HitsOnSurfacesPlayTheirEffectAndNoise)
{
    CCombatScene scene;
    auto* noises = static_cast<CSoundEvents*>(scene.manager.Create("_ssys", nullptr));
    auto* store = static_cast<CMaterialStore*>(scene.manager.Create("_mstor", nullptr));
    ASSERT_NE(store, nullptr);
    auto& sparks = static_cast<CFXBulletHit&>(*store->GetEntries()[0].effect).GetSparks();
    CHitRecorder quiet;
    quiet.showEffect = 0;
    scene.AddBox(b2Vec2(0.3f, 0.0f), 0.05f, 0.5f, kMaterialFlesh, &quiet);
    scene.AddBox(b2Vec2(0.8f, 0.0f), 0.05f, 0.5f, kMaterialMetal); // a wall
    CBulletPool pool(L"textures/weapons/bullet.png", 9, kBulletKindFirearm);
    EXPECT_EQ(pool.materialStore, store);
    pool.Spawn(CVec2(0, 0), CVec2(kSpeed, 0), 1.0f, nullptr, 1.0f);
    pool.Update();
    // Nothing for the receiver that asked for no effect; sparks and a kind-3 noise at the wall.
    ASSERT_EQ(noises->GetEvents().size(), 1u);
    EXPECT_EQ(noises->GetEvents()[0].kind, kNoiseBulletImpact);
    EXPECT_NEAR(noises->GetEvents()[0].x, 0.75f * 20, 1e-3f);
    EXPECT_EQ(noises->GetEvents()[0].radius, 190.0f);
    EXPECT_EQ(sparks.GetAliveCount(), 10u);
    EXPECT_NEAR(sparks.spawnBoxMin.x, 15.0f - 3.0f, 1e-3f);
    // The wall's normal points back along -x: the sparks fly within 55 degrees of it.
    EXPECT_NEAR(sparks.velocityAngle.min, 3.14159265f - 0.9599311f, 1e-5f);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}
