// Ladders: filter changes on their blocks, then the entity removes itself.
#include "level/entities/Ladder.h"

#include "core/physics/PhysicsWorld.h"
#include "level/map/GameMap.h"

#include <box2d/box2d.h>

REGISTER_ENTITY_TYPE(CLadder, "ladder");

void CLadder::SetParams(EntityParamMap* params)
{
    if (!params->refs.block || params->find(kMsgKeyBlock) == params->end())
    {
        return;
    }
    const SGameMapBlockInfo& block = *params->refs.block;
    if (b2Fixture* fixture = block.body ? block.body->GetFixtureList() : nullptr)
    {
        b2Filter filter = fixture->GetFilterData();
        filter.categoryBits = kLadderCategory;
        filter.maskBits &= 0xFFFE;
        SetShapeFilter(fixture, filter);
    }
    map = block.map;
}

void CLadder::Update()
{
    // The map it came from, while that map runs; a ladder without blocks leaves the list when the
    // manager deletes it.
    if (map && map == FindGameMap())
    {
        map->RemoveEntity(this);
    }
    m_removePending = true;
}
