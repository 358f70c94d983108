#pragma once
// The float 2D vector every geometric operation is written on, plus the integer point it rounds to.

#include <cmath>
#include <cstdint>

/// Integer point, the result of truncating a vector.
struct SIntPoint
{
    int32_t x = 0;
    int32_t y = 0;
};

/// Float 2D vector in pixels (or metres where the physics world is concerned). A plain value of two
/// floats, x then y: compiled maps store arrays of them raw, so the layout is fixed.
class CVec2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr CVec2() = default;
    constexpr CVec2(float vx, float vy) : x(vx), y(vy) {}

    constexpr CVec2 operator+(const CVec2& o) const { return {x + o.x, y + o.y}; }
    constexpr CVec2 operator-(const CVec2& o) const { return {x - o.x, y - o.y}; }
    constexpr CVec2 operator-() const { return {-x, -y}; }
    constexpr CVec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr CVec2 operator/(float s) const { return {x / s, y / s}; }

    /// Adds in place and returns a copy of the new value.
    constexpr CVec2 operator+=(const CVec2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }

    constexpr CVec2 operator-=(const CVec2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }

    /// Divides in place and returns a copy of the new value.
    constexpr CVec2 operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    constexpr bool operator==(const CVec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const CVec2& o) const { return !(*this == o); }

    float Length() const { return static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y))); }
    constexpr float LengthSq() const { return x * x + y * y; }

    /// Scales to unit length in place; a vector of length exactly 0 becomes (0, 0).
    void Normalize() { *this = Normalized(); }

    /// A unit copy; a zero vector gives (0, 0), never a division by zero.
    CVec2 Normalized() const
    {
        const float len = Length();
        if (len == 0.0f)
            return {0.0f, 0.0f};
        return {x / len, y / len};
    }

    /// Each component truncated toward zero.
    SIntPoint ToIntPoint() const { return {static_cast<int32_t>(x), static_cast<int32_t>(y)}; }
};

static_assert(sizeof(CVec2) == 8, "CVec2 is stored raw in compiled maps");

constexpr CVec2 operator*(float s, const CVec2& v)
{
    return {v.x * s, v.y * s};
}

constexpr float Dot(const CVec2& a, const CVec2& b)
{
    return a.x * b.x + a.y * b.y;
}

/// a + (b - a) t, component by component.
constexpr CVec2 LerpVec2(float t, CVec2 a, CVec2 b)
{
    return a + (b - a) * t;
}
