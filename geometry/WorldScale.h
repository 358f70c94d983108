#pragma once
// The scale between the game world (pixels) and the physics world (metres).

/// Pixels of the game world per metre of the physics world.
inline constexpr float kPixelsPerMetre = 20.0f;
inline constexpr float kMetresPerPixel = 0.05f;
