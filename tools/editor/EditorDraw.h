#pragma once
// Untextured shapes the map editor draws over its map (selection fills, handles, drags), in the
// current camera's coordinates through g_Renderer (nothing without a renderer), and the cursor and
// pixel scale of that view.

#include "geometry/Vec2.h"

#include <cstdint>

struct SEditorBlock;

/// Sizes of a selection's corner and edge handles, in screen pixels.
inline constexpr float kCornerHandlePixels = 5.0f;
inline constexpr float kEdgeHandlePixels = 2.0f;

/// Client areas of the tool windows and their labels, so that their rows read on any map.
inline constexpr uint32_t kToolWindowFill = 0xFFD8DEE6u;
inline constexpr uint32_t kLabelFill = 0xFFB8C0CCu;

/// The rectangle centre ± half size in one colour (0xAARRGGBB), all textures unbound.
void DrawFilledQuad(const CVec2& centre, const CVec2& halfSize, uint32_t colour);

/// The rectangle filled with 0x7F0024C0 and outlined in black.
void DrawOutlinedQuad(const CVec2& centre, const CVec2& halfSize);

/// The block's polygon filled in one colour (0xAARRGGBB), untextured; nothing for a block of fewer
/// than 3 vertices.
void FillBlockPolygon(const SEditorBlock& block, uint32_t colour);

/// The block's polygon filled in translucent blue (0x7F0000FF) or red (0x7FFF0000); nothing for a
/// block of fewer than 3 vertices.
void FillBlockPolygonBlue(const SEditorBlock& block);
void FillBlockPolygonRed(const SEditorBlock& block);

struct SCamera;

/// The world point under the virtual cursor (g_Input; (0, 0) without it) through the camera.
CVec2 VirtualCursorToWorld(const SCamera& camera);

/// The world point under the virtual cursor through the renderer's current camera.
CVec2 CursorToWorldRendererCamera();

/// World pixels per virtual-screen pixel through the renderer's current camera (the fallback camera
/// without a renderer).
float EditorPixelScale(const SCamera& fallback);
