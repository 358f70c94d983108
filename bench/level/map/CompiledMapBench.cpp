// Compiled maps at their largest: a 2048 x 2048 lightmap pair and 20,000 triangles, read, written,
// and gunzipped raw (the floor under any reader of the same file) in one run. Goal: the read takes
// at most three times the raw gunzip. Run from an optimised build.
#include "level/map/CompiledMap.h"
#include "platform/GzFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// One atlas side for both lightmaps.
constexpr int kAtlasSide = 2048;
constexpr int kTriangles = 20000;
// 20,000 / 200 = 100 surfaces.
constexpr int kTrianglesPerSurface = 200;

// A lightmap pair that compresses like a baked one: smooth light falling off around a few hundred
// lamps, a little noise, the light-vector image following the light.
void FillLightmaps(SMapData& map)
{
    map.lightmap.Alloc(kAtlasSide, kAtlasSide);
    map.lightmap2.Alloc(kAtlasSide, kAtlasSide);
    uint32_t noise = 12345;
    for (int y = 0; y < kAtlasSide; ++y)
    {
        for (int x = 0; x < kAtlasSide; ++x)
        {
            // The pattern repeats every 128 pixels, one lamp per tile: 2048 / 128 = 16 tiles a
            // side, 256 lamps in all.
            const float lx = static_cast<float>(x % 128) - 64.0f;
            const float ly = static_cast<float>(y % 128) - 64.0f;
            // Light falls from 1 at a tile's centre to 0 at 90 pixels. A tile corner is about 90.5
            // away, so it is just dark.
            const float light = std::max(0.0f, 1.0f - std::sqrt(lx * lx + ly * ly) / 90.0f);
            // A linear congruential step from a fixed start, so every run writes the same file.
            noise = noise * 1664525u + 1013904223u;
            // Three bits of the state give 0 to 7, so the jitter is at most 7/255, about 0.027.
            const float jitter = static_cast<float>((noise >> 24) & 7) / 255.0f;
            const CColorF colour(1.0f, 0.15f + 0.8f * light + jitter, 0.15f + 0.7f * light + jitter,
                                 0.2f + 0.5f * light + jitter);
            *map.lightmap.PixelAddress(x, y) = colour.ToARGB();
            // The second image stores (−lx, −ly, 80) divided by this length, a unit direction
            // toward a point 80 above the tile centre, each component scaled by light.
            const float length = std::sqrt(lx * lx + ly * ly + 80.0f * 80.0f);
            *map.lightmap2.PixelAddress(x, y) =
                CColorF(light, -light * lx / length, -light * ly / length, light * 80.0f / length);
        }
    }
    // The last 2 x 2 pixels of the atlas.
    map.ambientRect = CRectI(kAtlasSide - 2, kAtlasSide - 2, kAtlasSide, kAtlasSide);
    map.viewpointHeight = 80.0f;
}

SMapData LargeMap()
{
    SMapData map;
    FillLightmaps(map);
    const int regions = 64;
    for (int r = 0; r < regions; ++r)
    {
        SMapRenderBlock block;
        block.region = static_cast<uint32_t>(r);
        // The regions form an 8 x 8 grid of 700-unit cells; r = 9 gives column 1, row 1, spanning
        // (700, 700) to (1400, 1400).
        block.rect = CRect(700.0f * (r % 8), 700.0f * (r / 8), 700.0f * (r % 8 + 1), 700.0f * (r / 8 + 1));
        // Each region gets 180 x 180 texels at a 256 spacing; r = 9 gives (256, 256) to (436,
        // 436).
        block.lightmapRect.texRect = CRectI(256 * (r % 8), 256 * (r / 8), 256 * (r % 8) + 180, 256 * (r / 8) + 180);
        // The world rectangle starts 4 before the cell and ends 16 past it: 720 units wide.
        block.lightmapRect.worldRect =
            CRect(block.rect.x1 - 4, block.rect.y1 - 4, block.rect.x1 + 716, block.rect.y1 + 716);
        // Matches the block's own region, just set above.
        block.lightmapRect.region = block.region;
        map.renderBlocks.push_back(block);
    }
    // s % 64 over 100 surfaces gives regions 0 to 35 two surfaces each and regions 36 to 63 one.
    for (int s = 0; s < kTriangles / kTrianglesPerSurface; ++s)
    {
        SMapSurface surface;
        surface.region = static_cast<uint32_t>(s % regions);
        surface.texture1 = L"textures/level/brick.png";
        surface.texture2 = L"textures/level/brick_n.png";
        // Nothing is pushed into renderBlocks in this loop, so the reference stays valid.
        const CRect& cell = map.renderBlocks[surface.region].rect;
        for (int t = 0; t < kTrianglesPerSurface; ++t)
        {
            // The triangles form a 20 x 10 grid of 30 x 60 cells, 600 x 600 inside the 700 cell.
            const float x = cell.x1 + static_cast<float>(t % 20) * 30.0f;
            // The s % 7 shift of up to 6 separates two surfaces in the same region. The largest y
            // reached is 540 + 60 + 6 = 606.
            const float y = cell.y1 + static_cast<float>(t / 20) * 60.0f + static_cast<float>(s % 7);
            SMapTriangle triangle;
            triangle.corners = {CVec2(x, y), CVec2(x + 30, y), CVec2(x + 30, y + 60)};
            SMapTriangle uv;
            // Texture coordinates are world position / 128.
            uv.corners = {CVec2(x / 128, y / 128), CVec2((x + 30) / 128, y / 128),
                          CVec2((x + 30) / 128, (y + 60) / 128)};
            surface.triangles.push_back(triangle);
            surface.texTriangles.push_back(uv);
        }
        map.surfaces.push_back(std::move(surface));
    }
    return map;
}

class CMapFile
{
public:
    // The map is built and written once. The process aborts on failure, since every benchmark
    // depends on the file.
    CMapFile()
    {
        // The process id keeps concurrent runs in separate folders.
        m_folder = std::filesystem::temp_directory_path() / ("bench_map_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        m_path = (m_folder / "large.gcm").wstring();
        m_map = LargeMap();
        if (!WriteCompiledMap(m_path, m_map))
        {
            std::abort();
        }
    }

    // Runs at static destruction, after all benchmarks.
    ~CMapFile() { std::filesystem::remove_all(m_folder); }

    const std::wstring& Path() const { return m_path; }

    const SMapData& Map() const { return m_map; }

    std::wstring OutPath() const { return (m_folder / "out.gcm").wstring(); }

private:
    std::filesystem::path m_folder;
    std::wstring m_path;
    SMapData m_map;
};

CMapFile& File()
{
    // Built on the first call, before any benchmark's timed loop, and shared by all three.
    static CMapFile file;
    return file;
}

void BM_GunzipRaw(benchmark::State& state)
{
    const std::wstring& path = File().Path();
    const size_t chunk = 1 << 20;
    // Left uninitialised; Read fills it.
    std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    size_t total = 0;
    for (auto _ : state)
    {
        plat::CGzFile file;
        file.Open(path, "rb");
        // Reset each pass, so the counter reports one file's decompressed size.
        total = 0;
        int64_t got = 0;
        // Read ends the loop on 0 at the end of the file, and on any negative result.
        while ((got = file.Read(buffer.get(), chunk)) > 0)
        {
            total += static_cast<size_t>(got);
        }
        benchmark::DoNotOptimize(total);
    }
    // Uncompressed size in MiB, from the last pass.
    state.counters["MiB"] = static_cast<double>(total) / (1 << 20);
}

void BM_ReadCompiledMap(benchmark::State& state)
{
    const std::wstring& path = File().Path();
    for (auto _ : state)
    {
        // A fresh map each pass, so the allocation of both lightmaps is timed as part of the read.
        SMapData map;
        if (!ReadCompiledMap(path, map))
        {
            state.SkipWithError("the map was refused");
            break;
        }
        // Touching the last field read keeps the read from being optimised away.
        benchmark::DoNotOptimize(map.lightmap2.Data());
    }
}

void BM_WriteCompiledMap(benchmark::State& state)
{
    const SMapData& map = File().Map();
    // The writes go to a separate file, so the one the readers use is never changed.
    const std::wstring out = File().OutPath();
    for (auto _ : state)
    {
        if (!WriteCompiledMap(out, map))
        {
            state.SkipWithError("the map was not written");
            break;
        }
    }
}
} // namespace

BENCHMARK(BM_GunzipRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadCompiledMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Only three timed writes, to keep the run short.
BENCHMARK(BM_WriteCompiledMap)->Unit(benchmark::kMillisecond)->Iterations(3);
