// The hit-material store "_mstor".
#include "characters/combat/MaterialStore.h"

#include "characters/combat/FXBloodSplat.h"
#include "characters/combat/FXBulletHit.h"
#include "characters/combat/SoundEvents.h"
#include "core/app/FloatText.h"
#include "core/entity/EntityManager.h"

// Registers the store under "_mstor".
REGISTER_ENTITY_TYPE(CMaterialStore, "_mstor");

CMaterialStore::CMaterialStore()
{
    // Fixes where the store comes in the update and draw ordering of entities.
    m_updateOrder = 0;
    m_drawOrder = 1000;
    // Caches the current "_ssys" entity right away, or null if there is none yet.
    FindSoundEvents();
    RegisterDefaultEffects();
}

CMaterialStore::~CMaterialStore() = default;

void CMaterialStore::RegisterDefaultEffects()
{
    // Cleared first, so calling this again replaces the rows instead of adding them twice.
    entries.clear();
    // Concrete, metal and wood share one spark row: noise radius 190 pixels for 0.25 s.
    entries.push_back(SHitEffectEntry{std::make_unique<CFXBulletHit>(), 190.0f, 0.25f,
                                      kMaterialConcrete | kMaterialMetal | kMaterialWood});
    // Flesh alone gets the blood row, whose noise is heard within 120 pixels for 0.25 s.
    entries.push_back(SHitEffectEntry{std::make_unique<CFXBloodSplat>(), 120.0f, 0.25f, kMaterialFlesh});
}

CSoundEvents* CMaterialStore::FindSoundEvents()
{
    soundEvents = g_EntityManager ? static_cast<CSoundEvents*>(g_EntityManager->FindByType("_ssys")) : nullptr;
    return soundEvents;
}

void CMaterialStore::Update()
{
    for (SHitEffectEntry& entry : entries)
    {
        entry.effect->Update();
    }
}

void CMaterialStore::Draw()
{
    for (SHitEffectEntry& entry : entries)
    {
        entry.effect->Draw();
    }
}

bool CMaterialStore::SpawnHitEffect(uint32_t material, const CVec2& point, const CVec2& normal)
{
    for (SHitEffectEntry& entry : entries)
    {
        // The row matches if it shares any bit with the material. Because the first match returns,
        // a mask such as metal | flesh (6) only ever gets sparks.
        if ((entry.materialMask & material) == 0)
        {
            continue;
        }
        EntityParamMap params;
        params["x"] = FloatToString(point.x);
        params["y"] = FloatToString(point.y);
        // The unit normal is scaled by 50 and passed as the burst's nx and ny.
        params["nx"] = FloatToString(normal.x * 50.0f);
        params["ny"] = FloatToString(normal.y * 50.0f);
        params["sz"] = FloatToString(8.0f);
        entry.effect->CreateInstance(params);
        // Looked up again: the store must not keep a pointer to a store of noises that is gone.
        if (FindSoundEvents())
        {
            soundEvents->Emit(kNoiseBulletImpact, point.x, point.y, entry.noiseRadius, entry.noiseTime);
        }
        return true;
    }
    // Reached for material 0 and for any bits that no row serves; no effect and no noise are made.
    return false;
}
