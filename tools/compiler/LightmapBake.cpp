// Lightmap baking: every texel of a region's rectangle gets the ambient colour plus each unnamed light
// that reaches the region, every texel of a named light's rectangle that light alone, each with
// falloff, soft shadows, ambient occlusion and a little noise; beside the colours, the weighted
// direction towards the lights.
//
// The work is cut into rows of one target and shared by a pool of threads. A region's row takes its
// unnamed lights in context order, so each texel sees the same sums and roundings as in a serial
// bake; the noise of every sample is the draw a serial bake gives it. Any thread count therefore
// writes the same bytes.
#include "core/app/Log.h"
#include "geometry/ScalarMath.h"
#include "tools/compiler/BakeNoise.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/compiler/OccluderIndex.h"

#include <algorithm>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// Distance to the far end of a directional light's shadow rays.
const float kDirectionalReach = 65536.0f / std::sin(kPi / 4.0f);
constexpr int kLogEvery = 32;

// One (light, reached region) pair: the atlas texels it fills and the world rectangle they cover.
struct STarget
{
    size_t light = 0;
    CRectI texels; ///< the light's own rectangle (named) or the region's
    CRect world;   ///< the region's lightmap rectangle
    size_t region = 0;
    uint64_t firstSample = 0; ///< position of its first sample in the serial order
    std::atomic<int32_t> rowsLeft{0};
};

// A unit of work: one row, of a named light's target or of a region through its unnamed lights.
struct SChunk
{
    bool named = false;
    size_t target = 0; ///< named: the target; region: the region's first target in its list
    size_t region = 0;
    int32_t row = 0; ///< from the rectangle's top
};

class CLightmapBaker
{
public:
    CLightmapBaker(CMapCompiler& compiler, const CPolygonList& occluders, const std::vector<SBoundingCircle>& circles)
        : m_c(compiler), m_index(occluders, circles)
    {
    }

    void Run();

private:
    void PlanWork();
    void Work();
    void BakeRow(const STarget& target, int32_t row, bool named, COccluderIndex::CScratch& scratch);
    float PointIntensity(const SCompileLight& light, const CVec2& p, COccluderIndex::CScratch& scratch) const;
    float DirectionalIntensity(const SCompileLight& light, const CVec2& p, COccluderIndex::CScratch& scratch) const;
    void Finish(size_t target, int32_t rows);
    void LogInTargetOrder();

    CMapCompiler& m_c;
    COccluderIndex m_index;
    std::vector<std::unique_ptr<STarget>> m_targets;
    std::vector<std::vector<size_t>> m_regionTargets; ///< per region: its unnamed lights' targets, in light order
    std::vector<SChunk> m_chunks;
    std::atomic<size_t> m_nextChunk{0};
    std::mutex m_mutex;
    std::condition_variable m_targetDone;
};
} // namespace

void CLightmapBaker::PlanWork()
{
    const int ss = m_c.m_supersamples * m_c.m_supersamples;
    uint64_t sample = 0;
    m_regionTargets.assign(m_c.m_regions.size(), {});
    for (size_t l = 0; l < m_c.m_lights.size(); ++l)
    {
        const SCompileLight& light = m_c.m_lights[l];
        for (const SLightReach& reach : light.reached)
        {
            const SCompileRegion& region = m_c.m_regions[reach.region];
            const std::optional<CRectI>& place = light.named ? reach.atlasRect : region.atlasRect;
            if (!place)
            {
                continue;
            }
            auto target = std::make_unique<STarget>();
            target->light = l;
            target->texels = *place;
            target->world = region.lightmapRect;
            target->region = reach.region;
            target->firstSample = sample;
            target->rowsLeft = place->Height();
            sample += static_cast<uint64_t>(place->Width()) * static_cast<uint64_t>(place->Height()) *
                      static_cast<uint64_t>(ss);
            if (!light.named)
            {
                m_regionTargets[reach.region].push_back(m_targets.size());
            }
            m_targets.push_back(std::move(target));
        }
    }
    // Rows roughly in target order, so the log in target order follows the work closely.
    std::vector<bool> regionPlanned(m_c.m_regions.size(), false);
    uint64_t texels = 0;
    for (size_t t = 0; t < m_targets.size(); ++t)
    {
        const STarget& target = *m_targets[t];
        const bool named = m_c.m_lights[target.light].named;
        texels += static_cast<uint64_t>(target.texels.Width()) * static_cast<uint64_t>(target.texels.Height());
        if (!named && regionPlanned[target.region])
        {
            continue;
        }
        regionPlanned[target.region] = regionPlanned[target.region] || !named;
        for (int32_t row = 0; row < target.texels.Height(); ++row)
        {
            m_chunks.push_back({named, t, target.region, row});
        }
    }
    if (m_c.m_progress)
    {
        m_c.m_progress->Begin(ECompileStage::Bake, texels);
    }
}

float CLightmapBaker::PointIntensity(const SCompileLight& light, const CVec2& p,
                                     COccluderIndex::CScratch& scratch) const
{
    const CVec2 position(light.x, light.y);
    const float f = (light.radius - (p - position).Length()) / light.radius;
    if (f <= 0.0f)
    {
        return 0.0f;
    }
    const int n = m_c.m_pointShadowGrid;
    const float spacing = std::max(light.size / static_cast<float>(n), 4.0f);
    const int o = (n - 1) / 2;
    // Every shadow ray runs between p and the light's sample square: ask only what lies there.
    const float reach = static_cast<float>(o) * spacing + 1.0f;
    m_index.Collect(CRect(std::min(p.x, position.x - reach) - 1.0f, std::min(p.y, position.y - reach) - 1.0f,
                          std::max(p.x, position.x + reach) + 1.0f, std::max(p.y, position.y + reach) + 1.0f),
                    scratch);
    if (m_index.IsInsideCollected(p, scratch))
    {
        return 0.0f;
    }
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            const CVec2 q(position.x + static_cast<float>(j - o) * spacing,
                          position.y + static_cast<float>(i - o) * spacing);
            if (m_index.IsOccludedCollected(p, q, scratch))
            {
                ++count;
            }
        }
    }
    return (1.0f - static_cast<float>(count) / static_cast<float>(n * n)) * f;
}

float CLightmapBaker::DirectionalIntensity(const SCompileLight& light, const CVec2& p,
                                           COccluderIndex::CScratch& scratch) const
{
    const CVec2 direction = CVec2(light.dirX, light.dirY).Normalized();
    const CVec2 base = p - direction * kDirectionalReach;
    if (m_index.IsInside(p))
    {
        return 0.0f;
    }
    const int n = m_c.m_directionalShadowGrid;
    const float spacing = std::max(light.size / static_cast<float>(n), 4.0f);
    const int o = (n - 1) / 2;
    // The rays fan out from p to the far sample square: ask only what lies near the fan.
    const float reach = static_cast<float>(o) * spacing;
    const CVec2 corners[4] = {base + CVec2(-reach, -reach), base + CVec2(reach, -reach), base + CVec2(reach, reach),
                              base + CVec2(-reach, reach)};
    m_index.CollectFan(p, corners, 4, scratch);
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            const CVec2 q = base + CVec2(static_cast<float>(j - o) * spacing, static_cast<float>(i - o) * spacing);
            if (m_index.IsOccludedDirectionalCollected(p, q, scratch))
            {
                ++count;
            }
        }
    }
    return 1.0f - static_cast<float>(count) / static_cast<float>(n * n);
}

void CLightmapBaker::BakeRow(const STarget& target, int32_t row, bool named, COccluderIndex::CScratch& scratch)
{
    const SCompileLight& light = m_c.m_lights[target.light];
    const CColorF colour = CColorF::FromARGB(light.colour);
    const float t = g_LightmapTexelSize;
    const int s = m_c.m_supersamples;
    const int h = (s - 1) / 2;
    const float ss = static_cast<float>(s * s);
    const CRectI& box = target.texels;
    const CRect& world = target.world;
    const int32_t y = box.y1 + row;
    CBakeNoise noise;
    noise.Skip(3 * (target.firstSample +
                    static_cast<uint64_t>(row) * static_cast<uint64_t>(box.Width()) * static_cast<uint64_t>(s * s)));
    for (int32_t x = box.x1; x < box.x2; ++x)
    {
        CColorF acc(0.0f, 0.0f, 0.0f, 0.0f);
        for (int sy = 0; sy < s; ++sy)
        {
            for (int sx = 0; sx < s; ++sx)
            {
                const CVec2 p(world.x1 + static_cast<float>(x - box.x1) * t + t / 2.0f +
                                  static_cast<float>(sx - h) * t / static_cast<float>(s),
                              world.y1 + static_cast<float>(y - box.y1) * t + t / 2.0f +
                                  static_cast<float>(sy - h) * t / static_cast<float>(s));
                const float nr = static_cast<float>(noise.Next() % 256) / 255.0f;
                const float ng = static_cast<float>(noise.Next() % 256) / 255.0f;
                const float nb = static_cast<float>(noise.Next() % 256) / 255.0f;
                const float intensity =
                    light.kind == 1 ? PointIntensity(light, p, scratch) : DirectionalIntensity(light, p, scratch);
                CColorF c = colour * intensity;
                if (m_c.m_ambientOcclusion && intensity > 0.0f)
                {
                    const float spacing = m_c.m_occlusionBaseSpacing + m_c.m_occlusionSpacingScale * (1.0f - intensity);
                    const float half = static_cast<float>(m_c.m_occlusionGrid - 1) / 2.0f * spacing + 1.0f;
                    m_index.Collect(CRect(p.x - half, p.y - half, p.x + half, p.y + half), scratch);
                    const float a = m_index.AmbientOcclusionCollected(p, m_c.m_occlusionGrid, spacing, scratch) *
                                    m_c.m_occlusionStrength;
                    c.r -= c.r * a;
                    c.g -= c.g * a;
                    c.b -= c.b * a;
                }
                c.r -= c.r * nr * m_c.m_noiseAmount;
                c.g -= c.g * ng * m_c.m_noiseAmount;
                c.b -= c.b * nb * m_c.m_noiseAmount;
                acc.Add(CColorF(c.a / ss, c.r / ss, c.g / ss, c.b / ss));
            }
        }
        const CVec2 centre(world.x1 + static_cast<float>(x - box.x1) * t + t / 2.0f,
                           world.y1 + static_cast<float>(y - box.y1) * t + t / 2.0f);
        float vx = light.kind == 1 ? light.x - centre.x : -light.dirX * light.radius;
        float vy = light.kind == 1 ? light.y - centre.y : -light.dirY * light.radius;
        float vz = m_c.m_lightHeight;
        const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
        if (length > 0.0f)
        {
            vx /= length;
            vy /= length;
            vz /= length;
        }
        const float w = std::max(acc.a, 1.0f / 255.0f);
        const CColorF vector(w, w * vx, w * vy, w * vz);
        CColorF* lightVector = m_c.m_lightVectors.PixelAddress(x, y);
        uint32_t* texel = m_c.m_atlas.PixelAddress(x, y);
        if (named)
        {
            *lightVector = vector;
            *texel = CColorF(1.0f, acc.r, acc.g, acc.b).ToARGB();
        }
        else
        {
            lightVector->Add(vector);
            *texel = (CColorF::FromARGB(*texel) + CColorF(1.0f, acc.r, acc.g, acc.b)).ToARGB();
        }
    }
}

void CLightmapBaker::Finish(size_t target, int32_t rows)
{
    if (m_targets[target]->rowsLeft.fetch_sub(rows, std::memory_order_acq_rel) == rows)
    {
        // Taking the lock orders the notification after the waiter's check.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_targetDone.notify_all();
    }
}

void CLightmapBaker::Work()
{
    COccluderIndex::CScratch scratch;
    for (;;)
    {
        const size_t index = m_nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (index >= m_chunks.size())
        {
            return;
        }
        const SChunk& chunk = m_chunks[index];
        if (chunk.named)
        {
            const STarget& target = *m_targets[chunk.target];
            BakeRow(target, chunk.row, true, scratch);
            Finish(chunk.target, 1);
            if (m_c.m_progress)
            {
                m_c.m_progress->Advance(static_cast<uint64_t>(target.texels.Width()));
            }
            continue;
        }
        for (size_t t : m_regionTargets[chunk.region])
        {
            const STarget& target = *m_targets[t];
            BakeRow(target, chunk.row, false, scratch);
            Finish(t, 1);
            if (m_c.m_progress)
            {
                m_c.m_progress->Advance(static_cast<uint64_t>(target.texels.Width()));
            }
        }
    }
}

void CLightmapBaker::LogInTargetOrder()
{
    for (const auto& target : m_targets)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_targetDone.wait(lock, [&] { return target->rowsLeft.load(std::memory_order_acquire) == 0; });
        }
        const int32_t width = target->texels.Width();
        const int32_t height = target->texels.Height();
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; x += kLogEvery)
            {
                LogPrintf("LM: Pixel [%d,%d] of [%d,%d]\n", x, y, width, height);
            }
        }
    }
}

void CLightmapBaker::Run()
{
    PlanWork();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads =
        std::min(static_cast<size_t>(m_c.m_threads > 0 ? static_cast<unsigned>(m_c.m_threads) : cores),
                 std::max<size_t>(1, m_chunks.size()));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (size_t i = 0; i < threads; ++i)
    {
        pool.emplace_back([this] { Work(); });
    }
    LogInTargetOrder();
    for (std::thread& thread : pool)
    {
        thread.join();
    }
}

void CMapCompiler::BakeLightmaps()
{
    ReportStage(ECompileStage::Bake, 0);
    if (m_atlasWidth <= 0 || m_atlasHeight <= 0)
    {
        return;
    }
    m_atlas.Alloc(m_atlasWidth, m_atlasHeight);
    m_lightVectors.Alloc(m_atlasWidth, m_atlasHeight);
    const size_t texels = static_cast<size_t>(m_atlasWidth) * static_cast<size_t>(m_atlasHeight);
    std::fill_n(m_atlas.Data(), texels, m_ambientColour.ToARGB());
    std::fill_n(m_lightVectors.Data(), texels, CColorF(0.0f, 0.0f, 0.0f, 255.0f));

    // Every Solid free block whole, once, and the static occluders: the same for every light.
    CPolygonList occluders = m_solidOccluders;
    occluders.insert(occluders.end(), m_staticOccluders.begin(), m_staticOccluders.end());
    std::vector<SBoundingCircle> circles;
    ComputeBoundingCircles(occluders, circles);
    CLightmapBaker baker(*this, occluders, circles);
    baker.Run();
}
