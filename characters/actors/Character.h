#pragma once
// The common base of the character entities ("cschar", "enemy", "player"): an animated model with a
// twelve-limb body, a kinematic collision box that the movement step carries through the physics
// world with its own gravity and two ground probes, health, facing, and the scripted and ragdoll
// flags. Lengths are metres and speeds metres per second, y down; entity parameters arrive in
// pixels (20 per metre).
//
// For the character types built on it:
// - The constructor of a type sets health and collisionBox, calls AllocateQueryBuffer, and may call
//   UpdatePhysicsMode (nothing happens while there is no model).
// - BuildChar creates `model` when it is missing and then calls UpdatePhysicsMode; the type's
//   destructor deletes the model (model.reset()) before the base destructor runs.
// - Each step the type calls MoveAndCollide, then places the body: SetFacing, SetBase, then
//   SelectAnimation, AnimChar::Update and AnimCharObject::Update.
// - Save writes the type's own fields first and then calls CHCharacter::Save; Load reads them back
//   in the same order and then calls CHCharacter::Load, which builds the model and registers the
//   character with the game map.
// - Every change of `ragdoll` is followed by UpdatePhysicsMode.
// - The level reads a character only through its own interfaces (level/map/LevelCharacters.h): the
//   player and the enemy implement them from the fields below (position, collisionBox, ragdoll,
//   health and their own fields).

#include "characters/anim/AnimCharObject.h"
#include "core/entity/Entity.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "level/map/LevelCharacters.h"
#include "level/map/SmoothValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class b2Body;
class b2Fixture;
class CCharBody;
class CSaveStream;

// The three collision boxes (g_CharBoxStand, g_CharBoxCrouch, g_CharBoxWide) stand with the level's
// view of characters, which tests them too.

/// How far the feet stand below a character's position (metres).
inline constexpr float kCharFootOffset = 1.55f;

/// A character coordinate beyond this many metres lies outside any level.
inline constexpr double kMaxCharCoordinate = 1.0e7;

/// A character's mass in the momentum exchange with dynamic bodies (kilograms).
inline constexpr float kCharMass = 62.0f;

/// Room of a character's query buffer (QueryBox), in shapes.
inline constexpr int32_t kCharQueryCapacity = 100;

/// Collision filters of the limbs: animated limbs are in their own category and meet only the
/// category that is looked for among them; ragdoll limbs meet everything but one another (category
/// 4, set by SetRagdollCollisionGroup) and category 2.
inline constexpr uint16_t kLimbCategoryAnimated = 0x2000;
inline constexpr uint16_t kLimbMaskAnimated = 0x4000;
inline constexpr uint16_t kLimbMaskRagdoll = 0xFFF9;

class CHCharacter : public CEntity
{
public:
    /// Sets the fields to their start values and finds the noise-event service ("_ssys"), which may
    /// be missing (soundEvents stays null).
    CHCharacter();
    ~CHCharacter() override;

    /// The record below, after the type's own fields: scripted, position, velocity, facing,
    /// airborne, lying, crouching, health, god mode, previous x velocity, landing speed, gravity off,
    /// ground step (target, current), move mode, action time, collision box, ragdoll, and for a
    /// ragdoll the body's limb state. Every value 4 bytes, most significant byte first; flags 0 or 1.
    void Save(CSaveStream* stream) override;

    /// Reads that record. `scripted` is read and dropped (false after a load). A record with a value
    /// that is not finite or an inverted box is refused: logged, the stream failed, the character
    /// unchanged. Otherwise BuildChar, UpdatePhysicsMode, the limb state of a ragdoll, and the
    /// character joins the running game map's entity list (nowhere when no map runs).
    void Load(CSaveStream* stream) override;

    /// Reads that record, with the limb state of a ragdoll, as Load does: false when Load would
    /// refuse it. Each character type's record check reads its own fields and calls this where its
    /// Load calls CHCharacter::Load.
    static bool CheckCharacterRecord(CSaveStream* stream);

    // --- Further operations, in this order. The five without a name are kept empty for their place.

    /// Creates `model` when it is missing (then UpdatePhysicsMode).
    virtual void BuildChar() = 0;

    /// The death reaction.
    virtual void Die() = 0;

    virtual void Reserved1(int32_t /*a*/, int32_t /*b*/) {}

    /// Set while a cutscene drives the character.
    virtual void SetScripted(bool scripted);

    virtual void Reserved2(int32_t /*a*/) {}

    virtual void Reserved3(int32_t /*a*/) {}

    virtual void Reserved4() {}

    virtual void Reserved5(int32_t /*a*/, int32_t /*b*/) {}

    /// A moving dynamic body met the character in the movement step; amount is its speed after the
    /// exchange with horizontal speed counted a tenth. Empty here. It runs inside MoveAndCollide,
    /// which still holds the physics world's query buffer: it must not query the world.
    virtual void TakeImpactDamage(b2Body* body, float amount);

    /// Subtracts amount from health. Hits arrive as "__hdata" messages instead; nothing calls it.
    virtual void TakeDamage(float amount, int32_t a, int32_t b);

    /// Applies `ragdoll` to the body: a ragdoll's limbs are freed (category 4, mask 0xFFF9, the torso's
    /// spin stopped; a lying character falls with a tenth of its launch); an animated body's limbs
    /// are frozen again in category 0x2000 with mask 0x4000 and stopped. Nothing without a model.
    virtual void UpdatePhysicsMode();

    // --- Movement (CharacterMovement.cpp) ---

    /// One movement step of g_DeltaTime seconds in `substeps` sub-steps: gravity, the box pushed out
    /// of the level's polygons, the velocity shaped by what it touched, momentum exchanged with
    /// dynamic bodies, then the feet held on the ground by two probes (not while lying).
    void MoveAndCollide();

    /// Whether the box (relative to position) fits here: pushed out of what it overlaps in up to
    /// `passes` passes, it must overlap nothing in one more. On success the resolved position is
    /// written to outPosition. A negative pass count counts as 0.
    bool TryPlaceBox(const CRect& box, int32_t passes, CVec2& outPosition);

    // --- Queries and helpers ---

    /// Frees the query buffer and allocates one of kCharQueryCapacity shapes; the constructor of
    /// each character type calls it.
    void AllocateQueryBuffer();

    /// Fills the query buffer with the shapes (at most its capacity, in the world's query order)
    /// whose bounds overlap the box centred on position with half extents halfWidth and halfHeight
    /// pixels; the count goes to queryCount.
    void QueryBox(float halfWidth, float halfHeight);

    /// Segment test from a to b (metres) over the shapes of the last QueryBox, skipping ragdoll
    /// limbs (group -2) and flesh (material 4): the smallest hit fraction, 1.0 when nothing was hit,
    /// -1.0 as soon as the segment starts inside a shape.
    float Probe(const CVec2& a, const CVec2& b) const;

    /// +1 facing right, -1 facing left.
    float GetDirSign() const { return facingRight ? 1.0f : -1.0f; }

    /// Category 0x2000 on the twelve limb shapes (mask and group kept).
    void SetLimbCategory();

    /// The collision mask of the twelve limb shapes (category and group kept).
    void SetLimbMask(uint16_t mask);

    /// Stops every limb (linear and angular velocity 0, also what a frozen limb holds).
    void ResetRagdollParts();

    /// Gives the body a new limb atlas; an empty path changes nothing.
    void SetTexture(const std::wstring& path);

    /// The parameters every placed character reads alike: "x" and "y" (pixels, into `position` in
    /// metres; see ReadCoordinateParam), "texname" (the limb atlas, expanded: kept in storedPath
    /// while there is no model, otherwise put on the body with storedPath left as it is; one longer
    /// than maxPathUnits UTF-16 units is logged and ignored, since a save must hold it), "dir"
    /// (non-zero: facing right) and "name". `owner` begins the log lines.
    void SetPlacementParams(const EntityParamMap& params, const char* owner, uint32_t maxPathUnits,
                            std::wstring& storedPath);

    /// A coordinate parameter in pixels as metres. False (logged with `owner`, metres unchanged) for
    /// a value that is not finite or lies beyond kMaxCharCoordinate metres, outside any level.
    static bool ReadCoordinateParam(const char* owner, const char* key, const std::string& text, float& metres);

    /// The body of the model, or null without one.
    CCharBody* GetBody() const;
    /// Sets or clears an animation state flag of the model; nothing without a model.
    void SetAnimState(uint32_t flag, bool on);
    bool HasAnimState(uint32_t flag) const;
    /// Parts of the body, metres and radians; without a built body the position and 0.
    CVec2 LimbPosition(int limb) const;
    float LimbAngle(int limb) const;
    CVec2 JointAnchor(int joint) const;

    // --- Fields, with their start values ---
    CVec2 previousPosition;      ///< position at the start of the last movement step
    CVec2 position;              ///< reference point; the feet stand 1.55 below it
    CVec2 velocity;              ///< m/s
    CVec2 gravity{0.0f, 40.0f};  ///< m/s^2, applied in every sub-step
    float groundFriction = 0.6f; ///< tangential damping on ground contact
    bool scripted = false;       ///< a cutscene drives the character
    bool facingRight = true;
    bool airborne = true;                       ///< no ground contact in the last movement step
    bool groundProbeHit = false;                ///< a ground probe hit within the legs in the last step
    bool wasAirborne = true;                    ///< airborne of the step before
    bool againstWall = false;                   ///< the last step met a near-vertical surface
    bool lying = false;                         ///< prone: the push-out holds it up instead of the probes
    int32_t crouching = 0;                      ///< 0 or 1, the player controller's
    CVec2 groundNormal;                         ///< of the last ground contact, pointing away from the ground
    std::array<float, 2> groundProbeFraction{}; ///< left and right probe (2.0: no hit)
    float health = 0.0f;                        ///< 100 full, at or below 0 dead; each type sets it
    bool godMode = false;                       ///< the cutscenes' god flag; saved, not consulted by damage
    float previousVelocityX = 0.0f;             ///< x velocity at the start of the last movement step
    float landingSpeed = 0.0f;                  ///< largest downward speed at a ground contact; types reset it
    bool gravityOff = false;
    CSmoothValue groundStep;                   ///< target: height between the two probe hits
    int32_t moveMode = 0;                      ///< the player controller's movement mode
    float actionTime = 0.0f;                   ///< seconds of action lock, the player controller's
    int32_t substeps = 1;                      ///< movement sub-steps per fixed step (below 1 counts as 1)
    CRect collisionBox;                        ///< relative to position; each type sets it
    std::unique_ptr<AnimCharObject> model;     ///< built by BuildChar; the type deletes it
    CEntity* soundEvents = nullptr;            ///< the first "_ssys" at construction, or null
    std::unique_ptr<b2Fixture*[]> queryBuffer; ///< QueryBox's result
    int32_t queryCapacity = 0;
    int32_t queryCount = 0;
    bool ragdoll = false; ///< the body falls freely instead of following the animation
};

/// The vertices of a polygon shape at its body's placement (metres, at most b2_maxPolygonVertices);
/// false for a shape of another kind.
bool GetWorldPolygon(const b2Fixture* shape, CVec2* out, int32_t& count);

/// Starts a one-shot animation of the model by name: on the whole body (the base layer restarts) or,
/// with upperLayer, on the overlay (a running overlay one-shot only switches animation). A name that
/// is not in the model's set, or a null model, does nothing.
void PlayCharAnim(AnimCharObject* model, const char* name, bool upperLayer);

/// The entity as a character, or null when it is none.
CHCharacter* AsCharacter(CEntity* entity);
