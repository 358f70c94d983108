// The player's fixed step: cursor and aim point, health regeneration, slow motion with heartbeat and
// breathing, darkness, the ragdoll and the landings, running, crouching, sneaking, the prone slide,
// the dive and the jumps; then the body, the camera and the footsteps.

#include "characters/actors/Player.h"
#include "characters/actors/PlayerActions.h"
#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/GrenadeExplosion.h"
#include "characters/combat/SoundEvents.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "geometry/ScalarMath.h"
#include "level/map/GameMapLink.h"

#include <algorithm>

#include <cmath>

namespace
{
using namespace player_actions;

// The DirectInput code of the G key, which drops a live grenade at the player's feet.
constexpr int kKeyG = 0x22;

// Returns null when there is no entity manager or when the entity found under that type name is
// not a CSoundEvents, so every caller must check the result before emitting a noise.
CSoundEvents* FindNoiseEvents()
{
    return g_EntityManager ? dynamic_cast<CSoundEvents*>(g_EntityManager->FindByType("_ssys")) : nullptr;
}
} // namespace

void CHPlayer::Update()
{
    m_meleePool->Update();

    // The cursor of the last step is kept before the new one is read.
    m_previousCursor = m_cursor;
    if (g_Input)
    {
        m_cursor = g_Input->GetVirtualCursor();
    }
    // The aim point is the camera plus the cursor's offset from (320, 240), scaled by the map
    // zoom. For example, a cursor at (420, 240) with zoom 0.75 puts the aim 75 units to the right
    // of the camera.
    m_aimPoint = m_camera + (m_cursor - CVec2(320.0f, 240.0f)) * GetMapZoom();

    if (m_shakeTime > 0.0f)
    {
        m_shakeTime -= g_DeltaTime;
    }
    // Clamping to zero also zeroes the shake amplitude and phase product that UpdateCamera adds,
    // so the camera stops shaking.
    if (m_shakeTime <= 0.0f)
    {
        SetAnimState(ANIMSTATE_SHOOT, false);
        m_shakeTime = 0.0f;
    }

    // Health regenerates at 10 per second, only while alive and below 100. A player at 0 or less
    // never regains health here.
    if (health > 0.0f && health < 100.0f)
    {
        health = std::min(100.0f, health + 10.0f * g_DeltaTime);
    }

    // This fills queryBuffer and queryCount once per step. The ledge, wall and ladder detections
    // below read this buffer without querying again, so this call must come before them.
    QueryBox(64.0f, 85.0f);

    if (scripted)
    {
        // A cutscene drives the player and owns the time scale.
        if (m_sounds.heartbeat)
        {
            if (g_SoundSystem)
            {
                g_SoundSystem->SetVolume(m_sounds.heartbeat, 0.0f);
            }
            m_sounds.heartbeat->Stop();
        }
        // A cutscene fixes the zoom at 0.75, which is the same value UpdateSlowMotion gives at
        // full speed.
        SetMapZoom(0.75f);
        UpdateBody();
        UpdateCamera();
        if (ragdoll)
        {
            // While a cutscene holds the ragdoll, the player's position follows the torso limb.
            previousPosition = position;
            position = LimbPosition(kLimbTorso);
        }
        return;
    }

    // Slow motion and darkness run before the ragdoll check, so the time scale keeps easing even
    // while the player lies limp.
    UpdateSlowMotion();
    UpdateDarkness();
    if (ragdoll)
    {
        // UpdateRagdoll does its own animation and model update, so nothing below runs while the
        // ragdoll is on.
        UpdateRagdoll();
        return;
    }
    // On the first grounded step after being airborne, UpdateLanding returns true, and special
    // states and movement are skipped for that step.
    if (UpdateLanding())
    {
        return;
    }

    // A jump that lets go of a ledge or a ladder is taken by that state alone, not once more below.
    const bool jumpTaken = m_specialState == kPlayerStateHanging || m_specialState == kPlayerStateLadder;
    UpdateSpecialState();
    // Free movement runs only when UpdateSpecialState has left no special state active.
    if (m_specialState == kPlayerStateNone)
    {
        // Room to stand.
        if (!lying)
        {
            CVec2 resolved;
            // If the standing box cannot be placed, or placing it shifts the player sideways by
            // more than 0.25, the player is forced to crouch. A shift of 0.3, for example, forces
            // the crouch.
            if (!TryPlaceBox(g_CharBoxStand, 2, resolved) || std::fabs(resolved.x - position.x) > 0.25f)
            {
                crouching = 1;
                collisionBox = g_CharBoxCrouch;
            }
        }

        // While an interaction is available and the interact action is held, horizontal movement,
        // the prone slide and the dive are all suppressed.
        const bool blocked = !m_interactions.empty() && Down(g_ActInteract);
        if (m_hitStagger > 0.0f)
        {
            m_hitStagger -= 2.0f * g_DeltaTime;
        }
        if (m_jumpCooldown > 0.0f)
        {
            m_jumpCooldown -= g_DeltaTime;
        }
        if (!lying)
        {
            // The move mode falls back to idle every step. UpdateHorizontalMovement sets it to
            // left or right again when a direction is held.
            moveMode = kPlayerMoveIdle;
        }
        if (!blocked && !lying && m_jumpCooldown <= 0.0f)
        {
            UpdateHorizontalMovement();
        }
        if (lying && velocity.y > 15.0f * g_DeltaTime)
        {
            velocity.y -= 15.0f * g_DeltaTime; // prone, the player falls more slowly
        }
        // The prone slide starts only on the press itself, and only once actionTime has run out.
        if (Pressed(g_ActMoveDn) && !blocked && actionTime <= 0.0f)
        {
            UpdateProneSlide();
        }
        // A dive roll keeps its low sliding friction; every other non-prone step restores 0.6.
        if (!lying && m_specialState != kPlayerStateDiveRoll)
        {
            groundFriction = 0.6f;
        }
        if (Pressed(g_ActShootDodge) && !blocked)
        {
            UpdateDive();
        }
        // The toggle reacts on release. At that step UpdateCrouchHold has not yet reset the hold
        // time, so UpdateCrouchToggle can still tell a long hold from a tap.
        if (!lying && Released(g_ActCrouch))
        {
            UpdateCrouchToggle();
        }
        UpdateCrouchHold();
        if (!airborne)
        {
            m_airLeanUsed = 0;
        }
        // If this step began hanging or on a ladder, the jump was already consumed by that state.
        if (Pressed(g_ActJump) && !jumpTaken)
        {
            UpdateJump();
        }

        // DetectLedgeGrab sets actionTime to 1 when it grabs. Since DetectWallClimb and
        // DetectLadder both return early while actionTime > 0, a grab blocks them for that step.
        DetectLedgeGrab();
        DetectWallClimb();
        DetectLadder();
        if (g_Input && g_Input->GetKeyState(kKeyG) == 1 && g_EntityManager)
        {
            if (auto* grenade = dynamic_cast<CGrenadeExplosion*>(g_EntityManager->Create("grenade_exp", nullptr)))
            {
                // The grenade starts at the player's position in pixels, moving 5 forward and 5
                // up.
                grenade->Launch(position * kPixelsPerMetre, CVec2(GetDirSign() * 5.0f, -5.0f));
            }
        }
    }

    GatherInteractions();
    UpdateInteractionMenu();
    UpdateBody();
    UpdateCamera();
}

void CHPlayer::UpdateSlowMotion()
{
    if (GetMissionState() != kMissionRunning)
    {
        // Outside a running mission, the time scale is snapped straight to 0.05 rather than eased
        // toward it.
        m_slowMotion.target = 0.05f;
        m_slowMotion.current = 0.05f;
    }
    else if (health < 20.0f)
    {
        m_slowMotion.target = 0.2f;
    }
    else if (lying && m_diveTime < 1.0f)
    {
        m_slowMotion.target = 0.25f;
        // The dive timer counts only while prone slow motion is active. It resets only once the
        // player is no longer lying, so a dive longer than 1 second cannot trigger slow motion
        // again until the player stands.
        m_diveTime += g_DeltaTime;
    }
    else
    {
        m_slowMotion.target = 1.0f;
        if (!lying)
        {
            m_diveTime = 0.0f;
        }
    }
    // The breath out plays on the first step of dive slow motion, while the current value is still
    // exactly 1.
    if (m_slowMotion.target == 0.25f && m_slowMotion.current == 1.0f)
    {
        Play2D(m_sounds.breatheOut);
    }
    if (m_slowMotion.target == 1.0f && m_slowMotion.current < 0.5f)
    {
        Play2D(m_sounds.breatheIn);
    }
    m_slowMotion.Step(2.0f * g_DeltaTime);

    const float value = m_slowMotion.current;
    if (g_GameApp)
    {
        g_GameApp->SetTimeScale(value);
    }
    else
    {
        g_TimeScale = value;
    }
    // The zoom runs from 0.75 at full speed down to 0.7025 at a time scale of 0.05.
    SetMapZoom(value * 0.05f + 0.7f);
    const float v = std::max(0.0f, value);
    // Heartbeat volume is (1 - v)^4. It is 0 at full speed, about 0.41 at 0.2 and about 0.81 at
    // 0.05. The heartbeat is stopped whenever the volume reaches 0.
    const float volume = std::pow(1.0f - v, 4.0f);
    if (m_sounds.heartbeat)
    {
        if (g_SoundSystem)
        {
            g_SoundSystem->SetVolume(m_sounds.heartbeat, volume);
        }
        if (volume > 0.0f)
        {
            m_sounds.heartbeat->Play();
        }
        else
        {
            m_sounds.heartbeat->Stop();
        }
    }
}

void CHPlayer::UpdateDarkness()
{
    const CColorF light = SpriteLightAt(position * kPixelsPerMetre);
    const float level = (light.r + light.g + light.b) / 3.0f;
    // The sprite light runs from 0.125 to 0.875: from 1 at the darkest spot to 0 from a quarter on.
    m_darkness.target = level >= 0.25f ? 0.0f : std::clamp(1.0f - (level - 0.125f) * 8.0f, 0.0f, 1.0f);
    m_darkness.Step(2.0f * g_DeltaTime);
}

bool CHPlayer::UpdateRagdoll()
{
    previousPosition = position;
    position = LimbPosition(kLimbTorso);
    const CCharBody* body = GetBody();
    float torsoSpeed = 0.0f;
    if (body && body->IsBuilt())
    {
        torsoSpeed = body->GetLimb(kLimbTorso)->GetLinearVelocity().Length();
    }
    // A living ragdoll gets up once the torso is nearly still (below 0.01) or when jump is held.
    if (health > 0.0f && (torsoSpeed < 0.01f || Down(g_ActJump)))
    {
        groundFriction = 0.6f;
        // Lying is cleared here, but ragdoll stays true until after GetUp, because GetUp does
        // nothing when neither flag is set.
        lying = false;
        moveMode = kPlayerMoveIdle;
        collisionBox = crouching ? g_CharBoxCrouch : g_CharBoxStand;
        GetUp();
        // The upward kick of 13 lifts the player off the ground as the ragdoll ends.
        velocity.y -= 13.0f;
        ragdoll = false;
        UpdatePhysicsMode();
    }
    // The ragdoll path drives the camera, animation, aim and weapon directly and never calls
    // MoveAndCollide.
    UpdateCamera();
    model->SelectAnimation();
    model->GetAnimChar()->Update();
    if (SPose* pose = TargetPose())
    {
        UpdateAim(*pose);
    }
    model->Update();
    UpdateWeapon();
    return true;
}

bool CHPlayer::UpdateLanding()
{
    // This runs only on the step the player touches down: grounded now, airborne on the last step,
    // and not a ragdoll.
    if (airborne || !wasAirborne || ragdoll)
    {
        return false;
    }
    if (crouching && !lying)
    {
        collisionBox = g_CharBoxCrouch;
    }
    // A landing at 18 or below returns false, so the normal update continues on the same step.
    if (landingSpeed <= 18.0f)
    {
        return false;
    }
    // Damage is 8 per unit of speed above 23. A landing at 25 costs 16 health.
    const float damage = std::max(0.0f, landingSpeed - 23.0f) * 8.0f;
    const float h = health - damage;
    // Outcomes for a player at full health: speed 35 costs 96 and leaves 4, which is raised to 10.
    // Speed 40 leaves -36, which also becomes 10 but with a ragdoll. Speed 45 leaves -76, which is
    // applied and fails the mission.
    if (h >= 10.0f || h <= -60.0f)
    {
        health = h;
        if (h <= 0.0f)
        {
            FailMission();
        }
    }
    else
    {
        if (h < -35.0f)
        {
            ragdoll = true;
            UpdatePhysicsMode();
        }
        health = 10.0f; // a fall that would leave the player between -60 and 10 leaves it at 10
    }

    // At 28 or more the landing always turns into a ragdoll. A prone landing below 28 does nothing
    // more here.
    if (landingSpeed >= 28.0f || lying)
    {
        if (landingSpeed >= 28.0f)
        {
            ragdoll = true;
            UpdatePhysicsMode();
        }
    }
    else if (landingSpeed > 25.0f && std::fabs(velocity.x) > 0.2f)
    {
        // Between 25 and 28, any sideways speed above 0.2 turns the landing into a roll. At lower
        // speeds, a roll needs the held direction and a speed of more than 0.8 in that direction.
        StartRoll();
    }
    else if ((moveMode == kPlayerMoveLeft && velocity.x < -0.8f) || (moveMode == kPlayerMoveRight && velocity.x > 0.8f))
    {
        StartRoll();
    }
    else
    {
        PlayCharAnim(model.get(), "jumpend", false);
    }
    // Clearing the landing speed stops StartRoll or a later landing from reusing it.
    landingSpeed = 0.0f;
    return true;
}

void CHPlayer::UpdateHorizontalMovement()
{
    float speed = 0.0f;
    const bool left = Down(g_ActMoveLf);
    const bool right = Down(g_ActMoveRt);
    const bool runEndAllowed = crouching == 0 && !airborne && std::fabs(velocity.x) > 0.5f;
    // With both directions held, neither branch runs and the speed stays 0.
    if (left && !right)
    {
        speed = -10.0f;
        if (!airborne)
        {
            // Facing changes only on the ground; in the air the player keeps the way he faced.
            facingRight = false;
        }
        moveMode = kPlayerMoveLeft;
    }
    if (Released(g_ActMoveLf) && !right && runEndAllowed)
    {
        PlayCharAnim(model.get(), "runend", false);
    }
    if (right && !left)
    {
        speed += 10.0f;
        if (!airborne)
        {
            facingRight = true;
        }
        moveMode = kPlayerMoveRight;
    }
    if (Released(g_ActMoveRt) && !left && runEndAllowed)
    {
        PlayCharAnim(model.get(), "runend", false);
    }

    if (!airborne)
    {
        const float f1 = groundProbeFraction[0];
        const float f2 = groundProbeFraction[1];
        // Worked example: with crouch held, f1 = 0.5 and f2 = 1.4 pass the test. The speed drops
        // to a fifth and facingRight becomes false.
        if (Down(g_ActCrouch) && ((f1 > 1.0f) != (f2 > 1.0f)) && std::fabs(f1 - f2) > 0.8f)
        {
            // One foot over an edge: creep, facing the side that has ground.
            speed *= 0.2f;
            facingRight = !(f1 <= 1.0f);
        }
        if (crouching == 0)
        {
            velocity.x = speed;
        }
        else
        {
            // Crouch walking moves at 6 after a tap toggle and at 3 while sneaking with crouch
            // held past 0.2 seconds.
            velocity.x = speed * (m_crouchHoldTime <= 0.2f ? 0.6f : 0.3f);
        }
    }
    else if (actionTime <= 0.0f)
    {
        const float k = Down(g_ActCrouch) ? -1.0f : 1.0f;
        // Air control adds 9 per second toward the held direction. Holding crouch reverses this
        // into braking. None of it applies while actionTime is still running.
        velocity.x += k * speed * 0.9f * g_DeltaTime;
    }
}

void CHPlayer::GetUpFromProne()
{
    // GetUp runs while lying is still true, because it returns early otherwise. The lift of 0.8
    // makes up for switching from the wide box back to a standing or crouching one.
    GetUp();
    velocity.y *= 0.5f;
    lying = false;
    moveMode = kPlayerMoveIdle;
    position.y -= 0.8f;
    collisionBox = crouching ? g_CharBoxCrouch : g_CharBoxStand;
}

bool CHPlayer::LieDown(int32_t mode, const char* animation)
{
    CVec2 resolved;
    // The wide box must fit within 2 of the current position. On failure nothing about the player
    // changes.
    if (!TryPlaceBox(g_CharBoxWide, 4, resolved) || (resolved - position).Length() >= 2.0f)
    {
        return false; // no room to lie here
    }
    moveMode = mode;
    groundFriction = 0.002f;
    lying = true;
    collisionBox = g_CharBoxWide;
    model->StopBaseOneShot();
    PlayCharAnim(model.get(), animation, false);
    return true;
}

void CHPlayer::UpdateProneSlide()
{
    // This is +1 when the aim point lies to the player's left and -1 when it lies to the right.
    const float awayFromAim = Sign(position.x * kPixelsPerMetre - m_aimPoint.x);
    if (!lying)
    {
        if (velocity.x == 0.0f || !LieDown(kPlayerMoveProneSlide, "lie_bf"))
        {
            return;
        }
        if (!airborne && velocity.x * awayFromAim > 0.0f)
        {
            // Sliding away from the aim point: a hop, turning to face it.
            velocity.y = -12.0f;
            // The hop turns the player to face back toward the aim point, against the direction of
            // the slide.
            facingRight = velocity.x < 0.0f;
        }
        return;
    }
    if (moveMode != kPlayerMoveProneSlide)
    {
        return;
    }
    const float pushed = (Down(g_ActMoveLf) ? -1.0f : 0.0f) + (Down(g_ActMoveRt) ? 1.0f : 0.0f);
    // A second press while sliding becomes a dive roll when the held direction points away from
    // the aim and against the facing. Any other press gets the player up.
    if (awayFromAim * pushed > 0.0f && GetDirSign() * pushed < 0.0f)
    {
        lying = false;
        moveMode = kPlayerMoveIdle;
        collisionBox = crouching ? g_CharBoxCrouch : g_CharBoxStand;
        PlayCharAnim(model.get(), "airroll", false);
        EnterSpecialState(kPlayerStateDiveRoll, 0.5f);
    }
    else
    {
        GetUpFromProne();
    }
}

void CHPlayer::UpdateDive()
{
    if (!lying)
    {
        // Standing, a dive needs a speed above 5; crouching, it can start at any speed.
        if ((!crouching && std::fabs(velocity.x) <= 5.0f) || !LieDown(kPlayerMoveDive, "crawl_b"))
        {
            return;
        }
        if (!crouching && !airborne)
        {
            velocity.y = -12.0f; // a leap
        }
        return;
    }
    if (moveMode != kPlayerMoveDive)
    {
        return;
    }
    const bool forwardDown = facingRight ? Down(g_ActMoveRt) : Down(g_ActMoveLf);
    // A second press while moving faster than 2 with forward held rolls out of the dive.
    if (std::fabs(velocity.x) > 2.0f && forwardDown)
    {
        PlayCharAnim(model.get(), "roll", false);
        EnterSpecialState(kPlayerStateDiveRoll, 0.5f);
        lying = false;
        moveMode = kPlayerMoveIdle;
        collisionBox = g_CharBoxStand;
        return;
    }
    // Getting up where there is no room to stand leaves the player crouching, in the crouching box.
    GetUpFromProne();
}

void CHPlayer::UpdateCrouchToggle()
{
    // A release after a hold longer than 0.2 seconds restores the crouch state saved when the hold
    // began. A shorter tap flips the state.
    crouching = m_crouchHoldTime > 0.2f ? m_crouchBeforeHold : 1 - crouching;
    if (crouching)
    {
        collisionBox = g_CharBoxCrouch;
        return;
    }
    // Standing up needs the probe from 0.8 to 1.6 above the position to find nothing.
    const float ceiling = Probe(CVec2(position.x, position.y - 0.8f), CVec2(position.x, position.y - 1.6f));
    if (ceiling >= 1.0f)
    {
        collisionBox = g_CharBoxStand;
    }
    else
    {
        crouching = 1; // no room to stand
    }
}

void CHPlayer::UpdateCrouchHold()
{
    const bool down = Down(g_ActCrouch);
    const bool wasDown = WasDown(g_ActCrouch);
    // The hold time counts only while crouch was down on both this step and the last, and stops at
    // 5.
    if (down && wasDown && m_crouchHoldTime < 5.0f)
    {
        const float before = m_crouchHoldTime;
        m_crouchHoldTime += g_DeltaTime;
        // Crossing 0.2 saves the current crouch state for UpdateCrouchToggle and forces a crouch
        // for sneaking.
        if (before <= 0.2f && m_crouchHoldTime > 0.2f)
        {
            m_crouchBeforeHold = crouching;
            crouching = 1;
        }
    }
    // The reset waits until crouch is up on two steps in a row, so the step of release still sees
    // the hold time.
    if (!down && !wasDown)
    {
        m_crouchHoldTime = 0.0f;
    }
}

void CHPlayer::UpdateJump()
{
    if (lying)
    {
        GetUpFromProne();
    }
    else if (!airborne)
    {
        velocity.y = -12.0f;
        // A ground jump also adds 2 in the direction of travel.
        velocity.x += 2.0f * Sign(velocity.x);
        position.y -= 0.005f;
        PlayCharAnim(model.get(), "jump", false);
        PlayAt(m_sounds.jump, position * kPixelsPerMetre);
    }
    else if (m_specialState == kPlayerStateNone && m_jumpCooldown <= 0.0f && m_airLeanUsed == 0)
    {
        // The air lean, once per airtime.
        velocity.x += GetDirSign() * 1.5f;
        velocity.y -= 5.0f;
        PlayCharAnim(model.get(), "jump_lean", false);
        m_airLeanUsed = 1;
        PlayAt(m_sounds.jump, position * kPixelsPerMetre);
    }
    collisionBox = g_CharBoxStand;
}

void CHPlayer::UpdateBody()
{
    MoveAndCollide();
    groundStep.Step(10.0f * g_DeltaTime);
    // The hang point is reapplied after MoveAndCollide, so the collision move cannot drag a
    // hanging player off a ledge that carries him.
    if (m_specialState == kPlayerStateHanging && m_hangShape)
    {
        const b2Vec2 p = m_hangShape->GetBody()->GetWorldPoint(b2Vec2(m_hangLocal.x, m_hangLocal.y));
        position = CVec2(p.x, p.y);
        velocity = CVec2(0.0f, 0.0f);
    }

    // In the air, the player counts as moving only while falling at 15 or more.
    const bool moving = std::fabs(velocity.x) > 0.5f && !(airborne && velocity.y < 15.0f);
    // On a ladder, UpdateLadder sets the moving state itself.
    if (m_specialState != kPlayerStateLadder)
    {
        SetAnimState(ANIMSTATE_MOVING, moving);
    }
    SetAnimState(ANIMSTATE_SLIDE, moveMode == kPlayerMoveSlide);
    SetAnimState(ANIMSTATE_PRONE, lying);
    SetAnimState(ANIMSTATE_LIE, moveMode == kPlayerMoveProneSlide);
    SetAnimState(ANIMSTATE_CROUCH, crouching != 0);
    SetAnimState(ANIMSTATE_AIR, airborne);

    CCharBody* body = GetBody();
    body->SetFacing(facingRight);
    body->SetBase(position);
    model->SelectAnimation();
    AnimChar* player = model->GetAnimChar();
    player->Update();
    const bool crouchWalking = crouching && moving && !airborne && m_specialState == kPlayerStateNone;
    // Crouch walking plays its animation at half the sideways speed. A speed of 3, for example,
    // gives 1.5.
    player->m_baseSpeed = crouchWalking ? std::fabs(velocity.x) * 0.5f : 1.0f;

    SPose& pose = body->m_targetPose;
    if (lying)
    {
        UpdateProneTilt(pose);
    }
    UpdateLegAdaptation(pose);
    UpdateAim(pose);
    model->Update();
    UpdateFootsteps();
    UpdateWeapon();
}

void CHPlayer::UpdateProneTilt(SPose& pose)
{
    const float x = position.x;
    const float y = position.y;
    const float fL = std::max(0.0f, Probe(CVec2(x - 1.55f, y + 0.75f), CVec2(x - 1.55f, y + 6.4f)));
    const float fR = std::max(0.0f, Probe(CVec2(x + 1.55f, y + 0.75f), CVec2(x + 1.55f, y + 6.4f)));
    // When both probes hit, the difference lies in [-1, 1], so asin is defined. With fL = 0.1 and
    // fR = 0.3, the tilt is about 0.32 and the offset 10.4.
    if (fL < 1.0f && fR < 1.0f)
    {
        m_proneTilt.target = -std::asin(fL - fR) * 1.6f;
        m_proneOffset.target = std::fabs(fL - fR) * 52.0f;
    }
    else
    {
        // Otherwise the tilt comes from the ground normal; a normal of (0, -1) gives a tilt of 0.
        m_proneTilt.target = std::atan2(groundNormal.y, groundNormal.x) + kPi / 2.0f;
        m_proneOffset.target = std::fabs(groundNormal.x) * 32.0f;
    }
    m_proneTilt.Step(5.0f * g_DeltaTime);
    m_proneOffset.Step(120.0f * g_DeltaTime);
    pose[kPoseTorso] += m_proneTilt.current;
    pose[kPoseYPos] += m_proneOffset.current;
    pose[kPoseTorso] += velocity.y * 0.01f * GetDirSign();
}

void CHPlayer::UpdateLegAdaptation(SPose& pose)
{
    const bool moving = std::fabs(velocity.x) > 0.5f && !(airborne && velocity.y < 15.0f);
    const bool sliding = moveMode == kPlayerMoveSlide;
    const bool crouchWalking = crouching && moving;
    const bool standingOrSliding = !crouching && ((!moving && !sliding) || (moving && sliding));
    const float fL = groundProbeFraction[0];
    const float fR = groundProbeFraction[1];
    // Legs adapt only on the ground, not prone, not rolling, and when both probes are at 1.8 or
    // less.
    if (airborne || lying || m_specialState == kPlayerStateLandingRoll || !(crouchWalking || standingOrSliding) ||
        fL > 1.8f || fR > 1.8f)
    {
        return;
    }
    const CCharBody* body = GetBody();
    // The summed leg length is cached on first use; a negative value means it is not known yet.
    if (m_legLength < 0.0f)
    {
        m_legLength = body->m_legLengths[0] + body->m_legLengths[1];
    }
    const float s = GetDirSign();
    const float legs = m_legLength;
    // The height between the feet can exceed both legs: the bend is then a straight knee at most.
    const float k = legs > 0.0f ? std::acos(std::clamp((legs - groundStep.current) / legs, -1.0f, 1.0f)) : 0.0f;
    const float slope = std::atan2(groundNormal.y, groundNormal.x) + kPi / 2.0f;
    if (crouchWalking)
    {
        // Crouch walking only leans the torso into the slope, up to 30 degrees, and lowers the
        // body to match.
        const float c = std::clamp(slope, -kPi / 6.0f, kPi / 6.0f);
        pose[kPoseTorso] += c;
        pose[kPoseYPos] -= std::fabs(std::sin(c)) * 12.0f;
    }
    else if (s * (fL - fR) >= 0.0f)
    {
        pose[kPoseBackUpperLeg] += s * k * 0.314f;
        pose[kPoseFrontFoot] += slope;
        pose[kPoseBackFoot] += slope;
        pose[kPoseFrontUpperLeg] -= s * k * kPi / 2.0f;
        pose[kPoseFrontLowerLeg] += s * k * kPi / 2.0f;
    }
    else
    {
        pose[kPoseBackFoot] = slope;
        pose[kPoseBackUpperLeg] = -slope;
        pose[kPoseBackLowerLeg] = slope;
        pose[kPoseFrontUpperLeg] -= s * k * kPi / 4.0f;
        const float u = pose[kPoseFrontUpperLeg];
        pose[kPoseFrontLowerLeg] += s * k * kPi / 2.7f - u;
    }
    // A knee bent the wrong way is unfolded.
    if (s * pose[kPoseBackLowerLeg] < 0.0f)
    {
        // Unfolding adds twice the knee angle to the hip and negates the knee, which mirrors the
        // leg.
        pose[kPoseBackUpperLeg] += 2.0f * pose[kPoseBackLowerLeg];
        pose[kPoseBackLowerLeg] = -pose[kPoseBackLowerLeg];
    }
    if (s * pose[kPoseFrontLowerLeg] < 0.0f)
    {
        pose[kPoseFrontUpperLeg] += 2.0f * pose[kPoseFrontLowerLeg];
        pose[kPoseFrontLowerLeg] = -pose[kPoseFrontLowerLeg];
    }
}

void CHPlayer::UpdateCamera()
{
    m_cameraTarget = LimbPosition(kLimbTorso) * kPixelsPerMetre;
    const float s = GetDirSign();
    const CVec2 n = groundNormal;
    // On flat ground with a normal of (0, -1), a is -π/2 and b is 0. That puts the target 14
    // pixels ahead with no vertical shift.
    const float a = std::clamp(std::atan2(n.y, std::fabs(n.x) * s), -2.0f * kPi / 3.0f, -kPi / 3.0f);
    const float b = s * kPi / 2.0f + a;
    const float t = Sign(n.x);
    m_cameraTarget += CVec2(std::cos(b) * 70.0f * 0.2f, s * std::fabs(std::sin(b) * 60.0f) * t * 0.2f);
    m_cameraTarget += velocity * 3.0f;
    m_cameraTarget += (m_cursor - CVec2(320.0f, 240.0f)) * 0.2f;
    m_previousCamera = m_camera;
    // The camera closes 7·dt of the gap each step, about 12% at 60 steps per second.
    m_camera += (m_cameraTarget - m_camera) * g_DeltaTime * 7.0f;
    const float w = m_shakePhase * m_shakeTime;
    m_camera += CVec2(std::sin(5.0f * w) * 3.0f * m_shakeTime, std::sin(6.0f * w) * 2.0f * m_shakeTime);
}

void CHPlayer::PlaceCamera(const CVec2& previous, const CVec2& current)
{
    // Setting both the previous and current camera leaves no movement to interpolate between them.
    m_previousCamera = previous;
    m_camera = current;
}

void CHPlayer::SnapCameraToTarget()
{
    PlaceCamera(m_cameraTarget, m_cameraTarget);
}

void CHPlayer::UpdateFootsteps()
{
    // Steps sound only while walking freely on the ground faster than 0.5.
    if (ragdoll || scripted || lying || airborne || m_specialState != kPlayerStateNone || std::fabs(velocity.x) <= 0.5f)
    {
        return;
    }
    if (g_SoundSystem)
    {
        const float volume = crouching ? 0.4f : 1.0f;
        for (CSound* step : {m_sounds.stepLeft, m_sounds.stepRight})
        {
            if (step)
            {
                g_SoundSystem->SetVolume(step, volume);
            }
        }
    }
    float leftFrame = 20.0f;
    float radius = 400.0f;
    if (crouching)
    {
        if (m_crouchHoldTime > 0.2f)
        {
            return; // sneaking with the crouch action held makes no steps
        }
        leftFrame = 30.0f;
        radius = 100.0f;
    }
    // The foot point lies 32 pixels below the position, and both sounds and noises come from
    // there.
    const CVec2 foot(position.x * kPixelsPerMetre, position.y * kPixelsPerMetre + 32.0f);
    for (const auto& [frame, sound] : {std::pair{leftFrame, m_sounds.stepLeft}, std::pair{0.5f, m_sounds.stepRight}})
    {
        if (!PassedFrame(frame))
        {
            continue;
        }
        PlayAt(sound, foot);
        if (CSoundEvents* noises = FindNoiseEvents())
        {
            // Every step sound is also a noise. Its radius is 400 when walking and 100 when crouch
            // walking.
            noises->Emit(kNoisePlayerMovement, foot.x, foot.y, radius, 0.5f);
        }
    }
}

bool CHPlayer::PassedFrame(float frame) const
{
    const AnimChar* player = model->GetAnimChar();
    // This is true when the frame lies in (baseTime - baseStep, baseTime], that is, when the last
    // animation advance passed it. For example, with baseTime 20.3 and a step of 0.5, frame 20
    // fires once.
    return frame <= player->m_baseTime && frame > player->m_baseTime - player->m_baseStep;
}
