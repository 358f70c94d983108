#pragma once
// Polygon as an ordered vertex list, its point, segment and overlap tests, and ear-clipping
// triangulation. Standard orientation: the edge normal (dy, -dx) of every edge points outward
// (counter-clockwise with y up, clockwise on the screen).

#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

/// Three vertices in order; the element of a triangulation.
struct STriangle
{
    CVec2 v[3];
};

/// Bounding circle of one polygon of a list (circle k belongs to polygon k).
struct SBoundingCircle
{
    CVec2 centre;
    float radius = 0.0f;
};

/// Where a point lies against a polygon.
enum class EPointClass
{
    Outside,
    Inside,
    OnBoundary,
};

/// Ordered vertices, closed implicitly: edge i runs from vertex i to vertex (i + 1) mod n.
class CPolygon
{
public:
    std::vector<CVec2> vertices;

    CPolygon() = default;
    CPolygon(std::initializer_list<CVec2> points) : vertices(points) {}
    explicit CPolygon(std::vector<CVec2> points) : vertices(std::move(points)) {}

    size_t Size() const { return vertices.size(); }
    bool IsEmpty() const { return vertices.empty(); }
    CVec2& operator[](size_t i) { return vertices[i]; }
    const CVec2& operator[](size_t i) const { return vertices[i]; }
    bool operator==(const CPolygon& o) const { return vertices == o.vertices; }

    /// Unit outward normal (dy, -dx) of edge (i mod n); any i, negative included. Needs a vertex.
    CVec2 EdgeNormal(int i) const;

    /// Replaces the vertices by (x1, y1), (x2, y1), (x2, y2), (x1, y2).
    void SetRect(const CRect& rect);

    /// The smallest rectangle holding every vertex; false for an empty polygon.
    bool Bounds(CRect& out) const;

    /// True exactly for a polygon of standard orientation with a non-zero area (shoelace sum > 0).
    bool Area() const;

    /// Minimum and maximum of vertex . axis. Needs a vertex.
    void Project(const CVec2& axis, float& outMin, float& outMax) const;

    /// Point in polygon by crossing count, boundary included; false for an empty polygon.
    bool ContainsPoint(const CVec2& p) const;

    /// True when the point lies on some edge within 0.0001 (PointOnSegment).
    bool IsOnBoundary(const CVec2& p) const;

    /// OnBoundary when IsOnBoundary holds, else Inside when ContainsPoint holds, else Outside; one pass.
    EPointClass Classify(const CVec2& p) const;


    /// True when this polygon lies inside or on the boundary of the other.
    bool IsInside(const CPolygon& other) const;

    /// True when the segment crosses an edge at a point that is no end of that edge or of the segment.
    bool CrossesSegment(const CVec2& a, const CVec2& b) const;

    /// True when the segment meets the polygon, taken as convex and of standard orientation. False for
    /// fewer than 3 vertices.
    bool IntersectsSegment(const CVec2& a, const CVec2& b) const;

    /// Separating-axis overlap; touching polygons do not overlap. False when either has fewer than 3
    /// vertices.
    bool Overlaps(const CPolygon& other) const;

    /// Ear clipping of n vertices of standard orientation: appends the triangles (keeping the
    /// orientation) and returns their number, n - 2 for a full triangulation. Returns 0 for fewer than
    /// 3 vertices, and -1 when a whole pass finds no ear (wrong orientation, self-touching outline);
    /// the triangles cut before that stay in the list.
    static int Triangulate(int n, const CVec2* points, std::vector<STriangle>& out);

    /// Triangulate on this polygon's vertices.
    int Triangulate(std::vector<STriangle>& out) const;

    /// Removes every vertex that equals its cyclic successor exactly.
    void RemoveDuplicateVertices();
};

using CPolygonList = std::vector<CPolygon>;

/// CPolygon::Classify for many points against one polygon: the edges' bounds are prepared once.
class CPolygonLocator
{
public:
    /// Prepares for the polygon, which must outlive the use and stay unchanged. Reuses storage.
    void Reset(const CPolygon& polygon);

    /// The same answer as CPolygon::Classify.
    EPointClass Classify(const CVec2& p) const;

private:
    struct SBounds
    {
        float minX, maxX, minY, maxY;
    };
    const CPolygon* m_polygon = nullptr;
    std::vector<SBounds> m_bounds;
    SBounds m_all{0.0f, 0.0f, 0.0f, 0.0f};
    float m_magnitude = 0.0f;
};

/// Bounds of every non-empty polygon of the list; false when there is none.
bool PolygonListBounds(const CPolygonList& list, CRect& out);

/// Appends every polygon of `from` to `to` and returns a copy of the enlarged list.
CPolygonList AppendPolygons(const CPolygonList& from, CPolygonList& to);

/// True when some polygon of the list contains the point.
bool IsInsideGeometry(const CPolygonList& list, const CVec2& p);

/// True when some polygon of the list meets the segment a-b (CPolygon::IntersectsSegment).
bool IsOccluded(const CPolygonList& list, const CVec2& a, const CVec2& b);

/// Replaces the circles by one per polygon: centre the mean of its vertices, radius the greatest
/// distance to a vertex (0 for an empty polygon).
void ComputeBoundingCircles(const CPolygonList& list, std::vector<SBoundingCircle>& out);

/// IsOccluded, testing polygon k only when its circle reaches the line through a and b.
bool IsOccludedDirectional(const CPolygonList& list, const std::vector<SBoundingCircle>& circles, const CVec2& a,
                           const CVec2& b);

/// Intersection of the segments p1-p2 and p3-p4: 0 no common point, 1 a crossing (written to out,
/// moved onto a segment end that lies on the other segment), 2 a collinear overlap (out is an end
/// lying inside the common part).
int SegmentIntersection(CVec2& out, const CVec2& p1, const CVec2& p2, const CVec2& p3, const CVec2& p4);

/// SegmentIntersection that also gives the parameters of the point on both segments (ua on p1-p2,
/// ub on p3-p4) and does not move the point onto segment ends. With includeEnds the parameters may
/// lie in [0, 1], otherwise they must lie strictly inside (0, 1).
int SegmentIntersectionEx(CVec2& out, float& ua, float& ub, const CVec2& p1, const CVec2& p2, const CVec2& p3,
                          const CVec2& p4, bool includeEnds);

constexpr float kOnSegmentTolerance = 0.0001f;

/// PointOnSegment without the quick rejection; use PointOnSegment.
bool PointOnSegmentExact(const CVec2& a, const CVec2& b, const CVec2& p);

/// True when p lies on the segment a-b within 0.0001 (ends included). For a == b: within 0.0001 of a.
inline bool PointOnSegment(const CVec2& a, const CVec2& b, const CVec2& p)
{
    // Quick rejection, inline for the clipper's loops: the foot of the perpendicular lies on the
    // segment, so a point within the tolerance lies within it (plus float rounding) of the bounds.
    const float magnitude = std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y) + std::fabs(p.x) +
                            std::fabs(p.y);
    const float margin = 2.0f * kOnSegmentTolerance + 1e-6f * magnitude;
    if (p.x < std::min(a.x, b.x) - margin || p.x > std::max(a.x, b.x) + margin ||
        p.y < std::min(a.y, b.y) - margin || p.y > std::max(a.y, b.y) + margin)
        return false;
    return PointOnSegmentExact(a, b, p);
}

/// Parametric clip of the segment a-b against the inner sides of the edge lines of a convex polygon of
/// standard orientation: true with the entry and exit parameters (0..1) when some part remains.
bool ClipSegmentConvex(const CVec2& a, const CVec2& b, const CVec2* points, size_t n, float& outIn, float& outOut);

/// Index i modulo n, never negative (n > 0).
inline size_t WrapIndex(long long i, size_t n)
{
    const long long m = static_cast<long long>(n);
    const long long r = i % m;
    return static_cast<size_t>(r < 0 ? r + m : r);
}
