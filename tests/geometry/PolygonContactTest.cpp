/*
 * Tests for the contact helpers that measure how a rectangle or point meets a polygon: signed
 * penetration depth and axis, interval overlap, swept overlap, point distance, segment-to-circle
 * depth, pixel area and convex segment clipping. Most cases run against the same 10 by 10 square,
 * so the expected numbers can be checked by hand.
 */
#include "geometry/PolygonContact.h"

#include <gtest/gtest.h>

namespace
{
const CVec2 kSquare[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
}

TEST(PolygonPenetration, SignedDepthAndAxis)
{
    struct Case
    {
        std::vector<CVec2> polygon;
        float depth;
        CVec2 axis;
    };
    // In the first case the rectangle spans x 0..10 and the polygon 8..20, so the x depth is
    // min(10-8, 20-0) = 2. On y it is min(10-2, 8-0) = 8, so x is shallower. The rectangle lies
    // lower, giving -2. The last case gives +3 along x, since min(3-0, 10+3) = 3 and the rectangle
    // lies higher.
    const Case cases[] = {
        {{{8, 2}, {20, 2}, {20, 8}, {8, 8}}, -2.0f, {1, 0}},  // shallowest along +x, rect on the smaller side
        {{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, 0.0f, {0, 0}},     // centred inside: every centre coincides
        {{{10, 0}, {20, 0}, {20, 10}, {10, 10}}, 0.0f, {0, 0}}, // touching along an edge
        {{{30, 0}, {40, 0}, {40, 10}}, 0.0f, {0, 0}},         // apart
        {{{0, 0}, {10, 10}}, 0.0f, {0, 0}},                   // degenerate: never contact
        {{{-3, 4}, {3, 4}, {3, 6}, {-3, 6}}, 3.0f, {1, 0}},
    };
    for (const Case& c : cases)
    {
        // The axis is seeded with a value no case expects, so the test can see whether the call
        // wrote it.
        CVec2 axis(99, 99);
        const float depth =
            PolygonPenetration(CRect(0, 0, 10, 10), c.polygon.data(), static_cast<int32_t>(c.polygon.size()), axis);
        EXPECT_FLOAT_EQ(depth, c.depth) << c.polygon[0].x;
        // The axis is checked only when there is depth, and for degenerate input, where it must be
        // reset to zero. A zero depth from a real polygon leaves the axis unchecked.
        if (c.depth != 0.0f)
        {
            EXPECT_EQ(axis, c.axis);
        }
        else if (c.polygon.size() < 3)
        {
            EXPECT_EQ(axis, CVec2(0, 0));
        }
    }
}

TEST(PolygonPenetration, IntervalHelpers)
{
    // Intervals that only touch at 10 have no depth, while [0,10] and [8,20] overlap by 2.
    EXPECT_EQ(IntervalOverlapDepth(0, 10, 10, 20), 0.0f);
    EXPECT_EQ(IntervalOverlapDepth(0, 10, 8, 20), 2.0f);
    float sign = 7;
    // With no overlap the sign argument keeps its old value, 7. It becomes -1 when the first
    // interval lies lower and +1 when it lies higher.
    EXPECT_EQ(IntervalOverlapDepthSigned(0, 10, 20, 30, sign), 0.0f);
    EXPECT_EQ(sign, 7.0f); // untouched without depth
    EXPECT_EQ(IntervalOverlapDepthSigned(0, 10, 8, 20, sign), 2.0f);
    EXPECT_EQ(sign, -1.0f);
    EXPECT_EQ(IntervalOverlapDepthSigned(8, 20, 0, 10, sign), 2.0f);
    EXPECT_EQ(sign, 1.0f);
    float lo, hi;
    ProjectPolygon({1, 0}, kSquare, 4, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 10.0f);
}

TEST(PolygonsOverlap, SweptDepth)
{
    const CVec2 wall[] = {{12, 0}, {20, 0}, {20, 10}, {12, 10}};
    CVec2 axis;
    // Standing still the rectangle is apart on the x axis, which gives 0.
    EXPECT_EQ(PolygonsOverlap(CRect(0, 0, 10, 10), {0, 0}, wall, 4, axis), 0.0f);
    // Moving 2.5 to the right it reaches 0.5 into the wall.
    EXPECT_FLOAT_EQ(PolygonsOverlap(CRect(0, 0, 10, 10), {2.5f, 0}, wall, 4, axis), 0.5f);
    EXPECT_EQ(axis, CVec2(1, 0));
    // Both a far move and a wall of only two vertices give -1, not 0.
    EXPECT_EQ(PolygonsOverlap(CRect(0, 0, 10, 10), {30, 0}, wall, 4, axis), -1.0f);
    EXPECT_EQ(PolygonsOverlap(CRect(0, 0, 10, 10), {0, 0}, wall, 2, axis), -1.0f);
}

TEST(PointPolygonDistance, ClampsEdgeByEdge)
{
    // The point comes first and the vertex count before the array. Points inside or on a corner
    // give 0. Points outside give their distance to the nearest edge: 5 for (15,5), 3 for (5,-3).
    EXPECT_EQ(PointPolygonDistance({5, 5}, 4, kSquare), 0.0f);
    EXPECT_FLOAT_EQ(PointPolygonDistance({15, 5}, 4, kSquare), 5.0f);
    EXPECT_FLOAT_EQ(PointPolygonDistance({5, -3}, 4, kSquare), 3.0f);
    EXPECT_EQ(PointPolygonDistance({10, 10}, 4, kSquare), 0.0f);
}

TEST(SegmentCircleDepth, DepthAgainstTheClosestPoint)
{
    // Depth is the radius minus the distance to the nearest point on the segment. Centre (5,3)
    // gives 4-3 = 1. Centre (13,4) is nearest the end (10,0), at distance 5, giving -1. A
    // zero-length segment measures to its single point.
    EXPECT_FLOAT_EQ(SegmentCircleDepth({0, 0}, {10, 0}, {5, 3}, 4), 1.0f);
    EXPECT_FLOAT_EQ(SegmentCircleDepth({0, 0}, {10, 0}, {13, 4}, 4), -1.0f);
    EXPECT_FLOAT_EQ(SegmentCircleDepth({0, 0}, {10, 0}, {-3, 0}, 4), 1.0f);
    EXPECT_FLOAT_EQ(SegmentCircleDepth({2, 2}, {2, 2}, {2, 5}, 4), 1.0f);
}

TEST(PolygonAreaPixels, MetresToPixelsInEitherOrientation)
{
    const CVec2 unit[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const CVec2 reversed[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // A 1 by 1 square gives 400 in either winding, so the result is the absolute area times 400. A
    // count of zero gives 0.
    EXPECT_FLOAT_EQ(PolygonAreaPixels(unit, 4), 400.0f);
    EXPECT_FLOAT_EQ(PolygonAreaPixels(reversed, 4), 400.0f);
    EXPECT_EQ(PolygonAreaPixels(unit, 0), 0.0f);
}

TEST(ConvexClip, AgreesWithTheSegmentTest)
{
    struct Case
    {
        CVec2 a, b;
        bool hits;
    };
    const Case cases[] = {
        {{-5, 5}, {15, 5}, true}, {{-5, -5}, {-1, -1}, false}, {{2, 2}, {3, 3}, true}, {{-5, 11}, {15, 11}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SegmentHitsConvexPolygon(c.a, c.b, kSquare, 4), c.hits) << c.a.x << "," << c.a.y;
    // A zero-length segment inside the square does not hit here, unlike
    // CPolygon::IntersectsSegment, which counts it.
    EXPECT_FALSE(SegmentHitsConvexPolygon({5, 5}, {5, 5}, kSquare, 4));

    CVec2 entry, exit;
    ASSERT_TRUE(ClipSegmentToConvexPolygon({-5, 5}, {15, 5}, kSquare, 4, entry, exit));
    EXPECT_EQ(entry, CVec2(0, 5));
    EXPECT_EQ(exit, CVec2(10, 5));
    // Even when the call returns false, entry and exit are both set to the degenerate segment's
    // point.
    EXPECT_FALSE(ClipSegmentToConvexPolygon({5, 5}, {5, 5}, kSquare, 4, entry, exit));
    EXPECT_EQ(entry, CVec2(5, 5));
    EXPECT_EQ(exit, CVec2(5, 5));
    // Cross of +x and +y is -1, the negative of the usual a.x*b.y - a.y*b.x.
    EXPECT_EQ(Cross({1, 0}, {0, 1}), -1.0f);
}
