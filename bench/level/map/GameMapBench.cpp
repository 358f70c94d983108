// The game map on this machine's GL (SDL's offscreen driver when no display is set): light queries
// and light switches on the generated map of 300 render blocks, the load of the largest generated
// map and of the pack's levels, each against the raw gunzip of its file plus the decode of every
// texture the load decodes (goal: at most three times), and one whole frame (update and draw)
// against the 33.3 ms step (goal: at most 5 % on the CPU side), and a failed mission's restart on a
// map of 1,000 and of 20,000 level entities (goal: the larger within 25 times the smaller).
// Run from an optimised build, from any folder: the game's data/ is copied into a scratch folder.
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "core/gui/Gui.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/campaign/MissionPack.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "level/map/LevelCharacters.h"
#include "platform/GzFile.h"
#include "platform/Png.h"
#include "platform/StringUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef ENGINE_SOURCE_DIR
#define ENGINE_SOURCE_DIR "."
#endif

namespace
{
namespace fs = std::filesystem;

const std::wstring kManyRegions = L"maps/test/many_regions.gcm";

// A player for the camera and the listener, standing still where it is put.
class CBenchPlayer : public CEntity, public ILevelPlayer
{
public:
    DECLARE_ENTITY_TYPE();

    CVec2 GetPreviousDrawPosition() const override { return position; }

    CVec2 GetDrawPosition() const override { return position; }

    CVec2 GetPreviousAimPoint() const override { return CVec2(); }

    CVec2 GetAimPoint() const override { return CVec2(); }

    void SetAimPoints(const CVec2&, const CVec2&) override {}

    CVec2 GetPhysicsPosition() const override { return position * 0.05f; }

    CRect GetCollisionBox() const override { return CRect(-0.6f, -1.65f, 0.55f, 0.35f); }

    bool IsRagdoll() const override { return false; }

    float GetHealth() const override { return 100.0f; }
    bool DrawsCrossHair() const override { return true; }

    CVec2 position;
};

REGISTER_ENTITY_TYPE(CBenchPlayer, "bench_player");

// A level entity of the map's file with a small record, which lists itself with the map again when a
// saved game brings it back, as the level's own entities do.
class CBenchLevelEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Save(CSaveStream* stream) override { TransferI32(stream, value); }

    void Load(CSaveStream* stream) override
    {
        TransferI32(stream, value);
        AddToGameMapList(this);
    }

    static bool CheckSavedRecord(CSaveStream* stream)
    {
        int32_t saved = 0;
        TransferI32(stream, saved);
        return !stream->HasFailed();
    }

    int32_t value = 0;
};

REGISTER_ENTITY_TYPE(CBenchLevelEntity, "bench_level_entity");

// The application, headless, in a scratch copy of the game folder; up for the whole run.
class CBenchApp
{
public:
    CBenchApp()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_dir = fs::temp_directory_path() / ("game_map_bench_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        for (const char* folder :
             {"engine", "shaders", "music", "sound", "text", "textures", "gui", "other", "player", "maps", "anim"})
        {
            fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data" / folder, m_dir / folder, fs::copy_options::recursive);
        }
        fs::current_path(m_dir);
        std::ofstream("config.cfg") << "[Renderer]\nWidth=640\nHeight=480\nFullscreen=0\n";
        SGameAppSetup setup;
        setup.firstEntity = "";
        m_app = std::make_unique<CGameApp>(nullptr, setup);
        m_player = static_cast<CBenchPlayer*>(g_EntityManager->Create("bench_player", nullptr));
        g_DeltaTime = 1.0f / 30.0f;
    }

    ~CBenchApp()
    {
        m_app.reset();
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(m_dir, ignored);
    }

    // The map goes with its level's entities, as when a level ends.
    static void DeleteMap()
    {
        if (CEntity* old = g_EntityManager->FindByType("game_map"))
        {
            old->m_removePending = true;
            g_EntityManager->Delete(old);
        }
    }

    CGameMap* Load(const std::wstring& path)
    {
        DeleteMap();
        g_NextMapPath = path;
        CEntity* map = g_EntityManager->Create("game_map", nullptr);
        EntityParamMap params;
        params["reload"] = "";
        map->SetParams(&params);
        return static_cast<CGameMap*>(map);
    }

    CBenchPlayer* Player() { return m_player; }

    // After a saved game replaced every entity.
    void FindPlayer() { m_player = static_cast<CBenchPlayer*>(g_EntityManager->FindByType("bench_player")); }

private:
    fs::path m_dir;
    std::unique_ptr<CGameApp> m_app;
    CBenchPlayer* m_player = nullptr;
};

CBenchApp& App()
{
    static CBenchApp app;
    return app;
}

// Points spread over the map's 14000 x 10500 pixels, the same every run.
std::vector<CVec2> QueryPoints(size_t count)
{
    std::vector<CVec2> points;
    uint32_t state = 7u;
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float x = static_cast<float>(state >> 8) / 16777216.0f * 14000.0f;
        state = state * 1664525u + 1013904223u;
        const float y = static_cast<float>(state >> 8) / 16777216.0f * 10500.0f;
        points.emplace_back(x, y);
    }
    return points;
}

void BM_SampleLight1000Points(benchmark::State& state)
{
    CGameMap* map = App().Load(kManyRegions);
    const std::vector<CVec2> points = QueryPoints(1000);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const CVec2& p : points)
        {
            sum += map->SampleLight(p).r;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["blocks"] = static_cast<double>(map->GetRenderBlocks().size());
}

BENCHMARK(BM_SampleLight1000Points)->Unit(benchmark::kMicrosecond);

// One light switched per step, folded into the grids and uploaded by its dirty rectangle.
void BM_LightToggledPerStep(benchmark::State& state)
{
    CGameMap* map = App().Load(kManyRegions);
    size_t next = 0;
    const uint32_t uploads = map->GetLightmapUploads();
    for (auto _ : state)
    {
        SGameMapLight& light = *map->GetLights()[next++ % map->GetLights().size()];
        light.state = light.state ? 0 : 1;
        map->UpdateLightmap(0);
    }
    g_Renderer->GetDevice().Flush();
    state.counters["lights"] = static_cast<double>(map->GetLights().size());
    state.counters["uploads/step"] =
        static_cast<double>(map->GetLightmapUploads() - uploads) / static_cast<double>(state.iterations());
    state.counters["atlas"] = static_cast<double>(map->GetLightGrid().Width());
}

BENCHMARK(BM_LightToggledPerStep)->Unit(benchmark::kMicrosecond);

// The maps whose loads are measured: the largest generated map and the pack's levels.
const wchar_t* const kLoadedMaps[] = {L"maps/test/many_regions.gcm", L"maps/tutorial.gcm", L"maps/mission1.gcm",
                                      L"maps/mission2.gcm"};

void LoadedMapArgs(benchmark::internal::Benchmark* bench)
{
    for (size_t i = 0; i < std::size(kLoadedMaps); ++i)
    {
        bench->Arg(static_cast<int64_t>(i));
    }
}

// A whole level load from disk, the game map created as a new game creates it, with every texture
// decoded again (none is held between loads). Arg: the map of kLoadedMaps.
void BM_LoadMap(benchmark::State& state)
{
    const std::wstring path = kLoadedMaps[state.range(0)];
    App();
    for (auto _ : state)
    {
        state.PauseTiming();
        CBenchApp::DeleteMap();
        state.ResumeTiming();
        CGameMap* map = App().Load(path);
        benchmark::DoNotOptimize(map->IsLoaded());
    }
    CBenchApp::DeleteMap();
    state.SetLabel(WideToNarrow(path));
}

BENCHMARK(BM_LoadMap)->Apply(LoadedMapArgs)->Unit(benchmark::kMillisecond);

// The floor under that load: the file gunzipped raw and every texture file the load decodes (its
// blocks' and e-polygons', the mission's background picture, the characters' limbs, whatever its
// entities load) decoded once by the same decoder. The list is what one load of the map really
// decoded, recorded as it happened, so nothing the load pays for falls outside the floor.
void BM_RawGunzipAndTextureDecode(benchmark::State& state)
{
    const std::wstring path = kLoadedMaps[state.range(0)];
    App();
    std::set<std::wstring> textures;
    SetTextureDecodeObserver([&textures](const std::wstring& texture) { textures.insert(texture); });
    CBenchApp::DeleteMap();
    App().Load(path);
    SetTextureDecodeObserver(nullptr);
    CBenchApp::DeleteMap();
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state)
    {
        plat::CGzFile file;
        file.Open(path, "rb");
        int64_t total = 0;
        for (int64_t got = 0; (got = file.Read(buffer.data(), buffer.size())) > 0;)
        {
            total += got;
        }
        file.Close();
        for (const std::wstring& texture : textures)
        {
            std::ifstream in(WideToNarrow(texture), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            plat::PngImage image;
            plat::DecodePng(bytes.data(), bytes.size(), image);
            benchmark::DoNotOptimize(image);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["textures"] = static_cast<double>(textures.size());
    state.SetLabel(WideToNarrow(path));
}

BENCHMARK(BM_RawGunzipAndTextureDecode)->Apply(LoadedMapArgs)->Unit(benchmark::kMillisecond);

// Parts of that load on their own, over the same maps. Arg: the map of kLoadedMaps.
// The compiled file read: gunzip, parse and validation.
void BM_ReadCompiledMap(benchmark::State& state)
{
    const std::wstring path = kLoadedMaps[state.range(0)];
    App();
    for (auto _ : state)
    {
        SMapData data;
        benchmark::DoNotOptimize(ReadCompiledMap(path, data));
    }
    state.SetLabel(WideToNarrow(path));
}

BENCHMARK(BM_ReadCompiledMap)->Apply(LoadedMapArgs)->Unit(benchmark::kMillisecond);

// The full lightmap update the load ends with: every block recomposed, every texel of both
// textures converted and uploaded.
void BM_FullLightmapUpdate(benchmark::State& state)
{
    const std::wstring path = kLoadedMaps[state.range(0)];
    CGameMap* map = App().Load(path);
    for (auto _ : state)
    {
        map->UpdateLightmap(1);
    }
    g_Renderer->GetDevice().Flush();
    CBenchApp::DeleteMap();
    state.SetLabel(WideToNarrow(path));
}

BENCHMARK(BM_FullLightmapUpdate)->Apply(LoadedMapArgs)->Unit(benchmark::kMillisecond);

// One whole frame: the update pass (the map's step with its physics) and the draw pass, with the
// camera on the player; the back buffer is not presented. Arg: 0 the rooftops, 1 the 300 blocks.
void BM_WholeFrame(benchmark::State& state)
{
    const bool many = state.range(0) == 1;
    CGameMap* map = App().Load(many ? kManyRegions : L"maps/mission1.gcm");
    App().Player()->position = many ? CVec2(350, 638) : CVec2(450, 440);
    for (auto _ : state)
    {
        g_EntityManager->Update();
        g_Gui->ClearEvents();
        g_Renderer->HandleFocus();
        g_Renderer->SetCamera(SCamera());
        g_EntityManager->Draw();
        g_Renderer->SetCamera(SCamera());
        g_EntityManager->DrawOverlay();
        g_Renderer->FlushStates();
    }
    g_Renderer->Present();
    state.counters["entities"] = static_cast<double>(map->GetEntities().size());
    state.counters["blocks"] = static_cast<double>(map->GetRenderBlocks().size());
}

BENCHMARK(BM_WholeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A map of one render block whose file holds the given number of level entities.
std::wstring WriteMapOfEntities(int64_t count)
{
    SMapData data;
    data.lightmap.Resize(4, 2);
    std::fill(data.lightmap.Data(), data.lightmap.Data() + 8, 0xFF202020u);
    data.lightmap2.Alloc(4, 2);
    data.ambientRect = CRectI(0, 0, 2, 2);
    data.viewpointHeight = 80.0f;
    SMapRenderBlock block;
    block.rect = CRect(0.0f, 0.0f, 256.0f, 256.0f);
    block.lightmapRect.texRect = CRectI(2, 0, 4, 2);
    block.lightmapRect.worldRect = block.rect;
    data.renderBlocks.push_back(block);
    for (int64_t i = 0; i < count; ++i)
    {
        SMapEntity entity;
        entity.SetType("bench_level_entity");
        entity.params = EncodeEntityParams({{"name", "e" + std::to_string(i)}});
        data.entities.push_back(std::move(entity));
    }
    const std::wstring path = L"maps/bench_entities_" + std::to_wstring(count) + L".gcm";
    return WriteCompiledMap(path, data) ? path : std::wstring();
}

// A failed mission's restart: the map lets go of its level entities and makes them again from its
// file (no saved game, Arg 0), or the last saved game replaces every entity, the map whose
// destructor lets go of its level entities included (Arg 1). The game's check of a saved level as a
// whole is left out: the stand-in player here is not the game's. Arg: the map's level entities.
void BM_RestartFailedMission(benchmark::State& state)
{
    const bool fromSave = state.range(1) == 1;
    App();
    const std::wstring path = WriteMapOfEntities(state.range(0));
    if (path.empty())
    {
        state.SkipWithError("the map was not written");
        return;
    }
    CGameMap* map = App().Load(path);
    const std::wstring save = L"profile/bench_restart.gsf";
    if (!map->IsLoaded() || (fromSave && !g_EntityManager->SaveState(save)))
    {
        state.SkipWithError("the map was not loaded or its game not saved");
        return;
    }
    for (auto _ : state)
    {
        map->MissionFailed();
        if (fromSave)
        {
            if (!g_EntityManager->LoadState(save))
            {
                state.SkipWithError("the saved game was refused");
                break;
            }
            map = FindGameMap();
        }
        else
        {
            map->RestartInPlace();
        }
    }
    state.counters["entities"] = static_cast<double>(map->GetEntities().size());
    App().FindPlayer();
    CBenchApp::DeleteMap();
}

BENCHMARK(BM_RestartFailedMission)
    ->ArgsProduct({{1000, 20000}, {0, 1}})
    ->ArgNames({"entities", "from_save"})
    ->Unit(benchmark::kMillisecond);
} // namespace
