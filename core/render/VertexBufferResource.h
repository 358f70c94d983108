#pragma once
// Vertex-buffer resources: a GL buffer with a CPU copy that callers write between Lock and Unlock.

#include "core/render/Resource.h"
#include "platform/GlObjects.h"

#include <vector>

class CVertexBufferResource : public CResource
{
public:
    explicit CVertexBufferResource(const SVertexBufferDesc& desc);
    ~CVertexBufferResource() override;

    /// Makes this buffer the wanted stream source (its stride and layout); false when not loaded.
    bool Bind(int stage) override;
    bool Unbind() override;
    void Load() override;
    void Unload() override;

    /// Write access to the whole buffer (vertex count x vertex size bytes). False when not loaded,
    /// and for a discarding lock of a static buffer. Flags the stream source to be set again when
    /// this buffer is the applied one.
    bool Lock(void** data, bool discard);
    /// Uploads what was written since Lock.
    bool Unlock();

    uint32_t GetVertexSize() const { return m_vertexSize; }
    uint32_t GetFvf() const { return m_fvf; }
    const SVertexBufferDesc& GetVertexBufferDesc() const { return m_desc; }
    const plat::GlVertexBuffer* GetBuffer() const { return m_buffer.IsValid() ? &m_buffer : nullptr; }

private:
    void DestroyObjects();

    SVertexBufferDesc m_desc;
    uint32_t m_vertexSize = 0;
    uint32_t m_fvf = 0;
    plat::GlVertexBuffer m_buffer;
    std::vector<uint8_t> m_copy;
    bool m_locked = false;
};
