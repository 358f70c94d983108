#pragma once
// A chain of segments hanging from a base point that can be bent toward a target.

#include "geometry/Vec2.h"

#include <utility>
#include <vector>

/// Joint positions, segments (length, absolute angle in radians), base point and target point.
struct CJointChain
{
    std::vector<CVec2> joints;
    std::vector<std::pair<float, float>> segments;
    CVec2 base;
    CVec2 target;

    /// Rebuilds the joints from the base (one more joint than segments); with a non-zero gain then
    /// turns each segment, last to first, toward the target.
    void Solve(float gain);
};
