#include "core/physics/ShapeIndex.h"

#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "tests/core/physics/PhysicsTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

using physics_test::AddBox;
using physics_test::StepGame;

namespace
{
// Every fixture child's report, collected without clipping the ray.
class CAllHits : public b2RayCastCallback
{
public:
    explicit CAllHits(bool skipLimbs) : m_skipLimbs(skipLimbs) {}

    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        if (m_skipLimbs && fixture->GetFilterData().groupIndex == kLimbGroup)
        {
            return -1.0f;
        }
        hits.emplace_back(fixture, fraction);
        return 1.0f;
    }

    std::vector<std::pair<const b2Fixture*, float>> hits;

private:
    bool m_skipLimbs;
};

// The fixtures whose own bounds meet the box, as the physics world's box query keeps them.
class CBoxHits : public b2QueryCallback
{
public:
    CBoxHits(const b2AABB& box, bool skipLimbs) : m_box(box), m_skipLimbs(skipLimbs) {}

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (m_skipLimbs && fixture->GetFilterData().groupIndex == kLimbGroup)
        {
            return true;
        }
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            if (b2TestOverlap(fixture->GetAABB(child), m_box))
            {
                hits.insert(fixture);
            }
        }
        return true;
    }

    std::set<const b2Fixture*> hits;

private:
    b2AABB m_box;
    bool m_skipLimbs;
};

b2AABB Box(float x1, float y1, float x2, float y2)
{
    b2AABB box;
    box.lowerBound.Set(x1, y1);
    box.upperBound.Set(x2, y2);
    return box;
}

class ShapeIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousWorld = g_PhysicsWorld;
        g_PhysicsWorld = &world; // the shape helpers tell the game's world
        // The level: a floor, two walls, a step, a chain of ledges (several children), a sensor.
        floor = AddBox(b2, {.centre = {0.0f, 5.0f}, .halfWidth = 20.0f, .halfHeight = 0.5f});
        AddBox(b2, {.centre = {-19.0f, 0.0f}, .halfWidth = 0.5f, .halfHeight = 5.0f});
        AddBox(b2, {.centre = {19.0f, 0.0f}, .halfWidth = 0.5f, .halfHeight = 5.0f});
        step = AddBox(b2, {.centre = {6.0f, 4.0f}, .halfWidth = 1.0f, .halfHeight = 0.5f});
        b2BodyDef chainDef;
        b2Body* chainBody = b2->CreateBody(&chainDef);
        const b2Vec2 ledges[] = {{-10.0f, 1.0f}, {-6.0f, 1.0f}, {-5.0f, 0.0f}, {-1.0f, 0.0f}};
        b2ChainShape chain;
        chain.CreateChain(ledges, 4, ledges[0], ledges[3]);
        chainBody->CreateFixture(&chain, 0.0f);
        sensor = AddBox(b2, {.centre = {12.0f, 2.0f}, .halfWidth = 1.0f, .halfHeight = 1.0f});
        sensor->SetSensor(true);
        // Crates that fall and tumble, and a crowd of limbs (the limb group) among them.
        for (int i = 0; i < 6; ++i)
        {
            crates.push_back(AddBox(b2, {.centre = {-8.0f + 3.0f * static_cast<float>(i), -2.0f},
                                         .halfWidth = 0.4f,
                                         .halfHeight = 0.4f,
                                         .density = 1.0f}));
        }
        for (int i = 0; i < 120; ++i)
        {
            limbs.push_back(AddBox(b2, {.centre = {-15.0f + 0.25f * static_cast<float>(i), 3.0f + 0.1f * (i % 7)},
                                        .halfWidth = 0.1f,
                                        .halfHeight = 0.3f,
                                        .density = 1.0f,
                                        .group = kLimbGroup}));
        }
    }

    void TearDown() override { g_PhysicsWorld = m_previousWorld; }

    // The index answers every ray and box of the table as Box2D's own tree does without limbs: the
    // same fixtures at the same fractions, the same blocked segments.
    void ExpectSameAnswers(const char* when)
    {
        SCOPED_TRACE(when);
        const CShapeIndex& index = world.GetShapeIndex();
        size_t belonging = 0;
        for (b2Body* body = b2->GetBodyList(); body; body = body->GetNext())
        {
            for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            {
                EXPECT_EQ(index.Holds(fixture), CShapeIndex::Belongs(fixture));
                belonging += CShapeIndex::Belongs(fixture) ? 1 : 0;
            }
        }
        EXPECT_EQ(index.GetFixtureCount(), belonging);

        const std::pair<b2Vec2, b2Vec2> segments[] = {
            {{-18.0f, 3.0f}, {18.0f, 3.0f}},  // along the crowd, into the step's side
            {{-18.0f, 2.0f}, {18.0f, 2.0f}},  // above the step, through the sensor
            {{0.0f, -8.0f}, {0.0f, 8.0f}},    // down through a ledge and the floor
            {{-8.0f, -3.0f}, {-8.0f, 4.0f}},  // down through a crate's column
            {{6.0f, 4.0f}, {6.0f, -4.0f}},    // from inside the step: the step does not count
            {{-3.0f, 4.4f}, {3.0f, 4.4f}},    // among the limbs only
            {{-30.0f, -30.0f}, {30.0f, 30.0f}}, // across everything
            {{25.0f, 0.0f}, {30.0f, 1.0f}},   // outside the level
        };
        for (const auto& [p1, p2] : segments)
        {
            CAllHits theirs(true);
            b2->RayCast(&theirs, p1, p2);
            CAllHits ours(false);
            index.RayCast(&ours, p1, p2);
            std::sort(theirs.hits.begin(), theirs.hits.end());
            std::sort(ours.hits.begin(), ours.hits.end());
            EXPECT_EQ(ours.hits, theirs.hits) << p1.x << "," << p1.y << " to " << p2.x << "," << p2.y;
            EXPECT_EQ(world.IsSegmentBlocked(p1, p2), !theirs.hits.empty());
        }

        const b2AABB boxes[] = {
            Box(-1.0f, 3.0f, 1.0f, 5.0f),     // a character's reach over the floor in the crowd
            Box(5.5f, 3.0f, 7.5f, 4.0f),      // the step's corner
            Box(-9.0f, -3.0f, -7.0f, 6.0f),   // a crate's column
            Box(-7.0f, 0.5f, -5.5f, 1.5f),    // the chain's middle links only
            Box(11.5f, 1.5f, 11.6f, 1.6f),    // inside the sensor
            Box(-40.0f, -40.0f, 40.0f, 40.0f), // everything
            Box(30.0f, 30.0f, 31.0f, 31.0f),  // nothing
        };
        for (const b2AABB& box : boxes)
        {
            CBoxHits theirs(box, true);
            b2->QueryAABB(&theirs, box);
            CBoxHits ours(box, false);
            index.QueryAABB(&ours, box);
            EXPECT_EQ(ours.hits, theirs.hits) << box.lowerBound.x << "," << box.lowerBound.y;
        }
    }

    CPhysicsWorld world{-64.0f, -64.0f, 64.0f, 64.0f};
    b2World* b2 = world.GetB2World();
    b2Fixture* floor = nullptr;
    b2Fixture* step = nullptr;
    b2Fixture* sensor = nullptr;
    std::vector<b2Fixture*> crates;
    std::vector<b2Fixture*> limbs;

private:
    CPhysicsWorld* m_previousWorld = nullptr;
};
} // namespace

TEST_F(ShapeIndexTest, AnswersAsBox2dsTreeWithoutTheLimbs)
{
    ExpectSameAnswers("built");
    // The crates fall onto the floor and the ledges, the limbs tumble among them.
    for (int i = 0; i < 30; ++i)
    {
        StepGame(world, 1);
        if (i % 10 == 9)
        {
            ExpectSameAnswers("stepped");
        }
    }
    EXPECT_EQ(world.GetShapeIndex().GetRebuildCount(), 1u); // steps move entries, they need no walk
}

TEST_F(ShapeIndexTest, StaysInStepWhenShapesComeMoveAndGo)
{
    ExpectSameAnswers("built");

    // Created behind the index's back: a wall across the crowd and a crate.
    AddBox(b2, {.centre = {2.0f, 3.0f}, .halfWidth = 0.2f, .halfHeight = 2.0f});
    crates.push_back(AddBox(b2, {.centre = {3.0f, 0.0f}, .halfWidth = 0.4f, .halfHeight = 0.4f, .density = 1.0f}));
    ExpectSameAnswers("created");

    // Destroyed with their bodies.
    b2->DestroyBody(crates.front()->GetBody());
    crates.erase(crates.begin());
    b2->DestroyBody(limbs.front()->GetBody());
    limbs.erase(limbs.begin());
    ExpectSameAnswers("destroyed");

    // Created and destroyed in one go, the proxy count coming out even.
    b2Fixture* brief = AddBox(b2, {.centre = {-2.0f, 1.0f}});
    b2->DestroyBody(crates.back()->GetBody());
    crates.pop_back();
    AddBox(b2, {.centre = {9.0f, 3.5f}, .halfWidth = 0.3f, .halfHeight = 0.3f});
    b2->DestroyBody(brief->GetBody());
    ExpectSameAnswers("created and destroyed");

    // Placed far away outside a step, a static step and a sleeping crate alike.
    step->GetBody()->SetTransform(b2Vec2(-12.0f, 3.5f), 0.5f);
    world.RefreshBodyShapes(step->GetBody());
    crates.front()->GetBody()->SetTransform(b2Vec2(14.0f, 3.0f), 0.0f);
    world.RefreshBodyShapes(crates.front()->GetBody());
    ExpectSameAnswers("placed");

    // Filters: the floor joins the limb group and comes back, a limb leaves it.
    b2Filter filter = floor->GetFilterData();
    filter.groupIndex = kLimbGroup;
    SetShapeFilter(floor, filter);
    ExpectSameAnswers("floor in the limb group");
    filter.groupIndex = 0;
    SetShapeFilter(floor, filter);
    b2Filter limbFilter = limbs[10]->GetFilterData();
    limbFilter.groupIndex = 0;
    SetShapeFilter(limbs[10], limbFilter);
    ExpectSameAnswers("filters changed back and over");

    // A shape replaced in place grows across the level.
    const b2Vec2 wide[] = {{-15.0f, -0.5f}, {15.0f, -0.5f}, {15.0f, 0.5f}, {-15.0f, 0.5f}};
    ASSERT_TRUE(ReplacePolygonVertices(step, wide, 4));
    ExpectSameAnswers("replaced");

    // A crate flung out of the world box is frozen out of the simulation and leaves the index.
    crates.back()->GetBody()->SetLinearVelocity(b2Vec2(0.0f, -200.0f));
    crates.back()->GetBody()->SetGravityScale(0.0f);
    StepGame(world, 3);
    EXPECT_FALSE(crates.back()->GetBody()->IsEnabled());
    ExpectSameAnswers("flung out");
    StepGame(world, 5);
    ExpectSameAnswers("stepped on");
}

TEST(CShapeIndex, IsEmptyWithTheWorldAndWithoutOne)
{
    CPhysicsWorld world(-8.0f, -8.0f, 8.0f, 8.0f);
    AddBox(world.GetB2World(), {.centre = {0.0f, 2.0f}, .halfWidth = 4.0f});
    EXPECT_TRUE(world.IsSegmentBlocked(b2Vec2(0.0f, -4.0f), b2Vec2(0.0f, 4.0f)));
    EXPECT_FALSE(world.IsSegmentBlocked(b2Vec2(1.0f, 1.0f), b2Vec2(1.0f, 1.0f))); // no ray
    EXPECT_EQ(world.GetShapeIndex().GetFixtureCount(), 1u);
    world.Destroy();
    EXPECT_FALSE(world.IsSegmentBlocked(b2Vec2(0.0f, -4.0f), b2Vec2(0.0f, 4.0f)));
    EXPECT_EQ(world.GetShapeIndex().GetFixtureCount(), 0u);
}
