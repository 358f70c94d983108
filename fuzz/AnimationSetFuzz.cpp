// Animation sets: the input is an ".anc" text, loaded by an animated model as a character loads its
// set, through the game's file chain: the set and the few ".anm" files it may name are served from
// memory. After each input the physics world steps once, as the game steps it every frame, so that
// the bodies made and destroyed per input leave nothing behind in it.
#include "characters/anim/AnimCharObject.h"
#include "core/app/FileSystem.h"
#include "core/physics/PhysicsWorld.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace
{
fuzz_support::CMemoryFileSource* s_files = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("animation_set");
    static CFileSystem chain;
    auto files = std::make_unique<fuzz_support::CMemoryFileSource>();
    s_files = files.get();
    const std::string stand = "2 60\n0 0 2.9 0 0 0 0 -0.2 -0.2 0 0 0 0 0 0\n30 0 3 0 0 0 0 -0.2 -0.2 0 0 0 0 0 0\n";
    const std::span<const uint8_t> standBytes(reinterpret_cast<const uint8_t*>(stand.data()), stand.size());
    s_files->Set(L"a.anm", standBytes);
    s_files->Set(L"anim/b.anm", standBytes);
    chain.AddSource(std::move(files));
    g_FileSystem = &chain;
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    static CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    g_PhysicsWorld = &world;
    g_B2World = world.GetB2World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_files->Set(L"set.anc", std::span<const uint8_t>(data, size));
    {
        const CVec2 position(0.0f, 0.0f);
        AnimCharObject model(&position, L"none.png", L"set.anc", nullptr);
        // The model holds one animation per entry the set reader gave it, and never more than a set may.
        if (model.GetAnimChar()->m_animations.size() > static_cast<size_t>(kMaxAnimationSetEntries))
        {
            std::abort();
        }
        for (uint32_t flags : {0u, ANIMSTATE_MOVING, ANIMSTATE_CROUCH | ANIMSTATE_MOVING, ANIMSTATE_HANG})
        {
            model.m_stateFlags = flags;
            model.StartAnimation(0, true, true);
            model.SelectAnimation();
            model.GetAnimChar()->Update();
            model.Update();
        }
    }
    g_PhysicsWorld->Step(0.0f, 1, 1);
    return 0;
}
