// The resource base class and the factory by kind.
#include "core/render/Resource.h"

#include "core/render/FontResource.h"
#include "core/render/ResourceLoader.h"
#include "core/render/ShaderResource.h"
#include "core/render/TextureResource.h"
#include "core/render/VertexBufferResource.h"

#include <chrono>
#include <thread>

// The flag is ignored, and Load is called only when the resource is not yet loaded.
void CResource::EnsureLoaded(int)
{
    if (!IsLoaded())
    {
        Load();
    }
}

void CResource::EnsureUnloaded(int)
{
    if (IsLoaded())
    {
        Unload();
    }
}

// The base class never matches, so only resources whose class overrides this can be found for a
// descriptor.
bool CResource::Matches(const SResourceDesc&) const
{
    return false;
}

void CResource::LoadIfAsked()
{
    if (m_desc->loadNow && !IsLoaded())
    {
        Load();
    }
}

void CResource::PrepareDestroy()
{
    // While the loader still holds the resource queued, this wakes the loader every 10 ms until
    // the flag clears. Without an owner there is nothing to wait for.
    while ((m_flags & kResourceQueuedLoad) && Owner())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Owner()->Wake();
    }
    if (IsLoaded())
    {
        Unload();
    }
}

CRenderStateCache* CResource::StateCache() const
{
    return Owner() ? Owner()->GetStateCache() : nullptr;
}

std::unique_ptr<CResource> CreateResourceByKind(uint32_t kind, const SResourceDesc& desc)
{
    // The kind must equal the descriptor's own kind, which is what makes the static_cast to the
    // derived descriptor valid.
    if (desc.kind != kind)
    {
        return nullptr;
    }
    switch (kind)
    {
    case kResourceTexture:
        return std::make_unique<CTextureResource>(static_cast<const STextureDesc&>(desc));
    case kResourceFont:
        return std::make_unique<CFontResource>(static_cast<const SFontDesc&>(desc));
    case kResourceVertexBuffer:
        return std::make_unique<CVertexBufferResource>(static_cast<const SVertexBufferDesc&>(desc));
    case kResourceEffect:
        return std::make_unique<CShaderResource>(static_cast<const SEffectDesc&>(desc));
    // Kind 4 and any unknown kind give null.
    default:
        return nullptr;
    }
}
