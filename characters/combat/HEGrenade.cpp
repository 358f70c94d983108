// The high-explosive grenade.
#include "characters/combat/HEGrenade.h"

#include "core/entity/EntityManager.h"
#include "core/render/Renderer.h"

CHEGrenade::CHEGrenade()
{
    if (g_Renderer)
    {
        // This is the same in-hand texture that the thrown grenade_exp entity loads.
        g_Renderer->LoadTexture(L"textures/weapons/grenade.png", texture);
    }
}

CEntity* CHEGrenade::SpawnProjectile()
{
    // This returns null without an entity manager and passes on whatever Create answers, which may
    // also be null.
    return g_EntityManager ? g_EntityManager->Create("grenade_exp", nullptr) : nullptr;
}
