// Contact queries of characters, triggers and breakable pieces against polygons.
#include "geometry/PolygonContact.h"

#include "geometry/Polygon.h"
#include "geometry/WorldScale.h"

#include <cfloat>
#include <cmath>

namespace
{
// The physics library's normalisation: a vector shorter than the float epsilon stays as it is.
CVec2 UnitPhysics(const CVec2& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    // A vector shorter than the float epsilon comes back unchanged, so a zero vector stays zero
    // and nothing is divided by its length.
    if (len < FLT_EPSILON)
        return v;
    const float inv = 1.0f / len;
    return {v.x * inv, v.y * inv};
}

// The normal (dy, -dx) of the edge, made unit length: the edge (0,0) to (1,0) gives (0,-1).
CVec2 EdgeAxis(const CVec2& from, const CVec2& to)
{
    const CVec2 d = to - from;
    return UnitPhysics({d.y, -d.x});
}

struct SRectCorners
{
    CVec2 v[4];
    // Corners go clockwise from the top left, so each corner and the one after it (wrapping with %
    // 4) are one rectangle edge.
    explicit SRectCorners(const CRect& r) : v{r.TopLeft(), r.TopRight(), r.BottomRight(), r.BottomLeft()} {}
};

// Visits the polygon's edge axes, then the rectangle's (top, right, bottom, left); stops when the
// visitor answers false.
template <class TVisit>
void ForEachAxis(const SRectCorners& rect, const CVec2* vertices, int32_t n, TVisit&& visit)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // The last edge wraps from vertex n-1 back to vertex 0; callers reach here only with n >=
        // 3.
        if (!visit(EdgeAxis(vertices[i], vertices[(i + 1) % n])))
            return;
    }
    for (int i = 0; i < 4; ++i)
    {
        if (!visit(EdgeAxis(rect.v[i], rect.v[(i + 1) % 4])))
            return;
    }
}

} // namespace

void ProjectPolygon(const CVec2& axis, const CVec2* vertices, int32_t n, float& outMin, float& outMax)
{
    // Seeded from vertex 0, so at least one vertex is needed.
    float lo = Dot(vertices[0], axis);
    float hi = lo;
    for (int32_t i = 1; i < n; ++i)
    {
        const float d = Dot(vertices[i], axis);
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
    outMin = lo;
    outMax = hi;
}

float IntervalOverlapDepth(float minA, float maxA, float minB, float maxB)
{
    // Touching intervals count as apart: A [0,2] and B [2,5] give 0.
    if (maxB <= minA || maxA <= minB)
        return 0.0f;
    // For A [0,4] and B [3,10], d1 is 10 and d2 is 1, so the depth is 1: the shorter way out.
    const float d1 = maxB - minA;
    const float d2 = maxA - minB;
    return d1 < d2 ? d1 : d2;
}

float IntervalOverlapDepthSigned(float minA, float maxA, float minB, float maxB, float& outSign)
{
    const float depth = IntervalOverlapDepth(minA, maxA, minB, maxB);
    if (depth != 0.0f)
    {
        const float centreA = (minA + maxA) * 0.5f;
        const float centreB = (minB + maxB) * 0.5f;
        // For A [0,4] and B [3,10] the centres are 2 and 6.5, giving -1: A leaves toward the
        // negative side.
        outSign = centreA > centreB ? 1.0f : (centreA < centreB ? -1.0f : 0.0f);
    }
    return depth;
}

float PolygonPenetration(const CRect& rect, const CVec2* vertices, int32_t n, CVec2& outAxis)
{
    // Written before every return so the axis is defined even when there is no contact.
    outAxis = {0.0f, 0.0f};
    // A degenerate polygon must not read as contact: callers move by axis x depth on any non-zero value.
    if (n < 3)
        return 0.0f;
    const SRectCorners corners(rect);
    // Starts at the float maximum so the first overlapping axis always becomes the best.
    float best = FLT_MAX;
    float bestSign = 0.0f;
    CVec2 bestAxis;
    bool apart = false;
    ForEachAxis(corners, vertices, n,
                [&](const CVec2& axis)
                {
                    float minA, maxA, minB, maxB;
                    ProjectPolygon(axis, corners.v, 4, minA, maxA);
                    ProjectPolygon(axis, vertices, n, minB, maxB);
                    float sign = 0.0f;
                    const float depth = IntervalOverlapDepthSigned(minA, maxA, minB, maxB, sign);
                    // A zero depth on any axis separates the shapes, so the visit stops at once.
                    if (depth == 0.0f)
                    {
                        apart = true;
                        return false;
                    }
                    // The strict comparison keeps the earliest axis on a tie, so polygon axes win
                    // over rectangle axes.
                    if (depth < best)
                    {
                        best = depth;
                        bestSign = sign;
                        bestAxis = axis;
                    }
                    return true;
                });
    if (apart)
        return 0.0f;
    outAxis = bestAxis;
    // When the centres coincide on the best axis the sign is 0, and so is the result.
    return bestSign * best;
}

float PolygonsOverlap(const CRect& rect, const CVec2& motion, const CVec2* vertices, int32_t n, CVec2& outAxis)
{
    outAxis = {0.0f, 0.0f};
    if (n < 3)
        return -1.0f;
    const SRectCorners corners(rect);
    // Only depths below 1.0 are taken; if none is, found stays false and -1 is returned.
    float best = 1.0f;
    bool found = false;
    ForEachAxis(corners, vertices, n,
                [&](const CVec2& axis)
                {
                    float minA, maxA, minB, maxB;
                    ProjectPolygon(axis, corners.v, 4, minA, maxA);
                    // The swept interval grows on the side the motion goes: a sweep of -3 lowers
                    // minA by 3.
                    const float sweep = Dot(motion, axis);
                    if (sweep < 0.0f)
                        minA += sweep;
                    else
                        maxA += sweep;
                    ProjectPolygon(axis, vertices, n, minB, maxB);
                    // There is no early stop here; a separating axis gives depth 0, which then
                    // becomes the best.
                    const float depth = IntervalOverlapDepth(minA, maxA, minB, maxB);
                    if (depth < best)
                    {
                        best = depth;
                        outAxis = axis;
                        found = true;
                    }
                    return true;
                });
    return found ? best : -1.0f;
}

float PointPolygonDistance(const CVec2& point, int32_t n, const CVec2* vertices)
{
    // q is rewritten edge by edge in that edge's basis: its along-edge part t is kept and its
    // normal part s is capped at the edge line's offset d. For the edge (0,0) to (1,0) and the
    // point (0.5,-2), s is 2 and d is 0, so q becomes (0.5,0) and the distance is 2.
    CVec2 q = point;
    for (int32_t i = 0; i < n; ++i)
    {
        const CVec2 e = UnitPhysics(vertices[(i + 1) % n] - vertices[i]);
        const CVec2 nrm(e.y, -e.x);
        const float t = Dot(q, e);
        float s = Dot(q, nrm);
        const float d = Dot(vertices[i], nrm);
        if (s > d)
            s = d;
        q = e * t + nrm * s;
    }
    return (q - point).Length();
}

float SegmentCircleDepth(const CVec2& a, const CVec2& b, const CVec2& point, float radius)
{
    // With coincident ends the nearest point is a itself.
    if (a == b)
        return radius - (point - a).Length();
    const CVec2 u = UnitPhysics(b - a);
    const float sa = Dot(a, u);
    const float sb = Dot(b, u);
    // The projection is clamped to the segment's range [sa, sb] along u.
    float t = Dot(point, u);
    if (t > sb)
        t = sb;
    if (t < sa)
        t = sa;
    const CVec2 nrm(u.y, -u.x);
    // The nearest point is rebuilt from t and a's offset along the normal. For a=(0,0), b=(2,0),
    // the point (3,1) and radius 2, t is clamped to 2, q is (2,0), and the depth is 2 - 1.414 =
    // 0.586.
    const CVec2 q = u * t + nrm * Dot(a, nrm);
    return radius - (q - point).Length();
}

float PolygonAreaPixels(const CVec2* vertices, int32_t n)
{
    if (n < 1)
        return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        // Shoelace sum over scaled coordinates; fabs makes the result the same for either
        // orientation.
        const CVec2 a = vertices[i] * kPixelsPerMetre;
        const CVec2 b = vertices[(i + 1) % n] * kPixelsPerMetre;
        sum += a.x * b.y - a.y * b.x;
    }
    return std::fabs(0.5f * sum);
}

bool SegmentHitsConvexPolygon(const CVec2& a, const CVec2& b, const CVec2* vertices, int32_t n)
{
    if (a == b || n < 3)
        return false;
    float tIn, tOut;
    return ClipSegmentConvex(a, b, vertices, static_cast<size_t>(n), tIn, tOut);
}

bool ClipSegmentToConvexPolygon(const CVec2& a, const CVec2& b, const CVec2* vertices, int32_t n, CVec2& outEntry,
                                CVec2& outExit)
{
    // Both outputs are set to a even though the answer is false.
    if (a == b)
    {
        outEntry = a;
        outExit = a;
        return false;
    }
    float tIn, tOut;
    // With fewer than 3 vertices, or when the clip fails, the outputs are left as they were.
    if (n < 3 || !ClipSegmentConvex(a, b, vertices, static_cast<size_t>(n), tIn, tOut))
        return false;
    // The points are interpolated from a along b - a by the parameters the clip returns.
    outEntry = a + (b - a) * tIn;
    outExit = a + (b - a) * tOut;
    return true;
}
