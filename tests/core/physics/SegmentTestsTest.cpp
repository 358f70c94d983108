/*
 * Checks the segment-versus-shape tests against boxes and circles built in a fresh physics world.
 * TestSegment reports -1 when the segment starts inside a shape, 1 on a hit, and 0 on a miss or
 * bad input; a hit writes the fraction and normal through the pointers passed in. The
 * RayCastShapes functions walk an array of fixtures. Closest and Nearest keep the smallest
 * fraction, while First returns a hit in array order and applies group and category filters. The
 * last test feeds the world's box-query buffer straight into Nearest.
 */
#include "core/physics/SegmentTests.h"

#include "core/physics/PhysicsWorld.h"
#include "tests/core/physics/PhysicsTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using physics_test::AddBox;

namespace
{
// Each test gets its own world, so shapes added by one test never reach another.
class SegmentTestsTest : public ::testing::Test
{
protected:
    CPhysicsWorld world{-4096.0f, -4096.0f, 4096.0f, 4096.0f};
    b2World* b2 = world.GetB2World();
    // The segment runs ten units along x, so a fraction times ten is the x of the hit: a box at x
    // = 5 with the default half-size 0.5 is met at 4.5, fraction 0.45.
    const b2Vec2 start{0.0f, 0.0f};
    const b2Vec2 end{10.0f, 0.0f};
};
} // namespace

TEST_F(SegmentTestsTest, SegmentStartingInsideAShapeAnswersMinusOneWithLambdaZero)
{
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 0.0f}, .halfWidth = 1.0f, .halfHeight = 1.0f});
    float lambda = 0.5f;
    b2Vec2 normal(1.0f, 1.0f);
    // Both outputs are seeded with non-zero values so the test sees that the inside case
    // overwrites lambda with 0.
    EXPECT_EQ(TestSegment(box, start, end, 1.0f, &lambda, &normal), -1);
    EXPECT_EQ(lambda, 0.0f);

    b2Fixture* shapes[] = {box};
    lambda = 0.5f;
    normal.Set(1.0f, 1.0f);
    EXPECT_EQ(RayCastShapesNearest(shapes, 1, &lambda, start, end, &normal), box);
    EXPECT_EQ(lambda, 0.0f);
    // Nearest also zeroes the normal, since no surface direction exists at the start point.
    EXPECT_EQ(normal, b2Vec2(0.0f, 0.0f));

    // A bullet fired from inside a box is stopped by it at once, even with a farther hit first.
    b2Fixture* wall = AddBox(b2, {.centre = {5.0f, 0.0f}});
    b2Fixture* both[] = {wall, box};
    // The wall's hit at 0.45 comes first in the array, but the inside box at 0 still wins.
    EXPECT_EQ(RayCastShapesNearest(both, 2, &lambda, start, end, &normal), box);
    EXPECT_EQ(lambda, 0.0f);
}

TEST_F(SegmentTestsTest, HitsReportFractionAndNormal)
{
    b2Fixture* wall = AddBox(b2, {.centre = {5.0f, 0.0f}});
    float lambda = -1.0f;
    b2Vec2 normal;
    EXPECT_EQ(TestSegment(wall, start, end, 1.0f, &lambda, &normal), 1);
    EXPECT_NEAR(lambda, 0.45f, 1e-6f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
    // A limit of 0.4 ends the test at x = 4, short of the face at 4.5.
    EXPECT_EQ(TestSegment(wall, start, end, 0.4f, &lambda, &normal), 0);
    // The reversed segment points away from the wall and never reaches it.
    EXPECT_EQ(TestSegment(wall, start, {-10.0f, 0.0f}, 1.0f, &lambda, &normal), 0);

    b2BodyDef def;
    def.position.Set(5.0f, 0.0f);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2Fixture* ball = b2->CreateBody(&def)->CreateFixture(&circle, 0.0f);
    EXPECT_EQ(TestSegment(ball, start, end, 1.0f, &lambda, &normal), 1);
    // The circle of radius 1 centred at x = 5 is met at x = 4, fraction 0.4.
    EXPECT_NEAR(lambda, 0.4f, 1e-6f);
}

TEST_F(SegmentTestsTest, ShapesAreTestedWhereverTheSegmentComesFrom)
{
    b2Fixture* wall = AddBox(b2, {.centre = {5.0f, 5.0f}});

    struct Case
    {
        b2Vec2 p1;
        b2Vec2 p2;
        int result;
        float lambda;
    };

    // The wall spans 4.5 to 5.5 on both axes. Each case that hits meets a face 4.5 units along a
    // 10-unit path, so its fraction is 0.45; the diagonal meets the corner at (4.5, 4.5).
    const Case cases[] = {
        {{5.0f, 0.0f}, {5.0f, 10.0f}, 1, 0.45f},  // straight down
        {{5.0f, 10.0f}, {5.0f, 0.0f}, 1, 0.45f},  // straight up
        {{0.0f, 0.0f}, {10.0f, 10.0f}, 1, 0.45f}, // diagonal
        {{4.6f, 0.0f}, {4.6f, 4.4f}, 0, 0.0f},    // stops short
        {{5.6f, 0.0f}, {5.6f, 10.0f}, 0, 0.0f},   // passes beside
        {{5.2f, 5.2f}, {20.0f, 5.2f}, -1, 0.0f},  // starts inside
        {{10.0f, 5.0f}, {0.0f, 5.0f}, 1, 0.45f},  // from the right
    };
    for (const Case& c : cases)
    {
        float lambda = -1.0f;
        b2Vec2 normal;
        EXPECT_EQ(TestSegment(wall, c.p1, c.p2, 1.0f, &lambda, &normal), c.result) << c.p1.x << "," << c.p1.y;
        // A miss leaves lambda unspecified, so only hits check it.
        if (c.result != 0)
        {
            EXPECT_NEAR(lambda, c.lambda, 1e-5f);
        }
    }
    // A frozen (disabled) body's shape is still tested where it stands.
    wall->GetBody()->SetEnabled(false);
    float lambda = -1.0f;
    b2Vec2 normal;
    EXPECT_EQ(TestSegment(wall, {5.0f, 0.0f}, {5.0f, 10.0f}, 1.0f, &lambda, &normal), 1);
}

TEST_F(SegmentTestsTest, InvalidInputIsAMissNotAnAbort)
{
    b2Fixture* wall = AddBox(b2, {.centre = {5.0f, 0.0f}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    float lambda = 0.0f;
    b2Vec2 normal;
    // A NaN, negative or infinite limit and non-finite endpoints all return 0 rather than stopping
    // the program.
    EXPECT_EQ(TestSegment(wall, start, end, nan, &lambda, &normal), 0);
    EXPECT_EQ(TestSegment(wall, start, end, -1.0f, &lambda, &normal), 0);
    EXPECT_EQ(TestSegment(wall, start, end, inf, &lambda, &normal), 0);
    EXPECT_EQ(TestSegment(wall, {nan, 0.0f}, end, 1.0f, &lambda, &normal), 0);
    EXPECT_EQ(TestSegment(wall, start, {inf, 0.0f}, 1.0f, &lambda, &normal), 0);
    // A zero-length segment has no direction and counts as a miss.
    EXPECT_EQ(TestSegment(wall, start, start, 1.0f, &lambda, &normal), 0);
}

TEST_F(SegmentTestsTest, ClosestOfTwoWallsWhateverTheOrder)
{
    b2Fixture* nearWall = AddBox(b2, {.centre = {3.0f, 0.0f}});
    b2Fixture* farWall = AddBox(b2, {.centre = {6.0f, 0.0f}});
    b2Fixture* orders[2][2] = {{nearWall, farWall}, {farWall, nearWall}};
    // Both array orders must give the near wall, whose face at 2.5 gives 0.25.
    for (auto& shapes : orders)
    {
        float lambda = 1.0f;
        b2Vec2 normal;
        // Closest takes the normal before the endpoints, while Nearest takes it last.
        EXPECT_EQ(RayCastShapesClosest(shapes, 2, &lambda, &normal, start, end), nearWall);
        EXPECT_NEAR(lambda, 0.25f, 1e-6f);
        EXPECT_NEAR(normal.x, -1.0f, 1e-6f);

        lambda = 1.0f;
        EXPECT_EQ(RayCastShapesNearest(shapes, 2, &lambda, start, end, &normal), nearWall);
        EXPECT_NEAR(lambda, 0.25f, 1e-6f);
    }
}

TEST_F(SegmentTestsTest, ClosestStartsAtTheCallersLimitAndLeavesItWhenNothingIsHit)
{
    b2Fixture* wall = AddBox(b2, {.centre = {15.0f, 0.0f}});
    b2Fixture* shapes[] = {wall};
    float lambda = 1.0f;
    b2Vec2 normal(7.0f, 7.0f);
    // The wall's face at 14.5 lies past the end at 10, so the call returns null and leaves both
    // outputs as they came in.
    EXPECT_EQ(RayCastShapesClosest(shapes, 1, &lambda, &normal, start, end), nullptr);
    EXPECT_EQ(lambda, 1.0f);
    EXPECT_EQ(normal, b2Vec2(7.0f, 7.0f));
    // A limit of 2 reaches twice the segment's length, as the ground probes use it.
    lambda = 2.0f;
    // A limit of 2 reaches x = 20, so the face at 14.5 gives 14.5 / 10 = 1.45.
    EXPECT_EQ(RayCastShapesClosest(shapes, 1, &lambda, &normal, start, end), wall);
    EXPECT_NEAR(lambda, 1.45f, 1e-5f);
}

TEST_F(SegmentTestsTest, FiltersSkipShapesByGroupAndCategory)
{
    struct Case
    {
        const char* name;
        int16 group;
        uint16 category;
        bool first;   // RayCastShapesFirst with group 5, exclude, mask 0x0003
        bool firstIn; // RayCastShapesFirst with group 5, include, mask 0xFFFF
        bool closest;
        bool nearest;
        bool bodies; // RayCastBodies with group 5, exclude
    };

    // Each row gives a wall's group and category and whether each search is expected to report it,
    // per the column notes above.
    const Case cases[] = {
        {"plain", 0, 0x0001, true, false, true, true, true},
        {"ragdoll limb", -2, 0x0001, true, false, false, true, true},
        {"group 255", 255, 0x0001, true, false, true, false, true},
        {"category 0", 0, 0x0000, false, false, false, false, true},
        {"ladder category", 0, 0x0002, true, false, false, true, true},
        {"category 4", 0, 0x0004, false, false, false, true, true},
        {"category 8", 0, 0x0008, false, false, true, true, true},
        {"category 0x4000", 0, 0x4000, false, false, false, true, true},
        {"same group", 5, 0x0001, false, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2Fixture* wall = AddBox(b2, {.centre = {5.0f, 0.0f}, .group = c.group, .category = c.category});
        b2Fixture* shapes[] = {wall};
        b2Body* bodies[] = {wall->GetBody()};
        float lambda = 1.0f;
        b2Vec2 normal;
        EXPECT_EQ(RayCastShapesFirst(shapes, 1, start, end, 5, false, 0x0003, &lambda, &normal) != nullptr, c.first);
        EXPECT_EQ(RayCastShapesFirst(shapes, 1, start, end, 5, true, 0xFFFF, &lambda, &normal) != nullptr, c.firstIn);
        // Closest starts again from 1, but Nearest reuses whatever lambda Closest left.
        lambda = 1.0f;
        EXPECT_EQ(RayCastShapesClosest(shapes, 1, &lambda, &normal, start, end) != nullptr, c.closest);
        EXPECT_EQ(RayCastShapesNearest(shapes, 1, &lambda, start, end, &normal) != nullptr, c.nearest);
        EXPECT_EQ(RayCastBodies(bodies, 1, start, end, 5, false, &lambda, &normal) != nullptr, c.bodies);
        // The wall is destroyed after each row, so the next row's wall is the only shape left.
        b2->DestroyBody(wall->GetBody());
    }
}

TEST_F(SegmentTestsTest, FirstReturnsTheFirstHitInArrayOrderNotTheNearest)
{
    b2Fixture* nearWall = AddBox(b2, {.centre = {3.0f, 0.0f}});
    b2Fixture* farWall = AddBox(b2, {.centre = {6.0f, 0.0f}});
    b2Fixture* shapes[] = {farWall, nearWall};
    float lambda = 0.0f;
    b2Vec2 normal;
    // The far wall comes first in the array, so its face at 5.5 gives 0.55 even though the near
    // wall lies closer.
    EXPECT_EQ(RayCastShapesFirst(shapes, 2, start, end, 1, false, 0xFFFF, &lambda, &normal), farWall);
    EXPECT_NEAR(lambda, 0.55f, 1e-6f);
}

TEST_F(SegmentTestsTest, QueryBufferFeedsTheSegmentTests)
{
    b2Fixture* nearWall = AddBox(b2, {.centre = {3.0f, 0.0f}});
    AddBox(b2, {.centre = {6.0f, 0.0f}});
    AddBox(b2, {.centre = {3.0f, 30.0f}});
    b2AABB box;
    box.lowerBound = b2Min(start, end);
    box.upperBound = b2Max(start, end);
    // The query box is the segment's bounds, a flat strip along y = 0. It takes in the walls at x
    // = 3 and x = 6 but not the box at y = 30, giving a count of 2.
    const int count = world.QueryAABB(box);
    EXPECT_EQ(count, 2);
    float lambda = 1.0f;
    b2Vec2 normal;
    // The buffer is passed with the count the query returned.
    EXPECT_EQ(RayCastShapesNearest(world.GetQueryBuffer(), count, &lambda, start, end, &normal), nearWall);
}
