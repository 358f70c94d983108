// VtxEdit and TxcEdit: the outline of the first selected block vertex by vertex (every changed
// outline must stay a polygon the physics accepts), and its texture transform through the "TexCoord
// Edit" window, a middle-button drag and alignment to its outermost vertex.
#include "core/app/Log.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "platform/KeyCodes.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>

#include <array>
#include <cmath>

namespace
{
constexpr uint32_t kVertexColour = 0x7F0000FFu;
constexpr float kVertexHandlePixels = 5.0f;
constexpr float kInsertStandOff = 0.1f; // of the edge's length, outward
constexpr float kTextureDragFactor = 6.0f;
constexpr uint32_t kMinVertices = 3;

using Outline = std::array<CVec2, kMaxBlockVertices>;

Outline OutlineOf(const SEditorBlock& block)
{
    Outline outline{};
    std::copy(block.vertices, block.vertices + kMaxBlockVertices, outline.begin());
    return outline;
}
} // namespace

void CGameEditor::UpdateVertexEditMode()
{
    // A vertex drag ends at the release wherever the cursor is, with one step when it changed the
    // outline, moved mouse or not (a right press held still snaps the grabbed vertex to the grid).
    if (IsKeyReleased(kKeyMouseMiddle) || IsKeyReleased(kKeyMouseRight))
    {
        if (m_dragging)
        {
            PushUndo();
        }
        m_dragging = false;
        UpdateSelectionBounds();
    }
    if (!IsCursorInWorkArea())
    {
        return;
    }
    m_hoveredEntity = nullptr;
    if (m_selectedBlocks.empty())
    {
        m_hoveredBlock = PickBlockAtCursor();
        if (KeyStateOf(kKeyMouseLeft) == 3)
        {
            m_selectedEntity = nullptr;
            m_selectedBlocks.clear();
            if (m_hoveredBlock)
            {
                m_selectedBlocks.push_back(m_hoveredBlock);
            }
            // The bounds and handles drawn belong to the new selection.
            UpdateSelectionBounds();
        }
        return;
    }

    SEditorBlock& block = *m_selectedBlocks.front();
    const uint32_t n = std::min(block.vertexCount, kMaxBlockVertices);
    const CVec2 c = CursorToWorld();
    // Only the edited block's vertices count: another selected block's index means nothing here.
    if (m_hoveredVertex == -1 && m_dragging)
    {
        // The grabbed vertex went (deleted under the drag): the drag ends here, keeping what it did.
        PushUndo();
        m_dragging = false;
    }
    if (!m_dragging)
    {
        m_hoveredVertex = FindVertexAtCursor(&block);
    }
    std::erase_if(m_selectedVertices, [n](int32_t k) { return k < 0 || static_cast<uint32_t>(k) >= n; });

    if (KeyStateOf(kKeyMouseLeft) == 3)
    {
        if (KeyStateOf(plat::kKeyLeftCtrl) == 0)
        {
            m_selectedVertices.clear();
        }
        if (m_hoveredVertex != -1)
        {
            m_selectedVertices.push_back(m_hoveredVertex);
        }
    }

    // Delete: the shortened outline must still be a valid polygon.
    if (m_selectedVertices.size() == 1 && n > kMinVertices && KeyStateOf(plat::kKeyDelete) == 3)
    {
        const auto k = static_cast<uint32_t>(m_selectedVertices.front());
        Outline candidate = OutlineOf(block);
        std::copy(candidate.begin() + k + 1, candidate.begin() + n, candidate.begin() + k);
        if (IsPhysicsPolygonValid(candidate.data(), n - 1))
        {
            std::copy(candidate.begin(), candidate.begin() + n - 1, block.vertices);
            block.vertexCount = n - 1;
            m_selectedVertices.clear();
            m_hoveredVertex = -1;
            PushUndo();
            UpdateSelectionBounds();
        }
        else
        {
            LogPrintf("EDITOR: vertex %u not deleted: the outline would not be a valid polygon\n", k);
        }
    }

    // Insert a vertex on the edge between two selected neighbours, a tenth of its length outward.
    if (AreSelectedVerticesAdjacent() && n < kMaxBlockVertices && KeyStateOf(plat::kKeyEnter) == 3)
    {
        const int32_t a = m_selectedVertices[0];
        const int32_t b = m_selectedVertices[1];
        const bool reversed = (a == 0 && b == static_cast<int32_t>(n) - 1) || (a > b && a - b == 1);
        const int32_t p = reversed ? b : a;
        int32_t q = reversed ? a : b;
        if (q == 0)
        {
            q = p + 1;
        }
        const CVec2 middle = (block.vertices[a] + block.vertices[b]) * 0.5f;
        const float length = (block.vertices[a] - block.vertices[b]).Length();
        const CVec2 added = middle + block.EdgeNormal(static_cast<uint32_t>(p)) * (length * kInsertStandOff);
        Outline candidate{};
        std::copy(block.vertices, block.vertices + q, candidate.begin());
        candidate[static_cast<size_t>(q)] = added;
        std::copy(block.vertices + q, block.vertices + n, candidate.begin() + q + 1);
        if (IsPhysicsPolygonValid(candidate.data(), n + 1))
        {
            std::copy(candidate.begin(), candidate.begin() + n + 1, block.vertices);
            block.vertexCount = n + 1;
            PushUndo();
        }
        UpdateSelectionBounds();
    }

    const int32_t underCursor = FindVertexAtCursor(&block);
    const bool middlePressed = KeyStateOf(kKeyMouseMiddle) == 1;
    const bool rightPressed = KeyStateOf(kKeyMouseRight) == 1;
    if (!m_selectedVertices.empty() && underCursor != -1 && (middlePressed || rightPressed))
    {
        m_hoveredBlock = &block;
        m_dragOffsets.clear();
        for (const int32_t k : m_selectedVertices)
        {
            m_dragOffsets.push_back(block.vertices[k] - c);
        }
        m_dragging = true;
        m_moved = 0;
        UpdateSelectionBounds();
    }
    if (m_dragging && m_dragOffsets.size() == m_selectedVertices.size())
    {
        Outline candidate = OutlineOf(block);
        bool moving = false;
        if (KeyStateOf(kKeyMouseRight) == 2 && m_hoveredVertex != -1)
        {
            NoteMouseMoved();
            m_hoveredBlock = &block;
            // The grabbed vertex lands on the grid, the others keep their distance to it. A grabbed
            // vertex that is not selected has no offset of its own: the first selected one snaps.
            const int32_t grabbed = std::max(IndexOfSelectedVertex(m_hoveredVertex), 0);
            const CVec2& offset = m_dragOffsets[static_cast<size_t>(grabbed)];
            const CVec2 d = SnapToGrid(offset + c, GridValue()) - offset;
            for (size_t i = 0; i < m_selectedVertices.size(); ++i)
            {
                candidate[static_cast<size_t>(m_selectedVertices[i])] = m_dragOffsets[i] + d;
            }
            moving = true;
        }
        else if (KeyStateOf(kKeyMouseMiddle) == 2)
        {
            NoteMouseMoved();
            m_hoveredBlock = &block;
            for (size_t i = 0; i < m_selectedVertices.size(); ++i)
            {
                candidate[static_cast<size_t>(m_selectedVertices[i])] = m_dragOffsets[i] + c;
            }
            moving = true;
        }
        if (moving)
        {
            // An invalid position is skipped; the next step tries again from the same offsets.
            if (IsPhysicsPolygonValid(candidate.data(), n))
            {
                std::copy(candidate.begin(), candidate.begin() + n, block.vertices);
            }
            UpdateSelectionBounds();
        }
    }
}

void CGameEditor::DrawVertexEditMode()
{
    DrawSelectionOverlay();
    if (m_selectedBlocks.empty() || !g_Renderer)
    {
        return;
    }
    const float half = kVertexHandlePixels * EditorPixelScale(SCamera());
    const SEditorBlock& block = *m_selectedBlocks.front();
    const auto n = static_cast<int32_t>(std::min(block.vertexCount, kMaxBlockVertices));
    for (const int32_t k : m_selectedVertices)
    {
        if (k >= 0 && k < n)
        {
            DrawFilledQuad(block.vertices[k], {half, half}, kVertexColour);
        }
    }
    if (m_hoveredVertex >= 0 && m_hoveredVertex < n)
    {
        DrawFilledQuad(block.vertices[m_hoveredVertex], {half, half}, kVertexColour);
    }
}

void CGameEditor::UpdateTexCoordMode()
{
    SEditorBlock* single = m_selectedBlocks.size() == 1 ? m_selectedBlocks.front() : nullptr;
    if (single && Clicked(m_applyButton))
    {
        float values[5] = {};
        for (size_t i = 0; i < 5; ++i)
        {
            values[i] = m_texCoordBoxes[i] ? static_cast<float>(ParseDouble(m_texCoordBoxes[i]->m_caption)) : 0.0f;
        }
        single->texPosX = values[0];
        single->texPosY = values[1];
        // A scale that is no finite number other than 0 would make every texture coordinate NaN:
        // the block keeps the scale it has.
        if (std::isfinite(values[2]) && values[2] != 0.0f)
        {
            single->texScaleX = values[2];
        }
        if (std::isfinite(values[3]) && values[3] != 0.0f)
        {
            single->texScaleY = values[3];
        }
        single->texRotation = values[4];
        PushUndo();
    }

    m_hoveredBlock = PickBlockAtCursor();
    const bool inWorkArea = IsCursorInWorkArea();
    if (inWorkArea && KeyStateOf(kKeyMouseLeft) == 3)
    {
        m_selectedEntity = nullptr;
        m_selectedBlocks.clear();
        if (m_hoveredBlock)
        {
            m_selectedBlocks.push_back(m_hoveredBlock);
        }
        UpdateSelectionBounds();
        single = m_selectedBlocks.size() == 1 ? m_selectedBlocks.front() : nullptr;
    }

    const CVec2 c = CursorToWorld();
    if (single && inWorkArea)
    {
        if (KeyStateOf(kKeyMouseMiddle) == 1)
        {
            m_textureDragAnchor = c;
            m_dragging = true;
        }
        if (m_dragging && KeyStateOf(kKeyMouseMiddle) == 2)
        {
            // Texture sizes as the texture coordinates see them: 1 x 1 without a first texture.
            const float w = static_cast<float>(single->textureInfo.width);
            const float h = static_cast<float>(single->textureInfo.height);
            const CVec2 d = c - m_textureDragAnchor;
            single->texPosX -= kTextureDragFactor * (single->texScaleX * d.x / w);
            single->texPosY -= kTextureDragFactor * (single->texScaleY * d.y / h);
            m_textureDragAnchor += d;
        }
    }
    // The texture drag ends at the release wherever the cursor is: one step when it moved the texture.
    if (m_dragging && IsKeyReleased(kKeyMouseMiddle))
    {
        m_dragging = false;
        PushUndo();
    }

    if (single && Clicked(m_getButton))
    {
        LoadTexCoordFields();
    }

    if (single)
    {
        struct SAlign
        {
            int key;
            CVec2 direction;
            bool horizontal;
        };

        const SAlign aligns[4] = {{plat::kKeyI, {0.0f, -1.0f}, false},
                                  {plat::kKeyJ, {-1.0f, 0.0f}, true},
                                  {plat::kKeyL, {1.0f, 0.0f}, true},
                                  {plat::kKeyM, {0.0f, 1.0f}, false}};
        for (const SAlign& align : aligns)
        {
            if (KeyStateOf(align.key) != 1)
            {
                continue;
            }
            const float scale = align.horizontal ? single->texScaleX : single->texScaleY;
            if (scale == 0.0f)
            {
                break;
            }
            float best = 0.0f;
            uint32_t outermost = 0;
            for (uint32_t i = 0; i < single->vertexCount && i < kMaxBlockVertices; ++i)
            {
                const float along = Dot(single->vertices[i], align.direction);
                if (along > best)
                {
                    best = along;
                    outermost = i;
                }
            }
            const CVec2 uv = single->VertexTexCoord(outermost);
            const float e = Dot(uv, align.direction);
            single->texPosX = std::fmod(single->texPosX - align.direction.x * e, 1.0f);
            single->texPosY = std::fmod(single->texPosY - align.direction.y * e, 1.0f);
            PushUndo();
            break;
        }
    }
}

void CGameEditor::DrawTexCoordMode()
{
    DrawSelectionOverlay();
}
