#pragma once
// "cschar": a character without AI or weapon, the figure cutscenes move, animate and make speak, and
// a bystander a level can place. It uses the enemies' animation set with the civilian limb atlas,
// falls under its own gravity, turns with its facing, goes ragdoll and back through the cutscenes
// and "he_set_health", and takes no damage (hits are ignored; the bullet flies on).

#include "characters/actors/Character.h"
#include "core/entity/EntityType.h"

#include <string>

/// The civilian limb atlas and the animation set of "cschar".
inline constexpr const wchar_t* kCsCharDefaultTexture = L"textures/char/civ_default_tex.png";
inline constexpr const wchar_t* kCsCharAnimationSet = L"anim/enemy.anc";

/// Longest limb-atlas path a saved "cschar" may hold, in UTF-16 units.
inline constexpr uint32_t kCsCharMaxSavedPath = 1024;

/// The light a "cschar" is drawn with when no level runs: the texture's own colours.
inline constexpr uint32_t kCsCharNeutralLight = 0xFF7F7F7Fu;

class CHCsChar : public CHCharacter
{
public:
    DECLARE_ENTITY_TYPE();

    /// Update order -100, draw order 1, the crouching box, health 100; no model until it is needed.
    CHCsChar();
    ~CHCsChar() override;

    /// Creates the model if needed, moves, shows the neutral face unless scripted, turns the body,
    /// sets its base and runs the animation step.
    void Update() override;

    /// The body lit by the level's light at the position (neutral without a level).
    void Draw() override;

    void Precache() override;

    /// "x", "y" (pixels), "texname" (an atlas path, expanded as text), "dir" (integer, 0 faces
    /// left), "name". A key that is absent changes nothing; every other key, "__hdata" included, is
    /// ignored.
    void SetParams(EntityParamMap* params) override;

    /// The limb-atlas path (a 32-bit length and UTF-16 units), then the character record.
    void Save(CSaveStream* stream) override;

    void Load(CSaveStream* stream) override;
    /// Reads a saved record as Load does; false when Load would refuse it.
    static bool CheckSavedRecord(CSaveStream* stream);

    void BuildChar() override;

    /// A "cschar" does not die.
    void Die() override {}

    std::wstring texturePath = kCsCharDefaultTexture; ///< the atlas the model is built with
};
