// Block shape operations, texture coordinates and the physics polygon rule.
#include "tools/editor/EditorBlock.h"

#include "core/app/Log.h"
#include "core/render/Renderer.h"

#include <algorithm>

#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// Rejects NaN, both infinities and 0, which would make TexCoordAt divide by zero or produce NaN; a
// negative scale passes.
bool IsUsableScale(float scale)
{
    return std::isfinite(scale) && scale != 0.0f;
}

CRect BoundsOf(const CVec2* points, uint32_t count)
{
    if (count == 0)
    {
        return {};
    }
    // Seeding with the first point keeps the origin out of the box: (5, 5) and (7, 9) give (5, 5,
    // 7, 9), not (0, 0, 7, 9).
    CRect bounds(points[0].x, points[0].y, points[0].x, points[0].y);
    for (uint32_t i = 1; i < count; ++i)
    {
        bounds.x1 = std::min(bounds.x1, points[i].x);
        bounds.y1 = std::min(bounds.y1, points[i].y);
        bounds.x2 = std::max(bounds.x2, points[i].x);
        bounds.y2 = std::max(bounds.y2, points[i].y);
    }
    return bounds;
}

CVec2 TurnAbout(const CVec2& point, float angle, const CVec2& centre)
{
    // Works in polar form around centre: turning (2, 0) by pi/2 about (0, 0) gives about (0, 2); a
    // point on the centre has radius 0 and stays where it is.
    const CVec2 d = point - centre;
    const float r = d.Length();
    const float a = std::atan2(d.y, d.x) + angle;
    return centre + CVec2(r * std::cos(a), r * std::sin(a));
}

float Cross(const CVec2& a, const CVec2& b)
{
    return a.x * b.y - a.y * b.x;
}
} // namespace

SEditorBlock::SEditorBlock() = default;

SEditorBlock::~SEditorBlock()
{
    Release();
}

void SEditorBlock::Release()
{
    textures.Release();
    material.clear();
}

CVec2 SEditorBlock::Centroid() const
{
    if (vertexCount == 0)
    {
        return {};
    }
    // The plain vertex mean, not the area centroid that IsPhysicsPolygonValid computes; for a
    // square both are its middle, but extra vertices on one side pull the mean towards them.
    CVec2 sum;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        sum += vertices[i];
    }
    return sum / static_cast<float>(vertexCount);
}

void SEditorBlock::MoveCentroidTo(const CVec2& point)
{
    const CVec2 offset = point - Centroid();
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        vertices[i] += offset;
    }
}

void SEditorBlock::StoreRelativeShape()
{
    const CVec2 centre = Centroid();
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        savedShape[i] = vertices[i] - centre;
    }
}

void SEditorBlock::SaveShape()
{
    std::copy_n(vertices, vertexCount, savedShape);
}

void SEditorBlock::RestoreShape()
{
    std::copy_n(savedShape, vertexCount, vertices);
}

void SEditorBlock::RotateFromSaved(float angle, const CVec2& centre)
{
    // Each call starts again from savedShape, so during a drag the angle is the whole turn since
    // the save and rounding does not accumulate, unlike Rotate.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        vertices[i] = TurnAbout(savedShape[i], angle, centre);
    }
}

void SEditorBlock::Rotate(float angle, const CVec2& centre)
{
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        vertices[i] = TurnAbout(vertices[i], angle, centre);
    }
}

void SEditorBlock::ScaleSavedToRect(const CVec2& p, const CVec2& q)
{
    const CRect saved = GetSavedBounds();
    // A shape without extent on an axis cannot be stretched along it: that axis keeps its size.
    const float fx = saved.Width() != 0.0f ? (q.x - p.x) / saved.Width() : 1.0f;
    const float fy = saved.Height() != 0.0f ? (q.y - p.y) / saved.Height() : 1.0f;
    // Scales about the origin, so the saved shape's position does not matter before MoveCentroidTo
    // recentres it. Saved width 10 with p.x = 0 and q.x = 20 gives fx = 2; swapping p and q gives
    // -2, a mirror.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        vertices[i] = CVec2(savedShape[i].x * fx, savedShape[i].y * fy);
    }
    MoveCentroidTo((p + q) * 0.5f);
}

CVec2 SEditorBlock::EdgeNormal(uint32_t i) const
{
    if (vertexCount == 0)
    {
        return {};
    }
    // The modulo makes the last edge close the polygon; the edge from (0, 0) to (1, 0) gives the
    // normal (0, -1).
    const CVec2 d = vertices[(i + 1) % vertexCount] - vertices[i % vertexCount];
    CVec2 normal(d.y, -d.x);
    normal.Normalize();
    return normal;
}

CRect SEditorBlock::GetBounds() const
{
    return BoundsOf(vertices, vertexCount);
}

CRect SEditorBlock::GetSavedBounds() const
{
    return BoundsOf(savedShape, vertexCount);
}

CVec2 SEditorBlock::TexCoordAt(const CVec2& point) const
{
    if (!textureInfo.IsReady())
    {
        return {};
    }
    const float w = static_cast<float>(textureInfo.width);
    const float h = static_cast<float>(textureInfo.height);
    const float sx = IsUsableScale(texScaleX) ? texScaleX : kDefaultTextureScale;
    const float sy = IsUsableScale(texScaleY) ? texScaleY : kDefaultTextureScale;
    const CVec2 c = Centroid();
    // The texture turns about the world origin.
    const float r = point.Length();
    const float a = std::atan2(point.y, point.x) - texRotation * kDegreesToRadians;
    const CVec2 q(r * std::cos(a), r * std::sin(a));
    // Whole repeats chosen by the centroid are taken off, so coordinates stay small near every block.
    const float ax = c.x - w * texPosX;
    const float ay = c.y - h * texPosY;
    // With a 64 x 64 texture, scales 0.25, position and rotation 0, centroid (100, 0) and point
    // (100, 0): ax = 100 and pu = 0 + fmod(100, 16) / 64 = 0.0625, so u = 0.25, where the raw 100
    // / 64 / 0.25 would be 6.25; the difference is 6 whole repeats.
    const float pu = (q.x - ax) / w + std::fmod(ax, w * sx) / w;
    const float pv = (q.y - ay) / h + std::fmod(ay, h * sy) / h;
    return {texPosX + pu / sx, texPosY + pv / sy};
}

CVec2 SEditorBlock::VertexTexCoord(uint32_t index) const
{
    return index < vertexCount ? TexCoordAt(vertices[index]) : CVec2();
}

void SEditorBlock::LoadMaterial(CBlockTextureCache& cache)
{
    const SMaterialTextures& named = cache.Get(material);
    // The sizes are taken even without a renderer, so TexCoordAt works while no textures are
    // loaded.
    textureInfo = named.info;
    if (g_Renderer)
    {
        textures.Load(named.first, named.second);
    }
}

float SanitiseTextureScale(float scale)
{
    if (IsUsableScale(scale))
    {
        return scale;
    }
    LogPrintf("EDITOR: texture scale %g replaced by %g\n", static_cast<double>(scale),
              static_cast<double>(kDefaultTextureScale));
    return kDefaultTextureScale;
}

bool IsPhysicsPolygonValid(const CVec2* vertices, uint32_t count)
{
    constexpr float kMinEdgeLengthSq = 1.4210855e-14f;
    constexpr float kConvexSlop = -0.005f;
    constexpr float kMinCornerAngle = 0.034906585f; // 2 degrees
    constexpr float kMinArea = 1.1920929e-07f;
    constexpr float kCoreDistance = 0.04f;
    if (!vertices || count < 3 || count > kMaxBlockVertices)
    {
        return false;
    }
    CVec2 normals[kMaxBlockVertices];
    for (uint32_t i = 0; i < count; ++i)
    {
        const CVec2 edge = vertices[(i + 1) % count] - vertices[i];
        // Written as !(x > limit) so that a NaN length fails too; the later checks use the same
        // form.
        if (!(edge.LengthSq() > kMinEdgeLengthSq))
        {
            return false;
        }
        normals[i] = CVec2(edge.y, -edge.x).Normalized();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        for (uint32_t j = 0; j < count; ++j)
        {
            if (j == i || j == (i + 1) % count)
            {
                continue;
            }
            // Every vertex not on edge i must lie more than 0.005 on the inner side of it (against
            // its normal), so collinear and reflex vertices fail.
            if (!(Dot(normals[i], vertices[j] - vertices[i]) < kConvexSlop))
            {
                return false;
            }
        }
    }
    for (uint32_t i = 1; i < count; ++i)
    {
        // The cross product of consecutive unit normals is the sine of the turn at vertex i, and
        // the clamp keeps rounding from pushing asin out of its domain; a square's corners give
        // asin(1) = pi/2.
        const float s = std::clamp(Cross(normals[i - 1], normals[i]), -1.0f, 1.0f);
        if (!(std::asin(s) > kMinCornerAngle))
        {
            return false;
        }
    }
    float area = 0.0f;
    CVec2 centroid;
    for (uint32_t i = 0; i < count; ++i)
    {
        const CVec2& a = vertices[i];
        const CVec2& b = vertices[(i + 1) % count];
        // A fan of triangles from the origin (the shoelace sum) gives the area and the
        // area-weighted centroid; the square (0, 0), (1, 0), (1, 1), (0, 1) gives area 1, so only
        // windings with a positive area pass.
        const float triangleArea = Cross(a, b) * 0.5f;
        area += triangleArea;
        centroid += (a + b) * (triangleArea / 3.0f);
    }
    if (!(area > kMinArea))
    {
        return false;
    }
    centroid /= area;
    for (uint32_t i = 0; i < count; ++i)
    {
        const CVec2& before = normals[(i + count - 1) % count];
        const CVec2 d = vertices[i] - centroid;
        // Each vertex must sit at least 0.04 outward from the centroid along the normals of the
        // edges before and after it; a 1 x 0.05 rectangle fails, because its vertices lie only
        // 0.025 from the centroid across the thin side.
        if (!(Dot(before, d) - kCoreDistance >= 0.0f) || !(Dot(normals[i], d) - kCoreDistance >= 0.0f))
        {
            return false;
        }
    }
    return true;
}
