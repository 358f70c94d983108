// The character body in a real physics world: geometry, mass, the animated and ragdoll modes, turning,
// the push into the ragdoll, leg torques, contacts and the saved limb state.
#include "characters/anim/CharBody.h"

#include "core/physics/BodyHelpers.h"
#include "tests/characters/anim/AnimTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using anim_test::CMemoryStream;
using anim_test::CScopedPhysics;

namespace
{
// Fixture that gives each test a physics world, a character position at the origin and a body that
// is built only when first asked for.
class CharBodyTest : public ::testing::Test
{
protected:
    // Builds the body on first use, so a test can set up the world or reset m_body before the
    // limbs exist; after m_body.reset() the next call builds a fresh body at the current
    // m_position.
    CCharBody& Body()
    {
        if (!m_body)
        {
            // Group index -2 is the filter group that every limb fixture is expected to carry. In
            // Box2D, shapes that share a negative group never collide with each other.
            m_body = std::make_unique<CCharBody>(&m_position, kCharacterScale, L"none.png", -2, nullptr);
        }
        return *m_body;
    }

    // A default b2BodyDef is static in Box2D, and density 0 keeps it massless. The returned
    // fixture lets a test compare contacts against this exact shape.
    b2Fixture* AddStaticBox(float x, float y, float halfWidth, float halfHeight)
    {
        b2BodyDef def;
        def.position.Set(x, y);
        b2Body* body = m_physics.World().GetB2World()->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(halfWidth, halfHeight);
        return body->CreateFixture(&shape, 0.0f);
    }

    // A pose that bends every joint by a different amount, within the limits.
    static SPose BentPose()
    {
        // The values are copied in index order, so each entry lands in the pose slot of the same
        // position.
        SPose pose;
        const float values[kPoseValueCount] = {3.0f, -2.0f, 0.1f, 0.2f, -0.4f, 0.5f, -0.3f, -0.6f,
                                               -0.3f, 0.1f, 0.8f, 1.2f, 0.2f, -0.1f};
        std::copy(std::begin(values), std::end(values), pose.values.begin());
        return pose;
    }

    // Compares value by value and tags each failure with its index, so a mismatch names the joint
    // that differs.
    void ExpectPoseNear(const SPose& a, const SPose& b, float tolerance)
    {
        for (size_t i = 0; i < kPoseValueCount; ++i)
        {
            EXPECT_NEAR(a[i], b[i], tolerance) << "value " << i;
        }
    }

    // Declared before m_body, so members are destroyed in reverse order and the body is torn down
    // while its physics world still exists.
    CScopedPhysics m_physics;
    CVec2 m_position{0.0f, 0.0f};
    std::unique_ptr<CCharBody> m_body;
};
} // namespace

// A fresh body stands upright on x = 0 with y growing downward. Each limb is centred at a fixed
// height, made of flesh, filtered into group -2 and category 1, and starts frozen in animated
// mode.
TEST_F(CharBodyTest, LimbsJointsAndLegLengthsAtTheGameScale)
{
    struct Case
    {
        int slot;
        float y;
    };
    // Back and front limbs of a pair share one height, so the two sides overlap exactly until a
    // pose moves them.
    const Case cases[] = {
        {kLimbHead, -1.259375f},        {kLimbTorso, -0.290625f},        {kLimbBackUpperLeg, 0.4359375f},
        {kLimbFrontUpperLeg, 0.4359375f}, {kLimbBackLowerLeg, 1.1140625f}, {kLimbFrontLowerLeg, 1.1140625f},
        {kLimbBackFoot, 1.5984375f},     {kLimbFrontFoot, 1.5984375f},     {kLimbBackUpperArm, -0.5166667f},
        {kLimbFrontUpperArm, -0.5166667f}, {kLimbBackLowerArm, 0.1130208f}, {kLimbFrontLowerArm, 0.1130208f},
    };
    for (const Case& c : cases)
    {
        const b2Body* limb = Body().GetLimb(c.slot);
        EXPECT_NEAR(limb->GetPosition().x, 0.0f, 1e-6f) << c.slot;
        EXPECT_NEAR(limb->GetPosition().y, c.y, 1e-5f) << c.slot;
        EXPECT_EQ(limb->GetAngle(), 0.0f);
        const b2Fixture* shape = limb->GetFixtureList();
        EXPECT_EQ(GetShapeUserData(shape), kMaterialFlesh);
        EXPECT_EQ(shape->GetFilterData().groupIndex, -2);
        EXPECT_EQ(shape->GetFilterData().categoryBits, 0x0001);
        EXPECT_TRUE(m_physics.World().IsBodyFrozen(limb)) << "a new body is animated";
    }
    for (int knee : {kJointBackKnee, kJointFrontKnee})
    {
        EXPECT_NEAR(Body().GetJoint(knee)->GetAnchorA().y, 0.775f, 1e-5f);
        EXPECT_NEAR(Body().GetJoint(knee)->GetAnchorB().y, 0.775f, 1e-5f);
    }
    // Entries 0 and 1 both equal the 0.58125 knee drop, and entry 2 equals the upper leg's centre
    // height of 0.4359375.
    EXPECT_NEAR(Body().m_legLengths[0], 0.58125f, 1e-6f);
    EXPECT_NEAR(Body().m_legLengths[1], 0.58125f, 1e-6f);
    EXPECT_NEAR(Body().m_legLengths[2], 0.4359375f, 1e-6f);
    // SetBase keeps the torso a leg length above the given point: 2.0 − 0.58125 = 1.41875. The
    // previous base is still the torso's starting height of −0.290625.
    Body().SetBase(CVec2(1.0f, 2.0f));
    EXPECT_NEAR(Body().m_base.y, 2.0f - 0.58125f, 1e-6f);
    EXPECT_NEAR(Body().m_previousBase.y, -0.290625f, 1e-6f);
}

// Bodies built one after another at different scales each get limbs of their own scale.
TEST_F(CharBodyTest, LimbShapesFollowEachBodysScale)
{
    // Going back to kCharacterScale after the doubled scale shows that one body's shapes don't
    // carry over into the next. Body() itself is always built at kCharacterScale and serves as the
    // reference.
    const float scales[] = {kCharacterScale, 2.0f * kCharacterScale, kCharacterScale, 0.5f};
    for (const float scale : scales)
    {
        SCOPED_TRACE(scale);
        CCharBody body(&m_position, scale, L"none.png", -2, nullptr);
        for (int slot = 0; slot < kLimbCount; ++slot)
        {
            const auto* shape = static_cast<const b2PolygonShape*>(body.GetLimb(slot)->GetFixtureList()->GetShape());
            // Each vertex must be the reference vertex times scale / kCharacterScale. At twice the
            // scale, every coordinate doubles.
            const auto* reference =
                static_cast<const b2PolygonShape*>(Body().GetLimb(slot)->GetFixtureList()->GetShape());
            ASSERT_EQ(shape->m_count, reference->m_count) << slot;
            for (int v = 0; v < shape->m_count; ++v)
            {
                EXPECT_NEAR(shape->m_vertices[v].x, reference->m_vertices[v].x * scale / kCharacterScale, 1e-5f);
                EXPECT_NEAR(shape->m_vertices[v].y, reference->m_vertices[v].y * scale / kCharacterScale, 1e-5f);
            }
        }
    }
}

TEST_F(CharBodyTest, MassAndInertiaFollowTheGamesFactorsAboutTheCentreOfMass)
{
    // Per-slot mass multipliers over the shape's mass at density 1. For example, the upper legs
    // weigh twice their area, and each arm part weighs 1/4.5 of it.
    const float factors[kLimbCount] = {0.5f, 0.5f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                       1.0f / 4.5f, 1.0f / 4.5f, 1.0f / 4.5f, 1.0f / 4.5f};
    // The masses are checked with the body in ragdoll mode.
    Body().SetAnimated(false);
    for (int slot = 0; slot < kLimbCount; ++slot)
    {
        b2Body* limb = Body().GetLimb(slot);
        b2MassData shape;
        limb->GetFixtureList()->GetShape()->ComputeMass(&shape, 1.0f);
        b2MassData actual;
        limb->GetMassData(&actual);
        EXPECT_NEAR(actual.mass, shape.mass * factors[slot], 1e-6f) << slot;
        EXPECT_NEAR(actual.center.x, shape.center.x, 1e-6f) << slot;
        EXPECT_NEAR(actual.center.y, shape.center.y, 1e-6f) << slot;
        // Rotational inertia about the centre of mass is 25 times the shape's own, whatever the
        // mass factor. The tolerance is relative: 1e-4 of the actual value.
        EXPECT_NEAR(CentralInertia(actual), 25.0f * CentralInertia(shape), 1e-4f * CentralInertia(actual)) << slot;
    }
    EXPECT_FLOAT_EQ(Body().GetLimb(kLimbBackFoot)->GetFixtureList()->GetFriction(), 0.9f);
    EXPECT_FLOAT_EQ(Body().GetLimb(kLimbFrontLowerArm)->GetFixtureList()->GetRestitution(), 0.3f);
    EXPECT_FLOAT_EQ(Body().GetLimb(kLimbBackUpperArm)->GetLinearDamping(), 1.75f);
}

TEST_F(CharBodyTest, AnimatedLimbsTakeThePoseAndTheWorldDoesNotMoveThem)
{
    // Both facings run on a fresh body, so the second pass does not start from the first one's
    // state.
    for (const bool facingRight : {true, false})
    {
        m_body.reset();
        Body().SetFacing(facingRight);
        Body().SetBase(CVec2(2.0f, 1.0f));
        Body().SetTargetPose(BentPose());
        // ReadBackPose after SetTargetPose lets ComputePose recover the same pose from the limbs,
        // within 1e-5.
        Body().ReadBackPose();
        SPose shown;
        Body().ComputePose(shown);
        ExpectPoseNear(shown, BentPose(), 1e-5f);
        // The torso sits 0.15 m ahead of the base in the facing direction: x = 2.15 facing right,
        // 1.85 facing left.
        EXPECT_NEAR(Body().GetLimb(kLimbTorso)->GetPosition().x, 2.0f + (facingRight ? 0.15f : -0.15f), 1e-5f);

        b2Transform before[kLimbCount];
        for (int i = 0; i < kLimbCount; ++i)
        {
            before[i] = Body().GetLimb(i)->GetTransform();
        }
        // Five world steps must leave every frozen limb's position and rotation bit-for-bit
        // unchanged.
        for (int step = 0; step < 5; ++step)
        {
            m_physics.Step();
        }
        for (int i = 0; i < kLimbCount; ++i)
        {
            const b2Transform after = Body().GetLimb(i)->GetTransform();
            EXPECT_EQ(after.p, before[i].p) << i;
            EXPECT_EQ(after.q.s, before[i].q.s) << i;
        }
    }
}

TEST_F(CharBodyTest, RagdollFallsToTheGroundWithinItsJointLimits)
{
    // Smaller y is higher, so the box's top face at 2.55 − 1 = 1.55 is the ground.
    AddStaticBox(0.0f, 2.55f, 10.0f, 1.0f); // top at 1.55, under the feet
    Body().SetBase(m_position);
    Body().SetTargetPose(SPose());
    Body().ReadBackPose();
    const float torsoBefore = Body().GetLimb(kLimbTorso)->GetPosition().y;
    Body().SetAnimated(false);
    for (int step = 0; step < 120; ++step)
    {
        // The pose is read back before each step, the way an owner would, so the ragdoll runs with
        // its per-step read-back active.
        Body().ReadBackPose();
        m_physics.Step();
    }
    // The torso must drop more than 0.5 m from its starting height.
    EXPECT_GT(Body().GetLimb(kLimbTorso)->GetPosition().y, torsoBefore + 0.5f) << "it falls";
    for (int j = 0; j < kJointCount; ++j)
    {
        const b2RevoluteJoint* joint = Body().GetJoint(j);
        // Joint angles may overshoot their limits by at most 0.1 rad, and the two anchors of a
        // joint may drift at most 0.05 m apart.
        EXPECT_GE(joint->GetJointAngle(), joint->GetLowerLimit() - 0.1f) << j;
        EXPECT_LE(joint->GetJointAngle(), joint->GetUpperLimit() + 0.1f) << j;
        EXPECT_LT((joint->GetAnchorA() - joint->GetAnchorB()).Length(), 0.05f) << "joint " << j << " holds";
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        EXPECT_LT(Body().GetLimb(i)->GetPosition().y, 1.55f) << "limb " << i << " lies on the ground";
    }
}

TEST_F(CharBodyTest, TurningTwiceRestoresFeetLimitsAndUVs)
{
    auto footVertices = [this](int slot)
    {
        const auto* shape = static_cast<const b2PolygonShape*>(Body().GetLimb(slot)->GetFixtureList()->GetShape());
        return std::vector<b2Vec2>(shape->m_vertices, shape->m_vertices + shape->m_count);
    };
    // Only the back foot's original vertices are kept, and both feet are compared with them, so
    // the two feet share one shape.
    const std::vector<b2Vec2> feet = footVertices(kLimbBackFoot);
    const SpriteQuad footQuad = Body().m_footQuad;
    std::vector<std::pair<float, float>> limits;
    for (int j = 0; j < kJointCount; ++j)
    {
        limits.emplace_back(Body().GetJoint(j)->GetLowerLimit(), Body().GetJoint(j)->GetUpperLimit());
    }

    Body().SetFacing(false);
    EXPECT_EQ(Body().m_activeUVs, &Body().m_leftUVs);
    // Turning left mirrors the limits: each knee's new lower limit is its old upper limit negated.
    EXPECT_FLOAT_EQ(Body().GetJoint(kJointBackKnee)->GetLowerLimit(), -limits[kJointBackKnee].second);
    for (int slot : {kLimbBackFoot, kLimbFrontFoot})
    {
        const std::vector<b2Vec2> mirrored = footVertices(slot);
        ASSERT_EQ(mirrored.size(), 4u);
        // Mirroring negates x and swaps vertices 0 and 1. The sprite quad's foot corners follow
        // the same rule.
        EXPECT_FLOAT_EQ(mirrored[0].x, -feet[1].x); // the toe now points to -x
        EXPECT_FLOAT_EQ(mirrored[1].x, -feet[0].x);
    }
    EXPECT_FLOAT_EQ(Body().m_footQuad[0].x, -footQuad[1].x);

    // Setting the same facing again changes nothing. Turning back must restore vertices, quad and
    // limits by exact equality, so double negation reproduces the first values.
    Body().SetFacing(false); // no change
    Body().SetFacing(true);
    EXPECT_EQ(Body().m_activeUVs, &Body().m_rightUVs);
    EXPECT_EQ(Body().m_footQuad, footQuad);
    for (int slot : {kLimbBackFoot, kLimbFrontFoot})
    {
        const std::vector<b2Vec2> restored = footVertices(slot);
        ASSERT_EQ(restored.size(), feet.size());
        for (size_t i = 0; i < feet.size(); ++i)
        {
            EXPECT_EQ(restored[i], feet[i]) << slot << " vertex " << i;
        }
    }
    for (int j = 0; j < kJointCount; ++j)
    {
        EXPECT_EQ(Body().GetJoint(j)->GetLowerLimit(), limits[static_cast<size_t>(j)].first) << j;
        EXPECT_EQ(Body().GetJoint(j)->GetUpperLimit(), limits[static_cast<size_t>(j)].second) << j;
    }
}

TEST_F(CharBodyTest, TurningIntoARagdollPushesTheTorsoOnceByItsLastStep)
{
    struct Case
    {
        const char* name;
        float launchFactor;
        float deltaTime;
        // The pushes checked below are k = 0.5 / dt × expectedScale: 0.2·k for the torso's x speed
        // and 0.1·k for its spin. At dt = 1/30, k = 15, giving 3 m/s and 1.5 rad/s. A launch
        // factor of 2 doubles k to 30, and slow motion at dt = 0.25/30 gives k = 60.
        float expectedScale; // of the push 0.5 / dt
    };
    const Case cases[] = {
        {"plain", 0.0f, 1.0f / 30.0f, 1.0f},
        {"launch factor 2", 2.0f, 1.0f / 30.0f, 2.0f},
        {"slow motion", 0.0f, 0.25f / 30.0f, 1.0f},
        {"time stands still", 1.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        m_body.reset();
        // The push reads the global frame time, so each case sets it before the body is built.
        g_DeltaTime = c.deltaTime;
        Body().SetBase(CVec2(0.0f, 0.0f));
        // Two SetBase calls leave a previous base at x 0 and a current one at x 0.1. The two
        // SetTargetPose calls likewise give a last pose step of 2 on kPoseXPos and 0.1 on
        // kPoseTorso.
        Body().SetBase(CVec2(0.1f, 0.0f)); // moved 0.1 m
        SPose first;
        SPose second;
        second[kPoseXPos] = 2.0f; // and the torso 2 pixels further
        second[kPoseTorso] = 0.1f;
        Body().SetTargetPose(first);
        Body().SetTargetPose(second);
        Body().m_launchFactor = c.launchFactor;
        Body().SetAnimated(false);
        // A second switch to ragdoll must not add another push. The velocities below are those of
        // the first push alone.
        Body().SetAnimated(false); // no second push
        // With zero frame time, k is 0 and no push is expected, even with a launch factor of 1.5.
        const float k = c.deltaTime > 0.0f ? 0.5f / c.deltaTime * c.expectedScale : 0.0f;
        const b2Body* torso = Body().GetLimb(kLimbTorso);
        EXPECT_NEAR(torso->GetLinearVelocity().x, 0.2f * k, 1e-3f) << c.name;
        EXPECT_NEAR(torso->GetLinearVelocity().y, 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(torso->GetAngularVelocity(), 0.1f * k, 1e-3f) << c.name;
        // The launch factor is used up by the push and returns to 0. Only the torso is pushed; the
        // head stays still.
        EXPECT_EQ(Body().m_launchFactor, 0.0f) << c.name;
        EXPECT_EQ(Body().GetLimb(kLimbHead)->GetLinearVelocity(), b2Vec2(0.0f, 0.0f)) << c.name;
    }
}

TEST_F(CharBodyTest, APushGivenWhileAnimatedReachesTheRagdoll)
{
    CPhysicsWorld& world = m_physics.World();
    b2Body* torso = Body().GetLimb(kLimbTorso);
    // Mass and centre come from the world's mass record for the torso, which is still frozen here.
    const float mass = world.GetBodyMassData(torso).mass;
    const b2Vec2 centre = torso->GetWorldPoint(world.GetBodyMassData(torso).center);
    // The impulse acts at the centre of mass, so it adds no spin.
    world.ApplyBodyImpulse(torso, b2Vec2(0.5f, -0.25f), centre); // a killing shot
    // While animated, the torso shows no velocity. The impulse only appears once the body turns
    // into a ragdoll, as impulse / mass.
    EXPECT_EQ(torso->GetLinearVelocity(), b2Vec2(0.0f, 0.0f)) << "held while animated";
    Body().SetAnimated(false);
    EXPECT_NEAR(torso->GetLinearVelocity().x, 0.5f / mass, 1e-4f);
    EXPECT_NEAR(torso->GetLinearVelocity().y, -0.25f / mass, 1e-4f);
}

TEST_F(CharBodyTest, LegTorquesStraightenOnlyAKneeBentBeyondTheirThreshold)
{
    // With zero gravity, only the leg torques can move the knees.
    m_physics.World().GetB2World()->SetGravity(b2Vec2(0.0f, 0.0f));
    // One bend sits below the 0.1 line the checks use and one above. Only the larger bend must
    // straighten by more than 0.1 rad within ten steps.
    for (const float bend : {0.05f, 0.5f})
    {
        m_body.reset();
        SPose pose;
        pose[kPoseBackLowerLeg] = bend;
        Body().SetTargetPose(pose);
        // Setting the same pose twice makes the last pose step zero, so the switch to ragdoll adds
        // no push that could bend the knees.
        Body().SetTargetPose(pose);
        Body().ReadBackPose();
        Body().SetAnimated(false);
        for (int step = 0; step < 10; ++step)
        {
            Body().ReadBackPose();
            m_physics.Step();
        }
        const float angle = Body().GetJoint(kJointBackKnee)->GetJointAngle();
        if (bend < 0.1f)
        {
            EXPECT_NEAR(angle, bend, 1e-3f);
        }
        else
        {
            EXPECT_LT(angle, bend - 0.1f);
        }
        EXPECT_NEAR(Body().GetJoint(kJointFrontKnee)->GetJointAngle(), 0.0f, 0.05f) << bend;
    }
}

TEST_F(CharBodyTest, HitZonesAndContactsReportLimbsInTheirOrder)
{
    // Hit zone bits by slot: head 1, torso 2, all four leg parts 16, feet 32, back arm parts 4 and
    // front arm parts 8.
    const int zones[kLimbCount] = {1, 2, 16, 16, 16, 16, 32, 32, 4, 8, 4, 8};
    for (int slot = 0; slot < kLimbCount; ++slot)
    {
        EXPECT_EQ(Body().HitZoneOf(Body().GetLimb(slot)->GetFixtureList()), zones[slot]) << slot;
    }
    // The small box overlaps the torso's front edge, and the second one overlaps the front toes.
    // Neither is a limb, so both report zone 0.
    b2Fixture* wall = AddStaticBox(0.28f, -0.3f, 0.06f, 0.06f);     // at the torso's front edge
    AddStaticBox(0.38f, 1.6f, 0.06f, 0.06f);                         // under the toes
    EXPECT_EQ(Body().HitZoneOf(wall), 0);

    SContactPoint point;
    // Before any step there are no contacts, so FindContact reports 0.
    EXPECT_EQ(Body().FindContact(point), 0);
    // The ragdoll collision group switches limb fixtures to category 0x0004; turning it off below
    // sets 0 and leaves group -2 untouched.
    SetRagdollCollisionGroup(&Body(), true);
    EXPECT_EQ(Body().GetLimb(kLimbHead)->GetFixtureList()->GetFilterData().categoryBits, 0x0004);
    // Zero gravity keeps the ragdoll where it is, so after one step its only contacts are the two
    // overlapping boxes.
    m_physics.World().GetB2World()->SetGravity(b2Vec2(0.0f, 0.0f));
    Body().SetAnimated(false);
    m_physics.Step();
    EXPECT_EQ(Body().FindContact(point), kZoneTorso);
    EXPECT_TRUE(point.shape1 == wall || point.shape2 == wall);
    // GetContactZones ORs the zones of all touching limbs.
    EXPECT_EQ(Body().GetContactZones(), kZoneTorso | kZoneFoot);
    const SContactPoint* feet[4] = {};
    // The filter keeps only contact points below y = 1, which leaves the toe box. Up to 4 matches
    // go into feet, and at least the first must be filled.
    EXPECT_EQ(Body().FindContactFiltered([](const SContactPoint& p) { return p.position.y > 1.0f; }, feet, 4),
              kZoneFoot);
    ASSERT_NE(feet[0], nullptr);

    SetRagdollCollisionGroup(&Body(), false);
    EXPECT_EQ(Body().GetLimb(kLimbHead)->GetFixtureList()->GetFilterData().categoryBits, 0x0000);
    EXPECT_EQ(Body().GetLimb(kLimbHead)->GetFixtureList()->GetFilterData().groupIndex, -2);
}

TEST_F(CharBodyTest, BoundsHoldEveryLimb)
{
    CRect box;
    Body().GetBounds(box);
    // The top is the head's centre minus 0.2325, and the bottom is the foot's centre plus
    // 0.096875, within 0.02.
    EXPECT_NEAR(box.y1, -1.259375f - 0.2325f, 0.02f);
    EXPECT_NEAR(box.y2, 1.5984375f + 0.096875f, 0.02f);
    EXPECT_NEAR(box.x1, -0.290625f, 0.02f);
    EXPECT_NEAR(box.x2, 0.4359375f, 0.02f);
}

TEST_F(CharBodyTest, LimbStateRecordRoundTripsAndRefusesWhatIsNotFinite)
{
    AddStaticBox(0.0f, 2.55f, 10.0f, 1.0f);
    // Facing left, in the ragdoll group, in ragdoll mode and moved by four steps, so every saved
    // field differs from a new body's defaults.
    Body().SetFacing(false);
    SetRagdollCollisionGroup(&Body(), true);
    Body().SetAnimated(false);
    for (int step = 0; step < 4; ++step)
    {
        Body().ReadBackPose();
        m_physics.Step();
    }
    CMemoryStream saved;
    Body().Save(&saved);
    ASSERT_EQ(saved.Bytes().size(), kCharBodyRecordSize);

    const CVec2 elsewhere(30.0f, -5.0f);
    // The copy is built at (30, −5), so any limb that matches the original must have taken its
    // place from the record.
    CCharBody copy(&elsewhere, kCharacterScale, L"none.png", -2, nullptr);
    CMemoryStream reader(saved.Bytes());
    ASSERT_TRUE(copy.Load(&reader));
    EXPECT_FALSE(copy.IsAnimated());
    EXPECT_FALSE(copy.IsFacingRight());
    EXPECT_EQ(copy.m_activeUVs, &copy.m_leftUVs);
    for (int i = 0; i < kLimbCount; ++i)
    {
        const b2Body* a = Body().GetLimb(i);
        const b2Body* b = copy.GetLimb(i);
        EXPECT_EQ(b->GetPosition(), a->GetPosition()) << i;
        EXPECT_NEAR(b->GetAngle(), a->GetAngle(), 1e-6f) << i;
        EXPECT_EQ(b->GetLinearVelocity(), a->GetLinearVelocity()) << i;
        EXPECT_EQ(b->GetAngularVelocity(), a->GetAngularVelocity()) << i;
        EXPECT_EQ(copy.m_limbTransforms[static_cast<size_t>(i)].position, Body().m_limbTransforms[static_cast<size_t>(i)].position);
    }

    // A record with a NaN, or one cut short, changes nothing and fails the stream.
    std::vector<uint8_t> poisoned = saved.Bytes();
    // The four bytes are written high byte first into record bytes 200 to 203.
    const uint32_t nanBits = 0x7FC00000u;
    for (int b = 0; b < 4; ++b)
    {
        poisoned[200 + static_cast<size_t>(b)] = static_cast<uint8_t>(nanBits >> (24 - 8 * b));
    }
    // Only the first 300 bytes are kept.
    std::vector<uint8_t> cut(saved.Bytes().begin(), saved.Bytes().begin() + 300);
    for (const std::vector<uint8_t>& bad : {poisoned, cut})
    {
        CCharBody fresh(&elsewhere, kCharacterScale, L"none.png", -2, nullptr);
        CMemoryStream badReader(bad);
        EXPECT_FALSE(fresh.Load(&badReader));
        EXPECT_TRUE(badReader.HasFailed());
        // A rejected record leaves the fresh body as built: animated, facing right, with its torso
        // at x = 30.
        EXPECT_TRUE(fresh.IsAnimated());
        EXPECT_TRUE(fresh.IsFacingRight());
        EXPECT_NEAR(fresh.GetLimb(kLimbTorso)->GetPosition().x, 30.0f, 1e-5f);
    }
}

TEST_F(CharBodyTest, DeadRagdollComesToRestAndSleepsThoughItsOwnerKeepsReadingItBack)
{
    // A character killed standing straight, or mid-stride with bent knees: the leg torques that read
    // back each step must not keep a body lying still awake (and solved) for ever.
    AddStaticBox(0.0f, 2.55f, 20.0f, 1.0f);
    struct Case
    {
        const char* what;
        SPose pose;
        bool facingRight;
    };
    SPose stride;
    stride[kPoseBackLowerLeg] = 1.2f;
    stride[kPoseFrontLowerLeg] = 0.6f;
    stride[kPoseBackUpperLeg] = -0.6f;
    const Case cases[] = {
        {"standing", SPose(), true},
        {"mid-stride", stride, true},
        {"mid-stride facing left", stride, false},
        {"bent everywhere", BentPose(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCharBody body(&m_position, kCharacterScale, L"none.png", -2, nullptr);
        body.SetFacing(c.facingRight);
        body.SetBase(m_position);
        body.SetTargetPose(c.pose);
        body.ReadBackPose();
        body.SetAnimated(false);
        // Counts the limbs that Box2D still has awake. Zero means the whole body sleeps.
        const auto awakeLimbs = [&body]
        {
            int awake = 0;
            for (int i = 0; i < kLimbCount; ++i)
            {
                awake += body.GetLimb(i)->IsAwake();
            }
            return awake;
        };
        int asleepAt = -1;
        // Runs at most 600 steps and stops at the first step where no limb is awake. Any awake
        // limb sets asleepAt back to -1.
        for (int step = 0; step < 600 && asleepAt < 0; ++step)
        {
            body.ReadBackPose();
            m_physics.Step();
            asleepAt = awakeLimbs() == 0 ? step : -1;
        }
        ASSERT_GE(asleepAt, 0) << awakeLimbs() << " limbs still awake";
        std::vector<b2Vec2> lying;
        for (int i = 0; i < kLimbCount; ++i)
        {
            lying.push_back(body.GetLimb(i)->GetPosition());
        }
        // Sixty more steps with the read-back still running must leave every limb asleep and
        // exactly where it lay.
        for (int step = 0; step < 60; ++step)
        {
            body.ReadBackPose();
            m_physics.Step();
        }
        EXPECT_EQ(awakeLimbs(), 0);
        for (int i = 0; i < kLimbCount; ++i)
        {
            EXPECT_EQ(body.GetLimb(i)->GetPosition(), lying[static_cast<size_t>(i)]) << i;
        }
    }
}
