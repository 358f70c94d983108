#pragma once
// Float colour (a, r, g, b) and its conversions from and to the 32-bit 0xAARRGGBB form.

#include <cstdint>

/// Four floats, alpha first. 0 is none and 1 full; arithmetic does not clamp.
class CColorF
{
public:
    float a = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr CColorF() = default;
    constexpr CColorF(float ca, float cr, float cg, float cb) : a(ca), r(cr), g(cg), b(cb) {}

    /// Opaque colour: a = 1 and the three given components.
    constexpr void SetARGB(float cr, float cg, float cb)
    {
        a = 1.0f;
        r = cr;
        g = cg;
        b = cb;
    }

    /// Each byte of 0xAARRGGBB times 1/255 (rounded to single precision).
    [[nodiscard]] static CColorF FromARGB(uint32_t argb);

    /// 0xAARRGGBB of a clamped copy (each component clamped to [0, 1], times 255, truncated).
    uint32_t ToARGB() const;

    /// Clamps each component to [0, 1] in place.
    void Saturate();

    constexpr void Add(const CColorF& o)
    {
        a += o.a;
        r += o.r;
        g += o.g;
        b += o.b;
    }

    constexpr CColorF& operator-=(const CColorF& o)
    {
        a -= o.a;
        r -= o.r;
        g -= o.g;
        b -= o.b;
        return *this;
    }

    constexpr CColorF& operator*=(float s)
    {
        a *= s;
        r *= s;
        g *= s;
        b *= s;
        return *this;
    }

    constexpr CColorF operator+(const CColorF& o) const { return {a + o.a, r + o.r, g + o.g, b + o.b}; }
    constexpr CColorF operator-(const CColorF& o) const { return {a - o.a, r - o.r, g - o.g, b - o.b}; }
    constexpr CColorF operator*(float s) const { return {a * s, r * s, g * s, b * s}; }

    /// c1 + (c2 - c1) s, component by component.
    [[nodiscard]] static constexpr CColorF Lerp(float s, CColorF c1, CColorF c2) { return c1 + (c2 - c1) * s; }
};
