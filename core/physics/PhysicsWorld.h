#pragma once
// The physics world: the Box2D world of the game with a record of the contact points of every shape,
// box queries into one reusable buffer, and a step that keeps the game's large time step faithful.

#include "core/physics/FixtureListener.h"
#include "core/physics/ShapeIndex.h"
#include "geometry/WorldScale.h"

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// Seconds of physics time per second of game time: the game map steps the world by ten times the
/// fixed step, so a body's velocity (metres per physics second) times this is its speed in the game.
constexpr float kPhysicsTimePerGameTime = 10.0f;

/// The fastest a body may be set moving, metres per second and radians per second: a speed a script
/// or a file hands the world is capped here, since larger finite values overflow the solver into NaN.
constexpr float kMaxBodySpeed = 1000.0f;
constexpr float kMaxBodyAngularSpeed = 1000.0f;

/// The velocity with its length capped at kMaxBodySpeed, its direction kept (non-finite: zero).
b2Vec2 CapBodySpeed(const b2Vec2& velocity);

/// Rest detection (see CPhysicsWorld::Step): a body is at rest when, over the last kRestWindowSteps
/// steps, its centre moved less than kRestDistance and its outline turned less than that at its
/// farthest point, while no single step moved or turned it kRestStepDistance or more (metres). The
/// window counts steps, that is frames of real time, so slow motion changes nothing.
constexpr int kRestWindowSteps = 10;
constexpr float kRestDistance = 0.5f * kMetresPerPixel;
constexpr float kRestStepDistance = kMetresPerPixel;

/// The game's world box (metres): from -kGameWorldBoxHalfSize to kGameWorldBoxHalfSize on both axes.
/// A body that leaves it is frozen there.
constexpr float kGameWorldBoxHalfSize = 4096.0f;

/// The farthest a body moves in one call of CPhysicsWorld::Step (metres): Box2D's 2 m a sub-step times
/// the most sub-steps. A body frozen outside the world box left it during its last step, so its
/// shapes lie at most this far outside.
constexpr float kMaxStepTravel = 16 * b2_maxTranslation;

/// Room of the shared query buffer, in shapes.
constexpr int kQueryBufferSize = 16384;

/// One recorded contact point, copied when it began. Positions, velocities and lengths in metres.
struct SContactPoint
{
    b2Fixture* shape1 = nullptr;
    b2Fixture* shape2 = nullptr;
    b2Vec2 position{0.0f, 0.0f}; ///< world point between the two surfaces
    b2Vec2 velocity{0.0f, 0.0f}; ///< velocity of shape2's body minus shape1's body at the point (m/s)
    b2Vec2 normal{0.0f, 0.0f};   ///< from shape1 towards shape2
    float separation = 0.0f;     ///< negative when the shapes overlap
    float friction = 0.0f;
    float restitution = 0.0f;
    uint32_t id = 0; ///< Box2D's contact feature key; repeats across different contacts
};

class CPhysicsWorld;

/// Drops the contact record of fixtures that Box2D destroys together with their body.
class CPhysicsDestructionListener : public b2DestructionListener
{
public:
    explicit CPhysicsDestructionListener(CPhysicsWorld* world) : m_world(world) {}

    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

private:
    CPhysicsWorld* m_world;
};

/// Owns the Box2D world. Bodies, fixtures and joints are created and destroyed by their owners
/// directly through Box2D (never inside a step or a callback). Damping values on bodies have the
/// meaning the game gives them: over one call of Step with time h, a free body's velocity is
/// multiplied by clamp(1 - h * damping, 0, 1). Step converts them for Box2D.
class CPhysicsWorld : public b2ContactListener
{
public:
    /// Creates the Box2D world (gravity (0, 0.5) m/s^2, y down, sleeping allowed) with a ground body,
    /// and the query buffer. Bodies that leave the world box (metres) are frozen.
    CPhysicsWorld(float lowerX, float lowerY, float upperX, float upperY);
    ~CPhysicsWorld() override;
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    /// Logs "PHY: <n> unfreed bodies" (the ground body not counted), deletes the Box2D world and the
    /// contact record. Safe to call twice; the destructor calls it when it was not called.
    void Destroy();

    b2World* GetB2World() const { return m_world.get(); }

    /// Adds a listener for destroyed fixtures (not owned; once only). It stays until removed.
    void AddFixtureDestroyedListener(IFixtureDestroyedListener* listener);
    void RemoveFixtureDestroyedListener(IFixtureDestroyedListener* listener);

    b2Body* GetGroundBody() const { return m_groundBody; }

    const b2AABB& GetWorldBox() const { return m_worldBox; }

    /// Advances the world by timeStep seconds of physics time (the game passes ten times its fixed
    /// step). Use this instead of b2World::Step: Box2D limits a body to 2 m and a quarter turn per
    /// step, so fast steps are split into sub-steps, and body damping is converted so that the whole
    /// call damps as described above. The iterations are shared out among the sub-steps (at least 3
    /// each). Forces applied before the call act over the whole time step and are cleared afterwards.
    /// Bodies that left the world box are frozen. A time step of 0 (or below) only updates contacts.
    /// At this step a settled pile never falls below Box2D's own sleep tolerances (it keeps creeping
    /// by fractions of a pixel), so the world watches its bodies in pixels: every group of bodies
    /// joined by touching contacts and joints whose bodies are all at rest (kRestWindowSteps) is put
    /// to sleep, unless the world or one of its bodies does not allow sleeping. Box2D wakes it again
    /// on a contact, a joint change, a force, an impulse or a velocity, as usual.
    /// A world at rest costs nothing: once a step finds no body awake and nothing changed since the
    /// last one (see NoteChange), the steps that follow skip Box2D and every walk over the bodies until
    /// something changes; the bodies stand still, exactly as Box2D would have left them. Otherwise
    /// the work after Box2D's step visits only the bodies that took part in it.
    /// The skip applies only while no character animates its body. Every living character places its
    /// limbs each step and tells the world of it, so in play Box2D steps every frame: a settled scene
    /// with one standing character costs what Box2D's own step of it costs (the physics benchmark
    /// shows that case beside the settled one). The skip pays off only where no character lives.
    void Step(float timeStep, int velocityIterations, int positionIterations);

    /// Tells the world that a body was changed through Box2D outside a step in a way the world cannot
    /// see: woken (b2Body::SetAwake, a force, a velocity or an impulse given directly), placed
    /// (SetTransform; RefreshBodyShapes tells it too) or given another type. Without it a world at
    /// rest would not step the change. Bodies, fixtures and joints created or destroyed, gravity, and
    /// everything done through this class's own helpers, SetShapeFilter and WakeBody are seen without it.
    void NoteChange() { m_changed = true; }

    /// The physics world that owns a Box2D world (its contact listener), or null.
    static CPhysicsWorld* Owning(const b2World* world);

    /// On by default. Off: every step runs Box2D and walks every body, as if the world could never be
    /// at rest (the tests compare the two).
    void SetSkipWhileAtRest(bool on) { m_skipWhileAtRest = on; }

    /// When on (the tests turn it on with ENGINE_CHECK_REST=1), a step skipped at rest still steps Box2D,
    /// and a body that moved or woke since Box2D last left the world, or that Box2D's step moves or
    /// wakes, or a contact that begins or stops touching in it, is logged and ends the program: it was
    /// changed behind the world's back. Box2D's step of a world truly at rest changes nothing, so the
    /// world moves on bit for bit as without the check.
    void SetRestCheck(bool on) { m_checkRest = on; }

    /// A non-static body with a fixture wholly outside the world box leaves the simulation: it is
    /// stopped and disabled (Box2D keeps it, and its owner still destroys it). Step does this for
    /// every awake body; call it after placing a body with b2Body::SetTransform. True when frozen.
    bool FreezeIfOutsideWorldBox(b2Body* body);

    /// True when the body is awake and was at rest over the last window of steps.
    bool IsBodyAtRest(const b2Body* body) const;

    /// Sub-steps the last call of Step used: 0 when the world was at rest and Box2D was not stepped.
    int GetLastSubStepCount() const { return m_lastSubSteps; }

    // --- Frozen bodies. A frozen body stays in the world at rest: it turns kinematic with zero velocity,
    // so the solver never moves it and joints between frozen bodies are inert, while its fixtures stay
    // for queries, ray casts and bullets. Its owner places it with b2Body::SetTransform (a character's
    // animated limbs). Velocity set or impulse applied through the helpers below is held, not acted
    // on, and handed over when the body thaws; thawing restores the dynamic type and the mass data the
    // body had (a custom mass included). The helpers work on every body, frozen or not: code that may
    // meet a frozen body (bullets, explosions, character bodies, cutscene pushes) uses them instead of
    // b2Body's own velocity, impulse and mass calls. None of them may be called during a step.
    // (Not to be confused with FreezeIfOutsideWorldBox, which disables a body for good.) ---

    /// Freezes a dynamic body, holding its velocities and mass data. False, and nothing changed, for a
    /// static or kinematic body, a body already frozen, or during a step.
    bool FreezeBody(b2Body* body);

    /// Thaws a frozen body: dynamic again, with its held mass data and velocities, awake. False, and
    /// nothing changed, for a body that is not frozen or during a step.
    bool ThawBody(b2Body* body);

    bool IsBodyFrozen(const b2Body* body) const;

    /// Number of frozen bodies (a destroyed body is forgotten with its first fixture).
    size_t GetFrozenBodyCount() const { return m_frozen.size(); }

    /// The body's linear velocity (m/s); the held one for a frozen body.
    b2Vec2 GetBodyLinearVelocity(const b2Body* body) const;

    /// The body's angular velocity (radians/s); the held one for a frozen body.
    float GetBodyAngularVelocity(const b2Body* body) const;

    /// Sets the velocity capped at kMaxBodySpeed (the held one for a frozen body); non-finite: nothing.
    void SetBodyLinearVelocity(b2Body* body, const b2Vec2& velocity);

    /// Sets the velocity capped at kMaxBodyAngularSpeed; non-finite: nothing.
    void SetBodyAngularVelocity(b2Body* body, float velocity);

    /// An impulse (N s) at a world point (metres): the linear velocity changes by impulse / mass and
    /// the angular velocity by cross(point - centre of mass, impulse) / inertia about the centre. A
    /// frozen body holds the change (computed with its held mass data and its current placement); a
    /// dynamic body is woken. Static and kinematic bodies ignore it, as do non-finite values. The resulting
    /// speeds are capped as SetBodyLinearVelocity and SetBodyAngularVelocity cap them.
    void ApplyBodyImpulse(b2Body* body, const b2Vec2& impulse, const b2Vec2& point);

    /// The body's mass data as Box2D gives it (inertia about the body origin); the held one for a
    /// frozen body.
    b2MassData GetBodyMassData(const b2Body* body) const;

    /// Sets mass data (inertia about the body origin, as b2Body::SetMassData takes it); a frozen body
    /// holds it until it thaws. Refused (false, logged) when IsValidMassData refuses it, or for a
    /// body that is neither dynamic nor frozen.
    bool SetBodyMassData(b2Body* body, const b2MassData& data);

    /// Sets or clears a fixture's sensor flag. A sensor reports no contact points, so turning one on
    /// also drops the points recorded for its current contacts. Not during a step.
    void SetShapeSensor(b2Fixture* fixture, bool sensor);

    // --- Contact record: the points of the contacts touching at the end of the last Step, each
    // copied when it began, plus points that began and ended inside that Step (an impact between
    // two sub-steps). Pointers stay valid until the next Step or Destroy. ---

    /// The oldest recorded point of the shape, or null.
    const SContactPoint* GetFirstContact(const b2Fixture* shape) const;

    /// The first point of the shape, in the order the points began, that pred accepts; or null.
    template <class Pred> const SContactPoint* FindContact(const b2Fixture* shape, Pred&& pred) const;

    /// Stores at most maxCount of the shape's points, oldest first; returns how many were stored.
    int GetContacts(const b2Fixture* shape, const SContactPoint** out, int maxCount) const;

    /// As GetContacts, storing only the points that pred accepts, one after another.
    template <class Pred>
    int GetContactsFiltered(const b2Fixture* shape, const SContactPoint** out, int maxCount, Pred&& pred) const;

    /// Drops the shape's recorded points (and their copies on the other shapes). Box2D's fixture
    /// destruction calls it; call it after b2Body::DestroyFixture too.
    void RemoveShapeContacts(const b2Fixture* shape);

    // --- Box queries. The fixtures whose bounds overlap the box (metres) go into the query buffer,
    // at most kQueryBufferSize; the result is their number. The buffer holds until the next query. ---

    int QueryAABB(const b2AABB& box);

    /// The box first grows by the displacement: a negative x lowers the lower x by it, a positive x
    /// raises the upper x; the same for y.
    int QuerySweptAABB(const b2AABB& box, const b2Vec2& displacement);

    /// The box grows by margin (metres) on every side.
    int QueryAABBExpanded(const b2AABB& box, float margin);

    b2Fixture* const* GetQueryBuffer() const { return m_queryBuffer.get(); }

    // --- The shapes outside the limb group (kLimbGroup), in an index of their own (see ShapeIndex.h):
    // what stops sight and movement, found without visiting the characters' limbs. ---

    /// True when a shape outside the limb group crosses the segment from p1 to p2 (metres); a shape
    /// that contains p1 does not count, as in b2World::RayCast. False without a world.
    bool IsSegmentBlocked(const b2Vec2& p1, const b2Vec2& p2);

    /// As QueryAABBExpanded, over the shapes outside the limb group only: each fixture once, ordered
    /// by the lower corner of its bounds (x, then y), a fixed order whatever the crowd around.
    int QueryWorldShapesExpanded(const b2AABB& box, float margin);

    /// The index, brought in step with the world first.
    const CShapeIndex& GetShapeIndex();

    /// Tells the index that a body was placed with b2Body::SetTransform (or its shapes replaced)
    /// outside a step.
    void RefreshBodyShapes(b2Body* body);

    /// Tells the index that a fixture's filter or shape changed.
    void RefreshShape(b2Fixture* fixture);

    /// When on (the tests turn it on with ENGINE_CHECK_SHAPE_INDEX=1), every answer of the index is
    /// checked against Box2D's own tree, and a difference is logged and ends the program.
    void SetShapeIndexCheck(bool on) { m_checkShapeIndex = on; }

    /// Segment test over the first fixture of every body of the world, in body-list order, with the
    /// filter of RayCastShapesFirst (see SegmentTests.h). Returns the first fixture hit or null.
    b2Fixture* RayCastFirst(const b2Vec2& p1, const b2Vec2& p2, int16 group, bool includeGroup, uint16 mask,
                            float* lambda, b2Vec2* normal) const;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    friend class CPhysicsDestructionListener;
    using PointList = std::list<SContactPoint>;

    // One recorded point of a contact: its feature key and its copies in both shapes' lists.
    struct SRecordedPoint
    {
        uint32_t id;
        uint32_t addedInStep; // serial of the Step call that added it
        bool ended;           // its feature ended in a later sub-step of that same call
        PointList::iterator inShape1;
        PointList::iterator inShape2;
    };

    static constexpr int kMaxRecordedPerContact = 8;

    struct SContactEntry
    {
        b2Fixture* shape1 = nullptr;
        b2Fixture* shape2 = nullptr;
        int count = 0;
        SRecordedPoint points[kMaxRecordedPerContact];
    };

    // A point that began and ended within one Step call: shown until the next call, as a point of a
    // single long step would have been.
    struct SLingeringPoint
    {
        b2Fixture* shape1;
        b2Fixture* shape2;
        PointList::iterator inShape1;
        PointList::iterator inShape2;
    };

    class CQueryCollector : public b2QueryCallback
    {
    public:
        bool ReportFixture(b2Fixture* fixture) override;
        b2Fixture** buffer = nullptr;
        b2AABB box{};
        int count = 0;
    };

    struct SDampingBackup
    {
        b2Body* body;
        float linear;
        float angular;
    };

    const PointList* FindList(const b2Fixture* shape) const;
    void Add(b2Contact* contact, SContactEntry& entry, int manifoldIndex, const b2WorldManifold& worldManifold);
    void Retire(b2Fixture* shape, PointList::iterator node);
    void RemoveRecordedPoint(SContactEntry& entry, int index);
    void LingerRecordedPoint(SContactEntry& entry, int index);
    void EndRecordedPoint(const b2Contact* contact, SContactEntry& entry, int index);
    void RemoveContactRecord(b2Contact* contact);
    void ReleaseLingeringPoints();
    void LingerEndedPoints();
    void StepSubdivided(float timeStep, int subSteps, int velocityIterations, int positionIterations);
    int ChooseSubStepCount(float timeStep); // also notes the damped bodies and the awake ones

    // What Box2D's step would find changed since the last one, bodies woken directly aside: the counts
    // and list heads move when bodies, fixtures, joints or contacts come or go.
    struct SWorldOutline
    {
        int32 bodies = -1;
        int32 joints = -1;
        int32 contacts = -1;
        int32 proxies = -1;
        const b2Body* firstBody = nullptr;
        const b2Joint* firstJoint = nullptr;
        const b2Contact* firstContact = nullptr;
        b2Vec2 gravity{0.0f, 0.0f};
        bool allowSleeping = true;
    };

    SWorldOutline GetOutline() const;
    bool IsUnchangedSinceLastStep(float timeStep) const;
    void WalkAllBodies(bool timePasses, float timeStep);
    bool VisitStepBodies(float timeStep);
    bool IsOutsideWorldBox(const b2Body* body) const; // a fixture lies wholly outside the world box

    // The poses of an awake body over its last steps, for the rest detection.
    struct SRestPose
    {
        b2Vec2 centre;
        float angle;
    };

    struct SRestRecord
    {
        std::array<SRestPose, kRestWindowSteps + 1> poses{};
        int count = 0;  // poses held, at most the window plus one
        int newest = 0; // index of the last pose
        float extent = 0.0f; // farthest point of the body's shapes from its centre of mass
        uint32_t seenInStep = 0;
        uint32_t groupedInStep = 0;
        bool atRest = false;
    };

    void ForgetStaleRestRecords();
    void UpdateRestRecord(b2Body* body, SRestRecord& record, float timeStep);
    void SleepRestingGroups();
    void ForgetRestRecord(const b2Body* body);

    // What a frozen body holds until it thaws.
    struct SFrozenBody
    {
        b2MassData mass;
        b2Vec2 linearVelocity;
        float angularVelocity;
    };

    SFrozenBody* FindFrozen(const b2Body* body);
    const SFrozenBody* FindFrozen(const b2Body* body) const;
    void ForgetFrozenBody(const b2Body* body);

    CPhysicsDestructionListener m_destructionListener;
    std::vector<IFixtureDestroyedListener*> m_fixtureListeners;
    std::unordered_map<const b2Body*, SFrozenBody> m_frozen;
    std::map<const b2Fixture*, PointList> m_contacts;
    std::unordered_map<const b2Contact*, SContactEntry> m_byContact;
    PointList m_retired; // removed points, kept readable until the next step
    std::vector<SLingeringPoint> m_lingering;
    std::vector<const b2Contact*> m_contactsWithEndedPoints;
    uint32_t m_stepSerial = 0;
    bool m_inStep = false;
    std::unique_ptr<b2World> m_world;
    CShapeIndex m_shapeIndex;
    bool m_shapeIndexInUse = false; // built on the first query, then kept in step
    bool m_checkShapeIndex = false;
    std::vector<b2Fixture*> m_checkBuffer;
    std::unique_ptr<b2Fixture*[]> m_queryBuffer;
    CQueryCollector m_collector;
    std::vector<SDampingBackup> m_dampingBackup;
    b2Body* m_groundBody = nullptr;
    b2AABB m_worldBox{};
    int m_lastSubSteps = 0;
    std::unordered_map<const b2Body*, SRestRecord> m_rest;
    uint32_t m_restSerial = 0; // counts the steps that moved time on
    std::vector<b2Body*> m_awakeBodies; // awake bodies after the last step
    // A world at rest (see Step).
    bool m_skipWhileAtRest = true;
    bool m_checkRest = false;    // ENGINE_CHECK_REST=1: see SetRestCheck
    bool m_atRest = false;       // a walk found nothing awake and nothing changed since: Box2D waits
    bool m_changed = true;       // told, or seen by a callback, since the last step
    float m_lastPassTime = 0.0f; // time of Box2D's last pass: its warm starting scales by the ratio
    SWorldOutline m_outline;     // after the last step
    std::vector<b2Body*> m_awakeBeforeStep; // non-static, enabled and awake when the step began
    std::vector<b2Body*> m_endedInStep;     // bodies of the contacts that ended within the step
    std::vector<b2Body*> m_stepBodies;      // every body that can have moved in the step
    std::unordered_set<const b2Body*> m_stepBodySet;
    std::vector<b2Body*> m_groupStack;
    std::vector<b2Body*> m_group;

    // For the rest check: the world as Box2D left it when its last pass left every body asleep.
    struct SRestBody
    {
        const b2Body* body;
        b2Transform transform;
        b2Vec2 linearVelocity;
        float angularVelocity;
    };

    struct SRestContact
    {
        const b2Fixture* fixtureA;
        int32 childA;
        const b2Fixture* fixtureB;
        int32 childB;
        bool touching;
        bool operator==(const SRestContact&) const = default;
    };

    void CheckRestByStepping(float timeStep, int velocityIterations, int positionIterations);
    void CheckRestUnchanged(bool inBox2DStep);
    void CheckRestContactsUnchanged(bool inBox2DStep);
    void TakeRestSnapshot(); // nothing taken while a body is awake
    void CollectRestContacts(std::vector<SRestContact>& contacts) const;

    std::vector<SRestBody> m_restBodies;      // in body-list order
    std::vector<SRestContact> m_restContacts; // in contact-list order
    std::vector<SRestContact> m_contactsNow;
    bool m_hasRestSnapshot = false;
};

/// The game's physics world and its Box2D world; set by the application object.
extern CPhysicsWorld* g_PhysicsWorld;
extern b2World* g_B2World;

/// Sets a fixture's collision filter, keeping the game's shape index in step; use it instead of
/// b2Fixture::SetFilterData.
void SetShapeFilter(b2Fixture* fixture, const b2Filter& filter);

/// Wakes a body outside a step, as b2Body::SetAwake(true), and tells the physics world that owns it.
void WakeBody(b2Body* body);

/// Tells the physics world that owns the body of a change made through Box2D directly (see
/// CPhysicsWorld::NoteChange).
void NoteBodyChanged(const b2Body* body);

template <class Pred> const SContactPoint* CPhysicsWorld::FindContact(const b2Fixture* shape, Pred&& pred) const
{
    if (const PointList* list = FindList(shape))
    {
        for (const SContactPoint& point : *list)
        {
            if (pred(point))
            {
                return &point;
            }
        }
    }
    return nullptr;
}

template <class Pred>
int CPhysicsWorld::GetContactsFiltered(const b2Fixture* shape, const SContactPoint** out, int maxCount,
                                       Pred&& pred) const
{
    int stored = 0;
    if (const PointList* list = FindList(shape))
    {
        for (const SContactPoint& point : *list)
        {
            if (stored >= maxCount)
            {
                break;
            }
            if (pred(point))
            {
                out[stored++] = &point;
            }
        }
    }
    return stored;
}
