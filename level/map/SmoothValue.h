#pragma once
// A float that follows its target at a fixed amount per step instead of jumping to it: music
// cross-fades, post-processing fades, menu fades.

class CSmoothValue
{
public:
    /// Current and target 0.
    CSmoothValue() = default;

    /// Jumps to the value; the target stays.
    void SetCurrent(float value) { m_current = value; }
    void SetTarget(float value) { m_target = value; }
    float Get() const { return m_current; }
    float GetTarget() const { return m_target; }

    /// Moves the current value toward the target by rate (an amount per call, already multiplied by
    /// the step time), never past it. A negative rate moves by its magnitude.
    void Step(float rate);

private:
    float m_current = 0.0f;
    float m_target = 0.0f;
};
