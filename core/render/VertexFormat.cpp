// Vertex-format conversions.
#include "core/render/VertexFormat.h"

uint32_t VertexFormatToFVF(SVertexFormat format)
{
    if ((format.bits & kVertexPosition) == 0)
    {
        return 0;
    }
    uint32_t fvf = 0x002;
    fvf |= (format.bits & kVertexDiffuse) ? 0x040u : 0u;
    fvf |= (format.bits & kVertexSpecular) ? 0x080u : 0u;
    // Bits 4-7 hold the pair count, moved up to bits 8 and above; format 0x13 gives 0x002 | 0x040
    // | 0x100 = 0x142.
    return fvf | (static_cast<uint32_t>(format.bits >> 4) << 8);
}

uint32_t VertexFormatSize(SVertexFormat format)
{
    if ((format.bits & kVertexPosition) == 0)
    {
        return 0;
    }
    uint32_t size = 12;
    size += (format.bits & kVertexDiffuse) ? 4u : 0u;
    size += (format.bits & kVertexSpecular) ? 4u : 0u;
    // Format 0x13: 12 + 4 + 8 = 24 bytes, the size of SColourTexturedVertex.
    return size + 8u * static_cast<uint32_t>(format.bits >> 4);
}
