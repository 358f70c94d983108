#pragma once
// The vertices of the formats drawn from memory (DrawPrimitiveUP, dynamic buffers), laid out as the
// format bits say (core/render/VertexFormat.h). Trivial types: a draw fills every field it uses.

#include <cstdint>

/// Format 0x03: position (pixels) and diffuse colour (0xAARRGGBB).
struct SColourVertex
{
    float x, y, z;
    uint32_t colour;
};

/// Format 0x11: position and one texture-coordinate pair.
struct STexturedVertex
{
    float x, y, z;
    float u, v;
};

/// Format 0x13: position, diffuse colour (0xAARRGGBB) and one texture-coordinate pair.
struct SColourTexturedVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

static_assert(sizeof(SColourVertex) == 16 && sizeof(STexturedVertex) == 20 && sizeof(SColourTexturedVertex) == 24,
              "vertices are as large as their formats say");
