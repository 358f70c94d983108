// Revolute joints between map blocks: creation, destruction and the saved record.
#include "level/entities/RevoluteJoint.h"

#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "level/entities/ParamNumbers.h"
#include "level/map/GameMap.h"

#include <box2d/box2d.h>

#include <cmath>

REGISTER_ENTITY_TYPE(CRevoluteJoint, "joint_rev");

// The joint is null here when Box2D has already destroyed it and reported it through
// OnJointDestroyed, so only a joint that still exists is destroyed. Nothing is destroyed once the
// world is gone.
CRevoluteJoint::~CRevoluteJoint()
{
    if (joint && g_B2World)
    {
        g_B2World->DestroyJoint(joint);
    }
    joint = nullptr;
}

void CRevoluteJoint::OnJointDestroyed(b2Joint* gone)
{
    // The pointer is compared because the listener can be handed a joint other than this one; only
    // the loss of the held joint clears it.
    if (gone == joint)
    {
        joint = nullptr;
    }
}

void CRevoluteJoint::SetParams(EntityParamMap* params)
{
    for (const auto& [key, value] : *params)
    {
        // Every block message counts. Blocks 1 and 2 supply the bodies, block 3 is dropped without
        // a word, and blocks 4 and later are each logged.
        if (key == kMsgKeyBlock && params->refs.block)
        {
            ++blockCount;
            if (blockCount <= 2)
            {
                bodies.Add(params->refs.block->body);
            }
            else if (blockCount >= 4)
            {
                LogPrintf("CRevoluteJoint: too much blocks\n");
            }
        }
        else if (key == "x")
        {
            // The flag only rises on a successful parse and never falls. A failed "x" after a good
            // one keeps the earlier flag set.
            xGiven = ParseParamFloat("CRevoluteJoint", key, value, anchorX) ? 1 : xGiven;
        }
        else if (key == "y")
        {
            yGiven = ParseParamFloat("CRevoluteJoint", key, value, anchorY) ? 1 : yGiven;
        }
        else if (key == kMsgKeyEnum)
        {
            ParseParamInt("CRevoluteJoint", key, value, mapIndex);
        }
    }
    // The joint is made at most once: later messages that repeat "x", "y" or a block leave an
    // existing joint alone. It also needs both bodies to be present.
    if (!joint && xGiven && yGiven && FirstBody() && SecondBody())
    {
        b2RevoluteJointDef def;
        // The anchor goes from world pixels to metres. Box2D's Initialize derives both local
        // anchors and the reference angle from the bodies' current poses.
        def.Initialize(FirstBody(), SecondBody(), b2Vec2(anchorX * kMetresPerPixel, anchorY * kMetresPerPixel));
        CreateJoint(def);
    }
}

void CRevoluteJoint::CreateJoint(b2RevoluteJointDef& def)
{
    // Nothing is made while the world is stepping, or for a missing or shared body. The joint
    // stays null, so a later message to SetParams can try again.
    if (!g_B2World || !def.bodyA || !def.bodyB || def.bodyA == def.bodyB || g_B2World->IsLocked())
    {
        return;
    }
    // The hinge is free, and the two joined blocks do not collide with each other.
    def.enableLimit = false;
    def.enableMotor = false;
    def.collideConnected = false;
    joint = g_B2World->CreateJoint(&def);
    // Without this registration, a joint destroyed together with a body would leave a dangling
    // pointer in the entity.
    SetJointDestroyedListener(joint, this);
}

namespace
{
struct SJointRecord
{
    // 0 or 1; the remaining fields are transferred only when it is 1.
    uint32_t hasJoint = 0;
    int32_t mapIndex = 0;
    float anchor1[2] = {};
    float anchor2[2] = {};
};

void TransferJointRecord(CSaveStream* stream, SJointRecord& record)
{
    TransferU32(stream, record.hasJoint);
    // The same code reads and writes. A record without a joint is the flag alone; one with a joint
    // adds the map index and four floats.
    if (record.hasJoint == 0)
    {
        return;
    }
    TransferI32(stream, record.mapIndex);
    for (float* value : {&record.anchor1[0], &record.anchor1[1], &record.anchor2[0], &record.anchor2[1]})
    {
        TransferFloat(stream, *value);
    }
}

bool IsSoundRecord(const SJointRecord& record)
{
    // Rejects a flag above 1 and any anchor that is NaN or infinite. The zeroed anchors of a
    // record without a joint pass.
    return record.hasJoint <= 1 && std::isfinite(record.anchor1[0]) && std::isfinite(record.anchor1[1]) &&
           std::isfinite(record.anchor2[0]) && std::isfinite(record.anchor2[1]);
}
} // namespace

void CRevoluteJoint::Save(CSaveStream* stream)
{
    SJointRecord record;
    if (joint)
    {
        // The cast holds because CreateJoint is only ever given a b2RevoluteJointDef.
        const auto* revolute = static_cast<const b2RevoluteJoint*>(joint);
        record.hasJoint = 1;
        record.mapIndex = mapIndex;
        // Local anchors are in each body's own frame, in metres. They stay valid wherever the
        // bodies have moved.
        record.anchor1[0] = revolute->GetLocalAnchorA().x;
        record.anchor1[1] = revolute->GetLocalAnchorA().y;
        record.anchor2[0] = revolute->GetLocalAnchorB().x;
        record.anchor2[1] = revolute->GetLocalAnchorB().y;
    }
    TransferJointRecord(stream, record);
}

void CRevoluteJoint::Load(CSaveStream* stream)
{
    SJointRecord record;
    TransferJointRecord(stream, record);
    // A bad record fails the whole stream and leaves the entity off the map's list.
    if (stream->HasFailed() || !IsSoundRecord(record))
    {
        stream->Fail();
        return;
    }
    CGameMap* map = FindGameMap();
    if (!map)
    {
        return;
    }
    // Listed also without a joint, so that the level's unload deletes it with the rest.
    map->AddEntity(this);
    if (record.hasJoint == 0)
    {
        return;
    }
    mapIndex = record.mapIndex;
    SEntityBlockSet set;
    map->GetEntityBlocks(set, mapIndex);
    b2Body* first = set.bodies[0];
    b2Body* second = set.bodies[1];
    if (!first || !second)
    {
        return;
    }
    const b2Vec2 local1(record.anchor1[0], record.anchor1[1]);
    const b2Vec2 local2(record.anchor2[0], record.anchor2[1]);
    // The map lists a record's blocks in its own order: the pair whose anchors meet is the pair the
    // joint was made with.
    const float straight = b2Distance(first->GetWorldPoint(local1), second->GetWorldPoint(local2));
    // For example, straight 0.0 and swapped 3.2 metres keep the map's order; the reverse values
    // swap the bodies.
    const float swapped = b2Distance(second->GetWorldPoint(local1), first->GetWorldPoint(local2));
    if (swapped < straight)
    {
        std::swap(first, second);
    }
    // Refilled so that FirstBody and SecondBody match the joint's bodyA and bodyB.
    bodies.Clear();
    bodies.Add(first);
    bodies.Add(second);
    blockCount = 2;
    b2RevoluteJointDef def;
    def.bodyA = first;
    def.bodyB = second;
    def.localAnchorA = local1;
    def.localAnchorB = local2;
    // The reference angle comes from the loaded angles, so the hinge rests at the pose it has now.
    // For example, first 0.5 rad and second 1.2 rad give 0.7.
    def.referenceAngle = second->GetAngle() - first->GetAngle();
    CreateJoint(def);
}

bool CRevoluteJoint::CheckSavedRecord(CSaveStream* stream)
{
    SJointRecord record;
    TransferJointRecord(stream, record);
    if (stream->HasFailed() || !IsSoundRecord(record))
    {
        return false;
    }
    // A joint is made again between the first two blocks of its map entity.
    if (record.hasJoint == 1)
    {
        // Notes the map position and block slots 0 and 1, the two slots Load reads from
        // set.bodies.
        NoteSavedMapPosition(record.mapIndex);
        NoteSavedHeldBlock(0);
        NoteSavedHeldBlock(1);
    }
    return true;
}
