#pragma once
// Shared by the animation and body tests: a physics world published as the game's, the step time,
// a memory save stream and small animation builders.

#include "characters/anim/Animation.h"
#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"
#include "tests/support/MemoryStream.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace anim_test
{
/// The game's fixed step and its physics step (ten times as long).
constexpr float kStep = 1.0f / 30.0f;
constexpr float kPhysicsStep = 10.0f / 30.0f;

/// A physics world set as g_PhysicsWorld (and g_B2World), and g_DeltaTime set to one step, for the
/// lifetime of the object; the previous values come back afterwards.
class CScopedPhysics
{
public:
    CScopedPhysics()
        : m_world(std::make_unique<CPhysicsWorld>(-4096.0f, -4096.0f, 4096.0f, 4096.0f)),
          m_previousWorld(g_PhysicsWorld), m_previousB2(g_B2World), m_previousDelta(g_DeltaTime),
          m_previousFactor(g_InterpolationFactor)
    {
        g_PhysicsWorld = m_world.get();
        g_B2World = m_world->GetB2World();
        g_DeltaTime = kStep;
    }
    ~CScopedPhysics()
    {
        g_PhysicsWorld = m_previousWorld;
        g_B2World = m_previousB2;
        g_DeltaTime = m_previousDelta;
        g_InterpolationFactor = m_previousFactor;
    }
    CScopedPhysics(const CScopedPhysics&) = delete;
    CScopedPhysics& operator=(const CScopedPhysics&) = delete;

    CPhysicsWorld& World() { return *m_world; }

    /// One game step of the physics world.
    void Step() { m_world->Step(kPhysicsStep, 10, 10); }

private:
    std::unique_ptr<CPhysicsWorld> m_world;
    CPhysicsWorld* m_previousWorld;
    b2World* m_previousB2;
    float m_previousDelta;
    float m_previousFactor;
};

using testing_support::CMemoryStream;

/// A pose whose xpos is x and whose every angle is a.
inline SPose PoseOf(float x, float a = 0.0f)
{
    SPose pose;
    pose.values.fill(a);
    pose[kPoseXPos] = x;
    pose[kPoseYPos] = 0.0f;
    return pose;
}

/// An animation of keyframes at the given times, keyframe k holding PoseOf(10 k).
inline SAnimation MakeAnimation(std::initializer_list<float> times, float length)
{
    SAnimation animation;
    float x = 0.0f;
    for (float t : times)
    {
        animation.keyframes.push_back({PoseOf(x), t});
        x += 10.0f;
    }
    animation.length = length;
    animation.count = static_cast<uint32_t>(animation.keyframes.size());
    return animation;
}
} // namespace anim_test
