#pragma once
// Overlap depth, distance and area routines on plain vertex arrays (standard orientation: the edge
// normal (dy, -dx) points outward). Units are the caller's: pixels or metres.

#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <cstdint>

/// Minimum and maximum of vertex . axis over n >= 1 vertices.
void ProjectPolygon(const CVec2& axis, const CVec2* vertices, int32_t n, float& outMin, float& outMax);

/// 0 when the intervals do not overlap (touching included); else the smaller push-out distance.
float IntervalOverlapDepth(float minA, float maxA, float minB, float maxB);

/// The same depth; when it is not 0, sign = +1, -1 or 0 as A's centre is above, below or at B's.
float IntervalOverlapDepthSigned(float minA, float maxA, float minB, float maxB, float& outSign);

/// Signed minimum penetration of the rectangle into the polygon: moving the rectangle by result x axis
/// separates the two. 0 means no contact (apart, touching, centres coinciding on the best axis, or
/// fewer than 3 vertices). The axis is always written ((0, 0) when there is no contact).
float PolygonPenetration(const CRect& rect, const CVec2* vertices, int32_t n, CVec2& outAxis);

/// Swept PolygonPenetration: the rectangle's projection is stretched by the motion's projection.
/// Returns the smallest depth below 1.0 on any axis (0 on a separating axis) with its axis, or -1.0
/// when there is none or n < 3 (the axis is then (0, 0)).
float PolygonsOverlap(const CRect& rect, const CVec2& motion, const CVec2* vertices, int32_t n, CVec2& outAxis);

/// How far the point must move, clamped edge by edge in vertex order, to lie inside every edge's
/// line: 0 inside a convex polygon, the distance to the line outside a single edge.
float PointPolygonDistance(const CVec2& point, int32_t n, const CVec2* vertices);

/// Radius minus the distance from the point to the segment a-b: positive when the circle reaches it.
float SegmentCircleDepth(const CVec2& a, const CVec2& b, const CVec2& point, float radius);

/// Absolute area with every coordinate taken from metres to pixels (x 20) first; 0 for n < 1.
float PolygonAreaPixels(const CVec2* vertices, int32_t n);

/// Parametric clip of the segment against a convex polygon (ClipSegmentConvex); false for
/// a == b or fewer than 3 vertices.
bool SegmentHitsConvexPolygon(const CVec2& a, const CVec2& b, const CVec2* vertices, int32_t n);

/// The same clip, giving the entry and exit points a + t (b - a). For a == b both are a and the
/// answer is false.
bool ClipSegmentToConvexPolygon(const CVec2& a, const CVec2& b, const CVec2* vertices, int32_t n, CVec2& outEntry,
                                CVec2& outExit);

/// a.y b.x - a.x b.y.
constexpr float Cross(const CVec2& a, const CVec2& b)
{
    return a.y * b.x - a.x * b.y;
}
