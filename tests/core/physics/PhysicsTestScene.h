#pragma once
// Small scene builders shared by the physics tests and benchmarks.

#include "core/physics/PhysicsWorld.h"

namespace physics_test
{
/// The game's physics step: ten times the fixed step of 1/30 s.
constexpr float kGameStep = 10.0f / 30.0f;

struct SBoxSpec
{
    b2Vec2 centre{0.0f, 0.0f};
    float halfWidth = 0.5f;
    float halfHeight = 0.5f;
    float density = 0.0f; ///< 0 makes a static body
    int16 group = 0;
    uint16 category = 0x0001;
    uint16 mask = 0xFFFF;
};

inline b2Fixture* AddBox(b2World* world, const SBoxSpec& spec)
{
    b2BodyDef bodyDef;
    bodyDef.type = spec.density > 0.0f ? b2_dynamicBody : b2_staticBody;
    bodyDef.position = spec.centre;
    b2Body* body = world->CreateBody(&bodyDef);
    b2PolygonShape shape;
    shape.SetAsBox(spec.halfWidth, spec.halfHeight);
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &shape;
    fixtureDef.density = spec.density;
    fixtureDef.friction = 0.2f;
    fixtureDef.filter.groupIndex = spec.group;
    fixtureDef.filter.categoryBits = spec.category;
    fixtureDef.filter.maskBits = spec.mask;
    return body->CreateFixture(&fixtureDef);
}

/// Steps the world n times the way the game map does.
inline void StepGame(CPhysicsWorld& world, int n)
{
    for (int i = 0; i < n; ++i)
    {
        world.Step(kGameStep, 10, 10);
    }
}
} // namespace physics_test
