// The player's list of things to use and weapons to pick up.

#include "characters/actors/Player.h"
#include "characters/actors/PlayerActions.h"
#include "core/entity/EntityManager.h"

#include <algorithm>

namespace
{
using namespace player_actions;
} // namespace

void CHPlayer::GatherInteractions()
{
    interactions.clear();
}

void CHPlayer::UpdateInteractionMenu()
{
    if (specialState != kPlayerStateNone || interactions.empty())
    {
        return;
    }
    if (Pressed(g_ActInteract) && interactionIndex == -1)
    {
        interactionIndex = 1;
    }
}

void CHPlayer::DrawInteractionMenu() {}

CEntity* CHPlayer::FindLiveTarget() const
{
    if (!interactionTarget || !g_EntityManager)
    {
        return nullptr;
    }
    SEntityFindCursor find;
    for (CEntity* entity = g_EntityManager->FindNextByType(interactionTargetType.c_str(), &find); entity;
         entity = g_EntityManager->FindNextByType(interactionTargetType.c_str(), &find))
    {
        if (entity == interactionTarget)
        {
            return entity;
        }
    }
    return nullptr;
}
