// The characters' own movement: a kinematic box carried through the level in sub-steps with its own
// gravity, pushed out of the polygons it overlaps, its velocity shaped by what it touched, with two
// ground probes standing in for the legs. One box query serves the whole step; nothing is allocated.

#include "characters/actors/Character.h"
#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "geometry/PolygonContact.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>

namespace
{
// The ground probes run from 0.3 below the position, 0.4 out to either side, down to the feet 0.1
// further out; they find ground up to twice their length.
constexpr float kProbeTop = 0.3f;
constexpr float kProbeTopX = 0.4f;
constexpr float kProbeBottomX = 0.5f;
constexpr float kProbeLimit = 2.0f;
// Rising faster than this (m/s) the probes do not pull the feet back down (a jump).
constexpr float kSnapRiseLimit = -3.0f;
// Up components of surface normals: above kGroundUp a pushed-out surface is ground; from kStandUp
// on a probed one can be stood on; above kSlopeRestUp a slow character does not slide down it;
// below kFlatUp a surface counts as a slope.
constexpr float kGroundUp = 0.5f;
constexpr float kStandUp = 0.4f;
constexpr float kSlopeRestUp = 0.6f;
constexpr float kFlatUp = 0.999f;
// Extra reach of the query below the box: to the feet from a standing or a crouching box.
constexpr float kCrouchBoxBottom = 0.75f;
constexpr float kCrouchLegReach = 0.8f;
constexpr float kStandLegReach = 1.2f;
constexpr float kTinyLength = 1.192093e-07f;

CRect Offset(const CRect& box, const CVec2& p)
{
    return CRect(box.x1 + p.x, box.y1 + p.y, box.x2 + p.x, box.y2 + p.y);
}

// The push-out depth of the box from a shape (PolygonPenetration against its polygon in world space,
// the axis written); 0 for a shape that is no polygon or a limb (group -2).
float Penetration(const b2Fixture* shape, const CRect& box, CVec2& axis)
{
    CVec2 vertices[b2_maxPolygonVertices];
    int32_t count = 0;
    if (shape->GetFilterData().groupIndex == kLimbGroup || !GetWorldPolygon(shape, vertices, count))
    {
        return 0.0f;
    }
    return PolygonPenetration(box, vertices, count, axis);
}

// The shapes whose bounds overlap the box grown by margin (metres), in the physics world's query
// buffer, which holds them until the next query; none without a world. Limbs are left out: neither
// the push-out nor the probes test them, and in a crowd they would outnumber the level's shapes.
b2Fixture* const* QueryShapes(const CRect& box, float margin, int32_t& count)
{
    count = 0;
    if (!g_PhysicsWorld || !g_PhysicsWorld->GetB2World())
    {
        return nullptr;
    }
    b2AABB aabb;
    aabb.lowerBound.Set(box.x1, box.y1);
    aabb.upperBound.Set(box.x2, box.y2);
    count = g_PhysicsWorld->QueryWorldShapesExpanded(aabb, margin);
    return g_PhysicsWorld->GetQueryBuffer();
}

CVec2 Direction(const CVec2& v)
{
    const float length = v.Length();
    return length < kTinyLength ? v : v / length;
}

// The velocity at which a body carries what stands on it, in game time (m/s).
CVec2 CarriedVelocity(const b2Body* body)
{
    const b2Vec2 v = body->GetLinearVelocity();
    return CVec2(v.x, v.y) * kPhysicsTimePerGameTime;
}

// A dynamic body met the character: the character's push goes into it as far as it moves into the
// body, and the body's own motion is taken up by the character's 62 kg. intoBody points from the
// character into the body; k is the sub-step count.
void ExchangeMomentum(CHCharacter& character, b2Body* body, const CVec2& intoBody, float k)
{
    const float m = body->GetMass();
    const b2Vec2 bodyVelocity = body->GetLinearVelocity();
    const CVec2 vb(bodyVelocity.x, bodyVelocity.y);
    const CVec2 vc = character.velocity;
    const float a = std::max(0.0f, Dot(Direction(vc), intoBody));
    const float b = std::max(0.0f, Dot(Direction(vb), intoBody));
    const float k1 = a * kCharMass / (m + kCharMass) / k;
    const float k2 = b + (1.0f - b) * m / (m + kCharMass);
    const CVec2 impulse = vc * k1 - vb * k2;
    g_PhysicsWorld->ApplyBodyImpulse(body, b2Vec2(impulse.x, impulse.y),
                                     b2Vec2(character.position.x, character.position.y));
    const b2Vec2 after = body->GetLinearVelocity();
    if (after.LengthSquared() > 0.01f)
    {
        character.TakeImpactDamage(body, CVec2(0.1f * after.x, after.y).Length());
    }
    WakeBody(body);
}
} // namespace

bool GetWorldPolygon(const b2Fixture* shape, CVec2* out, int32_t& count)
{
    if (shape->GetType() != b2Shape::e_polygon)
    {
        return false;
    }
    const auto* polygon = static_cast<const b2PolygonShape*>(shape->GetShape());
    const b2Transform& xf = shape->GetBody()->GetTransform();
    count = polygon->m_count;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 w = b2Mul(xf, polygon->m_vertices[i]);
        out[i] = CVec2(w.x, w.y);
    }
    return true;
}

void CHCharacter::MoveAndCollide()
{
    previousVelocityX = velocity.x;
    previousPosition = position;
    wasAirborne = airborne;

    const float dt = g_DeltaTime;
    const float k = static_cast<float>(std::max(1, substeps));

    // One query for every sub-step and the probes: the box reaching down to the feet, grown by the
    // distance the step may cover.
    CRect reach = Offset(collisionBox, position);
    if (!lying)
    {
        reach.y2 += collisionBox.y2 == kCrouchBoxBottom ? kCrouchLegReach : kStandLegReach;
    }
    int32_t count = 0;
    b2Fixture* const* shapes = QueryShapes(reach, velocity.Length() * dt, count);

    for (int32_t step = 0; step < static_cast<int32_t>(k); ++step)
    {
        if (!gravityOff)
        {
            velocity += gravity * (dt / k);
        }
        position += velocity * (dt / k);
        CRect box = Offset(collisionBox, position);
        airborne = true;
        groundProbeHit = false;
        againstWall = false;
        for (int32_t i = 0; i < count; ++i)
        {
            CVec2 axis;
            const float depth = Penetration(shapes[i], box, axis);
            if (depth == 0.0f)
            {
                continue;
            }
            b2Body* body = shapes[i]->GetBody();
            const CVec2 normal = axis * (depth > 0.0f ? 1.0f : -1.0f); // from the surface to the character
            if (body->GetType() == b2_dynamicBody)
            {
                ExchangeMomentum(*this, body, -normal, k);
            }
            // A floor straight below is left to the probes, unless the character lies on it.
            if (lying || normal != CVec2(0.0f, -1.0f))
            {
                position += axis * depth;
                box = Offset(collisionBox, position);
            }
            const CVec2 tangent(-axis.y, axis.x);
            const float up = -normal.y;
            if (up > kGroundUp)
            {
                // Friction acts on the motion relative to the ground, so a moving body carries the
                // character at its own speed (for static ground this is the plain velocity).
                const CVec2 carried = CarriedVelocity(body);
                const CVec2 relative = velocity - carried;
                const float vt = Dot(relative, tangent);
                const float vn = std::max(0.0f, Dot(relative, normal));
                landingSpeed = std::max(landingSpeed, velocity.y);
                groundNormal = normal;
                velocity = tangent * (vt * (1.0f - groundFriction / k)) + normal * vn + carried;
                airborne = false;
            }
            else
            {
                const float vt = Dot(velocity, tangent);
                const float vn = std::max(0.0f, Dot(velocity, normal));
                velocity = tangent * vt + normal * vn;
                if (std::fabs(normal.x) > 0.9f)
                {
                    againstWall = true;
                }
            }
        }
    }

    if (lying)
    {
        return; // only the push-out holds a lying character up
    }

    const float x = position.x;
    const float y = position.y;
    float f1 = kProbeLimit;
    float f2 = kProbeLimit;
    b2Vec2 leftNormal(0.0f, -1.0f);
    b2Vec2 rightNormal(0.0f, -1.0f);
    const b2Fixture* left = nullptr;
    const b2Fixture* right = nullptr;
    if (count > 0)
    {
        left = RayCastShapesClosest(shapes, count, &f1, &leftNormal, b2Vec2(x - kProbeTopX, y + kProbeTop),
                                    b2Vec2(x - kProbeBottomX, y + kCharFootOffset));
        right = RayCastShapesClosest(shapes, count, &f2, &rightNormal, b2Vec2(x + kProbeTopX, y + kProbeTop),
                                     b2Vec2(x + kProbeBottomX, y + kCharFootOffset));
    }
    const bool hit = f1 <= 1.0f || f2 <= 1.0f;
    const CVec2 n = f1 <= 1.0f ? CVec2(leftNormal.x, leftNormal.y) : CVec2(rightNormal.x, rightNormal.y);
    const float up = -n.y;
    if (hit && up >= kStandUp)
    {
        airborne = false;
    }
    if (hit && velocity.y >= kSnapRiseLimit)
    {
        // On a slope the lower ground wins, so the character follows a descending slope.
        const bool both = f1 <= 1.0f && f2 <= 1.0f;
        const bool slope = up < kFlatUp && f1 < kProbeLimit && f2 < kProbeLimit;
        const float c = both || slope ? std::max(f1, f2) : std::min(f1, f2);
        groundProbeFraction = {f1, f2};
        groundNormal = n;
        if (up < kStandUp)
        {
            return; // too steep to stand on
        }
        const float ys = y + kProbeTop;
        const float ye = y + kCharFootOffset;
        position.y = ys + c * (ye - ys) - kCharFootOffset;
        groundStep.target = std::fabs((ys + f1 * (ye - ys)) - (ys + f2 * (ye - ys)));
        landingSpeed = std::max(landingSpeed, velocity.y);
        const b2Fixture* carrier = left ? left : right;
        const CVec2 carried = carrier ? CarriedVelocity(carrier->GetBody()) : CVec2();
        const CVec2 tangent(-n.y, n.x);
        const float vt = Dot(velocity - carried, tangent);
        velocity = tangent * (vt * (1.0f - groundFriction));
        if (up > kSlopeRestUp && std::fabs(velocity.x) < 0.5f && n.x * vt > 0.0f && f1 < kProbeLimit &&
            f2 < kProbeLimit)
        {
            velocity.x = 0.0f; // a character at rest does not creep down a slope
        }
        velocity += carried;
        airborne = false;
    }
    groundProbeHit = hit;
}

bool CHCharacter::TryPlaceBox(const CRect& box, int32_t passes, CVec2& outPosition)
{
    CVec2 p = position;
    CRect placed = Offset(box, p);
    int32_t count = 0;
    b2Fixture* const* shapes = QueryShapes(placed, std::max(0.0f, 2.0f * box.y2), count);
    const int32_t total = std::max(0, passes) + 1;
    for (int32_t pass = 0; pass < total; ++pass)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            CVec2 axis;
            const float depth = Penetration(shapes[i], placed, axis);
            if (depth == 0.0f)
            {
                continue;
            }
            if (pass == total - 1)
            {
                return false;
            }
            p += axis * depth;
            placed = Offset(box, p);
        }
    }
    outPosition = p;
    return true;
}
