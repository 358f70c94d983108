#pragma once
// Blending of angles and physics transforms between two fixed steps.

#include "geometry/Vec2.h"

/// A physics body transform in our own layout: position, then the rotation matrix as two columns,
/// col1 = (cos a, sin a) and col2 = (-sin a, cos a). Convert to and from the physics library's
/// transform only through PhysicsTransformFrom / PhysicsTransformTo (field by field, never a raw copy:
/// the library stores the sine first).
struct SPhysicsTransform
{
    CVec2 position;
    CVec2 col1{1.0f, 0.0f};
    CVec2 col2{0.0f, 1.0f};

    /// The rotation angle in radians, atan2(col1.y, col1.x).
    float Angle() const;

    /// A transform at a position with the rotation matrix built from an angle in radians.
    [[nodiscard]] static SPhysicsTransform FromAngle(const CVec2& position, float angle);
};

/// Reads a transform of the physics library (any type with p.x, p.y and a rotation q.c, q.s).
template <class TPhysicsTransform>
SPhysicsTransform PhysicsTransformFrom(const TPhysicsTransform& t)
{
    SPhysicsTransform out;
    out.position = {t.p.x, t.p.y};
    out.col1 = {t.q.c, t.q.s};
    out.col2 = {-t.q.s, t.q.c};
    return out;
}

/// Writes our transform into one of the physics library (p.x, p.y, q.c, q.s).
template <class TPhysicsTransform>
void PhysicsTransformTo(const SPhysicsTransform& t, TPhysicsTransform& out)
{
    out.p.x = t.position.x;
    out.p.y = t.position.y;
    out.q.c = t.col1.x;
    out.q.s = t.col1.y;
}

/// Blends two angles in radians on the unit circle, along the shorter arc. Returns a unchanged when
/// a equals b; otherwise a result in (-pi, pi]. Exactly opposite angles blend by a + t * wrap(b - a).
float LerpAngle(float a, float b, float t);

/// Position blended linearly, rotation by LerpAngle of the two transforms' angles.
SPhysicsTransform LerpTransform(const SPhysicsTransform& from, const SPhysicsTransform& to, float t);

/// An angle brought into (-pi, pi].
float WrapAngle(float a);
