// The renderer's drawing operations, render modes and scissor.
#include "core/render/Renderer.h"

#include "core/render/FontResource.h"
#include "core/render/TextureResource.h"
#include "core/render/Vertices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Degrees times this give radians, so 90 degrees becomes about 1.5708 before it reaches
// MatrixRotationZ.
constexpr float kDegreesToRadians = static_cast<float>(3.14159265358979323846 / 180.0);

// Clamps a 64-bit value into 0..high before narrowing, so each scissor edge lies on the render
// target: -5 becomes 0, and 700 with high 640 becomes 640.
int32_t ClampInt(int64_t value, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, high));
}
} // namespace

void CRenderer::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    // Stream mode makes ApplyStateCache draw from the bound vertex buffer. It is set first so that
    // it reaches the device along with the other wanted states before the draw.
    m_stateCache->m_streamMode = true;
    ApplyStateCache();
    m_device.DrawStream(type, startVertex, primitiveCount);
}

void CRenderer::DrawPrimitiveUP(uint32_t type, const void* vertices, uint32_t primitiveCount, SVertexFormat format)
{
    // Marks the draw as coming from caller memory and sets the wanted vertex format from the
    // layout. Both are set before ApplyStateCache so the device reads the vertices with this
    // format.
    m_stateCache->m_streamMode = false;
    m_stateCache->m_wantedVertexFormat = VertexFormatToFVF(format);
    ApplyStateCache();
    m_device.DrawUser(type, primitiveCount, vertices);
}

void CRenderer::DrawTextFormatted(CResource* font, const std::wstring& text, uint32_t colour, uint32_t flags,
                                  float left, float right, float top, float bottom, float scale)
{
    // A null font falls back to the engine font. The kind check is what makes the cast to
    // CFontResource valid, so a wrong kind or a missing engine font draws nothing.
    CResource* resource = font ? font : m_defaultFont;
    if (!resource || resource->GetKind() != kResourceFont)
    {
        return;
    }
    // Loads on first use. IsLoaded is checked again because Load need not succeed, and an unloaded
    // font draws nothing.
    resource->EnsureLoaded(0);
    if (resource->IsLoaded())
    {
        static_cast<CFontResource*>(resource)->DrawTextFormatted(text, colour, flags, left, right, top, bottom, scale);
    }
}

void CRenderer::DrawText(CResource* font, const std::wstring& text, float x, float y, uint32_t colour, float scale)
{
    // Uses the same fallback and kind check as DrawTextFormatted.
    CResource* resource = font ? font : m_defaultFont;
    if (!resource || resource->GetKind() != kResourceFont)
    {
        return;
    }
    resource->EnsureLoaded(0);
    if (resource->IsLoaded())
    {
        static_cast<CFontResource*>(resource)->DrawText(text, colour, x, y, scale);
    }
}

// The first step of the textured draws: it checks the kind, loads on first use and binds the
// texture to stage 0. False (null, another kind, not loaded or Bind refusing) makes the caller
// draw nothing. Bind changes the wanted state, which reaches the device when DrawPrimitiveUP
// applies the cache.
bool CRenderer::PrepareTexture(CResource* texture)
{
    if (!texture || texture->GetKind() != kResourceTexture)
    {
        return false;
    }
    texture->EnsureLoaded(0);
    if (!texture->IsLoaded())
    {
        return false;
    }
    return texture->Bind(0);
}

void CRenderer::DrawQuad(CResource* texture, const CRect& rect, const float uv[8])
{
    if (!PrepareTexture(texture))
    {
        return;
    }
    // Corners run top-left, top-right, bottom-right, bottom-left, taking the uv pairs in that
    // order, so a fan from the first corner covers the rectangle with two triangles.
    const STexturedVertex vertices[4] = {
        {rect.x1, rect.y1, 0.0f, uv[0], uv[1]},
        {rect.x2, rect.y1, 0.0f, uv[2], uv[3]},
        {rect.x2, rect.y2, 0.0f, uv[4], uv[5]},
        {rect.x1, rect.y2, 0.0f, uv[6], uv[7]},
    };
    DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x11);
}

void CRenderer::DrawTexturedRect(CResource* texture, const CRect* rect)
{
    if (!rect)
    {
        return;
    }
    // Maps the whole texture, from (0,0) at the top-left corner to (1,1) at the bottom-right.
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    DrawQuad(texture, *rect, uv);
}

void CRenderer::DrawTexturedRectUV(CResource* texture, const CRect* rect, const CRect* uvRect)
{
    if (!rect || !uvRect)
    {
        return;
    }
    // The uv rectangle's x1 and x2 are the left and right u, and y1 and y2 the top and bottom v.
    // For example, {0.5, 0, 1, 0.5} draws the texture's top-right quarter.
    const float u0 = uvRect->x1;
    const float vt = uvRect->y1;
    const float u1 = uvRect->x2;
    const float vb = uvRect->y2;
    const float uv[8] = {u0, vt, u1, vt, u1, vb, u0, vb};
    DrawQuad(texture, *rect, uv);
}

void CRenderer::DrawTexturedRectFrame(CResource* texture, const CRect* rect, const CRect* strip, int32_t frame)
{
    if (!rect || !strip)
    {
        return;
    }
    // The strip's x2 is the width of one frame, not a right edge. Strip {0, 0, 0.25, 1} with frame
    // 2 gives u from 0.5 to 0.75, and the frame number is not range-checked.
    const float width = strip->x2;
    const float left = strip->x1 + static_cast<float>(frame) * width;
    const float right = left + width;
    const float uv[8] = {left, strip->y1, right, strip->y1, right, strip->y2, left, strip->y2};
    DrawQuad(texture, *rect, uv);
}

void CRenderer::DrawNinePatch(CResource* texture, const CRect* rect, float border, float textureBorder)
{
    if (!rect || !PrepareTexture(texture))
    {
        return;
    }
    // Positions and texture coordinates split at fixed offsets, so the corners keep the border
    // size while the edges and centre stretch. A rect from x 0 to 100 with border 10 gives columns
    // 0, 10, 90, 100, and textureBorder 0.25 gives 0, 0.25, 0.75, 1.
    const float xs[4] = {rect->x1, rect->x1 + border, rect->x2 - border, rect->x2};
    const float ys[4] = {rect->y1, rect->y1 + border, rect->y2 - border, rect->y2};
    const float ts[4] = {0.0f, textureBorder, 1.0f - textureBorder, 1.0f};
    // Nine cells of two triangles at three vertices each make 54 vertices, drawn as a list of 18
    // triangles because separate cells cannot share one fan.
    STexturedVertex vertices[54];
    int n = 0;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const STexturedVertex topLeft{xs[column], ys[row], 0.0f, ts[column], ts[row]};
            const STexturedVertex topRight{xs[column + 1], ys[row], 0.0f, ts[column + 1], ts[row]};
            const STexturedVertex bottomRight{xs[column + 1], ys[row + 1], 0.0f, ts[column + 1], ts[row + 1]};
            const STexturedVertex bottomLeft{xs[column], ys[row + 1], 0.0f, ts[column], ts[row + 1]};
            vertices[n++] = topLeft;
            vertices[n++] = topRight;
            vertices[n++] = bottomRight;
            vertices[n++] = bottomRight;
            vertices[n++] = bottomLeft;
            vertices[n++] = topLeft;
        }
    }
    DrawPrimitiveUP(kPrimitiveTriangleList, vertices, 18, 0x11);
}

void CRenderer::DrawTexturedRectRotated(CResource* texture, const CRect* rect, float pivotX, float pivotY,
                                        float degrees, bool mirror)
{
    if (!rect || !PrepareTexture(texture))
    {
        return;
    }
    const float plain[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Swaps u left for right so the image flips horizontally while v stays the same.
    const float mirrored[8] = {1, 0, 0, 0, 0, 1, 1, 1};
    const float* uv = mirror ? mirrored : plain;
    const STexturedVertex vertices[4] = {
        {rect->x1, rect->y1, 0.0f, uv[0], uv[1]},
        {rect->x2, rect->y1, 0.0f, uv[2], uv[3]},
        {rect->x2, rect->y2, 0.0f, uv[4], uv[5]},
        {rect->x1, rect->y2, 0.0f, uv[6], uv[7]},
    };
    // Combines a translation by minus the pivot, the Z rotation and a translation back by the
    // pivot, so the rotation turns about the pivot rather than the origin.
    const SMatrix4 world =
        MatrixMultiply(MatrixMultiply(MatrixTranslation(-pivotX, -pivotY, 0.0f), MatrixRotationZ(degrees * kDegreesToRadians)),
                       MatrixTranslation(pivotX, pivotY, 0.0f));
    // The world transform goes straight to the device, not through the state cache. It is reset to
    // identity after the draw so later draws are not rotated.
    m_device.SetWorldTransform(world.Data());
    DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x11);
    const SMatrix4 identity;
    m_device.SetWorldTransform(identity.Data());
}

void CRenderer::DrawPolygon(const CVec2* points, int32_t count, uint32_t colour)
{
    if (!points || count < 3)
    {
        return;
    }
    // The member buffer is resized to count vertices and keeps its capacity between calls.
    m_scratchVertices.resize(static_cast<size_t>(count) * sizeof(SColourVertex));
    auto* vertices = reinterpret_cast<SColourVertex*>(m_scratchVertices.data());
    for (int32_t i = 0; i < count; ++i)
    {
        vertices[i] = SColourVertex{points[i].x, points[i].y, 0.0f, colour};
    }
    // Clears every wanted texture so the colour-only vertices are not drawn with a texture left
    // bound by an earlier draw.
    UnbindAllTextures();
    // A fan of n points from the first one makes n - 2 triangles, so 5 points give 3. This covers
    // the polygon exactly when every point is visible from the first, as in a convex polygon.
    DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, static_cast<uint32_t>(count - 2), 0x03);
}

void CRenderer::UnbindTexture(uint32_t stage)
{
    // Only stages 0 to 7 are accepted and others are ignored. Only the wanted state changes, and
    // the device sees it at the next ApplyStateCache.
    if (stage < 8)
    {
        m_stateCache->m_wantedTextures[stage] = nullptr;
    }
}

void CRenderer::UnbindAllTextures()
{
    m_stateCache->m_wantedTextures.fill(nullptr);
}

void CRenderer::ResetRenderTarget()
{
    // This sets only the wanted target, which takes effect at the next draw or FlushStates.
    m_stateCache->m_wantedRenderTarget = m_device.BackBuffer();
}

void CRenderer::ClearEffect()
{
    m_stateCache->m_wantedEffect = nullptr;
    m_stateCache->m_wantedTechnique = kNoTechnique;
}

void CRenderer::FlushStates()
{
    ApplyStateCache();
}

void CRenderer::SetRenderMode(int32_t mode, int32_t value)
{
    if (mode < 1 || mode > 4)
    {
        return;
    }
    // Stores the value as given, not as 0 or 1, so GetRenderMode returns it, and index mode - 1
    // maps modes 1 to 4 onto slots 0 to 3. The device setting is applied at once, outside the
    // state cache.
    m_renderModes[static_cast<size_t>(mode - 1)] = value;
    const bool on = value != 0;
    switch (mode)
    {
    case 1:
        m_device.SetWireframe(on);
        break;
    case 2:
        m_device.SetAdditiveBlend(on);
        break;
    case 3:
        m_device.SetModulate2x(on);
        break;
    // Mode 4 is the only value that can reach the default after the range check.
    default:
        m_device.SetBorderAddressU(on);
        break;
    }
}

bool CRenderer::GetRenderMode(int32_t mode, int32_t& value)
{
    if (mode < 1 || mode > 4)
    {
        // The value is left untouched when this returns false.
        return false;
    }
    value = m_renderModes[static_cast<size_t>(mode - 1)];
    return true;
}

void CRenderer::Clear(uint32_t colour)
{
    // Calls the device without ApplyStateCache, so it acts on the device's current target and
    // states rather than any pending wanted ones.
    m_device.Clear(colour);
}

void CRenderer::FillScreen(uint32_t colour)
{
    // Through the cache like every draw, with a transform from target pixels to clip space.
    const float w = static_cast<float>(m_activePresentation.backBufferWidth);
    const float h = static_cast<float>(m_activePresentation.backBufferHeight);
    SMatrix4 pixels;
    // Maps target pixels to clip space, with x from 0..w to -1..1 and y from 0..h to 1..-1. With w
    // 640, pixel x 320 lands on 0, and y grows downwards.
    pixels.m[0][0] = 2.0f / w;
    pixels.m[1][1] = -2.0f / h;
    pixels.m[3][0] = -1.0f;
    pixels.m[3][1] = 1.0f;
    const SMatrix4 identity;
    const SColourVertex vertices[4] = {
        {0.0f, 0.0f, 0.0f, colour}, {w, 0.0f, 0.0f, colour}, {w, h, 0.0f, colour}, {0.0f, h, 0.0f, colour}};
    UnbindAllTextures();
    // Passes the pixel matrix as the projection with identity world and view. The camera's view
    // and projection are restored right after the draw.
    m_device.SetTransforms(identity.Data(), identity.Data(), pixels.Data());
    DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x03);
    m_device.SetTransforms(identity.Data(), m_camera.view.Data(), m_camera.projection.Data());
}

void CRenderer::FillRect(uint32_t colour, const CRect* rect)
{
    if (!rect)
    {
        return;
    }
    // Coloured vertices are drawn with no texture, for the same reason as in DrawPolygon.
    UnbindAllTextures();
    const SColourVertex vertices[4] = {{rect->x1, rect->y1, 0.0f, colour},
                                       {rect->x2, rect->y1, 0.0f, colour},
                                       {rect->x2, rect->y2, 0.0f, colour},
                                       {rect->x1, rect->y2, 0.0f, colour}};
    DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x03);
}

void CRenderer::SetScissorRect(const CRectI& rect)
{
    const int32_t w = static_cast<int32_t>(m_activePresentation.backBufferWidth);
    const int32_t h = static_cast<int32_t>(m_activePresentation.backBufferHeight);
    // Gives pixels per camera unit on each axis. A back-buffer width of 640 over a view width of
    // 320 gives 2, so camera x 10 becomes pixel 20.
    const float sx = static_cast<float>(w) / m_camera.viewWidth;
    const float sy = static_cast<float>(h) / m_camera.viewHeight;
    // Truncation towards zero; the float is clamped before it becomes an integer.
    auto scaled = [](int32_t value, float scale) {
        const double v = static_cast<double>(value) * static_cast<double>(scale);
        // The product is clamped to plus or minus 1e9 so the cast to int64 stays in range, and
        // ClampInt then limits it to the target.
        return static_cast<int64_t>(std::clamp(v, -1.0e9, 1.0e9));
    };
    SScissorRect& s = m_stateCache->m_wantedScissor;
    s.left = ClampInt(scaled(rect.x1, sx), w);
    s.right = ClampInt(scaled(rect.x2, sx), w);
    s.top = ClampInt(scaled(rect.y1, sy), h);
    s.bottom = ClampInt(scaled(rect.y2, sy), h);
    // Only the wanted state is switched on, and the device uses it from the next draw or
    // FlushStates.
    m_stateCache->m_wantedScissorOn = true;
}

void CRenderer::SetScissorRectVirtual(const CRect& rect)
{
    const int32_t w = static_cast<int32_t>(m_activePresentation.backBufferWidth);
    const int32_t h = static_cast<int32_t>(m_activePresentation.backBufferHeight);
    auto whole = [](double value) { return std::clamp(value, -1.0e9, 1.0e9); };
    // Rounds outwards in camera units and again after scaling, so partly covered pixels stay
    // inside the clip. With scale 2.5, x1 10.4 and x2 20.2 become 10 and 21, then pixels 25 and 53
    // (52.5 rounded up).
    const double left = whole(std::floor(rect.x1));
    const double top = whole(std::floor(rect.y1));
    const double right = whole(std::ceil(rect.x2));
    const double bottom = whole(std::ceil(rect.y2));
    // The frame is stretched to the back buffer by each axis's own scale; the clip goes with it. One
    // scale for both (the larger) would put the clip beside what it is for on a frame that is not 4:3.
    const double sx = GetViewScaleX();
    const double sy = GetViewScaleY();
    SScissorRect& out = m_stateCache->m_wantedScissor;
    out.left = ClampInt(static_cast<int64_t>(whole(std::floor(left * sx))), w);
    out.top = ClampInt(static_cast<int64_t>(whole(std::floor(top * sy))), h);
    out.right = ClampInt(static_cast<int64_t>(whole(std::ceil(right * sx))), w);
    out.bottom = ClampInt(static_cast<int64_t>(whole(std::ceil(bottom * sy))), h);
    m_stateCache->m_wantedScissorOn = true;
}

void CRenderer::SetScissorRectWorld(const CRect& rect)
{
    // A world rectangle stands in the view where it lies from the view's top-left corner.
    const float ox = m_camera.centreX - m_camera.viewWidth / 2.0f;
    const float oy = m_camera.centreY - m_camera.viewHeight / 2.0f;
    SetScissorRectVirtual(CRect(rect.x1 - ox, rect.y1 - oy, rect.x2 - ox, rect.y2 - oy));
}

void CRenderer::DisableScissor()
{
    // Clears only the wanted flag, and the rectangle stays stored for the next enable.
    m_stateCache->m_wantedScissorOn = false;
}
