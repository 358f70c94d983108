// "enemy": creation, parameters, the step, the hit reaction by body zone, death with the weapon drop,
// drawing with the dark glow, the save record and the "en_" script functions.

#include "characters/actors/Enemy.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/HitData.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "core/app/FloatText.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/app/Random.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "geometry/ScalarMath.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "platform/StringUtil.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Drives the armed AI character through its step. It finds the player again on each step and does
// nothing more beyond 100 m; otherwise it takes fall damage, dies and drops its weapon, then runs
// sight, hearing and the state machine before moving and animating through UpdateAnimation.
// TakeHit scales a hit's strength by the body zone struck and decides whether the bullet stops,
// and Die heals the player. The save record is the limb-atlas path, the character record, then a
// weapon and difficulty tail that CheckSavedRecord and Load read through the same helpers.
REGISTER_ENTITY_TYPE(CHEnemy, "enemy")

const char* const g_EnemyStateNames[kEnemyStateCount] = {
    "unknown",   "patrol",   "patrolstand", "lookcloser",     "listencloser", "evaderoll",
    "evadeduck", "guarddir", "fastpatrol",  "veryfastpatrol", "suppress"};

// Hands each new enemy the next of five sight phases in turn, so enemies created one after another
// look on different steps.
int32_t g_EnemySightCounter = 0;

namespace
{
constexpr float kFarAwaySquared = 10000.0f; // (100 m)^2
// Bound for clock, so it never grows without limit; Wobble reads clock as an angle.
constexpr float kClockWrap = 3141.592773f;
} // namespace

CHEnemy* AsEnemy(CEntity* entity)
{
    return dynamic_cast<CHEnemy*>(entity);
}

CHEnemy::CHEnemy()
{
    m_updateOrder = -100;
    m_drawOrder = 1;
    collisionBox = g_CharBoxStand;
    position = CVec2(0.0f, 0.0f);
    previousPosition = position;
    health = 100.0f;
    ragdoll = false;
    if (g_SoundSystem)
    {
        // Loaded only when a sound system exists; TakeHit and the destructor test impactSound
        // before using it.
        g_SoundSystem->LoadSound(kEnemyImpactSound, false, &impactSound, true, 1);
    }
    // Melee blows go through their own pool of ten; kBulletKindBlow is the kind that TakeHit
    // handles as a blow.
    meleePool = std::make_unique<CBulletPool>(L"textures/fx/blood.png", 10, kBulletKindBlow);
    AllocateQueryBuffer();
    UpdatePhysicsMode();
}

CHEnemy::~CHEnemy()
{
    weapon.reset();
    model.reset();
    meleePool.reset();
    if (impactSound && g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&impactSound);
    }
}

void CHEnemy::BuildChar()
{
    if (!model)
    {
        model = std::make_unique<AnimCharObject>(&position, texturePath, kEnemyAnimationSet, this);
        LogPrintf("CHEnemy: BuildChar - Animated character object created\n");
        UpdatePhysicsMode();
    }
    LogPrintf("CHEnemy: PRECACHE - Char built\n");
}

void CHEnemy::Precache()
{
    BuildChar();
    model->Precache();
}

void CHEnemy::Die()
{
    // Leaves the enemy at 0 health as a ragdoll and gives the player 2 health, capped at 100: a
    // player at 99.5 ends at 100.
    health = 0.0f;
    ragdoll = true;
    UpdatePhysicsMode();
    if (CHCharacter* target = PlayerCharacter())
    {
        target->health = std::min(100.0f, target->health + 2.0f);
    }
}

void CHEnemy::TakeImpactDamage(b2Body* /*body*/, float amount)
{
    // Only a living enemy takes it, at 20 times the amount: an amount of 0.5 costs 10 health.
    if (health > 0.0f)
    {
        health -= amount * 20.0f;
    }
}

CHCharacter* CHEnemy::PlayerCharacter() const
{
    return AsCharacter(player);
}

std::unique_ptr<CWeapon> CHEnemy::MakeWeapon(const char* kind)
{
    // Null for an unknown kind or for a definition without a factory; a weapon that is made gets
    // this enemy as its owner.
    const SWeaponDef* def = FindWeaponDef(kind);
    if (!def || !def->factory)
    {
        return nullptr;
    }
    std::unique_ptr<CWeapon> made = def->factory();
    if (made)
    {
        made->owner = this;
    }
    return made;
}

void CHEnemy::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    SetPlacementParams(*params, "CHEnemy", kEnemyMaxTexturePath, texturePath);
    if (const auto it = params->find("dfc"); it != params->end())
    {
        ParseFiniteFloat(it->second, difficulty); // one that is not finite leaves it as it was
    }
    if (const auto it = params->find("weapon"); it != params->end())
    {
        if (std::unique_ptr<CWeapon> made = MakeWeapon(it->second.c_str()))
        {
            // It comes loaded: an empty pistol's one-second reload would outlast the first reactions.
            made->AddAmmo(std::max(0, made->GetClipSize()));
            weapon = std::move(made);
        }
    }
    // A hit passed as a parameter is taken at once, but only when the map also carries the hit
    // data itself.
    if (const auto it = params->find(kMsgKeyHitData); it != params->end() && params->refs.hitData)
    {
        TakeHit(*params->refs.hitData);
    }
}

void CHEnemy::Update()
{
    if (!model)
    {
        model = std::make_unique<AnimCharObject>(&position, texturePath, kEnemyAnimationSet, this);
        UpdatePhysicsMode();
    }
    // Looked up every step: the player can be replaced (a load, a new level) while this enemy lives.
    player = g_EntityManager ? g_EntityManager->FindByType("player") : nullptr;
    soundEvents = g_EntityManager ? g_EntityManager->FindByType("_ssys") : nullptr;

    if (const CHCharacter* target = PlayerCharacter())
    {
        const CVec2 d = target->position - position;
        // Far from the player the enemy only forgets: alert and suspicion reset and it returns to
        // patrol, with no movement, damage, sight or animation on this step.
        if (d.x * d.x + d.y * d.y > kFarAwaySquared)
        {
            alert = 0;
            suspicion = 0.0f;
            aiState = kEnemyPatrol;
            return;
        }
    }

    // Fall damage on the landing step: any speed over 18 m/s clears landingSpeed, but only the
    // part over 20 hurts, at 15 per m/s. A landing at 22 costs 30 health; one at 19 costs nothing.
    if (!ragdoll && !airborne && wasAirborne && landingSpeed > 18.0f)
    {
        health -= std::max(0.0f, landingSpeed - 20.0f) * 15.0f;
        landingSpeed = 0.0f;
    }
    if (health <= 0.0f && !ragdoll)
    {
        Die();
    }
    // This holds on every later step while health stays at 0 or below, but DropWeapon clears
    // weapon, so the drop happens once.
    if (health <= 0.0f && weapon)
    {
        DropWeapon();
    }
    if (!ragdoll)
    {
        QueryBox(64.0f, 48.0f);
    }

    // Half the push goes into velocity on each step, and the push shrinks by 4 per second of game
    // time. With dt 0.02, a push of length 1 becomes 0.92; a push shorter than the cut becomes
    // zero.
    velocity += push * 0.5f;
    const float shorten = 4.0f * g_DeltaTime;
    const float pushLength = push.Length();
    push = pushLength > shorten ? push * ((pushLength - shorten) / pushLength) : CVec2(0.0f, 0.0f);

    meleePool->Update();

    // Scripted enemies skip the AI and go straight to movement and animation.
    if (scripted)
    {
        UpdateAnimation();
        return;
    }
    if (ragdoll)
    {
        // A ragdoll does not move itself: its position follows the torso limb.
        position = LimbPosition(kLimbTorso);
        model->SelectAnimation();
        model->GetAnimChar()->Update();
        model->Update();
        UpdateWeaponAim();
        return;
    }

    // sightPhase starts below zero, so the first step takes the shared counter. After that,
    // UpdateSight runs once every five steps, on the steps where the phase is 0.
    if (sightPhase < 0)
    {
        sightPhase = g_EnemySightCounter;
        g_EnemySightCounter = (g_EnemySightCounter + 1) % 5;
    }
    if (sightPhase == 0)
    {
        UpdateSight();
    }
    sightPhase = (sightPhase + 1) % 5;
    // The step is 4*dt*(difficulty+0.5): a rate of 4 per second at the default 0.5, and 8 at 1.5.
    awareness.Step(4.0f * g_DeltaTime * (difficulty + 0.5f));
    UpdateHearing();
    clock = std::fmod(clock + g_DeltaTime, kClockWrap);
    UpdateState();
    UpdateAnimation();
}

void CHEnemy::UpdateAnimation()
{
    // Movement comes first, so the body's base and the chosen animation follow this step's
    // position and velocity.
    MoveAndCollide();
    CCharBody* body = GetBody();
    if (!scripted)
    {
        // Between 0.5 and 1 m/s both the moving and the slow-walk states are set.
        SetAnimState(ANIMSTATE_MOVING, std::fabs(velocity.x) > 0.5f);
        SetAnimState(ANIMSTATE_SLOWWALK, std::fabs(velocity.x) < 1.0f);
        SetAnimState(ANIMSTATE_HOLD, aiState == kEnemyListenCloser);
        body->SetFaceExpression(0);
    }
    if (turnDelay > 0.0f)
    {
        turnDelay -= g_DeltaTime;
    }
    // A new facing reaches the body at most once per 0.35 s, so quick back-and-forth changes of
    // facingRight are not all shown.
    if (shownFacing != (facingRight ? 1 : 0) && turnDelay <= 0.0f)
    {
        body->SetFacing(facingRight);
        turnDelay = 0.35f;
        shownFacing = facingRight ? 1 : 0;
    }
    body->SetBase(position);
    model->SelectAnimation();
    model->GetAnimChar()->Update();
    UpdateWeaponAim();
    if (!ragdoll)
    {
        // Takes the target pose as the animation step left it, before model->Update.
        AimArms(body->m_targetPose);
    }
    model->Update();
}

void CHEnemy::DropWeapon()
{
    // The pickup is placed at the enemy in pixels, faces its way, falls and holds GameRand() % 6 +
    // 2 rounds; a weapon without a definition passes an empty name. The caller must have checked
    // that weapon is set.
    EntityParamMap params{{"dir", facingRight ? "1" : "0"},
                          {"fall", "1"},
                          {"pos_x", FloatToTrimmedString(position.x * kPixelsPerMetre)},
                          {"pos_y", FloatToTrimmedString(position.y * kPixelsPerMetre)},
                          {"ammo", std::to_string(GameRand() % 6 + 2)},
                          {"wpname", weapon->definition ? weapon->definition->name : ""}};
    if (g_EntityManager)
    {
        if (CEntity* pickup = g_EntityManager->Create("weapon", &params))
        {
            AddToGameMapList(pickup);
        }
    }
    weapon.reset();
    // A holster of 1 keeps Draw from drawing a weapon.
    holster = 1.0f;
}

void CHEnemy::TakeHit(SHitData& hit)
{
    const CEntity* shooter = hit.shooter;
    // A hit from another enemy passes through without effect: no stop, no impact effect and no
    // damage.
    if (shooter && shooter->m_type && std::strcmp(shooter->m_type->m_name, "enemy") == 0)
    {
        hit.stop = 0;
        hit.showEffect = 0;
        return;
    }
    float strength = hit.velocity.Length();
    const CCharBody* body = GetBody();
    const int zone = body ? body->HitZoneOf(hit.shape) : 0;
    lastHitPoint = hit.point;
    lastHitVelocity = hit.velocity;

    // A shooter that is no character stands where it is not known: side 0.
    float side = 0.0f;
    if (const CHCharacter* shooterCharacter = AsCharacter(hit.shooter))
    {
        // side is positive when this enemy stands to the right of the shooter.
        side = Sign(position.x - shooterCharacter->position.x);
    }
    if (hit.kind == kBulletKindBlow)
    {
        // A blow counts as from behind when GetDirSign() and side do not differ in sign, and the
        // enemy is not alerted. A shooter with no known side has side 0, so its blow also counts.
        if (GetDirSign() * side >= 0.0f && alert == 0)
        {
            strength *= 50.0f; // a silent take-down from behind
            // Dividing by -20 reverses the impulse and makes it a twentieth as strong.
            hit.impulseScale /= -20.0f;
        }
        else
        {
            push += hit.velocity * 0.1f;
        }
    }

    ReactToHit();

    // Blows are silent; for bullets the impact sound restarts at the hit point, in pixels.
    if (hit.kind != kBulletKindBlow && impactSound)
    {
        impactSound->Stop();
        impactSound->SetPosition(hit.point.x * kPixelsPerMetre, hit.point.y * kPixelsPerMetre);
        impactSound->Play();
    }

    float damage = strength;
    const char* reaction = nullptr;
    // Damage by zone, from strength (the hit speed): head 10x, torso 1x, arms 0.6x, leg 0.65x,
    // foot 0.5x. A leg hit of strength 12 costs 7.8. Any zone not listed takes the full strength
    // and plays no reaction.
    switch (zone)
    {
    case kZoneHead:
        damage = strength * 10.0f;
        break;
    case kZoneTorso:
        reaction = "hihit";
        break;
    case kZoneBackArm:
    case kZoneFrontArm:
        damage = strength * 0.6f;
        reaction = "hihit";
        break;
    case kZoneLeg:
        damage = strength * 0.65f;
        reaction = "lohit";
        break;
    case kZoneFoot:
        damage = strength * 0.5f;
        reaction = "lohit";
        break;
    default:
        break;
    }
    if (reaction)
    {
        PlayCharAnim(model.get(), reaction, false);
    }

    if (health > 0.0f)
    {
        health -= damage;
        ResetRagdollParts();
        // The living enemy is nudged 0.25 m along the bullet's horizontal direction.
        position.x += 0.25f * Sign(hit.velocity.x);
        hit.stop = 1; // the bullet ends in this enemy, also when the hit kills it
    }
    else
    {
        hit.impulseScale /= 10.0f; // a corpse is pushed a tenth as hard and the bullet passes on
    }
}

void CHEnemy::Draw()
{
    if (!model || !g_Renderer)
    {
        return;
    }
    CCharBody* body = GetBody();
    const CColorF light = GetLightAt(FindGameMap(), position * kPixelsPerMetre);
    // A missing weapon, or a holster of 0.2 or more, hides the weapon.
    const bool weaponHidden = !weapon || holster >= 0.2f;
    // In the dark (mean light under 0.32), a living, unscripted enemy first gets an extra pass in
    // a fixed colour beneath the lit one.
    if ((light.r + light.g + light.b) / 3.0f < 0.32f && !scripted && health > 0.0f)
    {
        body->Draw(kPixelsPerMetre, 0xFF880000u, true, true);
    }
    const uint32_t colour = light.ToARGB();
    body->Draw(kPixelsPerMetre, colour, weaponHidden, false);
    if (!weaponHidden)
    {
        if (ragdoll)
        {
            // A ragdoll's weapon follows the front elbow joint, in pixels.
            weapon->position = JointAnchor(kJointFrontElbow) * kPixelsPerMetre;
        }
        weapon->Draw();
        // The front arm is drawn after the weapon so it lies over it.
        body->DrawFrontArm(colour);
    }
}

void CHEnemy::Save(CSaveStream* stream)
{
    TransferWideString(stream, texturePath, kEnemyMaxTexturePath);
    CHCharacter::Save(stream);
    uint8_t armed = weapon ? 1 : 0;
    TransferU8(stream, armed);
    if (weapon)
    {
        // The weapon name goes in a 32-byte field, cut to 31 characters so that a terminating zero
        // always remains.
        char name[32] = {};
        if (weapon->definition)
        {
            const char* source = weapon->definition->name;
            std::memcpy(name, source, strnlen(source, sizeof(name) - 1));
        }
        TransferName32(stream, name);
        // Negative ammo is saved as 0.
        uint32_t total = static_cast<uint32_t>(std::max(0, weapon->GetTotalAmmo()));
        TransferU32(stream, total);
    }
    // Difficulty is always written; readers take it only from format version 3 on.
    TransferFloat(stream, difficulty);
}

namespace
{
// What the record holds after the character record.
struct SEnemyRecordTail
{
    bool armed = false;
    char weaponName[32] = {};
    uint32_t totalAmmo = 0;
    bool hasDifficulty = false; ///< saved from format version 3 on
    float difficulty = 0.5f;
};

// The limb-atlas path at the head of the record; false (the stream failed) when it is refused.
bool ReadEnemyPath(CSaveStream* stream, std::wstring& path)
{
    TransferWideString(stream, path, kEnemyMaxTexturePath);
    return !stream->HasFailed();
}

bool ReadEnemyRecordTail(CSaveStream* stream, SEnemyRecordTail& tail)
{
    uint8_t armed = 0;
    TransferU8(stream, armed);
    tail.armed = armed != 0;
    if (tail.armed)
    {
        TransferName32(stream, tail.weaponName);
        TransferU32(stream, tail.totalAmmo);
    }
    tail.hasDifficulty = stream->FormatVersion() >= 3;
    if (tail.hasDifficulty)
    {
        TransferFloat(stream, tail.difficulty);
    }
    // A non-finite difficulty fails the stream, so the whole record is refused.
    if (!std::isfinite(tail.difficulty))
    {
        stream->Fail();
    }
    return !stream->HasFailed();
}
} // namespace

bool CHEnemy::CheckSavedRecord(CSaveStream* stream)
{
    std::wstring path;
    SEnemyRecordTail tail;
    // Reads in Load's order, through the same path and tail helpers.
    if (!ReadEnemyPath(stream, path) || !CheckCharacterRecord(stream) || !ReadEnemyRecordTail(stream, tail))
    {
        return false;
    }
    // Armed with a kind the game does not have, it would come back unarmed.
    if (tail.armed && !FindWeaponDef(tail.weaponName))
    {
        // An unknown weapon is noted but does not refuse the record.
        NoteSavedUnresolved(std::string("its weapon \"") + tail.weaponName + "\" is no weapon of the game");
    }
    NoteSavedTexture(path, false, {"texname"}); // its own, or its spawner's
    return true;
}

void CHEnemy::Load(CSaveStream* stream)
{
    std::wstring path;
    if (!ReadEnemyPath(stream, path))
    {
        LogPrintf("CHEnemy: limb atlas path of %s refused\n", LogName().c_str());
        return;
    }
    texturePath = path;
    if (model)
    {
        SetTexture(texturePath);
    }
    CHCharacter::Load(stream);
    // A failed character record leaves the tail unread, and weapon and difficulty stay as they
    // were.
    if (stream->HasFailed())
    {
        return;
    }
    SEnemyRecordTail tail;
    if (!ReadEnemyRecordTail(stream, tail))
    {
        LogPrintf("CHEnemy: weapon or difficulty of %s refused\n", LogName().c_str());
        return;
    }
    if (tail.hasDifficulty)
    {
        difficulty = tail.difficulty; // a game saved before difficulties were saved keeps the default
    }
    if (tail.armed)
    {
        weapon = MakeWeapon(tail.weaponName); // an unknown kind leaves the enemy unarmed
        if (weapon)
        {
            // Ammo above the int32 range is cut to its largest value.
            weapon->AddAmmo(static_cast<int32_t>(std::min<uint32_t>(tail.totalAmmo, 0x7FFFFFFFu)));
        }
    }
    // Builds the model if the enemy has none yet.
    Precache();
}

CVec2 CHEnemy::Wobble(float r) const
{
    const CHCharacter* target = PlayerCharacter();
    if (!target)
    {
        return aimTarget;
    }
    // The aim point circles the player at radius r (pixels), at angle clock, so it sweeps round as
    // clock advances; without a player it is aimTarget.
    return target->position * kPixelsPerMetre + CVec2(std::cos(clock), std::sin(clock)) * r;
}

float CHEnemy::PlayerDistance() const
{
    const CHCharacter* target = PlayerCharacter();
    // Without a player the distance is 1e9 m.
    return target ? (target->position - position).Length() : 1.0e9f;
}

namespace
{
// The enemy named by argument 1 (a string, or a number as its text); null for another entity.
CHEnemy* FindEnemy(lua_State* state)
{
    const char* name = ScriptArgText(state, 1);
    if (!name || !g_EntityManager)
    {
        return nullptr;
    }
    return AsEnemy(g_EntityManager->FindByName(name));
}

int EnGetAlert(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        return 0;
    }
    const CHEnemy* enemy = FindEnemy(state);
    if (!enemy)
    {
        return 0;
    }
    ScriptPushNumber(state, enemy->alert);
    return 1;
}

int EnSetAlert(lua_State* state)
{
    if (ScriptArgCount(state) != 2)
    {
        return 0;
    }
    CHEnemy* enemy = FindEnemy(state);
    if (!enemy)
    {
        return 0;
    }
    // Any integer is stored as given.
    enemy->alert = ScriptArgInteger(state, 2);
    return 0;
}

int EnSetState(lua_State* state)
{
    if (ScriptArgCount(state) != 2)
    {
        return 0;
    }
    CHEnemy* enemy = FindEnemy(state);
    const char* name = ScriptArgText(state, 2);
    if (!enemy || !name)
    {
        return 0;
    }
    // An unknown name leaves aiState unchanged; a known one stores its index in g_EnemyStateNames.
    for (int32_t i = 0; i < kEnemyStateCount; ++i)
    {
        if (std::strcmp(name, g_EnemyStateNames[i]) == 0)
        {
            enemy->aiState = i;
            break;
        }
    }
    return 0;
}

int EnGetState(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        return 0;
    }
    const CHEnemy* enemy = FindEnemy(state);
    if (!enemy)
    {
        return 0;
    }
    const int32_t index = enemy->aiState;
    // An index outside the table is reported as "unknown".
    ScriptPushText(state, index >= 0 && index < kEnemyStateCount ? g_EnemyStateNames[index] : "unknown");
    return 1;
}

const SScriptFunctionRegistration s_enGetAlert("en_get_alert", &EnGetAlert);
const SScriptFunctionRegistration s_enSetAlert("en_set_alert", &EnSetAlert);
const SScriptFunctionRegistration s_enSetState("en_set_state", &EnSetState);
const SScriptFunctionRegistration s_enGetState("en_get_state", &EnGetState);
} // namespace
