// What the map shows of the selection: translucent fills of the hovered and selected blocks, block
// numbers after a reorder, edge angles in TxcEdit, the selected entity with its blocks, the hovered
// entity, and the selection bounds with the handles Select mode reacts to.
#include "core/gui/GuiWidget.h"
#include "core/render/Renderer.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
// Draws, each frame, the state the update code leaves behind. Each selected block gets its index
// while m_orderDisplayTimer is positive and, in TxcEdit, the direction of every edge in degrees.
// While the Entity blocks window is shown, the selected entity's attached blocks are taken from
// that window's slots, so unsaved edits show on the map. Pixel sizes are multiplied by the
// camera's pixel scale so they keep their size on screen at any zoom. Nothing here changes state.
constexpr uint32_t kHoverColour = 0x7F0000FFu;
constexpr uint32_t kSelectedColour = 0x7FFF0000u;
constexpr uint32_t kAttachedColour = 0x7F00FF00u;
constexpr uint32_t kBlockNumberColour = 0xFFFF5C00u;
constexpr uint32_t kEdgeAngleColour = 0xFFFF9844u;
constexpr uint32_t kCornerHandleColour = 0xA385C30Cu;
constexpr uint32_t kEdgeHandleColour = 0x5AC0357Cu;
constexpr float kRadiansToDegrees = 57.295776f;

} // namespace

// Angle of the edge's direction from the positive x axis, from atan2, in degrees between -180 and
// 180 with six decimals: from (0,0) to (0,1) gives about 90.
std::wstring FormatEdgeAngle(const CVec2& from, const CVec2& to)
{
    const CVec2 d = (to - from).Normalized();
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(std::atan2(d.y, d.x) * kRadiansToDegrees));
    return NarrowToWide(text);
}

void CGameEditor::DrawSelectionOverlay()
{
    if (!g_Renderer)
    {
        return;
    }
    const float s = EditorPixelScale(SCamera());

    if (m_hoveredBlock)
    {
        // A hovered block that is also selected is filled red and then blue over it, so both
        // translucent tints mix; the loop below skips it so it isn't filled red twice.
        if (IsBlockSelected(m_hoveredBlock))
        {
            FillBlockPolygonRed(*m_hoveredBlock);
        }
        FillBlockPolygonBlue(*m_hoveredBlock);
    }
    for (const SEditorBlock* block : m_selectedBlocks)
    {
        if (block != m_hoveredBlock)
        {
            FillBlockPolygonRed(*block);
        }
        // The index is written at the block's centroid at scale 1, while the edge angles below are
        // scaled by s.
        if (m_orderDisplayTimer > 0.0f)
        {
            const CVec2 centre = block->Centroid();
            g_Renderer->DrawText(nullptr, std::to_wstring(IndexOfBlock(block)), centre.x, centre.y, kBlockNumberColour,
                                 1.0f);
        }
        if (m_mode == kModeTxcEdit)
        {
            // The count is capped at the array size, and (i + 1) % n closes the outline: with n =
            // 4 the edges are 0-1, 1-2, 2-3 and 3-0.
            const uint32_t n = std::min(block->vertexCount, kMaxBlockVertices);
            for (uint32_t i = 0; i < n; ++i)
            {
                const CVec2& a = block->vertices[i];
                const CVec2& b = block->vertices[(i + 1) % n];
                const CVec2 middle = (a + b) * 0.5f;
                g_Renderer->DrawText(nullptr, FormatEdgeAngle(a, b), middle.x, middle.y, kEdgeAngleColour, s);
            }
        }
    }

    if (m_selectedEntity && m_selectedEntity->decl)
    {
        const CVec2 half{m_selectedEntity->decl->halfWidth, m_selectedEntity->decl->halfHeight};
        DrawFilledQuad({m_selectedEntity->x, m_selectedEntity->y}, half, kSelectedColour);
        if (m_entityBlocksWindow && m_entityBlocksWindow->m_visible)
        {
            // The window's slots, not yet stored: what F4 would attach.
            for (const CGuiWidget* slot : m_slotButtons)
            {
                if (slot && slot->m_visible)
                {
                    if (const SEditorBlock* block = BlockOfSlotCaption(slot->m_caption))
                    {
                        FillBlockPolygon(*block, kAttachedColour);
                    }
                }
            }
        }
        else
        {
            for (const SEditorBlock* block : m_selectedEntity->attachedBlocks)
            {
                FillBlockPolygon(*block, kAttachedColour);
            }
        }
    }
    if (m_hoveredEntity && m_hoveredEntity->decl)
    {
        DrawFilledQuad({m_hoveredEntity->x, m_hoveredEntity->y},
                       {m_hoveredEntity->decl->halfWidth, m_hoveredEntity->decl->halfHeight}, kHoverColour);
    }

    if (!m_selectedBlocks.empty())
    {
        const CRect& r = m_selectionBounds;
        const CVec2 centre = r.Center();
        const CVec2 half = r.HalfSize();
        DrawOutlinedQuad(centre, half);
        // Corner handles are squares of half-size h5 on the four corners. Edge handles are bars
        // along each whole side, 2 * h2 thick.
        const float h5 = kCornerHandlePixels * s;
        const float h2 = kEdgeHandlePixels * s;
        for (const CVec2& corner : {CVec2{r.x1, r.y1}, CVec2{r.x2, r.y1}, CVec2{r.x2, r.y2}, CVec2{r.x1, r.y2}})
        {
            DrawFilledQuad(corner, {h5, h5}, kCornerHandleColour);
        }
        DrawFilledQuad({centre.x, r.y1}, {half.x, h2}, kEdgeHandleColour);
        DrawFilledQuad({centre.x, r.y2}, {half.x, h2}, kEdgeHandleColour);
        DrawFilledQuad({r.x1, centre.y}, {h2, half.y}, kEdgeHandleColour);
        DrawFilledQuad({r.x2, centre.y}, {h2, half.y}, kEdgeHandleColour);
    }
}
