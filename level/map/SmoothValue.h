#pragma once
// A float that follows its target at a fixed amount per call instead of jumping to it: music
// volumes, fades and blends step one once per fixed step.

#include <cmath>

/// Plain value (current, target); no allocation. Step it once per fixed step with a rate that is
/// already a speed times the step time.
class CSmoothValue
{
public:
    float current = 0.0f;
    float target = 0.0f;

    CSmoothValue() = default;

    /// An immediate jump; the target is unchanged.
    void SetCurrent(float value) { current = value; }

    void SetTarget(float value) { target = value; }

    float Get() const { return current; }

    /// Moves current toward target by rate without passing it. A negative rate moves by its
    /// magnitude; a rate of 0 or NaN changes nothing.
    void Step(float rate)
    {
        const float amount = std::fabs(rate);
        if (!(amount > 0.0f) || current == target)
        {
            return;
        }
        if (target > current)
        {
            current = current + amount > target ? target : current + amount;
        }
        else if (target < current)
        {
            current = current - amount < target ? target : current - amount;
        }
    }
};
