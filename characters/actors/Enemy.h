#pragma once
// "enemy": the armed opponent. On the character base it adds an optional weapon, a close-range blow,
// perception (sight of the player in the level's light, hearing of the noise events) and an AI of
// eleven states: calm patrols, looking and listening; alerted patrols, guarding, evading and
// suppressing fire. Placed in maps, brought in by spawners, driven by cutscenes and level scripts
// ("en_get_alert", "en_set_alert", "en_set_state", "en_get_state"); the game map reads its alert
// for the combat music through the level's enemy interface.
//
// Lengths are metres and speeds metres per second unless pixels are said (20 per metre); y grows
// downward; aimTarget, noise positions and the weapon's grip are world pixels.

#include "characters/actors/Character.h"
#include "characters/combat/SoundEvents.h"
#include "core/entity/EntityType.h"
#include "geometry/Vec2.h"
#include "level/map/LevelCharacters.h"
#include "level/map/SmoothValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CBulletPool;
class CSound;
class CWeapon;
struct SHitData;
struct SPose;

/// The enemy's limb atlas, animation set and hit sound.
inline constexpr const wchar_t* kEnemyDefaultTexture = L"textures/char/enemy_default_tex.png";
inline constexpr const wchar_t* kEnemyAnimationSet = L"anim/enemy.anc";
inline constexpr const wchar_t* kEnemyImpactSound = L"sound/fleshimpact.wav";

/// Longest limb-atlas path an enemy keeps (and a save holds), in UTF-16 units.
inline constexpr uint32_t kEnemyMaxTexturePath = 260;

/// Noises an enemy hears in one step at most.
inline constexpr int32_t kEnemyHeardCapacity = 50;

/// The AI states; g_EnemyStateNames holds their script names by index.
enum EEnemyState : int32_t
{
    kEnemyUnknown = 0,        ///< no behaviour: the enemy stands
    kEnemyPatrol = 1,         ///< calm: walk, wait 3 s at obstacles, turn back
    kEnemyPatrolStand = 2,    ///< calm: stand
    kEnemyLookCloser = 3,     ///< calm: "lookclsr", back to patrol after 2 s
    kEnemyListenCloser = 4,   ///< calm: "listenclsr" for 5 s toward a noise
    kEnemyEvadeRoll = 5,      ///< alerted: roll away from an impact for 1 s
    kEnemyEvadeDuck = 6,      ///< alerted: duck for 1 s, fire when the player is seen
    kEnemyGuardDir = 7,       ///< crouch, aim at the player and fire for guardTime
    kEnemyFastPatrol = 8,     ///< alerted: patrol faster, calm again after stateTimer
    kEnemyVeryFastPatrol = 9, ///< alerted: patrol at a run, then fastpatrol
    kEnemySuppress = 10,      ///< alerted: fire toward the last hit or shot for suppressTime
    kEnemyStateCount = 11
};

/// The state names "en_set_state" and "en_get_state" use, index = state.
extern const char* const g_EnemyStateNames[kEnemyStateCount];

/// Hands out the sight phases: each enemy takes the counter's value at its first perceiving update
/// and the counter moves on by one (mod 5), so the enemies of a level look in turn.
extern int32_t g_EnemySightCounter;

class CHEnemy : public CHCharacter, public ILevelEnemy
{
public:
    DECLARE_ENTITY_TYPE();

    /// Update order -100, draw order 1, the standing box, health 100, the hit sound, the melee pool
    /// and the query buffer; the model is built by the first update or the precache.
    CHEnemy();
    ~CHEnemy() override;

    /// The enemy's step: far-away reset, landing damage, death and the weapon drop, probes,
    /// knock-back, blows, then (alive and free) perception, the AI and the model step.
    void Update() override;
    /// The body in the level's light, with a dark-red glow while it stands in the dark; the weapon
    /// in the hand with the front arm over it.
    void Draw() override;
    void Precache() override;
    /// "x", "y" (pixels), "texname", "dfc", "dir", "name", "weapon" (a kind name) and "__hdata" (a
    /// bullet hit, with the record in refs.hitData). Other keys are ignored.
    void SetParams(EntityParamMap* params) override;
    /// The limb-atlas path, the character record, then the weapon: a presence byte and, with one,
    /// its 32-byte kind name and its total ammunition; then the difficulty ("dfc", a float; saved
    /// games of format version 2 lack it and load with the default).
    void Save(CSaveStream* stream) override;
    /// Reads that record; the AI starts calm. A refused part leaves the enemy as it was (logged).
    void Load(CSaveStream* stream) override;
    /// Reads a saved record as Load does; false when Load would refuse it.
    static bool CheckSavedRecord(CSaveStream* stream);

    void BuildChar() override;
    /// Ragdoll; the player regains 2 health (at most 100).
    void Die() override;
    /// health -= amount x 20 while alive.
    void TakeImpactDamage(b2Body* body, float amount) override;

    // --- What the level reads ---
    float GetHealth() const override { return health; }
    float GetSuspicion() const override { return suspicion; }
    int32_t GetAlert() const override { return alert; }

    /// The model step: movement, state flags, turning, body placement, animation, weapon and arms.
    void UpdateAnimation();

    // --- Perception (EnemyPerception.cpp) ---
    /// Sight of the player: sightLevel and the target of awareness; the light on a dead enemy close
    /// in front (corpseLight).
    void UpdateSight();
    /// The noises of this step: listening, looking, evading and the alert by a loud shot.
    void UpdateHearing();
    /// The loudest heard noise of the kind (the first of equal ones), or null.
    const SHeardSound* LoudestSound(int32_t kind) const;
    /// Faces aimTarget.
    void FaceTarget();

    // --- Behaviour (EnemyBehaviour.cpp) ---
    /// The operation of aiState, then patrolWait and lookCooldown count down.
    void UpdateState();
    void CheckSuspicion();
    void UpdatePatrol();
    void UpdatePatrolStand();
    void UpdateLookCloser();
    void UpdateListenCloser();
    void UpdateEvadeRoll();
    void UpdateEvadeDuck();
    void UpdateGuard();
    /// States 8 (fast) and 9 (very fast).
    void UpdateFastPatrol(bool veryFast);
    void UpdateSuppress();
    void ReactToSighting();
    /// Turns to listen toward a noise at (x, y) pixels; nothing while suppressing.
    void ListenCloser(float x, float y);
    /// Evades an impact that lies to the right (true) or left: a roll away when the floor allows it,
    /// else a duck.
    void StartEvade(bool right);
    void StartRoll();
    void EndEvade();
    /// Alerts and suppresses back along the last hit.
    void ReactToHit();
    void AttackPlayer();
    /// Draws (and refills an empty clip), fires, releases the trigger.
    void Engage();
    void MeleeStrike();
    void UnholsterWeapon();
    void HolsterWeapon();
    void ReleaseTriggerIfDrawn();
    /// Timers of the weapon and the blow, drawing and putting away, the weapon in the hand.
    void UpdateWeaponAim();
    /// Poses the arms of the target pose so the weapon's muzzle line points at aimTarget, bent near
    /// walls, and swings the back arm during a blow.
    void AimArms(SPose& pose);

    // --- Fields, with their start values ---
    CVec2 aimTarget;                              ///< pixels: where the enemy looks and aims
    float suspicion = 0.0f;                       ///< at 1.0 a calm enemy is alerted
    int32_t alert = 0;                            ///< 0 calm, 1 alerted
    int32_t aiState = kEnemyPatrol;               ///< 0-10
    std::wstring texturePath = kEnemyDefaultTexture;
    float difficulty = 0.5f;                      ///< "dfc": reaction, fire rate, running speed
    CEntity* player = nullptr;                    ///< the first "player", looked up every update
    float sightLevel = 0.0f;                      ///< the last sight check's result
    CSmoothValue awareness;                       ///< smoothed sight; its target is set by the sight check
    float corpseLight = 0.0f;                     ///< light on a dead enemy seen close in front
    std::array<SHeardSound, kEnemyHeardCapacity> heardSounds{};
    int32_t heardCount = 0;
    CSound* impactSound = nullptr;
    std::unique_ptr<CWeapon> weapon;              ///< the held weapon, or null
    float triggerHeldTime = 0.0f;                 ///< seconds since the last shot
    float holster = 1.0f;                         ///< 1 put away, 0 out; moves at 2 per second
    int32_t drawing = 0;
    int32_t holstering = 0;
    std::unique_ptr<CBulletPool> meleePool;       ///< the blows: 10 records, kind 2, never drawn
    float meleeCooldown = 0.0f;                   ///< seconds until the next blow is allowed
    float meleeWindup = 0.0f;                     ///< seconds spent within 2.4 m of the player
    float shotDelay = 0.0f;                       ///< seconds until the next shot is allowed
    CVec2 push;                                   ///< knock-back still to be added to the velocity
    float turnDelay = 0.0f;                       ///< seconds until the body may turn again
    int32_t shownFacing = -1;                     ///< the facing the body shows (1 right, 0 left); -1 none yet
    float patrolWait = 0.0f;
    int32_t patrolWalking = 1;
    float lookCooldown = 0.0f;
    float listenTime = 0.0f;
    int32_t facingBeforeListen = 1;
    int32_t evadeRight = 0;
    float evadeTime = 0.0f;
    CVec2 lastHitPoint;                           ///< metres
    CVec2 lastHitVelocity;                        ///< m/s
    float clock = 0.0f;                           ///< running seconds, kept below 3141.592773
    float suppressTime = 0.0f;
    int32_t suppressAtHit = 0;                    ///< suppress along the last hit (1) or at lastShotHeard (0)
    CVec2 lastShotHeard;                          ///< pixels
    float guardTime = 0.0f;
    float stateTimer = 0.0f;                      ///< seconds left in the alerted patrols
    int32_t sightPhase = -1;                      ///< this enemy's turn among five steps; -1 until the first check

private:
    /// The reaction to one bullet hit.
    void TakeHit(SHitData& hit);
    /// The weapon becomes a "weapon" pickup in the level.
    void DropWeapon();
    /// The player as a character, or null.
    CHCharacter* PlayerCharacter() const;
    /// A new weapon of the named kind held by this enemy; null for a kind that is not registered.
    std::unique_ptr<CWeapon> MakeWeapon(const char* kind);
    /// The wobble around the player: the player's position in pixels plus r pixels along clock.
    CVec2 Wobble(float r) const;
    /// Distance to the player (metres); a large value without one.
    float PlayerDistance() const;
};

/// The entity as an enemy, or null when it is none.
CHEnemy* AsEnemy(CEntity* entity);
