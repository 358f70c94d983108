// The physics world: Box2D's world with the per-shape contact record, the box queries and the stepping
// that makes Box2D's short-step limits and damping law give the motion the game was tuned for.

#include "core/physics/PhysicsWorld.h"

#include "core/app/Log.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/JointListener.h"
#include "core/physics/SegmentTests.h"

#include <algorithm>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CPhysicsWorld* g_PhysicsWorld = nullptr;
b2World* g_B2World = nullptr;

namespace
{
// Box2D caps the motion of a body at b2_maxTranslation (2 m) and b2_maxRotation (a quarter turn) per
// step. A step is split so that no body is predicted to move more than three quarters of that in one
// sub-step; the rest is room for what contacts and joints add during the step.
constexpr float kSubStepTranslation = 0.75f * b2_maxTranslation;
constexpr float kSubStepRotation = 0.75f * b2_maxRotation;
// The solver iterations of a step are shared out among its sub-steps (shorter steps need fewer), so a
// split step costs little more than a whole one; every sub-step gets at least this many.
constexpr int kMinSubStepIterations = 3;
// 16 sub-steps of a 1/3 s step let a body reach 72 m/s (24 m, 480 pixels, per game step) before Box2D
// slows it: faster than anything the game throws, at a bounded cost.
constexpr int kMaxSubSteps = 16;
static_assert(kMaxStepTravel == kMaxSubSteps * b2_maxTranslation, "a step travels at most its sub-steps' limits");
// Stands for "stop at once" (a damping factor of 0) in Box2D's law v /= 1 + h * c.
constexpr float kStopDamping = 1.0e20f;

// Box2D damps each sub-step by 1 / (1 + h * c'). The damping to give it so that subSteps sub-steps of
// length h together multiply a free velocity by clamp(1 - timeStep * c, 0, 1).
float ConvertDamping(float damping, float timeStep, int subSteps, float h)
{
    if (!(damping > 0.0f))
    {
        return 0.0f;
    }
    const float factor = 1.0f - timeStep * damping;
    if (!(factor > 0.0f))
    {
        return kStopDamping;
    }
    const float perSubStep = subSteps == 1 ? factor : std::pow(factor, 1.0f / static_cast<float>(subSteps));
    return (1.0f / perSubStep - 1.0f) / h;
}

int SharedIterations(int iterations, int subSteps)
{
    if (subSteps == 1)
    {
        return iterations;
    }
    return std::max(kMinSubStepIterations, (iterations + subSteps - 1) / subSteps);
}

bool HasId(const b2Manifold& manifold, uint32_t id)
{
    for (int i = 0; i < manifold.pointCount; ++i)
    {
        if (manifold.points[i].id.key == id)
        {
            return true;
        }
    }
    return false;
}
} // namespace

void CPhysicsDestructionListener::SayGoodbye(b2Joint* joint)
{
    m_world->m_changed = true;
    if (auto* owner = reinterpret_cast<IJointDestroyedListener*>(joint->GetUserData().pointer))
    {
        owner->OnJointDestroyed(joint);
    }
}

void CPhysicsDestructionListener::SayGoodbye(b2Fixture* fixture)
{
    m_world->m_changed = true;
    m_world->RemoveShapeContacts(fixture);
    m_world->m_shapeIndex.Forget(fixture);
    // Only b2World::DestroyBody says goodbye to fixtures: the body goes too.
    m_world->ForgetFrozenBody(fixture->GetBody());
    m_world->ForgetRestRecord(fixture->GetBody());
    // A copy, so a listener may remove itself while it is told.
    const std::vector<IFixtureDestroyedListener*> listeners = m_world->m_fixtureListeners;
    for (IFixtureDestroyedListener* listener : listeners)
    {
        listener->OnFixtureDestroyed(fixture);
    }
}

void CPhysicsWorld::AddFixtureDestroyedListener(IFixtureDestroyedListener* listener)
{
    if (listener && std::find(m_fixtureListeners.begin(), m_fixtureListeners.end(), listener) == m_fixtureListeners.end())
    {
        m_fixtureListeners.push_back(listener);
    }
}

void CPhysicsWorld::RemoveFixtureDestroyedListener(IFixtureDestroyedListener* listener)
{
    std::erase(m_fixtureListeners, listener);
}

CPhysicsWorld::CPhysicsWorld(float lowerX, float lowerY, float upperX, float upperY)
    : m_destructionListener(this), m_world(std::make_unique<b2World>(b2Vec2(0.0f, 0.5f))),
      m_queryBuffer(std::make_unique<b2Fixture*[]>(kQueryBufferSize))
{
    m_worldBox.lowerBound.Set(lowerX, lowerY);
    m_worldBox.upperBound.Set(upperX, upperY);
    m_world->SetAllowSleeping(true);
    m_world->SetContactListener(this);
    m_world->SetDestructionListener(&m_destructionListener);
    // Joints "to the world" need an anchor body, as the game's world always had one.
    b2BodyDef groundDef;
    m_groundBody = m_world->CreateBody(&groundDef);
    m_dampingBackup.reserve(256);
    const char* check = std::getenv("ENGINE_CHECK_SHAPE_INDEX");
    m_checkShapeIndex = check && std::strcmp(check, "1") == 0;
    const char* checkRest = std::getenv("ENGINE_CHECK_REST");
    m_checkRest = checkRest && std::strcmp(checkRest, "1") == 0;
}

CPhysicsWorld::~CPhysicsWorld()
{
    if (m_world)
    {
        Destroy();
    }
}

void CPhysicsWorld::Destroy()
{
    if (!m_world)
    {
        return;
    }
    LogPrintf("PHY: %d unfreed bodies\n", m_world->GetBodyCount() - 1);
    // The world's destructor frees fixtures without telling the listeners; the record goes first.
    m_byContact.clear();
    m_contacts.clear();
    m_frozen.clear();
    m_rest.clear();
    m_retired.clear();
    m_lingering.clear();
    m_contactsWithEndedPoints.clear();
    m_shapeIndex.Clear();
    m_shapeIndexInUse = false;
    m_world.reset();
    m_queryBuffer.reset();
    m_groundBody = nullptr;
}

void CPhysicsWorld::Step(float timeStep, int velocityIterations, int positionIterations)
{
    ReleaseLingeringPoints();
    m_retired.clear();
    if (!m_world)
    {
        return;
    }
    ++m_stepSerial;
    const bool timePasses = timeStep > 0.0f && std::isfinite(timeStep);
    if (!timePasses)
    {
        // Contacts only. Box2D keeps what it has not acted on for the next step with time, so what
        // changed still counts as changed then.
        m_atRest = false;
        m_endedInStep.clear();
        m_inStep = true;
        m_world->Step(0.0f, velocityIterations, positionIterations);
        m_inStep = false;
        m_lastSubSteps = 1;
        LingerEndedPoints();
        WalkAllBodies(false, timeStep);
        if (m_shapeIndexInUse)
        {
            m_shapeIndex.EnsureCurrent(m_world.get());
            m_shapeIndex.UpdateMoved();
        }
        if (m_checkRest)
        {
            TakeRestSnapshot();
        }
        return;
    }
    ++m_restSerial;
    // At rest Box2D's step would walk every body and contact and move none of them.
    if (m_atRest && IsUnchangedSinceLastStep(timeStep))
    {
        if (m_checkRest)
        {
            CheckRestByStepping(timeStep, velocityIterations, positionIterations);
        }
        m_lastSubSteps = 0;
        return;
    }
    const int subSteps = ChooseSubStepCount(timeStep);
    if (m_awakeBeforeStep.empty() && IsUnchangedSinceLastStep(timeStep))
    {
        if (m_checkRest)
        {
            CheckRestByStepping(timeStep, velocityIterations, positionIterations);
        }
        m_atRest = true;
        m_lastSubSteps = 0;
        return;
    }
    m_atRest = false;
    m_endedInStep.clear();
    m_inStep = true;
    StepSubdivided(timeStep, subSteps, velocityIterations, positionIterations);
    m_inStep = false;
    LingerEndedPoints();

    const bool visitedOnlyStepBodies = m_skipWhileAtRest && VisitStepBodies(timeStep);
    if (!visitedOnlyStepBodies)
    {
        WalkAllBodies(true, timeStep);
    }
    ForgetStaleRestRecords();
    SleepRestingGroups();
    if (m_shapeIndexInUse)
    {
        m_shapeIndex.EnsureCurrent(m_world.get());
        if (visitedOnlyStepBodies)
        {
            for (const b2Body* body : m_stepBodies)
            {
                m_shapeIndex.UpdateMovedBody(body);
            }
        }
        else
        {
            m_shapeIndex.UpdateMoved();
        }
    }
    m_outline = GetOutline();
    m_changed = false;
    if (m_checkRest)
    {
        // Only a pass that leaves every body asleep can be followed by a rest; the walk is the check's.
        m_hasRestSnapshot = false;
        if (std::none_of(m_awakeBodies.begin(), m_awakeBodies.end(), [](const b2Body* b) { return b->IsAwake(); }))
        {
            TakeRestSnapshot();
        }
    }
}

// --- Rest check ---

namespace
{
bool IsAwakeInWorld(const b2Body* body)
{
    return body->IsAwake() && body->GetType() != b2_staticBody && body->IsEnabled();
}

bool SameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool SamePlaceAndMotion(const b2Body* body, const b2Transform& xf, const b2Vec2& v, float w)
{
    const b2Transform& now = body->GetTransform();
    const b2Vec2& vNow = body->GetLinearVelocity();
    return SameBits(now.p.x, xf.p.x) && SameBits(now.p.y, xf.p.y) && SameBits(now.q.s, xf.q.s) &&
           SameBits(now.q.c, xf.q.c) && SameBits(vNow.x, v.x) && SameBits(vNow.y, v.y) &&
           SameBits(body->GetAngularVelocity(), w);
}

// A developer's check: logged, said where a test run shows it too, and the end of the program.
[[noreturn]] void StopAtUntoldChange(const char* what, const b2Vec2& at, const char* happened, bool inBox2DStep)
{
    const double x = at.x;
    const double y = at.y;
    const char* when = inBox2DStep ? " in Box2D's step" : "";
    LogPrintf("PHY: %s at (%g, %g) %s%s at rest without telling the physics world\n", what, x, y, happened, when);
    std::fprintf(stderr, "PHY: %s at (%g, %g) %s%s at rest without telling the physics world\n", what, x, y, happened,
                 when);
    std::abort();
}
} // namespace

void CPhysicsWorld::CheckRestByStepping(float timeStep, int velocityIterations, int positionIterations)
{
    // A change made through Box2D behind the world's back shows as a body moved or woken since Box2D
    // last left the world at rest, or as what Box2D's own step would do about it (a support filtered
    // out wakes what it held); Box2D's step of a world truly at rest changes nothing.
    CheckRestUnchanged(false);
    if (!m_hasRestSnapshot)
    {
        TakeRestSnapshot();
    }
    m_endedInStep.clear();
    m_inStep = true;
    m_world->Step(timeStep, velocityIterations, positionIterations);
    m_inStep = false;
    CheckRestUnchanged(true);
}

void CPhysicsWorld::CheckRestUnchanged(bool inBox2DStep)
{
    size_t index = 0;
    for (const b2Body* body = m_world->GetBodyList(); body; body = body->GetNext(), ++index)
    {
        if (IsAwakeInWorld(body))
        {
            StopAtUntoldChange("a body", body->GetPosition(), inBox2DStep ? "wakes" : "was woken", inBox2DStep);
        }
        if (!m_hasRestSnapshot)
        {
            continue;
        }
        if (index >= m_restBodies.size() || m_restBodies[index].body != body)
        {
            StopAtUntoldChange("a body", body->GetPosition(), "was added or removed", inBox2DStep);
        }
        // A disabled body is out of the simulation: placing it changes nothing Box2D steps.
        const SRestBody& was = m_restBodies[index];
        if (body->IsEnabled() && !SamePlaceAndMotion(body, was.transform, was.linearVelocity, was.angularVelocity))
        {
            StopAtUntoldChange("a body", body->GetPosition(), inBox2DStep ? "moves" : "was moved", inBox2DStep);
        }
    }
    if (m_hasRestSnapshot)
    {
        if (index != m_restBodies.size())
        {
            StopAtUntoldChange("a body", m_restBodies.back().transform.p, "was removed", inBox2DStep);
        }
        CheckRestContactsUnchanged(inBox2DStep);
    }
}

void CPhysicsWorld::CheckRestContactsUnchanged(bool inBox2DStep)
{
    CollectRestContacts(m_contactsNow);
    if (m_contactsNow == m_restContacts)
    {
        return;
    }
    const auto missing = [](const SRestContact& contact, const std::vector<SRestContact>& from)
    { return std::find(from.begin(), from.end(), contact) == from.end(); };
    for (const SRestContact& now : m_contactsNow)
    {
        if (missing(now, m_restContacts))
        {
            StopAtUntoldChange("a contact of the body", now.fixtureA->GetBody()->GetPosition(),
                               now.touching ? "began touching" : "was found", inBox2DStep);
        }
    }
    for (const SRestContact& was : m_restContacts)
    {
        if (missing(was, m_contactsNow))
        {
            StopAtUntoldChange("a contact of the body", was.fixtureA->GetBody()->GetPosition(),
                               was.touching ? "stopped touching" : "was dropped", inBox2DStep);
        }
    }
    StopAtUntoldChange("a contact of the body", m_contactsNow.front().fixtureA->GetBody()->GetPosition(),
                       "was reordered", inBox2DStep);
}

void CPhysicsWorld::TakeRestSnapshot()
{
    m_hasRestSnapshot = false;
    m_restBodies.clear();
    for (const b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
    {
        if (IsAwakeInWorld(body))
        {
            return;
        }
        m_restBodies.push_back({body, body->GetTransform(), body->GetLinearVelocity(), body->GetAngularVelocity()});
    }
    CollectRestContacts(m_restContacts);
    m_hasRestSnapshot = true;
}

void CPhysicsWorld::CollectRestContacts(std::vector<SRestContact>& contacts) const
{
    contacts.clear();
    for (const b2Contact* contact = m_world->GetContactList(); contact; contact = contact->GetNext())
    {
        contacts.push_back({contact->GetFixtureA(), contact->GetChildIndexA(), contact->GetFixtureB(),
                            contact->GetChildIndexB(), contact->IsTouching()});
    }
}

CPhysicsWorld::SWorldOutline CPhysicsWorld::GetOutline() const
{
    SWorldOutline outline;
    outline.bodies = m_world->GetBodyCount();
    outline.joints = m_world->GetJointCount();
    outline.contacts = m_world->GetContactCount();
    outline.proxies = m_world->GetProxyCount();
    outline.firstBody = m_world->GetBodyList();
    outline.firstJoint = m_world->GetJointList();
    outline.firstContact = m_world->GetContactList();
    outline.gravity = m_world->GetGravity();
    outline.allowSleeping = m_world->GetAllowSleeping();
    return outline;
}

bool CPhysicsWorld::IsUnchangedSinceLastStep(float timeStep) const
{
    // Box2D warm-starts a woken contact by the ratio of the step to its last one, so a rest step keeps
    // the time of Box2D's last pass; another time step is stepped for real once.
    const SWorldOutline now = GetOutline();
    const SWorldOutline& last = m_outline;
    return m_skipWhileAtRest && !m_changed && timeStep == m_lastPassTime && now.bodies == last.bodies &&
           now.joints == last.joints && now.contacts == last.contacts && now.proxies == last.proxies &&
           now.firstBody == last.firstBody && now.firstJoint == last.firstJoint &&
           now.firstContact == last.firstContact && now.gravity == last.gravity &&
           now.allowSleeping == last.allowSleeping;
}

void CPhysicsWorld::WalkAllBodies(bool timePasses, float timeStep)
{
    // In body-list order: a body frozen outside the world box wakes what touched it, and the bodies
    // after it in the list see that in this same walk.
    m_awakeBodies.clear();
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
    {
        if (body->IsAwake() && !FreezeIfOutsideWorldBox(body) && timePasses && body->GetType() != b2_staticBody &&
            body->IsEnabled())
        {
            UpdateRestRecord(body, m_rest[body], timeStep);
            m_awakeBodies.push_back(body);
        }
    }
}

bool CPhysicsWorld::VisitStepBodies(float timeStep)
{
    // Box2D moves the islands grown from the awake bodies through touching contacts and joints, never
    // across a static body, waking what they reach; a body woken by a contact that ended within the
    // step is told by EndContact. What can have moved is therefore what those bodies reach now.
    m_stepBodies.clear();
    m_stepBodySet.clear();
    const auto reach = [this](b2Body* body)
    {
        if (body->GetType() != b2_staticBody && body->IsEnabled() && m_stepBodySet.insert(body).second)
        {
            m_stepBodies.push_back(body);
        }
    };
    for (b2Body* body : m_awakeBeforeStep)
    {
        reach(body);
    }
    for (b2Body* body : m_endedInStep)
    {
        reach(body);
    }
    for (size_t i = 0; i < m_stepBodies.size(); ++i)
    {
        const b2Body* body = m_stepBodies[i];
        for (const b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
        {
            const b2Contact* contact = edge->contact;
            if (contact->IsTouching() && !contact->GetFixtureA()->IsSensor() && !contact->GetFixtureB()->IsSensor())
            {
                reach(edge->other);
            }
        }
        for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        {
            reach(edge->other);
        }
    }
    // A body to freeze outside the world box wakes others: the walk over all bodies decides then.
    for (const b2Body* body : m_stepBodies)
    {
        if (body->IsAwake() && IsOutsideWorldBox(body))
        {
            return false;
        }
    }
    m_awakeBodies.clear();
    for (b2Body* body : m_stepBodies)
    {
        if (body->IsAwake())
        {
            UpdateRestRecord(body, m_rest[body], timeStep);
            m_awakeBodies.push_back(body);
        }
    }
    return true;
}

// --- Rest detection ---

namespace
{
// The farthest point of the body's shapes from its centre of mass (metres): a turn of a radians moves
// that point by about a times this.
float ShapeExtent(const b2Body* body)
{
    const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    const b2Vec2 centre = body->GetLocalCenter();
    float extent = 0.0f;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        const b2Shape* shape = fixture->GetShape();
        for (int child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            shape->ComputeAABB(&box, identity, child);
            const b2Vec2 far(std::max(std::fabs(box.lowerBound.x - centre.x), std::fabs(box.upperBound.x - centre.x)),
                             std::max(std::fabs(box.lowerBound.y - centre.y), std::fabs(box.upperBound.y - centre.y)));
            extent = std::max(extent, far.Length());
        }
    }
    return std::isfinite(extent) ? extent : 0.0f;
}
} // namespace

bool CPhysicsWorld::IsBodyAtRest(const b2Body* body) const
{
    const auto it = m_rest.find(body);
    return body->IsAwake() && it != m_rest.end() && it->second.seenInStep == m_restSerial && it->second.atRest;
}

void CPhysicsWorld::ForgetRestRecord(const b2Body* body)
{
    m_rest.erase(body);
}

void CPhysicsWorld::ForgetStaleRestRecords()
{
    // A body destroyed without shapes is never reported, and a sleeping or disabled body's record
    // starts again when it wakes: records not seen in this step go once they outnumber the bodies.
    if (m_rest.size() > static_cast<size_t>(m_world->GetBodyCount()) + 64)
    {
        std::erase_if(m_rest, [this](const auto& entry) { return entry.second.seenInStep != m_restSerial; });
    }
}

void CPhysicsWorld::UpdateRestRecord(b2Body* body, SRestRecord& record, float timeStep)
{
    constexpr int kSlots = kRestWindowSteps + 1;
    if (record.count == 0 || record.seenInStep + 1 != m_restSerial)
    {
        // New, or woken since its last awake step: the window starts again.
        record.count = 0;
        record.extent = ShapeExtent(body);
    }
    record.seenInStep = m_restSerial;
    record.newest = (record.newest + 1) % kSlots;
    record.poses[static_cast<size_t>(record.newest)] = {body->GetWorldCenter(), body->GetAngle()};
    record.count = std::min(record.count + 1, kSlots);
    record.atRest = false;
    if (record.count < kSlots)
    {
        return;
    }
    const float extent = record.extent;
    const auto moved = [extent](const SRestPose& a, const SRestPose& b)
    { return std::max((a.centre - b.centre).Length(), std::fabs(a.angle - b.angle) * extent); };
    const auto pose = [&record](int age)
    { return record.poses[static_cast<size_t>((record.newest + kSlots - age) % kSlots)]; };
    // Net motion over the window: jitter that comes back counts as rest, a slow creep does not.
    if (!(moved(pose(0), pose(kRestWindowSteps)) < kRestDistance))
    {
        return;
    }
    // No visible move within the window, and none about to start.
    for (int age = 0; age < kRestWindowSteps; ++age)
    {
        if (!(moved(pose(age), pose(age + 1)) < kRestStepDistance))
        {
            return;
        }
    }
    const float nextMove = std::max(body->GetLinearVelocity().Length(), std::fabs(body->GetAngularVelocity()) * extent);
    record.atRest = nextMove * timeStep < kRestStepDistance;
}

void CPhysicsWorld::SleepRestingGroups()
{
    if (!m_world->GetAllowSleeping())
    {
        return;
    }
    // Groups are found as Box2D finds its islands: through touching contacts of solid shapes and
    // through joints, never across a static body.
    const auto join = [this](b2Body* other)
    {
        if (other->GetType() == b2_staticBody || !other->IsEnabled())
        {
            return;
        }
        SRestRecord& record = m_rest[other];
        if (record.groupedInStep != m_restSerial)
        {
            record.groupedInStep = m_restSerial;
            m_groupStack.push_back(other);
        }
    };
    for (b2Body* seed : m_awakeBodies)
    {
        if (!seed->IsAwake() || m_rest[seed].groupedInStep == m_restSerial)
        {
            continue;
        }
        m_group.clear();
        m_groupStack.clear();
        join(seed);
        bool allAtRest = true;
        while (!m_groupStack.empty())
        {
            b2Body* body = m_groupStack.back();
            m_groupStack.pop_back();
            m_group.push_back(body);
            // A body already asleep that touches the group is at rest.
            allAtRest = allAtRest && (!body->IsAwake() || (body->IsSleepingAllowed() && IsBodyAtRest(body)));
            for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
            {
                const b2Contact* contact = edge->contact;
                if (contact->IsTouching() && contact->IsEnabled() && !contact->GetFixtureA()->IsSensor() &&
                    !contact->GetFixtureB()->IsSensor())
                {
                    join(edge->other);
                }
            }
            for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
            {
                join(edge->other);
            }
        }
        if (allAtRest)
        {
            for (b2Body* body : m_group)
            {
                body->SetAwake(false);
                m_rest.erase(body);
            }
        }
    }
}

void CPhysicsWorld::StepSubdivided(float timeStep, int subSteps, int velocityIterations, int positionIterations)
{
    const float h = timeStep / static_cast<float>(subSteps);
    // Bodies mostly share a few damping values: each distinct value is converted once per call.
    struct SConversion
    {
        float damping = 0.0f;
        float converted = 0.0f;
    };
    SConversion lastLinear;
    SConversion lastAngular;
    const auto convert = [&](float damping, SConversion& last)
    {
        if (damping != last.damping)
        {
            last = {damping, ConvertDamping(damping, timeStep, subSteps, h)};
        }
        return last.converted;
    };
    for (const SDampingBackup& backup : m_dampingBackup)
    {
        backup.body->SetLinearDamping(convert(backup.linear, lastLinear));
        backup.body->SetAngularDamping(convert(backup.angular, lastAngular));
    }

    // Forces set before the step act over all of it, as over one long step.
    m_world->SetAutoClearForces(false);
    const int velocitySubIterations = SharedIterations(velocityIterations, subSteps);
    const int positionSubIterations = SharedIterations(positionIterations, subSteps);
    for (int i = 0; i < subSteps; ++i)
    {
        m_world->Step(h, velocitySubIterations, positionSubIterations);
    }
    m_world->ClearForces();
    m_world->SetAutoClearForces(true);
    m_lastPassTime = h;

    for (const SDampingBackup& backup : m_dampingBackup)
    {
        backup.body->SetLinearDamping(backup.linear);
        backup.body->SetAngularDamping(backup.angular);
    }
    m_lastSubSteps = subSteps;
}

bool CPhysicsWorld::IsOutsideWorldBox(const b2Body* body) const
{
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            if (!b2TestOverlap(fixture->GetAABB(child), m_worldBox))
            {
                return true;
            }
        }
    }
    return false;
}

bool CPhysicsWorld::FreezeIfOutsideWorldBox(b2Body* body)
{
    if (!m_world || m_world->IsLocked() || body->GetType() == b2_staticBody || !body->IsEnabled() ||
        !IsOutsideWorldBox(body))
    {
        return false;
    }
    // Out of the world the body stops being simulated, and costs nothing any more.
    int proxies = 0;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    {
        proxies += f->GetShape()->GetChildCount();
    }
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
    body->SetEnabled(false);
    if (m_shapeIndexInUse)
    {
        m_shapeIndex.RefreshBody(body, proxies);
    }
    m_changed = true;
    return true;
}

int CPhysicsWorld::ChooseSubStepCount(float timeStep)
{
    // One walk over the bodies: the fastest awake body sets the sub-steps, and every damped body is
    // noted for the conversion, a sleeping one too, since a contact may wake it during the step.
    m_dampingBackup.clear();
    m_awakeBeforeStep.clear();
    const b2Vec2 gravity = m_world->GetGravity();
    float maxTranslation = 0.0f;
    float maxRotation = 0.0f;
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
    {
        const float linear = body->GetLinearDamping();
        const float angular = body->GetAngularDamping();
        if (linear != 0.0f || angular != 0.0f)
        {
            m_dampingBackup.push_back({body, linear, angular});
        }
        if (body->GetType() == b2_staticBody || !body->IsAwake() || !body->IsEnabled())
        {
            continue;
        }
        m_awakeBeforeStep.push_back(body);
        b2Vec2 velocity = body->GetLinearVelocity();
        if (body->GetType() == b2_dynamicBody)
        {
            velocity += (timeStep * body->GetGravityScale()) * gravity;
        }
        const float translation = velocity.Length() * timeStep;
        const float rotation = std::fabs(body->GetAngularVelocity()) * timeStep;
        if (std::isfinite(translation))
        {
            maxTranslation = std::max(maxTranslation, translation);
        }
        if (std::isfinite(rotation))
        {
            maxRotation = std::max(maxRotation, rotation);
        }
    }
    const float needed = std::max(maxTranslation / kSubStepTranslation, maxRotation / kSubStepRotation);
    if (!(needed > 1.0f))
    {
        return 1;
    }
    return std::min(kMaxSubSteps, static_cast<int>(std::ceil(needed)));
}

void CPhysicsWorld::SetShapeSensor(b2Fixture* fixture, bool sensor)
{
    if (!fixture || fixture->IsSensor() == sensor || (m_world && m_world->IsLocked()))
    {
        return;
    }
    fixture->SetSensor(sensor);
    m_changed = true;
    for (b2ContactEdge* edge = fixture->GetBody()->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture)
        {
            if (sensor)
            {
                RemoveContactRecord(contact);
            }
            // What rested on the shape, or lies in it, sees the change in the next step.
            edge->other->SetAwake(true);
        }
    }
}

// --- Frozen bodies ---

CPhysicsWorld::SFrozenBody* CPhysicsWorld::FindFrozen(const b2Body* body)
{
    const auto it = m_frozen.find(body);
    return it == m_frozen.end() ? nullptr : &it->second;
}

const CPhysicsWorld::SFrozenBody* CPhysicsWorld::FindFrozen(const b2Body* body) const
{
    const auto it = m_frozen.find(body);
    return it == m_frozen.end() ? nullptr : &it->second;
}

void CPhysicsWorld::ForgetFrozenBody(const b2Body* body)
{
    m_frozen.erase(body);
}

bool CPhysicsWorld::FreezeBody(b2Body* body)
{
    if (!body || !m_world || m_world->IsLocked() || body->GetType() != b2_dynamicBody || FindFrozen(body))
    {
        return false;
    }
    SFrozenBody frozen;
    body->GetMassData(&frozen.mass);
    frozen.linearVelocity = body->GetLinearVelocity();
    frozen.angularVelocity = body->GetAngularVelocity();
    m_frozen.emplace(body, frozen);
    m_changed = true;
    // Kinematic with no velocity: the solver leaves it where its owner puts it, joints to other frozen
    // bodies have no mass to act on, and the fixtures stay in the broad phase.
    body->SetType(b2_kinematicBody);
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
    return true;
}

bool CPhysicsWorld::ThawBody(b2Body* body)
{
    const SFrozenBody* frozen = body ? FindFrozen(body) : nullptr;
    if (!frozen || !m_world || m_world->IsLocked())
    {
        return false;
    }
    const SFrozenBody held = *frozen;
    m_frozen.erase(body);
    m_changed = true;
    body->SetType(b2_dynamicBody);
    if (IsValidMassData(held.mass) && held.mass.mass > 0.0f)
    {
        body->SetMassData(&held.mass);
    }
    // After the mass: SetMassData moves the velocity with a moved centre of mass.
    body->SetLinearVelocity(held.linearVelocity);
    body->SetAngularVelocity(held.angularVelocity);
    body->SetAwake(true);
    return true;
}

bool CPhysicsWorld::IsBodyFrozen(const b2Body* body) const
{
    return FindFrozen(body) != nullptr;
}

b2Vec2 CPhysicsWorld::GetBodyLinearVelocity(const b2Body* body) const
{
    const SFrozenBody* frozen = FindFrozen(body);
    return frozen ? frozen->linearVelocity : body->GetLinearVelocity();
}

float CPhysicsWorld::GetBodyAngularVelocity(const b2Body* body) const
{
    const SFrozenBody* frozen = FindFrozen(body);
    return frozen ? frozen->angularVelocity : body->GetAngularVelocity();
}

b2Vec2 CapBodySpeed(const b2Vec2& velocity)
{
    if (!IsFinite(velocity))
    {
        return b2Vec2(0.0f, 0.0f);
    }
    // In double: the length of a vector of huge finite floats overflows a float.
    const double length = std::hypot(static_cast<double>(velocity.x), static_cast<double>(velocity.y));
    if (length <= kMaxBodySpeed)
    {
        return velocity;
    }
    const double scale = kMaxBodySpeed / length;
    return b2Vec2(static_cast<float>(velocity.x * scale), static_cast<float>(velocity.y * scale));
}

void CPhysicsWorld::SetBodyLinearVelocity(b2Body* body, const b2Vec2& velocity)
{
    if (!IsFinite(velocity))
    {
        return;
    }
    const b2Vec2 capped = CapBodySpeed(velocity);
    m_changed = true;
    if (SFrozenBody* frozen = FindFrozen(body))
    {
        frozen->linearVelocity = capped;
        return;
    }
    body->SetLinearVelocity(capped);
}

void CPhysicsWorld::SetBodyAngularVelocity(b2Body* body, float velocity)
{
    if (!std::isfinite(velocity))
    {
        return;
    }
    const float capped = std::clamp(velocity, -kMaxBodyAngularSpeed, kMaxBodyAngularSpeed);
    m_changed = true;
    if (SFrozenBody* frozen = FindFrozen(body))
    {
        frozen->angularVelocity = capped;
        return;
    }
    body->SetAngularVelocity(capped);
}

void CPhysicsWorld::ApplyBodyImpulse(b2Body* body, const b2Vec2& impulse, const b2Vec2& point)
{
    if (!IsFinite(impulse) || !IsFinite(point))
    {
        return;
    }
    // An impulse whose velocity change alone passes the cap is shortened first, so no sum overflows.
    b2Vec2 applied = impulse;
    const float bodyMass = GetBodyMassData(body).mass;
    if (bodyMass > 0.0f)
    {
        const double change =
            std::hypot(static_cast<double>(impulse.x), static_cast<double>(impulse.y)) / static_cast<double>(bodyMass);
        if (change > 2.0 * kMaxBodySpeed)
        {
            const double scale = 2.0 * kMaxBodySpeed / change;
            applied = b2Vec2(static_cast<float>(impulse.x * scale), static_cast<float>(impulse.y * scale));
        }
    }
    m_changed = true;
    SFrozenBody* frozen = FindFrozen(body);
    if (!frozen)
    {
        body->ApplyLinearImpulse(applied, point, true);
        body->SetLinearVelocity(CapBodySpeed(body->GetLinearVelocity()));
        body->SetAngularVelocity(
            std::clamp(body->GetAngularVelocity(), -kMaxBodyAngularSpeed, kMaxBodyAngularSpeed));
        return;
    }
    const b2MassData& mass = frozen->mass;
    if (!(mass.mass > 0.0f))
    {
        return;
    }
    frozen->linearVelocity += (1.0f / mass.mass) * applied;
    const float centralInertia = CentralInertia(mass);
    if (centralInertia > 0.0f)
    {
        const b2Vec2 centre = b2Mul(body->GetTransform(), mass.center);
        frozen->angularVelocity += b2Cross(point - centre, applied) / centralInertia;
    }
    frozen->linearVelocity = CapBodySpeed(frozen->linearVelocity);
    frozen->angularVelocity = std::isfinite(frozen->angularVelocity)
                                  ? std::clamp(frozen->angularVelocity, -kMaxBodyAngularSpeed, kMaxBodyAngularSpeed)
                                  : 0.0f;
}

b2MassData CPhysicsWorld::GetBodyMassData(const b2Body* body) const
{
    if (const SFrozenBody* frozen = FindFrozen(body))
    {
        return frozen->mass;
    }
    b2MassData data;
    body->GetMassData(&data);
    return data;
}

bool CPhysicsWorld::SetBodyMassData(b2Body* body, const b2MassData& data)
{
    if (!IsValidMassData(data) || !(data.mass > 0.0f))
    {
        LogPrintf("PHY: mass data refused\n");
        return false;
    }
    if (SFrozenBody* frozen = FindFrozen(body))
    {
        frozen->mass = data;
        return true;
    }
    if (body->GetType() != b2_dynamicBody || body->GetWorld()->IsLocked())
    {
        LogPrintf("PHY: mass data refused\n");
        return false;
    }
    body->SetMassData(&data);
    m_changed = true;
    return true;
}

// --- Contact record ---

const CPhysicsWorld::PointList* CPhysicsWorld::FindList(const b2Fixture* shape) const
{
    const auto it = m_contacts.find(shape);
    return it == m_contacts.end() ? nullptr : &it->second;
}

const SContactPoint* CPhysicsWorld::GetFirstContact(const b2Fixture* shape) const
{
    const PointList* list = FindList(shape);
    return list && !list->empty() ? &list->front() : nullptr;
}

int CPhysicsWorld::GetContacts(const b2Fixture* shape, const SContactPoint** out, int maxCount) const
{
    return GetContactsFiltered(shape, out, maxCount, [](const SContactPoint&) { return true; });
}

void CPhysicsWorld::Add(b2Contact* contact, SContactEntry& entry, int manifoldIndex,
                        const b2WorldManifold& worldManifold)
{
    if (entry.count >= kMaxRecordedPerContact)
    {
        return;
    }
    SContactPoint point;
    point.shape1 = contact->GetFixtureA();
    point.shape2 = contact->GetFixtureB();
    point.position = worldManifold.points[manifoldIndex];
    point.velocity = point.shape2->GetBody()->GetLinearVelocityFromWorldPoint(point.position) -
                     point.shape1->GetBody()->GetLinearVelocityFromWorldPoint(point.position);
    point.normal = worldManifold.normal;
    point.separation = worldManifold.separations[manifoldIndex];
    point.friction = contact->GetFriction();
    point.restitution = contact->GetRestitution();
    point.id = contact->GetManifold()->points[manifoldIndex].id.key;

    PointList& list1 = m_contacts[point.shape1];
    list1.push_back(point);
    PointList& list2 = m_contacts[point.shape2];
    list2.push_back(point);
    entry.points[entry.count++] = {point.id, m_stepSerial, false, std::prev(list1.end()), std::prev(list2.end())};
}

void CPhysicsWorld::Retire(b2Fixture* shape, PointList::iterator node)
{
    const auto it = m_contacts.find(shape);
    if (it == m_contacts.end())
    {
        return;
    }
    m_retired.splice(m_retired.end(), it->second, node);
    if (it->second.empty())
    {
        m_contacts.erase(it);
    }
}

void CPhysicsWorld::RemoveRecordedPoint(SContactEntry& entry, int index)
{
    Retire(entry.shape1, entry.points[index].inShape1);
    Retire(entry.shape2, entry.points[index].inShape2);
    for (int i = index + 1; i < entry.count; ++i)
    {
        entry.points[i - 1] = entry.points[i];
    }
    --entry.count;
}

void CPhysicsWorld::LingerRecordedPoint(SContactEntry& entry, int index)
{
    const SRecordedPoint& point = entry.points[index];
    m_lingering.push_back({entry.shape1, entry.shape2, point.inShape1, point.inShape2});
    for (int i = index + 1; i < entry.count; ++i)
    {
        entry.points[i - 1] = entry.points[i];
    }
    --entry.count;
}

void CPhysicsWorld::EndRecordedPoint(const b2Contact* contact, SContactEntry& entry, int index)
{
    SRecordedPoint& point = entry.points[index];
    if (!m_inStep || point.addedInStep != m_stepSerial)
    {
        RemoveRecordedPoint(entry, index);
    }
    else if (!point.ended)
    {
        // Began and ended between two sub-steps: the game reads contacts once per step, so the
        // point stays until the next step (or comes back if the feature touches again).
        point.ended = true;
        m_contactsWithEndedPoints.push_back(contact);
    }
}

void CPhysicsWorld::RemoveContactRecord(b2Contact* contact)
{
    const auto it = m_byContact.find(contact);
    if (it == m_byContact.end())
    {
        return;
    }
    SContactEntry& entry = it->second;
    while (entry.count > 0)
    {
        const SRecordedPoint& point = entry.points[entry.count - 1];
        if (m_inStep && point.addedInStep == m_stepSerial)
        {
            LingerRecordedPoint(entry, entry.count - 1);
        }
        else
        {
            RemoveRecordedPoint(entry, entry.count - 1);
        }
    }
    m_byContact.erase(it);
}

void CPhysicsWorld::LingerEndedPoints()
{
    for (const b2Contact* contact : m_contactsWithEndedPoints)
    {
        const auto it = m_byContact.find(contact);
        if (it == m_byContact.end())
        {
            continue;
        }
        SContactEntry& entry = it->second;
        for (int i = entry.count - 1; i >= 0; --i)
        {
            if (entry.points[i].ended)
            {
                LingerRecordedPoint(entry, i);
            }
        }
        if (entry.count == 0)
        {
            m_byContact.erase(it);
        }
    }
    m_contactsWithEndedPoints.clear();
}

void CPhysicsWorld::ReleaseLingeringPoints()
{
    for (const SLingeringPoint& point : m_lingering)
    {
        Retire(point.shape1, point.inShape1);
        Retire(point.shape2, point.inShape2);
    }
    m_lingering.clear();
}

void CPhysicsWorld::RemoveShapeContacts(const b2Fixture* shape)
{
    if (m_contacts.find(shape) == m_contacts.end())
    {
        return;
    }
    // The other shape's copies go one by one; this shape's copies go with its whole list below.
    std::erase_if(m_lingering,
                  [this, shape](const SLingeringPoint& point)
                  {
                      if (point.shape1 == shape)
                      {
                          Retire(point.shape2, point.inShape2);
                          return true;
                      }
                      if (point.shape2 == shape)
                      {
                          Retire(point.shape1, point.inShape1);
                          return true;
                      }
                      return false;
                  });
    for (auto it = m_byContact.begin(); it != m_byContact.end();)
    {
        SContactEntry& entry = it->second;
        if (entry.shape1 == shape || entry.shape2 == shape)
        {
            while (entry.count > 0)
            {
                RemoveRecordedPoint(entry, entry.count - 1);
            }
            it = m_byContact.erase(it);
        }
        else
        {
            ++it;
        }
    }
    const auto list = m_contacts.find(shape);
    if (list != m_contacts.end())
    {
        m_retired.splice(m_retired.end(), list->second);
        m_contacts.erase(list);
    }
}

void CPhysicsWorld::BeginContact(b2Contact*) {}

void CPhysicsWorld::EndContact(b2Contact* contact)
{
    // A contact that ends wakes both bodies.
    if (m_inStep)
    {
        m_endedInStep.push_back(contact->GetFixtureA()->GetBody());
        m_endedInStep.push_back(contact->GetFixtureB()->GetBody());
    }
    else
    {
        m_changed = true;
    }
    // Exactly the points this contact added go; another contact's points with the same ids stay.
    RemoveContactRecord(contact);
}

void CPhysicsWorld::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // The record of this contact is brought in line with its new manifold: points whose feature
    // ended are removed, new features are copied with the velocities they meet with.
    const b2Manifold& manifold = *contact->GetManifold();
    auto it = m_byContact.find(contact);
    if (it == m_byContact.end())
    {
        if (manifold.pointCount == 0)
        {
            return;
        }
        SContactEntry entry;
        entry.shape1 = contact->GetFixtureA();
        entry.shape2 = contact->GetFixtureB();
        it = m_byContact.emplace(contact, entry).first;
    }
    SContactEntry& entry = it->second;
    for (int i = entry.count - 1; i >= 0; --i)
    {
        if (!entry.points[i].ended && !HasId(manifold, entry.points[i].id))
        {
            EndRecordedPoint(contact, entry, i);
        }
    }
    bool worldManifoldReady = false;
    b2WorldManifold worldManifold;
    for (int i = 0; i < manifold.pointCount; ++i)
    {
        const uint32_t id = manifold.points[i].id.key;
        SRecordedPoint* known = nullptr;
        for (int k = 0; k < entry.count && !known; ++k)
        {
            known = entry.points[k].id == id ? &entry.points[k] : nullptr;
        }
        if (known)
        {
            known->ended = false; // a point that persists keeps the values it began with
            continue;
        }
        if (!worldManifoldReady)
        {
            contact->GetWorldManifold(&worldManifold);
            worldManifoldReady = true;
        }
        Add(contact, entry, i, worldManifold);
    }
    if (entry.count == 0)
    {
        m_byContact.erase(it);
    }
}

void CPhysicsWorld::PostSolve(b2Contact*, const b2ContactImpulse*) {}

// --- Box queries ---

bool CPhysicsWorld::CQueryCollector::ReportFixture(b2Fixture* fixture)
{
    // The tree reports enlarged boxes; the fixture's own bounds over its last step are the ones the
    // game asks about.
    bool overlaps = false;
    for (int child = 0; child < fixture->GetShape()->GetChildCount() && !overlaps; ++child)
    {
        overlaps = b2TestOverlap(fixture->GetAABB(child), box);
    }
    if (overlaps)
    {
        buffer[count++] = fixture;
    }
    return count < kQueryBufferSize;
}

int CPhysicsWorld::QueryAABB(const b2AABB& box)
{
    if (!m_world)
    {
        return 0;
    }
    m_collector.buffer = m_queryBuffer.get();
    m_collector.box = box;
    m_collector.count = 0;
    m_world->QueryAABB(&m_collector, box);
    return m_collector.count;
}

int CPhysicsWorld::QuerySweptAABB(const b2AABB& box, const b2Vec2& displacement)
{
    b2AABB swept = box;
    (displacement.x < 0.0f ? swept.lowerBound.x : swept.upperBound.x) += displacement.x;
    (displacement.y < 0.0f ? swept.lowerBound.y : swept.upperBound.y) += displacement.y;
    return QueryAABB(swept);
}

int CPhysicsWorld::QueryAABBExpanded(const b2AABB& box, float margin)
{
    b2AABB grown = box;
    grown.lowerBound -= b2Vec2(margin, margin);
    grown.upperBound += b2Vec2(margin, margin);
    return QueryAABB(grown);
}

b2Fixture* CPhysicsWorld::RayCastFirst(const b2Vec2& p1, const b2Vec2& p2, int16 group, bool includeGroup, uint16 mask,
                                       float* lambda, b2Vec2* normal) const
{
    if (!m_world)
    {
        return nullptr;
    }
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
    {
        b2Fixture* fixture = body->GetFixtureList();
        if (fixture && !SkipByGroupAndMask(fixture, group, includeGroup, mask) &&
            TestSegment(fixture, p1, p2, 1.0f, lambda, normal) != 0)
        {
            return fixture;
        }
    }
    return nullptr;
}

// --- The index of the shapes outside the limb group ---

namespace
{
// Ends at the first shape met; with limbs passed over, over Box2D's whole tree.
class CBlockingRay : public b2RayCastCallback
{
public:
    explicit CBlockingRay(bool skipLimbs) : m_skipLimbs(skipLimbs) {}

    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) override
    {
        if (m_skipLimbs && fixture->GetFilterData().groupIndex == kLimbGroup)
        {
            return -1.0f;
        }
        blocked = true;
        return 0.0f;
    }

    bool blocked = false;

private:
    bool m_skipLimbs;
};
} // namespace

const CShapeIndex& CPhysicsWorld::GetShapeIndex()
{
    if (m_world)
    {
        m_shapeIndexInUse = true;
        m_shapeIndex.EnsureCurrent(m_world.get());
    }
    return m_shapeIndex;
}

bool CPhysicsWorld::IsSegmentBlocked(const b2Vec2& p1, const b2Vec2& p2)
{
    if (!m_world || !(b2DistanceSquared(p1, p2) > b2_epsilon * b2_epsilon))
    {
        return false; // no world, or no ray: Box2D refuses one of no length
    }
    CBlockingRay ray(false);
    GetShapeIndex().RayCast(&ray, p1, p2);
    if (m_checkShapeIndex)
    {
        CBlockingRay full(true);
        m_world->RayCast(&full, p1, p2);
        if (full.blocked != ray.blocked)
        {
            LogPrintf("PHY: shape index out of step: segment (%g, %g)-(%g, %g) blocked %d, in the world %d\n",
                      static_cast<double>(p1.x), static_cast<double>(p1.y), static_cast<double>(p2.x),
                      static_cast<double>(p2.y), ray.blocked ? 1 : 0, full.blocked ? 1 : 0);
            std::abort();
        }
    }
    return ray.blocked;
}

int CPhysicsWorld::QueryWorldShapesExpanded(const b2AABB& box, float margin)
{
    if (!m_world)
    {
        return 0;
    }
    b2AABB grown = box;
    grown.lowerBound -= b2Vec2(margin, margin);
    grown.upperBound += b2Vec2(margin, margin);
    m_collector.buffer = m_queryBuffer.get();
    m_collector.box = grown;
    m_collector.count = 0;
    GetShapeIndex().QueryAABB(&m_collector, grown);
    b2Fixture** first = m_queryBuffer.get();
    b2Fixture** last = first + m_collector.count;
    const auto before = [](const b2Fixture* a, const b2Fixture* b)
    {
        const b2Vec2& pa = a->GetAABB(0).lowerBound;
        const b2Vec2& pb = b->GetAABB(0).lowerBound;
        return pa.x < pb.x || (pa.x == pb.x && pa.y < pb.y);
    };
    std::stable_sort(first, last, before);
    // A shape of several children is met once per child: it is kept once.
    for (b2Fixture** it = first; it != last; ++it)
    {
        last = std::remove(it + 1, last, *it);
    }
    const int count = static_cast<int>(last - first);
    if (m_checkShapeIndex)
    {
        std::vector<b2Fixture*> ours(first, last);
        CQueryCollector full;
        std::vector<b2Fixture*>& theirs = m_checkBuffer;
        theirs.resize(kQueryBufferSize);
        full.buffer = theirs.data();
        full.box = grown;
        m_world->QueryAABB(&full, grown);
        theirs.resize(static_cast<size_t>(full.count));
        std::erase_if(theirs, [](const b2Fixture* f) { return f->GetFilterData().groupIndex == kLimbGroup; });
        for (std::vector<b2Fixture*>* list : {&ours, &theirs})
        {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        if (ours != theirs)
        {
            LogPrintf("PHY: shape index out of step: box (%g, %g)-(%g, %g) finds %zu shapes, the world %zu\n",
                      static_cast<double>(grown.lowerBound.x), static_cast<double>(grown.lowerBound.y),
                      static_cast<double>(grown.upperBound.x), static_cast<double>(grown.upperBound.y), ours.size(),
                      theirs.size());
            std::abort();
        }
    }
    return count;
}

void CPhysicsWorld::RefreshShape(b2Fixture* fixture)
{
    if (!fixture || !m_world || fixture->GetBody()->GetWorld() != m_world.get())
    {
        return;
    }
    m_changed = true;
    if (m_shapeIndexInUse)
    {
        m_shapeIndex.RefreshFixture(fixture);
    }
}

void CPhysicsWorld::RefreshBodyShapes(b2Body* body)
{
    if (!body || !m_world || body->GetWorld() != m_world.get())
    {
        return;
    }
    m_changed = true;
    if (m_shapeIndexInUse)
    {
        m_shapeIndex.RefreshBody(body);
    }
}

CPhysicsWorld* CPhysicsWorld::Owning(const b2World* world)
{
    return world ? dynamic_cast<CPhysicsWorld*>(world->GetContactManager().m_contactListener) : nullptr;
}

void SetShapeFilter(b2Fixture* fixture, const b2Filter& filter)
{
    if (!fixture)
    {
        return;
    }
    fixture->SetFilterData(filter);
    if (CPhysicsWorld* world = CPhysicsWorld::Owning(fixture->GetBody()->GetWorld()))
    {
        world->RefreshShape(fixture);
    }
}

void WakeBody(b2Body* body)
{
    if (body)
    {
        body->SetAwake(true);
        NoteBodyChanged(body);
    }
}

void NoteBodyChanged(const b2Body* body)
{
    if (CPhysicsWorld* world = body ? CPhysicsWorld::Owning(body->GetWorld()) : nullptr)
    {
        world->NoteChange();
    }
}
