// Select mode: the tool windows' keys, picking, and the gestures on the selected entity and blocks.
// The middle button drags freely and the right button snapped to the grid; a press over a corner
// handle turns the selection, over an edge handle scales it, elsewhere moves it. A gesture starts at a
// press in the work area and ends at the release wherever the cursor is then, with one undo step when
// it changed the map.
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/input/Input.h"
#include "platform/KeyCodes.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kOrderDisplaySeconds = 3.0f;

bool Visible(const CGuiWidget* window)
{
    return window && window->m_visible;
}

bool EitherPressed()
{
    return IsKeyPressed(kKeyMouseMiddle) || IsKeyPressed(kKeyMouseRight);
}

bool EitherReleased()
{
    return IsKeyReleased(kKeyMouseMiddle) || IsKeyReleased(kKeyMouseRight);
}

bool EitherDown()
{
    return KeyStateOf(kKeyMouseMiddle) != 0 || KeyStateOf(kKeyMouseRight) != 0;
}
} // namespace

void CGameEditor::UpdateSelectMode()
{
    UpdateSelectToolWindows();
    if (IsCursorInWorkArea())
    {
        UpdateSelectPicking();
        // While "Entity blocks" shows, clicks only name blocks for it.
        if (!Visible(m_entityBlocksWindow) && m_selectedEntity)
        {
            UpdateEntityGesture();
        }
        else if (!Visible(m_entityBlocksWindow) && !m_selectedBlocks.empty())
        {
            UpdateBlockGesture();
        }
    }
    UpdateSelectReleases();
}

void CGameEditor::UpdateSelectToolWindows()
{
    // The property list scrolls with the slider beside it.
    if (Visible(m_entityWindow) && m_propertyList && m_propertySlider)
    {
        const int32_t hidden = m_propertyList->m_height - m_propertySlider->m_height;
        const int32_t top = m_entityWindow->m_clientRect.y1;
        m_propertyList->m_y =
            hidden > 0 ? top - static_cast<int32_t>(m_propertySlider->m_value * static_cast<float>(hidden)) : top;
    }

    // Function keys, wherever the cursor is.
    if (IsKeyPressed(plat::kKeyF3) && m_selectedEntity && m_entityBlocksWindow)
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
    if (IsKeyPressed(plat::kKeyF4) && Visible(m_entityBlocksWindow) && m_selectedEntity)
    {
        StoreEntityBlocks();
        m_entityBlocksWindow->m_visible = false;
    }
    if (IsKeyPressed(plat::kKeyF5) && m_selectedEntity && m_entityWindow)
    {
        m_entityWindow->m_visible = !m_entityWindow->m_visible;
        if (m_entityWindow->m_visible)
        {
            CloseEntityWindow();
            OpenEntityWindow(m_selectedEntity);
        }
    }
    if (IsKeyPressed(plat::kKeyF6) && Visible(m_entityWindow))
    {
        // A refused value keeps the window open, so it can be put right.
        if (ApplyEntityWindow())
        {
            CloseEntityWindow();
            m_entityWindow->m_visible = false;
        }
    }
    if (IsKeyPressed(plat::kKeyF7) && !m_selectedBlocks.empty() && m_blockFlagsWindow)
    {
        m_blockFlagsWindow->m_visible = !m_blockFlagsWindow->m_visible;
        if (m_blockFlagsWindow->m_visible)
        {
            SyncBlockFlagsWindow();
        }
    }
    if (IsKeyPressed(plat::kKeyF8) && Visible(m_blockFlagsWindow))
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
}

void CGameEditor::UpdateSelectPicking()
{
    // Entities before the blocks beneath them; while "Entity blocks" shows, a click names a block for it.
    const bool blocksWindowShown = Visible(m_entityBlocksWindow);
    if (!blocksWindowShown)
    {
        m_hoveredEntity = PickEntityAtCursor();
    }
    if (m_hoveredEntity && !blocksWindowShown)
    {
        m_hoveredBlock = nullptr;
        if (IsKeyReleased(kKeyMouseLeft) && m_gesture == kGestureNone)
        {
            m_selectedBlocks.clear();
            m_cornerHandle = false;
            m_edgeHandle = false;
            m_selectedEntity = m_hoveredEntity;
        }
        return;
    }
    m_hoveredBlock = PickBlockAtCursor();
    if (!IsKeyReleased(kKeyMouseLeft) || m_gesture != kGestureNone)
    {
        return;
    }
    if (!blocksWindowShown)
    {
        m_selectedEntity = nullptr;
        if (KeyStateOf(plat::kKeyLeftCtrl) == 0)
        {
            m_selectedBlocks.clear();
        }
    }
    else
    {
        m_selectedBlocks.clear();
        const int32_t index = IndexOfBlock(m_hoveredBlock);
        if (index >= 0 && m_blockIndexBox)
        {
            m_blockIndexBox->m_caption = std::to_wstring(index);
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

void CGameEditor::UpdateEntityGesture()
{
    if (IsKeyReleased(plat::kKeyDelete) && m_gesture == kGestureNone)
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
        PushUndo();
        return;
    }
    const CVec2 c = CursorToWorld();
    if (EitherPressed() && m_gesture == kGestureNone)
    {
        m_moveReferenceOffset = CVec2{m_selectedEntity->x, m_selectedEntity->y} - c;
        m_moved = 0;
        m_gesture = kGestureEntityMove;
    }
    if (m_gesture != kGestureEntityMove)
    {
        return;
    }
    if (IsKeyHeld(kKeyMouseMiddle))
    {
        NoteMouseMoved();
        m_hoveredBlock = nullptr;
        m_selectedEntity->SetPosition(c + m_moveReferenceOffset);
    }
    if (IsKeyHeld(kKeyMouseRight))
    {
        NoteMouseMoved();
        m_hoveredBlock = nullptr;
        m_selectedEntity->SetPosition(SnapToGrid(c + m_moveReferenceOffset, GridValue()));
    }
}

void CGameEditor::FindSelectionHandle(const CVec2& cursor)
{
    m_cornerHandle = false;
    m_edgeHandle = false;
    m_handleDirection = CVec2();
    const CRect& r = m_selectionBounds;
    const CVec2 m = r.Center();
    const float s = EditorPixelScale(m_editorCamera);
    const float h5 = kCornerHandlePixels * s;
    const float h2 = kEdgeHandlePixels * s;
    for (const CVec2& corner : {CVec2{r.x1, r.y1}, CVec2{r.x2, r.y1}, CVec2{r.x2, r.y2}, CVec2{r.x1, r.y2}})
    {
        if (std::abs(cursor.x - corner.x) <= h5 && std::abs(cursor.y - corner.y) <= h5)
        {
            m_cornerHandle = true;
            m_handleDirection = (corner - m).Normalized();
            return;
        }
    }
    const bool alongX = r.x1 <= cursor.x && cursor.x <= r.x2;
    const bool alongY = r.y1 <= cursor.y && cursor.y <= r.y2;

    const struct
    {
        bool hit;
        CVec2 direction;
    } edges[4] = {{alongX && std::abs(cursor.y - r.y1) <= h2, {0.0f, -1.0f}},
                  {alongX && std::abs(cursor.y - r.y2) <= h2, {0.0f, 1.0f}},
                  {alongY && std::abs(cursor.x - r.x1) <= h2, {-1.0f, 0.0f}},
                  {alongY && std::abs(cursor.x - r.x2) <= h2, {1.0f, 0.0f}}};

    for (const auto& edge : edges)
    {
        if (edge.hit)
        {
            m_edgeHandle = true;
            m_handleDirection = edge.direction;
            return;
        }
    }
}

void CGameEditor::UpdateBlockGesture()
{
    const CVec2 c = CursorToWorld();
    const float g = GridValue();

    if (m_gesture == kGestureNone)
    {
        const int32_t wheel = g_Input ? g_Input->GetWheelDelta() : 0;
        if (wheel != 0)
        {
            MoveBlocksInOrder(m_selectedBlocks, wheel > 0);
            m_orderDisplayTimer = kOrderDisplaySeconds;
            PushUndo();
        }
        if (IsKeyReleased(plat::kKeyDelete))
        {
            // DeleteBlock also takes the block out of every attached list and the selection.
            while (!m_selectedBlocks.empty())
            {
                DeleteBlock(m_selectedBlocks.front());
            }
            m_hoveredBlock = nullptr;
            m_cornerHandle = false;
            m_edgeHandle = false;
            PushUndo();
            return;
        }
        if (!EitherDown())
        {
            FindSelectionHandle(c);
        }
    }

    // The press starts one gesture: turning, scaling or moving, from the shape at the press.
    if (m_gesture == kGestureNone && EitherPressed())
    {
        m_moved = 0;
        if (m_cornerHandle || m_edgeHandle)
        {
            for (SEditorBlock* block : m_selectedBlocks)
            {
                block->SaveShape();
            }
            m_gesture = m_cornerHandle ? kGestureBlockTurn : kGestureBlockScale;
        }
        else
        {
            // The corner of the vertex bounds on the cursor's side is the grabbed point.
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
            m_gesture = kGestureBlockMove;
        }
    }

    const bool middle = IsKeyHeld(kKeyMouseMiddle);
    const bool right = IsKeyHeld(kKeyMouseRight);
    if (!middle && !right)
    {
        return;
    }
    NoteMouseMoved();
    // The right button snaps, and only once the mouse moved: a press alone changes nothing.
    if (right && !middle && !m_moved)
    {
        return;
    }
    const CVec2 target = middle ? c : SnapToGrid(c, g);
    switch (m_gesture)
    {
    case kGestureBlockTurn:
        TurnSelectionTowards(target);
        break;
    case kGestureBlockScale:
        ScaleSelectionTowards(target);
        break;
    case kGestureBlockMove:
        m_hoveredEntity = nullptr;
        MoveSelectionTo(middle ? c + m_moveReferenceOffset : SnapToGrid(c + m_moveReferenceOffset, g));
        break;
    default:
        break;
    }
}

void CGameEditor::TurnSelectionTowards(const CVec2& point)
{
    // About the centre of the bounds at the press, from the shape at the press.
    const CVec2 m = m_selectionBounds.Center();
    const float angle = std::atan2(point.y - m.y, point.x - m.x) - std::atan2(m_handleDirection.y, m_handleDirection.x);
    for (SEditorBlock* block : m_selectedBlocks)
    {
        block->RotateFromSaved(angle, m);
    }
}

void CGameEditor::ScaleSelectionTowards(const CVec2& point)
{
    const CRect& r = m_selectionBounds;
    CRect fitted = r;
    if (m_handleDirection.x < 0.0f && point.x < r.x2)
    {
        fitted.x1 = point.x;
    }
    if (m_handleDirection.x > 0.0f && point.x > fitted.x1)
    {
        fitted.x2 = point.x;
    }
    if (m_handleDirection.y < 0.0f && point.y < r.y2)
    {
        fitted.y1 = point.y;
    }
    if (m_handleDirection.y > 0.0f && point.y > fitted.y1)
    {
        fitted.y2 = point.y;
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
}

void CGameEditor::MoveSelectionTo(const CVec2& corner)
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
}

void CGameEditor::UpdateSelectReleases()
{
    // Wherever the cursor is now: the gesture began in the work area and ends here.
    if (m_gesture == kGestureNone || !EitherReleased())
    {
        return;
    }
    // One step for what the gesture changed, whether or not the mouse moved (a right press held still
    // snaps the entity to the grid); a gesture that changed nothing records nothing.
    PushUndo();
    if (m_gesture != kGestureEntityMove)
    {
        UpdateSelectionBounds();
    }
    m_gesture = kGestureNone;
}
