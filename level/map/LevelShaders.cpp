// The level effect slots and their users.
#include "level/map/LevelShaders.h"

#include "core/render/Renderer.h"
#include "core/render/Resource.h"

namespace
{
// Slot i holds the effect of level i + 1; s_users counts LoadLevelShaders calls not yet matched by
// a release.
CResource* s_slots[3] = {nullptr, nullptr, nullptr};
int s_users = 0;
} // namespace

void LoadLevelShaders()
{
    // The user is counted even without a renderer, so the matching release stays balanced; a later
    // load with a renderer fills the empty slots.
    ++s_users;
    if (!g_Renderer)
    {
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (!s_slots[i])
        {
            SEffectDesc desc;
            desc.path = kLevelShaderPaths[i];
            g_Renderer->CreateResource(desc, kResourceEffect, s_slots[i]);
        }
    }
}

void ReleaseLevelShaders()
{
    // A release without a matching load is ignored, so the count never goes below zero.
    if (s_users <= 0)
    {
        return;
    }
    if (--s_users > 0)
    {
        return;
    }
    for (CResource*& slot : s_slots)
    {
        if (slot && g_Renderer)
        {
            g_Renderer->ReleaseResource(slot);
        }
        slot = nullptr;
    }
}

bool BeginLevelShader(int level)
{
    CResource* effect = GetLevelShader(level);
    if (!effect)
    {
        if (g_Renderer)
        {
            g_Renderer->ClearEffect();
        }
        return true;
    }
    effect->EnsureLoaded(0);
    return effect->Bind(kLevelShaderModel);
}

CResource* GetLevelShader(int level)
{
    // Level 2 maps to s_slots[1]; level 0 or 4 gives null.
    return level >= 1 && level <= 3 ? s_slots[level - 1] : nullptr;
}

int GetLevelShaderUsers()
{
    return s_users;
}
