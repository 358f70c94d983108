// Rigid bodies: the body made dynamic and asleep, the saved record and "body_set_velocity".
#include "level/entities/RigidBody.h"

#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "level/entities/ParamNumbers.h"
#include "level/map/GameMap.h"

#include <cmath>

REGISTER_ENTITY_TYPE(CRigidBody, "rigid_body");

namespace
{
void MakeDynamicAndSleep(b2Body* body)
{
    // The density is set on every shape before SetMassFromShapes, so the mass follows density 4
    // times each shape's area.
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        fixture->SetDensity(kRigidBodyDensity);
    }
    SetMassFromShapes(body);
    // Asleep, the body stays still until something wakes it.
    body->SetAwake(false);
}
} // namespace

void CRigidBody::SetParams(EntityParamMap* params)
{
    for (const auto& [key, value] : *params)
    {
        if (key == kMsgKeyBlock && params->refs.block)
        {
            b2Body* block = params->refs.block->body;
            if (block)
            {
                MakeDynamicAndSleep(block);
            }
            // A later block replaces the remembered body. A block message whose body is null still
            // drops the earlier one.
            body.Clear();
            body.Add(block);
        }
        else if (key == kMsgKeyEnum)
        {
            ParseParamInt("RIGID_BODY", key, value, mapIndex);
        }
        else if (key == "name")
        {
            SetName(value.c_str());
        }
    }
}

void CRigidBody::Save(CSaveStream* stream)
{
    TransferI32(stream, mapIndex);
}

void CRigidBody::Load(CSaveStream* stream)
{
    TransferI32(stream, mapIndex);
    body.Clear();
    CGameMap* map = FindGameMap();
    if (!map)
    {
        return;
    }
    SEntityBlockSet set;
    map->GetEntityBlocks(set, mapIndex);
    // Searches backwards, so the last block that has a body is taken. That is the same block
    // SetParams remembered last.
    for (auto it = set.bodies.rbegin(); it != set.bodies.rend(); ++it)
    {
        if (*it)
        {
            body.Add(*it);
            break;
        }
    }
    // The entity is listed even without a body, so the map's unload still deletes it.
    map->AddEntity(this);
}

bool CRigidBody::CheckSavedRecord(CSaveStream* stream)
{
    int32_t mapIndex = 0;
    TransferI32(stream, mapIndex);
    if (stream->HasFailed())
    {
        return false;
    }
    NoteSavedMapPosition(mapIndex);
    return true;
}

bool SetRigidBodyVelocity(b2Body* body, float vx, float vy)
{
    if (!body || !std::isfinite(vx) || !std::isfinite(vy))
    {
        return false;
    }
    // Woken first because MakeDynamicAndSleep left the body asleep.
    body->SetAwake(true);
    if (g_PhysicsWorld)
    {
        // When there is a physics world, the velocity goes through it. Otherwise it is set
        // directly, with its speed capped by CapBodySpeed.
        g_PhysicsWorld->SetBodyLinearVelocity(body, b2Vec2(vx, vy));
    }
    else
    {
        body->SetLinearVelocity(CapBodySpeed(b2Vec2(vx, vy)));
    }
    return true;
}

namespace
{
// body_set_velocity(name, vx, vy)
int ScriptBodySetVelocity(lua_State* state)
{
    const char* name = ScriptArgText(state, 1);
    const auto vx = static_cast<float>(ScriptArgNumber(state, 2));
    const auto vy = static_cast<float>(ScriptArgNumber(state, 3));
    // The name is null when argument 1 is not text.
    CEntity* entity = name && g_EntityManager ? g_EntityManager->FindByName(name) : nullptr;
    if (!entity)
    {
        LogPrintf(" body_set_velocity: entity not found\n");
        return 0;
    }
    auto* rigid = dynamic_cast<CRigidBody*>(entity);
    if (!rigid)
    {
        LogPrintf(" body_set_velocity: \"%s\" is not a rigid body\n", name);
        return 0;
    }
    // Only a non-finite velocity is logged; a null body fails silently.
    if (!SetRigidBodyVelocity(rigid->GetBody(), vx, vy) && !(std::isfinite(vx) && std::isfinite(vy)))
    {
        LogPrintf(" body_set_velocity: velocity of \"%s\" is not finite\n", name);
    }
    // Returns no values to Lua in every case.
    return 0;
}

const SScriptFunctionRegistration s_bodySetVelocity("body_set_velocity", &ScriptBodySetVelocity);
} // namespace
