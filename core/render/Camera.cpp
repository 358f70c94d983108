// Camera matrices, view culling and camera blending.
#include "core/render/Camera.h"

#include "geometry/Interpolation.h"
#include "geometry/Vec2.h"

#include <algorithm>
#include <cmath>

SCamera::SCamera()
{
    // The constructor builds the matrices at once, so a default camera can be used for drawing and
    // culling without first calling BuildCameraMatrices.
    BuildCameraMatrices(*this);
}

void BuildCameraMatrices(SCamera& camera)
{
    // The projection spans exactly viewWidth x viewHeight world units. The eye sits at z = 1 and
    // looks at z = 0, which puts the world plane at distance 1 from the eye, between the near
    // plane at 0.5 and the far plane at 1.5.
    camera.projection = MatrixOrthoLH(camera.viewWidth, camera.viewHeight, 0.5f, 1.5f);
    const float eye[3] = {camera.centreX, camera.centreY, 1.0f};
    const float at[3] = {camera.centreX, camera.centreY, 0.0f};
    const float up[3] = {camera.upX, camera.upY, 0.0f};
    // The up vector sets the roll. With the default (0, -1), world y grows down the screen.
    camera.view = MatrixLookAtLH(eye, at, up);
    // viewProjection takes a world point straight to clip space. DiscCanChangePixels relies on it
    // to find pixel positions.
    camera.viewProjection = MatrixMultiply(camera.view, camera.projection);
}

namespace
{
// Strict overlap of the projections of the rectangle's corners and of [low, high] on an axis.
bool OverlapsOnAxis(const CVec2 corners[4], const CVec2& axis, float low, float high)
{
    // Every corner is projected and only the extremes are kept. The strict comparisons make a
    // rectangle that only touches the interval count as no overlap.
    float minimum = Dot(corners[0], axis);
    float maximum = minimum;
    for (int i = 1; i < 4; ++i)
    {
        const float p = Dot(corners[i], axis);
        minimum = std::min(minimum, p);
        maximum = std::max(maximum, p);
    }
    return minimum < high && low < maximum;
}
} // namespace

bool IsRectInView(const SCamera& camera, float x0, float y0, float x1, float y1)
{
    // u is normalised so that hw and hh measure world units along it. r is perpendicular to u. The
    // view is symmetric about its centre, so the direction r points makes no difference.
    const CVec2 u = CVec2(camera.upX, camera.upY).Normalized();
    const CVec2 r(u.y, -u.x);
    const CVec2 centre(camera.centreX, camera.centreY);
    const float hw = camera.viewWidth / 2.0f;
    const float hh = camera.viewHeight / 2.0f;
    const CVec2 view[4] = {centre + r * hw + u * hh, centre + r * hw + (-u) * hh, centre + (-r) * hw + u * hh,
                           centre + (-r) * hw + (-u) * hh};
    // This is a quick reject against the view's axis-aligned bounds. For an unrotated camera these
    // bounds are the view itself.
    float minX = view[0].x;
    float maxX = view[0].x;
    float minY = view[0].y;
    float maxY = view[0].y;
    for (const CVec2& corner : view)
    {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    // The test is written as a negation so that any NaN coordinate makes a comparison false and
    // the rectangle is rejected.
    if (!(minX < x1 && x0 < maxX && minY < y1 && y0 < maxY))
    {
        return false;
    }
    // This is a separating-axis test. The bounds check above settles the world x and y axes, and
    // the two calls below settle the view's u and r axes, so together they decide the overlap
    // exactly.
    const CVec2 rect[4] = {CVec2(x0, y0), CVec2(x1, y0), CVec2(x1, y1), CVec2(x0, y1)};
    // The view spans centre - (w/2) r - (h/2) u to centre + (w/2) r + (h/2) u.
    const CVec2 low = centre + (-r) * hw + (-u) * hh;
    const CVec2 high = centre + r * hw + u * hh;
    // min and max are needed because the sign of u or r can make the high corner project below the
    // low one.
    const float lowU = std::min(Dot(low, u), Dot(high, u));
    const float highU = std::max(Dot(low, u), Dot(high, u));
    const float lowR = std::min(Dot(low, r), Dot(high, r));
    const float highR = std::max(Dot(low, r), Dot(high, r));
    return OverlapsOnAxis(rect, u, lowU, highU) && OverlapsOnAxis(rect, r, lowR, highR);
}

void InterpolateCamera(const SCamera& from, const SCamera& to, SCamera& out, float t)
{
    // Each field is blended linearly. With t = 0 the result is from, with t = 1 it is to, and t is
    // not clamped, so a value outside [0, 1] extrapolates.
    out.centreX = from.centreX + (to.centreX - from.centreX) * t;
    out.centreY = from.centreY + (to.centreY - from.centreY) * t;
    out.viewWidth = from.viewWidth + (to.viewWidth - from.viewWidth) * t;
    out.viewHeight = from.viewHeight + (to.viewHeight - from.viewHeight) * t;
    // Blending the angle keeps the up vector at unit length. For example, up vectors (0, -1) and
    // (1, 0) at t = 0.5 give -45° and so (0.707, -0.707). The matrices of out are left unchanged,
    // so call BuildCameraMatrices afterwards.
    const float angle = LerpAngle(std::atan2(from.upY, from.upX), std::atan2(to.upY, to.upX), t);
    out.upX = std::cos(angle);
    out.upY = std::sin(angle);
}

float GetCameraZoom(const SCamera& camera)
{
    // The default view width gives 1.0; a view 1280 wide gives 2.
    return camera.viewWidth / 640.0f;
}
