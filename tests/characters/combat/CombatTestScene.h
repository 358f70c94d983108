#pragma once
// What the combat tests share: a scratch folder holding the combat content, a physics world and an
// entity manager published as the game's, receivers that record the hits they get, and boxes with a
// material and an owner.

#include "characters/combat/HitData.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "tests/core/physics/PhysicsTestScene.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace combat_test
{
constexpr float kStep = 1.0f / 30.0f;

/// A hit receiver: records each "__hdata" record it gets and answers stop, showEffect and
/// impulseScale as told.
class CHitRecorder : public CEntity
{
public:
    void SetParams(EntityParamMap* params) override
    {
        if (!params || params->count("__hdata") == 0 || !params->refs.hitData)
        {
            return;
        }
        SHitData& hit = *params->refs.hitData;
        hits.push_back(hit);
        hit.stop = stop;
        hit.showEffect = showEffect;
        hit.impulseScale = impulseScale;
    }

    std::vector<SHitData> hits;
    uint32_t stop = 0;
    uint32_t showEffect = 1;
    float impulseScale = 1.0f;
};

/// A scratch folder with copies of the combat content and a log; the physics world, an entity
/// manager and a step of 1/30 s, published as the game's.
class CCombatScene
{
public:
    CCombatScene()
    {
        for (const char* folder : {"textures/fx", "textures/weapons", "sound/weapons"})
        {
            std::filesystem::create_directories(folder);
            std::filesystem::copy(testing_support::DataDir() / folder, folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        LogOpen();
        m_savedDelta = g_DeltaTime;
        g_DeltaTime = kStep;
        g_PhysicsWorld = &world;
        g_B2World = world.GetB2World();
        g_EntityManager = &manager;
    }

    ~CCombatScene()
    {
        manager.Clear();
        g_EntityManager = nullptr;
        g_PhysicsWorld = nullptr;
        g_B2World = nullptr;
        g_DeltaTime = m_savedDelta;
        LogClose();
    }

    CCombatScene(const CCombatScene&) = delete;
    CCombatScene& operator=(const CCombatScene&) = delete;

    /// A box (metres) carrying a material and, when given, an owning entity. Static unless density.
    b2Fixture* AddBox(b2Vec2 centre, float halfWidth, float halfHeight, uint32_t material, CEntity* owner = nullptr,
                      float density = 0.0f)
    {
        physics_test::SBoxSpec spec;
        spec.centre = centre;
        spec.halfWidth = halfWidth;
        spec.halfHeight = halfHeight;
        spec.density = density;
        b2Fixture* fixture = physics_test::AddBox(world.GetB2World(), spec);
        SetShapeUserData(fixture, material);
        SetBodyUserData(fixture->GetBody(), owner);
        return fixture;
    }

    std::string Log() const { return testing_support::ReadFileText("last_run.log"); }

    testing_support::ScopedTempDir dir;
    CPhysicsWorld world{-1000.0f, -1000.0f, 1000.0f, 1000.0f};
    CEntityManager manager;

private:
    float m_savedDelta = 0.0f;
};
} // namespace combat_test
