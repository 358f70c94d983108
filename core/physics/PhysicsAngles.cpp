// Angle helpers in single precision, as the physics code uses them.

#include "core/physics/PhysicsAngles.h"

#include <cmath>

float DegToRad(float degrees)
{
    return degrees * 0.017453293f;
}

b2Vec2 PolarVector(float degrees, float length)
{
    const float radians = DegToRad(degrees);
    return b2Vec2(std::cos(radians) * length, std::sin(radians) * length);
}

void MakeCirclePoints(uint16_t count, b2Vec2* out, float radius)
{
    // Returns before the step is worked out, which would divide by zero, so nothing is written to
    // out.
    if (count == 0)
    {
        return;
    }
    const float step = 360.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i)
    {
        // Points start half a step along. With count 4, step is 90, giving points at 45, 135, 225
        // and 315 degrees. out must hold count points.
        out[i] = PolarVector(step * 0.5f + step * static_cast<float>(i), radius);
    }
}
