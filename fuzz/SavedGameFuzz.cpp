// Saved games: the input is the uncompressed content of a saved game; it is stored gzip-compressed as
// the game stores it and loaded with the entity manager, every entity type of the game registered.
// The loaded set then runs one update, draw and overlay pass and is cleared.
#include "core/entity/EntityManager.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GzFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<CEntityManager> s_manager;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("saved_game");
    s_manager = std::make_unique<CEntityManager>();
    g_EntityManager = s_manager.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        plat::CGzFile file;
        if (!file.Open(L"profile/fuzz.gsf", "wb") && !(fuzz_support::WriteFile("profile/.keep", data, 0),
                                                        file.Open(L"profile/fuzz.gsf", "wb")))
        {
            std::abort();
        }
        if (!file.Write(data, size) || !file.Close())
        {
            std::abort();
        }
    }
    if (s_manager->LoadState(L"profile/fuzz.gsf"))
    {
        s_manager->Update();
        s_manager->Draw();
        s_manager->DrawOverlay();
    }
    s_manager->Clear();
    return 0;
}
