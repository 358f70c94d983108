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
    // Compares each owning pointer's raw value with item, so a null or foreign pointer finds
    // nothing and yields end.
    return std::find_if(list.begin(), list.end(), [item](const auto& owned) { return owned.get() == item; });
}
} // namespace

std::wstring ListForMessage(const std::vector<std::wstring>& lines)
{
    constexpr size_t kMaxShown = 12;
    std::wstring text;
    for (size_t i = 0; i < lines.size() && i < kMaxShown; ++i)
    {
        text += lines[i] + L"\n";
    }
    // With 15 lines the text holds the first 12, each ending in a newline, then "and 3 more ...";
    // no lines give an empty string.
    if (lines.size() > kMaxShown)
    {
        text += L"and " + std::to_wstring(lines.size() - kMaxShown) + L" more (last_run.log lists them all)\n";
    }
    return text;
}

CEditorDocument::CEditorDocument()
{
    MarkSaved();
}

CEditorDocument::~CEditorDocument()
{
    // Inside the destructor the virtual On... calls reach only this class's empty versions,
    // because the derived part is already gone.
    ClearDocument();
    ReleaseDeclarationIcons(m_declarations);
    ReleaseKeptTextures();
}

void CEditorDocument::ClearDocument()
{
    // The views are told before the lists empty, so they can still look at the items they drop.
    OnDocumentCleared();
    m_variables.clear();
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
        // The block is detached from every entity before it is freed, so no attached-block list
        // keeps a dangling pointer; std::erase removes every copy.
        std::erase(entity->attachedBlocks, block);
    }
    OnBlockFreed(block);
    m_blocks.erase(found);
}

void CEditorDocument::DeleteEntity(SEditorEntity* entity)
{
    const auto found = FindOwned(m_entities, entity);
    if (found == m_entities.end())
    {
        return;
    }
    OnEntityFreed(entity);
    m_entities.erase(found);
}

void CEditorDocument::MoveBlockInOrder(SEditorBlock* block, bool later)
{
    const auto found = FindOwned(m_blocks, block);
    if (found == m_blocks.end())
    {
        return;
    }
    // With blocks [A, B, C], moving B later gives [A, C, B], and moving C later changes nothing.
    if (later && found + 1 != m_blocks.end())
    {
        std::iter_swap(found, found + 1);
    }
    else if (!later && found != m_blocks.begin())
    {
        std::iter_swap(found, found - 1);
    }
}

void CEditorDocument::MoveBlocksInOrder(const std::vector<SEditorBlock*>& group, bool later)
{
    auto inGroup = [&group](const std::unique_ptr<SEditorBlock>& block)
    { return std::find(group.begin(), group.end(), block.get()) != group.end(); };
    // From the end the group moves towards: a block of the group only ever swaps with one outside it,
    // so a run of neighbours moves as a whole instead of swapping among itself.
    const size_t count = m_blocks.size();
    // With blocks [A, B, C, D], group {B, C} and later set: k = 1 swaps C with D, giving [A, B, D,
    // C]; k = 2 swaps B with D, giving [A, D, B, C]; k = 3 finds A outside the group. B and C have
    // moved one place together.
    for (size_t k = 1; k < count; ++k)
    {
        const size_t from = later ? count - 1 - k : k;
        const size_t to = later ? from + 1 : from - 1;
        if (inGroup(m_blocks[from]) && !inGroup(m_blocks[to]))
        {
            std::swap(m_blocks[from], m_blocks[to]);
        }
    }
}

bool CEditorDocument::AddRectangleBlock(const CVec2& cornerA, const CVec2& cornerB, const std::wstring& material,
                                        float textureScale)
{
    // Corners (0, 0) and (1, 1) are about 1.41 apart, so they make no block.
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
    // Min and max give the same block for either pair of opposite corners in either order, and the
    // vertex order gives IsPhysicsPolygonValid's area sum a positive value.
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
    // KeepTexture skips null, so without a renderer nothing is kept; with one, the kept reference
    // holds each texture even after this block is freed.
    block->LoadMaterial(m_textureCache);
    KeepTexture(block->textures.texture1);
    KeepTexture(block->textures.texture2);
    m_blocks.push_back(std::move(block));
    // The step is recorded after the block joins the list, so the undo step contains it.
    PushUndo();
    return true;
}

void CEditorDocument::AddDeclaredEntity(const SEntityDecl& decl, const CVec2& position)
{
    auto entity = std::make_unique<SEditorEntity>();
    entity->type.assign(decl.Name());
    // This points into the declaration vector and stays valid only while that vector is not
    // refilled; LoadDeclarations handles a refill by re-pointing every entity.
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

void CEditorDocument::KeepTexture(CResource* resource)
{
    // A null resource or one already kept adds nothing, so this class holds at most one reference
    // per resource.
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
    // The icons go first, while the old entries still exist to release them from.
    ReleaseDeclarationIcons(declarations);
    declarations.clear();
    bool loaded = false;
    if (const auto text = ReadEditorFile(NarrowToWide(kDeclarationListPath), kMaxMapSourceBytes))
    {
        std::string error;
        // A parse failure logs the parser's error; an unreadable file leaves loaded false without
        // a log line here.
        loaded = ParseDeclarations(*text, declarations, error);
        if (!loaded)
        {
            LogPrintf("EDITOR: %s %s, declarations not loaded\n", kDeclarationListPath, error.c_str());
        }
    }
    // Only the document's own list re-types entities; any other vector passed in leaves them
    // alone.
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
                              // The views are told before erase_if destroys the entity's owning
                              // pointer.
                              OnEntityFreed(entity.get());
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
    // The answer depends only on reading the file; what the parse makes of the text does not
    // change it.
    ParseLightData(*text);
    return true;
}
