// Finding the characters' level interfaces on entities.
#include "level/map/LevelCharacters.h"

#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"

ILevelPlayer* AsLevelPlayer(CEntity* entity)
{
    // The cross-cast through dynamic_cast succeeds only when the entity's concrete class also
    // derives from ILevelPlayer; a null entity gives null.
    return dynamic_cast<ILevelPlayer*>(entity);
}

ILevelEnemy* AsLevelEnemy(CEntity* entity)
{
    return dynamic_cast<ILevelEnemy*>(entity);
}

ILevelPlayer* FindLevelPlayer()
{
    // Without an entity manager, or when FindByType's entity lacks the player interface, the
    // answer is null.
    return g_EntityManager ? AsLevelPlayer(g_EntityManager->FindByType("player")) : nullptr;
}

CVec2 InterpolatedDrawPosition(const ILevelPlayer& player)
{
    return LerpVec2(g_InterpolationFactor, player.GetPreviousDrawPosition(), player.GetDrawPosition());
}
