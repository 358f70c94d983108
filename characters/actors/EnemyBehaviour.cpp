// The enemy's AI: eleven states from calm patrols to suppressing fire, the suspicion that alerts a
// calm enemy, evasion, the attack (shots with a delay that the difficulty shortens, blows at close
// range, clips that never run dry) and the arms that hold the weapon on its target.

#include "characters/actors/Enemy.h"

#include "characters/anim/AnimChar.h"
#include "characters/anim/CharBody.h"
#include "characters/anim/Pose.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/Gun.h"
#include "characters/combat/Weapon.h"
#include "core/app/GameApp.h"
#include "core/app/Random.h"
#include "core/physics/PhysicsWorld.h"
#include "geometry/ScalarMath.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace
{
// The weapon as a firearm with a clip, or null (no weapon, or a kind without a clip).
CGun* ClipWeapon(CWeapon* weapon)
{
    return dynamic_cast<CGun*>(weapon);
}

// An empty clip gets a full clip's worth of spare rounds and a reload: enemies never run dry.
// True when a refill started.
bool RefillEmptyClip(CWeapon* weapon)
{
    CGun* gun = ClipWeapon(weapon);
    if (!gun || gun->clipAmmo != 0)
    {
        return false;
    }
    gun->spareAmmo = gun->clipSize;
    gun->Reload();
    return true;
}

bool ClipNotEmpty(CWeapon* weapon)
{
    const CGun* gun = ClipWeapon(weapon);
    return gun ? gun->clipAmmo != 0 : weapon != nullptr;
}

// Counts a timer down by one step; true when it is at or below 0 afterwards.
bool CountDown(float& timer)
{
    // The timer may end below zero, for example 0.01 - 0.016 = -0.006; callers that loop set it
    // again themselves.
    timer -= g_DeltaTime;
    return timer <= 0.0f;
}
} // namespace

void CHEnemy::UpdateState()
{
    // kEnemyUnknown and any value outside 1 to 10 fall to the default case, so the enemy only
    // stands.
    switch (aiState)
    {
    case kEnemyPatrol:
        UpdatePatrol();
        break;
    case kEnemyPatrolStand:
        UpdatePatrolStand();
        break;
    case kEnemyLookCloser:
        UpdateLookCloser();
        break;
    case kEnemyListenCloser:
        UpdateListenCloser();
        break;
    case kEnemyEvadeRoll:
        UpdateEvadeRoll();
        break;
    case kEnemyEvadeDuck:
        UpdateEvadeDuck();
        break;
    case kEnemyGuardDir:
        UpdateGuard();
        break;
    case kEnemyFastPatrol:
        UpdateFastPatrol(false);
        break;
    case kEnemyVeryFastPatrol:
        UpdateFastPatrol(true);
        break;
    case kEnemySuppress:
        UpdateSuppress();
        break;
    default:
        break;
    }
    // Both timers count down after the state has run, so a handler still sees this step's starting
    // value. They stop once they are at or below zero.
    if (patrolWait > 0.0f)
    {
        patrolWait -= g_DeltaTime;
    }
    if (lookCooldown > 0.0f)
    {
        lookCooldown -= g_DeltaTime;
    }
}

void CHEnemy::CheckSuspicion()
{
    // Reaching 1 alerts the enemy, but suspicion is not reset here. The sight bands below may
    // still override the very fast patrol in the same call.
    if (suspicion >= 1.0f)
    {
        alert = 1;
        stateTimer = 10.0f;
        aiState = kEnemyVeryFastPatrol;
    }
    else
    {
        // The increase is per step, not scaled by g_DeltaTime. Example: sightLevel 0.2 and no
        // corpse add 0.05 a step, so suspicion goes from 0 to 1 in 20 steps.
        suspicion += sightLevel * 0.25f + corpseLight / 10.0f;
    }
    const float seen = awareness.current;
    const CHCharacter* target = AsCharacter(player);
    if (seen > 0.12f)
    {
        if (target)
        {
            aimTarget = target->position * kPixelsPerMetre;
        }
        // A calm enemy can enter guard with alert still 0; UpdateGuard sets the alert only when
        // the guard ends.
        guardTime = seen > 0.18f ? 3.0f : 2.0f;
        aiState = kEnemyGuardDir;
    }
    else if (seen > 0.04f)
    {
        if (lookCooldown <= 0.0f)
        {
            aiState = kEnemyLookCloser;
            PlayCharAnim(model.get(), "lookclsr", false);
            // UpdateLookCloser returns to patrol once this drops below 28, so a look lasts about 2
            // s. The same 30 s cooldown blocks the next look.
            lookCooldown = 30.0f;
        }
    }
    else
    {
        suspicion = std::max(0.0f, suspicion - g_DeltaTime);
    }
}

void CHEnemy::UpdatePatrol()
{
    SetAnimState(ANIMSTATE_CROUCH, false);
    velocity.x = 0.0f;
    // While waiting at an obstacle the enemy stands. On the first step after the wait it only
    // turns round; walking resumes on the step after that.
    if (patrolWait > 0.0f)
    {
        CheckSuspicion();
        return;
    }
    if (!patrolWalking)
    {
        patrolWalking = 1;
        facingRight = !facingRight;
        CheckSuspicion();
        return;
    }
    const float g = GetDirSign();
    const float x = position.x;
    const float y = position.y;
    velocity.x = g * 2.0f;
    // A value above 0.8 for the ray ahead and down is taken as a drop. The body-height ray is
    // checked as a wall only when there is no drop.
    const bool drop = Probe(CVec2(x, y), CVec2(x + 2.25f * g, y + 3.2f)) > 0.8f;
    const bool wall = !drop && Probe(CVec2(x + 0.8f * g, y - 1.2f), CVec2(x + 1.2f * g, y + 1.2f)) < 0.99f;
    // The enemy stops and waits 3 s only if the ray behind gives above 0.5; otherwise it keeps
    // walking. The 2 m/s set above stays for this step.
    if ((drop || wall) && Probe(CVec2(x, y), CVec2(x - 2.0f * g, y - 0.25f)) > 0.5f)
    {
        patrolWalking = 0;
        patrolWait = 3.0f;
    }
    CheckSuspicion();
}

void CHEnemy::UpdatePatrolStand()
{
    SetAnimState(ANIMSTATE_CROUCH, false);
    velocity.x = 0.0f;
    CheckSuspicion();
}

void CHEnemy::UpdateLookCloser()
{
    UnholsterWeapon();
    velocity.x = 0.0f;
    if (lookCooldown < 28.0f)
    {
        aiState = kEnemyPatrol;
    }
    CheckSuspicion();
}

void CHEnemy::UpdateListenCloser()
{
    UnholsterWeapon();
    velocity.x = 0.0f;
    if (listenTime > 0.0f)
    {
        listenTime -= g_DeltaTime;
    }
    if (listenTime <= 0.0f)
    {
        aiState = kEnemyPatrol;
        // This restores the facing that ListenCloser saved, once the 5 s listen runs out.
        facingRight = facingBeforeListen != 0;
    }
    CheckSuspicion();
}

void CHEnemy::ListenCloser(float x, float y)
{
    if (aiState == kEnemySuppress)
    {
        return;
    }
    facingBeforeListen = facingRight ? 1 : 0;
    // The noise position is in pixels, so the enemy's position in metres is scaled before the
    // comparison.
    facingRight = position.x * kPixelsPerMetre < x;
    listenTime = 5.0f;
    SetAnimState(ANIMSTATE_HOLD, false);
    if (model)
    {
        model->PlayByName("listenclsr");
    }
    aiState = kEnemyListenCloser;
    UnholsterWeapon();
    aimTarget = CVec2(x, y);
}

void CHEnemy::StartEvade(bool right)
{
    stateTimer = 10.0f;
    alert = 1;
    aiState = kEnemyVeryFastPatrol;
    // e points away from the impact. The roll is chosen only when the result lies between 30/38
    // (about 0.789) and 0.9; otherwise the enemy ducks.
    const float e = right ? -1.0f : 1.0f;
    const float f = Probe(position, CVec2(position.x + 4.5f * e, position.y + 1.9f));
    if (f < 0.9f && f * 38.0f > 30.0f)
    {
        evadeRight = right ? 1 : 0;
        // The enemy faces away from the impact to roll. evadeRight keeps the impact side, and
        // EndEvade faces that side again.
        facingRight = !right;
        StartRoll();
    }
    else
    {
        evadeTime = 1.0f;
        evadeRight = right ? 1 : 0;
        aiState = kEnemyEvadeDuck;
    }
}

void CHEnemy::StartRoll()
{
    // In the air no roll starts, which leaves the very fast patrol and the alert that StartEvade
    // set.
    if (airborne)
    {
        return;
    }
    PlayCharAnim(model.get(), "roll", false);
    aiState = kEnemyEvadeRoll;
    if (model)
    {
        // The roll animation plays at half speed; EndEvade puts it back to 1.
        model->GetAnimChar()->SetBaseSpeed(0.5f);
    }
    evadeTime = 1.0f;
}

void CHEnemy::EndEvade()
{
    stateTimer = 10.0f;
    alert = 1;
    aiState = kEnemyVeryFastPatrol;
    if (model)
    {
        model->GetAnimChar()->SetBaseSpeed(1.0f);
    }
    facingRight = evadeRight != 0;
    SetAnimState(ANIMSTATE_CROUCH, false);
}

void CHEnemy::UpdateEvadeRoll()
{
    // The enemy rolls at 4 m/s in the facing direction StartEvade chose.
    velocity.x = GetDirSign() * 4.0f;
    if (CountDown(evadeTime))
    {
        EndEvade();
    }
}

void CHEnemy::UpdateEvadeDuck()
{
    SetAnimState(ANIMSTATE_CROUCH, true);
    if (CountDown(evadeTime))
    {
        EndEvade();
    }
    // This runs even on the step the duck ends, so EndEvade and a shot can happen together.
    if (sightLevel > 0.18f)
    {
        if (const CHCharacter* target = AsCharacter(player))
        {
            aimTarget = target->position * kPixelsPerMetre;
        }
        Engage();
    }
}

void CHEnemy::UpdateGuard()
{
    SetAnimState(ANIMSTATE_CROUCH, true);
    UnholsterWeapon();
    RefillEmptyClip(weapon.get());
    if (awareness.current >= 0.04f)
    {
        // The radius is twice the player distance: at 10 m the aim circles 20 px around the
        // player.
        aimTarget = Wobble(2.0f * PlayerDistance());
        if (weapon && ClipNotEmpty(weapon.get()))
        {
            AttackPlayer();
            // The trigger is released every step, so each shot is a separate pull and only
            // shotDelay limits the rate.
            ReleaseTriggerIfDrawn();
        }
    }
    if (CountDown(guardTime))
    {
        stateTimer = 10.0f;
        alert = 1;
        patrolWalking = 1;
        aiState = kEnemyVeryFastPatrol;
    }
}

void CHEnemy::UpdateFastPatrol(bool veryFast)
{
    // At difficulty 0.5 the speeds are 2.0 m/s (fast) and 5.0 m/s (very fast). The very fast
    // patrol checks a deeper drop and a lower wall, and waits 0.5 s instead of 1 s.
    const float v = (veryFast ? 4.75f : 1.75f) + 0.5f * difficulty;
    const float depth = veryFast ? 3.5f : 3.2f;
    const float wallLow = veryFast ? 0.7f : 1.2f;
    const float wait = veryFast ? 0.5f : 1.0f;

    SetAnimState(ANIMSTATE_CROUCH, false);
    velocity.x = 0.0f;
    if (patrolWait <= 0.0f)
    {
        if (!patrolWalking)
        {
            patrolWalking = 1;
            facingRight = !facingRight;
        }
        else
        {
            const float g = GetDirSign();
            const float x = position.x;
            const float y = position.y;
            velocity.x = g * v;
            const bool drop = Probe(CVec2(x, y), CVec2(x + 2.25f * g, y + depth)) > 0.8f;
            const bool wall = !drop && Probe(CVec2(x + 0.8f * g, y - 1.2f), CVec2(x + 1.2f * g, y + wallLow)) < 0.99f;
            if ((drop || wall) && Probe(CVec2(x, y), CVec2(x - 2.0f * g, y - 0.25f)) > 0.5f)
            {
                patrolWalking = 0;
                patrolWait = wait;
            }
        }
        if (sightLevel >= 0.04f)
        {
            velocity.x = 0.0f; // it stops while it sees the player
        }
    }
    // The very fast patrol gives way to a fast one with a fresh 10 s, and the fast patrol then
    // calms the enemy. An alerted patrol thus lasts 20 s unless a sighting restarts it.
    if (CountDown(stateTimer))
    {
        if (veryFast)
        {
            aiState = kEnemyFastPatrol;
            stateTimer = 10.0f;
        }
        else
        {
            alert = 0;
            aiState = kEnemyPatrol;
        }
    }
    // This runs every step, waiting or not, so a sighting is not delayed by an obstacle pause.
    ReactToSighting();
}

void CHEnemy::ReactToSighting()
{
    const float seen = awareness.current;
    // Above 0.18 the enemy fires but stays in its current state. Between 0.04 and 0.18 it switches
    // to guard for 5 s without firing this step.
    if (seen > 0.18f)
    {
        aimTarget = Wobble(2.0f * PlayerDistance());
        guardTime = 5.0f;
        Engage();
    }
    else if (seen > 0.04f)
    {
        aimTarget = Wobble(2.0f * PlayerDistance());
        aiState = kEnemyGuardDir;
        guardTime = 5.0f;
    }
}

void CHEnemy::UpdateSuppress()
{
    // When aiming along the hit, the point lies 10 m back along the incoming bullet's path,
    // converted to pixels. lastShotHeard is already in pixels.
    aimTarget = suppressAtHit ? (lastHitPoint - lastHitVelocity.Normalized() * 10.0f) * kPixelsPerMetre : lastShotHeard;
    const float d = player ? PlayerDistance() : 0.0f;
    // The distance in metres is used as a radius in pixels, and the point circles as clock
    // advances. Example: a player 8 m away gives an 8 px circle; with no player there is no
    // circle.
    aimTarget += CVec2(std::cos(clock), std::sin(clock)) * d;
    facingRight = position.x * kPixelsPerMetre < aimTarget.x;
    Engage();
    // The 3 s that ReactToHit set end in a very fast patrol.
    if (CountDown(suppressTime))
    {
        alert = 1;
        stateTimer = 10.0f;
        aiState = kEnemyVeryFastPatrol;
    }
}

void CHEnemy::ReactToHit()
{
    stateTimer = 10.0f;
    suppressTime = 3.0f;
    alert = 1;
    aiState = kEnemySuppress;
    suppressAtHit = 1;
    if (lastHitPoint.y < position.y)
    {
        SetAnimState(ANIMSTATE_CROUCH, true); // ducks under fire from above
    }
    aimTarget = (lastHitPoint - lastHitVelocity.Normalized() * 10.0f) * kPixelsPerMetre;
    facingRight = position.x * kPixelsPerMetre < aimTarget.x;
}

void CHEnemy::Engage()
{
    UnholsterWeapon();
    // No shot is fired on the step a refill starts.
    if (RefillEmptyClip(weapon.get()))
    {
        return;
    }
    AttackPlayer();
    if (holster == 0.0f && weapon)
    {
        weapon->ReleaseTrigger(triggerHeldTime);
    }
}

void CHEnemy::AttackPlayer()
{
    const CHCharacter* target = AsCharacter(player);
    // Only a player within 2.4 m who is not lying down counts.
    if (target && PlayerDistance() < 2.4f && !target->lying)
    {
        // Never reset: once it has spent half a second close by, it strikes whenever it is close.
        meleeWindup += g_DeltaTime;
        if (meleeWindup > 0.5f)
        {
            MeleeStrike();
        }
    }
    // MeleeStrike sets meleeCooldown first, so a blow prevents a shot in the same step.
    if (holster == 0.0f && meleeCooldown <= 0.0f && shotDelay <= 0.0f && weapon)
    {
        // At difficulty 0.5 the fixed part is 0.1 + 0.09 = 0.19 s; at difficulty 1 it is 0.1 s.
        // The GameRand term, scaled by 0.1/32767, is added on top.
        shotDelay = 0.1f + 0.18f * (1.0f - difficulty) + 0.1f * static_cast<float>(GameRand()) / 32767.0f;
        triggerHeldTime = 0.0f;
        weapon->Fire();
    }
}

void CHEnemy::MeleeStrike()
{
    if (meleeCooldown > 0.0f)
    {
        return;
    }
    // The 0.6 s cooldown limits blows and also drives the back-arm swing in AimArms.
    meleeCooldown = 0.6f;
    const CVec2 shoulder = JointAnchor(kJointFrontShoulder);
    // aimTarget is in pixels, so the shoulder anchor in metres is scaled before subtracting. The
    // blow then leaves the shoulder at 15 m/s plus the enemy's own velocity.
    const CVec2 toTarget = aimTarget - shoulder * kPixelsPerMetre;
    const float a = std::atan2(toTarget.y, toTarget.x);
    meleePool->Spawn(shoulder, CVec2(std::cos(a), std::sin(a)) * 15.0f + velocity, 0.1f, this, 4.0f);
}

void CHEnemy::UnholsterWeapon()
{
    if (holster > 0.0f && !drawing && weapon)
    {
        // A draw always starts from fully put away, even if a holstering was under way. At 2 per
        // second it takes 0.5 s.
        holster = 1.0f;
        drawing = 1;
        holstering = 0;
        PlayCharAnim(model.get(), "weaponchange", true);
    }
}

void CHEnemy::HolsterWeapon()
{
    if (holster < 1.0f && !holstering)
    {
        // Holstering always starts from fully drawn and needs no weapon.
        holster = 0.0f;
        holstering = 1;
        drawing = 0;
        PlayCharAnim(model.get(), "weaponchange", true);
    }
}

void CHEnemy::ReleaseTriggerIfDrawn()
{
    if (holster == 0.0f && weapon)
    {
        weapon->ReleaseTrigger(triggerHeldTime);
    }
}

void CHEnemy::UpdateWeaponAim()
{
    if (meleeCooldown > 0.0f)
    {
        meleeCooldown -= g_DeltaTime;
    }
    if (shotDelay > 0.0f)
    {
        shotDelay -= g_DeltaTime;
    }
    if (drawing)
    {
        holster = std::max(0.0f, holster - 2.0f * g_DeltaTime);
    }
    if (holstering)
    {
        holster = std::min(1.0f, holster + 2.0f * g_DeltaTime);
    }
    triggerHeldTime += g_DeltaTime;
    // The weapon's aim follows the front forearm, not aimTarget directly; AimArms turns that limb
    // toward the target.
    const float armAngle = LimbAngle(kLimbFrontLowerArm) + kPi / 2.0f;
    const float g = GetDirSign();
    if (holster == 0.0f && weapon && weapon->GetRecoil() > 0.0f)
    {
        CCharBody* body = GetBody();
        if (ragdoll && body && body->IsBuilt())
        {
            // The dead hand kicks.
            b2Body* hand = body->GetLimb(kLimbFrontLowerArm);
            // The impulse pushes opposite to the aim, scaled by recoil x step x 0.1.
            const float k = -weapon->GetRecoil() * g_DeltaTime * 0.1f;
            body->GetWorld()->ApplyBodyImpulse(hand, b2Vec2(weapon->aim.x * k, weapon->aim.y * k),
                                              hand->GetPosition());
        }
        // The shoot flag is set only when crouching, moving under 0.1 m/s, and pointing forward:
        // cos > 0.3 means within about 72.5 degrees of the facing direction.
        SetAnimState(ANIMSTATE_SHOOT,
                     crouching != 0 && std::fabs(velocity.x) < 0.1f && std::cos(armAngle) * g > 0.3f);
    }
    if (weapon)
    {
        weapon->Update();
        // The weapon is placed at the elbow, in pixels.
        weapon->position = JointAnchor(kJointFrontElbow) * kPixelsPerMetre;
        weapon->aim = CVec2(std::cos(armAngle), std::sin(armAngle));
        weapon->facingRight = facingRight ? 1 : 0;
    }
}

void CHEnemy::AimArms(SPose& pose)
{
    if (ragdoll)
    {
        return;
    }
    const float g = GetDirSign();
    const CVec2 shoulder = JointAnchor(kJointFrontShoulder) * kPixelsPerMetre;
    const CVec2 toTarget = aimTarget - shoulder;
    const float b = std::atan2(toTarget.y, toTarget.x) - kPi / 2.0f;
    const float length = toTarget.Length();

    // A target on the shoulder gives no direction to aim in.
    if (holster < g_DeltaTime && (sightLevel > 0.04f || aiState == kEnemySuppress) && weapon &&
        weapon->GetReloadProgress() < 0.0f && length >= 0.001f)
    {
        // The muzzle line, not the arm, passes through the target.
        const CVec2 o(weapon->spriteOffset.x + weapon->muzzleOffset.x,
                      (weapon->spriteOffset.y + weapon->muzzleOffset.y) * g);
        // across is how far the muzzle line sits from the arm's line; o's y is mirrored with the
        // facing.
        const float across = o.Length() * std::cos(std::fabs(std::atan2(o.y, o.x) + kPi / 2.0f));
        // q is the cosine of the turn that brings the muzzle line onto the target. Example: across
        // 10 px and a target 100 px away give q ≈ 0.995, a turn of about 0.1 rad. When across
        // exceeds the distance, q is 0 and the turn is 90 degrees.
        const float q = std::sqrt(std::max(0.0f, length * length - across * across)) / length;
        const float a = std::acos(std::clamp(q, -1.0f, 1.0f)) * g + b;

        // Near a wall the arm bends in.
        const CVec2 t = toTarget / length;
        const CVec2 from = shoulder * kMetresPerPixel;
        const float free = std::clamp(Probe(from, from + t * 1.6f), 0.0f, 1.0f);
        // The 12th power keeps the bend small until the ray is fairly blocked. Free 0.95 gives a
        // bend of about 0.46; free 0.9 gives about 0.72.
        const float bend = 1.0f - std::pow(free, 12.0f);
        // w weighs only targets in front, between the slightly-up and steeply-down directions (y
        // grows downward). A target behind gives 0 and no bend.
        const float w = std::max({0.0f, Dot(t, CVec2(g, -0.5f).Normalized()), Dot(t, CVec2(g, 2.0f).Normalized())});
        const float m = w * bend;

        const float r = weapon->GetRecoil();
        // The arm angle a is subtracted from the torso's pose angle. Recoil r lifts the upper arm
        // and bends the forearm.
        pose[kPoseFrontUpperArm] = a - pose[kPoseTorso] + g * 2.530727386f * m + 0.25f * g * r;
        pose[kPoseFrontLowerArm] = -g * 2.617993832f * m - g * r;
        pose[kPoseBackUpperArm] = pose[kPoseFrontUpperArm] + 0.2f * g;
        pose[kPoseBackLowerArm] = pose[kPoseFrontLowerArm] - 0.4f * g;
    }
    if (meleeCooldown > 0.0f)
    {
        // As the cooldown runs from 0.6 to 0, the back upper arm swings through 0.6 rad. This
        // overrides the back-arm values set above, and it applies even when the aim branch did not
        // run.
        pose[kPoseBackUpperArm] = b - g * meleeCooldown + 0.5f * g;
        pose[kPoseBackLowerArm] = g * meleeCooldown - 0.5f * g;
    }
}
