// The player's special states (rolls, getting up, climbing, hanging, the ladder, using and picking
// up) and the three detections that start some of them: the ledge grab, the wall climb and the
// ladder.

#include "characters/actors/Player.h"
#include "characters/actors/PlayerActions.h"
#include "characters/anim/CharBody.h"
#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "geometry/PolygonContact.h"
#include "geometry/ScalarMath.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>
#include <tuple>

namespace
{
using namespace player_actions;

} // namespace

void CHPlayer::UpdateSpecialState()
{
    if (m_ledgeToFind)
    {
        FindHeldLedge();
    }
    if (actionTime > 0.0f)
    {
        actionTime -= g_DeltaTime;
    }
    AnimChar* player = model->GetAnimChar();
    switch (m_specialState)
    {
    case kPlayerStateLandingRoll:
    case kPlayerStateDiveRoll:
        if (actionTime <= 0.0f)
        {
            groundFriction = 0.6f;
            moveMode = kPlayerMoveIdle;
            if (!crouching)
            {
                collisionBox = g_CharBoxStand;
            }
            player->SetBaseSpeed(1.0f);
        }
        else
        {
            moveMode = kPlayerMoveSlide;
            groundFriction = 0.005f;
            collisionBox = g_CharBoxCrouch;
        }
        if (m_specialState == kPlayerStateLandingRoll && velocity.y > 12.0f)
        {
            // The roll went over an edge.
            ragdoll = true;
            UpdatePhysicsMode();
            actionTime = 0.0f;
            player->SetBaseSpeed(1.0f);
        }
        break;
    case kPlayerStateHanging:
        UpdateHanging();
        break;
    case kPlayerStateLadder:
        UpdateLadder();
        break;
    case kPlayerStateClimbing:
        UpdateClimbing();
        break;
    case kPlayerStateUse:
        UseArea();
        break;
    case kPlayerStatePickUp:
        UsePickUp();
        break;
    default:
        break;
    }
    if (actionTime > 0.0f)
    {
        return;
    }
    FinishSpecialState();
}

void CHPlayer::FinishSpecialState()
{
    if (m_specialState == kPlayerStateNone)
    {
        return;
    }
    if (m_specialState != kPlayerStateClimbing)
    {
        LeaveSpecialState(actionTime);
        return;
    }
    m_climbOver = 0;
    model->StopBaseOneShot();
    CVec2 resolved;
    if (TryPlaceBox(g_CharBoxStand, 4, resolved) && resolved == position)
    {
        if (!crouching)
        {
            collisionBox = g_CharBoxStand;
        }
    }
    else
    {
        crouching = 1;
        collisionBox = g_CharBoxCrouch;
    }
    LeaveSpecialState(actionTime);
}

void CHPlayer::UpdateClimbing()
{
    AnimChar* player = model->GetAnimChar();
    player->SetBaseSpeed(0.5f);
    velocity.y = -8.0f;
    if (m_climbOver || position.y + 1.6f <= m_climbTarget)
    {
        // The feet are above the top: forward over the edge.
        velocity.x = GetDirSign() * 3.0f;
        velocity.y = 0.0f;
        m_climbOver = 1;
    }
    else
    {
        actionTime = 0.3f;
        if (std::fabs(position.y - previousPosition.y) < 0.0005f)
        {
            m_climbOver = 1; // did not rise in the last step
        }
    }
    if (actionTime <= 0.0f)
    {
        player->SetBaseSpeed(1.0f);
    }
}

void CHPlayer::LetGoOfLedge()
{
    LeaveSpecialState(0.1f);
}

void CHPlayer::UpdateHanging()
{
    facingRight = m_hangFacing != 0;
    if (!m_hangShape)
    {
        LetGoOfLedge(); // the ledge is gone
        return;
    }
    const b2Body* ledge = m_hangShape->GetBody();
    const b2Vec2 held = ledge->GetWorldPoint(b2Vec2(m_hangLocal.x, m_hangLocal.y));
    position = CVec2(held.x, held.y);
    velocity = CVec2(0.0f, 0.0f);
    actionTime = 1.0f;
    const float s = GetDirSign();

    if (Down(g_ActMoveUp))
    {
        const float room = Probe(CVec2(position.x - s * 11.9f * 0.05f, position.y + 0.75f),
                                 CVec2(position.x + s * 22.0f * 0.05f, position.y - 4.2f));
        if (room == 1.0f)
        {
            SetAnimState(ANIMSTATE_HANG, false);
            m_hangShape = nullptr;
            StartClimb(m_hangPoint.y - 1.6f);
            actionTime = 2.5f;
        }
    }
    if (Down(g_ActMoveDn))
    {
        LetGoOfLedge();
    }
    if (std::fabs(ledge->GetAngle() - m_hangAngle) > 0.01f)
    {
        LetGoOfLedge(); // a ledge that turns throws the player off
    }

    const float wall = Probe(position, CVec2(position.x + s * 32.0f * 0.05f, position.y));
    const bool awayDown = facingRight ? Down(g_ActMoveLf) : Down(g_ActMoveRt);
    m_hangWallBehind = awayDown && wall < 1.0f ? 1 : 0;
    SetAnimState(ANIMSTATE_HANGRTJ, m_hangWallBehind != 0);

    if (Pressed(g_ActJump))
    {
        LeaveSpecialState(0.2f);
        position.y -= 0.1f;
        if (m_hangWallBehind == 0)
        {
            velocity.y = -15.0f;
            PlayCharAnim(model.get(), "jump_up", false);
            m_jumpCooldown = 0.8f;
        }
        else
        {
            facingRight = !facingRight;
            velocity.x = GetDirSign() * 13.0f;
            velocity.y = -10.0f;
            PlayCharAnim(model.get(), "jump", false);
            m_jumpCooldown = 0.4f;
        }
        PlayAt(m_sounds.jump, position * kPixelsPerMetre);
    }
}

void CHPlayer::UpdateLadder()
{
    actionTime = kLadderActionTime;
    collisionBox = g_CharBoxStand;
    crouching = 0;
    lying = false;
    gravityOff = true;
    SetAnimState(ANIMSTATE_LADDER, true);

    // Beside the ladder's centre, facing it; where he has no room, the other side next step.
    position.x = m_ladderX - GetDirSign() * 16.0f * 0.05f;
    velocity.x = 0.0f;
    if (!HasLadderRoomAt(position.x))
    {
        facingRight = !facingRight;
    }
    SetAnimState(ANIMSTATE_LADDERUP, true);
    SetAnimState(ANIMSTATE_MOVING, velocity.y != 0.0f);

    m_ladderCaughtFromAbove = m_ladderCaughtFromAbove && Down(g_ActMoveUp);
    if (Down(g_ActMoveUp))
    {
        if (position.y > m_ladderTop)
        {
            velocity.y = -4.0f;
        }
        else if (m_ladderCaughtFromAbove)
        {
            // Up held since the catch holds on at the top: the player who drops into the opening to
            // climb down is not thrown back out before he can let go of up. Pressed anew, it climbs off.
            velocity.y = 0.0f;
        }
        else
        {
            LeaveSpecialState(0.0f);
            PlayCharAnim(model.get(), "climb", false);
            EnterSpecialState(kPlayerStateClimbing, 0.5f);
            m_climbTarget = m_ladderTop;
        }
    }
    else if (Down(g_ActMoveDn))
    {
        if (!airborne)
        {
            LeaveSpecialState(0.2f);
        }
        else if (position.y + 1.6f <= m_ladderBottom)
        {
            gravityOff = false;
            velocity.y = 8.0f;
            SetAnimState(ANIMSTATE_LADDERUP, false);
        }
        else
        {
            // Held at the bottom: no speed is left to carry the player below it.
            position.y = m_ladderBottom - 1.6f;
            velocity.y = 0.0f;
        }
    }
    else
    {
        velocity.y = 0.0f;
    }

    bool sideFree = false;
    for (const auto& [action, offset, facing] :
         {std::tuple{g_ActMoveLf, -1.6f, true}, std::tuple{g_ActMoveRt, 1.6f, false}})
    {
        if (Down(action) && HasLadderRoomAt(position.x + offset))
        {
            facingRight = facing;
            sideFree = true;
        }
    }
    SetAnimState(ANIMSTATE_HANGRTJ, sideFree);

    if (Down(g_ActJump))
    {
        LeaveSpecialState(0.45f);
        if (sideFree)
        {
            velocity.y = -6.0f;
            facingRight = !facingRight;
            velocity.x += GetDirSign() * 15.0f;
            position.y -= 0.005f;
            PlayCharAnim(model.get(), "jump", false);
        }
        else
        {
            velocity.y = -1.0f; // just lets go
        }
    }
}

void CHPlayer::StartRoll()
{
    if (velocity.x == 0.0f || airborne ||
        !(moveMode == kPlayerMoveLeft || moveMode == kPlayerMoveRight || landingSpeed >= 5.0f))
    {
        return;
    }
    velocity.x = previousVelocityX;
    model->StopBaseOneShot();
    AnimChar* player = model->GetAnimChar();
    player->SetBaseSpeed(std::fabs(velocity.x) / 12.0f);
    PlayCharAnim(model.get(), GetDirSign() * velocity.x <= 0.0f ? "airroll" : "roll", false);
    EnterSpecialState(kPlayerStateLandingRoll, 0.7f / (std::max(std::fabs(velocity.x), 10.0f) / 12.0f));
    PlayAt(m_sounds.roll, position * kPixelsPerMetre);
}

void CHPlayer::GetUp()
{
    if (!ragdoll && !lying)
    {
        return;
    }
    const float s = GetDirSign();
    float a = LimbAngle(kLimbTorso) - kPi / 2.0f;
    if (moveMode == kPlayerMoveDive)
    {
        a += s * kPi / 2.0f;
    }
    PlayCharAnim(model.get(), std::cos(a) * s <= 0.0f ? "getup_b" : "getup_f", false);
    CCharBody* body = GetBody();
    body->SetBase(CVec2(position.x, position.y - 1.0f));
    body->ComputePose(model->GetAnimChar()->m_snapshotPose);
    EnterSpecialState(kPlayerStateGettingUp, 0.3f);
    CVec2 resolved;
    if (!TryPlaceBox(g_CharBoxStand, 1, resolved) || (resolved - position).Length() > 1.0f)
    {
        crouching = 1;
    }
}

void CHPlayer::StartClimb(float height)
{
    m_climbTarget = height;
    m_climbOver = 0;
    EnterSpecialState(kPlayerStateClimbing, actionTime); // the lock runs on; the climb sets its own at the top
    PlayCharAnim(model.get(), "climb", false);
    collisionBox = g_CharBoxCrouch;
    landingSpeed = 0.0f;
    PlayAt(m_sounds.climbSlide, position * kPixelsPerMetre);
}

void CHPlayer::EnterSpecialState(int32_t state, float time)
{
    m_specialState = state;
    actionTime = time;
}

void CHPlayer::LeaveSpecialState(float pause)
{
    if (m_specialState != kPlayerStateNone)
    {
        if (AnimChar* player = model ? model->GetAnimChar() : nullptr)
        {
            player->SetBaseSpeed(1.0f);
        }
    }
    m_specialState = kPlayerStateNone;
    actionTime = pause;
    gravityOff = false;
    m_hangShape = nullptr;
    m_ledgeToFind = false;
    SetAnimState(ANIMSTATE_HANG, false);
    SetAnimState(ANIMSTATE_LADDER, false);
}

void CHPlayer::RestoreSpecialState(const SPlayerStateRecord& saved)
{
    // Only what the record holds comes back; the states it cannot carry (a roll, a use or a pickup
    // half done) end as the load brings the player back, and a pause never outlasts its longest use.
    const float time = actionTime;
    LeaveSpecialState(0.0f);
    m_climbOver = 0;
    switch (saved.state)
    {
    case kPlayerStateNone:
        actionTime = std::clamp(time, 0.0f, kPlayerLongestPause);
        break;
    case kPlayerStateGettingUp:
        EnterSpecialState(kPlayerStateGettingUp, std::clamp(time, 0.0f, 0.3f));
        break;
    case kPlayerStateClimbing:
        m_climbTarget = saved.climbTarget;
        m_climbOver = saved.climbOver != 0 ? 1 : 0;
        // Where the last step came from, so that the climb's stall check sees the rise it had.
        previousPosition = position - velocity * static_cast<float>(kFixedStep);
        EnterSpecialState(kPlayerStateClimbing, std::clamp(time, 0.0f, 2.5f));
        break;
    case kPlayerStateHanging:
        // The ledge is found again once every body of the saved game is back (the first step).
        m_hangFacing = saved.hangFacing != 0 ? 1 : 0;
        facingRight = m_hangFacing != 0;
        m_ledgeToFind = true;
        EnterSpecialState(kPlayerStateHanging, 1.0f);
        SetAnimState(ANIMSTATE_HANG, true);
        break;
    case kPlayerStateLadder:
        m_ladderX = saved.ladderX;
        m_ladderTop = saved.ladderTop;
        m_ladderBottom = saved.ladderBottom;
        m_ladderCaughtFromAbove = false; // no key stays held across a load
        EnterSpecialState(kPlayerStateLadder, kLadderActionTime);
        gravityOff = true;
        SetAnimState(ANIMSTATE_LADDER, true);
        break;
    case kPlayerStateLandingRoll:
    case kPlayerStateDiveRoll:
        // As the roll ends.
        groundFriction = 0.6f;
        moveMode = kPlayerMoveIdle;
        if (!crouching)
        {
            collisionBox = g_CharBoxStand;
        }
        break;
    default:
        break;
    }
}

void CHPlayer::FindHeldLedge()
{
    m_ledgeToFind = false;
    // While hanging the player is at the held point, which lies by the ledge's corner as the grab
    // placed it.
    const float s = GetDirSign();
    const CVec2 corner(position.x - s * collisionBox.x1, position.y - 1.6f);
    QueryBox(64.0f, 64.0f);
    for (int32_t i = 0; i < queryCount; ++i)
    {
        b2Fixture* shape = queryBuffer[static_cast<size_t>(i)];
        CVec2 vertices[b2_maxPolygonVertices];
        int32_t n = 0;
        if (shape->GetFilterData().groupIndex == kLimbGroup || !GetWorldPolygon(shape, vertices, n))
        {
            continue;
        }
        for (int32_t v = 0; v < n; ++v)
        {
            if ((vertices[v] - corner).Length() < 0.02f)
            {
                m_hangPoint = position;
                m_hangShape = shape;
                const b2Body* body = shape->GetBody();
                m_hangAngle = body->GetAngle();
                const b2Vec2 local = body->GetLocalPoint(b2Vec2(position.x, position.y));
                m_hangLocal = CVec2(local.x, local.y);
                return;
            }
        }
    }
    LetGoOfLedge(); // the ledge is not there any more
}

void CHPlayer::DetectLedgeGrab()
{
    if (lying || actionTime > 0.0f || std::fabs(velocity.y) <= 0.1f)
    {
        return;
    }
    const float s = GetDirSign();
    const CVec2 hand(position.x + s * collisionBox.x2, position.y + collisionBox.y1);
    const float speed = velocity.Length();
    const CVec2 direction = speed > 0.0f ? velocity / speed : velocity;
    const CVec2 handEnd = hand + direction * (speed * g_DeltaTime + 0.1f);
    const CVec2 reach = CVec2(s, -1.0f).Normalized();
    const float steepEnough = 0.1f - std::cos(kPi / 4.0f);

    for (int32_t i = 0; i < queryCount; ++i)
    {
        b2Fixture* shape = queryBuffer[static_cast<size_t>(i)];
        CVec2 vertices[b2_maxPolygonVertices];
        int32_t n = 0;
        if (shape->GetFilterData().groupIndex == kLimbGroup || !GetWorldPolygon(shape, vertices, n) || n < 2)
        {
            continue;
        }
        for (int32_t v = 0; v < n; ++v)
        {
            const CVec2& corner = vertices[v];
            const CVec2& before = vertices[(v + n - 1) % n];
            const CVec2& after = vertices[(v + 1) % n];
            // The top edge runs to the right away from the corner the hand reaches, the side edge
            // comes up to it.
            const CVec2 edge = facingRight ? after - corner : corner - before;
            const CVec2 side = facingRight ? corner - before : after - corner;
            if (edge.Normalized().x < 0.8f)
            {
                continue;
            }
            const CVec2 w = side.Normalized();
            if (reach.x * w.y - reach.y * w.x > steepEnough)
            {
                continue;
            }
            if (SegmentCircleDepth(hand, handEnd, corner, 0.1f) <= 0.0f)
            {
                continue;
            }
            bool covered = false;
            for (int32_t j = 0; j < queryCount && !covered; ++j)
            {
                const b2Fixture* other = queryBuffer[static_cast<size_t>(j)];
                CVec2 otherVertices[b2_maxPolygonVertices];
                int32_t m = 0;
                if (j == i || other->GetFilterData().groupIndex == kLimbGroup || !GetWorldPolygon(other, otherVertices, m))
                {
                    continue;
                }
                covered = PointPolygonDistance(corner, m, otherVertices) < 0.01f;
            }
            if (covered)
            {
                continue;
            }
            if (velocity.y > 30.0f)
            {
                // Falling too fast to hold on.
                ResetRagdollParts();
                ragdoll = true;
                UpdatePhysicsMode();
                continue;
            }
            if (!IsFinite(corner))
            {
                continue;
            }
            m_hangPoint = CVec2(corner.x + s * collisionBox.x1, corner.y + 1.6f);
            m_hangFacing = facingRight ? 1 : 0;
            m_hangShape = shape;
            const b2Body* body = shape->GetBody();
            m_hangAngle = body->GetAngle();
            const b2Vec2 local = body->GetLocalPoint(b2Vec2(m_hangPoint.x, m_hangPoint.y));
            m_hangLocal = CVec2(local.x, local.y);
            EnterSpecialState(kPlayerStateHanging, 1.0f);
            PlayCharAnim(model.get(), "hangbeg", false);
            SetAnimState(ANIMSTATE_HANG, true);
            PlayAt(m_sounds.palmHit, position * kPixelsPerMetre);
            return;
        }
    }
}

void CHPlayer::DetectWallClimb()
{
    if (!airborne || lying || actionTime > 0.0f || m_jumpCooldown > 0.0f || velocity.y >= -0.01f)
    {
        return;
    }
    // The first shape of the buffer, in order, that the ray hits gives its fraction; 2.0 for none.
    const auto ray = [this](const CVec2& a, const CVec2& b)
    {
        for (int32_t i = 0; i < queryCount; ++i)
        {
            const b2Fixture* shape = queryBuffer[static_cast<size_t>(i)];
            const b2Filter& filter = shape->GetFilterData();
            if (filter.groupIndex == kLimbGroup || (filter.categoryBits & 0xBFFF) == 0)
            {
                continue;
            }
            float lambda = 0.0f;
            b2Vec2 normal;
            const int hit = TestSegment(shape, b2Vec2(a.x, a.y), b2Vec2(b.x, b.y), 1.0f, &lambda, &normal);
            if (hit != 0)
            {
                return hit < 0 ? 0.0f : lambda; // a ray that starts inside meets the shape at once
            }
        }
        return 2.0f;
    };
    const float s = GetDirSign();
    const float x = position.x;
    const float y = position.y;
    const float knee = ray(CVec2(x, y + 0.4f), CVec2(x + s * 1.6f, y));
    if (knee > 1.0f)
    {
        return;
    }
    const float chest = ray(CVec2(x, y - 0.6f), CVec2(x + s * 1.6f, y - 0.6f));
    if (chest - knee <= 0.3f)
    {
        return;
    }
    const float top = ray(CVec2(x, y - 1.6f), CVec2(x + s * 1.6f, y + 0.6f));
    if (!(top > 0.2f && top <= 1.0f))
    {
        return;
    }
    const float d = top * 32.0f;
    const float room = Probe(CVec2(x + s * (d + 9.0f) * 0.05f, y - 1.3f), CVec2(x + s * (d + 20.0f) * 0.05f, y - 4.05f));
    if (room == 1.0f)
    {
        StartClimb(y - 1.6f + top * 2.2f);
    }
}

void CHPlayer::DetectLadder()
{
    if (actionTime > 0.0f || !Down(g_ActMoveUp))
    {
        return;
    }
    // In the air the legs hang below the box: a player who drops into a ladder's opening catches it as
    // soon as his legs enter it, before they find the floor he left again.
    const float reach = airborne ? std::max(collisionBox.y2, kCharFootOffset) : collisionBox.y2;
    const CRect box(position.x + collisionBox.x1, position.y + collisionBox.y1, position.x + collisionBox.x2,
                    position.y + reach);
    for (int32_t i = 0; i < queryCount; ++i)
    {
        const b2Fixture* shape = queryBuffer[static_cast<size_t>(i)];
        CVec2 vertices[b2_maxPolygonVertices];
        int32_t n = 0;
        if (shape->GetFilterData().categoryBits != 2 || !GetWorldPolygon(shape, vertices, n))
        {
            continue;
        }
        CVec2 axis;
        if (PolygonPenetration(box, vertices, n, axis) == 0.0f)
        {
            continue;
        }
        float top = vertices[0].y;
        float bottom = vertices[0].y;
        for (int32_t v = 1; v < n; ++v)
        {
            top = std::min(top, vertices[v].y);
            bottom = std::max(bottom, vertices[v].y);
        }
        EnterLadder(shape->GetBody()->GetPosition().x, top, bottom);
    }
}

bool CHPlayer::HasLadderRoomAt(float x)
{
    // A climber is at his highest at the ladder's top. A player held above it, caught as he dropped into
    // its opening, is tested there too: over a floor beside the top he would find room, stand on that
    // floor and no longer hang in the opening.
    const CVec2 kept = position;
    position = CVec2(x, std::max(position.y, m_ladderTop));
    CVec2 resolved;
    const bool room = TryPlaceBox(g_CharBoxStand, 0, resolved);
    position = kept;
    return room;
}

void CHPlayer::EnterLadder(float x, float top, float bottom)
{
    m_ladderX = x;
    m_ladderTop = top;
    m_ladderBottom = bottom;
    // Dropping with the head above the top: the player came down into the ladder's opening.
    m_ladderCaughtFromAbove = airborne && velocity.y > 0.0f && position.y + g_CharBoxStand.y1 < top;
    EnterSpecialState(kPlayerStateLadder, kLadderActionTime);
}
