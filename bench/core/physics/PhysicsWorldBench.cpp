// Cost of the physics world as the game uses it: a pile of 500 boxes and 50 ragdoll-like jointed
// chains stepped with the game's step (1/3 s, 10 + 10 iterations), and 1,000 segment tests against it.
// Goals: a settled scene asleep with a step of at most 0.3 ms, growing linearly with its bodies, and
// one chain flung out of it costing at most twice the settled step.

#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "tests/core/physics/PhysicsTestScene.h"

#include <algorithm>
#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using physics_test::AddBox;
using physics_test::kGameStep;

constexpr int kBoxes = 500;
constexpr int kChains = 50;
constexpr int kLinksPerChain = 12;
constexpr int kRows = 2;
// Game steps after which the scene has come to rest (30 seconds of game time).
constexpr int kSettleSteps = 900;

struct SScene
{
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<b2Body*> chainLinks;
};

// A walled pit of boxes two rows high with one ragdoll-like chain per ten boxes falling on them; the
// rows grow longer with the count, so piles of every size are alike. (Towers ten boxes high topple at
// the game's long step, and the heap they leave keeps moving visibly: not a settled scene.)
SScene BuildScene(int boxes = kBoxes)
{
    const int chains = boxes / 10;
    const int columns = std::max(1, boxes / kRows);
    const float halfWidth = 1.5f * static_cast<float>(columns) * 0.5f + 3.0f;
    SScene scene;
    scene.world = std::make_unique<CPhysicsWorld>(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2World* b2 = scene.world->GetB2World();
    AddBox(b2, {.centre = {0.0f, 20.0f}, .halfWidth = halfWidth, .halfHeight = 1.0f});
    AddBox(b2, {.centre = {-halfWidth, 0.0f}, .halfWidth = 1.0f, .halfHeight = 20.0f});
    AddBox(b2, {.centre = {halfWidth, 0.0f}, .halfWidth = 1.0f, .halfHeight = 20.0f});
    for (int i = 0; i < boxes; ++i)
    {
        const float x =
            3.0f - halfWidth + 1.5f * static_cast<float>(i % columns) + 0.1f * static_cast<float>((i / columns) % 3);
        const float y = 18.0f - 1.3f * static_cast<float>(i / columns);
        AddBox(b2, {.centre = {x, y},
                    .halfWidth = 0.4f + 0.1f * static_cast<float>(i % 3),
                    .halfHeight = 0.5f,
                    .density = 1.0f});
    }
    // Chains of twelve limbs with limited revolute joints, like the characters' ragdolls.
    const float chainSpacing = (2.0f * halfWidth - 8.0f) / static_cast<float>(std::max(chains, 1));
    for (int c = 0; c < chains; ++c)
    {
        const float x = 4.0f - halfWidth + chainSpacing * static_cast<float>(c);
        b2Body* previous = nullptr;
        for (int k = 0; k < kLinksPerChain; ++k)
        {
            const float y = -20.0f + 0.5f * static_cast<float>(k);
            b2Body* link =
                AddBox(b2, {.centre = {x, y}, .halfWidth = 0.08f, .halfHeight = 0.25f, .density = 1.0f, .group = -2})
                    ->GetBody();
            link->SetLinearDamping(0.05f);
            link->SetAngularDamping(0.2f);
            scene.chainLinks.push_back(link);
            if (previous)
            {
                b2RevoluteJointDef joint;
                joint.Initialize(previous, link, b2Vec2(x, y - 0.25f));
                joint.enableLimit = true;
                joint.lowerAngle = -0.8f;
                joint.upperAngle = 0.8f;
                b2->CreateJoint(&joint);
            }
            previous = link;
        }
    }
    return scene;
}

int CountAwake(CPhysicsWorld& world)
{
    int awake = 0;
    for (const b2Body* body = world.GetB2World()->GetBodyList(); body; body = body->GetNext())
    {
        awake += body->GetType() == b2_dynamicBody && body->IsAwake();
    }
    return awake;
}

void StepScene(CPhysicsWorld& world, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        world.Step(kGameStep, 10, 10);
    }
}

// The first 60 game steps (two seconds): the chains fall onto the pile and everything settles.
void BM_StepFallingScene(benchmark::State& state)
{
    int subSteps = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SScene scene = BuildScene();
        state.ResumeTiming();
        for (int i = 0; i < 60; ++i)
        {
            scene.world->Step(kGameStep, 10, 10);
            subSteps += scene.world->GetLastSubStepCount();
        }
        state.PauseTiming();
        scene.world.reset();
        state.ResumeTiming();
    }
    state.counters["s_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 60.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["substeps_per_step"] = static_cast<double>(subSteps) / (state.iterations() * 60.0);
}

BENCHMARK(BM_StepFallingScene)->Unit(benchmark::kMillisecond)->Iterations(3);

// A settled scene, stepped as the game steps it (goal: its bodies asleep and a step of at most
// 0.3 ms). Arg: boxes, with a chain per ten boxes; the cost grows linearly with them.
void BM_StepSettledScene(benchmark::State& state)
{
    SScene scene = BuildScene(static_cast<int>(state.range(0)));
    StepScene(*scene.world, kSettleSteps);
    for (auto _ : state)
    {
        scene.world->Step(kGameStep, 10, 10);
    }
    state.counters["substeps"] = scene.world->GetLastSubStepCount();
    state.counters["awake_bodies"] = CountAwake(*scene.world);
    state.counters["bodies"] = scene.world->GetB2World()->GetBodyCount();
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_StepSettledScene)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The baseline of the same run: the 500-box scene with sleeping switched off, so that every body is
// solved every step (as when nothing could sleep at the game's step).
void BM_StepSettledSceneNeverSleeping(benchmark::State& state)
{
    SScene scene = BuildScene(kBoxes);
    scene.world->GetB2World()->SetAllowSleeping(false);
    StepScene(*scene.world, kSettleSteps);
    for (auto _ : state)
    {
        scene.world->Step(kGameStep, 10, 10);
    }
    state.counters["substeps"] = scene.world->GetLastSubStepCount();
    state.counters["awake_bodies"] = CountAwake(*scene.world);
}

BENCHMARK(BM_StepSettledSceneNeverSleeping)->Unit(benchmark::kMillisecond);

// Flings the first linkCount chain links at 40 m/s after settleSteps, then times five game steps.
void MeasureFlung(benchmark::State& state, int settleSteps, int linkCount)
{
    int subSteps = 0;
    int steps = 0;
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SScene scene = BuildScene();
        StepScene(*scene.world, settleSteps);
        for (int k = 0; k < linkCount; ++k)
        {
            scene.chainLinks[k]->SetLinearVelocity(b2Vec2(40.0f, -20.0f));
        }
        state.ResumeTiming();
        for (int i = 0; i < 5; ++i)
        {
            scene.world->Step(kGameStep, 10, 10);
            subSteps += scene.world->GetLastSubStepCount();
            ++steps;
        }
        state.PauseTiming();
        awake += CountAwake(*scene.world);
        scene.world.reset();
        state.ResumeTiming();
    }
    state.counters["s_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["substeps_per_step"] = static_cast<double>(subSteps) / steps;
    state.counters["awake_bodies"] = awake / static_cast<double>(state.iterations());
}

// One chain flung, as a character thrown by an explosion.
void BM_StepOneChainFlung(benchmark::State& state)
{
    MeasureFlung(state, kSettleSteps, kLinksPerChain);
}

BENCHMARK(BM_StepOneChainFlung)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst case: every chain flung at once, so the whole world runs in sub-steps.
void BM_StepAllChainsFlung(benchmark::State& state)
{
    MeasureFlung(state, 60, kChains * kLinksPerChain);
}

BENCHMARK(BM_StepAllChainsFlung)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 segment tests on the settled scene: a box query around each segment, then a filtered test
// over the queried shapes. segment(i, p1, p2) gives the i-th segment.
template <class MakeSegment> void MeasureSegments(benchmark::State& state, MakeSegment segment, bool nearest)
{
    SScene scene = BuildScene();
    StepScene(*scene.world, kSettleSteps);
    CPhysicsWorld& world = *scene.world;
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            b2Vec2 p1;
            b2Vec2 p2;
            segment(static_cast<float>(i), p1, p2);
            const int count = world.QueryAABB(b2AABB{b2Min(p1, p2), b2Max(p1, p2)});
            float lambda = 1.0f;
            b2Vec2 normal;
            b2Fixture* const* shapes = world.GetQueryBuffer();
            hits += (nearest ? RayCastShapesNearest(shapes, count, &lambda, p1, p2, &normal)
                             : RayCastShapesClosest(shapes, count, &lambda, &normal, p1, p2)) != nullptr;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Bullet-like segments across the whole pile (about 80 m each), nearest hit.
void BM_ThousandLongSegments(benchmark::State& state)
{
    MeasureSegments(
        state,
        [](float t, b2Vec2& p1, b2Vec2& p2)
        {
            p1.Set(-38.0f + 0.076f * t, -5.0f);
            p2.Set(38.0f - 0.076f * t, 19.0f - 0.01f * t);
        },
        true);
}

BENCHMARK(BM_ThousandLongSegments)->Unit(benchmark::kMillisecond);

// Short rays (5 m) as enemies' sight and the ground probes cast them, closest hit.
void BM_ThousandShortSegments(benchmark::State& state)
{
    MeasureSegments(
        state,
        [](float t, b2Vec2& p1, b2Vec2& p2)
        {
            p1.Set(-36.0f + 0.072f * t, 8.0f + 0.005f * t);
            p2 = p1 + b2Vec2(3.0f, 4.0f);
        },
        false);
}

BENCHMARK(BM_ThousandShortSegments)->Unit(benchmark::kMillisecond);
} // namespace
