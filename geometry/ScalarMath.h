#pragma once
// Float helpers: pi, the sign, finiteness of a vector, and runtime functions that widen their
// argument, apply the function and round back to float.

#include "geometry/Vec2.h"

#include <cmath>
#include <numbers>

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;

/// 1 for a positive value, -1 for a negative one, 0 for zero (and for NaN).
constexpr float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

/// True when both components are finite numbers.
inline bool IsFinite(const CVec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline float CeilF(float v)
{
    return static_cast<float>(std::ceil(static_cast<double>(v)));
}

inline float FloorF(float v)
{
    return static_cast<float>(std::floor(static_cast<double>(v)));
}

inline float AbsF(float v)
{
    return static_cast<float>(std::fabs(static_cast<double>(v)));
}

inline float PowF(float a, float b)
{
    return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
}

/// Remainder of a / b with the sign of a.
inline float FModF(float a, float b)
{
    return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

/// Strict overlap of [a0, a1] and [b0, b1]: touching intervals do not overlap.
constexpr bool IntervalsOverlap(float a0, float a1, float b0, float b1)
{
    return b1 > a0 && a1 > b0;
}

/// Normal density exp(-x^2 / (2 s^2)) / (sqrt(2 pi) s). A deviation of exactly 0 is taken as 0.5.
inline float GaussianWeight(float x, float s)
{
    if (s == 0.0f)
        s = 0.5f;
    return std::exp(-x * x / (2.0f * s * s)) / (std::sqrt(kTwoPi) * s);
}
