#pragma once
// "_mstor": turns a bullet hit on a surface into what the player sees and the enemies hear. One effect
// per group of materials (sparks for hard surfaces, blood for flesh): the row of the surface's
// material starts a burst at the hit point and records a kind-3 noise there. The store owns, updates
// and draws its effects.

#include "characters/combat/FX.h"
#include "core/entity/EntityType.h"
#include "geometry/Vec2.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Bullet materials: a shape's user value is a mask of these (0: invisible to bullets).
constexpr uint32_t kMaterialConcrete = 1;
constexpr uint32_t kMaterialMetal = 2;
constexpr uint32_t kMaterialFlesh = 4;
constexpr uint32_t kMaterialWood = 8;

/// One row of the store.
struct SHitEffectEntry
{
    std::unique_ptr<CFX> effect; ///< whose bursts the row starts
    float noiseRadius;           ///< pixels
    float noiseTime;             ///< seconds
    uint32_t materialMask;       ///< the materials the row serves
};

class CSoundEvents;

class CMaterialStore : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CMaterialStore();
    ~CMaterialStore() override;

    void Update() override;
    void Draw() override;

    /// Starts the effect of the first row that serves the material at point (pixels), aimed along
    /// normal (unit, out of the surface), and records its noise. False when no row serves it.
    bool SpawnHitEffect(uint32_t material, const CVec2& point, const CVec2& normal);

    /// The two rows: bullet hit for concrete, metal and wood; blood for flesh.
    void RegisterDefaultEffects();

    const std::vector<SHitEffectEntry>& GetEntries() const { return entries; }

    /// The first "_ssys" entity, looked up again (it may have been replaced since the last time).
    CSoundEvents* FindSoundEvents();

    /// Where hit noises go: the first "_ssys" entity at the last look-up.
    CSoundEvents* soundEvents = nullptr;
    std::vector<SHitEffectEntry> entries;
};
