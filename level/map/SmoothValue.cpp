// The smoothed value's step toward its target.
#include "level/map/SmoothValue.h"

#include <cmath>

void CSmoothValue::Step(float rate)
{
    if (m_current == m_target)
    {
        return;
    }
    // A rate below zero would walk away from the target for ever.
    const float amount = std::fabs(rate);
    if (m_target > m_current)
    {
        m_current = m_current + amount > m_target ? m_target : m_current + amount;
    }
    else
    {
        m_current = m_current - amount < m_target ? m_target : m_current - amount;
    }
}
