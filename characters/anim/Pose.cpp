// Pose blending and mirroring.

#include "characters/anim/Pose.h"

#include "geometry/Interpolation.h"
#include "geometry/ScalarMath.h"

#include <cmath>

void LerpPose(const SPose& a, const SPose& b, float f, SPose& out)
{
    // Positions blend linearly while the angles take the shorter arc, so a turn through ±pi does
    // not spin the wrong way.
    out[kPoseXPos] = a[kPoseXPos] + (b[kPoseXPos] - a[kPoseXPos]) * f;
    out[kPoseYPos] = a[kPoseYPos] + (b[kPoseYPos] - a[kPoseYPos]) * f;
    for (size_t i = kPoseHead; i < kPoseValueCount; ++i)
    {
        out[i] = LerpAngle(a[i], b[i], f);
    }
}

float AngleDifference(float a, float b)
{
    // Example: a = 0.1, b = 6.2 gives d0 = 6.1, d1 ≈ 12.38, d2 ≈ -0.083, so the answer is a small
    // negative turn of about -0.083.
    const float d0 = b - a;
    const float d1 = b + kTwoPi - a;
    const float d2 = b - kTwoPi - a;
    const float w = std::fabs(d1) <= std::fabs(d0) ? d1 : d0;
    return std::fabs(d2) <= std::fabs(w) ? d2 : w;
}

void MirrorPose(SPose& pose)
{
    pose[kPoseXPos] = -pose[kPoseXPos];
    for (size_t i = kPoseHead; i < kPoseValueCount; ++i)
    {
        pose[i] = -pose[i];
    }
}
