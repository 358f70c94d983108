// Iterative bending of a segment chain toward a target point.
#include "geometry/JointChain.h"

#include <cmath>

void CJointChain::Solve(float gain)
{
    // Forward pass: each joint is the previous one plus the segment's length along its absolute
    // angle, so base (0, 0) and segment (2, pi/2) put joint 1 at about (0, 2).
    joints.resize(segments.size() + 1);
    joints[0] = base;
    for (size_t k = 0; k < segments.size(); ++k)
    {
        const auto [length, angle] = segments[k];
        joints[k + 1] = joints[k] + CVec2(std::cos(angle), std::sin(angle)) * length;
    }
    if (gain == 0.0f)
        return;
    // k counts down from the last segment with an unsigned index; joints are not rebuilt inside
    // the loop, so every turn uses the forward pass's positions.
    for (size_t k = segments.size(); k-- > 0;)
    {
        const CVec2 end = joints[k + 1];
        const CVec2 dir = end - joints[k];
        const CVec2 normal = CVec2(-dir.y, dir.x).Normalized();
        float weight = 1.0f;
        if (k + 1 < segments.size())
        {
            const CVec2 nextEnd = joints[k + 2];
            const CVec2 e = (nextEnd - end).Normalized();
            const float span = Dot(nextEnd, e) - Dot(end, e);
            // A zero-length next segment gives no lever; it would divide by zero.
            const float u = span != 0.0f ? (Dot(target, e) - Dot(end, e)) / span - 1.0f : 0.0f;
            weight = u == 0.0f ? 0.0f : std::copysign(std::pow(std::fabs(u), 0.75f), u);
        }
        segments[k].second += gain * weight * Dot(normal, target - end);
    }
}
