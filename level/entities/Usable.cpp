// Usable areas: their blocks, the player's overlap question, the script call and the saved record.
#include "level/entities/Usable.h"

#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "level/entities/ParamNumbers.h"
#include "level/entities/ScriptCall.h"
#include "level/entities/Trigger.h"
#include "level/map/GameMap.h"

REGISTER_ENTITY_TYPE(CUsable, "usable");

CUsable::CUsable()
{
    m_updateOrder = 0;
    m_drawOrder = 0;
}

CUsable::~CUsable()
{
    // Clears only the bodies whose user data still points at this area; a body claimed by
    // something else is left alone.
    for (int32_t i = 0; i < blocks.Count(); ++i)
    {
        b2Body* body = blocks.At(i);
        if (body && GetBodyUserData(body) == this)
        {
            SetBodyUserData(body, nullptr);
        }
    }
}

void CUsable::ClaimBody(b2Body* body)
{
    if (body)
    {
        SetBodyUserData(body, this);
    }
}

void CUsable::SetParams(EntityParamMap* params)
{
    for (const auto& [key, value] : *params)
    {
        if (key == "name")
        {
            SetName(value.c_str());
        }
        else if (key == "target")
        {
            target = AreaTarget("USABLE", value);
        }
        else if (key == "aname")
        {
            actionName = value;
        }
        else if (key == kMsgKeyEnum)
        {
            ParseParamInt("USABLE", key, value, mapIndex);
        }
        else if (key == kMsgKeyBlock && params->refs.block)
        {
            b2Body* body = params->refs.block->body;
            // Same limit of seven as triggers. Only kept bodies become sensors and have their user
            // data pointed at this area.
            if (blocks.Add(body, kMaxAreaBlocks))
            {
                MakeAreaBlock(body);
                ClaimBody(body);
            }
        }
    }
}

bool CUsable::CanUse(const CRect& box) const
{
    return AreaOverlaps(blocks, box);
}

void CUsable::Use()
{
    CallLevelScriptFunction(target);
}

void CUsable::Save(CSaveStream* stream)
{
    TransferAreaRecord(stream, mapIndex, target);
    TransferString(stream, actionName);
}

void CUsable::Load(CSaveStream* stream)
{
    TransferAreaRecord(stream, mapIndex, target);
    TransferString(stream, actionName);
    // On a failed read the area keeps no blocks and is not listed with the map.
    if (stream->HasFailed())
    {
        blocks.Clear();
        return;
    }
    // The bodies come from the map's own record, so each one's user data must be pointed at this
    // area again.
    TakeAreaBlocksFromMap(this, mapIndex, blocks);
    for (int32_t i = 0; i < blocks.Count(); ++i)
    {
        ClaimBody(blocks.At(i));
    }
}

bool CUsable::CheckSavedRecord(CSaveStream* stream)
{
    int32_t mapIndex = 0;
    std::string target;
    TransferAreaRecord(stream, mapIndex, target);
    std::string actionName;
    // The action name is read only to move past it in the stream.
    TransferString(stream, actionName);
    if (stream->HasFailed())
    {
        return false;
    }
    NoteSavedMapPosition(mapIndex);
    NoteSavedMapParameter("target", target, kMaxTargetLength, false);
    return true;
}
