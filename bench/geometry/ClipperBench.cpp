// Our polygon clipper against a peer library (Clipper 6) on the same seeded pairs of level-block-sized
// polygons, for intersection and difference. Run optimised; the counters give the time per clip of
// each and the ratio ours / peer.
#include "geometry/PolygonClipper.h"

#include <benchmark/benchmark.h>
#include <clipper.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

namespace
{
constexpr int kPairs = 256;
constexpr double kScale = 1000.0; // the peer works on integers: thousandths of a pixel

struct SPairSet
{
    std::vector<CPolygon> a;
    std::vector<CPolygon> b;
    std::vector<ClipperLib::Path> peerA;
    std::vector<ClipperLib::Path> peerB;
};

// Star-shaped (convex when the radius is fixed) polygons of n vertices in standard orientation.
CPolygon MakePolygon(std::mt19937& rng, CVec2 centre, float size, int n, bool convex)
{
    std::uniform_real_distribution<float> jitter(0.0f, 0.45f);
    std::uniform_real_distribution<float> radius(0.35f, 1.0f);
    CPolygon p;
    for (int k = 0; k < n; ++k)
    {
        const float angle = (static_cast<float>(k) + jitter(rng)) * 6.2831853f / static_cast<float>(n);
        const float r = convex ? size : size * radius(rng);
        p.vertices.push_back(centre + CVec2(std::cos(angle), std::sin(angle)) * r);
    }
    return p;
}

ClipperLib::Path ToPeer(const CPolygon& p)
{
    ClipperLib::Path path;
    for (const CVec2& v : p.vertices)
        path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(v.x * kScale)),
                          static_cast<ClipperLib::cInt>(std::llround(v.y * kScale)));
    return path;
}

const SPairSet& Pairs(int vertices, bool convex)
{
    static std::map<std::pair<int, bool>, SPairSet> sets;
    SPairSet& set = sets[{vertices, convex}];
    if (set.a.empty())
    {
        std::mt19937 rng(static_cast<uint32_t>(vertices * 2 + (convex ? 1 : 0)));
        std::uniform_real_distribution<float> pos(0.0f, 64.0f);
        for (int i = 0; i < kPairs; ++i)
        {
            // A block and a region square-sized polygon that overlap most of the time.
            set.a.push_back(MakePolygon(rng, {pos(rng), pos(rng)}, 48.0f, vertices, convex));
            set.b.push_back(MakePolygon(rng, {pos(rng), pos(rng)}, 40.0f, vertices, convex));
            set.peerA.push_back(ToPeer(set.a.back()));
            set.peerB.push_back(ToPeer(set.b.back()));
        }
    }
    return set;
}

// One clip of pair i by each library, timed back to back so that both see the same machine load.
template <bool kDifference>
void BM_Clip(benchmark::State& state)
{
    const SPairSet& set = Pairs(static_cast<int>(state.range(0)), state.range(1) != 0);
    using Clock = std::chrono::steady_clock;
    CPolygonClipper ours;
    CPolygonList ourOut;
    ClipperLib::Clipper peer;
    ClipperLib::Paths peerOut;
    Clock::duration ourTime{};
    Clock::duration peerTime{};
    size_t i = 0;
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        ours.Build(set.a[i], set.b[i]);
        if constexpr (kDifference)
            ours.TraceDifference(ourOut);
        else
            ours.TraceIntersection(ourOut);
        benchmark::DoNotOptimize(ourOut.data());
        const Clock::time_point t1 = Clock::now();
        peer.Clear();
        peer.AddPath(set.peerA[i], ClipperLib::ptSubject, true);
        peer.AddPath(set.peerB[i], ClipperLib::ptClip, true);
        peer.Execute(kDifference ? ClipperLib::ctDifference : ClipperLib::ctIntersection, peerOut,
                     ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(peerOut.data());
        const Clock::time_point t2 = Clock::now();
        ourTime += t1 - t0;
        peerTime += t2 - t1;
        i = (i + 1) % kPairs;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double ourNs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(ourTime).count());
    const double peerNs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(peerTime).count());
    state.counters["ours_ns"] = ourNs / iterations;
    state.counters["peer_ns"] = peerNs / iterations;
    state.counters["ratio"] = peerNs > 0.0 ? ourNs / peerNs : 0.0;
}

// Each library alone, for a second view without the other's code in the caches.
template <bool kDifference>
void BM_Ours(benchmark::State& state)
{
    const SPairSet& set = Pairs(static_cast<int>(state.range(0)), state.range(1) != 0);
    CPolygonClipper clipper;
    CPolygonList out;
    size_t i = 0;
    for (auto _ : state)
    {
        clipper.Build(set.a[i], set.b[i]);
        if constexpr (kDifference)
            clipper.TraceDifference(out);
        else
            clipper.TraceIntersection(out);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kPairs;
    }
}

template <bool kDifference>
void BM_Peer(benchmark::State& state)
{
    const SPairSet& set = Pairs(static_cast<int>(state.range(0)), state.range(1) != 0);
    ClipperLib::Clipper clipper;
    ClipperLib::Paths out;
    size_t i = 0;
    for (auto _ : state)
    {
        clipper.Clear();
        clipper.AddPath(set.peerA[i], ClipperLib::ptSubject, true);
        clipper.AddPath(set.peerB[i], ClipperLib::ptClip, true);
        clipper.Execute(kDifference ? ClipperLib::ctDifference : ClipperLib::ctIntersection, out,
                        ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kPairs;
    }
}

// Arguments: vertices per polygon, convex (1) or concave (0).
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int convex : {1, 0})
        for (int n : {4, 8, 16, 32})
            b->Args({n, convex});
}

BENCHMARK_TEMPLATE(BM_Clip, false)->Name("Intersection")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Clip, true)->Name("Difference")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Ours, false)->Name("Alone/Intersection/ours")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Peer, false)->Name("Alone/Intersection/peer")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Ours, true)->Name("Alone/Difference/ours")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Peer, true)->Name("Alone/Difference/peer")->Apply(Sizes);
} // namespace
