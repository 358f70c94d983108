// The undo ring on a large map: recording a step when the ring is full, and loading a step back.
// A map of 5,000 blocks (4 to 8 vertices, 20 materials) and 1,000 entities; both should stay well
// under one fixed step (33 ms). The counters report the bytes of one step and of a full ring.
#include "bench/tools/editor/ScratchFolder.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDocument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
constexpr int kBlocks = 5000;
constexpr int kEntities = 1000;

void BuildLargeMap(CEditorDocument& doc)
{
    std::string error;
    ParseDeclarations("GMED guard 16 32 null 6 x \"0\" xpos y \"0\" ypos name \"\" text weapon \"pistol\" text "
                      "dfc \"0.5\" float texname \"\" locpath",
                      doc.m_declarations, error);
    for (int i = 0; i < kBlocks; ++i)
    {
        auto block = std::make_unique<SEditorBlock>();
        block->material = L"mat/material" + std::to_wstring(i % 20) + L".mat";
        block->flags = static_cast<uint32_t>(i % 3 == 0 ? 0x10001 : 0);
        block->texScaleX = block->texScaleY = 0.25f;
        block->texRotation = static_cast<float>(i % 7) * 12.5f;
        block->vertexCount = 4 + static_cast<uint32_t>(i % 5);
        // Blocks sit on a grid of 100 columns and 50 rows, 137.3 by 91.7 apart; with radii 40.3
        // and 33.1 each block spans at most 80.6 by 66.2, so neighbours never overlap.
        const float cx = static_cast<float>(i % 100) * 137.3f;
        const float cy = static_cast<float>(i / 100) * 91.7f;
        for (uint32_t v = 0; v < block->vertexCount; ++v)
        {
            // Vertices are evenly spaced around an ellipse; the count cycles 4, 5, 6, 7, 8 with i
            // % 5.
            const float a = 6.2831853f * static_cast<float>(v) / static_cast<float>(block->vertexCount);
            block->vertices[v] = {cx + 40.3f * std::cos(a), cy + 33.1f * std::sin(a)};
        }
        doc.m_blocks.push_back(std::move(block));
    }
    for (int i = 0; i < kEntities; ++i)
    {
        auto entity = std::make_unique<SEditorEntity>();
        entity->type = "guard";
        // Guard is the only declaration parsed above, so it sits at index 0.
        entity->decl = &doc.m_declarations[0];
        entity->params = {
            {"name", "guard_" + std::to_string(i)}, {"weapon", "pistol"}, {"dfc", "0.5"}, {"texname", ""}};
        entity->SetPosition({static_cast<float>(i) * 13.7f, static_cast<float>(i % 50) * 21.3f});
        // Entity i is attached to block i * 5; the last entity, 999, takes block 4995, still
        // inside the 5,000 blocks.
        entity->attachedBlocks = {doc.m_blocks[static_cast<size_t>(i * 5)].get()};
        doc.m_entities.push_back(std::move(entity));
    }
}

void BM_PushUndoOnAFullRing(benchmark::State& state)
{
    // Undo steps are files whose size is read back below, so the benchmark works inside a scratch
    // folder.
    CScratchFolder folder("editor_bench_");
    CEditorDocument doc;
    BuildLargeMap(doc);
    doc.InitUndoRing();
    // Index and top both at capacity mark the ring as full before timing, so every timed push
    // takes the full-ring path.
    doc.m_undoIndex = doc.m_undoCapacity;
    doc.m_undoTop = doc.m_undoCapacity;
    for (auto _ : state)
    {
        doc.PushUndo();
    }
    // The step measured is the one at the index left by the last timed push.
    const auto stepBytes = std::filesystem::file_size(WideToNarrow(doc.UndoStepPath(doc.m_undoIndex)));
    state.counters["step_bytes"] = static_cast<double>(stepBytes);
    // A full ring holds kUndoCapacity + 1 steps, each counted at this step's size.
    state.counters["full_ring_MiB"] = static_cast<double>(stepBytes) * (kUndoCapacity + 1) / (1024.0 * 1024.0);
}

void BM_LoadMapOfAStep(benchmark::State& state)
{
    CScratchFolder folder("editor_bench_");
    CEditorDocument doc;
    BuildLargeMap(doc);
    doc.InitUndoRing();
    const std::wstring step = doc.UndoStepPath(0);
    for (auto _ : state)
    {
        // Each load replaces the document's map, so the counters below report what the last load
        // left.
        if (!doc.LoadMap(step))
        {
            state.SkipWithError("the step did not load");
            break;
        }
    }
    state.counters["blocks"] = static_cast<double>(doc.m_blocks.size());
    state.counters["entities"] = static_cast<double>(doc.m_entities.size());
}
} // namespace

BENCHMARK(BM_PushUndoOnAFullRing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapOfAStep)->Unit(benchmark::kMillisecond);
