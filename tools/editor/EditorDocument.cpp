// The editor document's own operations: items, selection, kept textures and declarations.
#include "tools/editor/EditorDocument.h"

#include "core/app/Log.h"
#include "core/render/Renderer.h"
#include "platform/StringUtil.h"
#include "tools/editor/EditorFiles.h"
#include "tools/editor/LightData.h"

#include <algorithm>

#include <cmath>

namespace
{
// Corners closer than this make no block.
constexpr float kMinRectangleDiagonal = 2.0f;

// The owning pointer of the item in a block or entity list, or the list's end.
template <typename List, typename T> auto FindOwned(List& list, const T* item)
{
    return std::find_if(list.begin(), list.end(), [item](const auto& owned) { return owned.get() == item; });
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

bool CEditorDocument::AddRectangleBlock(const CVec2& cornerA, const CVec2& cornerB, const std::wstring& material,
                                        float textureScale)
{
    if ((cornerB - cornerA).Length() < kMinRectangleDiagonal)
    {
        return false;
    }
    if (!IsMapSourceToken(material))
    {
        // A map source reads the material as one token: such a path would not read back.
        LogPrintf("EDITOR: material path '%ls' is empty or holds a space or a quote, no block added\n",
                  material.c_str());
        return false;
    }
    auto block = std::make_unique<SEditorBlock>();
    const float x1 = std::min(cornerA.x, cornerB.x);
    const float x2 = std::max(cornerA.x, cornerB.x);
    const float y1 = std::min(cornerA.y, cornerB.y);
    const float y2 = std::max(cornerA.y, cornerB.y);
    block->vertexCount = 4;
    block->vertices[0] = {x1, y1};
    block->vertices[1] = {x2, y1};
    block->vertices[2] = {x2, y2};
    block->vertices[3] = {x1, y2};
    const float scale = SanitiseTextureScale(textureScale);
    block->texScaleX = scale;
    block->texScaleY = scale;
    block->material = material;
    block->LoadMaterial(m_textureCache);
    KeepTexture(block->textures.texture1);
    KeepTexture(block->textures.texture2);
    m_blocks.push_back(std::move(block));
    PushUndo();
    return true;
}

void CEditorDocument::AddDeclaredEntity(const SEntityDecl& decl, const CVec2& position)
{
    auto entity = std::make_unique<SEditorEntity>();
    entity->type.assign(decl.Name());
    entity->decl = &decl;
    for (const SEntityDeclProp& prop : decl.properties)
    {
        entity->params[prop.name] = prop.defaultValue;
    }
    entity->SetPosition(position);
    m_entities.push_back(std::move(entity));
    PushUndo();
}

bool CEditorDocument::IsBlockAttached(const SEditorBlock* block) const
{
    return AttachedBlockSet(m_entities).contains(block);
}

int32_t CEditorDocument::IndexOfBlock(const SEditorBlock* block) const
{
    const auto found = FindOwned(m_blocks, block);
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
