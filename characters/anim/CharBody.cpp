// The character body's limbs and joints in the physics world: construction, the animated and ragdoll
// modes, facing, contacts and the saved limb state.

#include "characters/anim/CharBody.h"

#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "core/render/Renderer.h"

#include <box2d/box2d.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
// One limb: its centre below the construction position and its polygon in its own frame, as fractions
// of the scale; vertices counter-clockwise in Box2D's sense.
struct SPoint
{
    float x;
    float y;
};

// Only the first count vertices of a limb are used; eight is the most that any limb has.
struct SLimbDef
{
    float centreY;
    int count;
    SPoint vertices[8];
};

// This builds a four-cornered polygon from two opposite corners. Its x range sets where the box
// sits left or right of the limb's centre line.
constexpr SLimbDef Box(float centreY, float x1, float y1, float x2, float y2)
{
    return {centreY, 4, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
}

constexpr SLimbDef kHeadDef = {-13.0f / 32.0f,
                               8,
                               {{0.0f, -3.0f / 40.0f},
                                {9.0f / 128.0f, -9.0f / 128.0f},
                                {3.0f / 32.0f, 0.0f},
                                {9.0f / 128.0f, 9.0f / 128.0f},
                                {0.0f, 1.0f / 8.0f},
                                {-9.0f / 128.0f, 9.0f / 128.0f},
                                {-3.0f / 32.0f, 0.0f},
                                {-9.0f / 128.0f, -9.0f / 128.0f}}};
constexpr SLimbDef kTorsoDef = Box(-3.0f / 32.0f, -3.0f / 40.0f, -15.0f / 76.0f, 3.0f / 40.0f, 3.0f / 20.0f);
constexpr SLimbDef kUpperLegDef = {9.0f / 64.0f,
                                   4,
                                   {{-3.0f / 32.0f, -5.0f / 32.0f},
                                    {3.0f / 32.0f, -5.0f / 32.0f},
                                    {1.0f / 16.0f, 5.0f / 32.0f},
                                    {-1.0f / 16.0f, 5.0f / 32.0f}}};
constexpr SLimbDef kLowerLegDef = Box(23.0f / 64.0f, -1.0f / 16.0f, -1.0f / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
constexpr SLimbDef kFootDef = Box(33.0f / 64.0f, -3.0f / 64.0f, -1.0f / 32.0f, 9.0f / 64.0f, 1.0f / 32.0f);
constexpr SLimbDef kUpperArmDef = Box(-1.0f / 6.0f, -5.0f / 128.0f, -7.0f / 64.0f, 5.0f / 128.0f, 35.0f / 256.0f);
constexpr SLimbDef kLowerArmDef = {
    7.0f / 192.0f, 3, {{-5.0f / 128.0f, -3.0f / 32.0f}, {5.0f / 128.0f, -3.0f / 32.0f}, {0.0f, 15.0f / 128.0f}}};

// In slot order, which is also the order of creation.
constexpr const SLimbDef* kLimbDefs[kLimbCount] = {&kHeadDef,     &kTorsoDef,    &kUpperLegDef, &kUpperLegDef,
                                                   &kLowerLegDef, &kLowerLegDef, &kFootDef,     &kFootDef,
                                                   &kUpperArmDef, &kUpperArmDef, &kLowerArmDef, &kLowerArmDef};

// Each slot's hit zone. GetContactZones ORs these values together, and HitZoneOf and the contact
// searches return them.
constexpr int kLimbZones[kLimbCount] = {kZoneHead,    kZoneTorso,    kZoneLeg,     kZoneLeg,
                                        kZoneLeg,     kZoneLeg,      kZoneFoot,    kZoneFoot,
                                        kZoneBackArm, kZoneFrontArm, kZoneBackArm, kZoneFrontArm};

// The order in which contacts are looked for.
constexpr int kContactOrder[kLimbCount] = {kLimbHead,         kLimbTorso,         kLimbBackUpperArm,
                                           kLimbBackLowerArm, kLimbFrontUpperArm, kLimbFrontLowerArm,
                                           kLimbBackUpperLeg, kLimbFrontUpperLeg, kLimbBackLowerLeg,
                                           kLimbFrontLowerLeg, kLimbBackFoot,     kLimbFrontFoot};

struct SJointDef
{
    int parent;
    int child;
    float anchorY; // world anchor below the construction position, fraction of the scale
    size_t poseValue;
    float lower; // radians, facing right
    float upper;
};

// The order is required: ApplyPose walks these rows in turn and needs each parent's angle and
// centre set first. That holds because the torso is placed before the loop and every other parent
// appears earlier as a child. Each limit pair is negated and swapped by SetFacing; for example,
// the head's -1.134..0.262 rad range becomes -0.262..1.134.
constexpr SJointDef kJointDefs[kJointCount] = {
    {kLimbTorso, kLimbHead, -5.0f / 16.0f, kPoseHead, -1.1344640f, 0.2617994f},
    {kLimbTorso, kLimbBackUpperLeg, 1.0f / 16.0f, kPoseBackUpperLeg, -0.8726646f, 0.1745329f},
    {kLimbTorso, kLimbFrontUpperLeg, 1.0f / 16.0f, kPoseFrontUpperLeg, -0.8726646f, 0.1745329f},
    {kLimbBackUpperLeg, kLimbBackLowerLeg, 1.0f / 4.0f, kPoseBackLowerLeg, -0.0872665f, 2.6179938f},
    {kLimbFrontUpperLeg, kLimbFrontLowerLeg, 1.0f / 4.0f, kPoseFrontLowerLeg, -0.0872665f, 2.6179938f},
    {kLimbBackLowerLeg, kLimbBackFoot, 7.0f / 16.0f, kPoseBackFoot, -0.4363323f, 0.4363323f},
    {kLimbFrontLowerLeg, kLimbFrontFoot, 7.0f / 16.0f, kPoseFrontFoot, -0.4363323f, 0.4363323f},
    {kLimbTorso, kLimbBackUpperArm, -37.0f / 144.0f, kPoseBackUpperArm, -2.3561945f, 1.0471976f},
    {kLimbTorso, kLimbFrontUpperArm, -37.0f / 144.0f, kPoseFrontUpperArm, -2.3561945f, 1.0471976f},
    {kLimbBackUpperArm, kLimbBackLowerArm, -5.0f / 96.0f, kPoseBackLowerArm, -0.8726646f, -0.1745329f},
    {kLimbFrontUpperArm, kLimbFrontLowerArm, -5.0f / 96.0f, kPoseFrontLowerArm, -0.8726646f, -0.1745329f},
};

// R(a) (0, y): a point straight below (y > 0) a pivot, turned by a.
b2Vec2 TurnedDown(float angle, float y)
{
    // For example, angle 0 gives (0, y), and angle pi/2 gives (-y, 0).
    return b2Vec2(-y * std::sin(angle), y * std::cos(angle));
}

bool IsFinite(float v)
{
    return std::isfinite(v);
}

// Places a limb outside a step and tells the physics world. Limbs stay out of its shape index while
// they are in the limb group; one given another group is followed there.
void PlaceLimb(CPhysicsWorld* world, b2Body* limb, const b2Vec2& at, float angle)
{
    limb->SetTransform(at, angle);
    if (!world)
    {
        return;
    }
    const b2Fixture* fixture = limb->GetFixtureList();
    // A fixture outside the limb group has shapes in the world's index, so those shapes are
    // refreshed; otherwise the world is only told that something changed.
    if (fixture && fixture->GetFilterData().groupIndex != kLimbGroup)
    {
        world->RefreshBodyShapes(limb);
    }
    else
    {
        world->NoteChange();
    }
}
} // namespace

CCharBody::CCharBody(const CVec2* position, float scale, const std::wstring& texturePath, int16_t collisionGroup,
                     CEntity* owner)
{
    // A null position builds the body at the origin.
    const CVec2 at = position ? *position : CVec2();
    m_world = g_PhysicsWorld;
    if (!m_world || !m_world->GetB2World())
    {
        LogPrintf("CCharBody: no physics world, the body stays empty\n");
        // With m_world null, the limbs and joints are never made. Every method below that touches
        // them checks m_world first and returns early.
        m_world = nullptr;
    }
    else
    {
        CreateLimbs(at, scale, collisionGroup, owner);
        CreateJoints(at, scale);
    }
    if (g_Renderer)
    {
        SVertexBufferDesc desc;
        desc.loadNow = 1;
        desc.format = 0x13;
        desc.dynamic = 1;
        desc.writeOnly = 1;
        desc.vertexCount = 88;
        g_Renderer->CreateResource(desc, kResourceVertexBuffer, m_vertexBuffer);
        g_Renderer->LoadTexture(texturePath, m_limbTexture);
        g_Renderer->LoadTexture(L"textures/char/highlight.png", m_highlightTexture);
    }
    // The body starts facing right; SetFacing swaps between the two UV sets.
    m_activeUVs = &m_rightUVs;
    SetupLimbUVs();
    if (m_world)
    {
        AdjustMassAndMaterials();
    }
    m_legLengths = {3.0f / 16.0f * scale, 3.0f / 16.0f * scale, (5.0f / 64.0f + 1.0f / 16.0f) * scale};

    const float s = scale;
    m_headQuad = {CVec2(-3.0f / 32.0f * s, -3.0f / 32.0f * s), CVec2(3.0f / 32.0f * s, -3.0f / 32.0f * s),
                  CVec2(3.0f / 32.0f * s, 3.0f / 32.0f * s), CVec2(-3.0f / 32.0f * s, 3.0f / 32.0f * s)};
    m_torsoQuad = {CVec2(-9.0f / 80.0f * s, -199.0f / 608.0f * s), CVec2(9.0f / 80.0f * s, -199.0f / 608.0f * s),
                   CVec2(9.0f / 80.0f * s, 9.0f / 40.0f * s), CVec2(-9.0f / 80.0f * s, 9.0f / 40.0f * s)};
    m_footQuad = {CVec2(-1.0f / 16.0f * s, -3.0f / 32.0f * s), CVec2(1.0f / 8.0f * s, -3.0f / 32.0f * s),
                  CVec2(1.0f / 8.0f * s, 1.0f / 32.0f * s), CVec2(-1.0f / 16.0f * s, 1.0f / 32.0f * s)};
    m_lowerArmQuad = {CVec2(-5.0f / 128.0f * s, -3.0f / 32.0f * s), CVec2(5.0f / 128.0f * s, -3.0f / 32.0f * s),
                      CVec2(5.0f / 128.0f * s, 15.0f / 128.0f * s), CVec2(-5.0f / 128.0f * s, 15.0f / 128.0f * s)};

    m_baseOffset = CVec2(0.0f, -3.0f / 16.0f * s);
    // The base starts at the torso's centre, the same point where CreateLimbs put the torso.
    m_base = at + CVec2(0.0f, kTorsoDef.centreY * s);
    // Both "previous" values start defined, so a switch to ragdoll before the first step pushes nothing.
    m_previousBase = m_base;
    m_previousPose = m_targetPose;
    if (m_world)
    {
        // Each limb is frozen, so the body starts in the animated mode, and its transform is
        // recorded first.
        for (int i = 0; i < kLimbCount; ++i)
        {
            m_limbTransforms[static_cast<size_t>(i)] = CurrentTransform(i);
            m_world->FreezeBody(m_limbs[static_cast<size_t>(i)]);
        }
    }
}

CCharBody::~CCharBody()
{
    // In Box2D, destroying a body also destroys its fixtures and its joints, so the joints need no
    // loop of their own.
    if (m_world && m_world->GetB2World())
    {
        for (b2Body* limb : m_limbs)
        {
            if (limb)
            {
                m_world->GetB2World()->DestroyBody(limb);
            }
        }
    }
    if (g_Renderer)
    {
        if (m_highlightTexture)
        {
            g_Renderer->ReleaseResource(m_highlightTexture);
        }
        if (m_limbTexture)
        {
            g_Renderer->ReleaseResource(m_limbTexture);
        }
        if (m_vertexBuffer)
        {
            g_Renderer->ReleaseResource(m_vertexBuffer);
        }
    }
}

namespace
{
// The limb shapes at one scale: they depend on nothing else, and every character of a level is
// built at the same scale, so they are worked out once and kept until a body of another scale.
const std::array<b2PolygonShape, kLimbCount>& LimbShapes(float scale)
{
    struct SShapes
    {
        bool made = false;
        uint32_t scaleBits = 0;
        std::array<b2PolygonShape, kLimbCount> shapes;
    };

    // The cache is per thread and keyed on the exact bits of the scale, so -0.0 and 0.0 count as
    // different scales. The returned reference changes when another scale is asked for on this
    // thread. CreateFixture copies the shape it is given, so bodies that were already built do not
    // depend on the cache.
    thread_local SShapes cache;
    const uint32_t scaleBits = std::bit_cast<uint32_t>(scale);
    if (cache.made && cache.scaleBits == scaleBits)
    {
        return cache.shapes;
    }
    bool allMade = true;
    for (int slot = 0; slot < kLimbCount; ++slot)
    {
        const SLimbDef& def = *kLimbDefs[slot];
        b2Vec2 vertices[8];
        for (int v = 0; v < def.count; ++v)
        {
            vertices[v].Set(def.vertices[v].x * scale, def.vertices[v].y * scale);
        }
        b2PolygonShape& shape = cache.shapes[static_cast<size_t>(slot)];
        // A polygon that SetPolygonInOrder refuses is replaced by a small box, so the limb still
        // gets a shape.
        if (!SetPolygonInOrder(&shape, vertices, def.count))
        {
            shape.SetAsBox(0.05f * scale, 0.05f * scale); // only a scale far too small gets here
            allMade = false;
        }
    }
    // A refused shape is worked out (and reported) again by the next body.
    cache.made = allMade;
    cache.scaleBits = scaleBits;
    return cache.shapes;
}
} // namespace

void CCharBody::CreateLimbs(const CVec2& position, float scale, int16_t collisionGroup, CEntity* owner)
{
    b2World* world = m_world->GetB2World();
    const std::array<b2PolygonShape, kLimbCount>& shapes = LimbShapes(scale);
    for (int slot = 0; slot < kLimbCount; ++slot)
    {
        const SLimbDef& def = *kLimbDefs[slot];
        b2BodyDef bodyDef;
        bodyDef.type = b2_dynamicBody;
        // Every limb is created unrotated on the vertical line through position.x. CreateJoints
        // relies on this.
        bodyDef.position.Set(position.x, position.y + def.centreY * scale);
        bodyDef.allowSleep = true;
        b2Body* body = world->CreateBody(&bodyDef);
        SetBodyUserData(body, owner);

        b2FixtureDef fixtureDef;
        fixtureDef.shape = &shapes[static_cast<size_t>(slot)];
        fixtureDef.friction = 0.1f;
        fixtureDef.restitution = 0.2f;
        fixtureDef.density = 1.0f;
        fixtureDef.filter.categoryBits = 0x0001;
        fixtureDef.filter.maskBits = 0xFFFF;
        // The body is given one group index for all its limbs. In Box2D, a shared negative index,
        // such as the -2 that AnimCharObject passes, keeps the limbs from colliding with each
        // other.
        fixtureDef.filter.groupIndex = collisionGroup;
        b2Fixture* fixture = body->CreateFixture(&fixtureDef);
        SetShapeUserData(fixture, kMaterialFlesh);
        // This mass is only a starting value; AdjustMassAndMaterials rescales it.
        SetMassFromShapes(body);
        m_limbs[static_cast<size_t>(slot)] = body;
    }
}

void CCharBody::CreateJoints(const CVec2& position, float scale)
{
    b2World* world = m_world->GetB2World();
    for (int j = 0; j < kJointCount; ++j)
    {
        const SJointDef& def = kJointDefs[j];
        b2RevoluteJointDef jointDef;
        // Initialize turns the world anchor into local anchors from the current limb positions.
        // Because all limbs sit unrotated on one vertical line, the local anchors have x = 0 and
        // the reference angle is 0. As a result, a joint angle is simply child angle minus parent
        // angle, which is what ApplyPose and ComputePose assume.
        jointDef.Initialize(m_limbs[static_cast<size_t>(def.parent)], m_limbs[static_cast<size_t>(def.child)],
                            b2Vec2(position.x, position.y + def.anchorY * scale));
        jointDef.collideConnected = false;
        jointDef.enableLimit = true;
        jointDef.lowerAngle = def.lower;
        jointDef.upperAngle = def.upper;
        jointDef.enableMotor = false;
        m_joints[static_cast<size_t>(j)] = static_cast<b2RevoluteJoint*>(world->CreateJoint(&jointDef));
    }
}

void CCharBody::AdjustMassAndMaterials()
{
    for (int slot = 0; slot < kLimbCount; ++slot)
    {
        b2Body* body = m_limbs[static_cast<size_t>(slot)];
        const b2MassData shapes = m_world->GetBodyMassData(body);
        float massFactor = 1.0f;
        // For example, a torso whose shapes give mass m ends with 0.5 m, and an upper leg ends
        // with 2 m.
        if (slot == kLimbHead || slot == kLimbTorso)
        {
            massFactor = 0.5f;
        }
        else if (slot == kLimbBackUpperLeg || slot == kLimbFrontUpperLeg)
        {
            massFactor = 2.0f;
        }
        else if (slot >= kLimbBackUpperArm)
        {
            massFactor = 1.0f / 4.5f;
        }
        // The game's inertia is about the centre of mass, which stays; Box2D wants it about the origin.
        m_world->SetBodyMassData(
            body, MassDataAboutOrigin(shapes.mass * massFactor, shapes.center, CentralInertia(shapes) * 25.0f));
    }
    m_limbs[kLimbHead]->SetLinearDamping(0.05f);
    m_limbs[kLimbHead]->SetAngularDamping(0.45f);
    m_limbs[kLimbTorso]->SetLinearDamping(0.05f);
    m_limbs[kLimbTorso]->SetAngularDamping(0.2f);
    for (int slot : {kLimbBackUpperArm, kLimbFrontUpperArm})
    {
        m_limbs[static_cast<size_t>(slot)]->SetLinearDamping(1.75f);
        m_limbs[static_cast<size_t>(slot)]->SetAngularDamping(0.2f);
    }
    for (int slot : {kLimbBackLowerArm, kLimbFrontLowerArm})
    {
        m_limbs[static_cast<size_t>(slot)]->SetAngularDamping(0.2f);
        b2Fixture* fixture = m_limbs[static_cast<size_t>(slot)]->GetFixtureList();
        // The lower arms slide without friction and bounce a little more than the other limbs.
        fixture->SetFriction(0.0f);
        fixture->SetRestitution(0.3f);
    }
    // The feet get high friction.
    m_limbs[kLimbBackFoot]->GetFixtureList()->SetFriction(0.9f);
    m_limbs[kLimbFrontFoot]->GetFixtureList()->SetFriction(0.9f);
}

SPhysicsTransform CCharBody::CurrentTransform(int slot) const
{
    return PhysicsTransformFrom(m_limbs[static_cast<size_t>(slot)]->GetTransform());
}

void CCharBody::Precache()
{
    for (CResource* resource : {m_vertexBuffer, m_limbTexture, m_highlightTexture})
    {
        if (resource)
        {
            resource->EnsureLoaded(0);
        }
    }
}

void CCharBody::SetBase(const CVec2& position)
{
    // The base before the move is kept so that SetAnimated can measure how far the base moved over
    // the last step.
    m_previousBase = m_base;
    m_base = position + m_baseOffset;
}

void CCharBody::SetAnimated(bool animated)
{
    const bool wasAnimated = m_animated;
    m_animated = animated;
    if (!m_world)
    {
        return;
    }
    // Frozen limbs make their joints inert: both ends are kinematic and at rest.
    for (b2Body* limb : m_limbs)
    {
        if (animated)
        {
            m_world->FreezeBody(limb);
        }
        else
        {
            m_world->ThawBody(limb);
        }
    }
    // The push below happens only on a change from animated to ragdoll.
    if (!wasAnimated || animated)
    {
        return;
    }
    // The launch factor applies to one switch only; a factor of 0 means no extra scaling.
    float launch = m_launchFactor;
    m_launchFactor = 0.0f;
    if (!(g_DeltaTime > 0.0f))
    {
        return; // no step to measure the motion over
    }
    // The torso gets half of the velocity implied by its last step's motion. For example, at dt =
    // 1/60, k = 30, so 0.1 m of movement adds 3 m/s; with a launch factor of 2 it adds 6 m/s.
    float k = 0.5f / g_DeltaTime;
    if (launch != 0.0f)
    {
        k *= launch;
    }
    // d is the torso's displacement over the step: the move of the base plus the change in the
    // pose's offset, with pixels converted to metres.
    const CVec2 d = m_base + CVec2(m_targetPose[kPoseXPos] - m_previousPose[kPoseXPos],
                                   m_targetPose[kPoseYPos] - m_previousPose[kPoseYPos]) *
                                 m_metresPerPixel -
                    m_previousBase;
    b2Body* torso = m_limbs[kLimbTorso];
    const b2Vec2 v = m_world->GetBodyLinearVelocity(torso) + b2Vec2(d.x * k, d.y * k);
    const float w = m_world->GetBodyAngularVelocity(torso) +
                    AngleDifference(m_previousPose[kPoseTorso], m_targetPose[kPoseTorso]) * k;
    // When a value is not finite, the torso keeps its current velocities.
    if (IsFinite(v.x) && IsFinite(v.y) && IsFinite(w))
    {
        m_world->SetBodyLinearVelocity(torso, v);
        m_world->SetBodyAngularVelocity(torso, w);
    }
}

void CCharBody::SetTargetPose(const SPose& pose)
{
    m_previousPose = m_targetPose;
    m_targetPose = pose;
    if (!m_facingRight)
    {
        // The stored target is kept in the body's own facing. ComputePose mirrors back the same
        // way.
        MirrorPose(m_targetPose);
    }
}

void CCharBody::ReadBackPose()
{
    if (!m_world)
    {
        return;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        // The limb transforms are snapshotted every step, in both modes.
        m_limbTransforms[static_cast<size_t>(i)] = CurrentTransform(i);
    }
    if (m_animated)
    {
        ApplyPose(m_targetPose);
        return;
    }
    // The torques act on a moving ragdoll only: one that came to rest against them and was put to
    // sleep stays asleep (a sleeping limb ignores them) until something else wakes it.
    for (int knee : {kJointBackKnee, kJointFrontKnee})
    {
        b2RevoluteJoint* joint = m_joints[static_cast<size_t>(knee)];
        const float a = joint->GetJointAngle();
        // There is a dead zone of 0.1 rad, and outside it the knee is pulled toward straight with
        // equal and opposite torques. For example, at a = 0.5 the parent gets 0.05 and the child
        // gets -0.05.
        if (std::fabs(a) > 0.1f)
        {
            joint->GetBodyA()->ApplyTorque(0.1f * a, false);
            joint->GetBodyB()->ApplyTorque(-0.1f * a, false);
        }
    }
    b2Body* backThigh = m_limbs[kLimbBackUpperLeg];
    b2Body* frontThigh = m_limbs[kLimbFrontUpperLeg];
    const float d = backThigh->GetAngle() - frontThigh->GetAngle();
    // The two thighs are pulled toward the same angle, which keeps the legs from splaying apart.
    if (std::fabs(d) > 0.1f)
    {
        backThigh->ApplyTorque(-0.15f * d, false);
        frontThigh->ApplyTorque(0.15f * d, false);
    }
}

void CCharBody::ApplyPose(const SPose& pose)
{
    if (!m_world)
    {
        return;
    }
    std::array<b2Vec2, kLimbCount> centres{};
    std::array<float, kLimbCount> angles{};
    // The pose's position is a pixel offset from the base and is converted to metres.
    centres[kLimbTorso] =
        b2Vec2(m_base.x + pose[kPoseXPos] * m_metresPerPixel, m_base.y + pose[kPoseYPos] * m_metresPerPixel);
    angles[kLimbTorso] = pose[kPoseTorso];
    for (int j = 0; j < kJointCount; ++j)
    {
        const SJointDef& def = kJointDefs[j];
        const b2RevoluteJoint* joint = m_joints[static_cast<size_t>(j)];
        const size_t parent = static_cast<size_t>(def.parent);
        const size_t child = static_cast<size_t>(def.child);
        angles[child] = angles[parent] + pose[def.poseValue];
        // A limb hangs from the shared anchor: the anchor is the parent centre plus the parent's
        // rotated anchor offset, and the child centre is the anchor minus the child's rotated
        // anchor offset. At angle 0 that is a plain vertical offset.
        const b2Vec2 anchor = centres[parent] + TurnedDown(angles[parent], joint->GetLocalAnchorA().y);
        centres[child] = anchor - TurnedDown(angles[child], joint->GetLocalAnchorB().y);
    }
    for (size_t i = 0; i < kLimbCount; ++i)
    {
        // A limb whose result is not finite keeps its current transform, while the other limbs are
        // still placed.
        if (IsFinite(centres[i].x) && IsFinite(centres[i].y) && IsFinite(angles[i]))
        {
            PlaceLimb(m_world, m_limbs[i], centres[i], angles[i]);
        }
    }
}

void CCharBody::ComputePose(SPose& pose) const
{
    if (!m_world)
    {
        return;
    }
    const b2Vec2 torso = m_limbs[kLimbTorso]->GetPosition();
    // This is the inverse of ApplyPose: the torso offset is converted back into pixels from the
    // base, and joint angles are read directly.
    pose[kPoseXPos] = (torso.x - m_base.x) / m_metresPerPixel;
    pose[kPoseYPos] = (torso.y - m_base.y) / m_metresPerPixel;
    pose[kPoseTorso] = m_limbs[kLimbTorso]->GetAngle();
    for (int j = 0; j < kJointCount; ++j)
    {
        pose[kJointDefs[j].poseValue] = m_joints[static_cast<size_t>(j)]->GetJointAngle();
    }
    if (!m_facingRight)
    {
        MirrorPose(pose);
    }
}

void CCharBody::SetFacing(bool facingRight)
{
    if (facingRight == m_facingRight)
    {
        return;
    }
    if (m_world)
    {
        // Mirroring negates x and so reverses the winding. The vertex order 1, 0, 3, 2 restores
        // the winding Box2D requires. Both feet take the back foot's mirrored shape, since the two
        // feet share one definition.
        const b2PolygonShape* foot =
            static_cast<const b2PolygonShape*>(m_limbs[kLimbBackFoot]->GetFixtureList()->GetShape());
        const b2Vec2* v = foot->m_vertices;
        const b2Vec2 mirrored[4] = {b2Vec2(-v[1].x, v[1].y), b2Vec2(-v[0].x, v[0].y), b2Vec2(-v[3].x, v[3].y),
                                    b2Vec2(-v[2].x, v[2].y)};
        ReplacePolygonVertices(m_limbs[kLimbBackFoot]->GetFixtureList(), mirrored, 4);
        ReplacePolygonVertices(m_limbs[kLimbFrontFoot]->GetFixtureList(), mirrored, 4);
        for (b2RevoluteJoint* joint : m_joints)
        {
            // Mirroring a joint's range means negating and swapping its limits. The connected
            // bodies are woken so that sleeping limbs feel the new limits.
            joint->SetLimits(-joint->GetUpperLimit(), -joint->GetLowerLimit());
            WakeBody(joint->GetBodyA());
            WakeBody(joint->GetBodyB());
        }
    }
    const SpriteQuad old = m_footQuad;
    // The foot sprite quad is mirrored the same way as the physics foot.
    m_footQuad[0].x = -old[1].x;
    m_footQuad[1].x = -old[0].x;
    m_footQuad[2].x = -old[3].x;
    m_footQuad[3].x = -old[2].x;
    // Swapping the UV set here only stays correct while every change of m_facingRight goes through
    // SetFacing.
    m_activeUVs = m_activeUVs == &m_rightUVs ? &m_leftUVs : &m_rightUVs;
    m_facingRight = facingRight;
}

int CCharBody::HitZoneOf(const b2Fixture* shape) const
{
    if (!m_world || !shape)
    {
        return 0;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        // Each limb has a single fixture, so a match on the fixture pointer identifies the limb. A
        // fixture that belongs to no limb gives 0.
        if (m_limbs[static_cast<size_t>(i)]->GetFixtureList() == shape)
        {
            return kLimbZones[i];
        }
    }
    return 0;
}

int CCharBody::FindContact(SContactPoint& out) const
{
    if (!m_world)
    {
        return 0;
    }
    // The first limb in kContactOrder that has a contact wins, head first. Its zone is returned
    // and its point is copied to out.
    for (int slot : kContactOrder)
    {
        const SContactPoint* point = nullptr;
        if (m_world->GetContacts(m_limbs[static_cast<size_t>(slot)]->GetFixtureList(), &point, 1) > 0)
        {
            out = *point;
            return kLimbZones[slot];
        }
    }
    return 0;
}

int CCharBody::FindContactFiltered(const std::function<bool(const SContactPoint&)>& pred, const SContactPoint** out,
                                   int maximum) const
{
    if (!m_world || !out || maximum <= 0)
    {
        return 0;
    }
    // The world fills out with up to maximum matching points from the first limb that has any. The
    // returned zone tells which limb that was.
    for (int slot : kContactOrder)
    {
        if (m_world->GetContactsFiltered(m_limbs[static_cast<size_t>(slot)]->GetFixtureList(), out, maximum, pred) >
            0)
        {
            return kLimbZones[slot];
        }
    }
    return 0;
}

int CCharBody::GetContactZones() const
{
    int zones = 0;
    if (!m_world)
    {
        return zones;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        // The result is the OR of the zones of every limb that currently touches something; it is
        // 0 when none do.
        if (m_world->GetFirstContact(m_limbs[static_cast<size_t>(i)]->GetFixtureList()))
        {
            zones |= kLimbZones[i];
        }
    }
    return zones;
}

void CCharBody::GetBounds(CRect& box) const
{
    if (!m_world)
    {
        return;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        const b2Body* limb = m_limbs[static_cast<size_t>(i)];
        b2AABB aabb;
        limb->GetFixtureList()->GetShape()->ComputeAABB(&aabb, limb->GetTransform(), 0);
        const CRect limbBox(aabb.lowerBound.x, aabb.lowerBound.y, aabb.upperBound.x, aabb.upperBound.y);
        // The first limb overwrites box, so whatever box held before is ignored. Without a world,
        // box is left as it was.
        box = i == 0 ? limbBox : CRect::Union(box, limbBox);
    }
}

void SetRagdollCollisionGroup(CCharBody* body, bool ragdoll)
{
    if (!body || !body->IsBuilt())
    {
        return;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        b2Fixture* fixture = body->GetLimb(i)->GetFixtureList();
        b2Filter filter = fixture->GetFilterData();
        // Only the category changes; the group index stays. In Box2D, category 0 matches no mask,
        // so the limbs then collide only through their group rule.
        filter.categoryBits = ragdoll ? 0x0004 : 0x0000;
        SetShapeFilter(fixture, filter);
    }
}

// --- Saved limb state ---

void CCharBody::Save(CSaveStream* stream)
{
    // The layout is 12 records of linear velocity (x, y) and angular velocity, then the facing as
    // a u32, then 12 transforms of six floats each. ReadRecord must read them in this same order.
    if (!m_world || !stream)
    {
        return;
    }
    for (b2Body* limb : m_limbs)
    {
        b2Vec2 v = m_world->GetBodyLinearVelocity(limb);
        float w = m_world->GetBodyAngularVelocity(limb);
        TransferFloat(stream, v.x);
        TransferFloat(stream, v.y);
        TransferFloat(stream, w);
    }
    uint32_t facing = m_facingRight ? 1u : 0u;
    TransferU32(stream, facing);
    for (int i = 0; i < kLimbCount; ++i)
    {
        SPhysicsTransform& t = m_limbTransforms[static_cast<size_t>(i)];
        // Saving also refreshes the stored transforms from the live limbs.
        t = CurrentTransform(i);
        for (float* value : {&t.position.x, &t.position.y, &t.col1.x, &t.col1.y, &t.col2.x, &t.col2.y})
        {
            TransferFloat(stream, *value);
        }
    }
}

bool CCharBody::ReadRecord(CSaveStream* stream, SRecord& record)
{
    bool finite = true;
    for (float& value : record.velocities)
    {
        TransferFloat(stream, value);
        finite = finite && IsFinite(value);
    }
    TransferU32(stream, record.facing);
    for (SPhysicsTransform& t : record.transforms)
    {
        for (float* value : {&t.position.x, &t.position.y, &t.col1.x, &t.col1.y, &t.col2.x, &t.col2.y})
        {
            TransferFloat(stream, *value);
            finite = finite && IsFinite(*value);
        }
    }
    // A stream failure or any non-finite value refuses the whole record. Marking the stream failed
    // stops the reads that follow it.
    if (stream->HasFailed() || !finite)
    {
        LogPrintf("CCharBody: limb state refused (%s)\n", finite ? "stream failed" : "a value is not finite");
        stream->Fail();
        return false;
    }
    return true;
}

bool CCharBody::Load(CSaveStream* stream)
{
    SRecord record;
    // The whole record is read and checked before the body is touched, so a refused record changes
    // nothing.
    if (!stream || !ReadRecord(stream, record))
    {
        return false;
    }
    const std::array<float, kLimbCount * 3>& velocities = record.velocities;
    const std::array<SPhysicsTransform, kLimbCount>& transforms = record.transforms;
    const uint32_t facing = record.facing;
    if (!m_world)
    {
        // Without a world, the record is still consumed so that the stream stays in step.
        return true;
    }
    // Switching to ragdoll may add a launch push, but the saved velocities set next replace it.
    SetAnimated(false);
    for (size_t i = 0; i < kLimbCount; ++i)
    {
        m_world->SetBodyLinearVelocity(m_limbs[i], b2Vec2(velocities[i * 3], velocities[i * 3 + 1]));
        m_world->SetBodyAngularVelocity(m_limbs[i], velocities[i * 3 + 2]);
    }
    // The facing is restored before the limbs are placed, so the foot shapes and joint limits
    // match the saved facing.
    SetFacing(facing != 0);
    for (size_t i = 0; i < kLimbCount; ++i)
    {
        m_limbTransforms[i] = transforms[i];
        // col1 is the first column of the rotation, (cos, sin); atan2 recovers the angle from it.
        // For example, col1 = (0, 1) gives pi/2.
        PlaceLimb(m_world, m_limbs[i], b2Vec2(transforms[i].position.x, transforms[i].position.y),
                  std::atan2(transforms[i].col1.y, transforms[i].col1.x));
    }
    return true;
}
