#pragma once
// The camera record of the renderer and the helpers on it: matrices, view culling and blending.

#include "core/render/Matrix.h"

/// What part of the world is shown on the whole back buffer. The default camera shows the virtual
/// 640 x 480 screen: (0, 0) at the top-left corner, y growing downwards.
struct SCamera
{
    float centreX = 320.0f; ///< world point at the middle of the view
    float centreY = 240.0f;
    float viewWidth = 640.0f; ///< world size shown on the whole back buffer
    float viewHeight = 480.0f;
    float upX = 0.0f; ///< world direction that points to the top of the screen; (0, -1): y down
    float upY = -1.0f;
    SMatrix4 view;
    SMatrix4 projection;
    SMatrix4 viewProjection; ///< view x projection

    /// The default camera: centre (320, 240), view 640 x 480, up (0, -1), matrices built.
    SCamera();
};

/// Fills the view, projection and view-projection matrices from the six leading fields.
void BuildCameraMatrices(SCamera& camera);

/// Whether the axis-aligned world rectangle x0 <= x <= x1, y0 <= y <= y1 overlaps the camera's
/// (possibly rotated) view; a rectangle that only touches the view's edge is outside.
bool IsRectInView(const SCamera& camera, float x0, float y0, float x1, float y1);

/// Blends two cameras: centre and view size linearly, the up vector along the shorter arc of its
/// angle. Writes only the six leading fields of `out`.
void InterpolateCamera(const SCamera& from, const SCamera& to, SCamera& out, float t);

/// The camera's zoom against the virtual screen: view width / 640.
float GetCameraZoom(const SCamera& camera);
