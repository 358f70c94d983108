// Angle and transform blending used by the camera, the game map and the ragdolls.
#include "geometry/Interpolation.h"

#include "geometry/ScalarMath.h"

#include <algorithm>
#include <cmath>

float SPhysicsTransform::Angle() const
{
    return std::atan2(col1.y, col1.x);
}

SPhysicsTransform SPhysicsTransform::FromAngle(const CVec2& pos, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SPhysicsTransform t;
    t.position = pos;
    t.col1 = {c, s};
    t.col2 = {-s, c};
    return t;
}

float WrapAngle(float a)
{
    a = std::fmod(a, kTwoPi);
    if (a <= -kPi)
        a += kTwoPi;
    else if (a > kPi)
        a -= kTwoPi;
    return a;
}

float LerpAngle(float a, float b, float t)
{
    if (a == b)
        return a;
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    const float cb = std::cos(b);
    const float sb = std::sin(b);
    float d = sa * sb + cb * ca;
    d = std::min(d, 1.0f);
    d = std::max(d, -1.0f);
    const float theta = std::acos(d);
    if (theta == 0.0f)
        return a;
    const float s = std::sin(theta);
    // Opposite directions: the slerp weights blow up and their sum is rounding noise, so walk the
    // wrapped difference linearly instead.
    if (std::fabs(s) < 1e-6f)
        return WrapAngle(a + t * WrapAngle(b - a));
    const float w1 = std::sin((1.0f - t) * theta) / s;
    const float w2 = std::sin(t * theta) / s;
    return std::atan2(w2 * sb + w1 * sa, w2 * cb + w1 * ca);
}

SPhysicsTransform LerpTransform(const SPhysicsTransform& from, const SPhysicsTransform& to, float t)
{
    const CVec2 pos = from.position + (to.position - from.position) * t;
    return SPhysicsTransform::FromAngle(pos, LerpAngle(from.Angle(), to.Angle(), t));
}
