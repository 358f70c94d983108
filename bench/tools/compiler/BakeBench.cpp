// The lightmap baker on a generated map: 8 regions of 700 x 700 pixels, 300 solid occluders, 8 point
// lights and one directional light, baked with ambient occlusion.
//
// BM_Bake/threads:N bakes everything on N threads (wall time): the speed-up on N threads is the time
// on 1 divided by the time on N. BM_BakeLight gives the cost per baked texel of the point lights with
// and without occlusion and of the directional light on one thread ("texel" counter). BM_ShadowRay
// compares one shadow-ray question through the occluder grid with the same question over the whole
// occluder list ("ray" counter).
#include "bench/tools/compiler/BenchSequence.h"
#include "geometry/RectPacker.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/compiler/OccluderIndex.h"
#include "tools/editor/EditorDocument.h"
#include "tools/editor/LightData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace
{
constexpr int kColumns = 4;
constexpr int kRows = 2;
constexpr int kOccluders = 300;
constexpr int kPointLights = 8;

enum class ELights
{
    All,
    Points,
    Directional,
};

const char* const kDeclarations = "GMED\n"
                                  "light 10 10 null 8 x \"0\" xpos y \"0\" ypos radius \"300\" float size \"16\" float "
                                  "color \"-1\" color dir_x \"0\" float dir_y \"0\" float name \"\" text\n"
                                  "light_dir 10 10 null 8 x \"0\" xpos y \"0\" ypos radius \"100\" float size \"16\" "
                                  "float color \"-1\" color dir_x \"0.3\" float dir_y \"1\" float name \"\" text\n";

void AddBox(CEditorDocument& document, float x1, float y1, float x2, float y2, uint32_t flags)
{
    auto block = std::make_unique<SEditorBlock>();
    block->vertexCount = 4;
    block->vertices[0] = {x1, y1};
    block->vertices[1] = {x2, y1};
    block->vertices[2] = {x2, y2};
    block->vertices[3] = {x1, y2};
    block->flags = flags;
    document.m_blocks.push_back(std::move(block));
}

void AddLight(CEditorDocument& document, const char* type, float x, float y, float radius, float dirX, float dirY)
{
    auto entity = std::make_unique<SEditorEntity>();
    entity->type = type;
    entity->decl = FindDeclaration(document.m_declarations, type);
    entity->params = {
        {"x", std::to_string(x)}, {"y", std::to_string(y)},        {"radius", std::to_string(radius)}, {"size", "16"},
        {"color", "-1"},          {"dir_x", std::to_string(dirX)}, {"dir_y", std::to_string(dirY)},    {"name", ""}};
    document.m_entities.push_back(std::move(entity));
}

void BuildMap(CEditorDocument& document, ELights lights)
{
    std::string error;
    ParseDeclarations(kDeclarations, document.m_declarations, error);
    ParseLightData("light_ambient x y radius size color dir_x dir_y name "
                   "light x y radius size color dir_x dir_y name "
                   "light_dir x y radius size color dir_x dir_y name");
    CBenchSequence random(2024u);
    // A lit backdrop over every cell, then the solid occluders on top.
    AddBox(document, 0.0f, 0.0f, 700.0f * kColumns, 700.0f * kRows, 0u);
    for (int i = 0; i < kOccluders; ++i)
    {
        const float w = random.Next(10.0f, 60.0f);
        const float h = random.Next(10.0f, 60.0f);
        const float x = random.Next(0.0f, 700.0f * kColumns - w);
        const float y = random.Next(0.0f, 700.0f * kRows - h);
        AddBox(document, x, y, x + w, y + h, 0x1u);
    }
    if (lights != ELights::Directional)
    {
        for (int i = 0; i < kPointLights; ++i)
        {
            AddLight(document, "light", 350.0f + 700.0f * static_cast<float>(i % kColumns),
                     350.0f + 700.0f * static_cast<float>(i / kColumns), 400.0f, 0.0f, 0.0f);
        }
    }
    if (lights != ELights::Points)
    {
        AddLight(document, "light_dir", 0.0f, 0.0f, 100.0f, 0.3f, 1.0f);
    }
}

struct SPrepared
{
    CEditorDocument document;
    std::unique_ptr<CMapCompiler> compiler;
    uint64_t texels = 0; ///< texels the bake computes, each light counted apart
};

std::unique_ptr<SPrepared> Prepare(ELights lights, bool occlusion)
{
    auto prepared = std::make_unique<SPrepared>();
    BuildMap(prepared->document, lights);
    g_LightmapDensity = 0.25f;
    g_LightmapTexelSize = 4.0f;
    prepared->compiler = std::make_unique<CMapCompiler>();
    CMapCompiler& compiler = *prepared->compiler;
    compiler.PrepareTextures(prepared->document.m_blocks, prepared->document.m_textureCache);
    compiler.Gather(prepared->document.Map());
    compiler.m_ambientOcclusion = occlusion;
    compiler.ClipPolygons();
    compiler.LayoutLightmaps();
    for (const SCompileLight& light : compiler.m_lights)
    {
        for (const SLightReach& reach : light.reached)
        {
            const CRectI& place = *compiler.m_regions[reach.region].atlasRect;
            prepared->texels += static_cast<uint64_t>(place.Width()) * static_cast<uint64_t>(place.Height());
        }
    }
    return prepared;
}

// Processor time of every thread of the process so far, seconds.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_Bake(benchmark::State& state)
{
    static const auto prepared = Prepare(ELights::All, true);
    prepared->compiler->m_threads = static_cast<int>(state.range(0));
    double processor = 0.0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double before = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        prepared->compiler->BakeLightmaps();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += ProcessSeconds() - before;
        benchmark::DoNotOptimize(prepared->compiler->m_atlas.Data());
    }
    state.counters["texels"] = static_cast<double>(prepared->texels);
    // Processor seconds per bake (all threads), and how many threads ran on average: on an idle
    // machine the second is the speed-up the pool can reach.
    state.counters["cpu_s"] = processor / static_cast<double>(state.iterations());
    state.counters["busy_threads"] = processor / wall;
}

BENCHMARK(BM_Bake)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0: point lights with occlusion, 1: point lights without, 2: the directional light with occlusion.
void BM_BakeLight(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const auto prepared = Prepare(which == 2 ? ELights::Directional : ELights::Points, which != 1);
    prepared->compiler->m_threads = 1;
    for (auto _ : state)
    {
        prepared->compiler->BakeLightmaps();
        benchmark::DoNotOptimize(prepared->compiler->m_atlas.Data());
    }
    state.counters["texel"] = benchmark::Counter(static_cast<double>(state.iterations() * prepared->texels),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BakeLight)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Shadow rays of the point lights (from texels to the light's source grid): 0 through the grid,
// 1 over the whole list.
void BM_ShadowRay(benchmark::State& state)
{
    static const auto prepared = Prepare(ELights::Points, true);
    const CMapCompiler& compiler = *prepared->compiler;
    CPolygonList occluders = compiler.m_solidOccluders;
    std::vector<SBoundingCircle> circles;
    ComputeBoundingCircles(occluders, circles);
    const COccluderIndex index(occluders, circles);
    COccluderIndex::CScratch scratch;
    CBenchSequence random(2024u);
    std::vector<std::pair<CVec2, CVec2>> rays;
    for (int i = 0; i < 4096; ++i)
    {
        const SCompileLight& light = compiler.m_lights[static_cast<size_t>(i) % compiler.m_lights.size()];
        const float angle = random.Next(0.0f, 6.2831853f);
        const float distance = random.Next(0.0f, light.radius);
        rays.push_back({{light.x + distance * std::cos(angle), light.y + distance * std::sin(angle)},
                        {light.x + random.Next(-16.0f, 16.0f), light.y + random.Next(-16.0f, 16.0f)}});
    }
    const bool grid = state.range(0) == 0;
    size_t next = 0;
    int blocked = 0;
    for (auto _ : state)
    {
        const auto& [a, b] = rays[next++ % rays.size()];
        blocked += grid ? index.IsOccluded(a, b, scratch) : IsOccluded(occluders, a, b);
    }
    benchmark::DoNotOptimize(blocked);
    state.counters["ray"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ShadowRay)->ArgName("full_list")->Arg(0)->Arg(1);
} // namespace
