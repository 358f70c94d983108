// The player's weapons: the close-range strike, selecting, drawing and holstering, firing and
// reloading, throwing away an empty weapon, the recoil's kick of the aim, the weapons held at the
// hand; and the aim of the arm, the wall fold and the head.

#include "characters/actors/Player.h"
#include "characters/actors/PlayerActions.h"
#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/Weapon.h"
#include "core/app/GameApp.h"
#include "core/app/Random.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "geometry/ScalarMath.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <array>
#include <cmath>
#include <numbers>

namespace
{
using namespace player_actions;

constexpr float kStrikeRecordLife = 1.0f / 15.0f;
constexpr float kStrikeImpulse = 4.0f;

// A slot number of any distance brought back into 1 to 5.
int32_t WrapSlot(int64_t slot)
{
    const int64_t count = kPlayerSlotCount;
    // The extra count and second remainder undo the negative remainder C++ gives for a negative
    // left side. With a count of 5, slot 0 gives ((-1 % 5) + 5) % 5 + 1 = 5, and slot 7 gives 2.
    // The 64-bit argument keeps a current slot plus a large delta from overflowing.
    return static_cast<int32_t>(((slot - 1) % count + count) % count + 1);
}

// Moves value toward target by at most step, stopping on it.
float Approach(float value, float target, float step)
{
    // For example, value 0.2, target 1 and step 0.5 give 0.7; from 0.9 the result stops on 1
    // instead of passing it.
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}
} // namespace

void CHPlayer::PullTrigger()
{
    // The weapon fires only when it is fully out (m_weaponAway exactly 0). The trigger clock
    // restarts so a later release can report how long it was held.
    if (m_weaponAway == 0.0f && m_currentWeapon)
    {
        m_triggerTime = 0.0f;
        m_currentWeapon->Fire();
    }
}

void CHPlayer::ReleaseTrigger()
{
    if (m_weaponAway == 0.0f && m_currentWeapon)
    {
        // m_triggerTime is the time since the last pull, which UpdateWeapon accumulates every
        // frame.
        m_currentWeapon->ReleaseTrigger(m_triggerTime);
    }
}

void CHPlayer::RequestSlot(int32_t number)
{
    // The request is stored as a relative delta and consumed by the next UpdateWeapon that is not
    // scripted. From slot 2, requesting 4 stores +2.
    m_pendingSlotChange = number - m_currentSlot;
}

void CHPlayer::ChangeSlot(int32_t delta)
{
    if (m_currentWeapon)
    {
        // When a weapon was held, the chosen one is drawn from fully away once the search ends.
        m_redrawAfterChange = 1;
    }
    // The search for a usable weapon keeps stepping in the sign of delta, and any non-positive
    // delta counts as -1.
    const int32_t direction = delta > 0 ? 1 : -1;
    int32_t slot = WrapSlot(static_cast<int64_t>(m_currentSlot) + delta);
    // When every slot is empty, the loop stops on the first slot it visits instead of cycling
    // through all of them.
    const bool allEmpty = std::none_of(m_weaponSlots.begin(), m_weaponSlots.end(),
                                       [](const std::unique_ptr<CWeapon>& w) { return w != nullptr; });
    // At most one visit per slot: with nothing usable the change stops on the last slot visited.
    for (int32_t visit = 0; visit < kPlayerSlotCount; ++visit)
    {
        m_currentSlot = slot;
        m_currentWeapon = m_weaponSlots[static_cast<size_t>(slot - 1)].get();
        // A weapon that is not fully put away restarts a holster from 0, and the change animation
        // plays on every visited slot.
        if (m_weaponAway < 1.0f)
        {
            m_weaponAway = 0.0f;
            m_holstering = 1;
            m_drawing = 0;
            PlayCharAnim(model.get(), "weaponchange", true);
        }
        if (m_currentWeapon && m_currentWeapon->IsUsable() != 0)
        {
            // Slots 1 to 3 are remembered as the last firearm and higher slots as the last
            // grenade, which is what the previous-selection key switches between.
            if (m_currentSlot <= 3)
            {
                m_lastFirearmSlot = m_currentSlot;
            }
            else
            {
                m_lastGrenadeSlot = m_currentSlot;
            }
            break;
        }
        // Empty or unusable slots are skipped unless everything is empty.
        if (!m_currentWeapon && allEmpty)
        {
            break;
        }
        slot = WrapSlot(static_cast<int64_t>(slot) + direction);
    }
    if (m_redrawAfterChange)
    {
        m_redrawAfterChange = 0;
        // This overrides any holster started in the loop, so the new weapon is always drawn from
        // fully away.
        m_weaponAway = 1.0f;
        m_holstering = 0;
        m_drawing = 1;
    }
}

void CHPlayer::UpdateWeapon()
{
    CCharBody* body = GetBody();
    const bool built = body && body->IsBuilt();

    // The close-range strike.
    if (m_meleeTime > 0.0f)
    {
        // m_meleeTime runs down from 0.4 s. The accumulator spawns one strike record for each 0.1
        // s elapsed: a 0.25 s frame spawns two and keeps 0.05 s for the next frame.
        m_meleeTime -= g_DeltaTime;
        m_meleeAccumulator += g_DeltaTime;
        while (m_meleeAccumulator > 0.1f)
        {
            CVec2 point = position;
            if (built)
            {
                // The blow comes from a point on the back forearm (local 0, 0.1 in metres), or
                // from the player's position when the body is not built.
                const b2Vec2 p = body->GetLimb(kLimbBackLowerArm)->GetWorldPoint(b2Vec2(0.0f, 0.1f));
                point = CVec2(p.x, p.y);
            }
            const CVec2 swing = (m_cursor - m_previousCursor) * 0.15f + velocity * 0.1f; // the mouse swings the blow
            m_meleePool->Spawn(point, swing, kStrikeRecordLife, this, kStrikeImpulse);
            m_meleeAccumulator -= 0.1f;
        }
    }
    else
    {
        // The reset ensures the next strike starts its repeat spawns from zero.
        m_meleeAccumulator = 0.0f;
        if (health > 0.0f && Pressed(g_ActAttack2))
        {
            m_meleeTime = 0.4f;
            const CVec2 shoulder = JointAnchor(kJointFrontShoulder);
            // m_aimPoint is in pixels and the shoulder is in metres, so the shoulder is scaled
            // before the subtraction. The first record then leaves the shoulder at 15 along the
            // aim, plus the player's velocity.
            const CVec2 toAim = m_aimPoint - shoulder * kPixelsPerMetre;
            const float a = std::atan2(toAim.y, toAim.x);
            PlayAt(m_sounds.swish, shoulder * kPixelsPerMetre);
            m_meleePool->Spawn(shoulder, CVec2(std::cos(a), std::sin(a)) * 15.0f + velocity, kStrikeRecordLife, this,
                               kStrikeImpulse);
        }
    }

    // Selection requests.
    int32_t delta = 0;
    // While scripted, keys are ignored and any pending request stays stored until scripting ends.
    if (!scripted)
    {
        delta = m_pendingSlotChange;
        m_pendingSlotChange = 0;
        if (Pressed(g_ActWpPrev))
        {
            delta += 1;
        }
        if (Pressed(g_ActWpNext))
        {
            delta -= 1;
        }
        const std::array<int32_t, kPlayerSlotCount> choose = {g_ActChooseWp1, g_ActChooseWp2, g_ActChooseWp3,
                                                              g_ActChooseWp4, g_ActChooseWp5};
        for (int32_t k = 1; k <= kPlayerSlotCount; ++k)
        {
            if (Pressed(choose[static_cast<size_t>(k - 1)]))
            {
                // A direct choice replaces any earlier delta, and a later key overrides an earlier
                // one. From slot 3, key 5 gives +2.
                delta = k - m_currentSlot;
            }
        }
        if (Pressed(g_ActWpPrevSel))
        {
            // The key jumps between the two groups. From slot 2 with m_lastGrenadeSlot 4, delta
            // becomes +2.
            delta = (m_currentSlot <= 3 ? m_lastGrenadeSlot : m_lastFirearmSlot) - m_currentSlot;
        }
    }

    // An empty weapon is thrown away; the player falls back to its best firearm.
    if (!ragdoll && m_currentWeapon && m_weaponAway < 1.0f && m_currentWeapon->GetTotalAmmo() == 0 &&
        m_currentWeapon->GetRecoil() == 0.0f && m_currentWeapon->IsIdle() != 0)
    {
        // The throw-away waits until no ammo remains, the recoil has settled and the weapon
        // reports idle, so a last shot finishes first.
        m_weaponSlots[static_cast<size_t>(m_currentSlot - 1)].reset();
        m_currentWeapon = nullptr;
        int32_t best = 0;
        // Indices 2 then 1 are checked, meaning slot 3 is preferred over slot 2; slot 1 is the
        // fallback when both are empty.
        for (int32_t i : {2, 1})
        {
            if (m_weaponSlots[static_cast<size_t>(i)])
            {
                best = i;
                break;
            }
        }
        // This delta replaces any player request. When the fallback is the current slot, the delta
        // is 0, no change happens, and the slot stays without a weapon.
        delta = best + 1 - m_currentSlot;
    }

    // Automatic reload.
    if (!ragdoll && m_currentWeapon && m_weaponAway < 1.0f && m_currentWeapon->GetClipAmmo() == 0 &&
        m_currentWeapon->GetTotalAmmo() != 0 && m_currentWeapon->Reload() != 0)
    {
        // The animation plays only when Reload reports a nonzero result.
        PlayCharAnim(model.get(), "weaponreload", true);
    }

    if (delta != 0)
    {
        ChangeSlot(delta);
    }

    // Drawing and holstering.
    if (!scripted && !ragdoll)
    {
        // Attack or holster pressed with the weapon not fully out starts a draw, always from fully
        // away. Both branches never run in one frame: after the first, m_weaponAway is 1.
        if (m_weaponAway > 0.0f && m_drawing == 0 && m_currentWeapon && (Down(g_ActAttack1) || Pressed(g_ActHolster)))
        {
            m_weaponAway = 1.0f;
            m_drawing = 1;
            m_holstering = 0;
            PlayCharAnim(model.get(), "weaponchange", true);
            PlayAt(m_sounds.weaponSwitch, position * kPixelsPerMetre);
        }
        if (m_weaponAway < 1.0f && m_holstering == 0 && Pressed(g_ActHolster))
        {
            m_weaponAway = 0.0f;
            m_holstering = 1;
            m_drawing = 0;
            PlayCharAnim(model.get(), "weaponchange", true);
            PlayAt(m_sounds.weaponSwitch, position * kPixelsPerMetre);
        }
    }
    if (m_drawing)
    {
        // At 2 per second, a full draw or holster takes half a second.
        m_weaponAway = std::max(0.0f, m_weaponAway - 2.0f * g_DeltaTime);
    }
    if (m_holstering)
    {
        m_weaponAway = std::min(1.0f, m_weaponAway + 2.0f * g_DeltaTime);
    }
    m_triggerTime += g_DeltaTime;

    const float s = GetDirSign();
    // Weapons aim along the front forearm turned by a quarter turn, and the recoil test below uses
    // the same angle.
    const float theta = LimbAngle(kLimbFrontLowerArm) + kPi / 2.0f;

    // Firing, only with the weapon fully out.
    if (!scripted && health > 0.0f && m_currentWeapon && m_weaponAway == 0.0f)
    {
        if (Pressed(g_ActAttack1))
        {
            m_triggerTime = 0.0f;
            m_currentWeapon->Fire();
        }
        if (Released(g_ActAttack1))
        {
            m_currentWeapon->ReleaseTrigger(m_triggerTime);
        }
        if (Pressed(g_ActReload) && m_currentWeapon->Reload() != 0)
        {
            PlayCharAnim(model.get(), "weaponreload", true);
        }
        const float recoil = m_currentWeapon->GetRecoil();
        if (recoil > 0.0f)
        {
            // The aim jumps, more so at a distance and on a ladder.
            float distance = (m_aimPoint - position * kPixelsPerMetre).Length() / 100.0f;
            if (m_specialState == kPlayerStateLadder)
            {
                distance *= 3.0f;
            }
            const float u1 = RandomUnit();
            const float u2 = RandomUnit();
            // The offset spans -100 to 100 across and -30 to 70 along y. With recoil 2, distance 3
            // and a 0.016 s frame, k is -0.096, so the cursor moves by at most about 9.6 pixels
            // across.
            const CVec2 offset((u1 - 0.5f) * 200.0f, u2 * 100.0f - 30.0f);
            const float k = -recoil * distance * g_DeltaTime;
            if (g_Input)
            {
                g_Input->MoveVirtualCursor(offset * k);
            }
            if (ragdoll && built && g_PhysicsWorld)
            {
                b2Body* arm = body->GetLimb(kLimbFrontLowerArm);
                // In ragdoll, the kick is an impulse on the front forearm, opposite the weapon's
                // aim.
                const CVec2 impulse = m_currentWeapon->aim * (-recoil * g_DeltaTime * 0.1f);
                g_PhysicsWorld->ApplyBodyImpulse(arm, b2Vec2(impulse.x, impulse.y), arm->GetPosition());
            }
            // The second argument is true only when the player is nearly still horizontally and
            // the forearm points far enough toward the facing side.
            SetAnimState(ANIMSTATE_SHOOT, std::fabs(velocity.x) < 0.1f && s * std::cos(theta) > 0.3f);
            m_shakeTime = 0.5f;
            m_shakePhase = RandomUnit() * 5.0f;
        }
    }

    // Every held weapon at the front elbow, aimed along the forearm.
    const CVec2 grip = JointAnchor(kJointFrontElbow) * kPixelsPerMetre;
    for (std::unique_ptr<CWeapon>& weapon : m_weaponSlots)
    {
        if (!weapon)
        {
            continue;
        }
        weapon->Update();
        weapon->position = grip;
        weapon->aim = CVec2(std::cos(theta), std::sin(theta));
        weapon->facingRight = facingRight ? 1 : 0;
    }
}

void CHPlayer::UpdateAim(SPose& pose)
{
    const float s = GetDirSign();
    const CVec2 shoulder = JointAnchor(kJointFrontShoulder) * kPixelsPerMetre;
    const CVec2 toAim = m_aimPoint - shoulder;
    // The angle is shifted by a quarter turn to match the pose angles it is combined with below.
    const float a = std::atan2(toAim.y, toAim.x) - kPi / 2.0f;
    const float distance = toAim.Length();

    // With the cursor on the shoulder there is no direction to aim in.
    if (m_weaponAway < g_DeltaTime && m_currentWeapon && m_currentWeapon->GetReloadProgress() < 0.0f &&
        !(m_specialState == kPlayerStateHanging && m_hangWallBehind == 0) && distance >= 0.001f)
    {
        // The muzzle line, not the arm, passes through the cursor.
        const CVec2 m(m_currentWeapon->spriteOffset.x + m_currentWeapon->muzzleOffset.x,
                      (m_currentWeapon->spriteOffset.y + m_currentWeapon->muzzleOffset.y) * s);
        const float phi = std::fabs(std::atan2(m.y, m.x) + kPi / 2.0f);
        // across is how far the muzzle line sits off the arm line. The arm turns by beta, with sin
        // beta = across / distance, so the muzzle line meets the cursor. For across 10 and
        // distance 100, beta is about 0.1 rad. A cursor nearer than across clamps q to 0, which
        // gives a quarter turn.
        const float across = m.Length() * std::cos(phi);
        const float q = std::max(0.0f, distance * distance - across * across);
        const float beta = std::acos(std::clamp(std::sqrt(q) / distance, -1.0f, 1.0f));
        const float armAngle = beta * s + a;

        // Near a wall the arm folds.
        const CVec2 d = toAim / distance;
        const CVec2 from = shoulder * kMetresPerPixel;
        const float reach = std::max(0.0f, Probe(from, from + d * 1.6f)); // 0 when it starts inside a wall
        // The twelfth power confines the fold to hits close to the shoulder. A reach of 1 gives k
        // = 1 and no fold, while a reach of 0.9 gives k ≈ 0.28, leaving 72% of the fold.
        const float k = std::pow(reach, 12.0f);
        const CVec2 aheadUp = CVec2(s, -0.5f).Normalized();
        const CVec2 aheadDown = CVec2(s, 2.0f).Normalized();
        // The fold follows how closely the aim matches a forward-up or forward-down direction, and
        // it is 0 when aiming backward.
        const float fold = std::max({0.0f, Dot(d, aheadUp), Dot(d, aheadDown)}) * (1.0f - k);

        const float recoil = m_currentWeapon->GetRecoil();
        pose[kPoseFrontUpperArm] = recoil * s * 0.25f + (armAngle - pose[kPoseTorso]) + s * fold * 2.5307274f;
        pose[kPoseFrontLowerArm] = -s * fold * 2.6179938f - s * recoil;

        // The head turns to the aim unless it would look back over the shoulder.
        const CVec2 torso(std::cos(pose[kPoseTorso]), std::sin(pose[kPoseTorso]));
        const CVec2 look(s * d.x, s * d.y * 0.5f);
        // The head holds the torso direction while the look is less than 0.4 aligned with it, and
        // each component eases toward the target at 4 per second.
        m_headLookTarget = Dot(torso, look) < 0.4f ? torso : look;
        m_headLook.x = Approach(m_headLook.x, m_headLookTarget.x, 4.0f * g_DeltaTime);
        m_headLook.y = Approach(m_headLook.y, m_headLookTarget.y, 4.0f * g_DeltaTime);
        pose[kPoseHead] = std::atan2(m_headLook.y, m_headLook.x) - pose[kPoseTorso];
    }

    if (m_meleeTime > 0.0f)
    {
        // As m_meleeTime falls from 0.4 to 0, the upper arm moves from a + 0.1s to a + 0.5s and
        // the lower arm bends from -0.1s to -0.5s.
        pose[kPoseBackUpperArm] = a - s * m_meleeTime + s * 0.5f - pose[kPoseTorso];
        pose[kPoseBackLowerArm] = s * (m_meleeTime - 0.5f);
    }
}
