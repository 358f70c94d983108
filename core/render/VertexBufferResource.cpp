// Vertex buffers: static ones keep their GL buffer across an unload while referenced.
#include "core/render/VertexBufferResource.h"

#include "core/app/Log.h"
#include "core/render/RenderStateCache.h"
#include "core/render/ResourceLoader.h"
#include "platform/GlDevice.h"

namespace
{
// Upper bound on one buffer: 64 << 20 = 67,108,864 bytes.
constexpr uint64_t kMaxVertexBufferBytes = 64ull << 20;
}

CVertexBufferResource::CVertexBufferResource(const SVertexBufferDesc& desc)
    : CResource(kResourceVertexBuffer, &m_desc), m_desc(desc)
{
    // Static buffers get keep set, so an Unload while referenced leaves the GL buffer and its CPU
    // copy in place.
    m_desc.keep = m_desc.dynamic == 0 ? 1 : 0;
    // A vertex size of 0 makes Load fail.
    m_vertexSize = VertexFormatSize(m_desc.format);
    LoadIfAsked();
}

CVertexBufferResource::~CVertexBufferResource()
{
    PrepareDestroy();
    DestroyObjects();
}

void CVertexBufferResource::Load()
{
    // A buffer kept across Unload still has its GL buffer and its copy, so loading again only sets
    // the flag.
    if (m_buffer.IsValid())
    {
        m_flags |= kResourceLoaded;
        return;
    }
    const uint8_t format = m_desc.format;
    if ((format & kVertexPosition) == 0 || m_vertexSize == 0)
    {
        m_flags |= kResourceFailed;
        // Logs the position bit, the value of the upper four format bits and the 2 and 4 bits of
        // the format.
        LogPrintf("RM: VB(VFErr): P:%d TC:%d C1:%d C2:%d\n", format & 1, format >> 4, format & 2, format & 4);
        return;
    }
    // The product is taken in 64 bits: 3,000,000 vertices of 32 bytes give 96,000,000 bytes, above
    // the cap, so Load fails.
    const uint64_t bytes = static_cast<uint64_t>(m_desc.vertexCount) * m_vertexSize;
    if (bytes == 0 || bytes > kMaxVertexBufferBytes || !StateCache() || !m_buffer.Create(bytes, m_desc.dynamic != 0))
    {
        m_flags |= kResourceFailed;
        LogPrintf("RM: VB (ParamErr): DYN:%d, WRO:%d, SIZE:%d\n", m_desc.dynamic, m_desc.writeOnly,
                  static_cast<int>(m_desc.vertexCount));
        return;
    }
    // The zero-filled CPU copy is the memory Lock hands out; Unlock sends all of it.
    m_copy.assign(static_cast<size_t>(bytes), 0);
    m_fvf = VertexFormatToFVF(m_desc.format);
    m_flags |= kResourceLoaded;
}

void CVertexBufferResource::DestroyObjects()
{
    if (!m_buffer.IsValid())
    {
        return;
    }
    if (CRenderStateCache* cache = StateCache())
    {
        // The cache drops its pointer to the buffer, and the flush sends queued draws that still
        // read it before it is destroyed.
        cache->ForgetVertexBuffer(&m_buffer);
        cache->GetDevice()->Flush();
    }
    m_buffer.Destroy();
    m_copy.clear();
    m_copy.shrink_to_fit();
    // With m_locked cleared, an Unlock after destruction returns false.
    m_locked = false;
}

void CVertexBufferResource::Unload()
{
    // Only a referenced buffer with keep set survives; dynamic buffers are always destroyed.
    if (m_references > 0 && m_desc.keep)
    {
        m_flags &= ~kResourceLoaded;
        return;
    }
    DestroyObjects();
    m_flags &= ~kResourceLoaded;
}

// The stage argument is not used; there is one stream source.
bool CVertexBufferResource::Bind(int)
{
    CRenderStateCache* cache = StateCache();
    if (!IsLoaded() || !cache)
    {
        return false;
    }
    cache->m_wantedVertexBuffer = &m_buffer;
    cache->m_vertexStride = m_vertexSize;
    cache->m_vertexBufferFormat = m_fvf;
    // Clearing the applied buffer makes the next stream draw set the source again even when this
    // buffer was already applied, picking up the new stride and layout.
    cache->m_appliedVertexBuffer = nullptr; // the next stream draw sets the stream source again
    return true;
}

bool CVertexBufferResource::Unbind()
{
    CRenderStateCache* cache = StateCache();
    if (!cache || cache->m_wantedVertexBuffer != &m_buffer)
    {
        return false;
    }
    cache->m_wantedVertexBuffer = nullptr;
    return true;
}

bool CVertexBufferResource::Lock(void** data, bool discard)
{
    // A discarding lock is allowed only on a dynamic buffer; the discard flag changes nothing else
    // here, and the copy keeps its earlier contents.
    if (!data || !IsLoaded() || (discard && m_desc.dynamic == 0))
    {
        return false;
    }
    CRenderStateCache* cache = StateCache();
    if (cache && cache->m_appliedVertexBuffer == &m_buffer)
    {
        cache->m_appliedVertexBuffer = nullptr;
    }
    // Every lock gives the start of the whole copy; there is no partial range.
    m_locked = true;
    *data = m_copy.data();
    return true;
}

bool CVertexBufferResource::Unlock()
{
    // Unlock works only after a successful Lock.
    if (!m_locked || !IsLoaded())
    {
        return false;
    }
    // Draws still waiting in the device read the old vertices: send them first.
    StateCache()->GetDevice()->Flush();
    // The whole copy is uploaded from offset 0, whatever part was written.
    m_buffer.Upload(0, m_copy.size(), m_copy.data());
    m_locked = false;
    return true;
}
