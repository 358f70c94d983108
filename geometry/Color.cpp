// Colour conversions; FromARGB followed by ToARGB gives back every 32-bit value unchanged.
#include "geometry/Color.h"

#include <algorithm>

namespace
{
constexpr float kByteToUnit = 0.003921569f;

float Clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

uint32_t ToByte(float v)
{
    // A static_cast truncates toward zero whatever the current rounding mode is.
    return static_cast<uint32_t>(Clamp01(v) * 255.0f);
}
} // namespace

CColorF CColorF::FromARGB(uint32_t argb)
{
    return {static_cast<float>((argb >> 24) & 0xFFu) * kByteToUnit,
            static_cast<float>((argb >> 16) & 0xFFu) * kByteToUnit,
            static_cast<float>((argb >> 8) & 0xFFu) * kByteToUnit, static_cast<float>(argb & 0xFFu) * kByteToUnit};
}

uint32_t CColorF::ToARGB() const
{
    return (((ToByte(a) << 8 | ToByte(r)) << 8 | ToByte(g)) << 8) | ToByte(b);
}

void CColorF::Saturate()
{
    a = Clamp01(a);
    r = Clamp01(r);
    g = Clamp01(g);
    b = Clamp01(b);
}
