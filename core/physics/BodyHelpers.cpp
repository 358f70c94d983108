// Body helpers: mass from shapes with the static/dynamic rule, and checks of loaded body values.

#include "core/physics/BodyHelpers.h"

#include <cmath>

namespace
{
bool IsFinite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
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

bool IsValidCircle(const b2Vec2& centre, float radius)
{
    return IsFinite(centre) && std::isfinite(radius) && radius > 0.0f;
}
