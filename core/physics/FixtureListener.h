#pragma once
// What an owner of a fixture pointer kept across steps implements to learn that Box2D destroyed the
// fixture (CPhysicsWorld::AddFixtureDestroyedListener).

class b2Fixture;

/// Told of every fixture that Box2D destroys together with its body (b2World::DestroyBody), so that
/// whoever holds a fixture across steps can drop it. It must not create or destroy anything.
class IFixtureDestroyedListener
{
public:
    virtual void OnFixtureDestroyed(b2Fixture* fixture) = 0;

protected:
    ~IFixtureDestroyedListener() = default;
};
