#pragma once
// Reference-counted renderer resources and the descriptors that ask for them. A caller describes
// what it wants; the renderer hands out an existing resource that matches or creates a new one
// (CRenderer::CreateResource) and gives it back with CRenderer::ReleaseResource.

#include "core/render/VertexFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CResourceLoader;
class CRenderStateCache;

/// Resource kinds.
enum EResourceKind : uint32_t
{
    kResourceNone = 0,
    kResourceTexture = 1,
    kResourceFont = 2,
    kResourceVertexBuffer = 3,
    kResourceEffect = 5,
};

/// Resource flags.
enum EResourceFlag : uint32_t
{
    kResourceLoaded = 1,
    kResourceQueuedLoad = 2,
    kResourceQueuedUnload = 4,
    kResourceFailed = 16,
};

/// The header every descriptor starts with. `kind` names the record the descriptor really is
/// (it takes the place of a byte length): a descriptor is only ever read as its own kind.
struct SResourceDesc
{
    uint8_t loadNow = 0;               ///< non-zero: load as soon as the resource is created
    uint8_t background = 0;            ///< non-zero: may load on the loader thread; textures match on it
    CResourceLoader* owner = nullptr;  ///< written by CRenderer::CreateResource
    uint32_t kind = kResourceNone;     ///< which descriptor record this is
    uint32_t keep = 0;                 ///< non-zero: a referenced resource keeps its device object on unload

    virtual ~SResourceDesc() = default;

protected:
    explicit SResourceDesc(uint32_t ownKind) : kind(ownKind) {}
    SResourceDesc(const SResourceDesc&) = default;
    SResourceDesc& operator=(const SResourceDesc&) = default;
};

/// Texture flags.
constexpr uint8_t kTextureRenderTarget = 1;
constexpr uint8_t kTextureBlank = 2;

/// Texture format codes of blank textures and locks.
constexpr uint32_t kTextureFormatX8R8G8B8 = 1;
constexpr uint32_t kTextureFormatA8R8G8B8 = 2;

/// Longest content path, in characters.
constexpr size_t kMaxContentPath = 260;

struct STextureDesc : SResourceDesc
{
    uint8_t textureFlags = 0; ///< kTextureRenderTarget (which implies blank), kTextureBlank
    std::wstring path;        ///< image file, for textures that are not blank
    uint32_t width = 0;       ///< blank textures: size in texels
    uint32_t height = 0;
    uint32_t formatCode = 0;  ///< blank textures: 1 X8R8G8B8, 2 A8R8G8B8, anything else unknown
    uint32_t mipLevels = 0;   ///< blank textures: 0 for a full chain

    STextureDesc() : SResourceDesc(kResourceTexture) {}
    /// The header of an image texture: load now 1, background 1, keep 1.
    void InitHeader()
    {
        loadNow = 1;
        background = 1;
        keep = 1;
    }
};

struct SFontDesc : SResourceDesc
{
    std::wstring imagePath;
    std::wstring metricsPath;
    float scale = 1.0f;

    SFontDesc() : SResourceDesc(kResourceFont) {}
    /// The header of a font: load now 1, background 1, keep 1.
    void InitHeader()
    {
        loadNow = 1;
        background = 1;
        keep = 1;
    }
};

struct SVertexBufferDesc : SResourceDesc
{
    SVertexFormat format;
    uint8_t dynamic = 0;
    uint8_t writeOnly = 0;
    uint32_t vertexCount = 0;

    SVertexBufferDesc() : SResourceDesc(kResourceVertexBuffer) {}
};

struct SEffectDesc : SResourceDesc
{
    std::wstring path;
    uint8_t effectKeep = 0; ///< copied into the header's keep when the resource is created

    SEffectDesc() : SResourceDesc(kResourceEffect) {}
};

class CResource
{
public:
    virtual void AddRef() { ++m_references; }
    /// Loads when not loaded (the flag has no effect).
    virtual void EnsureLoaded(int flag);
    /// Unloads when loaded (the flag has no effect).
    virtual void EnsureUnloaded(int flag);
    virtual uint32_t GetKind() const { return m_kind; }
    virtual bool IsLoaded() const { return (m_flags & kResourceLoaded) != 0; }
    /// Makes the resource the wanted state of the cache: a texture's stage (-1: render target),
    /// a vertex buffer's stream, an effect's technique for a shader level.
    virtual bool Bind(int stage) = 0;
    virtual bool Unbind() = 0;
    virtual ~CResource() = default;
    virtual bool Matches(const SResourceDesc& desc) const;
    virtual void Load() = 0;
    virtual void Unload() = 0;

    /// Drops one reference and answers the new count (does not delete).
    int32_t Release() { return --m_references; }
    bool HasNoReferences() const { return m_references == 0; }
    bool HasFailed() const { return (m_flags & kResourceFailed) != 0; }
    int32_t GetReferences() const { return m_references; }
    uint32_t GetFlags() const { return m_flags; }
    const SResourceDesc& GetDesc() const { return *m_desc; }

    uint32_t m_flags = 0;
    int32_t m_references = 0;
    uint32_t m_kind = kResourceNone;

protected:
    CResource(uint32_t kind, const SResourceDesc* ownDesc) : m_kind(kind), m_desc(ownDesc) {}
    /// Loads at once when the descriptor asks for it (the last step of every construction).
    void LoadIfAsked();
    /// Waits while the loader holds the resource and unloads it (each destructor calls it).
    void PrepareDestroy();
    CResourceLoader* Owner() const { return m_desc->owner; }
    CRenderStateCache* StateCache() const;

private:
    const SResourceDesc* m_desc = nullptr; ///< the derived class's own copy
};

/// A new resource of the descriptor's kind, or null for a kind without a class (4 included) or a
/// descriptor of another kind.
std::unique_ptr<CResource> CreateResourceByKind(uint32_t kind, const SResourceDesc& desc);
