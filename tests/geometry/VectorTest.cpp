/*
 * Tests for the small value types and helpers: CVec2 arithmetic, CRect and CRectI, scalar math,
 * angle and transform interpolation, and CJointChain. Several tests pin edge values, such as zero
 * vectors, signed zeros, NaN, opposite angles and the wrap at ±pi.
 */
#include "geometry/Interpolation.h"
#include "geometry/JointChain.h"
#include "geometry/Rect.h"
#include "geometry/ScalarMath.h"
#include "geometry/Vec2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
// The fields are in the order sine then cosine, so the conversions must copy by name, not by
// layout.
struct SFakeRot
{
    float s = 0.0f;
    float c = 1.0f;
};

struct SFakePhysicsTransform
{
    CVec2 p;
    SFakeRot q;
};
} // namespace

TEST(CVec2, NormalizeAndTruncate)
{
    // Normalizing the zero vector gives zero, in both the copying and the in-place form.
    EXPECT_EQ(CVec2(0, 0).Normalized(), CVec2(0, 0));
    CVec2 zero(0, 0);
    zero.Normalize();
    EXPECT_EQ(zero, CVec2(0, 0));
    const CVec2 unit = CVec2(3, 4).Normalized();
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.y, 0.8f);
    CVec2 v(3, 4);
    v.Normalize();
    EXPECT_EQ(v, unit);
    // ToIntPoint truncates toward zero: -1.7 becomes -1 and 2.9 becomes 2.
    EXPECT_EQ(CVec2(-1.7f, 2.9f).ToIntPoint().x, -1);
    EXPECT_EQ(CVec2(-1.7f, 2.9f).ToIntPoint().y, 2);

    CVec2 acc(1, 2);
    // += returns the updated vector, so copy sees (3,5).
    const CVec2 copy = acc += CVec2(2, 3);
    EXPECT_EQ(copy, CVec2(3, 5));
    EXPECT_EQ((acc /= 2.0f), CVec2(1.5f, 2.5f));
    // The blend factor comes first: a quarter of the way from (0,0) to (4,8) is (1,2).
    EXPECT_EQ(LerpVec2(0.25f, CVec2(0, 0), CVec2(4, 8)), CVec2(1, 2));
}

TEST(CRect, ContainsOverlapsAndValidity)
{
    const CRect a(0, 0, 10, 10);
    // Overlaps needs a positive shared area, so an edge or corner contact gives false. Contains
    // includes the edges.
    EXPECT_FALSE(a.Overlaps(CRect(10, 0, 20, 10)));
    EXPECT_TRUE(a.Overlaps(CRect(9.5f, 0, 20, 10)));
    EXPECT_FALSE(a.Overlaps(CRect(10, 10, 20, 20)));
    EXPECT_TRUE(a.Contains(CVec2(10, 5)));
    EXPECT_TRUE(a.Contains(CVec2(5, 10)));
    EXPECT_FALSE(a.Contains(CVec2(10.01f, 5)));
    EXPECT_FALSE(CRect(0, 0, 0, 5).IsValid());
    EXPECT_TRUE(a.IsValid());
    const CRect u = CRect::Union(a, CRect(-2, 3, 4, 12));
    EXPECT_EQ(u.x1, -2);
    EXPECT_EQ(u.y2, 12);
    // Lerp maps fractions of the width and height to a point, and InverseLerp maps the point back.
    EXPECT_EQ(a.Lerp({0.5f, 0.25f}), CVec2(5, 2.5f));
    EXPECT_EQ(a.InverseLerp({5, 2.5f}), CVec2(0.5f, 0.25f));

    CRectI r(0, 0, 4, 4);
    // Union grows r in place to x 0..6 and y -1..4. Contains includes the corner (6,4).
    r.Union(CRectI(2, -1, 6, 3));
    EXPECT_EQ(r.x2, 6);
    EXPECT_EQ(r.y1, -1);
    EXPECT_TRUE(r.Contains({6, 4}));
}

TEST(ScalarMath, HelpersFollowTheRuntime)
{
    EXPECT_EQ(CeilF(1.2f), 2.0f);
    EXPECT_EQ(FloorF(-1.2f), -2.0f);
    // The result keeps the dividend's sign: -7 mod 3 is -1. Intervals that only touch at 1 do not
    // overlap.
    EXPECT_EQ(FModF(-7.0f, 3.0f), -1.0f);
    EXPECT_FALSE(IntervalsOverlap(0, 1, 1, 2));
    EXPECT_TRUE(IntervalsOverlap(0, 1, 0.5f, 2));
    EXPECT_NEAR(GaussianWeight(0, 0), 0.7979f, 1e-4f);
    EXPECT_NEAR(GaussianWeight(1, 1), 0.24197f, 1e-5f);
}

TEST(ScalarMath, SignAndFinitenessOfEveryKindOfValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        float sign;
        bool finite;
    };
    // Sign gives 0 for both zeros and for NaN, and ±1 for the infinities. IsFinite fails if either
    // coordinate is infinite or NaN, while 3e38 is still finite.
    const Case cases[] = {{3.5f, 1.0f, true}, {-0.25f, -1.0f, true}, {0.0f, 0.0f, true},  {-0.0f, 0.0f, true},
                          {inf, 1.0f, false}, {-inf, -1.0f, false},  {nan, 0.0f, false}, {3.0e38f, 1.0f, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Sign(c.value), c.sign) << c.value;
        EXPECT_EQ(IsFinite(CVec2(c.value, 1.0f)), c.finite) << c.value;
        EXPECT_EQ(IsFinite(CVec2(1.0f, c.value)), c.finite) << c.value;
    }
}

TEST(Interpolation, LerpAngleTakesTheShorterArc)
{
    struct Case
    {
        float a, b, t, expected;
    };
    const Case cases[] = {
        {7.0f, 7.0f, 0.5f, 7.0f},          // equal angles are returned unwrapped
        {7.0f, 7.1f, 0.0f, 7.0f - 2 * kPi}, // t = 0 wraps a into (-pi, pi]
        {0.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, 1.0f, 0.5f, 0.5f},
        {0.1f, -0.1f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LerpAngle(c.a, c.b, c.t), c.expected, 1e-5f) << c.a << " " << c.b << " " << c.t;
    // Across the wrap: near +-pi, never near 0.
    EXPECT_NEAR(std::fabs(LerpAngle(3.0f, -3.0f, 0.5f)), kPi, 1e-4f);
}

TEST(Interpolation, LerpAngleOfOppositeDirectionsIsDefined)
{
    // cos/sin of 0 and pi are exactly opposite: the slerp weights would be rounding noise.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        // From 0 to pi the blend turns counter-clockwise, giving t*pi.
        const float r = LerpAngle(0.0f, kPi, t);
        EXPECT_NEAR(r, t * kPi, 1e-5f) << t;
    }
    // wrap(-pi) is +pi, so the blend turns counter-clockwise from pi/2.
    EXPECT_NEAR(LerpAngle(kPi / 2, -kPi / 2, 0.5f), kPi, 1e-5f);
}

TEST(Interpolation, LerpTransformBlendsPositionAndAngle)
{
    // The columns hold the rotation: col1 is (cos, sin) and col2 is (-sin, cos). That is why
    // col2.x is -sin 1.
    const SPhysicsTransform from = SPhysicsTransform::FromAngle({0, 0}, 0.0f);
    const SPhysicsTransform to = SPhysicsTransform::FromAngle({10, -4}, 1.0f);
    const SPhysicsTransform end = LerpTransform(from, to, 1.0f);
    EXPECT_EQ(end.position, CVec2(10, -4));
    EXPECT_NEAR(end.Angle(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(end.col1.x, std::cos(1.0f));
    EXPECT_FLOAT_EQ(end.col2.x, -std::sin(1.0f));
    // Halfway, the position and the angle are both halved: (5,-2) and 0.5.
    const SPhysicsTransform mid = LerpTransform(from, to, 0.5f);
    EXPECT_EQ(mid.position, CVec2(5, -2));
    EXPECT_NEAR(mid.Angle(), 0.5f, 1e-6f);

    // Conversion goes field by field: the physics layout stores the sine first.
    SFakePhysicsTransform phys;
    PhysicsTransformTo(mid, phys);
    EXPECT_FLOAT_EQ(phys.q.s, std::sin(0.5f));
    EXPECT_FLOAT_EQ(phys.q.c, std::cos(0.5f));
    // Converting there and back restores the position and both columns exactly.
    const SPhysicsTransform back = PhysicsTransformFrom(phys);
    EXPECT_EQ(back.position, mid.position);
    EXPECT_EQ(back.col1, mid.col1);
    EXPECT_EQ(back.col2, mid.col2);
}

TEST(CJointChain, RebuildsJointsAndBendsTowardTheTarget)
{
    CJointChain chain;
    chain.base = {0, 0};
    chain.segments = {{1.0f, 0.0f}, {1.0f, 0.0f}};
    chain.target = {1.0f, 1.0f};
    // Each segment is a pair whose second member the solver turns. With two unit segments at 0 the
    // joints end at (2,0), and a blend of 0 leaves the angles alone.
    chain.Solve(0.0f);
    ASSERT_EQ(chain.joints.size(), 3u);
    EXPECT_EQ(chain.joints[2], CVec2(2, 0));
    chain.Solve(0.5f);
    // The last segment turns toward the target above the chain.
    EXPECT_GT(chain.segments[1].second, 0.0f);
}
