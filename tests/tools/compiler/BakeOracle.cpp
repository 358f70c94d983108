/*
 * Computes the reference lightmap atlas and light-vector image by visiting each light, each region
 * it reaches, each texel of the target rectangle and each supersample in a fixed nested order,
 * testing every sample against the full occluder list with no spatial index. Both images start at
 * the ambient fill; a named light then overwrites its own rectangle, while an unnamed light adds
 * onto the region's shared rectangle. One noise generator is drawn three times per supersample, so
 * the loop order fixes every noise value. A baker can match these bytes only by drawing the noise
 * in the same sequence. It reads the compiler's layout results and the global texel size, so
 * layout must have run first.
 */
#include "tests/tools/compiler/BakeOracle.h"

#include "tools/compiler/BakeNoise.h"

#include <algorithm>

#include <cmath>

namespace compiler_test
{
// Reads only the compiler; both images are reallocated to the atlas size, so whatever they held
// before is discarded.
void SerialBake(const CMapCompiler& c, CImageRGBA& atlas, CImageF4& vectors)
{
    // Every texel starts at the ambient colour and at a zero-weight light vector whose last
    // component is 255; texels that no light reaches keep exactly these values.
    atlas.Alloc(c.m_atlasWidth, c.m_atlasHeight);
    vectors.Alloc(c.m_atlasWidth, c.m_atlasHeight);
    const size_t texels = static_cast<size_t>(c.m_atlasWidth) * static_cast<size_t>(c.m_atlasHeight);
    std::fill_n(atlas.Data(), texels, c.m_ambientColour.ToARGB());
    std::fill_n(vectors.Data(), texels, CColorF(0.0f, 0.0f, 0.0f, 255.0f));

    // Solid occluders come first, then static ones; the bounding circles are computed for this
    // combined list and are used only by the directional shadow test.
    CPolygonList occluders = c.m_solidOccluders;
    occluders.insert(occluders.end(), c.m_staticOccluders.begin(), c.m_staticOccluders.end());
    std::vector<SBoundingCircle> circles;
    ComputeBoundingCircles(occluders, circles);

    CBakeNoise noise;
    const float t = g_LightmapTexelSize;
    const int s = c.m_supersamples;
    // h centres the supersample grid on the texel: with s = 3, h = 1, so the offsets are -1, 0 and
    // +1 times t / 3.
    const int h = (s - 1) / 2;
    // Each sample is divided by s * s before accumulating, so acc ends as the mean over the grid;
    // for s = 3 each sample weighs 1/9.
    const float ss = static_cast<float>(s * s);
    for (const SCompileLight& light : c.m_lights)
    {
        const CColorF colour = CColorF::FromARGB(light.colour);
        for (const SLightReach& reach : light.reached)
        {
            const SCompileRegion& region = c.m_regions[reach.region];
            // A named light writes into the rectangle laid out for this particular reach, while an
            // unnamed light shares the region's own rectangle with every other unnamed light.
            const CRectI target = light.named ? *reach.atlasRect : *region.atlasRect;
            const CRect& L = region.lightmapRect;
            for (int32_t y = target.y1; y < target.y2; ++y)
            {
                for (int32_t x = target.x1; x < target.x2; ++x)
                {
                    CColorF acc(0.0f, 0.0f, 0.0f, 0.0f);
                    for (int sy = 0; sy < s; ++sy)
                    {
                        for (int sx = 0; sx < s; ++sx)
                        {
                            // Example with t = 4 and s = 3: for x = target.x1 the texel centre is
                            // L.x1 + 2 and the three samples fall at L.x1 + 0.67, L.x1 + 2 and
                            // L.x1 + 3.33.
                            const CVec2 p(L.x1 + static_cast<float>(x - target.x1) * t + t / 2.0f +
                                              static_cast<float>(sx - h) * t / static_cast<float>(s),
                                          L.y1 + static_cast<float>(y - target.y1) * t + t / 2.0f +
                                              static_cast<float>(sy - h) * t / static_cast<float>(s));
                            // The three draws happen before the light kind is checked, so even
                            // fully dark samples advance the generator; skipping them would shift
                            // the noise of every later sample.
                            const float nr = static_cast<float>(noise.Next() % 256) / 255.0f;
                            const float ng = static_cast<float>(noise.Next() % 256) / 255.0f;
                            const float nb = static_cast<float>(noise.Next() % 256) / 255.0f;
                            float intensity = 0.0f;
                            if (light.kind == 1)
                            {
                                const CVec2 position(light.x, light.y);
                                // Linear falloff: with radius 120 a sample 60 away gets f = 0.5,
                                // and at or beyond the radius f is zero or negative, which leaves
                                // the sample dark.
                                const float f = (light.radius - (p - position).Length()) / light.radius;
                                if (f > 0.0f && !IsInsideGeometry(occluders, p))
                                {
                                    const int n = 9;
                                    // The light is a 9 by 9 grid of points at least 4 units apart,
                                    // centred on its position; intensity is the unoccluded
                                    // fraction times f, so 27 blocked rays give (1 - 27/81) * f.
                                    const float spacing = std::max(light.size / static_cast<float>(n), 4.0f);
                                    const int o = (n - 1) / 2;
                                    int count = 0;
                                    for (int i = 0; i < n; ++i)
                                    {
                                        for (int j = 0; j < n; ++j)
                                        {
                                            const CVec2 q(position.x + static_cast<float>(j - o) * spacing,
                                                          position.y + static_cast<float>(i - o) * spacing);
                                            count += IsOccluded(occluders, p, q) ? 1 : 0;
                                        }
                                    }
                                    intensity = (1.0f - static_cast<float>(count) / static_cast<float>(n * n)) * f;
                                }
                            }
                            else
                            {
                                const CVec2 d = CVec2(light.dirX, light.dirY).Normalized();
                                // The 3 by 3 grid sits about 92682 units back along the light
                                // direction, which makes the rays to p close to parallel; no
                                // radius applies, so an unblocked sample reaches full intensity.
                                const CVec2 base = p - d * (65536.0f / std::sin(3.14159265f / 4.0f));
                                if (!IsInsideGeometry(occluders, p))
                                {
                                    const int n = 3;
                                    const float spacing = std::max(light.size / static_cast<float>(n), 4.0f);
                                    const int o = (n - 1) / 2;
                                    int count = 0;
                                    for (int i = 0; i < n; ++i)
                                    {
                                        for (int j = 0; j < n; ++j)
                                        {
                                            const CVec2 q = base + CVec2(static_cast<float>(j - o) * spacing,
                                                                         static_cast<float>(i - o) * spacing);
                                            count += IsOccludedDirectional(occluders, circles, p, q) ? 1 : 0;
                                        }
                                    }
                                    intensity = 1.0f - static_cast<float>(count) / static_cast<float>(n * n);
                                }
                            }
                            CColorF sample = colour * intensity;
                            // The occlusion radius widens as the light weakens: it is 2 at full
                            // intensity and 6 at intensity 0.5. The result is scaled by 0.6 and
                            // then removes that share of each channel.
                            if (c.m_ambientOcclusion && intensity > 0.0f)
                            {
                                const float a =
                                    ComputeAmbientOcclusion(p, 9, 2.0f + 8.0f * (1.0f - intensity), occluders) * 0.6f;
                                sample.r -= sample.r * a;
                                sample.g -= sample.g * a;
                                sample.b -= sample.b * a;
                            }
                            // The noise removes at most 4 % of each channel independently; the
                            // alpha channel gets no noise.
                            sample.r -= sample.r * nr * 0.04f;
                            sample.g -= sample.g * ng * 0.04f;
                            sample.b -= sample.b * nb * 0.04f;
                            // The constructor order is alpha, red, green, blue, so acc.a collects
                            // colour alpha times intensity and later becomes the light-vector
                            // weight.
                            acc.Add(CColorF(sample.a / ss, sample.r / ss, sample.g / ss, sample.b / ss));
                        }
                    }
                    const CVec2 centre(L.x1 + static_cast<float>(x - target.x1) * t + t / 2.0f,
                                       L.y1 + static_cast<float>(y - target.y1) * t + t / 2.0f);
                    // A point light's vector points from the texel centre to the light, while a
                    // directional light's points against its direction scaled by radius. A fixed
                    // height of 80 is added before normalising.
                    float vx = light.kind == 1 ? light.x - centre.x : -light.dirX * light.radius;
                    float vy = light.kind == 1 ? light.y - centre.y : -light.dirY * light.radius;
                    float vz = 80.0f;
                    const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
                    vx /= length;
                    vy /= length;
                    vz /= length;
                    // The weight is floored at 1/255, so a texel inside the target rectangle never
                    // carries a zero weight, even when it is completely dark.
                    const float w = std::max(acc.a, 1.0f / 255.0f);
                    // A named light replaces the texel, dropping the ambient fill, so unlit texels
                    // in its rectangle become opaque black. An unnamed light adds onto the ambient
                    // fill and any earlier lights, and converting back to ARGB saturates the sum.
                    if (light.named)
                    {
                        *vectors.PixelAddress(x, y) = CColorF(w, w * vx, w * vy, w * vz);
                        *atlas.PixelAddress(x, y) = CColorF(1.0f, acc.r, acc.g, acc.b).ToARGB();
                    }
                    else
                    {
                        vectors.PixelAddress(x, y)->Add(CColorF(w, w * vx, w * vy, w * vz));
                        uint32_t& texel = *atlas.PixelAddress(x, y);
                        texel = (CColorF::FromARGB(texel) + CColorF(1.0f, acc.r, acc.g, acc.b)).ToARGB();
                    }
                }
            }
        }
    }
}
} // namespace compiler_test
