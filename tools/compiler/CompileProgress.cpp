// The compile's progress record and how its stages add up to one bar.
#include "tools/compiler/CompileProgress.h"

#include <algorithm>

#include <cmath>

namespace
{
// Share of the whole bar at the start of each stage (Done is the end); the bake dominates real maps.
constexpr float kStageStart[] = {0.0f, 0.04f, 0.20f, 0.22f, 0.95f, 1.0f};
} // namespace

const wchar_t* CompileStageName(ECompileStage stage)
{
    switch (stage)
    {
    case ECompileStage::Gather:
        return L"Gathering blocks";
    case ECompileStage::Clip:
        return L"Clipping regions";
    case ECompileStage::Layout:
        return L"Laying out the lightmap";
    case ECompileStage::Bake:
        return L"Baking the lightmap";
    case ECompileStage::Write:
        return L"Writing the map";
    case ECompileStage::Done:
        return L"Done";
    }
    return L"";
}

void SCompileProgress::Begin(ECompileStage next, uint64_t work)
{
    // The total before the stage, so that a reader never sees the new stage with the old counts.
    done.store(0, std::memory_order_relaxed);
    total.store(work, std::memory_order_relaxed);
    stage.store(static_cast<int>(next), std::memory_order_release);
}

float SCompileProgress::Fraction() const
{
    const int index = std::clamp(stage.load(std::memory_order_acquire), 0, static_cast<int>(ECompileStage::Done));
    if (index == static_cast<int>(ECompileStage::Done))
    {
        return 1.0f;
    }
    const uint64_t work = total.load(std::memory_order_relaxed);
    const uint64_t count = std::min(done.load(std::memory_order_relaxed), work);
    const float within = work > 0 ? static_cast<float>(static_cast<double>(count) / static_cast<double>(work)) : 0.0f;
    return kStageStart[index] + (kStageStart[index + 1] - kStageStart[index]) * within;
}

int SCompileProgress::Percent() const
{
    return static_cast<int>(std::floor(Fraction() * 100.0f));
}
