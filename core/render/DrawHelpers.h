#pragma once
// Untextured shapes drawn through g_Renderer in the current camera's coordinates: fades, overlays,
// HUD backgrounds and debug views. Both first clear every texture stage and the effect.

#include "geometry/Vec2.h"

#include <cstdint>

/// A rectangle of one colour (0xAARRGGBB) given by its centre and half extents.
void DrawFilledBox(const CVec2& centre, const CVec2& halfExtents, uint32_t colour);

/// A soft grey disc: alpha 3 at the centre fading to 0 at the rim (32 segments).
void DrawCircle(const CVec2& centre, float radius);

/// A line of one colour between two points.
void DrawLine(const CVec2& from, const CVec2& to, uint32_t colour);
