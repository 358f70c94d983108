// Cost of the physics world as the game uses it: a pile of 500 boxes and 50 of the characters'
// ragdolls stepped with the game's step (1/3 s, 10 + 10 iterations), and 1,000 segment tests against it.
// Goal: a settled scene, every body asleep, costs the same at any size: a step of the 500, 2,000 and
// 8,000-box scenes within twice that of the 100-box one (x_100_boxes at most 2). A ragdoll flung out
// of the pile is measured too, with its own cost alone in the same pit beside it; Box2D's pass over
// every body in each sub-step sets its floor. Beside each settled scene, the same scene with one
// standing character: it tells the world of its limbs every step, so every step is a real one.

#include "characters/actors/Character.h"
#include "characters/anim/CharBody.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "tests/core/physics/PhysicsTestScene.h"

#include <algorithm>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using physics_test::AddBox;
using physics_test::kGameStep;

constexpr int kBoxes = 500;
constexpr int kRagdolls = 50;
constexpr int kRows = 2;
// The characters' scale.
constexpr float kCharacterScale = 3.1f;
// Game steps after which the scene has come to rest (30 seconds of game time).
constexpr int kSettleSteps = 900;

struct SScene
{
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<std::unique_ptr<CCharBody>> ragdolls;
    std::vector<b2Body*> ragdollLimbs;

    SScene() = default;
    SScene(SScene&&) = default;
    SScene& operator=(SScene&&) = delete;
    ~SScene() { Clear(); }

    // The ragdolls destroy their limbs, so they go before the world.
    void Clear()
    {
        ragdolls.clear();
        ragdollLimbs.clear();
        if (g_PhysicsWorld == world.get())
        {
            g_PhysicsWorld = nullptr;
        }
        world.reset();
    }
};

enum class EContents
{
    PileAndRagdolls,
    FirstRagdollOnly, // the same pit, empty but for the first ragdoll
};

// A walled pit of boxes two rows high with one of the characters' ragdolls per ten boxes falling on
// them; the rows grow longer with the count, so piles of every size are alike. (Towers ten boxes high
// topple at the game's long step, and the heap they leave keeps moving visibly: not a settled scene.)
SScene BuildScene(int boxes = kBoxes, EContents contents = EContents::PileAndRagdolls)
{
    const int ragdolls = boxes / 10;
    const int columns = std::max(1, boxes / kRows);
    const float halfWidth = 1.5f * static_cast<float>(columns) * 0.5f + 3.0f;
    SScene scene;
    scene.world = std::make_unique<CPhysicsWorld>(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2World* b2 = scene.world->GetB2World();
    AddBox(b2, {.centre = {0.0f, 20.0f}, .halfWidth = halfWidth, .halfHeight = 1.0f});
    AddBox(b2, {.centre = {-halfWidth, 0.0f}, .halfWidth = 1.0f, .halfHeight = 20.0f});
    AddBox(b2, {.centre = {halfWidth, 0.0f}, .halfWidth = 1.0f, .halfHeight = 20.0f});
    const bool pile = contents == EContents::PileAndRagdolls;
    for (int i = 0; i < boxes && pile; ++i)
    {
        const float x =
            3.0f - halfWidth + 1.5f * static_cast<float>(i % columns) + 0.1f * static_cast<float>((i / columns) % 3);
        const float y = 18.0f - 1.3f * static_cast<float>(i / columns);
        AddBox(b2, {.centre = {x, y},
                    .halfWidth = 0.4f + 0.1f * static_cast<float>(i % 3),
                    .halfHeight = 0.5f,
                    .density = 1.0f});
    }
    // The characters' own ragdolls (twelve limbs, eleven limited joints), as a dead character falls.
    g_PhysicsWorld = scene.world.get();
    const float spacing = (2.0f * halfWidth - 8.0f) / static_cast<float>(std::max(ragdolls, 1));
    for (int r = 0; r < (pile ? ragdolls : std::min(ragdolls, 1)); ++r)
    {
        const CVec2 at(4.0f - halfWidth + spacing * static_cast<float>(r), -18.0f);
        auto ragdoll = std::make_unique<CCharBody>(&at, kCharacterScale, L"", int16(-2), nullptr);
        ragdoll->SetAnimated(false);
        for (int limb = 0; limb < kLimbCount; ++limb)
        {
            scene.ragdollLimbs.push_back(ragdoll->GetLimb(limb));
        }
        scene.ragdolls.push_back(std::move(ragdoll));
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

// The first 60 game steps (two seconds): the ragdolls fall onto the pile and everything settles.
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
        scene.Clear();
        state.ResumeTiming();
    }
    state.counters["s_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 60.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["substeps_per_step"] = static_cast<double>(subSteps) / (state.iterations() * 60.0);
}

BENCHMARK(BM_StepFallingScene)->Unit(benchmark::kMillisecond)->Iterations(3);

// Steps settleSteps, then on until every body sleeps (at most as many steps again).
void Settle(CPhysicsWorld& world, int settleSteps)
{
    StepScene(world, settleSteps);
    for (int i = 0; i < settleSteps && CountAwake(world) > 0; ++i)
    {
        StepScene(world, 1);
    }
}

// The settled scene of the size asked for last: the library calls a benchmark several times, and a
// large scene takes long to settle.
SScene& SettledScene(int boxes)
{
    static std::unique_ptr<SScene> scene;
    static int sceneBoxes = -1;
    if (!scene || sceneBoxes != boxes)
    {
        scene.reset();
        scene = std::make_unique<SScene>(BuildScene(boxes));
        sceneBoxes = boxes;
        Settle(*scene->world, kSettleSteps);
    }
    return *scene;
}

// Seconds per step of the settled 100-box scene in this run, for the ratios of the larger ones.
double g_settled100BoxStep = 0.0;

// What one more b2World::Step costs on the scene as it is, with nothing moved: Box2D walks every body
// and contact in each call, asleep or not, so every sub-step of a fast body pays it at least once.
double SecondsPerBox2DPass(CPhysicsWorld& world, float timeStep, int iterations)
{
    constexpr int kPasses = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i)
    {
        world.GetB2World()->Step(timeStep, iterations, iterations);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPasses;
}

// A living character standing above the pile: its body animated, its limbs in the characters' own
// category (touching almost nothing), placed from the same upright pose every step and the world
// told of it, as a character's animation step does.
class CStandingCharacter
{
public:
    explicit CStandingCharacter(CPhysicsWorld& world)
    {
        g_PhysicsWorld = &world;
        m_body = std::make_unique<CCharBody>(&m_at, kCharacterScale, L"", kLimbGroup, nullptr);
        for (int limb = 0; limb < kLimbCount; ++limb)
        {
            b2Fixture* fixture = m_body->GetLimb(limb)->GetFixtureList();
            b2Filter filter = fixture->GetFilterData();
            filter.categoryBits = kLimbCategoryAnimated;
            filter.maskBits = kLimbMaskAnimated;
            SetShapeFilter(fixture, filter);
        }
    }

    void Stand()
    {
        m_body->SetBase(m_at);
        m_body->SetTargetPose(SPose());
        m_body->ReadBackPose();
    }

private:
    CVec2 m_at{0.0f, -30.0f}; // in the air above the pit
    std::unique_ptr<CCharBody> m_body;
};

// A settled scene, stepped as the game steps it. Args: boxes, with a ragdoll per ten boxes; and
// standing characters, 0 or 1, each size with none beside the same size with one.
// x_100_boxes: the step without a character over the 100-box scene's (goal: at most 2).
// With a character every step is a real one: box2d_step_s is one b2World::Step of the same scene
// as the game steps it, and x_box2d_step the scene's step over that.
void BM_StepSettledScene(benchmark::State& state)
{
    const int boxes = static_cast<int>(state.range(0));
    CPhysicsWorld& world = *SettledScene(boxes).world;
    std::unique_ptr<CStandingCharacter> character;
    if (state.range(1) != 0)
    {
        character = std::make_unique<CStandingCharacter>(world);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (character)
        {
            character->Stand();
        }
        world.Step(kGameStep, 10, 10);
    }
    const double perStep = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    if (character)
    {
        const double box2dStep = SecondsPerBox2DPass(world, kGameStep, 10);
        state.counters["box2d_step_s"] = box2dStep;
        state.counters["x_box2d_step"] = perStep / box2dStep;
    }
    else
    {
        if (boxes == 100)
        {
            g_settled100BoxStep = perStep;
        }
        if (g_settled100BoxStep > 0.0)
        {
            state.counters["x_100_boxes"] = perStep / g_settled100BoxStep;
        }
    }
    state.counters["substeps"] = world.GetLastSubStepCount();
    state.counters["awake_bodies"] = CountAwake(world);
    state.counters["bodies"] = world.GetB2World()->GetBodyCount();
    state.counters["contacts"] = world.GetB2World()->GetContactCount();
    // The scene is kept for the next call: the character's limbs go, and the pile sleeps on.
    character.reset();
}

void SettledSceneArgs(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"boxes", "standing_characters"});
    for (const int boxes : {100, 500, 2000, 8000})
    {
        bench->Args({boxes, 0});
        bench->Args({boxes, 1});
    }
}

BENCHMARK(BM_StepSettledScene)->Apply(SettledSceneArgs)->Unit(benchmark::kNanosecond);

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

double SecondsPerStep(CPhysicsWorld& world, int steps)
{
    const auto start = std::chrono::steady_clock::now();
    StepScene(world, steps);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / steps;
}

void Fling(CPhysicsWorld& world, const std::vector<b2Body*>& limbs, size_t count)
{
    for (size_t k = 0; k < count && k < limbs.size(); ++k)
    {
        world.SetBodyLinearVelocity(limbs[k], b2Vec2(40.0f, -20.0f));
    }
}

constexpr int kFlungSteps = 5;
constexpr int kSettledTimingSteps = 20;

// Flings the first limbCount ragdoll limbs at 40 m/s after settleSteps, then times five game steps.
// Beside it, timed by hand in the same iteration: the settled scene's step just before the fling, one
// bare Box2D pass over it, and, for one ragdoll, the same ragdoll flung alone in the same pit without
// the pile (the floor the scene cannot go below). The flung step cannot cost less than the ragdoll alone
// plus a whole-world pass per sub-step.
void MeasureFlung(benchmark::State& state, int settleSteps, size_t limbCount)
{
    int subSteps = 0;
    int steps = 0;
    int awake = 0;
    double settled = 0.0;
    double pass = 0.0;
    int awakeBeforeFling = 0;
    double alone = 0.0;
    int aloneSubSteps = 0;
    const bool oneRagdoll = limbCount == kLimbCount;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (oneRagdoll)
        {
            SScene empty = BuildScene(kBoxes, EContents::FirstRagdollOnly);
            StepScene(*empty.world, settleSteps);
            Fling(*empty.world, empty.ragdollLimbs, limbCount);
            alone += SecondsPerStep(*empty.world, kFlungSteps);
            aloneSubSteps += empty.world->GetLastSubStepCount();
        }
        SScene scene = BuildScene();
        if (oneRagdoll)
        {
            Settle(*scene.world, settleSteps);
        }
        else
        {
            StepScene(*scene.world, settleSteps);
        }
        settled += SecondsPerStep(*scene.world, kSettledTimingSteps);
        pass += SecondsPerBox2DPass(*scene.world, kGameStep / 9.0f, 3);
        awakeBeforeFling += CountAwake(*scene.world);
        Fling(*scene.world, scene.ragdollLimbs, limbCount);
        state.ResumeTiming();
        for (int i = 0; i < kFlungSteps; ++i)
        {
            scene.world->Step(kGameStep, 10, 10);
            subSteps += scene.world->GetLastSubStepCount();
            ++steps;
        }
        state.PauseTiming();
        awake += CountAwake(*scene.world);
        scene.Clear();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["s_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["substeps_per_step"] = static_cast<double>(subSteps) / steps;
    state.counters["awake_bodies"] = awake / iterations;
    state.counters["settled_s_per_step"] = settled / iterations;
    state.counters["box2d_pass_s"] = pass / iterations;
    state.counters["awake_before_fling"] = awakeBeforeFling / iterations;
    if (oneRagdoll)
    {
        // The least whole-world sub-stepping can cost: the ragdoll alone and a Box2D pass over the
        // whole world for every sub-step.
        state.counters["alone_s_per_step"] = alone / iterations;
        state.counters["alone_last_substeps"] = aloneSubSteps / iterations;
        state.counters["least_s_per_step"] = (alone + (static_cast<double>(subSteps) / steps) * pass) / iterations;
    }
}

// One ragdoll flung, as a character thrown by an explosion; alone_s_per_step is what the flung ragdoll
// costs with no scene around it, box2d_pass_s what each further sub-step costs the whole world.
void BM_StepOneRagdollFlung(benchmark::State& state)
{
    MeasureFlung(state, kSettleSteps, kLimbCount);
}

BENCHMARK(BM_StepOneRagdollFlung)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst case: every ragdoll flung at once, so the whole world runs in sub-steps.
void BM_StepAllRagdollsFlung(benchmark::State& state)
{
    MeasureFlung(state, 60, static_cast<size_t>(kRagdolls) * kLimbCount);
}

BENCHMARK(BM_StepAllRagdollsFlung)->Unit(benchmark::kMillisecond)->Iterations(3);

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
