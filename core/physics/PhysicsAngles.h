#pragma once
// Angle helpers of the physics code: degrees to radians, polar vectors and circle outlines.

#include <box2d/box2d.h>

#include <cstdint>

/// Degrees times 0.017453293, in single precision.
float DegToRad(float degrees);

/// (cos a * length, sin a * length) for an angle a in degrees.
b2Vec2 PolarVector(float degrees, float length);

/// Writes count points radius * (cos a, sin a), a starting at half a step and rising by 360 / count
/// degrees.
void MakeCirclePoints(uint16_t count, b2Vec2* out, float radius);
