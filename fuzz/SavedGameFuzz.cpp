// Saved games: the input is the uncompressed content of a saved game, loaded with the entity manager
// from memory as the game loads it once it has read the file, every entity type of the game
// registered, with a physics world and a small level on disk (its compiled map and level script) for
// the game map's and the level script's records to name. A set that loads saves and loads again to the same entities;
// it then runs one update, draw and overlay pass and is cleared. The file around the content (gzip, temp-and-rename) is
// covered by the tests.
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/physics/PhysicsWorld.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<CEntityManager> s_manager;
std::unique_ptr<CPhysicsWorld> s_physics;

// What the manager itself stores of every entity, in creation order.
std::vector<std::string> Headers()
{
    std::vector<std::string> headers;
    for (const CEntity* entity : s_manager->GetEntities())
    {
        std::string header(entity->m_type ? entity->m_type->m_name : "?");
        header += '/';
        header.append(entity->m_name, strnlen(entity->m_name, sizeof entity->m_name));
        header += '/' + std::to_string(entity->m_updateOrder) + '/' + std::to_string(entity->m_drawOrder) + '/' +
                  std::to_string(entity->m_updateEnabled) + std::to_string(entity->m_drawEnabled) +
                  std::to_string(entity->m_removePending);
        headers.push_back(std::move(header));
    }
    return headers;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("saved_game");
    fuzz_support::WriteFuzzLevel();
    s_physics = std::make_unique<CPhysicsWorld>(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    g_PhysicsWorld = s_physics.get();
    g_B2World = s_physics->GetB2World();
    s_manager = std::make_unique<CEntityManager>();
    g_EntityManager = s_manager.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_manager->LoadStateFromMemory(std::span<const uint8_t>(data, size), L"fuzz"))
    {
        // A set that loaded saves and loads again to the same entities.
        const std::vector<std::string> loaded = Headers();
        std::vector<uint8_t> saved;
        if (!s_manager->SaveStateToMemory(saved) || !s_manager->LoadStateFromMemory(saved, L"again") ||
            Headers() != loaded)
        {
            std::abort();
        }
        s_manager->Update();
        s_manager->Draw();
        s_manager->DrawOverlay();
    }
    s_manager->Clear();
    // The game steps the physics world every frame; without it, Box2D keeps every body made and
    // destroyed by the loads in its list of moved bodies, and each input would cost more than the last.
    s_physics->Step(0.0f, 1, 1);
    return 0;
}
