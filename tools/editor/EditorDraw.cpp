// The editor's plain shapes.
#include "tools/editor/EditorDraw.h"

#include "core/input/Input.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Renderer.h"
#include "tools/editor/EditorBlock.h"

namespace
{
// Width of the virtual screen the cursor is read on; EditorPixelScale divides the view width by
// it.
constexpr float kVirtualScreenWidth = 640.0f;

struct SColourVertex
{
    float x, y, z;
    uint32_t colour;
};
} // namespace

void FillBlockPolygon(const SEditorBlock& block, uint32_t colour)
{
    // Fewer than 3 vertices make no triangle, and more than kMaxBlockVertices would overrun the
    // local array.
    if (!g_Renderer || block.vertexCount < 3 || block.vertexCount > kMaxBlockVertices)
    {
        return;
    }
    SColourVertex vertices[kMaxBlockVertices];
    for (uint32_t i = 0; i < block.vertexCount; ++i)
    {
        vertices[i] = {block.vertices[i].x, block.vertices[i].y, 0.0f, colour};
    }
    g_Renderer->UnbindAllTextures();
    // A fan of n vertices makes n - 2 triangles, so a four-vertex block draws 2.
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, block.vertexCount - 2, 0x03);
}

void DrawFilledQuad(const CVec2& centre, const CVec2& halfSize, uint32_t colour)
{
    DrawFilledBox(centre, halfSize, colour);
}

void DrawOutlinedQuad(const CVec2& centre, const CVec2& halfSize)
{
    if (!g_Renderer)
    {
        return;
    }
    // The fill is drawn first so the outline lies over it.
    DrawFilledQuad(centre, halfSize, 0x7F0024C0);
    constexpr uint32_t kOutline = 0xFF000000;
    const float x0 = centre.x - halfSize.x;
    const float x1 = centre.x + halfSize.x;
    const float y0 = centre.y - halfSize.y;
    const float y1 = centre.y + halfSize.y;
    // The fifth point repeats the first to close the box, and a strip of 5 points draws 4 lines.
    const SColourVertex outline[5] = {{x0, y0, 0.0f, kOutline},
                                      {x1, y0, 0.0f, kOutline},
                                      {x1, y1, 0.0f, kOutline},
                                      {x0, y1, 0.0f, kOutline},
                                      {x0, y0, 0.0f, kOutline}};
    g_Renderer->DrawPrimitiveUP(kPrimitiveLineStrip, outline, 4, 0x03);
}

void FillBlockPolygonBlue(const SEditorBlock& block)
{
    FillBlockPolygon(block, 0x7F0000FF);
}

void FillBlockPolygonRed(const SEditorBlock& block)
{
    FillBlockPolygon(block, 0x7FFF0000);
}

CVec2 CursorToWorldRendererCamera()
{
    // Without a renderer, the default camera is used.
    SCamera camera;
    if (g_Renderer)
    {
        g_Renderer->GetCamera(camera);
    }
    return VirtualCursorToWorld(camera);
}

CVec2 VirtualCursorToWorld(const SCamera& camera)
{
    const CVec2 cursor = g_Input ? g_Input->GetVirtualCursor() : CVec2();
    const float w = camera.viewWidth;
    const float h = camera.viewHeight;
    // With view width 800 and centre x 0, cursor x 320 maps to 800 * 320 / 640 - 400 = 0, and
    // cursor x 0 maps to -400.
    return {camera.centreX + w * cursor.x / 640.0f - w * 0.5f, camera.centreY + h * cursor.y / 480.0f - h * 0.5f};
}

float EditorPixelScale(const SCamera& fallback)
{
    SCamera camera = fallback;
    if (g_Renderer)
    {
        g_Renderer->GetCamera(camera);
    }
    // A view 1280 wide gives 1280 / 640 = 2 world pixels per virtual pixel.
    return camera.viewWidth / kVirtualScreenWidth;
}
