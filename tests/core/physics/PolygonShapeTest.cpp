/*
 * Tests for the polygon, body and angle helpers. SetPolygonInOrder and ReplacePolygonVertices must
 * keep the caller's vertex order while matching Box2D's own centroid, normals, radius and mass.
 * They, and IsValidPolygon, must refuse any polygon Box2D could not handle and leave the shape as
 * it was. A polygon replaced on a fixture must reach AABB queries and wake the bodies resting on
 * it. SetMassFromShapes picks static or dynamic from the shapes' density, and loaded body, mass
 * and circle values are checked before Box2D sees them.
 */
#include "core/physics/PolygonShape.h"

#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsAngles.h"
#include "core/physics/PhysicsWorld.h"
#include "tests/core/physics/PhysicsTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using physics_test::AddBox;
using physics_test::StepGame;

TEST(PolygonShape, KeepsTheGivenOrderWithBox2dsNormalsAndCentroid)
{
    // A pentagon that does not start at the point Box2D's hull would start from.
    const b2Vec2 points[] = {{-1.0f, -1.0f}, {1.5f, -1.2f}, {2.0f, 0.5f}, {0.2f, 1.8f}, {-1.4f, 0.6f}};
    b2PolygonShape ours;
    ASSERT_TRUE(SetPolygonInOrder(&ours, points, 5));
    b2PolygonShape theirs;
    theirs.Set(points, 5);
    ASSERT_EQ(ours.m_count, 5);
    ASSERT_EQ(theirs.m_count, 5);
    // Box2D's Set starts its hull from another vertex, so a shape built with Set would fail the
    // order check below. This line proves the order test is not passing trivially.
    EXPECT_NE(theirs.m_vertices[0], points[0]); // Box2D reorders: the reason for the helper
    EXPECT_NEAR(ours.m_centroid.x, theirs.m_centroid.x, 1e-5f);
    EXPECT_NEAR(ours.m_centroid.y, theirs.m_centroid.y, 1e-5f);
    EXPECT_EQ(ours.m_radius, b2_polygonRadius);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ours.m_vertices[i], points[i]);
        // Box2D's normal k belongs to the edge from its vertex k to vertex k+1. Finding Box2D's
        // copy of our vertex i and comparing normals shows that our edge i leads to the same next
        // vertex, with the same counter-clockwise winding.
        for (int k = 0; k < 5; ++k)
        {
            if (theirs.m_vertices[k] == points[i])
            {
                EXPECT_NEAR(ours.m_normals[i].x, theirs.m_normals[k].x, 1e-6f);
                EXPECT_NEAR(ours.m_normals[i].y, theirs.m_normals[k].y, 1e-6f);
            }
        }
    }
    // Mass from the shape agrees with Box2D's own.
    b2MassData ourMass;
    b2MassData theirMass;
    // Both shapes use density 2, so the mass and the inertia about the origin must agree.
    ours.ComputeMass(&ourMass, 2.0f);
    theirs.ComputeMass(&theirMass, 2.0f);
    EXPECT_NEAR(ourMass.mass, theirMass.mass, 1e-5f);
    // Inertia sums squared coordinates up to about 2, so it gets a wider tolerance than the mass.
    EXPECT_NEAR(ourMass.I, theirMass.I, 1e-4f);
}

TEST(PolygonShape, RefusesPolygonsThatWouldStopBox2d)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
    };

    // Each case is input Box2D could not handle. Nine points exceed Box2D's eight-vertex limit.
    // The dart is concave at (1, 0.3). The near point lies only 0.001 from its neighbour. The
    // pentagram crosses itself. In "turns back" the third point reverses along the first edge. The
    // sliver has almost no area.
    const Case cases[] = {
        {"two points", {{0.0f, 0.0f}, {1.0f, 0.0f}}},
        {"nine points",
         {{1, 0},
          {0.77f, 0.64f},
          {0.17f, 0.98f},
          {-0.5f, 0.87f},
          {-0.94f, 0.34f},
          {-0.94f, -0.34f},
          {-0.5f, -0.87f},
          {0.17f, -0.98f},
          {0.77f, -0.64f}}},
        {"clockwise", {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}},
        {"dart", {{0.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 0.3f}, {1.0f, 2.0f}}},
        {"all collinear", {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}}},
        {"repeated point", {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}},
        {"near point", {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.001f}, {0.0f, 1.0f}}},
        {"not finite", {{0.0f, 0.0f}, {1.0f, nan}, {0.0f, 1.0f}}},
        {"pentagram", {{1.0f, 0.0f}, {-0.81f, 0.59f}, {0.31f, -0.95f}, {0.31f, 0.95f}, {-0.81f, -0.59f}}},
        {"turns back", {{0.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}},
        {"sliver", {{0.0f, 0.0f}, {0.01f, 0.0f}, {0.005f, 0.00001f}}},
    };
    for (const Case& c : cases)
    {
        b2PolygonShape shape;
        // The shape starts as a 1 by 1 half-size box, so a refused call can be seen to leave it
        // untouched: still four vertices, with (-1, -1) first as SetAsBox puts it.
        shape.SetAsBox(1.0f, 1.0f);
        EXPECT_FALSE(IsValidPolygon(c.points.data(), static_cast<int>(c.points.size()))) << c.name;
        EXPECT_FALSE(SetPolygonInOrder(&shape, c.points.data(), static_cast<int>(c.points.size()))) << c.name;
        EXPECT_EQ(shape.m_count, 4) << c.name;
        EXPECT_EQ(shape.m_vertices[0], b2Vec2(-1.0f, -1.0f)) << c.name;
    }
    // A null point array is refused, whatever count comes with it.
    EXPECT_FALSE(IsValidPolygon(nullptr, 3));
}

TEST(PolygonShape, AcceptsConvexPolygonsWithCollinearPointsAndEightVertices)
{
    // The midpoint (1, 0) lies on the bottom edge and goes forward along it. This differs from the
    // "turns back" case, where the middle point reverses.
    const b2Vec2 withMidpoint[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}};
    EXPECT_TRUE(IsValidPolygon(withMidpoint, 5));
    b2Vec2 octagon[8];
    // Eight points on a radius-1 circle, the most vertices Box2D allows.
    MakeCirclePoints(8, octagon, 1.0f);
    EXPECT_TRUE(IsValidPolygon(octagon, 8));
    // Converted from pixels, a straight edge may wobble by rounding.
    const b2Vec2 rounded[] = {{0.0f, 0.0f}, {0.05f * 13.0f, 0.0000001f}, {0.05f * 27.0f, 0.0f}, {0.0f, 1.0f}};
    EXPECT_TRUE(IsValidPolygon(rounded, 4));
}

TEST(PolygonShape, InPlaceQuadKeepsItsOrderAndTheBodyItsMass)
{
    CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2Fixture* foot =
        AddBox(world.GetB2World(), {.centre = {0.0f, 0.0f}, .halfWidth = 0.2f, .halfHeight = 0.05f, .density = 1.0f});
    const b2Vec2 quad[] = {{-0.1f, -0.05f}, {0.4f, -0.05f}, {0.4f, 0.05f}, {-0.1f, 0.05f}};
    // The first replacement shifts the 0.4 by 0.1 box to a 0.5 by 0.1 quad offset to the right.
    // The mass is read after this step.
    ASSERT_TRUE(ReplacePolygonVertices(foot, quad, 4));
    const float mass = foot->GetBody()->GetMass();
    // The character's foot mirror: (-B.x, B.y), (-A.x, A.y), (-D.x, D.y), (-C.x, C.y).
    const b2Vec2 mirrored[] = {{-0.4f, -0.05f}, {0.1f, -0.05f}, {0.1f, 0.05f}, {-0.4f, 0.05f}};
    ASSERT_TRUE(ReplacePolygonVertices(foot, mirrored, 4));
    const auto* shape = static_cast<const b2PolygonShape*>(foot->GetShape());
    ASSERT_EQ(shape->m_count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(shape->m_vertices[i], mirrored[i]);
    }
    EXPECT_NEAR(shape->m_centroid.x, -0.15f, 1e-6f);
    // The mass is compared with the one taken after the first replacement, whose quad has the same
    // 0.5 by 0.1 size.
    EXPECT_EQ(foot->GetBody()->GetMass(), mass);

    const b2Vec2 bad[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    // A collinear triangle is refused, and the vertices set just before it stay in place.
    EXPECT_FALSE(ReplacePolygonVertices(foot, bad, 3));
    EXPECT_EQ(shape->m_vertices[0], mirrored[0]);

    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Fixture* ball = foot->GetBody()->CreateFixture(&circle, 1.0f);
    // A circle fixture is refused even with a valid quad, because only polygon shapes are edited.
    EXPECT_FALSE(ReplacePolygonVertices(ball, quad, 4));
}

TEST(PolygonShape, ReplacedStaticShapeIsSeenByQueriesAndByBodiesResting)
{
    CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2World* b2 = world.GetB2World();
    // The ground has no density, so it is static. Its top is at y = 9.5, with y growing downward.
    b2Fixture* ground = AddBox(b2, {.centre = {0.0f, 10.0f}, .halfWidth = 2.0f, .halfHeight = 0.5f});
    b2Fixture* box = AddBox(b2, {.centre = {0.0f, 9.0f}, .density = 1.0f});
    // Ten steps let the box settle and fall asleep on the ground.
    StepGame(world, 10);
    ASSERT_FALSE(box->GetBody()->IsAwake());
    const float restingY = box->GetBody()->GetPosition().y;

    // The platform grows far to the right and its top drops by one metre.
    const b2Vec2 lowered[] = {{-2.0f, 0.5f}, {30.0f, 0.5f}, {30.0f, 1.5f}, {-2.0f, 1.5f}};
    ASSERT_TRUE(ReplacePolygonVertices(ground, lowered, 4));
    // The query box at x 25..26 lies only under the new shape. A count of 1 shows the broad-phase
    // proxy was moved to the new bounds.
    EXPECT_EQ(world.QueryAABB(b2AABB{{25.0f, 10.0f}, {26.0f, 11.0f}}), 1);
    EXPECT_TRUE(box->GetBody()->IsAwake());
    StepGame(world, 15);
    // The box falls the one metre from the old top to the new top.
    EXPECT_NEAR(box->GetBody()->GetPosition().y, restingY + 1.0f, 0.05f);
}

TEST(BodyHelpers, MassFromShapesDecidesStaticOrDynamic)
{
    CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    b2Fixture* block = AddBox(world.GetB2World(), {.centre = {0.0f, 0.0f}});
    b2Body* body = block->GetBody();
    // With no density set on the box, the mass is zero and the body becomes static.
    ASSERT_TRUE(SetMassFromShapes(body));
    EXPECT_EQ(body->GetType(), b2_staticBody);
    block->SetDensity(4.0f);
    ASSERT_TRUE(SetMassFromShapes(body));
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // Density 4 gives mass 4, so the default box has an area of 1.
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    block->SetDensity(0.0f);
    ASSERT_TRUE(SetMassFromShapes(body));
    EXPECT_EQ(body->GetType(), b2_staticBody);

    // A polygon without area would stop Box2D when its mass is computed: refused instead.
    b2PolygonShape flat;
    // The collinear polygon is built by hand because Set would reject it. The body is static at
    // this point, so Box2D's own mass reset in CreateFixture does not compute its mass.
    flat.m_count = 3;
    flat.m_vertices[0].Set(0.0f, 0.0f);
    flat.m_vertices[1].Set(1.0f, 0.0f);
    flat.m_vertices[2].Set(2.0f, 0.0f);
    // The block's density becomes 1 so the body would turn dynamic. SetMassFromShapes must then
    // compute the flat shape's mass, and it refuses.
    block->SetDensity(1.0f);
    b2Fixture* flatFixture = body->CreateFixture(&flat, 1.0f);
    EXPECT_FALSE(SetMassFromShapes(body));
    // The block's density goes back to 0 so the user-data checks below run on a static body.
    body->DestroyFixture(flatFixture);
    block->SetDensity(0.0f);

    int owner = 0;
    SetBodyUserData(body, &owner);
    EXPECT_EQ(GetBodyUserData(body), &owner);
    // The shape's user data goes in as an int and comes back unchanged as an unsigned value.
    SetShapeUserData(block, 0x30000);
    EXPECT_EQ(GetShapeUserData(block), 0x30000u);
}

TEST(BodyHelpers, LoadedValuesAreCheckedBeforeBox2dSeesThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    b2BodyDef good;
    EXPECT_TRUE(IsValidBodyDef(good));
    b2BodyDef bad = good;
    bad.angle = nan;
    EXPECT_FALSE(IsValidBodyDef(bad));
    bad = good;
    bad.linearDamping = -1.0f;
    EXPECT_FALSE(IsValidBodyDef(bad));
    bad = good;
    bad.linearVelocity.Set(std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_FALSE(IsValidBodyDef(bad));
    // The fields are mass, centre of mass, then inertia about the body origin. About the centre of
    // mass, the inertia is 1 - 2·0.5² = 0.5, which is positive.
    b2MassData mass{2.0f, b2Vec2(0.5f, 0.0f), 1.0f};
    EXPECT_TRUE(IsValidMassData(mass));
    // 0.4 - 2·0.5² = -0.1, a negative inertia about the centre.
    mass.I = 0.4f; // below m * |c|^2 about the centre of mass
    EXPECT_FALSE(IsValidMassData(mass));
    mass.I = 0.0f; // no rotational inertia: allowed
    EXPECT_TRUE(IsValidMassData(mass));
    mass.mass = nan;
    EXPECT_FALSE(IsValidMassData(mass));
    EXPECT_TRUE(IsValidCircle(b2Vec2(0.0f, 0.0f), 1.0f));
    EXPECT_FALSE(IsValidCircle(b2Vec2(0.0f, 0.0f), 0.0f));
    EXPECT_FALSE(IsValidCircle(b2Vec2(nan, 0.0f), 1.0f));
}

TEST(PhysicsAngles, DegreesPolarVectorsAndCirclePoints)
{
    // 0.017453293 is π/180.
    EXPECT_FLOAT_EQ(DegToRad(180.0f), 180.0f * 0.017453293f);
    // An angle of 90° with length 2 gives (0, 2).
    const b2Vec2 up = PolarVector(90.0f, 2.0f);
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, 2.0f, 1e-6f);
    b2Vec2 points[4];
    // The four points start at 45° and run counter-clockwise. At radius 2, each coordinate is
    // 2·cos 45° = √2.
    MakeCirclePoints(4, points, 2.0f);
    const float r = std::sqrt(2.0f);
    const b2Vec2 expected[] = {{r, r}, {-r, r}, {-r, -r}, {r, -r}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-5f);
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-5f);
    }
}
