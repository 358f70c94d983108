// One step of 200 live bullets among 300 static shapes and 20 characters of twelve limbs each,
// against Box2D's own world ray cast over the same 200 segments. No hit effects ("_mstor" absent):
// what is measured is the bullets' search, the hit messages and the pushes.
#include "characters/combat/BulletPool.h"
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kBullets = 200;
constexpr int kStaticShapes = 300;
constexpr int kCharacters = 20;
constexpr int kLimbs = 12;
constexpr float kBulletSpeed = 50.0f; // m/s
constexpr float kStep = 1.0f / 30.0f;

struct SShot
{
    CVec2 position;
    CVec2 velocity;
};

// A level of 120 x 40 m with walls and crates, characters standing about, and the shots of one step.
class CBulletScene
{
public:
    // Both benchmarks build this same scene, since the generator below has a fixed seed and its
    // draws are taken in a fixed order: static boxes first, then the limbs, then the shots.
    // Reordering these draws changes every position.
    CBulletScene() : world(-1000, -1000, 1000, 1000), characters(kCharacters)
    {
        g_PhysicsWorld = &world;
        g_B2World = world.GetB2World();
        g_DeltaTime = kStep;
        // The fixed seed makes the pool's hits and the plain ray casts run over identical geometry
        // and shots, so their counts and times can be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0.0f, 120.0f);
        std::uniform_real_distribution<float> y(0.0f, 40.0f);
        std::uniform_real_distribution<float> size(0.3f, 1.5f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < kStaticShapes; ++i)
        {
            AddBox(b2Vec2(x(random), y(random)), size(random), size(random), b2_staticBody, nullptr);
        }
        // The limb bodies keep pointers to these entities, so the vector must not grow after this
        // loop, or every stored owner would dangle.
        for (CEntity& character : characters)
        {
            const b2Vec2 base(x(random), y(random));
            // Twelve limbs in a grid of 3 columns by 4 rows, 0.1 m apart across and 0.15 m apart
            // downwards; for example, limb 7 sits at base + (0.1, -0.30).
            for (int limb = 0; limb < kLimbs; ++limb)
            {
                const b2Vec2 at(base.x + 0.1f * static_cast<float>(limb % 3),
                                base.y - 0.15f * static_cast<float>(limb / 3));
                AddBox(at, 0.06f, 0.12f, b2_dynamicBody, &character);
            }
        }
        for (int i = 0; i < kBullets; ++i)
        {
            // The direction is uniform over a full turn, and every shot moves at the same 50 m/s.
            const float a = angle(random);
            shots.push_back({CVec2(x(random), y(random)), CVec2(std::cos(a), std::sin(a)) * kBulletSpeed});
        }
    }

    ~CBulletScene()
    {
        g_PhysicsWorld = nullptr;
        g_B2World = nullptr;
    }

    // Static boxes get density 0 and no owner. Dynamic limb boxes get density 1 and point back to
    // their character entity, and their fixture tag differs from the static one, so a bullet can
    // tell a character from scenery.
    void AddBox(const b2Vec2& centre, float halfWidth, float halfHeight, b2BodyType type, CEntity* owner)
    {
        b2BodyDef def;
        def.type = type;
        def.position = centre;
        b2Body* body = world.GetB2World()->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(halfWidth, halfHeight);
        b2Fixture* fixture = body->CreateFixture(&shape, type == b2_dynamicBody ? 1.0f : 0.0f);
        SetShapeUserData(fixture, owner ? 4 : 1);
        SetBodyUserData(body, owner);
    }

    CPhysicsWorld world;
    std::vector<CEntity> characters; // receivers that let every bullet through
    std::vector<SShot> shots;
};

// Keeps the closest fixture along the ray.
class CClosestRay : public b2RayCastCallback
{
public:
    // Returning the fraction clips the ray to this hit, so Box2D reports only nearer fixtures
    // after it. The last fixture stored is therefore the closest one.
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit = fixture;
        return fraction;
    }

    b2Fixture* hit = nullptr;
};
} // namespace

static void BM_BulletPoolUpdate200(benchmark::State& state)
{
    CBulletScene scene;
    int hits = 0;
    for (auto _ : state)
    {
        // The pool is built and filled outside the timing on every iteration, so each timed Update
        // starts with all 200 shots fresh and none stopped by an earlier step.
        state.PauseTiming();
        auto pool = std::make_unique<CBulletPool>(L"textures/weapons/bullet.png", kBullets, kBulletKindFirearm);
        for (const SShot& shot : scene.shots)
        {
            pool->Spawn(shot.position, shot.velocity, 1.0f, nullptr, 1.0f);
        }
        state.ResumeTiming();
        pool->Update();
        benchmark::DoNotOptimize(pool->GetLiveCount());
        state.PauseTiming();
        // Every bullet that is no longer live was stopped during this single step, which is the
        // count reported as stoppedBullets.
        hits = kBullets - pool->GetLiveCount();
        pool.reset();
        state.ResumeTiming();
    }
    state.counters["stoppedBullets"] = hits;
    state.SetItemsProcessed(state.iterations() * kBullets);
}

BENCHMARK(BM_BulletPoolUpdate200)->Unit(benchmark::kMillisecond);

static void BM_WorldRayCast200(benchmark::State& state)
{
    CBulletScene scene;
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const SShot& shot : scene.shots)
        {
            // A new callback for each shot, so a hit from the previous shot cannot carry over.
            CClosestRay ray;
            // Each segment covers exactly one step of travel, 50 m/s × 1/30 s ≈ 1.67 m, which is
            // the distance a bullet covers in one Update.
            const CVec2 end = shot.position + shot.velocity * kStep;
            scene.world.GetB2World()->RayCast(&ray, b2Vec2(shot.position.x, shot.position.y), b2Vec2(end.x, end.y));
            hits += ray.hit ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["rayHits"] = hits;
    state.SetItemsProcessed(state.iterations() * kBullets);
}

BENCHMARK(BM_WorldRayCast200)->Unit(benchmark::kMillisecond);
