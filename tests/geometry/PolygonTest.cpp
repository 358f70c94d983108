/*
 * Tests for CPolygon and the free polygon functions: winding, point and boundary tests, bounds,
 * segment intersection with tolerance, overlap and containment, ear-clipping triangulation, and
 * polygon-list queries such as occlusion and bounding circles. The expected triangle order and
 * intersection parameters pin the exact output of the algorithms, so a change there breaks the
 * tests even when the geometry is still right.
 */
#include "geometry/Polygon.h"

#include <gtest/gtest.h>

namespace
{
const CPolygon kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Takes the polygon by value and reverses its vertex order, which flips the winding.
CPolygon Reversed(CPolygon p)
{
    std::reverse(p.vertices.begin(), p.vertices.end());
    return p;
}

// Compares the vertices in order, so a triangle with the same corners in rotated order fails.
bool SameTriangle(const STriangle& t, CVec2 a, CVec2 b, CVec2 c)
{
    return t.v[0] == a && t.v[1] == b && t.v[2] == c;
}
} // namespace

TEST(CPolygon, OrientationBoundsAndPointTests)
{
    // Area() is truthy for the square's winding and falsy both for the reversed square and for an
    // empty polygon.
    EXPECT_TRUE(kSquare.Area());
    EXPECT_FALSE(Reversed(kSquare).Area());
    EXPECT_FALSE(CPolygon().Area());
    struct Case
    {
        CVec2 p;
        bool inside;
    };
    // Points on the edge or a corner count as inside. A point 0.01 outside does not.
    const Case cases[] = {{{5, 5}, true}, {{5, 0}, true}, {{15, 5}, false}, {{10, 10}, true}, {{-0.01f, 5}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(kSquare.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(CPolygon().ContainsPoint({0, 0}));
    EXPECT_TRUE(kSquare.IsOnBoundary({10, 3}));
    EXPECT_FALSE(kSquare.IsOnBoundary({9, 3}));

    CRect r;
    EXPECT_FALSE(CPolygon().Bounds(r));
    // The bounds are the minimum and maximum over the vertices: x from -4 to 7, y from -1 to 9. An
    // empty polygon returns false.
    ASSERT_TRUE(CPolygon({{3, -1}, {7, 2}, {-4, 9}}).Bounds(r));
    EXPECT_EQ(r.x1, -4);
    EXPECT_EQ(r.y1, -1);
    EXPECT_EQ(r.x2, 7);
    EXPECT_EQ(r.y2, 9);

    CPolygon fromRect;
    // SetRect yields the corners in the same order as kSquare, starting at (x1,y1).
    fromRect.SetRect(CRect(0, 0, 10, 10));
    EXPECT_EQ(fromRect, kSquare);
    // Negative indices wrap: edge -1 is the last edge, (0,10)->(0,0), whose outward normal is -x.
    EXPECT_EQ(kSquare.EdgeNormal(-1), CVec2(-1, 0));
    // Index 4 wraps to edge 0, (0,0)->(10,0), whose outward normal is -y.
    EXPECT_EQ(kSquare.EdgeNormal(4), CVec2(0, -1));
}

TEST(PointOnSegment, ToleranceAndDegenerateSegment)
{
    // The tolerance lies between 0.00005 and 0.0002. Points past an end by 0.001 are also off.
    EXPECT_TRUE(PointOnSegment({0, 0}, {10, 0}, {10, 0.00005f}));
    EXPECT_FALSE(PointOnSegment({0, 0}, {10, 0}, {10.001f, 0}));
    EXPECT_FALSE(PointOnSegment({0, 0}, {10, 0}, {5, 0.0002f}));
    EXPECT_TRUE(PointOnSegment({0, 0}, {10, 0}, {0, 0}));
    // A zero-length segment measures to its point, not to the origin.
    EXPECT_TRUE(PointOnSegment({5, 5}, {5, 5}, {5, 5.00005f}));
    EXPECT_FALSE(PointOnSegment({5, 5}, {5, 5}, {0, 0}));
    // Far from the origin an end of the segment is still on it, and a point beside it still off.
    EXPECT_TRUE(PointOnSegment({542, 272}, {507, 293}, {507, 293}));
    EXPECT_TRUE(PointOnSegment({3000, 2000}, {3016, 2032}, {3008, 2016}));
    // The midpoint is (524.5, 282.5), so this point is 0.01 off the line.
    EXPECT_FALSE(PointOnSegment({542, 272}, {507, 293}, {524.5f, 282.51f}));
}

TEST(SegmentIntersection, FiveCases)
{
    struct Case
    {
        CVec2 p1, p2, p3, p4;
        int result;
        CVec2 point;
    };
    // The results are 0 for no contact, 1 for a single point and 2 for a collinear overlap, where
    // the point is the start of the overlap, (5,0). Collinear segments that share only the end
    // (10,0) give 0, while a non-collinear touch at that end gives 1.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, {5, 0}},
        {{0, 0}, {10, 0}, {10, 0}, {20, 5}, 1, {10, 0}},
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, 2, {5, 0}},
        {{0, 0}, {10, 0}, {10, 0}, {20, 0}, 0, {}},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, {}},
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
    };
    for (const Case& c : cases)
    {
        CVec2 point(-99, -99);
        EXPECT_EQ(SegmentIntersection(point, c.p1, c.p2, c.p3, c.p4), c.result) << c.p3.x << "," << c.p3.y;
        if (c.result != 0)
        {
            EXPECT_EQ(point, c.point);
        }
    }

    CVec2 point;
    float ua = -1, ub = -1;
    // ua and ub are the fractions along each segment: both are 0.5 at the crossing. The last flag
    // decides whether a touch at an end counts: false gives 0 and true gives 1. For the collinear
    // overlap at (5,0), ua is 0.5 along 0..10 and ub is 0 along 5..20.
    EXPECT_EQ(SegmentIntersectionEx(point, ua, ub, {0, 0}, {10, 0}, {5, -5}, {5, 5}, false), 1);
    EXPECT_FLOAT_EQ(ua, 0.5f);
    EXPECT_FLOAT_EQ(ub, 0.5f);
    EXPECT_EQ(SegmentIntersectionEx(point, ua, ub, {0, 0}, {10, 0}, {10, 0}, {20, 5}, false), 0);
    EXPECT_EQ(SegmentIntersectionEx(point, ua, ub, {0, 0}, {10, 0}, {10, 0}, {20, 5}, true), 1);
    EXPECT_EQ(SegmentIntersectionEx(point, ua, ub, {0, 0}, {10, 0}, {5, 0}, {20, 0}, true), 2);
    EXPECT_EQ(point, CVec2(5, 0));
    EXPECT_FLOAT_EQ(ua, 0.5f);
    EXPECT_FLOAT_EQ(ub, 0.0f);
}

TEST(CPolygon, OverlapsAndSegments)
{
    const CPolygon right{{10, 0}, {20, 0}, {20, 10}, {10, 10}};
    const CPolygon overlapping{{9.5f, 0}, {20, 0}, {20, 10}, {9.5f, 10}};
    // A shared edge is not an overlap, a 0.5 overlap is, and a two-vertex polygon overlaps
    // nothing.
    EXPECT_FALSE(kSquare.Overlaps(right));
    EXPECT_TRUE(kSquare.Overlaps(overlapping));
    EXPECT_FALSE(kSquare.Overlaps(CPolygon{{1, 1}, {5, 5}}));

    EXPECT_TRUE(kSquare.IntersectsSegment({-5, 5}, {15, 5}));
    EXPECT_FALSE(kSquare.IntersectsSegment({-5, -5}, {-1, -1}));
    // A zero-length segment inside the polygon counts as intersecting, as does a segment that
    // starts inside and leaves.
    EXPECT_TRUE(kSquare.IntersectsSegment({5, 5}, {5, 5}));
    EXPECT_TRUE(kSquare.IntersectsSegment({5, 5}, {50, 7}));
    // Degenerate polygons never occlude.
    EXPECT_FALSE(CPolygon().IntersectsSegment({-5, 5}, {15, 5}));
    EXPECT_FALSE((CPolygon{{0, 0}, {10, 10}}).IntersectsSegment({0, 10}, {10, 0}));

    // Crossing means passing through the boundary: a segment wholly inside does not cross.
    EXPECT_TRUE(kSquare.CrossesSegment({5, -5}, {5, 5}));
    EXPECT_FALSE(kSquare.CrossesSegment({5, 5}, {7, 7}));
    EXPECT_FALSE(kSquare.CrossesSegment({0, 0}, {-5, -5})); // meets only at a vertex

    const CPolygon inner{{3, 3}, {7, 3}, {7, 7}, {3, 7}};
    EXPECT_TRUE(inner.IsInside(kSquare));
    EXPECT_FALSE(kSquare.IsInside(inner));
    // A polygon counts as inside itself. One that reaches 0.5 outside does not.
    EXPECT_TRUE(kSquare.IsInside(kSquare));
    EXPECT_FALSE(overlapping.IsInside(kSquare));
}

TEST(CPolygon, TriangulateByEarClipping)
{
    std::vector<STriangle> tris;
    // The return value is the triangle count. Each triangle is the ear vertex with its two
    // neighbours, so the first square triangle is the ear at (0,0) between (0,10) and (10,0).
    EXPECT_EQ(kSquare.Triangulate(tris), 2);
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_TRUE(SameTriangle(tris[0], {0, 10}, {0, 0}, {10, 0}));
    EXPECT_TRUE(SameTriangle(tris[1], {10, 0}, {10, 10}, {0, 10}));

    tris.clear();
    const CPolygon triangle{{0, 0}, {4, 0}, {0, 3}};
    EXPECT_EQ(triangle.Triangulate(tris), 1);
    EXPECT_TRUE(SameTriangle(tris[0], {0, 0}, {4, 0}, {0, 3}));

    tris.clear();
    const CPolygon lShape{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    EXPECT_EQ(lShape.Triangulate(tris), 4);
    ASSERT_EQ(tris.size(), 4u);
    // The L shape's first ear is at (10,0), not (0,0): the triangle (0,10),(0,0),(10,0) would
    // contain the reflex vertex (5,5).
    EXPECT_TRUE(SameTriangle(tris[0], {0, 0}, {10, 0}, {10, 5}));
    EXPECT_TRUE(SameTriangle(tris[1], {5, 5}, {5, 10}, {0, 10}));
    EXPECT_TRUE(SameTriangle(tris[2], {0, 0}, {10, 5}, {5, 5}));
    EXPECT_TRUE(SameTriangle(tris[3], {0, 0}, {5, 5}, {0, 10}));
}

TEST(CPolygon, TriangulateStopsWhenNoEarIsFound)
{
    std::vector<STriangle> tris;
    // With the reversed winding no ear is found: the call returns -1 and adds nothing. Fewer than
    // three vertices give 0.
    EXPECT_EQ(Reversed(kSquare).Triangulate(tris), -1);
    EXPECT_TRUE(tris.empty());
    EXPECT_EQ(CPolygon({{0, 0}, {1, 1}}).Triangulate(tris), 0);
    EXPECT_EQ(CPolygon().Triangulate(tris), 0);
    EXPECT_TRUE(tris.empty());
    // Every vertex on one line: collinear vertices count as convex, so zero-area ears are cut.
    EXPECT_EQ(CPolygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).Triangulate(tris), 2);
}

TEST(PolygonList, BoundsOcclusionAndCircles)
{
    // The empty first polygon must be skipped by every list query.
    CPolygonList list{CPolygon(), kSquare, CPolygon{{20, 20}, {30, 20}, {30, 30}}};
    CRect r;
    // The bounds ignore the empty polygon: x runs from kSquare's 0 to the triangle's 30. A list
    // with only empty polygons, or no polygons at all, gives false.
    ASSERT_TRUE(PolygonListBounds(list, r));
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.x2, 30);
    EXPECT_FALSE(PolygonListBounds(CPolygonList{CPolygon(), CPolygon()}, r));
    EXPECT_FALSE(PolygonListBounds(CPolygonList{}, r));

    EXPECT_TRUE(IsInsideGeometry(list, {5, 5}));
    EXPECT_FALSE(IsInsideGeometry(list, {15, 15}));
    // The empty polygon must not occlude every ray.
    EXPECT_FALSE(IsOccluded(list, {-5, 15}, {15, 15}));
    EXPECT_TRUE(IsOccluded(list, {-5, 5}, {15, 5}));

    // The stale entry shows that the call replaces the vector's contents. The circle is centred on
    // the bounds, (5,5), with radius sqrt(50), about 7.071, reaching the corners.
    std::vector<SBoundingCircle> circles{{{1, 1}, 1}};
    ComputeBoundingCircles(CPolygonList{kSquare}, circles);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].centre, CVec2(5, 5));
    EXPECT_NEAR(circles[0].radius, 7.071f, 1e-3f);

    ComputeBoundingCircles(list, circles);
    struct Case
    {
        CVec2 a, b;
        bool occluded;
    };
    // The directional test, using the circles, must agree with the plain test in every case.
    // (0,40)-(40,0) meets the triangle only at its vertex (20,20), and that counts as occluded. A
    // zero-length segment inside the square also counts.
    const Case cases[] = {
        {{-5, 5}, {15, 5}, true}, {{-5, 15}, {15, 15}, false}, {{0, 40}, {40, 0}, true},
        {{40, 40}, {50, 45}, false}, {{5, 5}, {5, 5}, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsOccludedDirectional(list, circles, c.a, c.b), c.occluded) << c.a.x << "," << c.a.y;
        EXPECT_EQ(IsOccluded(list, c.a, c.b), c.occluded);
    }

    CPolygonList to{kSquare};
    // The two squares are appended to to, which then holds 3, and the returned list holds the same
    // 3.
    const CPolygonList copy = AppendPolygons(CPolygonList{kSquare, kSquare}, to);
    EXPECT_EQ(to.size(), 3u);
    EXPECT_EQ(copy.size(), 3u);

    // Repeated neighbours collapse, and the trailing (0,0) goes as well, because it repeats the
    // first vertex across the wrap.
    CPolygon dup{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}};
    dup.RemoveDuplicateVertices();
    EXPECT_EQ(dup, (CPolygon{{0, 0}, {1, 0}, {1, 1}}));
}
