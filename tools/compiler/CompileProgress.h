#pragma once
// How far a compile has come: the stage and the work done of it, written by the compile's threads and
// read by whoever shows it (the editor's progress panel, the command-line compiler).

#include <atomic>
#include <cstdint>
#include <string>

enum class ECompileStage : int
{
    Gather = 0,
    Clip,
    Layout,
    Bake,
    Write,
    Done,
};

/// The stage as the progress panel names it.
const wchar_t* CompileStageName(ECompileStage stage);

/// Written with atomics, so a reader on another thread sees a consistent enough picture: a stage, then
/// work done of a total within it.
struct SCompileProgress
{
    std::atomic<int> stage{static_cast<int>(ECompileStage::Gather)};
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};

    /// Enters a stage with its amount of work (0: nothing to count).
    void Begin(ECompileStage next, uint64_t work);

    /// Counts work done in the current stage.
    void Advance(uint64_t count) { done.fetch_add(count, std::memory_order_relaxed); }

    ECompileStage Stage() const { return static_cast<ECompileStage>(stage.load(std::memory_order_acquire)); }

    /// The whole compile's share done, 0 to 1: each stage weighs what it usually costs (the bake most).
    float Fraction() const;
    /// Fraction as a whole percentage, 0 to 100.
    int Percent() const;
};
