#pragma once
// "player": the character the user controls. On the character base it adds the controller that
// turns the player actions into running, crouching, diving, jumping, rolling, hanging, climbing and
// ladders; five weapon slots with aiming and a close-range strike; the list of things to use and
// weapons to pick up; the camera; the slow motion of the game clock; and the HUD.
//
// Lengths are metres and speeds metres per second unless pixels are said (20 per metre); y grows
// downward; angles are radians. The level reads the player through its level interface only.

#include "characters/actors/Character.h"
#include "characters/combat/WeaponSlots.h"
#include "core/entity/EntityType.h"
#include "core/physics/FixtureListener.h"
#include "geometry/Vec2.h"
#include "level/map/LevelCharacters.h"
#include "level/map/SmoothValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class b2Fixture;
class CBulletPool;
class CPhysicsWorld;
class CResource;
class CSound;
class CWeapon;
struct SHitData;
struct SPose;

/// Special states of the player (specialState).
enum EPlayerSpecialState : int32_t
{
    kPlayerStateNone = 0,
    kPlayerStateLandingRoll = 1,
    kPlayerStateDiveRoll = 2,
    kPlayerStateGettingUp = 3,
    kPlayerStateClimbing = 4,
    kPlayerStateHanging = 5,
    kPlayerStateLadder = 6,
    kPlayerStateUse = 7,
    kPlayerStatePickUp = 8,
};

/// Movement modes of the player (the base's moveMode).
enum EPlayerMoveMode : int32_t
{
    kPlayerMoveIdle = 1,
    kPlayerMoveLeft = 2,
    kPlayerMoveRight = 3,
    kPlayerMoveSlide = 4,
    kPlayerMoveDive = 5,
    kPlayerMoveProneSlide = 6,
};

/// The action lock a ladder keeps while the player is on it, seconds (renewed every step).
constexpr float kLadderActionTime = 10.0f;
/// The longest pause before the next action that leaving a state sets, seconds.
constexpr float kPlayerLongestPause = 0.5f;

/// What a saved game keeps of the special state besides the character record (which has the timer,
/// the box and the gravity): enough to put the player back on his ladder, ledge or climb.
struct SPlayerStateRecord
{
    int32_t state = kPlayerStateNone;
    float climbTarget = 0.0f;
    int32_t climbOver = 0;
    int32_t hangFacing = 0;
    float ladderX = 0.0f;
    float ladderTop = 0.0f;
    float ladderBottom = 0.0f;
};

/// Number of weapon slots: 1 to 3 take firearms, 4 and 5 the other weapons (grenades).
constexpr int32_t kPlayerSlotCount = 5;

/// The player's limb atlas and animation set.
inline constexpr const wchar_t* kPlayerTexture = L"textures/char/player_default_tex.png";
inline constexpr const wchar_t* kPlayerAnimationSet = L"anim/default_char.anc";

/// One entry of the interaction list: what taking it does, the entity it acts on, and the text shown
/// (a "$" key or plain text, copied so that it outlives the entity).
struct SInteraction
{
    int32_t action = 0; ///< 0 nothing, 7 use, 8 pick up
    CEntity* entity = nullptr;
    std::string text;
    float distance = 0.0f; ///< a pickup's distance from the player, pixels
};

class CHPlayer : public CHCharacter, public ILevelPlayer, public IWeaponSlots, private IFixtureDestroyedListener
{
public:
    DECLARE_ENTITY_TYPE();

    /// Update order -100, draw order 10, standing box, health 100, the model, the HUD textures, the
    /// query buffer, the melee pool and the thirteen sounds.
    CHPlayer();
    ~CHPlayer() override;

    // --- Entity operations ---
    void Update() override;
    void Draw() override;
    void DrawOverlay() override;
    void Precache() override;
    /// "x", "y" (pixels; each stands the player up at that coordinate), "dir" (integer, 0 faces left),
    /// "__hdata" (a bullet hit, with the record in refs.hitData) and "__mapunload" (lets go of a ledge of
    /// the level that goes away). Other keys are ignored.
    void SetParams(EntityParamMap* params) override;
    /// The character record, then the five slots (presence byte, 32-byte kind name, total ammunition),
    /// the pending slot change, the camera, the current slot, the last firearm and grenade slots and
    /// whether the weapon is put away.
    /// Then the special state (SPlayerStateRecord).
    void Save(CSaveStream* stream) override;
    /// A loaded player is in a whole state: back on his ladder, ledge, climb or getting up, or out of
    /// any other state cleanly.
    void Load(CSaveStream* stream) override;

    // --- Character operations ---
    /// The model is built by the constructor.
    void BuildChar() override {}
    /// Death comes from the hit reaction, the landings and "player_kill".
    void Die() override {}
    /// The base operation; a ragdoll also lets go of ledges and ladders.
    void UpdatePhysicsMode() override;

    // --- What the level reads: the camera as the drawn position, the cursor as the aim point ---
    CVec2 GetPreviousDrawPosition() const override { return previousCamera; }
    CVec2 GetDrawPosition() const override { return camera; }
    CVec2 GetPreviousAimPoint() const override { return previousCursor; }
    CVec2 GetAimPoint() const override { return cursor; }
    void SetAimPoints(const CVec2& previous, const CVec2& current) override
    {
        previousCursor = previous;
        cursor = current;
    }
    CVec2 GetPhysicsPosition() const override { return position; }
    CRect GetCollisionBox() const override { return collisionBox; }
    bool IsRagdoll() const override { return ragdoll; }
    float GetHealth() const override { return health; }

    // --- Operations other entities call ---
    /// A weapon of the named kind with the ammunition into the slot at index (0 to 4), replacing (and
    /// deleting) what was there. An unknown kind or an index outside 0 to 4 changes nothing (logged).
    void EquipWeaponSlot(int32_t index, const char* weaponName, int32_t ammo) override;
    /// Starts drawing the current weapon (a cutscene's order).
    void UnholsterWeapon();
    /// Starts putting the weapon away (a cutscene's order).
    void HolsterWeapon();
    /// Starts getting up from a ragdoll or from prone; nothing otherwise.
    void GetUp();

    // --- The step (PlayerUpdate.cpp) ---
    /// The movement step, state flags, body placement, animation, prone tilt and leg adaptation, aim,
    /// footsteps and weapons.
    void UpdateBody();
    /// The torso's tilt and height while prone, following the ground under both ends (on the pose).
    void UpdateProneTilt(SPose& pose);
    /// The legs bent to the ground under both feet and to its slope (on the pose).
    void UpdateLegAdaptation(SPose& pose);
    void UpdateCamera();
    void UpdateFootsteps();
    /// True when the base layer passed the frame (1/60 s frames) during the last step.
    bool PassedFrame(float frame) const;

    // --- Special states (PlayerStates.cpp) ---
    void UpdateSpecialState();
    void StartRoll();
    /// Starts a climb that must bring the feet above y = height (metres).
    void StartClimb(float height);
    /// The one way into a special state: the state and its timer. What else the state needs it sets
    /// in its own step (the ladder's gravity, the climb's animation speed).
    void EnterSpecialState(int32_t state, float time);
    /// The one way out, whole: no state, gravity on, no ledge held, the hang and ladder animation
    /// flags off, the animation at its normal speed; the timer becomes the pause before the next
    /// action.
    void LeaveSpecialState(float pause);
    /// The ledge grab, the wall climb and the ladder, run by the step while moving freely.
    void DetectLedgeGrab();
    void DetectWallClimb();
    void DetectLadder();

    // --- Weapons and aim (PlayerWeapons.cpp) ---
    void UpdateWeapon();
    /// Bends the front arm so the muzzle points at the cursor, folds it near walls, turns the head
    /// and swings the back arm during a strike; edits the pose (the body's target pose).
    void UpdateAim(SPose& pose);
    void PullTrigger();
    void ReleaseTrigger();
    /// Asks the next weapon update to change to the slot of that number (1 to 5).
    void RequestSlot(int32_t number);

    // --- Interaction list (PlayerInteraction.cpp) ---
    void GatherInteractions();
    void UpdateInteractionMenu();
    void DrawInteractionMenu();

    // --- Fields, in the order of their meaning ---
    int32_t pendingSlotChange = 0; ///< slot-number change the next weapon update applies
    CVec2 aimPoint;                ///< world point under the cursor, pixels
    CVec2 cursor;                  ///< virtual cursor (640 x 480) of this step
    CVec2 previousCursor;
    CVec2 cameraTarget;  ///< world pixels
    CVec2 previousCamera;
    CVec2 camera;        ///< camera centre, world pixels (saved)
    float shakeTime = 0.0f;  ///< firing shake: 0.5 after each shot, counts down (seconds)
    float shakePhase = 0.0f; ///< random in [0, 5], chosen at each shot
    CSound* heartbeatSound = nullptr;
    CSound* breatheOutSound = nullptr;
    CSound* breatheInSound = nullptr;
    CSound* swishSound = nullptr;
    CSound* switchSound = nullptr;
    CSound* stepLeftSound = nullptr;
    CSound* stepRightSound = nullptr;
    std::array<CSound*, 2> painSounds{};
    CSound* jumpSound = nullptr;
    CSound* palmHitSound = nullptr;
    CSound* climbSlideSound = nullptr;
    CSound* rollSound = nullptr;
    CResource* crosshairTexture = nullptr;
    CResource* hudCornerTexture = nullptr;
    CResource* hudPanelTexture = nullptr;
    CVec2 headLookTarget{1.0f, 0.0f}; ///< pose frame
    CVec2 headLook{1.0f, 0.0f};
    float hitStagger = 0.0f; ///< set by every hit, falls by 2 per second
    CSmoothValue darkness;   ///< 0 in light, up to 1 in the dark
    CSmoothValue slowMotion; ///< the game's time scale while the player lives
    float diveTime = 0.0f;   ///< seconds of slow motion spent prone
    CSmoothValue proneOffset;
    CSmoothValue proneTilt;
    float crouchHoldTime = 0.0f; ///< seconds the crouch action has been held
    float jumpCooldown = 0.0f;   ///< seconds before ground moves and the air lean are allowed again
    int32_t specialState = kPlayerStateNone;
    float climbTarget = 0.0f; ///< y that a climb must bring the feet above
    int32_t crouchBeforeHold = 0;
    CVec2 hangPoint;
    int32_t hangFacing = 0;
    int32_t hangWallBehind = 0; ///< 1 while a jump off the hang to the other side is possible
    b2Fixture* hangShape = nullptr; ///< cleared when Box2D destroys it
    float hangAngle = 0.0f;
    CVec2 hangLocal; ///< hangPoint in the frame of hangShape's body
    int32_t climbOver = 0;
    int32_t airLeanUsed = 0;
    float ladderX = 0.0f;
    float ladderTop = 0.0f;
    float ladderBottom = 0.0f;
    std::unique_ptr<CBulletPool> meleePool; ///< the strike's hit records, 10, kind 2
    float meleeTime = 0.0f;
    float meleeAccumulator = 0.0f;
    std::array<std::unique_ptr<CWeapon>, kPlayerSlotCount> weaponSlots;
    int32_t currentSlot = 1;     ///< 1 to 5
    int32_t lastFirearmSlot = 1; ///< 1 to 3
    int32_t lastGrenadeSlot = 4; ///< 4 or 5
    CWeapon* currentWeapon = nullptr;
    float triggerTime = 0.0f; ///< seconds since the attack action was last pressed
    float weaponAway = 1.0f;  ///< 0 ready in the hand, 1 put away; moves at 2 per second
    int32_t drawing = 0;
    int32_t holstering = 0;
    int32_t redrawAfterChange = 0;
    int32_t interactionIndex = -1; ///< selected entry of the open list; -1 closed
    std::vector<SInteraction> interactions;
    CEntity* interactionTarget = nullptr; ///< checked among the live entities before use
    std::string interactionTargetType;    ///< "usable" or "weapon"

private:
    void OnFixtureDestroyed(b2Fixture* fixture) override;

    /// The reaction to one bullet hit.
    void TakeHit(SHitData& hit);
    /// Lets go of the ledge as the down action does.
    void LetGoOfLedge();
    /// Stands the player at a new coordinate from "x" or "y": no ragdoll, no special state.
    void ResetForPlacement();
    /// A 3D sound stopped, placed at the point (pixels) and started; a 2D sound stopped and started.
    void PlayAt(CSound* sound, const CVec2& point) const;
    void Play2D(CSound* sound) const;
    /// The slow motion, heartbeat and breathing, and the zoom.
    void UpdateSlowMotion();
    void UpdateDarkness();
    /// The ragdoll's step; true when the step ends with it.
    bool UpdateRagdoll();
    /// The landing; true when a landing ended the step.
    bool UpdateLanding();
    void UpdateHorizontalMovement();
    /// Goes prone in the movement mode with the animation when the wide box fits nearby.
    bool LieDown(int32_t mode, const char* animation);
    void UpdateProneSlide();
    void UpdateDive();
    void UpdateCrouchToggle();
    void UpdateCrouchHold();
    void UpdateJump();
    /// Getting up out of prone (jump or the down action).
    void GetUpFromProne();
    void UpdateHanging();
    void UpdateLadder();
    void UpdateClimbing();
    void FinishSpecialState();
    /// Puts the loaded player into the saved state, or out of every state (RestoreSpecialState).
    void RestoreSpecialState(const SPlayerStateRecord& saved);
    /// Takes hold of the ledge by the hanging player again after a load; lets go when it is gone.
    void FindHeldLedge();
    void UsePickUp();
    void UseArea();
    /// The slot change of the weapon update.
    void ChangeSlot(int32_t delta);
    /// The entry's entity, when it still lives as an entity of its type; null otherwise.
    CEntity* FindLiveTarget() const;
    /// The body's target pose, or null without a body.
    SPose* TargetPose() const;

    CPhysicsWorld* m_listenedWorld = nullptr; ///< the world this player listens to for destroyed fixtures
    float m_legLength = -1.0f;                 ///< hip to ankle, taken at the first use; -1 before
    bool m_ledgeToFind = false;                ///< loaded hanging: the first step takes hold of the ledge
};

/// The first entity of type "player", or null.
CHPlayer* FindPlayer();
