// Animation sets: the input is an ".anc" text, loaded by an animated model as a character loads its
// set (the ".anm" files it names are read from the scratch folder, where a few exist).
#include "characters/anim/AnimCharObject.h"
#include "core/physics/PhysicsWorld.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::EnterScratchFolder("animation_set");
    const std::string stand = "2 60\n0 0 2.9 0 0 0 0 -0.2 -0.2 0 0 0 0 0 0\n30 0 3 0 0 0 0 -0.2 -0.2 0 0 0 0 0 0\n";
    fuzz_support::WriteFile("a.anm", reinterpret_cast<const uint8_t*>(stand.data()), stand.size());
    fuzz_support::WriteFile("anim/b.anm", reinterpret_cast<const uint8_t*>(stand.data()), stand.size());
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    static CPhysicsWorld world(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
    g_PhysicsWorld = &world;
    g_B2World = world.GetB2World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SAnimationSetEntry> entries;
    ParseAnimationSet(std::string_view(reinterpret_cast<const char*>(data), size), entries);
    if (entries.size() > static_cast<size_t>(kMaxAnimationSetEntries))
    {
        std::abort();
    }
    fuzz_support::WriteFile("set.anc", data, size);
    const CVec2 position(0.0f, 0.0f);
    AnimCharObject model(&position, L"none.png", L"set.anc", nullptr);
    for (uint32_t flags : {0u, ANIMSTATE_MOVING, ANIMSTATE_CROUCH | ANIMSTATE_MOVING, ANIMSTATE_HANG})
    {
        model.m_stateFlags = flags;
        model.StartAnimation(0, true, true);
        model.SelectAnimation();
        model.GetAnimChar()->Update();
        model.Update();
    }
    return 0;
}
