// The enemy's senses: sight of the player (distance, line of sight, facing, the light on the player
// and the player's stance become one level that the smoothed awareness follows) and hearing of the
// noise events around it.

#include "characters/actors/Enemy.h"

#include "characters/anim/CharBody.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "level/map/GameMap.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace
{
// True when nothing but characters stands between a and b (metres).
bool HasLineOfSight(const CVec2& a, const CVec2& b)
{
    if (!g_PhysicsWorld || !g_PhysicsWorld->GetB2World())
    {
        return true;
    }
    const b2Vec2 p1(a.x, a.y);
    const b2Vec2 p2(b.x, b.y);
    const float lengthSquared = b2DistanceSquared(p1, p2);
    if (!std::isfinite(lengthSquared))
    {
        return false; // a position that is no number (from a damaged save) sees and is seen by nothing
    }
    if (lengthSquared <= b2_epsilon * b2_epsilon)
    {
        return true; // Box2D refuses a ray of no length
    }
    // Characters' limbs (and the player's) never block the view; anything else does.
    return !g_PhysicsWorld->IsSegmentBlocked(p1, p2);
}

float ColourSum(const CColorF& c)
{
    return c.r + c.g + c.b;
}
} // namespace

void CHEnemy::UpdateSight()
{
    sightLevel = 0.0f;
    const CHCharacter* target = AsCharacter(player);
    if (!target)
    {
        awareness.SetTarget(0.0f);
        return;
    }
    const CVec2 p = target->position;
    const CVec2 h = LimbPosition(kLimbHead);
    const float d = (h - p).Length();
    if (d > 450.0f)
    {
        awareness.SetTarget(0.0f);
        return;
    }
    if (!HasLineOfSight(h, p))
    {
        awareness.SetTarget(0.0f);
        return;
    }

    const float v = 1.0f - std::clamp((d - 0.5f) / 22.0f, 0.0f, 1.0f);
    sightLevel = v;
    const CVec2 u = d > 0.0f ? (p - h) / d : CVec2(0.0f, 0.0f);
    const float f = GetDirSign();
    const float a = std::max(0.0f, u.x * f - 0.2f);
    const float b = std::max(0.0f, std::pow(v, 8.0f) - 0.6f);
    const float s1 = v * a + (v - v * a) * 0.5f * b;

    // Without a level the player stands in full light, as sprites are drawn then.
    const CGameMap* map = FindGameMap();
    const CColorF c = map ? map->SampleLight(p * kPixelsPerMetre) : CColorF(1.0f, 1.0f, 1.0f, 1.0f);
    const float lightSum = 2.0f * ColourSum(c) / 1.5f;
    const float l = std::pow(std::max(0.0f, lightSum), 3.5f);
    const float m = 0.5f * l * s1;
    const float s2 = m + (s1 - m) * (1.0f - s1) * 0.15f;
    const bool crouched = target->model && (target->model->m_stateFlags & ANIMSTATE_CROUCH) != 0;
    const float s3 = s2 * (crouched ? 1.1f : 1.6f);
    sightLevel = s3;
    awareness.SetTarget(s3);

    corpseLight = 0.0f;
    if (!g_EntityManager)
    {
        return;
    }
    // The first dead enemy close in front, in creation order: one pass over the type's own list.
    g_EntityManager->VisitType("enemy",
                               [&](CEntity* entity)
                               {
                                   const CHEnemy* other = AsEnemy(entity);
                                   if (!other || other->health > 0.0f)
                                   {
                                       return true;
                                   }
                                   const CVec2 w = other->position - position;
                                   const float length = w.Length();
                                   const float facing =
                                       length > 0.0f ? std::max(0.0f, w.x / length * f - 0.2f) : 0.0f;
                                   if (!(length < 1.0f) || !(facing > 0.0f))
                                   {
                                       return true;
                                   }
                                   if (map)
                                   {
                                       corpseLight = std::max(
                                           corpseLight,
                                           ColourSum(map->SampleLight(other->position * kPixelsPerMetre)) / 1.5f);
                                   }
                                   return false;
                               });
}

const SHeardSound* CHEnemy::LoudestSound(int32_t kind) const
{
    const SHeardSound* loudest = nullptr;
    for (int32_t i = 0; i < heardCount; ++i)
    {
        const SHeardSound& heard = heardSounds[static_cast<size_t>(i)];
        if (heard.kind == kind && (!loudest || heard.level > loudest->level))
        {
            loudest = &heard;
        }
    }
    return loudest;
}

void CHEnemy::FaceTarget()
{
    facingRight = position.x * kPixelsPerMetre < aimTarget.x;
}

void CHEnemy::UpdateHearing()
{
    const auto* noises = dynamic_cast<const CSoundEvents*>(soundEvents);
    heardCount = noises ? noises->QueryAt(position.x * kPixelsPerMetre, position.y * kPixelsPerMetre,
                                          heardSounds.data(), kEnemyHeardCapacity)
                        : 0;
    const SHeardSound* s2 = LoudestSound(kNoisePlayerMovement);
    const SHeardSound* s3 = LoudestSound(kNoiseBulletImpact);
    const SHeardSound* s5 = LoudestSound(kNoiseShotByPlayer);
    auto loud = [](const SHeardSound* s, float level) { return s && s->level > level; };
    if (!loud(s2, 0.2f) && !loud(s3, 0.2f) && !loud(s5, 0.2f))
    {
        return;
    }
    auto turnTo = [this](const SHeardSound& s)
    {
        if (alert == 0)
        {
            ListenCloser(s.x, s.y);
        }
        else
        {
            aimTarget = CVec2(s.x, s.y);
            FaceTarget();
        }
    };
    if (loud(s2, 0.2f))
    {
        turnTo(*s2);
    }
    if (loud(s3, 0.2f) && alert == 0)
    {
        ListenCloser(s3->x, s3->y);
    }
    if (loud(s5, 0.2f))
    {
        turnTo(*s5);
    }
    if (loud(s3, 0.5f) && alert == 0 && aiState != kEnemySuppress)
    {
        StartEvade(position.x * kPixelsPerMetre < s3->x);
        return;
    }
    if (loud(s5, 0.4f))
    {
        aimTarget = CVec2(s5->x, s5->y);
        lastShotHeard = aimTarget;
        facingRight = position.x * kPixelsPerMetre < s5->x;
        if (alert == 0)
        {
            alert = 1;
            stateTimer = 10.0f;
            suppressAtHit = 0;
            aiState = kEnemySuppress;
            suppressTime = 1.0f;
        }
    }
}
