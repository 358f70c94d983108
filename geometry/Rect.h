#pragma once
// Float and integer rectangles (x1, y1, x2, y2: left, top, right, bottom).

#include "geometry/Vec2.h"

#include <algorithm>
#include <cstdint>

/// Integer rectangle. Image operations read it as covering x1..x2-1 and y1..y2-1.
class CRectI
{
public:
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;

    constexpr CRectI() = default;
    constexpr CRectI(int32_t l, int32_t t, int32_t r, int32_t b) : x1(l), y1(t), x2(r), y2(b) {}

    constexpr int32_t Width() const { return x2 - x1; }
    constexpr int32_t Height() const { return y2 - y1; }

    /// Inclusive on all four edges.
    constexpr bool Contains(const SIntPoint& p) const { return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2; }

    /// Grows this rectangle in place to include the other one.
    constexpr void Union(const CRectI& o)
    {
        x1 = std::min(x1, o.x1);
        y1 = std::min(y1, o.y1);
        x2 = std::max(x2, o.x2);
        y2 = std::max(y2, o.y2);
    }
};

/// Float rectangle. Valid when both width and height are positive; nothing normalises swapped corners.
class CRect
{
public:
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;

    constexpr CRect() = default;
    constexpr CRect(float l, float t, float r, float b) : x1(l), y1(t), x2(r), y2(b) {}

    [[nodiscard]] static constexpr CRect FromInt(const CRectI& r)
    {
        return {static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2),
                static_cast<float>(r.y2)};
    }

    constexpr float Width() const { return x2 - x1; }
    constexpr float Height() const { return y2 - y1; }
    constexpr bool IsValid() const { return Width() > 0.0f && Height() > 0.0f; }

    /// Inclusive on all four edges.
    constexpr bool Contains(const CVec2& p) const { return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2; }

    /// Strict: rectangles that only touch along an edge or at a corner do not overlap.
    constexpr bool Overlaps(const CRect& o) const { return o.x2 > x1 && x2 > o.x1 && o.y2 > y1 && y2 > o.y1; }

    [[nodiscard]] static constexpr CRect Union(const CRect& a, const CRect& b)
    {
        return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
    }

    constexpr CVec2 Center() const { return {(x1 + x2) * 0.5f, (y1 + y2) * 0.5f}; }
    constexpr CVec2 HalfSize() const { return {(x2 - x1) * 0.5f, (y2 - y1) * 0.5f}; }

    /// The point at fractions (s, t) of the width and height.
    constexpr CVec2 Lerp(const CVec2& st) const { return {x1 + (x2 - x1) * st.x, y1 + (y2 - y1) * st.y}; }

    /// The fractions of a point; no guard against a zero width or height.
    constexpr CVec2 InverseLerp(const CVec2& p) const { return {(p.x - x1) / (x2 - x1), (p.y - y1) / (y2 - y1)}; }

    constexpr CVec2 TopLeft() const { return {x1, y1}; }
    constexpr CVec2 TopRight() const { return {x2, y1}; }
    constexpr CVec2 BottomLeft() const { return {x1, y2}; }
    constexpr CVec2 BottomRight() const { return {x2, y2}; }
};
