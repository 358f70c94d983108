#pragma once
// The vertex-format byte that draws and vertex buffers carry.

#include <cstdint>

/// Vertex format bits: bit 0 position (three floats, required), bit 1 diffuse colour (0xAARRGGBB),
/// bit 2 specular colour, bits 4-7 the number of texture-coordinate pairs. The vertex holds them in
/// that order. Formats in use: 0x03, 0x11, 0x13, 0x17, 0x21.
struct SVertexFormat
{
    uint8_t bits = 0;

    constexpr SVertexFormat() = default;
    constexpr SVertexFormat(uint8_t value) : bits(value) {}
    constexpr operator uint8_t() const { return bits; }
};

constexpr uint8_t kVertexPosition = 0x01;
constexpr uint8_t kVertexDiffuse = 0x02;
constexpr uint8_t kVertexSpecular = 0x04;

/// The layout code of the vertex format (position 0x2, diffuse 0x40, specular 0x80, pairs << 8);
/// 0 for a format without position.
uint32_t VertexFormatToFVF(SVertexFormat format);

/// Bytes per vertex: 12 + 4 (diffuse) + 4 (specular) + 8 per pair; 0 for a format without position.
uint32_t VertexFormatSize(SVertexFormat format);
