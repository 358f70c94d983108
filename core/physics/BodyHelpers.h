#pragma once
// Small helpers that carry the game's older physics conventions onto Box2D bodies: user data as
// pointer-sized values, mass that decides whether a body is static, and checks for values from files.

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

/// Body user data is pointer-sized (b2Body::SetUserData is not in the shipped library).
inline void SetBodyUserData(b2Body* body, void* data)
{
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(data);
}

inline void* GetBodyUserData(const b2Body* body)
{
    return reinterpret_cast<void*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

/// Shape user data: an entity pointer or a tag number (block flags, material tags).
inline void SetShapeUserData(b2Fixture* fixture, uintptr_t data)
{
    fixture->GetUserData().pointer = data;
}

inline uintptr_t GetShapeUserData(const b2Fixture* fixture)
{
    return const_cast<b2Fixture*>(fixture)->GetUserData().pointer;
}

/// True when both components are finite numbers.
inline bool IsFinite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

/// Computes mass, centre and inertia from the fixtures' densities; a body with no mass becomes
/// static and one with mass dynamic (the type follows the mass, as in the game's design). A kinematic
/// body keeps its type. False, and nothing changed, while the world is inside a step or when a
/// polygon with density has no area (Box2D would stop the program), which is logged.
bool SetMassFromShapes(b2Body* body);

/// True when a body definition (from a file or a save) holds only values Box2D accepts: finite
/// position, angle and velocities, finite non-negative damping, finite gravity scale.
bool IsValidBodyDef(const b2BodyDef& def);

/// True when mass data (from a save) can be given to b2Body::SetMassData: finite values, mass not
/// negative, and a rotational inertia about the centre of mass above zero when one is given.
bool IsValidMassData(const b2MassData& data);

/// True when a circle (metres) can be given to Box2D: finite centre, finite radius above zero.
bool IsValidCircle(const b2Vec2& centre, float radius);

/// Box2D keeps rotational inertia about the body origin; the game's values are about the centre of
/// mass. Mass data for b2Body::SetMassData from a mass, a local centre of mass (metres) and an
/// inertia about that centre: I = centralInertia + mass * |centre|^2.
b2MassData MassDataAboutOrigin(float mass, const b2Vec2& centre, float centralInertia);

/// The rotational inertia about the centre of mass of Box2D mass data: I - mass * |centre|^2.
float CentralInertia(const b2MassData& data);
