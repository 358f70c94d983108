// Cost of the characters' movement step: 50 characters in four sub-steps (as the player moves) walking
// over a level of 2,000 static polygons with their bodies' limbs standing in the world, against the
// physics world's step of that level. The goal: under 1 ms for the 50, with no allocation.

#include "bench/support/AllocationCounter.h"
#include "characters/actors/Character.h"
#include "characters/anim/CharBody.h"
#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
constexpr int kCharacters = 50;
constexpr int kPolygons = 2000;
constexpr float kStep = 1.0f / 30.0f;
constexpr float kFloorTop = 10.0f;

class CWalker : public CHCharacter
{
public:
    CWalker()
    {
        collisionBox = g_CharBoxStand;
        health = 100.0f;
        substeps = 4;
        AllocateQueryBuffer();
    }

    void BuildChar() override {}

    void Die() override {}
};

struct SScene
{
    SScene()
    {
        world = std::make_unique<CPhysicsWorld>(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
        g_PhysicsWorld = world.get();
        g_B2World = world->GetB2World();
        g_DeltaTime = kStep;
        // The floor in 1 m tiles, with low steps, slopes and ceilings above it: 2,000 polygons.
        const float left = -500.0f;
        int made = 0;
        for (int i = 0; i < 1000; ++i, ++made)
        {
            const float x = left + static_cast<float>(i);
            AddPolygon({b2Vec2(x, kFloorTop), b2Vec2(x + 1.0f, kFloorTop), b2Vec2(x + 1.0f, kFloorTop + 1.0f),
                        b2Vec2(x, kFloorTop + 1.0f)});
        }
        for (int i = 0; made < kPolygons; ++i, ++made)
        {
            const float x = left + 1.0f * static_cast<float>(i);
            switch (i % 4)
            {
            case 0: // a step 0.2 m high
                AddPolygon({b2Vec2(x, kFloorTop - 0.2f), b2Vec2(x + 0.6f, kFloorTop - 0.2f),
                            b2Vec2(x + 0.6f, kFloorTop), b2Vec2(x, kFloorTop)});
                break;
            case 1: // a ramp
                AddPolygon({b2Vec2(x, kFloorTop), b2Vec2(x + 0.8f, kFloorTop - 0.3f), b2Vec2(x + 0.8f, kFloorTop)});
                break;
            case 2: // a ceiling beam
                AddPolygon({b2Vec2(x, kFloorTop - 4.0f), b2Vec2(x + 1.0f, kFloorTop - 4.0f),
                            b2Vec2(x + 1.0f, kFloorTop - 3.6f), b2Vec2(x, kFloorTop - 3.6f)});
                break;
            default: // a crate-sized block high up
                AddPolygon({b2Vec2(x, kFloorTop - 7.0f), b2Vec2(x + 0.9f, kFloorTop - 7.0f),
                            b2Vec2(x + 0.9f, kFloorTop - 6.1f), b2Vec2(x, kFloorTop - 6.1f)});
                break;
            }
        }
        for (int i = 0; i < kCharacters; ++i)
        {
            auto walker = std::make_unique<CWalker>();
            walker->position = CVec2(-490.0f + 19.0f * static_cast<float>(i), kFloorTop - kCharFootOffset);
            // The character's limbs stand in the world as an animated body keeps them.
            auto body = std::make_unique<CCharBody>(&walker->position, kCharacterScale, L"", -2, nullptr);
            for (int limb = 0; limb < kLimbCount; ++limb)
            {
                b2Fixture* shape = body->GetLimb(limb)->GetFixtureList();
                b2Filter filter = shape->GetFilterData();
                filter.categoryBits = kLimbCategoryAnimated;
                filter.maskBits = kLimbMaskAnimated;
                shape->SetFilterData(filter);
            }
            body->SetBase(walker->position);
            body->ReadBackPose();
            bodies.push_back(std::move(body));
            walkers.push_back(std::move(walker));
        }
        for (int warm = 0; warm < 30; ++warm)
        {
            MoveAll();
            world->Step(10.0f * kStep, 10, 10);
        }
    }

    ~SScene()
    {
        bodies.clear();
        g_PhysicsWorld = nullptr;
        g_B2World = nullptr;
    }

    void AddPolygon(std::initializer_list<b2Vec2> vertices)
    {
        b2BodyDef def;
        b2Body* body = world->GetB2World()->CreateBody(&def);
        b2PolygonShape shape;
        shape.Set(vertices.begin(), static_cast<int32>(vertices.size()));
        b2Fixture* fixture = body->CreateFixture(&shape, 0.0f);
        fixture->GetUserData().pointer = 1;
    }

    // One fixed step of every character: walking back and forth around its start, jumping now and then.
    void MoveAll()
    {
        ++step;
        for (size_t i = 0; i < walkers.size(); ++i)
        {
            CWalker& w = *walkers[i];
            w.velocity.x = (step / 45 + static_cast<int>(i)) % 2 == 0 ? 4.0f : -4.0f;
            if (!w.airborne && (step + static_cast<int>(i)) % 50 == 0)
            {
                w.velocity.y = -9.0f;
            }
            w.MoveAndCollide();
        }
    }

    std::unique_ptr<CPhysicsWorld> world;
    std::vector<std::unique_ptr<CWalker>> walkers;
    std::vector<std::unique_ptr<CCharBody>> bodies;
    int step = 0;
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

void BM_FiftyCharacterMoves(benchmark::State& state)
{
    SScene& scene = Scene();
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = bench_support::AllocationCount();
        scene.MoveAll();
        allocations += bench_support::AllocationCount() - before;
    }
    state.counters["allocations_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FiftyCharacterMoves)->Unit(benchmark::kMicrosecond);

void BM_WorldStepOfTheLevel(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
    {
        scene.world->Step(10.0f * kStep, 10, 10);
    }
}

BENCHMARK(BM_WorldStepOfTheLevel)->Unit(benchmark::kMicrosecond);
} // namespace
