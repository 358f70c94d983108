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
#include "platform/MessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace
{
std::unique_ptr<CEntityManager> s_manager;
std::unique_ptr<CPhysicsWorld> s_physics;

// What the manager itself stores of one entity: its type, name, orders and flags.
struct SHeader
{
    const CEntityType* type;
    std::string_view name;
    int32_t updateOrder;
    int32_t drawOrder;
    bool updateEnabled;
    bool drawEnabled;
    bool removePending;

    bool operator==(const SHeader&) const = default; // names compared as text
};

// The headers of every entity, in creation order, with the names they view: the entities themselves
// are gone once the set is loaded again.
struct SHeaders
{
    std::vector<SHeader> headers;
    std::string names;
};

void ReadHeaders(SHeaders& out)
{
    out.headers.clear();
    out.names.clear();
    for (const CEntity* entity : s_manager->GetEntities())
    {
        out.names.append(entity->m_name, strnlen(entity->m_name, sizeof entity->m_name));
    }
    size_t offset = 0;
    for (const CEntity* entity : s_manager->GetEntities())
    {
        const size_t length = strnlen(entity->m_name, sizeof entity->m_name);
        out.headers.push_back(SHeader{entity->m_type, std::string_view(out.names).substr(offset, length),
                                      entity->m_updateOrder, entity->m_drawOrder, entity->m_updateEnabled,
                                      entity->m_drawEnabled, entity->m_removePending});
        offset += length;
    }
}
} // namespace

// Each input makes and frees hundreds of blocks (entities, their bodies and effects). By default
// AddressSanitizer's allocator hands freed pages back to the system every few seconds, and the next
// inputs fault them in again; keeping them costs no checking. (Options in ASAN_OPTIONS still apply.)
extern "C" const char* __asan_default_options()
{
    return "allocator_release_to_os_interval_ms=-1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("saved_game");
    // Boxes answer as they do without a display, without printing each one to the run's output.
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest& request)
                            { return request.buttons == plat::MessageButtons::Ok ? plat::MessageAnswer::Ok
                                                                                 : plat::MessageAnswer::Cancel; });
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
    // Kept from input to input, so their storage is reused.
    static SHeaders loaded;
    static SHeaders again;
    static std::vector<uint8_t> saved;
    if (s_manager->LoadStateFromMemory(std::span<const uint8_t>(data, size), L"fuzz"))
    {
        // A set that loaded saves and loads again to the same entities.
        ReadHeaders(loaded);
        if (!s_manager->SaveStateToMemory(saved) || !s_manager->LoadStateFromMemory(saved, L"again"))
        {
            std::abort();
        }
        ReadHeaders(again);
        if (again.headers != loaded.headers)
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
