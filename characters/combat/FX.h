#pragma once
// The effect interface: a short-lived visual event (sparks, a muzzle flash, blood, smoke, an
// explosion) made of one to three particle emitters. An effect is a CEntity that never enters the
// entity manager: its owner constructs it, fires bursts, updates it once per fixed step, draws it once
// per frame under the world camera, and deletes it.

#include "characters/combat/ParticleEmitter.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityParams.h"

#include <memory>
#include <string>

/// The spreads of the burst directions, as the single-precision radians the effects are tuned with.
constexpr float kFxSpread15 = 0.2617993950843811f; ///< 15 degrees
constexpr float kFxSpread55 = 0.9599310755729675f; ///< 55 degrees

/// Keys a burst reads (values are decimal text, world pixels): "x", "y" the centre; "nx", "ny" a
/// direction, used only together and not required to be a unit vector; "sz" the explosion's size
/// (150 is the size its settings are made for). A missing key keeps what the last burst set.
class CFX : public CEntity
{
public:
    /// Fires one burst after adjusting the emitter settings that the keys present control. May be
    /// called any number of times per step.
    virtual void CreateInstance(EntityParamMap& params) = 0;

protected:
    /// The key's value read as a C-locale decimal number (0 for text that is no number), or false
    /// when the key is absent; absent keys are never added to the map.
    static bool ReadParam(const EntityParamMap& params, const char* key, float& value);

    /// A colour from channels given as fractions of 255.
    static SParticleColor Color255(float r, float g, float b, float a);

    /// For the keys present: "x" spans the spawn box over x +- halfWidth, "y" over y +- halfHeight,
    /// and "nx" with "ny" aims the velocity angle within +-spread of that direction. True, with the
    /// direction, when it was aimed.
    static bool PlaceAndAim(CParticleEmitter& emitter, const EntityParamMap& params, float halfWidth, float halfHeight,
                            float spread, CVec2& direction);

    /// The range centre - spread to centre + spread (radians).
    static SParticleRange AroundAngle(float centre, float spread);
};

/// An effect of one emitter, updated and drawn as it is.
class CFXSingleEmitter : public CFX
{
public:
    void Update() override;
    void Draw() override;

    CParticleEmitter& GetEmitter() { return *m_emitter; }

protected:
    CFXSingleEmitter(const std::wstring& texturePath, uint32_t capacity);

    std::unique_ptr<CParticleEmitter> m_emitter;
};
