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

/// The player's own sounds, loaded by the constructor and unloaded by the destructor; any is null when
/// there is no sound system or its file is missing.
struct SPlayerSounds
{
    CSound* heartbeat = nullptr; ///< looped, 2D; its volume follows the slow motion
    CSound* breatheOut = nullptr;
    CSound* breatheIn = nullptr;
    CSound* swish = nullptr;
    CSound* weaponSwitch = nullptr;
    CSound* stepLeft = nullptr;
    CSound* stepRight = nullptr;
    std::array<CSound*, 2> pain{};
    CSound* jump = nullptr;
    CSound* palmHit = nullptr;
    CSound* climbSlide = nullptr;
    CSound* roll = nullptr;
};

class CPlayerFixture;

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
    /// Reads a saved record as Load does; false when Load would refuse it.
    static bool CheckSavedRecord(CSaveStream* stream);

    // --- Character operations ---
    /// The model is built by the constructor.
    void BuildChar() override {}
    /// Death comes from the hit reaction, the landings and "player_kill".
    void Die() override {}
    /// The base operation; a ragdoll also lets go of ledges and ladders.
    void UpdatePhysicsMode() override;

    // --- What the level reads: the camera as the drawn position, the cursor as the aim point ---
    CVec2 GetPreviousDrawPosition() const override { return m_previousCamera; }
    CVec2 GetDrawPosition() const override { return m_camera; }
    CVec2 GetPreviousAimPoint() const override { return m_previousCursor; }
    CVec2 GetAimPoint() const override { return m_cursor; }
    void SetAimPoints(const CVec2& previous, const CVec2& current) override
    {
        m_previousCursor = previous;
        m_cursor = current;
    }
    CVec2 GetPhysicsPosition() const override { return position; }
    CRect GetCollisionBox() const override { return collisionBox; }
    bool IsRagdoll() const override { return ragdoll; }
    float GetHealth() const override { return health; }
    bool DrawsCrossHair() const override { return !scripted; }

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
    /// Points the aim at a virtual-screen point (640 x 480) for this step (a cutscene's aim).
    void AimAt(const CVec2& cursor) { m_cursor = cursor; }
    /// Puts the camera where it was before the last step and where it is now (world pixels): a view
    /// framed from outside, as SetAimPoints does for the aim.
    void PlaceCamera(const CVec2& previous, const CVec2& current);
    /// The camera jumps to its target without a blend (the end of a cutscene).
    void SnapCameraToTarget();
    /// Makes the slot numbered 1 to 5 the current one at once, its weapon (or none) in hand, without
    /// the change animation; how far the weapon is put away is kept. Another number changes nothing.
    void TakeSlotInHand(int32_t number);
    /// Empties the slot at index (0 to 4), out of the hand too; another index changes nothing.
    void EmptyWeaponSlot(int32_t index);
    /// Starts taking an entry of the interaction list (7 use, 8 pick up; any other action does
    /// nothing): its special state, with an action lock that the state's own step ends.
    void BeginInteraction(const SInteraction& entry);
    /// Puts the player on the ladder at x between top and bottom (metres) through the state owner.
    void EnterLadder(float x, float top, float bottom);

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
    /// Whether the player on the ladder has room standing at x (metres) beside it, tested no higher than
    /// at its top.
    bool HasLadderRoomAt(float x);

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
    /// The boxes of the interaction list as DrawInteractionMenu draws them (virtual screen pixels);
    /// false when it draws none.
    bool GetInteractionMenuBounds(CRect& out) const;

    /// The panels the HUD draws now at the edges of the virtual 640 x 480 screen, which hide what lies
    /// under them: the weapon panel at the top right, the health indicator's corner and strip at the
    /// top left and, while it shows, the interaction list.
    std::vector<CRect> GetHudPanels() const;

    // --- Narrow reads for the HUD, the cutscenes, other entities and the tests ---
    /// The world point under the cursor, pixels.
    CVec2 GetWorldAimPoint() const { return m_aimPoint; }
    /// Where the camera heads, world pixels.
    CVec2 GetCameraTarget() const { return m_cameraTarget; }
    int32_t GetSpecialState() const { return m_specialState; }
    /// The special state's own data as a save keeps it: the climb's target, the hang's facing, the
    /// ladder.
    SPlayerStateRecord GetStateRecord() const;
    /// The held point of the ledge (metres) and the ledge itself; null when no ledge is held.
    CVec2 GetHangPoint() const { return m_hangPoint; }
    const b2Fixture* GetHeldLedge() const { return m_hangShape; }
    /// 1 once the air lean of this jump was used.
    int32_t GetAirLeanUsed() const { return m_airLeanUsed; }
    /// 0 in light, up to 1 in the dark.
    const CSmoothValue& GetDarkness() const { return m_darkness; }
    /// The game's time scale while the player lives.
    const CSmoothValue& GetSlowMotion() const { return m_slowMotion; }
    const CSmoothValue& GetProneTilt() const { return m_proneTilt; }
    const CSmoothValue& GetProneOffset() const { return m_proneOffset; }
    float GetHitStagger() const { return m_hitStagger; }
    CVec2 GetHeadLook() const { return m_headLook; }
    /// The strike's hit records.
    const CBulletPool& GetMeleePool() const { return *m_meleePool; }
    /// Seconds left of the strike; 0 or below when none runs.
    float GetMeleeTime() const { return m_meleeTime; }
    const SPlayerSounds& GetSounds() const { return m_sounds; }

    /// The weapon in the slot at index (0 to 4); null when the slot is empty or there is no such slot.
    CWeapon* GetWeaponInSlot(int32_t index) const;
    /// The weapon in hand, or null.
    CWeapon* GetCurrentWeapon() const { return m_currentWeapon; }
    /// 1 to 5.
    int32_t GetCurrentSlot() const { return m_currentSlot; }
    int32_t GetLastFirearmSlot() const { return m_lastFirearmSlot; }
    int32_t GetLastGrenadeSlot() const { return m_lastGrenadeSlot; }
    /// The slot-number change the next weapon update applies.
    int32_t GetPendingSlotChange() const { return m_pendingSlotChange; }
    /// 0 ready in the hand, 1 put away.
    float GetWeaponAway() const { return m_weaponAway; }
    bool IsDrawingWeapon() const { return m_drawing != 0; }
    bool IsHolsteringWeapon() const { return m_holstering != 0; }

    /// The interaction list of this step; its first entry is "-".
    const std::vector<SInteraction>& GetInteractions() const { return m_interactions; }
    /// The selected entry of the open list; -1 while it is closed.
    int32_t GetInteractionIndex() const { return m_interactionIndex; }

private:
    /// Builds the situations of the tests that no operation reaches in a step (tests only).
    friend class CPlayerFixture;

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

    // Aim and camera (virtual screen coordinates for the cursor, world pixels for the rest).
    CVec2 m_aimPoint; ///< world point under the cursor
    CVec2 m_cursor;   ///< virtual cursor (640 x 480) of this step
    CVec2 m_previousCursor;
    CVec2 m_cameraTarget;
    CVec2 m_previousCamera;
    CVec2 m_camera;            ///< camera centre (saved)
    float m_shakeTime = 0.0f;  ///< firing shake: 0.5 after each shot, counts down (seconds)
    float m_shakePhase = 0.0f; ///< random in [0, 5], chosen at each shot

    // What the player hears and the HUD draws.
    SPlayerSounds m_sounds;
    CResource* m_crosshairTexture = nullptr;
    CResource* m_hudCornerTexture = nullptr;
    CResource* m_hudPanelTexture = nullptr;

    // Body and movement.
    CVec2 m_headLookTarget{1.0f, 0.0f}; ///< pose frame
    CVec2 m_headLook{1.0f, 0.0f};
    float m_hitStagger = 0.0f; ///< set by every hit, falls by 2 per second
    CSmoothValue m_darkness;   ///< 0 in light, up to 1 in the dark
    CSmoothValue m_slowMotion; ///< the game's time scale while the player lives
    float m_diveTime = 0.0f;   ///< seconds of slow motion spent prone
    CSmoothValue m_proneOffset;
    CSmoothValue m_proneTilt;
    float m_crouchHoldTime = 0.0f; ///< seconds the crouch action has been held
    float m_jumpCooldown = 0.0f;   ///< seconds before ground moves and the air lean are allowed again
    int32_t m_crouchBeforeHold = 0;
    int32_t m_airLeanUsed = 0;

    // The special state and what its states hold; EnterSpecialState and LeaveSpecialState own them.
    int32_t m_specialState = kPlayerStateNone;
    float m_climbTarget = 0.0f; ///< y that a climb must bring the feet above
    int32_t m_climbOver = 0;
    CVec2 m_hangPoint;
    int32_t m_hangFacing = 0;
    int32_t m_hangWallBehind = 0;     ///< 1 while a jump off the hang to the other side is possible
    b2Fixture* m_hangShape = nullptr; ///< cleared when Box2D destroys it
    float m_hangAngle = 0.0f;
    CVec2 m_hangLocal; ///< m_hangPoint in the frame of m_hangShape's body
    float m_ladderX = 0.0f;
    float m_ladderTop = 0.0f;
    float m_ladderBottom = 0.0f;
    /// Set when the ladder was caught dropping in from above its top, until up is let go: up held
    /// since the catch does not climb off the top.
    bool m_ladderCaughtFromAbove = false;

    // Weapons and the strike.
    std::unique_ptr<CBulletPool> m_meleePool; ///< the strike's hit records, 10, kind 2
    float m_meleeTime = 0.0f;
    float m_meleeAccumulator = 0.0f;
    std::array<std::unique_ptr<CWeapon>, kPlayerSlotCount> m_weaponSlots;
    int32_t m_currentSlot = 1;       ///< 1 to 5
    int32_t m_lastFirearmSlot = 1;   ///< 1 to 3
    int32_t m_lastGrenadeSlot = 4;   ///< 4 or 5
    int32_t m_pendingSlotChange = 0; ///< slot-number change the next weapon update applies
    CWeapon* m_currentWeapon = nullptr;
    float m_triggerTime = 0.0f; ///< seconds since the attack action was last pressed
    float m_weaponAway = 1.0f;  ///< 0 ready in the hand, 1 put away; moves at 2 per second
    int32_t m_drawing = 0;
    int32_t m_holstering = 0;
    int32_t m_redrawAfterChange = 0;

    // The interaction list.
    int32_t m_interactionIndex = -1; ///< selected entry of the open list; -1 closed
    std::vector<SInteraction> m_interactions;
    CEntity* m_interactionTarget = nullptr; ///< checked among the live entities before use
    std::string m_interactionTargetType;    ///< "usable" or "weapon"

    CPhysicsWorld* m_listenedWorld = nullptr; ///< the world this player listens to for destroyed fixtures
    float m_legLength = -1.0f;                 ///< hip to ankle, taken at the first use; -1 before
    bool m_ledgeToFind = false;                ///< loaded hanging: the first step takes hold of the ledge
};

/// The first entity of type "player", or null.
CHPlayer* FindPlayer();
