// Cost of the enemies on this machine: the perception of 30 enemies in one step (sight in turn, one
// in five; goal 0.1 ms) and with all 30 looking (goal 0.5 ms); and one whole step of a level with the
// player and 30 fighting enemies (entity updates with the physics world's step, then the frame's draw
// pass on the CPU side; goal 1.7 ms, 5 % of the 33.3 ms step), the updates alone, and the physics
// step alone for its share. Then the growth of the step with the crowd: 10, 30, 100 and 300 enemies
// at one density, the stretch of floor growing with their number (those near the player fight, those
// beyond sight patrol), each size's step time with its ratio to the size before and the exponent of
// that growth (goal: no worse than n log n, an exponent near 1); and the same counts crowded onto one
// stretch of floor, all fighting, where the density grows with the count too. Run from an
// optimised build, from any folder: the game's data/ is copied into a scratch folder and the
// application runs headless (SDL's offscreen driver, OpenAL's null device).
#include "characters/actors/CsChar.h"
#include "characters/actors/Enemy.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/gui/Gui.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#ifndef ENGINE_SOURCE_DIR
#define ENGINE_SOURCE_DIR "."
#endif

namespace
{
namespace fs = std::filesystem;

constexpr int kEnemies = 30;

// The map's player: the game's own when it is linked in, else a character without a controller.
CEntityType* s_playerType = nullptr;

CEntity* CreatePassivePlayer()
{
    CEntity* player = CHCsChar::Create();
    player->m_type = s_playerType;
    return player;
}

// Where the enemies stand: at one density along as much floor as they need, or all of them on the
// stretch that 30 enemies take at that density, closer together the more there are.
enum class ELayout
{
    kFixedDensity,
    kCrowded,
};

// The player's place and the floor of the level (metres); at one density an enemy stands every
// kFixedSpacing metres on either side of the player, beginning kFirstDistance away.
constexpr float kPlayerX = 40.0f;
constexpr float kFloorLeft = 1.0f;
constexpr float kFloorRight = 99.0f;
constexpr float kFirstDistance = 4.0f;
constexpr float kFixedSpacing = 0.3f;

// The enemies' x (metres), in creation order: the sides alternate, as long as both have floor.
std::vector<float> EnemyPlaces(int count, ELayout layout)
{
    std::vector<float> places;
    if (layout == ELayout::kCrowded)
    {
        const float spacing = 0.6f * static_cast<float>(kEnemies) / static_cast<float>(count);
        for (int i = 0; i < count; ++i)
        {
            const float side = i % 2 ? 1.0f : -1.0f;
            places.push_back(kPlayerX + side * (kFirstDistance + spacing * static_cast<float>(i)));
        }
        return places;
    }
    int left = 0;
    int right = 0;
    for (int i = 0; i < count; ++i)
    {
        const float leftX = kPlayerX - kFirstDistance - kFixedSpacing * static_cast<float>(left);
        const float rightX = kPlayerX + kFirstDistance + kFixedSpacing * static_cast<float>(right);
        const bool toRight = leftX < kFloorLeft || (i % 2 == 1 && rightX <= kFloorRight);
        places.push_back(toRight ? rightX : leftX);
        (toRight ? right : left) += 1;
    }
    return places;
}

class CBenchApp
{
public:
    CBenchApp(int count, ELayout place) : enemyCount(count), layout(place)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        if (!FindEntityType("player"))
        {
            s_playerType = new CEntityType("player", &CreatePassivePlayer);
        }
        m_dir = fs::temp_directory_path() / ("enemy_bench_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        for (const char* folder : {"engine", "shaders", "music", "text", "textures", "maps", "anim", "sound"})
        {
            fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data" / folder, m_dir / folder, fs::copy_options::recursive);
        }
        fs::current_path(m_dir);
        std::ofstream("config.cfg") << "[Renderer]\nWidth=640\nHeight=480\nFullscreen=0\n";
        SGameAppSetup setup;
        setup.firstEntity = "";
        m_app = std::make_unique<CGameApp>(nullptr, setup);
        g_DeltaTime = 1.0f / 30.0f;
        g_NextMapPath = L"maps/test/enemy_patrol.gcm";
        CEntity* map = g_EntityManager->Create("game_map", nullptr);
        EntityParamMap params{{"reload", ""}};
        map->SetParams(&params);

        // The player in the light, the enemies on both sides from 4 m on, facing it.
        player = AsCharacter(g_EntityManager->FindByType("player"));
        player->position = CVec2(kPlayerX, 13.45f);
        const std::vector<float> places = EnemyPlaces(count, layout);
        for (int i = 0; i < count; ++i)
        {
            const float x = places[static_cast<size_t>(i)];
            const float side = x > kPlayerX ? 1.0f : -1.0f;
            EntityParamMap enemyParams{{"weapon", "pistol"},
                                       {"x", std::to_string(x * 20.0f)},
                                       {"y", "269"},
                                       {"dir", side > 0 ? "0" : "1"},
                                       {"name", "bench_" + std::to_string(i)}};
            auto* enemy = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", &enemyParams));
            enemy->Precache();
            enemies.push_back(enemy);
        }
        // Into the fight: alerted, their weapons drawn.
        Step(90);
    }

    ~CBenchApp()
    {
        m_app.reset();
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(m_dir, ignored);
    }

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            g_EntityManager->Update();
            player->health = 100.0f; // the fight goes on
        }
    }

    const int enemyCount;
    const ELayout layout;
    CHCharacter* player = nullptr;
    std::vector<CHEnemy*> enemies;

private:
    fs::path m_dir;
    std::unique_ptr<CGameApp> m_app;
};

// The running application with that many enemies so placed; another count or layout starts the
// application anew.
CBenchApp& App(int count = kEnemies, ELayout layout = ELayout::kCrowded)
{
    static std::unique_ptr<CBenchApp> app;
    if (!app || app->enemyCount != count || app->layout != layout)
    {
        app.reset();
        app = std::make_unique<CBenchApp>(count, layout);
    }
    return *app;
}

// Perception as the enemies' update runs it: sight for those whose turn it is (all of them when
// everyone looks), the smoothed awareness and hearing.
void BM_Perception30(benchmark::State& state)
{
    const bool allLook = state.range(0) == 1;
    CBenchApp& app = App();
    int step = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < app.enemies.size(); ++i)
        {
            CHEnemy* enemy = app.enemies[i];
            if (allLook || (i + static_cast<size_t>(step)) % 5 == 0)
            {
                enemy->UpdateSight();
            }
            enemy->awareness.Step(4.0f * g_DeltaTime * (enemy->difficulty + 0.5f));
            enemy->UpdateHearing();
        }
        ++step;
    }
    int seeing = 0;
    for (const CHEnemy* enemy : app.enemies)
    {
        seeing += enemy->sightLevel > 0.04f ? 1 : 0;
    }
    state.counters["seeing"] = seeing;
}

BENCHMARK(BM_Perception30)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One whole step (every entity's update, the game map's physics step among them) and the CPU side of
// its frame (the draw and overlay passes, without waiting for the GPU).
void BM_FightStep(benchmark::State& state)
{
    CBenchApp& app = App();
    int64_t steps = 0;
    int alerted = 0;
    for (auto _ : state)
    {
        app.Step(1);
        g_Gui->ClearEvents();
        g_Renderer->HandleFocus();
        g_Renderer->SetCamera(SCamera());
        g_EntityManager->Draw();
        g_Renderer->SetCamera(SCamera());
        g_EntityManager->DrawOverlay();
        g_Renderer->FlushStates();
        ++steps;
    }
    g_Renderer->Present();
    for (const CHEnemy* enemy : app.enemies)
    {
        alerted += enemy->alert;
    }
    state.counters["alerted"] = alerted;
    state.counters["steps"] = static_cast<double>(steps);
}

BENCHMARK(BM_FightStep)->Unit(benchmark::kMicrosecond);

// The step alone: every entity's update with the physics step among them, no frame.
void BM_FightUpdates(benchmark::State& state)
{
    CBenchApp& app = App();
    for (auto _ : state)
    {
        app.Step(1);
    }
}

BENCHMARK(BM_FightUpdates)->Unit(benchmark::kMicrosecond);

// The physics world's step of the same scene alone, as the game map runs it: between timed steps
// the fight goes on untimed, so the bodies move and stay awake as in a real step.
void BM_FightPhysicsOnly(benchmark::State& state)
{
    CBenchApp& app = App();
    for (auto _ : state)
    {
        state.PauseTiming();
        app.Step(1);
        state.ResumeTiming();
        g_PhysicsWorld->Step(g_DeltaTime * kPhysicsTimePerGameTime, 10, 10);
    }
}

BENCHMARK(BM_FightPhysicsOnly)->Unit(benchmark::kMicrosecond);

// The main thread's processor time in seconds: the step runs there, and other programs on a busy
// machine do not count in it.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The step's growth with the crowd: the argument is the enemy count. "step_ms" is the mean step in
// the main thread's processor time; "ratio" its ratio to the size run before in this process and
// "exponent" the power of n that ratio means (log ratio / log of the count ratio): 1 is linear, 2
// quadratic. "fighting" counts the alerted enemies at the end.
void RunGrowth(benchmark::State& state, ELayout layout, std::map<int, double>& stepMs)
{
    const int count = static_cast<int>(state.range(0));
    CBenchApp& app = App(count, layout);
    int64_t steps = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        app.Step(1);
        seconds += ThreadSeconds() - start;
        ++steps;
    }
    const double ms = steps > 0 ? 1000.0 * seconds / static_cast<double>(steps) : 0.0;
    stepMs[count] = ms;
    state.counters["step_ms"] = ms;
    const auto below = stepMs.lower_bound(count);
    if (below != stepMs.begin() && ms > 0.0)
    {
        const auto previous = std::prev(below);
        const double ratio = ms / previous->second;
        state.counters["ratio"] = ratio;
        state.counters["exponent"] = std::log(ratio) / std::log(static_cast<double>(count) / previous->first);
    }
    int alive = 0;
    int fighting = 0;
    for (const CHEnemy* enemy : app.enemies)
    {
        alive += enemy->health > 0.0f ? 1 : 0;
        fighting += enemy->alert != 0 ? 1 : 0;
    }
    state.counters["alive"] = alive;
    state.counters["fighting"] = fighting;
}

// At one density: the floor the crowd stands on grows with it.
void BM_FightGrowth(benchmark::State& state)
{
    static std::map<int, double> stepMs; // by enemy count, from this run
    RunGrowth(state, ELayout::kFixedDensity, stepMs);
}

BENCHMARK(BM_FightGrowth)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

// Crowded: every count on the same stretch of floor, so the density grows with the count.
void BM_FightGrowthCrowded(benchmark::State& state)
{
    static std::map<int, double> stepMs; // by enemy count, from this run
    RunGrowth(state, ELayout::kCrowded, stepMs);
}

BENCHMARK(BM_FightGrowthCrowded)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
} // namespace
