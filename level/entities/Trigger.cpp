// The four trigger kinds, their firing, messages and saved records.
#include "level/entities/Trigger.h"

#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "level/entities/ParamNumbers.h"
#include "level/entities/ScriptCall.h"
#include "level/map/GameMap.h"
#include "level/map/LevelCharacters.h"

#include <box2d/box2d.h>

#include <cstring>

REGISTER_ENTITY_TYPE(CTrigger, "trigger");
REGISTER_ENTITY_TYPE(CTriggerOnce, "trigger_once");
REGISTER_ENTITY_TYPE(CTriggerScript, "trigger_scr");
REGISTER_ENTITY_TYPE(CTriggerScriptOnce, "trigger_scr_once");

void TransferAreaRecord(CSaveStream* stream, int32_t& mapIndex, std::string& target)
{
    // Zeroed so that a short target leaves the rest of the saved field empty.
    char field[32] = {};
    if (stream->IsSaving())
    {
        // When saving, the target is copied into the field before the transfer. When loading, the
        // field becomes the target after it.
        CopyName32(field, target);
    }
    TransferI32(stream, mapIndex);
    TransferName32(stream, field);
    if (stream->IsLoading())
    {
        target = field;
    }
}

namespace
{
// The flag is read after the area record, the same order CTriggerOnce::Save writes them in. A flag
// above 1 is rejected.
bool CheckAreaRecord(CSaveStream* stream, bool hasFiredFlag)
{
    int32_t mapIndex = 0;
    std::string target;
    TransferAreaRecord(stream, mapIndex, target);
    uint32_t fired = 0;
    if (hasFiredFlag)
    {
        TransferU32(stream, fired);
    }
    if (stream->HasFailed() || fired > 1)
    {
        return false;
    }
    NoteSavedMapPosition(mapIndex);
    NoteSavedMapParameter("target", target, kMaxTargetLength, false);
    return true;
}
} // namespace

void MakeAreaBlock(b2Body* body)
{
    // Only the first shape changes; a body without shapes is left untouched.
    b2Fixture* fixture = body ? body->GetFixtureList() : nullptr;
    if (!fixture)
    {
        return;
    }
    if (g_PhysicsWorld)
    {
        g_PhysicsWorld->SetShapeSensor(fixture, true);
    }
    else
    {
        fixture->SetSensor(true);
    }
    b2Filter filter = fixture->GetFilterData();
    // A negative group index means shapes in the group never collide with one another in Box2D.
    filter.groupIndex = kLimbGroup;
    SetShapeFilter(fixture, filter);
}

bool AreaOverlaps(const CBlockBodies& blocks, const CRect& box)
{
    for (int32_t i = 0; i < blocks.Count(); ++i)
    {
        // Returns at the first overlapping block, so a trigger fires at most once per step,
        // however many of its blocks the player covers.
        if (BoxOverlapsBlock(box, blocks.At(i)))
        {
            return true;
        }
    }
    return false;
}

void TakeAreaBlocksFromMap(CEntity* entity, int32_t mapIndex, CBlockBodies& blocks)
{
    // Cleared first, even when there is no map.
    blocks.Clear();
    CGameMap* map = FindGameMap();
    if (!map)
    {
        return;
    }
    SEntityBlockSet set;
    map->GetEntityBlocks(set, mapIndex);
    // The shapes come back from the map's own record already as sensors.
    for (b2Body* body : set.bodies)
    {
        // Stops at the first null body or once seven are held; any later bodies are dropped.
        if (!body || !blocks.Add(body, kMaxAreaBlocks))
        {
            break;
        }
    }
    // The entity is listed even with no blocks taken.
    map->AddEntity(entity);
}

std::string AreaTarget(const char* owner, const std::string& value)
{
    if (value.size() <= kMaxTargetLength)
    {
        return value;
    }
    // For example, a 40-character target keeps its first 31 characters; "%.31s" prints exactly
    // those.
    LogPrintf("%s: target \"%s\" is longer than %d characters; \"%.31s\" is used\n", owner, value.c_str(),
              static_cast<int>(kMaxTargetLength), value.c_str());
    return value.substr(0, kMaxTargetLength);
}

CTrigger::CTrigger()
{
    m_updateOrder = 0;
    m_drawOrder = 0;
}

void CTrigger::Update()
{
    CRect box;
    // Without a player, no trigger fires in this step.
    if (!PreparePlayerShape(box))
    {
        return;
    }
    if (AreaOverlaps(blocks, box))
    {
        Fire();
    }
}

bool CTrigger::PreparePlayerShape(CRect& box)
{
    const ILevelPlayer* player = FindLevelPlayer();
    if (!player)
    {
        return false;
    }
    const CVec2 at = player->GetPhysicsPosition();
    const CRect own = player->IsRagdoll() ? g_CharBoxCrouch : player->GetCollisionBox();
    // The box is the position plus the box's offsets. For example, at (10, 5) with (-0.3, -0.9,
    // 0.3, 0.9) it gives (9.7, 4.1, 10.3, 5.9).
    box = CRect(at.x + own.x1, at.y + own.y1, at.x + own.x2, at.y + own.y2);
    return true;
}

void CTrigger::SetParams(EntityParamMap* params)
{
    for (const auto& [key, value] : *params)
    {
        if (key == "name")
        {
            SetName(value.c_str());
        }
        else if (key == "target")
        {
            target = AreaTarget("TRIGGER", value);
        }
        else if (key == kMsgKeyEnum)
        {
            ParseParamInt("TRIGGER", key, value, mapIndex);
        }
        else if (key == kMsgKeyBlock && params->refs.block)
        {
            b2Body* body = params->refs.block->body;
            // Add refuses an eighth block; only the blocks that were kept become sensors.
            if (blocks.Add(body, kMaxAreaBlocks))
            {
                MakeAreaBlock(body);
            }
        }
        else if (key == kMsgKeyTrigger)
        {
            // Re-arms the once kinds; the plain kinds ignore it.
            Reset();
        }
    }
}

void CTrigger::SendToTarget()
{
    // An empty target names nothing (every unnamed entity would match it).
    CEntity* receiver = g_EntityManager && !target.empty() ? g_EntityManager->FindByName(target.c_str()) : nullptr;
    if (receiver)
    {
        EntityParamMap message;
        message.emplace(kMsgKeyTrigger, "1");
        receiver->SetParams(&message);
    }
}

void CTrigger::Fire()
{
    // With no overlap memory, the target gets a message in every step the player overlaps.
    SendToTarget();
}

void CTrigger::Save(CSaveStream* stream)
{
    TransferAreaRecord(stream, mapIndex, target);
}

void CTrigger::Load(CSaveStream* stream)
{
    TransferAreaRecord(stream, mapIndex, target);
    TakeBlocksFromMap();
}

void CTrigger::TakeBlocksFromMap()
{
    TakeAreaBlocksFromMap(this, mapIndex, blocks);
}

bool CTrigger::CheckSavedRecord(CSaveStream* stream)
{
    return CheckAreaRecord(stream, false);
}

void CTriggerOnce::Save(CSaveStream* stream)
{
    CTrigger::Save(stream);
    // The flag follows the base record, which is what CheckAreaRecord expects with hasFiredFlag
    // true.
    uint32_t flag = fired ? 1u : 0u;
    TransferU32(stream, flag);
}

void CTriggerOnce::Load(CSaveStream* stream)
{
    // The record is read here rather than through CTrigger::Load, because that would take the
    // blocks before the flag has been read.
    TransferAreaRecord(stream, mapIndex, target);
    uint32_t flag = 0;
    TransferU32(stream, flag);
    // Any nonzero value counts as fired.
    fired = flag != 0 ? 1 : 0;
    TakeBlocksFromMap();
}

void CTriggerOnce::Fire()
{
    if (!fired)
    {
        SendToTarget();
        fired = 1;
    }
}

bool CTriggerOnce::CheckSavedRecord(CSaveStream* stream)
{
    return CheckAreaRecord(stream, true);
}

void CTriggerScript::Fire()
{
    // Calls the script every step the player overlaps.
    CallLevelScriptFunction(target);
}

bool CTriggerScript::CheckSavedRecord(CSaveStream* stream)
{
    return CheckAreaRecord(stream, false);
}

void CTriggerScriptOnce::Fire()
{
    if (!fired)
    {
        CallLevelScriptFunction(target);
        // Counted as fired even when no level script took the call.
        fired = 1;
    }
}

bool CTriggerScriptOnce::CheckSavedRecord(CSaveStream* stream)
{
    return CheckAreaRecord(stream, true);
}
