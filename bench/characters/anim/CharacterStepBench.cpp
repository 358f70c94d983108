// Cost of the characters' animation step: 50 bodies with the enemies' animation set walking, each step
// from SetBase to ReadBackPose, against the physics world's step of the same scene. The animation step
// must stay well under the world step (the goal: 0.5 ms for the 50) and allocate nothing.

#include "bench/support/AllocationCounter.h"
#include "characters/anim/AnimCharObject.h"
#include "core/app/FileSystem.h"
#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr int kCharacters = 50;
constexpr float kStep = 1.0f / 30.0f;

struct SScene
{
    SScene()
    {
        std::filesystem::current_path(std::filesystem::path(ENGINE_SOURCE_DIR) / "data");
        files.AddSource(std::make_unique<CDiskFileSource>());
        g_FileSystem = &files;
        world = std::make_unique<CPhysicsWorld>(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
        g_PhysicsWorld = world.get();
        g_B2World = world->GetB2World();
        g_DeltaTime = kStep;
        b2BodyDef groundDef;
        groundDef.position.Set(0.0f, 1.55f + 1.0f);
        b2PolygonShape ground;
        ground.SetAsBox(200.0f, 1.0f);
        world->GetB2World()->CreateBody(&groundDef)->CreateFixture(&ground, 0.0f);
        for (int i = 0; i < kCharacters; ++i)
        {
            positions.emplace_back(-100.0f + 4.0f * static_cast<float>(i), 0.0f);
        }
        for (int i = 0; i < kCharacters; ++i)
        {
            auto model = std::make_unique<AnimCharObject>(&positions[static_cast<size_t>(i)],
                                                          L"textures/char/enemy_default_tex.png", L"anim/enemy.anc",
                                                          nullptr);
            // Animated limbs as the characters keep them: in their own category, touching almost nothing.
            CCharBody* body = model->GetAnimChar()->GetBody();
            for (int limb = 0; limb < kLimbCount; ++limb)
            {
                b2Fixture* fixture = body->GetLimb(limb)->GetFixtureList();
                b2Filter filter = fixture->GetFilterData();
                filter.categoryBits = 0x2000;
                filter.maskBits = 0x4000;
                fixture->SetFilterData(filter);
            }
            model->m_stateFlags = ANIMSTATE_MOVING;
            models.push_back(std::move(model));
        }
        for (int warm = 0; warm < 60; ++warm)
        {
            StepCharacters();
            world->Step(10.0f * kStep, 10, 10);
        }
    }

    ~SScene()
    {
        models.clear();
        g_PhysicsWorld = nullptr;
        g_B2World = nullptr;
        g_FileSystem = nullptr;
    }

    // One fixed step of every character's body: base, selection, animation, limbs placed.
    void StepCharacters()
    {
        for (size_t i = 0; i < models.size(); ++i)
        {
            positions[i].x += 2.0f * kStep;
            AnimCharObject& model = *models[i];
            model.GetAnimChar()->SetBodyBase(positions[i]);
            model.SelectAnimation();
            model.GetAnimChar()->Update();
            model.Update();
        }
    }

    CFileSystem files;
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<CVec2> positions;
    std::vector<std::unique_ptr<AnimCharObject>> models;
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

void BM_FiftyCharacterSteps(benchmark::State& state)
{
    SScene& scene = Scene();
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = bench_support::AllocationCount();
        scene.StepCharacters();
        allocations += bench_support::AllocationCount() - before;
        // The world's step is not timed here, but it must run for the placements to stay realistic.
        state.PauseTiming();
        scene.world->Step(10.0f * kStep, 10, 10);
        state.ResumeTiming();
    }
    state.counters["allocations_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FiftyCharacterSteps)->Unit(benchmark::kMicrosecond);

void BM_WorldStepOfTheScene(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.StepCharacters();
        state.ResumeTiming();
        scene.world->Step(10.0f * kStep, 10, 10);
    }
}
BENCHMARK(BM_WorldStepOfTheScene)->Unit(benchmark::kMicrosecond);
} // namespace
