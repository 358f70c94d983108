// Select mode: the tool windows' keys, picking, and the gestures on the selected entity and blocks.
// The middle button drags freely and the right button snapped to the grid; a press over a corner
// handle turns the selection, over an edge handle scales it, elsewhere moves it.
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "platform/KeyCodes.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kCornerHandlePixels = 5.0f;
constexpr float kEdgeHandlePixels = 2.0f;
constexpr float kOrderDisplaySeconds = 3.0f;

int KeyState(int code)
{
    return g_Input ? g_Input->GetKeyState(code) : 0;
}

bool Pressed(int code)
{
    return KeyState(code) == 1;
}

bool Held(int code)
{
    return KeyState(code) == 2;
}

bool Released(int code)
{
    return KeyState(code) == 3;
}

bool Visible(const CGuiWidget* window)
{
    return window && window->m_visible;
}

float CurrentPixelScale(const SCamera& fallback)
{
    SCamera camera = fallback;
    if (g_Renderer)
    {
        g_Renderer->GetCamera(camera);
    }
    return camera.viewWidth / 640.0f;
}

bool EitherPressed()
{
    return Pressed(kKeyMouseMiddle) || Pressed(kKeyMouseRight);
}

bool EitherReleased()
{
    return Released(kKeyMouseMiddle) || Released(kKeyMouseRight);
}
} // namespace

void CGameEditor::UpdateSelectMode()
{
    const CVec2 c = CursorToWorld();
    const float g = GridValue();

    // 1. The property list scrolls with the slider beside it.
    if (Visible(m_entityWindow) && m_propertyList && m_propertySlider)
    {
        const int32_t hidden = m_propertyList->m_height - m_propertySlider->m_height;
        const int32_t top = m_entityWindow->m_clientRect.y1;
        m_propertyList->m_y =
            hidden > 0 ? top - static_cast<int32_t>(m_propertySlider->m_value * static_cast<float>(hidden)) : top;
    }

    // 2 to 8. Function keys, wherever the cursor is.
    if (Pressed(plat::kKeyF3) && m_selectedEntity && m_entityBlocksWindow)
    {
        m_entityBlocksWindow->m_visible = !m_entityBlocksWindow->m_visible;
        if (m_entityBlocksWindow->m_visible)
        {
            RefreshEntityBlocksWindow();
        }
        else
        {
            m_hoveredBlock = nullptr;
            m_selectedBlocks.clear();
        }
    }
    if (Pressed(plat::kKeyF4) && Visible(m_entityBlocksWindow) && m_selectedEntity)
    {
        StoreEntityBlocks();
        m_entityBlocksWindow->m_visible = false;
    }
    if (Pressed(plat::kKeyF5) && m_selectedEntity && m_entityWindow)
    {
        m_entityWindow->m_visible = !m_entityWindow->m_visible;
        if (m_entityWindow->m_visible)
        {
            CloseEntityWindow();
            OpenEntityWindow(m_selectedEntity);
        }
    }
    if (Pressed(plat::kKeyF6) && Visible(m_entityWindow))
    {
        // A refused value keeps the window open, so it can be put right.
        if (ApplyEntityWindow())
        {
            CloseEntityWindow();
            m_entityWindow->m_visible = false;
        }
    }
    if (Pressed(plat::kKeyF7) && !m_selectedBlocks.empty() && m_blockFlagsWindow)
    {
        m_blockFlagsWindow->m_visible = !m_blockFlagsWindow->m_visible;
        if (m_blockFlagsWindow->m_visible)
        {
            SyncBlockFlagsWindow();
        }
    }
    if (Pressed(plat::kKeyF8) && Visible(m_blockFlagsWindow))
    {
        ApplyBlockFlags();
        m_blockFlagsWindow->m_visible = false;
    }
    if (Visible(m_entityWindow))
    {
        UpdateEntityWindow();
    }
    if (Visible(m_entityBlocksWindow))
    {
        UpdateEntityBlocksWindow();
    }

    const bool blocksWindowShown = Visible(m_entityBlocksWindow);
    if (IsCursorInWorkArea())
    {
        // 9 to 11. Picking: entities before the blocks beneath them.
        if (!blocksWindowShown)
        {
            m_hoveredEntity = PickEntityAtCursor();
        }
        if (m_hoveredEntity && !blocksWindowShown)
        {
            m_hoveredBlock = nullptr;
            if (Released(kKeyMouseLeft))
            {
                m_selectedBlocks.clear();
                m_selectedEntity = m_hoveredEntity;
            }
        }
        else
        {
            m_hoveredBlock = PickBlockAtCursor();
            if (Released(kKeyMouseLeft))
            {
                if (!blocksWindowShown)
                {
                    m_selectedEntity = nullptr;
                    if (KeyState(plat::kKeyLeftCtrl) == 0)
                    {
                        m_selectedBlocks.clear();
                    }
                }
                else
                {
                    m_selectedBlocks.clear();
                    const auto found =
                        std::find_if(m_blocks.begin(), m_blocks.end(),
                                     [this](const std::unique_ptr<SEditorBlock>& b) { return b.get() == m_hoveredBlock; });
                    if (m_hoveredBlock && found != m_blocks.end() && m_blockIndexBox)
                    {
                        m_blockIndexBox->m_caption = std::to_wstring(found - m_blocks.begin());
                    }
                }
                if (m_hoveredBlock)
                {
                    const auto at = std::find(m_selectedBlocks.begin(), m_selectedBlocks.end(), m_hoveredBlock);
                    if (at == m_selectedBlocks.end())
                    {
                        m_selectedBlocks.push_back(m_hoveredBlock);
                    }
                    else
                    {
                        m_selectedBlocks.erase(at);
                    }
                }
                UpdateSelectionBounds();
            }
        }

        // 12 to 16. The selected entity: Delete, and moves with the middle (free) or right (snapped) button.
        if (m_selectedEntity && !blocksWindowShown)
        {
            if (Released(plat::kKeyDelete))
            {
                if (m_selectedEntity == m_propertyEntity)
                {
                    CloseEntityWindow();
                    if (m_entityWindow)
                    {
                        m_entityWindow->m_visible = false;
                    }
                }
                DeleteEntity(m_selectedEntity);
                m_selectedEntity = nullptr;
                m_hoveredEntity = nullptr;
            }
            else
            {
                const CVec2 position{m_selectedEntity->x, m_selectedEntity->y};
                if (EitherPressed())
                {
                    m_moveReferenceOffset = position - c;
                    m_moved = 0;
                }
                if (Held(kKeyMouseMiddle))
                {
                    NoteMouseMoved();
                    m_hoveredBlock = nullptr;
                    m_selectedEntity->SetPosition(c + m_moveReferenceOffset);
                }
                if (Held(kKeyMouseRight))
                {
                    NoteMouseMoved();
                    m_hoveredBlock = nullptr;
                    m_selectedEntity->SetPosition(SnapToGrid(c + m_moveReferenceOffset, g));
                }
                if (EitherReleased() && m_moved)
                {
                    PushUndo();
                }
            }
        }

        // 17 to 23. The selected blocks.
        if (!m_selectedBlocks.empty() && !blocksWindowShown)
        {
            const int32_t wheel = g_Input ? g_Input->GetWheelDelta() : 0;
            if (wheel != 0)
            {
                // A copy: the order changes under the loop, the selection does not.
                const std::vector<SEditorBlock*> selected = m_selectedBlocks;
                for (SEditorBlock* block : selected)
                {
                    MoveBlockInOrder(block, wheel > 0);
                }
                m_orderDisplayTimer = kOrderDisplaySeconds;
            }
            if (Released(plat::kKeyDelete))
            {
                // DeleteBlock also takes the block out of every attached list and the selection.
                while (!m_selectedBlocks.empty())
                {
                    DeleteBlock(m_selectedBlocks.front());
                }
                m_hoveredBlock = nullptr;
                m_dragging = false;
                PushUndo();
            }
        }
        if (!m_selectedBlocks.empty() && !blocksWindowShown)
        {
            const CRect& r = m_selectionBounds;
            const CVec2 m = r.Center();
            if (KeyState(kKeyMouseMiddle) == 0 && KeyState(kKeyMouseRight) == 0)
            {
                m_cornerHandle = false;
                m_edgeHandle = false;
                m_handleDirection = CVec2();
                const float s = CurrentPixelScale(m_editorCamera);
                const float h5 = kCornerHandlePixels * s;
                const float h2 = kEdgeHandlePixels * s;
                for (const CVec2& corner : {CVec2{r.x1, r.y1}, CVec2{r.x2, r.y1}, CVec2{r.x2, r.y2}, CVec2{r.x1, r.y2}})
                {
                    if (std::abs(c.x - corner.x) <= h5 && std::abs(c.y - corner.y) <= h5)
                    {
                        m_cornerHandle = true;
                        m_handleDirection = (corner - m).Normalized();
                        break;
                    }
                }
                if (!m_cornerHandle)
                {
                    const bool alongX = r.x1 <= c.x && c.x <= r.x2;
                    const bool alongY = r.y1 <= c.y && c.y <= r.y2;
                    const struct
                    {
                        bool hit;
                        CVec2 direction;
                    } edges[4] = {{alongX && std::abs(c.y - r.y1) <= h2, {0.0f, -1.0f}},
                                  {alongX && std::abs(c.y - r.y2) <= h2, {0.0f, 1.0f}},
                                  {alongY && std::abs(c.x - r.x1) <= h2, {-1.0f, 0.0f}},
                                  {alongY && std::abs(c.x - r.x2) <= h2, {1.0f, 0.0f}}};
                    for (const auto& edge : edges)
                    {
                        if (edge.hit)
                        {
                            m_edgeHandle = true;
                            m_handleDirection = edge.direction;
                            break;
                        }
                    }
                }
            }

            if (m_cornerHandle)
            {
                // Turning about the centre of the bounds at the press, from the shape at the press.
                if (EitherPressed())
                {
                    m_moved = 0;
                    for (SEditorBlock* block : m_selectedBlocks)
                    {
                        block->SaveShape();
                    }
                }
                auto turnTowards = [&](const CVec2& p)
                {
                    const float angle = std::atan2(p.y - m.y, p.x - m.x) -
                                        std::atan2(m_handleDirection.y, m_handleDirection.x);
                    for (SEditorBlock* block : m_selectedBlocks)
                    {
                        block->RotateFromSaved(angle, m);
                    }
                };
                if (Held(kKeyMouseMiddle))
                {
                    NoteMouseMoved();
                    turnTowards(c);
                }
                if (Held(kKeyMouseRight))
                {
                    NoteMouseMoved();
                    if (m_moved)
                    {
                        turnTowards(SnapToGrid(c, g));
                    }
                }
            }

            if (m_edgeHandle)
            {
                if (EitherPressed())
                {
                    m_moved = 0;
                    for (SEditorBlock* block : m_selectedBlocks)
                    {
                        block->SaveShape();
                    }
                }
                auto scaleTowards = [&](const CVec2& p)
                {
                    CRect fitted = r;
                    if (m_handleDirection.x < 0.0f && p.x < r.x2)
                    {
                        fitted.x1 = p.x;
                    }
                    if (m_handleDirection.x > 0.0f && p.x > fitted.x1)
                    {
                        fitted.x2 = p.x;
                    }
                    if (m_handleDirection.y < 0.0f && p.y < r.y2)
                    {
                        fitted.y1 = p.y;
                    }
                    if (m_handleDirection.y > 0.0f && p.y > fitted.y1)
                    {
                        fitted.y2 = p.y;
                    }
                    // A step that would leave a block no valid polygon keeps the last valid shape.
                    std::vector<std::array<CVec2, kMaxBlockVertices>> before;
                    before.reserve(m_selectedBlocks.size());
                    bool valid = true;
                    for (SEditorBlock* block : m_selectedBlocks)
                    {
                        std::array<CVec2, kMaxBlockVertices> vertices{};
                        std::copy(block->vertices, block->vertices + kMaxBlockVertices, vertices.begin());
                        before.push_back(vertices);
                        block->ScaleSavedToRect({fitted.x1, fitted.y1}, {fitted.x2, fitted.y2});
                        valid = valid && IsPhysicsPolygonValid(block->vertices, block->vertexCount);
                    }
                    if (!valid)
                    {
                        for (size_t j = 0; j < m_selectedBlocks.size(); ++j)
                        {
                            std::copy(before[j].begin(), before[j].end(), m_selectedBlocks[j]->vertices);
                        }
                    }
                };
                if (Held(kKeyMouseMiddle))
                {
                    NoteMouseMoved();
                    scaleTowards(c);
                }
                if (Held(kKeyMouseRight))
                {
                    NoteMouseMoved();
                    if (m_moved)
                    {
                        scaleTowards(SnapToGrid(c, g));
                    }
                }
            }

            // 22 and 23. Moving: the corner of the vertex bounds on the cursor's side is the grabbed point.
            if (!m_cornerHandle && !m_edgeHandle && EitherPressed())
            {
                m_moved = 0;
                UpdateSelectionVertexBounds();
                const CRect& v = m_selectionVertexBounds;
                const CVec2 centre = v.Center();
                const CVec2 corner{c.x < centre.x ? v.x1 : v.x2, c.y < centre.y ? v.y1 : v.y2};
                m_moveReferenceOffset = corner - c;
                m_dragOffsets.clear();
                for (SEditorBlock* block : m_selectedBlocks)
                {
                    m_dragOffsets.push_back(block->Centroid() - corner);
                    block->StoreRelativeShape();
                }
                m_dragging = true;
            }
            if (m_dragging && !m_cornerHandle && !m_edgeHandle)
            {
                auto placeAt = [&](const CVec2& corner)
                {
                    const size_t count = std::min(m_selectedBlocks.size(), m_dragOffsets.size());
                    for (size_t j = 0; j < count; ++j)
                    {
                        SEditorBlock& block = *m_selectedBlocks[j];
                        for (uint32_t i = 0; i < block.vertexCount && i < kMaxBlockVertices; ++i)
                        {
                            block.vertices[i] = corner + m_dragOffsets[j] + block.savedShape[i];
                        }
                    }
                    UpdateSelectionBounds();
                };
                if (Held(kKeyMouseMiddle))
                {
                    NoteMouseMoved();
                    m_hoveredEntity = nullptr;
                    placeAt(c + m_moveReferenceOffset);
                }
                else if (Held(kKeyMouseRight))
                {
                    NoteMouseMoved();
                    if (m_moved)
                    {
                        m_hoveredEntity = nullptr;
                        placeAt(SnapToGrid(c + m_moveReferenceOffset, g));
                    }
                }
            }
        }
    }

    // 24 to 26. Releases, wherever the cursor is.
    if ((m_cornerHandle || m_edgeHandle) && EitherReleased())
    {
        if (m_moved)
        {
            PushUndo();
        }
        UpdateSelectionBounds();
    }
    else if (m_dragging && EitherReleased())
    {
        if (m_moved)
        {
            PushUndo();
        }
        UpdateSelectionBounds();
        m_dragging = false;
    }
}
