#pragma once
// Untextured shapes drawn through g_Renderer in the current camera's coordinates: fades, overlays,
// HUD backgrounds and debug views. Both first clear every texture stage and the effect.

#include "geometry/Vec2.h"

#include <cstdint>

/// A rectangle of one colour (0xAARRGGBB) given by its centre and half extents.
void DrawFilledBox(const CVec2& centre, const CVec2& halfExtents, uint32_t colour);

/// A soft grey disc: alpha 3 at the centre fading to 0 at the rim (32 segments). A disc that
/// cannot change a pixel of the render target is not drawn (DiscCanChangePixels).
void DrawCircle(const CVec2& centre, float radius);

/// False only when DrawCircle's disc, under the current camera, would leave every pixel of the
/// render target as it is: no radius, off the target, or only its faint rim (whose alpha rounds to
/// 0 in 8 bits) on it.
bool DiscCanChangePixels(const CVec2& centre, float radius);

/// A line of one colour between two points.
void DrawLine(const CVec2& from, const CVec2& to, uint32_t colour);
