// Drawing the character body: twelve textured sprites from one limb atlas of 4 x 4 cells, following
// the limbs between their previous and current placement.

#include "characters/anim/CharBody.h"

#include "core/app/GameApp.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "core/render/Vertices.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace
{
// Each sprite is two triangles of three vertices, so the vertex arrays hold six per sprite and
// DrawSprites passes sprites × 2 primitives.
constexpr int kVerticesPerSprite = 6;
constexpr float kCullMargin = 64.0f; // pixels around the torso (or the front upper arm)
// Limb positions are multiplied by this before the view test: a torso at (10, 5) is tested as the
// box 136..264 by 36..164.
constexpr float kCullScale = 20.0f;

// The texture rectangle of one atlas cell (column c, row r); mirrored swaps left and right.
SUVQuad CellRect(float u1, float v1, float u2, float v2, bool mirrored)
{
    // Swapping u1 and u2 flips the texture horizontally while the corner order stays top-left,
    // top-right, bottom-right, bottom-left.
    if (mirrored)
    {
        return {{CVec2(u2, v1), CVec2(u1, v1), CVec2(u1, v2), CVec2(u2, v2)}};
    }
    return {{CVec2(u1, v1), CVec2(u2, v1), CVec2(u2, v2), CVec2(u1, v2)}};
}

SUVQuad Cell(int column, int row, bool mirrored)
{
    // Each cell is a quarter of the texture each way: column 2, row 3 gives u 0.5..0.75 and v
    // 0.75..1.0.
    return CellRect(column / 4.0f, row / 4.0f, (column + 1) / 4.0f, (row + 1) / 4.0f, mirrored);
}

struct SSpriteDef
{
    int slot;
    int uvRect;
};

// Painting order: the back limbs first, the front arm last (it may be left for DrawFrontArm).
constexpr SSpriteDef kSprites[] = {
    {kLimbBackLowerArm, 0},  {kLimbBackUpperArm, 1},  {kLimbBackFoot, 2},       {kLimbBackLowerLeg, 3},
    {kLimbBackUpperLeg, 4},  {kLimbHead, 5},          {kLimbTorso, 6},          {kLimbFrontFoot, 7},
    {kLimbFrontLowerLeg, 8}, {kLimbFrontUpperLeg, 9}, {kLimbFrontLowerArm, 10}, {kLimbFrontUpperArm, 11},
};
// Draw stops after the first ten entries when drawFrontArm is false, leaving the front lower and
// upper arm to DrawFrontArm.
constexpr int kSpritesWithoutFrontArm = 10;
constexpr int kSpriteCount = 12;

bool IsVisible(const b2Body* limb)
{
    SCamera camera;
    g_Renderer->GetCamera(camera);
    const b2Vec2 p = limb->GetPosition();
    const float x = p.x * kCullScale;
    const float y = p.y * kCullScale;
    return IsRectInView(camera, x - kCullMargin, y - kCullMargin, x + kCullMargin, y + kCullMargin);
}

bool EnsureLoaded(CResource* resource)
{
    if (!resource)
    {
        return false;
    }
    resource->EnsureLoaded(0);
    return resource->IsLoaded();
}

void DrawSprites(CResource* texture, const void* vertices, int spriteCount)
{
    texture->Bind(0);
    g_Renderer->SetRenderMode(3, 1);
    g_Renderer->SetRenderMode(4, 1);
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleList, vertices, static_cast<uint32_t>(spriteCount * 2), 0x13);
    g_Renderer->SetRenderMode(3, 0);
    g_Renderer->SetRenderMode(4, 0);
}
} // namespace

void CCharBody::SetupLimbUVs()
{
    struct SCellDef
    {
        int rect;
        int column;
        int row;
    };
    // Rect 5 (head) is set by SetFaceExpression and rect 6 (torso) below, because they do not come
    // from this table.
    constexpr SCellDef kCells[] = {{0, 0, 3}, {1, 0, 2}, {2, 3, 1}, {3, 2, 3}, {4, 2, 2},
                                   {7, 3, 0}, {8, 3, 3}, {9, 3, 2}, {10, 1, 3}, {11, 1, 2}};
    for (const SCellDef& cell : kCells)
    {
        m_rightUVs[static_cast<size_t>(cell.rect)] = Cell(cell.column, cell.row, false);
        m_leftUVs[static_cast<size_t>(cell.rect)] = Cell(cell.column, cell.row, true);
    }
    // The torso covers two stacked cells of column 2: u 0.5..0.75, v 0..0.5.
    m_rightUVs[6] = CellRect(0.5f, 0.0f, 0.75f, 0.5f, false);
    m_leftUVs[6] = CellRect(0.5f, 0.0f, 0.75f, 0.5f, true);
    // Fills rect 5 of both sets so the head has texture coordinates before any expression is
    // chosen.
    SetFaceExpression(0);
}

void CCharBody::SetFaceExpression(int expression)
{
    m_faceExpression = expression;
    // Only the two low bits count: expression 3 gives column 1, row 1 (u and v 0.25..0.5), and 4
    // picks the same cell as 0 while m_faceExpression keeps 4.
    const int column = expression & 1;
    const int row = (expression >> 1) & 1;
    m_rightUVs[5] = Cell(column, row, false);
    m_leftUVs[5] = Cell(column, row, true);
}

int CCharBody::FillSprite(SColourTexturedVertex* out, int slot, int uvRect, float scale, uint32_t colour) const
{
    // Blends from the transform kept at the last ReadBackPose to the limb's present transform, so
    // sprites move smoothly between physics steps.
    const SPhysicsTransform t =
        LerpTransform(m_limbTransforms[static_cast<size_t>(slot)], CurrentTransform(slot), g_InterpolationFactor);
    CVec2 corners[4];
    switch (slot)
    {
    case kLimbHead:
        std::copy(m_headQuad.begin(), m_headQuad.end(), corners);
        break;
    case kLimbTorso:
        std::copy(m_torsoQuad.begin(), m_torsoQuad.end(), corners);
        break;
    case kLimbBackFoot:
    case kLimbFrontFoot:
        std::copy(m_footQuad.begin(), m_footQuad.end(), corners);
        break;
    case kLimbBackLowerArm:
    case kLimbFrontLowerArm:
        std::copy(m_lowerArmQuad.begin(), m_lowerArmQuad.end(), corners);
        break;
    default:
    {
        // Upper arms and legs are drawn over their own four-cornered physics polygon.
        const b2PolygonShape* shape =
            static_cast<const b2PolygonShape*>(m_limbs[static_cast<size_t>(slot)]->GetFixtureList()->GetShape());
        // The limb's first fixture must be a polygon with at least four vertices; its first four
        // become the sprite corners.
        for (int i = 0; i < 4; ++i)
        {
            corners[i] = CVec2(shape->m_vertices[i].x, shape->m_vertices[i].y);
        }
        break;
    }
    }
    const SUVQuad& uv = (*m_activeUVs)[static_cast<size_t>(uvRect)];
    SColourTexturedVertex quad[4];
    for (int i = 0; i < 4; ++i)
    {
        // Corners go to pixels, are rotated by the transform's columns and moved by the scaled
        // position: corner (0.1, 0) at angle 0 and position (1, 2) with scale 20 lands at (22,
        // 40).
        const CVec2 local = corners[i] * scale;
        const CVec2 p = t.col1 * local.x + t.col2 * local.y + t.position * scale;
        quad[i] = {p.x, p.y, 0.0f, colour, uv.corners[static_cast<size_t>(i)].x, uv.corners[static_cast<size_t>(i)].y};
    }
    // Two triangles of the fan 0-1-2, 0-2-3.
    out[0] = quad[0];
    out[1] = quad[1];
    out[2] = quad[2];
    out[3] = quad[0];
    out[4] = quad[2];
    out[5] = quad[3];
    return kVerticesPerSprite;
}

void CCharBody::Draw(float scale, uint32_t colour, bool drawFrontArm, bool highlight)
{
    // Culling looks only at the torso, so limbs reaching past the 64-pixel margin are still
    // dropped with it.
    if (!m_world || !g_Renderer || !IsVisible(m_limbs[kLimbTorso]))
    {
        return;
    }
    CResource* texture = highlight ? m_highlightTexture : m_limbTexture;
    // Both the vertex buffer and the chosen texture must be loaded; otherwise nothing is drawn
    // this frame.
    if (!EnsureLoaded(m_vertexBuffer) || !EnsureLoaded(texture))
    {
        return;
    }
    SColourTexturedVertex vertices[kSpriteCount * kVerticesPerSprite];
    const int spriteCount = drawFrontArm ? kSpriteCount : kSpritesWithoutFrontArm;
    int n = 0;
    for (int i = 0; i < spriteCount; ++i)
    {
        n += FillSprite(vertices + n, kSprites[i].slot, kSprites[i].uvRect, scale, colour);
    }
    // All sprites go out in one call from the stack array, in kSprites order, so later ones paint
    // over earlier ones.
    DrawSprites(texture, vertices, spriteCount);
}

void CCharBody::DrawFrontArm(uint32_t colour)
{
    // Culling here follows the front upper arm instead of the torso.
    if (!m_world || !g_Renderer || !IsVisible(m_limbs[kLimbFrontUpperArm]) || !EnsureLoaded(m_limbTexture))
    {
        return;
    }
    SColourTexturedVertex vertices[2 * kVerticesPerSprite];
    // No scale is passed: it comes from m_metresPerPixel (1 / 0.05 = 20 by default), so the arm
    // lines up with Draw only when Draw used that same scale.
    const float scale = 1.0f / m_metresPerPixel;
    int n = 0;
    // Entries 10 and 11 of kSprites: the front lower arm, then the front upper arm over it.
    for (int i = kSpritesWithoutFrontArm; i < kSpriteCount; ++i)
    {
        n += FillSprite(vertices + n, kSprites[i].slot, kSprites[i].uvRect, scale, colour);
    }
    DrawSprites(m_limbTexture, vertices, 2);
}
