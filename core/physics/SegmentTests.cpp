// Segment tests with the game's filters over arrays of fixtures (normally the physics world's query
// buffer). Box2D's own ray cast ignores a segment that starts inside a shape; the game needs that answer.

#include "core/physics/SegmentTests.h"

#include "core/physics/BodyHelpers.h"
#include "core/physics/ShapeIndex.h"

#include <algorithm>

#include <cmath>
#include <utility>

namespace
{
// Whether the segment (up to maxLambda) can touch the box at all: most shapes of a query buffer are
// rejected here before the exact test. The box is widened a little against rounding.
bool SegmentMayTouchBox(const b2AABB& box, const b2Vec2& p1, const b2Vec2& p2, float maxLambda)
{
    // The segment is p1 + t*d, and [low, high] is the range of t that lies inside every widened
    // slab seen so far. It starts as [0, maxLambda], so only the part of the segment that will be
    // tested counts.
    const float margin = b2_linearSlop;
    const b2Vec2 d = p2 - p1;
    float low = 0.0f;
    float high = maxLambda;
    const float start[2] = {p1.x, p1.y};
    const float delta[2] = {d.x, d.y};
    const float lower[2] = {box.lowerBound.x - margin, box.lowerBound.y - margin};
    const float upper[2] = {box.upperBound.x + margin, box.upperBound.y + margin};
    for (int axis = 0; axis < 2; ++axis)
    {
        // A segment nearly parallel to this axis never crosses the slab's sides. It is either
        // inside for every t or for none, and its start decides which. Dividing by the tiny delta
        // here would give useless values.
        if (std::fabs(delta[axis]) < b2_epsilon)
        {
            if (start[axis] < lower[axis] || start[axis] > upper[axis])
            {
                return false;
            }
            continue;
        }
        // These are the entry and exit fractions of this slab; a negative delta meets the upper
        // side first, hence the swap. Example: p1.x = 0, d.x = 2 and a slab x in [1, 3] give t1 =
        // 0.5 and t2 = 1.5, so with maxLambda 1 the range becomes [0.5, 1].
        float t1 = (lower[axis] - start[axis]) / delta[axis];
        float t2 = (upper[axis] - start[axis]) / delta[axis];
        if (t1 > t2)
        {
            std::swap(t1, t2);
        }
        low = std::max(low, t1);
        high = std::min(high, t2);
        // An empty range means the segment leaves one slab before it enters the other, so it
        // cannot meet the box.
        if (low > high)
        {
            return false;
        }
    }
    return true;
}

// The bounds Box2D keeps for a fixture of an enabled body enclose it; a disabled body's are stale.
bool SegmentMayTouch(const b2Fixture* fixture, const b2Vec2& p1, const b2Vec2& p2, float maxLambda)
{
    // Nothing is rejected for a disabled body, so the exact test decides.
    if (!fixture->GetBody()->IsEnabled())
    {
        return true;
    }
    // A shape with several children has one box per child, and meeting any one box is enough to go
    // on to the exact test.
    for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
    {
        if (SegmentMayTouchBox(fixture->GetAABB(child), p1, p2, maxLambda))
        {
            return true;
        }
    }
    return false;
}
} // namespace

int TestSegment(const b2Fixture* fixture, const b2Vec2& p1, const b2Vec2& p2, float maxLambda, float* lambda,
                b2Vec2* normal)
{
    // Box2D aborts on a negative or NaN limit, so those never reach it.
    if (!IsFinite(p1) || !IsFinite(p2) || !(maxLambda >= 0.0f) || !std::isfinite(maxLambda))
    {
        return 0;
    }
    // The checks run from cheapest to dearest: the input checks, the box rejection, containment of
    // p1 and then the per-child ray casts.
    if (!SegmentMayTouch(fixture, p1, p2, maxLambda))
    {
        return 0;
    }
    // Containment is tested first because Box2D's ray cast reports nothing for a segment that
    // starts inside. The -1 lets callers tell this case from a surface hit.
    if (fixture->TestPoint(p1))
    {
        *lambda = 0.0f;
        normal->SetZero();
        return -1;
    }
    b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = maxLambda;
    // This returns on the first child that reports a hit, in child order.
    for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
    {
        b2RayCastOutput output;
        if (fixture->RayCast(&output, input, child))
        {
            *lambda = output.fraction;
            *normal = output.normal;
            return 1;
        }
    }
    return 0;
}

bool SkipByGroup(const b2Fixture* fixture, int16 group, bool includeGroup)
{
    // Example: group 3 with includeGroup set skips a fixture of group 5 and keeps one of group 3.
    // With includeGroup clear it is the other way round.
    const bool sameGroup = fixture->GetFilterData().groupIndex == group;
    return includeGroup ? !sameGroup : sameGroup;
}

bool SkipByGroupAndMask(const b2Fixture* fixture, int16 group, bool includeGroup, uint16 mask)
{
    return SkipByGroup(fixture, group, includeGroup) || (fixture->GetFilterData().categoryBits & mask) == 0;
}

b2Fixture* RayCastShapesFirst(b2Fixture* const* shapes, int count, const b2Vec2& p1, const b2Vec2& p2, int16 group,
                              bool includeGroup, uint16 mask, float* lambda, b2Vec2* normal)
{
    for (int i = 0; i < count; ++i)
    {
        // Array order decides here, not distance. A miss leaves *lambda and *normal untouched,
        // because TestSegment writes them only on a hit.
        if (!SkipByGroupAndMask(shapes[i], group, includeGroup, mask) &&
            TestSegment(shapes[i], p1, p2, 1.0f, lambda, normal) != 0)
        {
            return shapes[i];
        }
    }
    return nullptr;
}

b2Fixture* RayCastShapesClosest(b2Fixture* const* shapes, int count, float* lambda, b2Vec2* normal, const b2Vec2& p1,
                                const b2Vec2& p2)
{
    // Each later test is limited by best, so only nearer hits can replace it. Example: with
    // *lambda 1 and a first hit at 0.6, a fixture hit at 0.8 is refused and one hit at 0.4 wins.
    float best = *lambda;
    b2Vec2 bestNormal = *normal;
    b2Fixture* closest = nullptr;
    for (int i = 0; i < count; ++i)
    {
        const b2Filter& filter = shapes[i]->GetFilterData();
        // Filtered fixtures are passed over before any geometry test.
        if (filter.groupIndex == kLimbGroup || (filter.categoryBits & 0xBFF9) == 0)
        {
            continue;
        }
        float hitLambda = 0.0f;
        b2Vec2 hitNormal;
        // A start-inside result (-1) is taken like a hit here: hitLambda 0 and a zero normal
        // become the best.
        if (TestSegment(shapes[i], p1, p2, best, &hitLambda, &hitNormal) != 0)
        {
            best = hitLambda;
            bestNormal = hitNormal;
            closest = shapes[i];
        }
    }
    // The locals hold the caller's values until something is hit, so a miss leaves *lambda and
    // *normal as they were passed in.
    if (closest)
    {
        *lambda = best;
        *normal = bestNormal;
    }
    return closest;
}

b2Fixture* RayCastShapesNearest(b2Fixture* const* shapes, int count, float* lambda, const b2Vec2& p1, const b2Vec2& p2,
                                b2Vec2* normal)
{
    // Unlike RayCastShapesClosest, this limit always starts at 1 and ignores the value passed in
    // *lambda.
    float best = 1.0f;
    b2Vec2 bestNormal(0.0f, 0.0f);
    b2Fixture* nearest = nullptr;
    for (int i = 0; i < count; ++i)
    {
        const b2Filter& filter = shapes[i]->GetFilterData();
        if (filter.groupIndex == 255 || filter.categoryBits == 0)
        {
            continue;
        }
        float hitLambda = 0.0f;
        b2Vec2 hitNormal;
        const int result = TestSegment(shapes[i], p1, p2, best, &hitLambda, &hitNormal);
        // No hit can be nearer than fraction 0, so a fixture containing p1 ends the search at
        // once.
        if (result < 0)
        {
            *lambda = 0.0f;
            normal->SetZero();
            return shapes[i];
        }
        if (result > 0)
        {
            best = hitLambda;
            bestNormal = hitNormal;
            nearest = shapes[i];
        }
    }
    // A null result leaves *lambda and *normal untouched.
    if (nearest)
    {
        *lambda = best;
        *normal = bestNormal;
    }
    return nearest;
}

b2Fixture* RayCastBodies(b2Body* const* bodies, int count, const b2Vec2& p1, const b2Vec2& p2, int16 group,
                         bool includeGroup, float* lambda, b2Vec2* normal)
{
    for (int i = 0; i < count; ++i)
    {
        // Bodies are walked in array order, then each body's fixtures in list order, and the first
        // hit returns.
        for (b2Fixture* fixture = bodies[i]->GetFixtureList(); fixture; fixture = fixture->GetNext())
        {
            if (!SkipByGroup(fixture, group, includeGroup) && TestSegment(fixture, p1, p2, 1.0f, lambda, normal) != 0)
            {
                return fixture;
            }
        }
    }
    return nullptr;
}
