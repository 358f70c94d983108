#pragma once
// What the character tests share: a scratch folder holding the characters' content and a log, a
// physics world, an entity manager and the fixed step published as the game's, level polygons built
// in code, and a bare character type for the movement step.

#include "characters/actors/Character.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace actor_test
{
constexpr float kStep = 1.0f / 30.0f;
constexpr float kPhysicsStep = 10.0f / 30.0f;

/// A character with no model, recording the impacts the movement step reports.
class CBareCharacter : public CHCharacter
{
public:
    struct SImpact
    {
        b2Body* body;
        float amount;
    };

    CBareCharacter()
    {
        collisionBox = g_CharBoxStand;
        health = 100.0f;
        AllocateQueryBuffer();
    }

    void BuildChar() override {}

    void Die() override {}

    void TakeImpactDamage(b2Body* body, float amount) override { impacts.push_back({body, amount}); }

    std::vector<SImpact> impacts;
};

/// A scratch folder with copies of the characters' content and a log; a physics world, an entity
/// manager and a step of 1/30 s, published as the game's for the lifetime of the scene.
class CActorScene
{
public:
    CActorScene()
    {
        for (const char* folder : {"anim", "textures/char"})
        {
            std::filesystem::create_directories(folder);
            std::filesystem::copy(testing_support::DataDir() / folder, folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        LogOpen();
        m_savedDelta = g_DeltaTime;
        m_savedFactor = g_InterpolationFactor;
        g_DeltaTime = kStep;
        g_PhysicsWorld = &world;
        g_B2World = world.GetB2World();
        g_EntityManager = &manager;
    }

    ~CActorScene()
    {
        manager.Clear();
        g_EntityManager = nullptr;
        g_PhysicsWorld = nullptr;
        g_B2World = nullptr;
        g_DeltaTime = m_savedDelta;
        g_InterpolationFactor = m_savedFactor;
        LogClose();
    }

    CActorScene(const CActorScene&) = delete;
    CActorScene& operator=(const CActorScene&) = delete;

    /// A polygon (metres, top-left first going right along the top, as the level's blocks stand)
    /// on a body of the given type; material 1 (concrete) unless told.
    b2Fixture* AddPolygon(std::initializer_list<b2Vec2> vertices, b2BodyType type = b2_staticBody, float density = 0.0f)
    {
        b2BodyDef def;
        def.type = type;
        b2Body* body = world.GetB2World()->CreateBody(&def);
        b2PolygonShape shape;
        const std::vector<b2Vec2> points(vertices);
        EXPECT_TRUE(SetPolygonInOrder(&shape, points.data(), static_cast<int>(points.size())));
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = density;
        fixture.friction = 0.5f;
        b2Fixture* made = body->CreateFixture(&fixture);
        made->GetUserData().pointer = 1;
        return made;
    }

    /// An axis-aligned box (metres) from (x1, y1) to (x2, y2).
    b2Fixture* AddBox(float x1, float y1, float x2, float y2, b2BodyType type = b2_staticBody, float density = 0.0f)
    {
        return AddPolygon({b2Vec2(x1, y1), b2Vec2(x2, y1), b2Vec2(x2, y2), b2Vec2(x1, y2)}, type, density);
    }

    /// One game step of the physics world.
    void StepWorld() { world.Step(kPhysicsStep, 10, 10); }

    std::string Log() const { return testing_support::ReadFileText("last_run.log"); }

    testing_support::ScopedTempDir dir;
    CPhysicsWorld world{-1000.0f, -1000.0f, 1000.0f, 1000.0f};
    CEntityManager manager;

private:
    float m_savedDelta = 0.0f;
    float m_savedFactor = 0.0f;
};
} // namespace actor_test
