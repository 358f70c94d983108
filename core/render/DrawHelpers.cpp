// Filled boxes, sound-event discs and lines through the renderer.
#include "core/render/DrawHelpers.h"

#include "core/render/Renderer.h"
#include "core/render/Vertices.h"

#include <cmath>

namespace
{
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

void DrawCircle(const CVec2& centre, float radius)
{
    if (!BeginPlainDrawing())
    {
        return;
    }
    constexpr uint32_t kCentreColour = 0x03BBBBBB;
    constexpr uint32_t kRimColour = 0x00BBBBBB;
    const float step = static_cast<float>(3.14159265358979323846 / 16.0);
    SColourVertex vertices[34];
    vertices[0] = SColourVertex{centre.x, centre.y, 0.0f, kCentreColour};
    float angle = 0.0f;
    for (int i = 1; i <= 32; ++i)
    {
        vertices[i] = SColourVertex{centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius, 0.0f,
                                    kRimColour};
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
