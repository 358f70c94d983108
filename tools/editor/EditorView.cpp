// The editor's view of its document: the cursor through the editor camera, the work area, the items a
// drag adds, and the texture fields that show the selection.
#include "core/app/FloatText.h"
#include "core/gui/GuiWidget.h"
#include "core/input/Input.h"
#include "platform/Dialogs.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <cmath>

namespace
{
// The work area of the virtual screen: left of the tool column, above the bottom strip.
constexpr float kWorkAreaRight = 540.0f;
constexpr float kWorkAreaBottom = 440.0f;
// Vertex pick distance in screen pixels.
constexpr float kVertexPickPixels = 5.0f;

CVec2 VirtualCursor()
{
    return g_Input ? g_Input->GetVirtualCursor() : CVec2();
}
} // namespace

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

void CGameEditor::LoadTexCoordFields()
{
    if (m_selectedBlocks.empty())
    {
        return;
    }
    const SEditorBlock& block = *m_selectedBlocks.front();
    const float values[5] = {block.texPosX, block.texPosY, block.texScaleX, block.texScaleY, block.texRotation};
    for (size_t i = 0; i < m_texCoordBoxes.size(); ++i)
    {
        if (m_texCoordBoxes[i])
        {
            m_texCoordBoxes[i]->m_caption = FloatToTrimmedWString(values[i]);
        }
    }
}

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
