// "player": construction and destruction, parameters and the reaction to hits, the saved record, the
// operations other entities call, and the script functions "player_kill" and "p_set_pos".

#include "characters/actors/Player.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/HitData.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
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
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>
#include <cstring>

REGISTER_ENTITY_TYPE(CHPlayer, "player")

namespace
{
// Returns null when there is no sound system or when LoadSound leaves the pointer unset, so every
// caller and every play helper must allow for a null sound.
CSound* LoadPlayerSound(const wchar_t* path, bool loop, bool positional)
{
    CSound* sound = nullptr;
    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(path, loop, &sound, positional, kSoundCategoryEffect);
    }
    return sound;
}

// The pointer is cleared even when there is no sound system, so the destructor's pass leaves no
// sound pointer set.
void UnloadPlayerSound(CSound*& sound)
{
    if (g_SoundSystem && sound)
    {
        g_SoundSystem->UnloadSound(&sound);
    }
    sound = nullptr;
}

void LoadHudTexture(const wchar_t* path, CResource*& texture)
{
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(path, texture);
    }
}

// Like UnloadPlayerSound, this clears the pointer whether or not a renderer was there to release
// it.
void ReleaseHudTexture(CResource*& texture)
{
    if (g_Renderer && texture)
    {
        g_Renderer->ReleaseResource(texture);
    }
    texture = nullptr;
}
} // namespace

CHPlayer* FindPlayer()
{
    // Null when there is no entity manager, or when the first "player" entity is not a CHPlayer,
    // because dynamic_cast yields null then.
    return g_EntityManager ? dynamic_cast<CHPlayer*>(g_EntityManager->FindByType("player")) : nullptr;
}

CHPlayer::CHPlayer()
{
    m_updateOrder = -100;
    m_drawOrder = 10;
    m_slowMotion.current = 1.0f;
    m_slowMotion.target = 1.0f;
    collisionBox = g_CharBoxStand;
    position = CVec2(0.0f, 0.0f);
    previousPosition = position;
    moveMode = kPlayerMoveIdle;
    health = 100.0f;
    // The model is given the address of position, so it follows the player's position member.
    model = std::make_unique<AnimCharObject>(&position, kPlayerTexture, kPlayerAnimationSet, this);
    // The call is qualified so that only the base step runs, and not this class's override with
    // its LeaveSpecialState.
    CHCharacter::UpdatePhysicsMode();
    LoadHudTexture(L"textures/ui/crosshair.png", m_crosshairTexture);
    LoadHudTexture(L"textures/ui/hud_cnr.png", m_hudCornerTexture);
    LoadHudTexture(L"textures/ui/hud_cnr2.png", m_hudPanelTexture);
    AllocateQueryBuffer();
    m_meleePool = std::make_unique<CBulletPool>(L"textures/fx/blood.png", 10, kBulletKindBlow);
    substeps = 4;

    m_sounds.heartbeat = LoadPlayerSound(L"sound/heartbeats.wav", true, false);
    // The looped heartbeat starts silent; its volume is raised later by other code.
    if (g_SoundSystem && m_sounds.heartbeat)
    {
        g_SoundSystem->SetVolume(m_sounds.heartbeat, 0.0f);
    }
    m_sounds.breatheOut = LoadPlayerSound(L"sound/breathe_out.wav", false, false);
    m_sounds.breatheIn = LoadPlayerSound(L"sound/breathe_in.wav", false, false);
    m_sounds.swish = LoadPlayerSound(L"sound/swish.wav", false, true);
    m_sounds.weaponSwitch = LoadPlayerSound(L"sound/weapons/switch.wav", false, true);
    m_sounds.stepLeft = LoadPlayerSound(L"sound/step_l.wav", false, true);
    m_sounds.stepRight = LoadPlayerSound(L"sound/step_r.wav", false, true);
    m_sounds.pain[0] = LoadPlayerSound(L"sound/vo/pl_pain_1.wav", false, false);
    m_sounds.pain[1] = LoadPlayerSound(L"sound/vo/pl_pain_2.wav", false, false);
    m_sounds.jump = LoadPlayerSound(L"sound/swish_jump2.wav", false, true);
    m_sounds.palmHit = LoadPlayerSound(L"sound/palmhit.wav", false, true);
    m_sounds.climbSlide = LoadPlayerSound(L"sound/climbslide.wav", false, true);
    m_sounds.roll = LoadPlayerSound(L"sound/roll.wav", false, true);

    // The world is remembered so that the destructor removes the listener from the same world it
    // was added to; OnFixtureDestroyed then clears a held ledge when Box2D destroys it.
    if (g_PhysicsWorld)
    {
        m_listenedWorld = g_PhysicsWorld;
        m_listenedWorld->AddFixtureDestroyedListener(this);
    }
}

CHPlayer::~CHPlayer()
{
    // The listener is removed only while that world is still the global one; if the global world
    // has changed, no removal call is made.
    if (m_listenedWorld && m_listenedWorld == g_PhysicsWorld)
    {
        m_listenedWorld->RemoveFixtureDestroyedListener(this);
    }
    m_meleePool.reset();
    // m_currentWeapon points into m_weaponSlots without owning it, so it is cleared before the
    // slots delete their weapons.
    m_currentWeapon = nullptr;
    for (std::unique_ptr<CWeapon>& weapon : m_weaponSlots)
    {
        weapon.reset();
    }
    ReleaseHudTexture(m_crosshairTexture);
    ReleaseHudTexture(m_hudCornerTexture);
    ReleaseHudTexture(m_hudPanelTexture);
    model.reset();
    // This list names all thirteen sounds the constructor loads; each is unloaded and set to null.
    for (CSound** sound : {&m_sounds.heartbeat, &m_sounds.breatheOut, &m_sounds.breatheIn, &m_sounds.swish,
                           &m_sounds.weaponSwitch, &m_sounds.stepLeft, &m_sounds.stepRight, &m_sounds.pain[0],
                           &m_sounds.pain[1], &m_sounds.jump, &m_sounds.palmHit, &m_sounds.climbSlide, &m_sounds.roll})
    {
        UnloadPlayerSound(*sound);
    }
    queryBuffer.reset();
    m_interactions.clear();
}

void CHPlayer::Precache()
{
    // Textures that failed to load are null and skipped.
    for (CResource* texture : {m_crosshairTexture, m_hudCornerTexture, m_hudPanelTexture})
    {
        if (texture)
        {
            texture->EnsureLoaded(0);
        }
    }
    if (model)
    {
        model->Precache();
    }
}

void CHPlayer::UpdatePhysicsMode()
{
    CHCharacter::UpdatePhysicsMode();
    if (ragdoll)
    {
        // Passing the current actionTime as the pause leaves the action timer at its present
        // value.
        LeaveSpecialState(actionTime);
    }
}

void CHPlayer::OnFixtureDestroyed(b2Fixture* fixture)
{
    // The hanging step lets go once it finds the ledge gone.
    if (fixture == m_hangShape)
    {
        m_hangShape = nullptr;
    }
}

// The ragdoll flag is cleared first, so the physics mode is rebuilt for a standing body before any
// special state is left.
void CHPlayer::ResetForPlacement()
{
    ragdoll = false;
    UpdatePhysicsMode();
    LeaveSpecialState(actionTime);
}

void CHPlayer::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    // Keys are handled one at a time in the map's order; a coordinate that ReadCoordinateParam
    // rejects skips only that key.
    for (const auto& [key, value] : *params)
    {
        if (key == "x" || key == "y")
        {
            float metres = 0.0f;
            if (!ReadCoordinateParam("CHPlayer", key.c_str(), value, metres))
            {
                continue;
            }
            ResetForPlacement();
            if (key == "x")
            {
                // The camera and its target jump with the player, in pixels (metres times
                // kPixelsPerMetre), so the view does not travel from the old place.
                position.x = metres;
                m_cameraTarget.x = metres * kPixelsPerMetre;
                m_camera.x = metres * kPixelsPerMetre;
            }
            else
            {
                position.y = metres;
                m_cameraTarget.y = metres * kPixelsPerMetre;
                m_camera.y = metres * kPixelsPerMetre;
            }
        }
        else if (key == "dir")
        {
            if (!value.empty())
            {
                // An empty value keeps the current facing; any non-zero integer faces right.
                facingRight = ParseInt(value) != 0;
            }
        }
        else if (key == kMsgKeyHitData)
        {
            // The record comes beside the text, filled by the bullet pool; text never names one.
            if (params->refs.hitData)
            {
                TakeHit(*params->refs.hitData);
            }
        }
        else if (key == kMsgKeyMapUnload && m_specialState == kPlayerStateHanging)
        {
            LetGoOfLedge();
            m_hangShape = nullptr;
        }
    }
}

void CHPlayer::TakeHit(SHitData& hit)
{
    // A hit from the player's own bullet sets neither stop nor the effect, and deals no damage.
    if (hit.shooter == this)
    {
        hit.stop = 0;
        hit.showEffect = 0;
        return;
    }
    // A blow multiplies the impulse by 6 and turns the player into a ragdoll; the ragdoll branch
    // below then multiplies the impulse by 0.01, giving 0.06 overall.
    if (hit.kind == kBulletKindBlow)
    {
        hit.impulseScale *= 6.0f;
        ragdoll = true;
        UpdatePhysicsMode();
    }
    if (ragdoll)
    {
        hit.impulseScale *= 0.01f;
    }
    else
    {
        ResetRagdollParts();
    }
    hit.stop = 1;

    // Worked example: a bullet at 30 m/s gives 20 damage; a player at 100 health, standing still,
    // hit from the front with no earlier stagger, drops to 80.
    float damage = hit.velocity.Length() / 1.5f;
    // The previous hit's stagger is read before it is overwritten. A second hit straight after a
    // stagger of 1.9 is scaled by 1 - min(1.14, 0.9) = 0.1, so 20 becomes 2. Stagger falls over
    // time elsewhere.
    damage *= 1.0f - std::min(0.6f * m_hitStagger, 0.9f);
    // Stagger is 1.9 above 30 health and grows as health falls. At 15 health it is 1.9 * 1.5 =
    // 2.85.
    const float stagger = health > 30.0f ? 1.9f : 1.9f * (1.0f + (30.0f - health) / 30.0f);
    m_hitStagger = stagger;
    if (GetDirSign() * hit.velocity.x > 0.0f)
    {
        damage /= 1.3f; // from behind
    }
    if (hit.velocity.x * velocity.x < 0.0f)
    {
        damage /= 1.1f; // moving against the bullet
    }
    if (ragdoll)
    {
        damage *= 0.5f;
    }
    // Near death this scales the damage by 0.3 * stagger + 0.1. At 30 health or more that is 0.67.
    // At 10 health it is 1.9 * (1 + 20/30) * 0.3 + 0.1, about 1.05, so the damage can rise
    // slightly.
    if (health - damage < 20.0f)
    {
        damage *= 0.3f * stagger + 0.1f;
    }
    // Moving fast lowers the damage: at 6 m/s it is divided by 1.2.
    damage /= 1.0f + velocity.Length() / 30.0f;
    // The pain cry plays only while the player was still alive before this hit.
    if (health > 0.0f)
    {
        Play2D(m_sounds.pain[static_cast<size_t>(GameRand() % 2)]);
    }
    health -= damage;
    // A hit slows a standing or running player to 30% of his horizontal speed. A player who is
    // lying or airborne keeps his speed.
    if (!lying && !airborne)
    {
        velocity.x *= 0.3f;
    }
    if (health <= 0.0f)
    {
        ragdoll = true;
        UpdatePhysicsMode();
        FailMission();
    }
}

namespace
{
// The same calls serve Save and both readers, so the field order here is the file format; changing
// it breaks existing saves.
void TransferStateRecord(CSaveStream* stream, SPlayerStateRecord& record)
{
    TransferI32(stream, record.state);
    TransferFloat(stream, record.climbTarget);
    TransferI32(stream, record.climbOver);
    TransferI32(stream, record.hangFacing);
    TransferFloat(stream, record.ladderX);
    TransferFloat(stream, record.ladderTop);
    TransferFloat(stream, record.ladderBottom);
}

bool IsSoundStateRecord(const SPlayerStateRecord& record)
{
    // The state must be 0 to 8 and the floats finite. The ladder top must not lie below its
    // bottom, since y grows downward. climbOver and hangFacing are not checked.
    return record.state >= kPlayerStateNone && record.state <= kPlayerStatePickUp &&
           std::isfinite(record.climbTarget) && std::isfinite(record.ladderX) && std::isfinite(record.ladderTop) &&
           std::isfinite(record.ladderBottom) && record.ladderTop <= record.ladderBottom;
}

// What the record holds after the character record.
struct SPlayerRecordTail
{
    struct SSlot
    {
        bool present = false;
        char name[32] = {};
        int32_t ammo = 0;
    };

    std::array<SSlot, kPlayerSlotCount> slots;
    int32_t pending = 0;
    CVec2 camera;
    int32_t slot = 1;
    int32_t firearmSlot = 1;
    int32_t grenadeSlot = 4;
    float away = 1.0f;
    SPlayerStateRecord state;
};

// Reads the record after the character record: null when it is sound, else why not (the stream
// failed).
const char* ReadPlayerRecordTail(CSaveStream* stream, SPlayerRecordTail& tail)
{
    // Fields are read in the order Save writes them; the name and ammunition follow only a
    // non-zero presence byte.
    for (SPlayerRecordTail::SSlot& slot : tail.slots)
    {
        uint8_t present = 0;
        TransferU8(stream, present);
        slot.present = present != 0;
        if (slot.present)
        {
            TransferName32(stream, slot.name);
            TransferI32(stream, slot.ammo);
        }
    }
    TransferI32(stream, tail.pending);
    TransferFloat(stream, tail.camera.x);
    TransferFloat(stream, tail.camera.y);
    TransferI32(stream, tail.slot);
    TransferI32(stream, tail.firearmSlot);
    TransferI32(stream, tail.grenadeSlot);
    TransferFloat(stream, tail.away);
    TransferStateRecord(stream, tail.state);
    // The stream is checked once, after all the reads, so a truncated record is caught here
    // whichever field ran out.
    if (stream->HasFailed())
    {
        return "it ends early";
    }
    if (!IsSoundStateRecord(tail.state))
    {
        // Marking the stream failed also makes any later reads by the caller see the failure.
        stream->Fail();
        return "its special state or the state's numbers are out of range";
    }
    return nullptr;
}
} // namespace

void CHPlayer::Save(CSaveStream* stream)
{
    CHCharacter::Save(stream);
    for (std::unique_ptr<CWeapon>& weapon : m_weaponSlots)
    {
        // A slot counts as present only if it holds a weapon that has a definition; otherwise only
        // the zero byte is written.
        uint8_t present = weapon && weapon->definition ? 1 : 0;
        TransferU8(stream, present);
        if (present)
        {
            char name[32] = {};
            std::memcpy(name, weapon->definition->name, sizeof(name));
            stream->Transfer(name, sizeof(name));
            int32_t ammo = weapon->GetTotalAmmo();
            TransferI32(stream, ammo);
        }
    }
    TransferI32(stream, m_pendingSlotChange);
    TransferFloat(stream, m_camera.x);
    TransferFloat(stream, m_camera.y);
    TransferI32(stream, m_currentSlot);
    TransferI32(stream, m_lastFirearmSlot);
    TransferI32(stream, m_lastGrenadeSlot);
    // Only 0 or 1 is saved. A weapon put away at 0.7 saves as put away, and one at 0.3 saves as in
    // the hand.
    float away = m_weaponAway >= 0.5f ? 1.0f : 0.0f;
    TransferFloat(stream, away);
    SPlayerStateRecord state = GetStateRecord();
    TransferStateRecord(stream, state);
}

SPlayerStateRecord CHPlayer::GetStateRecord() const
{
    SPlayerStateRecord state;
    state.state = m_specialState;
    state.climbTarget = m_climbTarget;
    state.climbOver = m_climbOver;
    state.hangFacing = m_hangFacing;
    state.ladderX = m_ladderX;
    state.ladderTop = m_ladderTop;
    state.ladderBottom = m_ladderBottom;
    return state;
}

// This static check reads the record without touching any player. A weapon kind the game lacks is
// noted, but does not refuse the record.
bool CHPlayer::CheckSavedRecord(CSaveStream* stream)
{
    if (!CheckCharacterRecord(stream))
    {
        return false;
    }
    SPlayerRecordTail tail;
    if (const char* problem = ReadPlayerRecordTail(stream, tail))
    {
        LogPrintf("CHPlayer: saved record refused (%s)\n", problem);
        return false;
    }
    // A weapon of a kind the game does not have is left out by the load.
    for (const SPlayerRecordTail::SSlot& slot : tail.slots)
    {
        if (slot.present && !FindWeaponDef(slot.name))
        {
            NoteSavedUnresolved(std::string("its weapon \"") + slot.name + "\" is no weapon of the game");
        }
    }
    return true;
}

void CHPlayer::Load(CSaveStream* stream)
{
    CHCharacter::Load(stream);
    // If the character record already failed, the tail is not read and the player keeps whatever
    // the base load set.
    if (stream->HasFailed())
    {
        return;
    }
    SPlayerRecordTail tail;
    if (const char* problem = ReadPlayerRecordTail(stream, tail))
    {
        LogPrintf("CHPlayer: record of %s refused (%s)\n", LogName().c_str(), problem);
        return;
    }
    // Health and the ragdoll are not saved, so a loaded player always stands up at full health.
    health = 100.0f;
    ragdoll = false;
    UpdatePhysicsMode();

    for (size_t slot = 0; slot < m_weaponSlots.size(); ++slot)
    {
        const SPlayerRecordTail::SSlot& saved = tail.slots[slot];
        // A slot that is absent in the save, or has an unknown kind or a failed factory, keeps the
        // weapon it already held.
        if (!saved.present)
        {
            continue;
        }
        const SWeaponDef* def = FindWeaponDef(saved.name);
        if (!def)
        {
            LogPrintf("CHPlayer: saved weapon of unknown kind %s left out\n", saved.name);
            continue;
        }
        std::unique_ptr<CWeapon> weapon = def->factory();
        if (!weapon)
        {
            continue;
        }
        weapon->owner = this;
        // SetTotalAmmo replaces any ammunition the factory gives, unlike EquipWeaponSlot, which
        // adds to it.
        weapon->SetTotalAmmo(saved.ammo); // exactly the saved rounds, also for kinds that start with some
        // If the weapon in hand is about to be deleted, the hand is cleared; it is set again from
        // the restored slot below.
        if (m_weaponSlots[slot].get() == m_currentWeapon)
        {
            m_currentWeapon = nullptr;
        }
        m_weaponSlots[slot] = std::move(weapon);
    }

    const int32_t pending = tail.pending;
    CVec2 savedCamera = tail.camera;
    const int32_t slot = tail.slot;
    const int32_t firearmSlot = tail.firearmSlot;
    const int32_t grenadeSlot = tail.grenadeSlot;
    const float away = tail.away;
    const SPlayerStateRecord& state = tail.state;

    // Slot numbers index the five slots: what a file says is brought into range.
    const auto clampLogged = [this](const char* what, int32_t value, int32_t low, int32_t high)
    {
        const int32_t clamped = std::clamp(value, low, high);
        if (clamped != value)
        {
            LogPrintf("CHPlayer: saved %s %d of %s out of range, %d taken\n", what, value, LogName().c_str(), clamped);
        }
        return clamped;
    };
    // Example: a saved slot of 7 becomes 5 (kPlayerSlotCount) and is logged; a slot change of -9
    // becomes -4.
    m_pendingSlotChange = clampLogged("slot change", pending, -4, 4);
    if (!std::isfinite(savedCamera.x) || !std::isfinite(savedCamera.y))
    {
        LogPrintf("CHPlayer: saved camera of %s is not finite, the player's position taken\n", LogName().c_str());
        savedCamera = position * kPixelsPerMetre;
    }
    m_camera = savedCamera;
    // Previous, current and target camera are made equal, so the view starts at rest instead of
    // blending from an older place.
    m_previousCamera = m_camera;
    m_cameraTarget = m_camera;
    m_currentSlot = clampLogged("slot", slot, 1, kPlayerSlotCount);
    // The slot is clamped to 1 to 5 before it is used as an index; the weapon in hand may be null
    // if that slot is empty.
    m_currentWeapon = m_weaponSlots[static_cast<size_t>(m_currentSlot - 1)].get();
    m_lastFirearmSlot = clampLogged("firearm slot", firearmSlot, 1, 3);
    m_lastGrenadeSlot = clampLogged("grenade slot", grenadeSlot, 4, 5);
    // A weapon-away value that is not finite counts as fully put away.
    m_weaponAway = std::isfinite(away) ? std::clamp(away, 0.0f, 1.0f) : 1.0f;
    // The special state is restored only after health, the physics mode and the weapons are set.
    RestoreSpecialState(state);
    Precache();
}

void CHPlayer::EquipWeaponSlot(int32_t index, const char* weaponName, int32_t ammo)
{
    if (index < 0 || index >= kPlayerSlotCount)
    {
        LogPrintf("CHPlayer: EquipWeaponSlot - no slot at index %d\n", index);
        return;
    }
    const SWeaponDef* def = FindWeaponDef(weaponName);
    if (!def)
    {
        LogPrintf("CHPlayer: EquipWeaponSlot - unknown weapon %s\n", weaponName ? weaponName : "(none)");
        return;
    }
    std::unique_ptr<CWeapon> weapon = def->factory();
    if (!weapon)
    {
        return;
    }
    // The index counts from 0, while m_currentSlot counts from 1, so index 0 is slot 1.
    std::unique_ptr<CWeapon>& slot = m_weaponSlots[static_cast<size_t>(index)];
    if (slot.get() == m_currentWeapon)
    {
        m_currentWeapon = nullptr;
    }
    slot = std::move(weapon); // the weapon it replaces is deleted
    // If the replaced slot is the current one, the new weapon goes straight into the hand.
    if (index + 1 == m_currentSlot)
    {
        m_currentWeapon = slot.get();
    }
    // AddAmmo adds to whatever ammunition the factory's weapon starts with.
    slot->AddAmmo(ammo);
    slot->owner = this;
}

CWeapon* CHPlayer::GetWeaponInSlot(int32_t index) const
{
    return index >= 0 && index < kPlayerSlotCount ? m_weaponSlots[static_cast<size_t>(index)].get() : nullptr;
}

void CHPlayer::TakeSlotInHand(int32_t number)
{
    if (number < 1 || number > kPlayerSlotCount)
    {
        return;
    }
    m_currentSlot = number;
    // The weapon in hand may be null when that slot is empty.
    m_currentWeapon = m_weaponSlots[static_cast<size_t>(number - 1)].get();
}

void CHPlayer::EmptyWeaponSlot(int32_t index)
{
    if (index < 0 || index >= kPlayerSlotCount)
    {
        return;
    }
    std::unique_ptr<CWeapon>& slot = m_weaponSlots[static_cast<size_t>(index)];
    if (slot.get() == m_currentWeapon)
    {
        // m_currentSlot is left as it is, so the current slot stays selected but the hand is
        // empty.
        m_currentWeapon = nullptr;
    }
    slot.reset();
}

void CHPlayer::UnholsterWeapon()
{
    if (m_weaponAway > 0.0f && m_drawing == 0 && m_currentWeapon)
    {
        // The draw starts from fully put away, whatever partial value was there. Nothing happens
        // while a draw already runs, with the weapon fully ready, or with nothing in hand.
        m_weaponAway = 1.0f;
        m_drawing = 1;
        m_holstering = 0;
        PlayCharAnim(model.get(), "weaponchange", true);
    }
}

void CHPlayer::HolsterWeapon()
{
    if (m_weaponAway < 1.0f && m_holstering == 0)
    {
        // The holster starts from fully ready, and a holster already under way is not restarted.
        m_weaponAway = 0.0f;
        m_holstering = 1;
        m_drawing = 0;
        PlayCharAnim(model.get(), "weaponchange", true);
    }
}

void CHPlayer::PlayAt(CSound* sound, const CVec2& point) const
{
    if (sound)
    {
        // The sound is stopped first, so one that is already playing starts over from its
        // beginning.
        sound->Stop();
        sound->SetPosition(point.x, point.y);
        sound->Play();
    }
}

void CHPlayer::Play2D(CSound* sound) const
{
    if (sound)
    {
        sound->Stop();
        sound->Play();
    }
}

SPose* CHPlayer::TargetPose() const
{
    CCharBody* body = GetBody();
    return body ? &body->m_targetPose : nullptr;
}

namespace
{
// "player_kill": fails the mission and kills the player; extra arguments are ignored.
int PlayerKill(lua_State* /*state*/)
{
    CHPlayer* player = FindPlayer();
    // The mission fails even when no player exists.
    FailMission();
    if (player)
    {
        player->health = 0.0f;
        player->ragdoll = true;
        player->UpdatePhysicsMode();
    }
    return 0;
}

// "p_set_pos" (x, y in pixels): moves the player, or its whole ragdoll, there.
int PlayerSetPos(lua_State* state)
{
    // Calls with fewer than two arguments, or with coordinates that are not finite or are beyond
    // 1e8 pixels in size, are ignored.
    if (ScriptArgCount(state) < 2)
    {
        return 0;
    }
    const double x = ScriptArgNumber(state, 1);
    const double y = ScriptArgNumber(state, 2);
    CHPlayer* player = FindPlayer();
    if (!player || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e8 || std::fabs(y) > 1.0e8)
    {
        return 0;
    }
    if (player->ragdoll)
    {
        // A ragdoll is moved by rewriting the position of its computed pose and applying it, so
        // the whole body moves together; a body that is not built is left in place.
        if (CCharBody* body = player->GetBody(); body && body->IsBuilt())
        {
            SPose pose;
            body->ComputePose(pose);
            pose[kPoseXPos] = static_cast<float>(x);
            pose[kPoseYPos] = static_cast<float>(y);
            body->ApplyPose(pose);
        }
        return 0;
    }
    // The pixels are converted to metres: 200 pixels becomes 10 metres. Unlike the "x" and "y"
    // parameters, the camera is not moved.
    player->position = CVec2(static_cast<float>(x * 0.05), static_cast<float>(y * 0.05));
    return 0;
}

// These objects are built at static initialisation and register the two script functions under
// their names.
const SScriptFunctionRegistration s_playerKill("player_kill", &PlayerKill);
const SScriptFunctionRegistration s_playerSetPos("p_set_pos", &PlayerSetPos);
} // namespace
