#pragma once
// Vertex layouts the GL layer understands, named by the classic flexible-vertex-format bits:
// position (three floats), diffuse colour (0xAARRGGBB word), specular colour, then up to eight
// pairs of texture coordinates. Every program binds the same attribute locations, so one vertex
// array layout serves the fixed-function programs and the effects alike.

#include <cstddef>
#include <cstdint>

namespace plat
{
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfSpecular = 0x080;
constexpr uint32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfTexCountMask = 0xF00;
constexpr uint32_t kMaxTexturePairs = 8;

/// Attribute locations of every program ("inPosition", "inDiffuse", "inSpecular", "inTex0".."inTex7").
enum EVertexAttribute : uint32_t
{
    kAttribPosition = 0,
    kAttribDiffuse = 1,
    kAttribSpecular = 2,
    kAttribTex0 = 3,
};

/// Bytes per vertex of a layout; 0 when it has no position or names more than eight pairs.
uint32_t FvfStride(uint32_t fvf);

/// Binds the attribute names above to their locations (before linking a program).
void BindVertexAttributeNames(uint32_t program);

/// Points the attributes of the bound vertex array at the bound array buffer for the layout,
/// starting at `baseOffset` bytes; attributes the layout lacks are disabled.
void SetVertexAttributes(uint32_t fvf, size_t baseOffset);

/// Values read for attributes a layout lacks: opaque white diffuse, black specular, (0, 0) pairs.
void SetDefaultVertexAttributes();
} // namespace plat
