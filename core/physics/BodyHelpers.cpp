// Body helpers: mass from shapes with the static/dynamic rule, and checks of loaded body values.

#include "core/physics/BodyHelpers.h"

#include "core/app/Log.h"
#include "core/physics/PhysicsWorld.h"

#include <cmath>

namespace
{
float PolygonArea(const b2PolygonShape& shape)
{
    float twiceArea = 0.0f;
    for (int i = 1; i + 1 < shape.m_count; ++i)
    {
        twiceArea += b2Cross(shape.m_vertices[i] - shape.m_vertices[0], shape.m_vertices[i + 1] - shape.m_vertices[0]);
    }
    return 0.5f * twiceArea;
}
} // namespace

bool SetMassFromShapes(b2Body* body)
{
    if (body->GetWorld()->IsLocked())
    {
        return false;
    }
    float mass = 0.0f;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        if (fixture->GetDensity() > 0.0f)
        {
            if (fixture->GetType() == b2Shape::e_polygon &&
                !(PolygonArea(*static_cast<const b2PolygonShape*>(fixture->GetShape())) > b2_epsilon))
            {
                LogPrintf("PHY: mass not computed: a polygon with density has no area\n");
                return false;
            }
            b2MassData data;
            fixture->GetMassData(&data);
            mass += data.mass;
        }
    }
    if (body->GetType() != b2_kinematicBody)
    {
        const b2BodyType type = mass > 0.0f ? b2_dynamicBody : b2_staticBody;
        if (body->GetType() != type)
        {
            body->SetType(type);
            // A new type wakes the body and touches its fixtures, which a world at rest must step.
            NoteBodyChanged(body);
        }
    }
    body->ResetMassData();
    return true;
}

bool IsValidBodyDef(const b2BodyDef& def)
{
    return IsFinite(def.position) && std::isfinite(def.angle) && IsFinite(def.linearVelocity) &&
           std::isfinite(def.angularVelocity) && std::isfinite(def.linearDamping) && def.linearDamping >= 0.0f &&
           std::isfinite(def.angularDamping) && def.angularDamping >= 0.0f && std::isfinite(def.gravityScale);
}

bool IsValidMassData(const b2MassData& data)
{
    if (!std::isfinite(data.mass) || data.mass < 0.0f || !IsFinite(data.center) || !std::isfinite(data.I))
    {
        return false;
    }
    // Box2D moves the inertia to the centre of mass and stops the program when that is not positive.
    return !(data.I > 0.0f) || data.I - data.mass * b2Dot(data.center, data.center) > 0.0f;
}

bool IsValidCircle(const b2Vec2& centre, float radius)
{
    return IsFinite(centre) && std::isfinite(radius) && radius > 0.0f;
}

b2MassData MassDataAboutOrigin(float mass, const b2Vec2& centre, float centralInertia)
{
    b2MassData data;
    data.mass = mass;
    data.center = centre;
    data.I = centralInertia + mass * b2Dot(centre, centre);
    return data;
}

float CentralInertia(const b2MassData& data)
{
    return data.I - data.mass * b2Dot(data.center, data.center);
}
