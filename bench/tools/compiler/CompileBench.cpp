// The compiler's geometry steps on a generated map: gathering plus region clipping over 20 regions
// of 100 overlapping blocks each (convex blocks of 4 to 8 vertices, one in eight alpha-blended, one
// in five solid). The "region" counter reports the time per region; clips the clipper refused are
// counted too.
#include "bench/tools/compiler/BenchSequence.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/EditorDocument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
constexpr int kColumns = 5;
constexpr int kRows = 4;
constexpr int kBlocksPerRegion = 100;

// A fixed sequence, so every run measures the same map.

void BuildMap(CEditorDocument& document)
{
    CBenchSequence random(12345u);
    constexpr float kPi = 3.14159265f;
    for (int region = 0; region < kColumns * kRows; ++region)
    {
        const float cellX = 700.0f * static_cast<float>(region % kColumns);
        const float cellY = 700.0f * static_cast<float>(region / kColumns);
        for (int i = 0; i < kBlocksPerRegion; ++i)
        {
            auto block = std::make_unique<SEditorBlock>();
            block->vertexCount = 4 + static_cast<uint32_t>(i % 5);
            // A regular polygon turned at random, clockwise on the screen, inside the cell.
            const float radius = random.Next(30.0f, 120.0f);
            const float cx = cellX + random.Next(radius, 700.0f - radius);
            const float cy = cellY + random.Next(radius, 700.0f - radius);
            const float turn = random.Next(0.0f, kPi);
            for (uint32_t v = 0; v < block->vertexCount; ++v)
            {
                const float a = turn + 2.0f * kPi * static_cast<float>(v) / static_cast<float>(block->vertexCount);
                block->vertices[v] = CVec2(cx + radius * std::cos(a), cy + radius * std::sin(a));
            }
            block->flags = (i % 8 == 0 ? 0x4u : 0u) | (i % 5 == 0 ? 0x1u : 0u);
            document.m_blocks.push_back(std::move(block));
        }
    }
}

void BM_GatherAndClip(benchmark::State& state)
{
    CEditorDocument document;
    BuildMap(document);
    size_t pieces = 0;
    uint32_t refused = 0;
    for (auto _ : state)
    {
        CMapCompiler compiler;
        compiler.PrepareTextures(document.m_blocks, document.m_textureCache);
        compiler.Gather(document.Map());
        compiler.ClipPolygons();
        pieces = 0;
        for (const SCompileRegion& region : compiler.m_regions)
        {
            pieces += region.pieces.size();
        }
        refused = compiler.m_refusedClips;
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["region"] = benchmark::Counter(static_cast<double>(state.iterations() * kColumns * kRows),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pieces_left"] = static_cast<double>(pieces);
    state.counters["refused_clips"] = static_cast<double>(refused);
}

BENCHMARK(BM_GatherAndClip)->Unit(benchmark::kMillisecond);
} // namespace
