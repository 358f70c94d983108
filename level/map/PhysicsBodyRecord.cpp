// Physics body records: one Box2D body with its shapes, written to and read from saved games.
#include "level/map/PhysicsBodyRecord.h"

#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>

namespace
{
// Positions, centres and velocities a record may hold (metres, metres per second): far beyond any
// level, and small enough that the physics library's bounds stay finite.
constexpr float kMaxCoordinate = 1.0e6f;
// Shape extents (metres) and material values a record may hold.
constexpr float kMaxShapeExtent = 1.0e4f;
// Upper bound for density, friction, restitution, damping, mass and inertia.
constexpr float kMaxMaterialValue = 1.0e6f;

bool InRange(float value, float limit)
{
    // isfinite is tested first, so a NaN or an infinity fails regardless of the limit.
    return std::isfinite(value) && std::fabs(value) <= limit;
}

bool InRange(const CVec2& v, float limit)
{
    return InRange(v.x, limit) && InRange(v.y, limit);
}

bool NonNegative(float value, float limit)
{
    return InRange(value, limit) && value >= 0.0f;
}

void TransferVec(CSaveStream* stream, CVec2& v)
{
    TransferFloat(stream, v.x);
    TransferFloat(stream, v.y);
}

b2Vec2 ToB2(const CVec2& v)
{
    return b2Vec2(v.x, v.y);
}

CVec2 FromB2(const b2Vec2& v)
{
    return CVec2(v.x, v.y);
}

void TransferShape(CSaveStream* stream, SSavedShape& shape)
{
    TransferU32(stream, shape.kind);
    // On load, an unknown kind fails the stream before any other field is read. On save the kind
    // is written as it stands.
    if (stream->IsLoading() && shape.kind != kSavedShapeCircle && shape.kind != kSavedShapePolygon)
    {
        stream->Fail();
        return;
    }
    TransferFloat(stream, shape.density);
    TransferU16(stream, shape.category);
    TransferU16(stream, shape.mask);
    // The stream carries the signed group as 16 unsigned bits: -1 goes out as 65535 and comes back
    // as -1.
    uint16_t group = static_cast<uint16_t>(shape.group);
    TransferU16(stream, group);
    shape.group = static_cast<int16_t>(group);
    TransferFloat(stream, shape.friction);
    TransferFloat(stream, shape.restitution);
    TransferU8(stream, shape.sensor);
    TransferU32(stream, shape.userData);
    // A circle stores only its centre and radius; the vertex count and vertices follow only for
    // polygons.
    if (shape.kind == kSavedShapeCircle)
    {
        TransferVec(stream, shape.centre);
        TransferFloat(stream, shape.radius);
        return;
    }
    TransferCount(stream, shape.vertexCount, kMaxSavedPolygonVertices);
    // HasFailed is tested on every turn, so nothing more is read once the stream has failed.
    for (uint32_t k = 0; k < shape.vertexCount && !stream->HasFailed(); ++k)
    {
        TransferVec(stream, shape.vertices[k]);
    }
}

bool IsValidShape(const SSavedShape& shape)
{
    // Every kind needs a non-negative, finite density, friction and restitution within
    // kMaxMaterialValue.
    if (!NonNegative(shape.density, kMaxMaterialValue) || !NonNegative(shape.friction, kMaxMaterialValue) ||
        !NonNegative(shape.restitution, kMaxMaterialValue))
    {
        return false;
    }
    if (shape.kind == kSavedShapeCircle)
    {
        return InRange(shape.centre, kMaxShapeExtent) && InRange(shape.radius, kMaxShapeExtent) &&
               IsValidCircle(ToB2(shape.centre), shape.radius);
    }
    // Any kind other than circle or polygon fails here, as does a polygon outside 3 to
    // kMaxSavedPolygonVertices points.
    if (shape.kind != kSavedShapePolygon || shape.vertexCount < 3 || shape.vertexCount > kMaxSavedPolygonVertices)
    {
        return false;
    }
    // The vertices are converted into library vectors so that IsValidPolygon can judge the polygon
    // as the library will see it.
    b2Vec2 vertices[kMaxSavedPolygonVertices];
    for (uint32_t k = 0; k < shape.vertexCount; ++k)
    {
        if (!InRange(shape.vertices[k], kMaxShapeExtent))
        {
            return false;
        }
        vertices[k] = ToB2(shape.vertices[k]);
    }
    return IsValidPolygon(vertices, static_cast<int>(shape.vertexCount));
}

b2MassData SavedMassData(const SSavedBody& body)
{
    // The library takes the inertia about the body origin and moves it back to the centre of mass.
    // An inertia too small to survive that move (or none, with fixed rotation) is given as none: the
    // body then does not turn, where the library would stop the program.
    b2MassData data = MassDataAboutOrigin(body.mass, ToB2(body.centre), body.inertia);
    // Written as !(inertia > 0) so that a NaN inertia also counts as none.
    if (!(body.inertia > 0.0f) || !IsValidMassData(data))
    {
        data.I = 0.0f;
    }
    return data;
}
} // namespace

// The call order is the stream layout. inverseInertia and inverseMass travel in the stream but are
// neither checked nor read when a body is rebuilt, since SavedMassData works from mass and
// inertia.
void TransferBodyRecord(CSaveStream* stream, SSavedBody& body)
{
    TransferFloat(stream, body.angularDamping);
    TransferFloat(stream, body.linearDamping);
    TransferFloat(stream, body.angularVelocity);
    TransferVec(stream, body.linearVelocity);
    TransferVec(stream, body.force);
    TransferFloat(stream, body.torque);
    TransferFloat(stream, body.inertia);
    TransferFloat(stream, body.inverseInertia);
    TransferFloat(stream, body.mass);
    TransferFloat(stream, body.inverseMass);
    TransferVec(stream, body.centre);
    TransferU16(stream, body.flags);
    TransferFloat(stream, body.sleepTime);
    TransferU32(stream, body.userData);
    TransferVec(stream, body.position);
    TransferFloat(stream, body.angle);
    // On save the count is the vector's size. On load, the vector becomes that many default
    // shapes, or stays empty when the count failed.
    uint32_t count = static_cast<uint32_t>(body.shapes.size());
    TransferCount(stream, count, kMaxSavedBodyShapes);
    if (stream->IsLoading())
    {
        body.shapes.assign(stream->HasFailed() ? 0 : count, SSavedShape());
    }
    for (SSavedShape& shape : body.shapes)
    {
        // After a failure the remaining shapes keep their default values.
        if (stream->HasFailed())
        {
            break;
        }
        TransferShape(stream, shape);
    }
}

bool IsValidBodyRecord(const SSavedBody& body)
{
    // Damping, mass and inertia must be non-negative. Velocities, position and angle must lie
    // within kMaxCoordinate, and the centre of mass within kMaxShapeExtent.
    if (!NonNegative(body.angularDamping, kMaxMaterialValue) || !NonNegative(body.linearDamping, kMaxMaterialValue) ||
        !InRange(body.angularVelocity, kMaxCoordinate) || !InRange(body.linearVelocity, kMaxCoordinate) ||
        !NonNegative(body.mass, kMaxMaterialValue) || !NonNegative(body.inertia, kMaxMaterialValue) ||
        !InRange(body.centre, kMaxShapeExtent) || !InRange(body.position, kMaxCoordinate) ||
        !InRange(body.angle, kMaxCoordinate) || body.shapes.size() > kMaxSavedBodyShapes)
    {
        return false;
    }
    // A record with zero mass is rebuilt as a static body, so its mass data is never given to the
    // library and is not checked.
    if (body.mass > 0.0f && !IsValidMassData(SavedMassData(body)))
    {
        return false;
    }
    return std::all_of(body.shapes.begin(), body.shapes.end(), IsValidShape);
}

SSavedBody BodyRecordOf(b2Body* body)
{
    SSavedBody record;
    record.angularDamping = body->GetAngularDamping();
    record.linearDamping = body->GetLinearDamping();
    // When g_PhysicsWorld exists, velocities and mass data come from it; otherwise they are read
    // straight from the body.
    if (g_PhysicsWorld)
    {
        record.angularVelocity = g_PhysicsWorld->GetBodyAngularVelocity(body);
        record.linearVelocity = FromB2(g_PhysicsWorld->GetBodyLinearVelocity(body));
    }
    else
    {
        record.angularVelocity = body->GetAngularVelocity();
        record.linearVelocity = FromB2(body->GetLinearVelocity());
    }
    b2MassData mass;
    if (g_PhysicsWorld)
    {
        mass = g_PhysicsWorld->GetBodyMassData(body);
    }
    else
    {
        body->GetMassData(&mass);
    }
    // Mass, centre and inertia are filled only for non-static bodies with positive mass, since
    // CreateBodyFromRecord rebuilds a dynamic body only when mass > 0.
    if (body->GetType() != b2_staticBody && mass.mass > 0.0f)
    {
        record.mass = mass.mass;
        record.inverseMass = 1.0f / mass.mass;
        record.centre = FromB2(mass.center);
        // The inertia is taken about the centre of mass and clamped at zero. For example, an
        // inertia of 4 gives an inverseInertia of 0.25, and 0 gives 0.
        record.inertia = std::max(CentralInertia(mass), 0.0f);
        record.inverseInertia = record.inertia > 0.0f ? 1.0f / record.inertia : 0.0f;
    }
    // The disabled and sleeping bits are set when the body is not enabled or not awake. The other
    // three bits are set when their property is on.
    record.flags = static_cast<uint16_t>(
        (body->IsEnabled() ? 0 : kSavedBodyDisabled) | (body->IsAwake() ? 0 : kSavedBodySleeping) |
        (body->IsSleepingAllowed() ? kSavedBodyAllowSleep : 0) | (body->IsBullet() ? kSavedBodyBullet : 0) |
        (body->IsFixedRotation() ? kSavedBodyFixedRotation : 0));
    record.position = FromB2(body->GetPosition());
    record.angle = body->GetAngle();
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        // Matches the limit TransferCount applies on load; the extra fixtures are dropped with a
        // log line.
        if (record.shapes.size() == kMaxSavedBodyShapes)
        {
            LogPrintf("GMP: SAVE - a body has more than %u shapes; the rest are not saved\n", kMaxSavedBodyShapes);
            break;
        }
        SSavedShape shape;
        const b2Shape* geometry = fixture->GetShape();
        if (geometry->GetType() == b2Shape::e_circle)
        {
            const auto* circle = static_cast<const b2CircleShape*>(geometry);
            shape.kind = kSavedShapeCircle;
            shape.centre = FromB2(circle->m_p);
            shape.radius = circle->m_radius;
        }
        else if (geometry->GetType() == b2Shape::e_polygon)
        {
            const auto* polygon = static_cast<const b2PolygonShape*>(geometry);
            shape.kind = kSavedShapePolygon;
            // Clamping to 0 to 8 keeps the copy loop below within eight vertices.
            shape.vertexCount = static_cast<uint32_t>(std::clamp(polygon->m_count, 0, 8));
            for (uint32_t k = 0; k < shape.vertexCount; ++k)
            {
                shape.vertices[k] = FromB2(polygon->m_vertices[k]);
            }
        }
        else
        {
            // Skipped fixtures leave gaps, so the record can hold fewer shapes than the body has
            // fixtures.
            continue; // the game makes no other kind of shape
        }
        shape.density = fixture->GetDensity();
        const b2Filter& filter = fixture->GetFilterData();
        shape.category = filter.categoryBits;
        shape.mask = filter.maskBits;
        shape.group = filter.groupIndex;
        shape.friction = fixture->GetFriction();
        shape.restitution = fixture->GetRestitution();
        shape.sensor = fixture->IsSensor() ? 1 : 0;
        shape.userData = static_cast<uint32_t>(GetShapeUserData(fixture));
        record.shapes.push_back(shape);
    }
    return record;
}

b2Body* CreateBodyFromRecord(const SSavedBody& record)
{
    // Returns nullptr when there is no world or the record fails validation. It also returns
    // nullptr while Box2D has the world locked during a time step, when bodies cannot be created.
    if (!g_B2World || !IsValidBodyRecord(record) || g_B2World->IsLocked())
    {
        return nullptr;
    }
    // Positive mass makes the body dynamic; anything else is static, and no kinematic body is ever
    // rebuilt.
    const bool dynamic = record.mass > 0.0f;
    b2BodyDef def;
    def.type = dynamic ? b2_dynamicBody : b2_staticBody;
    def.position = ToB2(record.position);
    def.angle = record.angle;
    def.linearDamping = record.linearDamping;
    def.angularDamping = record.angularDamping;
    def.allowSleep = (record.flags & kSavedBodyAllowSleep) != 0;
    def.bullet = (record.flags & kSavedBodyBullet) != 0;
    def.fixedRotation = (record.flags & kSavedBodyFixedRotation) != 0;
    // The body always starts awake; a saved sleeping state is applied only after its mass and
    // velocities are set.
    def.awake = true;
    b2Body* body = g_B2World->CreateBody(&def);

    // The library puts each new shape at the head of the body's list: made last to first, the list
    // keeps the record's order.
    for (auto it = record.shapes.rbegin(); it != record.shapes.rend(); ++it)
    {
        const SSavedShape& saved = *it;
        b2FixtureDef fixtureDef;
        // Both shapes are locals of this loop turn, because Box2D copies the shape into the
        // fixture when CreateFixture is called.
        b2CircleShape circle;
        b2PolygonShape polygon;
        if (saved.kind == kSavedShapeCircle)
        {
            circle.m_p = ToB2(saved.centre);
            circle.m_radius = saved.radius;
            fixtureDef.shape = &circle;
        }
        else
        {
            b2Vec2 vertices[kMaxSavedPolygonVertices];
            for (uint32_t k = 0; k < saved.vertexCount; ++k)
            {
                vertices[k] = ToB2(saved.vertices[k]);
            }
            SetPolygonInOrder(&polygon, vertices, static_cast<int>(saved.vertexCount));
            fixtureDef.shape = &polygon;
        }
        // Made without density, so that the library does not compute a mass from the shapes (that
        // could fail on shapes far from the origin); the density is set afterwards, the saved mass
        // data below.
        fixtureDef.density = 0.0f;
        fixtureDef.friction = saved.friction;
        fixtureDef.restitution = saved.restitution;
        fixtureDef.isSensor = saved.sensor != 0;
        fixtureDef.filter.categoryBits = saved.category;
        fixtureDef.filter.maskBits = saved.mask;
        fixtureDef.filter.groupIndex = saved.group;
        fixtureDef.userData.pointer = saved.userData;
        // In Box2D, SetDensity only stores the value and does not recompute the body's mass; the
        // mass comes from the record below.
        body->CreateFixture(&fixtureDef)->SetDensity(saved.density);
    }

    // Static bodies skip mass, velocities and sleep, keeping the zero values Box2D gives them.
    if (dynamic)
    {
        const b2MassData mass = SavedMassData(record);
        body->SetMassData(&mass);
        body->SetLinearVelocity(ToB2(record.linearVelocity));
        body->SetAngularVelocity(record.angularVelocity);
        // A sleeping flag on a body that is not allowed to sleep is ignored.
        if ((record.flags & kSavedBodySleeping) && def.allowSleep)
        {
            body->SetAwake(false);
        }
        if (g_PhysicsWorld)
        {
            // Called last, once the body's position and velocities are final.
            g_PhysicsWorld->FreezeIfOutsideWorldBox(body);
        }
    }
    return body;
}
