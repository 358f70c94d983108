// The editor's view of its document: the selection and what it follows of the document's frees, the
// cursor through the editor camera, the work area, the items a drag adds, and the texture fields.
#include "core/app/FloatText.h"
#include "core/gui/GuiWidget.h"
#include "core/input/Input.h"
#include "platform/Dialogs.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>

#include <cmath>

namespace
{
// The work area of the virtual screen: left of the tool column, above the bottom strip.
constexpr float kWorkAreaRight = 540.0f;
// Together with kWorkAreaRight this bounds the test in IsCursorInWorkArea; both are virtual-screen
// pixels, and the frame that DrawOverlay draws sits on the same 540 and 440 lines.
constexpr float kWorkAreaBottom = 440.0f;
// Vertex pick distance in screen pixels.
constexpr float kVertexPickPixels = 5.0f;

// Gives the origin when there is no input object, so the work-area test then checks the point
// (0,0), which lies inside the area.
CVec2 VirtualCursor()
{
    return g_Input ? g_Input->GetVirtualCursor() : CVec2();
}
} // namespace

// Linear search by pointer identity over a plain vector, so its cost grows with the number of
// selected blocks.
bool CGameEditor::IsBlockSelected(const SEditorBlock* block) const
{
    return std::find(m_selectedBlocks.begin(), m_selectedBlocks.end(), block) != m_selectedBlocks.end();
}

bool CGameEditor::IsVertexSelected(int32_t index) const
{
    return IndexOfSelectedVertex(index) >= 0;
}

// Position of the vertex index within m_selectedVertices, or -1 when it is not selected;
// IsVertexSelected is built on this.
int32_t CGameEditor::IndexOfSelectedVertex(int32_t index) const
{
    const auto found = std::find(m_selectedVertices.begin(), m_selectedVertices.end(), index);
    return found == m_selectedVertices.end() ? -1 : static_cast<int32_t>(found - m_selectedVertices.begin());
}

// Two selected indices are neighbours when they differ by one or are the first and last of the
// ring: with a front block of 6 vertices, indices 0 and 5 give distance 5 = 6 - 1 and count as
// adjacent. Only the first selected block's vertex count is used.
bool CGameEditor::AreSelectedVerticesAdjacent() const
{
    if (m_selectedVertices.size() != 2 || m_selectedBlocks.empty())
    {
        return false;
    }
    const int32_t distance = std::abs(m_selectedVertices[0] - m_selectedVertices[1]);
    return distance == 1 || distance == static_cast<int32_t>(m_selectedBlocks.front()->vertexCount) - 1;
}

// Box around each vertex of each selected block, seeded by the first vertex seen so that no
// sentinel values are needed; with no selected block, or blocks without vertices, a
// default-constructed CRect is stored.
void CGameEditor::UpdateSelectionVertexBounds()
{
    bool any = false;
    CRect bounds;
    for (const SEditorBlock* block : m_selectedBlocks)
    {
        for (uint32_t i = 0; i < block->vertexCount; ++i)
        {
            const CVec2& v = block->vertices[i];
            if (!any)
            {
                bounds = CRect(v.x, v.y, v.x, v.y);
                any = true;
                continue;
            }
            bounds.x1 = std::min(bounds.x1, v.x);
            bounds.y1 = std::min(bounds.y1, v.y);
            bounds.x2 = std::max(bounds.x2, v.x);
            bounds.y2 = std::max(bounds.y2, v.y);
        }
    }
    m_selectionVertexBounds = bounds;
}

// Drops hover and selection of blocks, vertices and entities alike, so no pointer into the
// document is left behind.
void CGameEditor::ClearSelection()
{
    m_hoveredBlock = nullptr;
    m_selectedBlocks.clear();
    m_hoveredVertex = -1;
    m_selectedVertices.clear();
    m_hoveredEntity = nullptr;
    m_selectedEntity = nullptr;
}

void CGameEditor::OnDocumentCleared()
{
    ClearSelection();
}

// Called when the document frees a block: erases each copy of the pointer from the selection and
// clears the hover, so neither keeps a dangling pointer. The selected vertex indices are left as
// they are.
void CGameEditor::OnBlockFreed(const SEditorBlock* block)
{
    std::erase(m_selectedBlocks, block);
    if (m_hoveredBlock == block)
    {
        m_hoveredBlock = nullptr;
    }
}

// Entity counterpart of OnBlockFreed: the hover and the selection each drop the pointer when it
// names the freed entity.
void CGameEditor::OnEntityFreed(const SEditorEntity* entity)
{
    if (m_hoveredEntity == entity)
    {
        m_hoveredEntity = nullptr;
    }
    if (m_selectedEntity == entity)
    {
        m_selectedEntity = nullptr;
    }
}

// With no texture chosen yet, the texture chooser opens first, and if ChooseTexture returns false
// no block is added. The scale caption is parsed as a double and narrowed to float; without a
// scale box the text 0.25 is used.
void CGameEditor::AddRectangleBlock()
{
    if ((!m_textureButton || m_textureButton->m_caption == kNoTextureCaption) && !ChooseTexture())
    {
        return;
    }
    const std::wstring material = m_textureButton ? m_textureButton->m_caption : std::wstring();
    const std::wstring scaleText = m_textureScaleBox ? m_textureScaleBox->m_caption : L"0.25";
    CEditorDocument::AddRectangleBlock(m_dragCornerA, m_dragCornerB, material,
                                       static_cast<float>(ParseDouble(scaleText)));
}

// The menu lists each declaration by name plus a trailing cancel entry; a choice equal to the
// declaration count is that entry and a negative answer means no choice, so both return. The
// entity lands at the midpoint of the drag corners: (10,20) and (30,60) give (20,40).
void CGameEditor::AddEntityFromMenu()
{
    std::vector<std::wstring> items;
    items.reserve(m_declarations.size() + 1);
    for (const SEntityDecl& decl : m_declarations)
    {
        items.push_back(NarrowToWide(decl.Name()));
    }
    items.emplace_back(L"[cancel]");
    const int choice = plat::ShowPopupMenuEx(nullptr, items);
    if (choice < 0 || static_cast<size_t>(choice) >= m_declarations.size())
    {
        return;
    }
    AddDeclaredEntity(m_declarations[static_cast<size_t>(choice)], (m_dragCornerA + m_dragCornerB) * 0.5f);
}

// Copies the first selected block's texture placement into the texcoord boxes, in the order of the
// values array; a box that is missing is skipped.
void CGameEditor::LoadTexCoordFields()
{
    if (m_selectedBlocks.empty())
    {
        return;
    }
    const SEditorBlock& block = *m_selectedBlocks.front();
    // Five values, read as values[i] for each index of m_texCoordBoxes, in the order of the five
    // boxes CreateWidgets makes.
    const float values[5] = {block.texPosX, block.texPosY, block.texScaleX, block.texScaleY, block.texRotation};
    for (size_t i = 0; i < m_texCoordBoxes.size(); ++i)
    {
        if (m_texCoordBoxes[i])
        {
            m_texCoordBoxes[i]->m_caption = FloatToTrimmedWString(values[i]);
        }
    }
}

// Sets m_moved as soon as a nonzero mouse delta is seen; this method only ever sets it, and
// SetMode is where it goes back to 0.
void CGameEditor::NoteMouseMoved()
{
    if (!g_Input)
    {
        return;
    }
    const SIntPoint delta = g_Input->GetMouseDelta();
    if (delta.x != 0 || delta.y != 0)
    {
        m_moved = 1;
    }
}

CVec2 CGameEditor::CursorToWorld() const
{
    return VirtualCursorToWorld(m_editorCamera);
}

// False outside the 540 by 440 rectangle and also over any visible tool window, so the cursor over
// one of those windows does not count as being over the map beneath.
bool CGameEditor::IsCursorInWorkArea() const
{
    const CVec2 cursor = VirtualCursor();
    if (!(cursor.x >= 0.0f && cursor.x <= kWorkAreaRight && cursor.y >= 0.0f && cursor.y <= kWorkAreaBottom))
    {
        return false;
    }
    for (const CGuiWidget* window : {m_texCoordWindow, m_entityWindow, m_blockFlagsWindow, m_entityBlocksWindow})
    {
        if (window && window->m_visible && CRect::FromInt(window->m_rect).Contains(cursor))
        {
            return false;
        }
    }
    return true;
}

// The pick distance is 5 screen pixels turned into world units by the camera's pixel scale, so it
// stays the same on screen at any zoom. The first vertex inside the tolerance box wins, and only
// its index within its own block is returned, not which block it came from.
int32_t CGameEditor::FindVertexAtCursor(const SEditorBlock* only) const
{
    const float tolerance = EditorPixelScale(m_editorCamera) * kVertexPickPixels;
    const CVec2 cursor = CursorToWorld();
    for (const SEditorBlock* block : m_selectedBlocks)
    {
        if (only && block != only)
        {
            continue;
        }
        for (uint32_t i = 0; i < block->vertexCount; ++i)
        {
            if (std::abs(block->vertices[i].x - cursor.x) < tolerance &&
                std::abs(block->vertices[i].y - cursor.y) < tolerance)
            {
                return static_cast<int32_t>(i);
            }
        }
    }
    return -1;
}
