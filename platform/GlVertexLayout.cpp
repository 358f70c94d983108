// The attribute bindings shared by every program, and the vertex array set-up per layout.
#include "platform/GlVertexLayout.h"

#include <epoxy/gl.h>

#include <string>

namespace plat
{
// The stride is 12 position bytes, plus 4 for each colour word, plus 8 per coordinate pair; for
// example 0x242 (position, diffuse, two pairs) gives 12 + 4 + 16 = 32.
uint32_t FvfStride(uint32_t fvf)
{
    if ((fvf & kFvfXyz) == 0)
    {
        return 0;
    }
    const uint32_t pairs = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    if (pairs > kMaxTexturePairs)
    {
        return 0;
    }
    uint32_t stride = 12;
    stride += (fvf & kFvfDiffuse) ? 4 : 0;
    stride += (fvf & kFvfSpecular) ? 4 : 0;
    return stride + 8 * pairs;
}

// Locations bound here take effect only at the next link, so this must run before glLinkProgram.
void BindVertexAttributeNames(uint32_t program)
{
    glBindAttribLocation(program, kAttribPosition, "inPosition");
    glBindAttribLocation(program, kAttribDiffuse, "inDiffuse");
    glBindAttribLocation(program, kAttribSpecular, "inSpecular");
    for (uint32_t i = 0; i < kMaxTexturePairs; ++i)
    {
        const std::string name = "inTex" + std::to_string(i);
        glBindAttribLocation(program, kAttribTex0 + i, name.c_str());
    }
}

// Offsets advance in the same order and sizes that FvfStride adds them, so the last attribute ends
// at baseOffset plus the stride.
void SetVertexAttributes(uint32_t fvf, size_t baseOffset)
{
    const GLsizei stride = static_cast<GLsizei>(FvfStride(fvf));
    size_t offset = baseOffset;
    // With an array buffer bound, the pointer argument is a byte offset into that buffer.
    auto at = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, at(offset));
    offset += 12;
    if (fvf & kFvfDiffuse)
    {
        // A 0xAARRGGBB word is B, G, R, A in memory: GL_BGRA size reads it in that order.
        glEnableVertexAttribArray(kAttribDiffuse);
        glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
        offset += 4;
    }
    else
    {
        // A disabled attribute reads its current generic value, which SetDefaultVertexAttributes
        // sets.
        glDisableVertexAttribArray(kAttribDiffuse);
    }
    if (fvf & kFvfSpecular)
    {
        glEnableVertexAttribArray(kAttribSpecular);
        glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
        offset += 4;
    }
    else
    {
        glDisableVertexAttribArray(kAttribSpecular);
    }
    const uint32_t pairs = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    // All eight slots are visited so that pairs enabled by an earlier, wider layout are disabled.
    for (uint32_t i = 0; i < kMaxTexturePairs; ++i)
    {
        if (i < pairs)
        {
            glEnableVertexAttribArray(kAttribTex0 + i);
            glVertexAttribPointer(kAttribTex0 + i, 2, GL_FLOAT, GL_FALSE, stride, at(offset));
            offset += 8;
        }
        else
        {
            glDisableVertexAttribArray(kAttribTex0 + i);
        }
    }
}

void SetDefaultVertexAttributes()
{
    glVertexAttrib4f(kAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(kAttribSpecular, 0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < kMaxTexturePairs; ++i)
    {
        // The w of 1 matches what a two-component array attribute reads for its missing fourth
        // component.
        glVertexAttrib4f(kAttribTex0 + i, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}
} // namespace plat
