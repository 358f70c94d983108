// The editor document's own operations: items, selection, kept textures, cursor and declarations.
#include "tools/editor/EditorDocument.h"

#include "core/app/FloatText.h"
#include "core/app/Log.h"
#include "core/gui/GuiWidget.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "platform/Dialogs.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/EditorFiles.h"
#include "tools/editor/EditorInput.h"
#include "tools/editor/LightData.h"

#include <algorithm>

#include <cmath>
#include <cstring>

namespace
{
// The work area of the virtual screen: left of the tool column, above the bottom strip.
constexpr float kWorkAreaRight = 540.0f;
constexpr float kWorkAreaBottom = 440.0f;
// Corners closer than this make no block.
constexpr float kMinRectangleDiagonal = 2.0f;
// Vertex pick distance in screen pixels.
constexpr float kVertexPickPixels = 5.0f;

CVec2 VirtualCursor()
{
    return g_Input ? g_Input->GetVirtualCursor() : CVec2();
}

template <typename T> auto FindOwned(std::vector<std::unique_ptr<T>>& list, const T* item)
{
    return std::find_if(list.begin(), list.end(),
                        [item](const std::unique_ptr<T>& owned) { return owned.get() == item; });
}
} // namespace

CEditorDocument::CEditorDocument() = default;

CEditorDocument::~CEditorDocument()
{
    ClearDocument();
    ReleaseDeclarationIcons(m_declarations);
    ReleaseKeptTextures();
}

void CEditorDocument::ClearSelection()
{
    m_hoveredBlock = nullptr;
    m_selectedBlocks.clear();
    m_hoveredVertex = -1;
    m_selectedVertices.clear();
    m_hoveredEntity = nullptr;
    m_selectedEntity = nullptr;
}

void CEditorDocument::ClearDocument()
{
    m_variables.clear();
    ClearSelection();
    m_blocks.clear();
    m_entities.clear();
}

void CEditorDocument::DeleteBlock(SEditorBlock* block)
{
    const auto found = FindOwned(m_blocks, block);
    if (found == m_blocks.end())
    {
        return;
    }
    for (const auto& entity : m_entities)
    {
        std::erase(entity->attachedBlocks, block);
    }
    std::erase(m_selectedBlocks, block);
    if (m_hoveredBlock == block)
    {
        m_hoveredBlock = nullptr;
    }
    m_blocks.erase(found);
}

void CEditorDocument::DeleteEntity(SEditorEntity* entity)
{
    const auto found = FindOwned(m_entities, entity);
    if (found == m_entities.end())
    {
        return;
    }
    if (m_hoveredEntity == entity)
    {
        m_hoveredEntity = nullptr;
    }
    if (m_selectedEntity == entity)
    {
        m_selectedEntity = nullptr;
    }
    m_entities.erase(found);
}

void CEditorDocument::MoveBlockInOrder(SEditorBlock* block, bool later)
{
    const auto found = FindOwned(m_blocks, block);
    if (found == m_blocks.end())
    {
        return;
    }
    if (later && found + 1 != m_blocks.end())
    {
        std::iter_swap(found, found + 1);
    }
    else if (!later && found != m_blocks.begin())
    {
        std::iter_swap(found, found - 1);
    }
}

void CEditorDocument::AddRectangleBlock()
{
    if ((!m_textureButton || m_textureButton->m_caption == kNoTextureCaption) && !ChooseTexture())
    {
        return;
    }
    const std::wstring material = m_textureButton ? m_textureButton->m_caption : std::wstring();
    if ((m_dragCornerB - m_dragCornerA).Length() < kMinRectangleDiagonal)
    {
        return;
    }
    if (!IsMapSourceToken(material))
    {
        // A map source reads the material as one token: such a path would not read back.
        LogPrintf("EDITOR: material path '%ls' is empty or holds a space or a quote, no block added\n",
                  material.c_str());
        return;
    }
    auto block = std::make_unique<SEditorBlock>();
    const float x1 = std::min(m_dragCornerA.x, m_dragCornerB.x);
    const float x2 = std::max(m_dragCornerA.x, m_dragCornerB.x);
    const float y1 = std::min(m_dragCornerA.y, m_dragCornerB.y);
    const float y2 = std::max(m_dragCornerA.y, m_dragCornerB.y);
    block->vertexCount = 4;
    block->vertices[0] = {x1, y1};
    block->vertices[1] = {x2, y1};
    block->vertices[2] = {x2, y2};
    block->vertices[3] = {x1, y2};
    const std::wstring scaleText = m_textureScaleBox ? m_textureScaleBox->m_caption : L"0.25";
    const float scale = SanitiseTextureScale(static_cast<float>(ParseDouble(scaleText)));
    block->texScaleX = scale;
    block->texScaleY = scale;
    block->material = material;
    block->LoadMaterial(m_textureCache);
    KeepTexture(block->textures.texture1);
    KeepTexture(block->textures.texture2);
    m_blocks.push_back(std::move(block));
    PushUndo();
}

void CEditorDocument::AddEntityFromMenu()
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
    const SEntityDecl& decl = m_declarations[static_cast<size_t>(choice)];
    auto entity = std::make_unique<SEditorEntity>();
    entity->type.assign(decl.Name());
    entity->decl = &decl;
    for (const SEntityDeclProp& prop : decl.properties)
    {
        entity->params[prop.name] = prop.defaultValue;
    }
    entity->SetPosition((m_dragCornerA + m_dragCornerB) * 0.5f);
    m_entities.push_back(std::move(entity));
    PushUndo();
}

bool CEditorDocument::IsBlockAttached(const SEditorBlock* block) const
{
    return AttachedBlockSet(m_entities).contains(block);
}

int32_t CEditorDocument::IndexOfBlock(const SEditorBlock* block) const
{
    const auto found =
        std::find_if(m_blocks.begin(), m_blocks.end(),
                     [block](const std::unique_ptr<SEditorBlock>& owned) { return owned.get() == block; });
    return block && found != m_blocks.end() ? static_cast<int32_t>(found - m_blocks.begin()) : -1;
}

bool CEditorDocument::IsBlockSelected(const SEditorBlock* block) const
{
    return std::find(m_selectedBlocks.begin(), m_selectedBlocks.end(), block) != m_selectedBlocks.end();
}

bool CEditorDocument::IsVertexSelected(int32_t index) const
{
    return IndexOfSelectedVertex(index) >= 0;
}

int32_t CEditorDocument::IndexOfSelectedVertex(int32_t index) const
{
    const auto found = std::find(m_selectedVertices.begin(), m_selectedVertices.end(), index);
    return found == m_selectedVertices.end() ? -1 : static_cast<int32_t>(found - m_selectedVertices.begin());
}

bool CEditorDocument::AreSelectedVerticesAdjacent() const
{
    if (m_selectedVertices.size() != 2 || m_selectedBlocks.empty())
    {
        return false;
    }
    const int32_t distance = std::abs(m_selectedVertices[0] - m_selectedVertices[1]);
    return distance == 1 || distance == static_cast<int32_t>(m_selectedBlocks.front()->vertexCount) - 1;
}

void CEditorDocument::UpdateSelectionVertexBounds()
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

void CEditorDocument::LoadTexCoordFields()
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

void CEditorDocument::KeepTexture(CResource* resource)
{
    if (!resource || std::find(m_keptTextures.begin(), m_keptTextures.end(), resource) != m_keptTextures.end())
    {
        return;
    }
    resource->AddRef();
    m_keptTextures.push_back(resource);
}

void CEditorDocument::KeepBlockTextures()
{
    for (const auto& block : m_blocks)
    {
        KeepTexture(block->textures.texture1);
        KeepTexture(block->textures.texture2);
    }
}

void CEditorDocument::ReleaseKeptTextures()
{
    for (CResource*& resource : m_keptTextures)
    {
        if (g_Renderer)
        {
            g_Renderer->ReleaseResource(resource);
        }
    }
    m_keptTextures.clear();
}

void CEditorDocument::NoteMouseMoved()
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

CVec2 CEditorDocument::CursorToWorld() const
{
    return VirtualCursorToWorld(m_editorCamera);
}

bool CEditorDocument::IsCursorInWorkArea() const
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

int32_t CEditorDocument::FindVertexAtCursor(const SEditorBlock* only) const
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

bool CEditorDocument::LoadDeclarations(std::vector<SEntityDecl>& declarations)
{
    ReleaseDeclarationIcons(declarations);
    declarations.clear();
    bool loaded = false;
    if (const auto text = ReadEditorFile(NarrowToWide(kDeclarationListPath), kMaxMapSourceBytes))
    {
        std::string error;
        loaded = ParseDeclarations(*text, declarations, error);
        if (!loaded)
        {
            LogPrintf("EDITOR: %s %s, declarations not loaded\n", kDeclarationListPath, error.c_str());
        }
    }
    if (&declarations == &m_declarations)
    {
        // Entities point at their declaration: point them at the new list, and let go of those whose
        // type is no longer declared.
        std::erase_if(m_entities,
                      [this](const std::unique_ptr<SEditorEntity>& entity)
                      {
                          entity->decl = FindDeclaration(m_declarations, entity->type);
                          if (!entity->decl)
                          {
                              LogPrintf("EDITOR: Skipping entity - type doesn't exist: %s\n", entity->type.c_str());
                              if (m_hoveredEntity == entity.get())
                              {
                                  m_hoveredEntity = nullptr;
                              }
                              if (m_selectedEntity == entity.get())
                              {
                                  m_selectedEntity = nullptr;
                              }
                          }
                          return !entity->decl;
                      });
    }
    LoadDeclarationIcons(declarations);
    return loaded;
}

bool CEditorDocument::LoadLightData()
{
    const auto text = ReadEditorFile(NarrowToWide(kLightDataPath), kMaxMapSourceBytes);
    if (!text)
    {
        return false;
    }
    ParseLightData(*text);
    return true;
}

bool CEditorDocument::ChooseTexture()
{
    return false;
}
