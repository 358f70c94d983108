// A running level's fixed step with 200 breakable pieces settling on the floor and 50 triggers
// tested against a player walking through them, beside ten falling crates; against the same level
// with only one of the two and with neither. Counters: the cost of one step (update pass with the
// physics step), and the pieces alive at the end. Run from an optimised build, from any folder: the
// game's data/ is copied into a scratch folder.
#include "characters/actors/Player.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/BreakableBody.h"
#include "level/entities/RigidBody.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#ifndef ENGINE_SOURCE_DIR
#define ENGINE_SOURCE_DIR "."
#endif

namespace
{
namespace fs = std::filesystem;

constexpr int kTriggers = 50;
constexpr int kBreakables = 4;
constexpr int kPiecesEach = 50; // 40 x 40 pixels at 1/32 piece per square pixel
constexpr int kCrates = 10;
constexpr int kStepsPerRun = 90; // three seconds: the pieces fall, bounce and come to rest
constexpr float kWidth = 1280.0f;
const wchar_t* const kTexture = L"textures/fx/spark.png";

// What a level holds besides the hall and the crates.
constexpr int kWithBreakables = 1;
constexpr int kWithTriggers = 2;

std::wstring LevelPath(int content)
{
    return L"maps/level" + std::to_wstring(content) + L".gcm";
}

// The application, headless, in a scratch copy of the game folder; up for the whole run.
class CBenchApp
{
public:
    CBenchApp()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_dir = fs::temp_directory_path() / ("entities_bench_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        for (const char* folder : {"engine", "shaders", "music", "text", "textures", "sound", "gui", "other"})
        {
            fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data" / folder, m_dir / folder, fs::copy_options::recursive);
        }
        fs::current_path(m_dir);
        std::ofstream("config.cfg") << "[Renderer]\nWidth=640\nHeight=480\nFullscreen=0\n";
        SGameAppSetup setup;
        setup.firstEntity = "";
        m_app = std::make_unique<CGameApp>(nullptr, setup);
        fs::create_directories("maps");
        for (int content = 0; content < 4; ++content)
        {
            WriteLevel(content, LevelPath(content));
        }
    }

    ~CBenchApp()
    {
        m_app.reset();
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(m_dir, ignored);
    }

    CGameMap* Load(const std::wstring& path)
    {
        // Nothing of the level before: a map deleted from outside leaves its entities behind.
        g_EntityManager->Clear();
        g_NextMapPath = path;
        CEntity* map = g_EntityManager->Create("game_map", nullptr);
        EntityParamMap params;
        params["reload"] = "";
        map->SetParams(&params);
        return static_cast<CGameMap*>(map);
    }

private:
    static int AddEPolygon(SMapData& data, const CRect& box, uint32_t flags)
    {
        SMapEPolygon polygon;
        polygon.pointCount = 4;
        polygon.flags = flags;
        polygon.points = {box.TopLeft(), box.TopRight(), box.BottomRight(), box.BottomLeft()};
        polygon.texCoords = {CVec2(0, 0), CVec2(1, 0), CVec2(1, 1), CVec2(0, 1)};
        polygon.texture1 = kTexture;
        data.ePolygons.push_back(std::move(polygon));
        return static_cast<int>(data.ePolygons.size()) - 1;
    }

    static void AddEntity(SMapData& data, const char* type, const EntityParamMap& params, int block)
    {
        SMapEntity entity;
        entity.SetType(type);
        entity.params = EncodeEntityParams(params);
        entity.blockCount = 1;
        entity.blocks[0] = static_cast<uint32_t>(block);
        data.entities.push_back(std::move(entity));
    }

    // A hall 1280 x 480 pixels with a floor and crates over it; with kWithBreakables four breakable
    // blocks, with kWithTriggers a row of 50 triggers at the height of a standing player's box.
    static void WriteLevel(int content, const std::wstring& path)
    {
        SMapData data;
        data.lightmap.Resize(4, 4);
        std::fill(data.lightmap.Data(), data.lightmap.Data() + 16, 0xFF808080u);
        data.lightmap2.Alloc(4, 4);
        data.ambientRect = CRectI(0, 0, 2, 2);
        data.viewpointHeight = 80.0f;
        SMapRenderBlock block;
        block.rect = CRect(0, 0, kWidth, 480);
        block.lightmapRect.texRect = CRectI(2, 0, 4, 4);
        block.lightmapRect.worldRect = block.rect;
        data.renderBlocks.push_back(block);
        SMapSolidBlock floor;
        floor.pointCount = 4;
        floor.points = {CVec2(0, 400), CVec2(kWidth, 400), CVec2(kWidth, 480), CVec2(0, 480)};
        floor.flags = kBlockSolid | kBlockConcrete;
        data.solidBlocks.push_back(floor);
        for (int i = 0; i < kCrates; ++i)
        {
            const float x = 60.0f + 120.0f * static_cast<float>(i);
            const int crate = AddEPolygon(data, CRect(x, 100, x + 30, 130), kBlockSolid | kBlockWood);
            AddEntity(data, "rigid_body", {{"name", "crate" + std::to_string(i)}}, crate);
        }
        for (int i = 0; i < kBreakables && (content & kWithBreakables); ++i)
        {
            const float x = 200.0f + 300.0f * static_cast<float>(i);
            const int pane = AddEPolygon(data, CRect(x, 200, x + 40, 240), kBlockSolid);
            AddEntity(data, "brkbl_body",
                      {{"name", "pane" + std::to_string(i)}, {"ppsqu", "0.03125"}, {"gvcnt", "6"}, {"gext", "4"},
                       {"grandstch", "2"}},
                      pane);
        }
        for (int i = 0; i < kTriggers && (content & kWithTriggers); ++i)
        {
            const float x = 20.0f + 25.0f * static_cast<float>(i);
            const int area = AddEPolygon(data, CRect(x, 330, x + 20, 350), kBlockInvisible);
            AddEntity(data, "trigger", {{"target", "nobody"}}, area);
        }
        if (!WriteCompiledMap(path, data))
        {
            std::cerr << "The level could not be written.\n";
        }
    }

    fs::path m_dir;
    std::unique_ptr<CGameApp> m_app;
};

CBenchApp& App()
{
    static CBenchApp app;
    return app;
}

// The argument: what the level holds (kWithBreakables, kWithTriggers).
void BM_LevelStep(benchmark::State& state)
{
    const int content = static_cast<int>(state.range(0));
    const bool busy = (content & kWithBreakables) != 0;
    CGameMap* map = App().Load(LevelPath(content));
    if (!map || !map->IsLoaded())
    {
        std::ifstream log("last_run.log");
        std::cerr << log.rdbuf();
        state.SkipWithError("the level did not load (the log is above)");
        return;
    }
    // A player the benchmark moves: it neither steps nor draws itself.
    auto* player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
    player->m_updateEnabled = false;
    player->m_drawEnabled = false;
    g_DeltaTime = static_cast<float>(kFixedStep);
    size_t pieces = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        map->RestartInPlace();
        for (int i = 0; i < kCrates; ++i)
        {
            const std::string name = "crate" + std::to_string(i);
            auto* crate = static_cast<CRigidBody*>(g_EntityManager->FindByName(name.c_str()));
            SetRigidBodyVelocity(crate->GetBody(), 0.0f, 0.0f);
        }
        for (int i = 0; i < kBreakables && busy; ++i)
        {
            const std::string name = "pane" + std::to_string(i);
            static_cast<CBreakableBody*>(g_EntityManager->FindByName(name.c_str()))->health = -1.0f;
        }
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerRun; ++step)
        {
            // Walks along the row of triggers, 0.5 metres a step.
            player->position = CVec2(1.0f + 0.5f * static_cast<float>(step % 120), 18.0f);
            g_EntityManager->Update();
        }
        state.PauseTiming();
        pieces = 0;
        for (int i = 0; i < kBreakables && busy; ++i)
        {
            const std::string name = "pane" + std::to_string(i);
            const auto* pane = static_cast<const CBreakableBody*>(g_EntityManager->FindByName(name.c_str()));
            pieces += pane && pane->debris ? pane->debris->pieces.size() : 0;
        }
        state.ResumeTiming();
    }
    state.counters["step"] = benchmark::Counter(static_cast<double>(kStepsPerRun),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["entities"] = static_cast<double>(g_EntityManager->GetEntities().size());
    g_EntityManager->Delete(player);
}

BENCHMARK(BM_LevelStep)
    ->Arg(0)
    ->Arg(kWithBreakables)
    ->Arg(kWithTriggers)
    ->Arg(kWithBreakables | kWithTriggers)
    ->Unit(benchmark::kMillisecond);
} // namespace
