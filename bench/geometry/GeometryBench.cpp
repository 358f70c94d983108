// Hot paths of the lightmap baker (occlusion rays), the characters (penetration) and the lightmap
// atlas layout (packing).
#include "geometry/Polygon.h"
#include "geometry/PolygonContact.h"
#include "geometry/RectPacker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
// Convex polygons of 4 to 8 vertices in standard orientation, scattered over a level-sized area.
CPolygonList MakeLevel(int count, std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 4000.0f);
    std::uniform_real_distribution<float> size(10.0f, 120.0f);
    std::uniform_int_distribution<int> sides(4, 8);
    CPolygonList list;
    for (int i = 0; i < count; ++i)
    {
        // Halving y keeps the centres inside a 4000 x 2000 area, so the level is twice as wide as
        // it is tall.
        const CVec2 centre(pos(rng), pos(rng) * 0.5f);
        const float radius = size(rng);
        const int n = sides(rng);
        CPolygon poly;
        for (int k = 0; k < n; ++k)
        {
            // The vertices are spaced at equal angles on a circle of the drawn radius, giving a
            // regular polygon: n = 4 puts them at 0, 90, 180 and 270 degrees, a diamond whose
            // corners lie `radius` from the centre.
            const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
            poly.vertices.push_back(centre + CVec2(std::cos(a), std::sin(a)) * radius);
        }
        list.push_back(std::move(poly));
    }
    return list;
}

// Parallel arrays: from[i] and to[i] are the two ends of ray i.
struct SRays
{
    std::vector<CVec2> from;
    std::vector<CVec2> to;
};

// Short rays from texels toward a nearby light, as the baker casts them.
SRays MakeRays(int count, std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 4000.0f);
    std::uniform_real_distribution<float> offset(-300.0f, 300.0f);
    SRays rays;
    for (int i = 0; i < count; ++i)
    {
        const CVec2 a(pos(rng), pos(rng) * 0.5f);
        rays.from.push_back(a);
        // Each end is offset at most 300 on each axis, so a ray is at most about 424 long.
        rays.to.push_back(a + CVec2(offset(rng), offset(rng)));
    }
    return rays;
}

void BM_IsOccludedDirectional(benchmark::State& state)
{
    std::mt19937 rng(7);
    // Seed 7 is shared with BM_IsOccluded, and the level is drawn before the rays, so both
    // benchmarks see the same level and rays for the same argument. ComputeBoundingCircles takes
    // no random numbers, so the stream is unchanged.
    const CPolygonList level = MakeLevel(static_cast<int>(state.range(0)), rng);
    std::vector<SBoundingCircle> circles;
    // The circles are computed once before the loop, so their cost is not part of the timing.
    ComputeBoundingCircles(level, circles);
    const SRays rays = MakeRays(1024, rng);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(IsOccludedDirectional(level, circles, rays.from[i], rays.to[i]));
        // The mask wraps the index over the 1024 rays; it equals % 1024 only because 1024 is a
        // power of two.
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsOccludedDirectional)->Arg(100)->Arg(300)->Arg(600);

void BM_IsOccluded(benchmark::State& state)
{
    std::mt19937 rng(7);
    const CPolygonList level = MakeLevel(static_cast<int>(state.range(0)), rng);
    const SRays rays = MakeRays(1024, rng);
    size_t i = 0;
    for (auto _ : state)
    {
        // Same level and rays as the directional variant, without the bounding circles, for
        // comparison.
        benchmark::DoNotOptimize(IsOccluded(level, rays.from[i], rays.to[i]));
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsOccluded)->Arg(100)->Arg(300)->Arg(600);

void BM_PolygonPenetration(benchmark::State& state)
{
    std::mt19937 rng(11);
    const int sides = static_cast<int>(state.range(0));
    std::vector<std::vector<CVec2>> shapes;
    std::uniform_real_distribution<float> jitter(-8.0f, 8.0f);
    for (int s = 0; s < 64; ++s)
    {
        std::vector<CVec2> poly;
        // Centres lie within 8 of (20, 20) with radius 12, so every shape sits around the box
        // spanning x 10 to 22 and y 10 to 34.
        const CVec2 centre(20.0f + jitter(rng), 20.0f + jitter(rng));
        for (int k = 0; k < sides; ++k)
        {
            const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(sides);
            poly.push_back(centre + CVec2(std::cos(a), std::sin(a)) * 12.0f);
        }
        shapes.push_back(std::move(poly));
    }
    const CRect box(10.0f, 10.0f, 22.0f, 34.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        // Output parameter filled by PolygonPenetration; it is kept alive with DoNotOptimize
        // together with the result.
        CVec2 axis;
        benchmark::DoNotOptimize(PolygonPenetration(box, shapes[i].data(), sides, axis));
        benchmark::DoNotOptimize(axis);
        // Wraps over the 64 shapes; the mask is valid because 64 is a power of two.
        i = (i + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolygonPenetration)->DenseRange(4, 8, 1);

void BM_PackThousandRects(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> side(4, 40);
    // The sizes are drawn once, so every iteration packs the same 1000 rectangles. Each is at most
    // 40 x 40 = 1600 pixels, so 1000 of them total at most 1,600,000 pixels against 4,194,304 in
    // the atlas.
    std::vector<std::pair<int, int>> sizes(1000);
    for (auto& s : sizes)
        s = {side(rng), side(rng)};
    for (auto _ : state)
    {
        // A new packer each iteration starts from an empty atlas; its construction is inside the
        // timing.
        CRectPacker packer(2048, 2048);
        int placed = 0;
        for (const auto& [w, h] : sizes)
            placed += packer.InsertRoot(w, h) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(placed);
    }
    // Items are rectangles attempted, whether or not they were placed.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PackThousandRects);
} // namespace
