// Filled boxes, sound-event discs and lines through the renderer.
#include "core/render/DrawHelpers.h"

#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "core/render/Vertices.h"
#include "geometry/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The sound-event disc: faint grey at the centre, fading to nothing at the rim.
constexpr uint32_t kDiscCentreColour = 0x03BBBBBB;
constexpr uint32_t kDiscRimColour = 0x00BBBBBB;
// An alpha in 8-bit units that no blend rounds to a whole step of any channel.
constexpr float kDiscFaintAlpha = 0.375f;

bool BeginPlainDrawing()
{
    if (!g_Renderer)
    {
        return false;
    }
    g_Renderer->UnbindAllTextures();
    g_Renderer->ClearEffect();
    return true;
}
} // namespace

void DrawFilledBox(const CVec2& centre, const CVec2& halfExtents, uint32_t colour)
{
    if (!BeginPlainDrawing())
    {
        return;
    }
    const float x0 = centre.x - halfExtents.x;
    const float x1 = centre.x + halfExtents.x;
    const float y0 = centre.y - halfExtents.y;
    const float y1 = centre.y + halfExtents.y;
    const SColourVertex vertices[4] = {
        {x0, y0, 0.0f, colour}, {x1, y0, 0.0f, colour}, {x1, y1, 0.0f, colour}, {x0, y1, 0.0f, colour}};
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x03);
}

bool DiscCanChangePixels(const CVec2& centre, float radius)
{
    if (!g_Renderer || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius) ||
        !(radius > 0.0f))
    {
        return false;
    }
    // The disc's alpha falls from 3 (of 255) at the centre to 0 at the rim, so over the outer eighth
    // of its radius it stays below 3/8 of one 8-bit step: any blend then rounds back to the pixel as
    // it was (every render target holds 8 bits or fewer per channel). What is left can change only
    // the pixels whose centres it covers, give or take half a pixel for lines and multisampling.
    const float centreAlpha = static_cast<float>(kDiscCentreColour >> 24);
    const float reach = radius * (1.0f - kDiscFaintAlpha / centreAlpha);
    const plat::GlSurface* target = g_Renderer->GetDevice().RenderTarget();
    if (!target || target->width == 0 || target->height == 0)
    {
        return true;
    }
    SCamera camera;
    g_Renderer->GetCamera(camera);
    float low[2] = {INFINITY, INFINITY};
    float high[2] = {-INFINITY, -INFINITY};
    const float size[2] = {static_cast<float>(target->width), static_cast<float>(target->height)};
    for (const CVec2 corner : {CVec2(-reach, -reach), CVec2(reach, -reach), CVec2(reach, reach), CVec2(-reach, reach)})
    {
        float clip[3];
        MatrixTransformPoint(camera.viewProjection, centre.x + corner.x, centre.y + corner.y, 0.0f, clip);
        for (int axis = 0; axis < 2; ++axis)
        {
            const float pixel = (clip[axis] + 1.0f) * 0.5f * size[axis];
            low[axis] = std::min(low[axis], pixel);
            high[axis] = std::max(high[axis], pixel);
        }
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        // Pixel centres lie at i + 0.5 for i from 0 to size - 1; any within half a pixel counts.
        const float first = std::max(0.0f, std::ceil(low[axis] - 1.0f));
        const float last = std::min(size[axis] - 1.0f, std::floor(high[axis]));
        if (!(first <= last))
        {
            return false;
        }
    }
    return true;
}

void DrawCircle(const CVec2& centre, float radius)
{
    if (!BeginPlainDrawing() || !DiscCanChangePixels(centre, radius))
    {
        return;
    }
    const float step = kPi / 16.0f;
    SColourVertex vertices[34];
    vertices[0] = SColourVertex{centre.x, centre.y, 0.0f, kDiscCentreColour};
    float angle = 0.0f;
    for (int i = 1; i <= 32; ++i)
    {
        vertices[i] = SColourVertex{centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius, 0.0f,
                                    kDiscRimColour};
        angle += step;
    }
    vertices[33] = vertices[1];
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 32, 0x03);
}

void DrawLine(const CVec2& from, const CVec2& to, uint32_t colour)
{
    if (!BeginPlainDrawing())
    {
        return;
    }
    const SColourVertex vertices[2] = {{from.x, from.y, 0.0f, colour}, {to.x, to.y, 0.0f, colour}};
    g_Renderer->DrawPrimitiveUP(kPrimitiveLineList, vertices, 1, 0x03);
}
