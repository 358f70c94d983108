#pragma once
// PNG images in and out: decoding to 8-bit BGRA (what the textures take) and writing BGRA pixels
// as PNG files (the content generators). Corrupt input never crashes: it answers false.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat
{
/// An 8-bit image, rows top first, tightly packed, bytes B, G, R, A per pixel (0xAARRGGBB words
/// on a little-endian machine).
struct PngImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

/// Largest width or height accepted when decoding, in pixels.
constexpr uint32_t kPngMaxSide = 16384;

/// Decodes a PNG file held in memory. Palette, grey, 16-bit channels and transparency chunks are
/// expanded to 8-bit BGRA; images without alpha get alpha 255. Answers false, with a reason in
/// `error` when given, for data that is not a complete PNG or is larger than kPngMaxSide.
bool DecodePng(const void* data, size_t size, PngImage& out, std::string* error = nullptr);

/// Bytes at the start of a PNG file that hold its size (signature and IHDR chunk).
constexpr size_t kPngHeaderBytes = 24;

/// The image size from the first kPngHeaderBytes of a PNG file, without decoding it. False when the
/// bytes are not a PNG signature followed by an IHDR chunk, or a side is 0 or above kPngMaxSide.
bool ReadPngSize(const void* data, size_t size, uint32_t& width, uint32_t& height);

/// Encodes BGRA pixels (rows top first, tightly packed) as an 8-bit RGBA PNG in memory.
bool EncodePng(uint32_t width, uint32_t height, const uint8_t* bgra, std::vector<uint8_t>& out,
               std::string* error = nullptr);

/// Writes BGRA pixels as a PNG file at a UTF-8 path: "<path>.tmp" first (made new, as
/// plat::CreateNewFile does), then renamed over the old file, so a failed write never leaves a half
/// file behind.
bool WritePngFile(const std::string& path, uint32_t width, uint32_t height, const uint8_t* bgra,
                  std::string* error = nullptr);
} // namespace plat
