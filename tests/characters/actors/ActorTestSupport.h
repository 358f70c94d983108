#pragma once
// What the character tests share: a scratch folder holding the characters' content and a log, a
// physics world, an entity manager and the fixed step published as the game's, level polygons built
// in code, a bare character type for the movement step, script calls and save-record bytes.

#include "characters/actors/Character.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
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

/// Runs `call` as a level script's function would, with every registered function; answers how many
/// values it returned and the first of them (NaN when none is a number).
inline std::pair<int, double> RunCall(const std::string& call)
{
    CScriptEngine engine;
    const std::string code = "function Test()\n"
                             "  local results = {" +
                             call + "}\n  count = #results\n  result = results[1]\nend\n";
    EXPECT_TRUE(engine.RunText(code, L"test.lua"));
    for (const auto& [name, handler] : g_ScriptFunctions->Entries())
    {
        engine.RegisterFunction(name.c_str(), handler);
    }
    EXPECT_TRUE(engine.CallFunction("Test")) << call;
    int count = -1;
    double result = std::numeric_limits<double>::quiet_NaN();
    for (const SScriptGlobal& global : engine.CollectGlobals())
    {
        if (global.name == "count")
        {
            count = static_cast<int>(global.number);
        }
        else if (global.name == "result" && global.type == kScriptTypeNumber)
        {
            result = global.number;
        }
    }
    return {count, result};
}

/// Big-endian 32-bit values of a save record, and a float's bit pattern.
inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
}

inline void WriteU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

inline uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace actor_test
