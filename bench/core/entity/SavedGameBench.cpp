// Loading saved games: a sound one of many entities, read and checked whole before it replaces the
// running set, and a small file whose content inflates far past the cap of a saved game, with the
// most memory the refusal holds at once.
#include "bench/support/AllocationCounter.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "platform/GzFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Save and Load both go through Transfer, so a record is always written and read in the same
// order, an int32 and then a string; CheckSavedRecord reads the same fields into locals and leaves
// every entity untouched.
class CBenchSavedEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Save(CSaveStream* stream) override { Transfer(stream, value, label); }

    void Load(CSaveStream* stream) override { Transfer(stream, value, label); }

    // Reads one record into throwaway values and answers only with the stream's failure state, so
    // a short or corrupt record yields false without changing any loaded entity.
    static bool CheckSavedRecord(CSaveStream* stream)
    {
        int32_t savedValue = 0;
        std::string savedLabel;
        Transfer(stream, savedValue, savedLabel);
        return !stream->HasFailed();
    }

    int32_t value = 0;
    std::string label = "a saved entity";

private:
    // This order is the record's layout: reordering these two calls changes both the written file
    // and what Load and CheckSavedRecord expect.
    static void Transfer(CSaveStream* stream, int32_t& savedValue, std::string& savedLabel)
    {
        TransferI32(stream, savedValue);
        TransferString(stream, savedLabel);
    }
};

REGISTER_ENTITY_TYPE(CBenchSavedEntity, "bench_saved_entity")

std::wstring BenchFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).wstring();
}

void BM_LoadSavedGame(benchmark::State& state)
{
    CEntityManager manager;
    // Entities are made with no parameter map, so each one saves its default value and label.
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        manager.Create("bench_saved_entity", nullptr);
    }
    const std::wstring path = BenchFile("bench_saved_game.gsf");
    // The file is written once, outside the timed loop; every iteration loads that same file into
    // the manager that wrote it.
    if (!manager.SaveState(path))
    {
        state.SkipWithError("the saved game was not written");
        return;
    }
    for (auto _ : state)
    {
        if (!manager.LoadState(path))
        {
            state.SkipWithError("the saved game was refused");
            break;
        }
    }
    // Each iteration loads range(0) entities, so items per second counts entities loaded.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(std::filesystem::path(path));
}

// A file of well under a megabyte whose content is 600 MB of zeros: refused as too large.
void BM_RefuseOversizedSavedGame(benchmark::State& state)
{
    const std::wstring path = BenchFile("bench_oversized.gsf");
    {
        plat::CGzFile file;
        // 600 writes of this 1 MiB buffer of zeros give 600 MiB of content, which compresses to a
        // tiny file.
        const std::vector<uint8_t> zeros(1 << 20, 0);
        // The gzip mode "wb9" writes at the highest zlib compression level; the loop below stops
        // at the first failed write.
        bool written = file.Open(path, "wb9");
        for (int i = 0; i < 600 && written; ++i)
        {
            written = file.Write(zeros.data(), zeros.size());
        }
        // Close is checked too, because buffered compressed data is only written out when the file
        // closes.
        if (!file.Close() || !written)
        {
            state.SkipWithError("the file was not written");
            return;
        }
    }
    CEntityManager manager;
    uint64_t peak = 0;
    for (auto _ : state)
    {
        // The live bytes before the load, together with a reset peak, give the extra memory held
        // at once while the load is refused; the largest of the iterations is kept.
        const uint64_t before = bench_support::LiveBytes();
        bench_support::ResetPeakBytes();
        if (manager.LoadState(path))
        {
            state.SkipWithError("the oversized saved game was loaded");
            break;
        }
        peak = std::max(peak, bench_support::PeakBytes() - before);
    }
    // The compressed size on disk is reported beside the peak, to set the small file against the
    // memory its refusal needed.
    state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(std::filesystem::path(path))) / 1024.0;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    std::filesystem::remove(std::filesystem::path(path));
}
} // namespace

BENCHMARK(BM_LoadSavedGame)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOversizedSavedGame)->Unit(benchmark::kMillisecond)->Iterations(3);
