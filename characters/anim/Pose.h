#pragma once
// The fourteen animated values of a character's pose, and the operations on whole poses.

#include <array>
#include <cstddef>

/// Indices of the pose values. Positions are pixels, angles radians growing clockwise on the screen;
/// the torso angle is absolute, every other angle is relative to the limb it hangs from.
enum EPoseValue : size_t
{
    kPoseXPos = 0, ///< horizontal offset of the torso from the body's base position
    kPoseYPos,     ///< vertical offset of the torso from the body's base position
    kPoseHead,     ///< head, relative to the torso
    kPoseTorso,    ///< torso, absolute
    kPoseBackUpperArm,
    kPoseFrontUpperArm,
    kPoseBackLowerArm,
    kPoseFrontLowerArm,
    kPoseBackUpperLeg,
    kPoseFrontUpperLeg,
    kPoseBackLowerLeg,
    kPoseFrontLowerLeg,
    kPoseBackFoot,
    kPoseFrontFoot,
    kPoseValueCount
};

/// The value an overlay keyframe holds where it leaves the pose to the base layer.
constexpr float kPoseKeepBase = 64.0f;

struct SPose
{
    std::array<float, kPoseValueCount> values{};

    float& operator[](size_t index) { return values[index]; }
    float operator[](size_t index) const { return values[index]; }
    bool operator==(const SPose&) const = default;
};

/// xpos and ypos blended linearly (a + (b - a) f), each angle along the shorter arc (LerpAngle).
void LerpPose(const SPose& a, const SPose& b, float f, SPose& out);

/// The signed turn from angle a to angle b: the smallest in magnitude of b - a, b + 2pi - a and
/// b - 2pi - a (2pi in single precision), preferring the later candidates on ties.
float AngleDifference(float a, float b);

/// Mirrors a pose left to right in place: xpos and all twelve angles change sign, ypos stays.
void MirrorPose(SPose& pose);
