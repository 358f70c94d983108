#pragma once
// Shared writer of the images' headerless diagnostic dumps.

#include <cstdint>

namespace image_dump
{
enum class Channels
{
    Rgb,
    Alpha
};

/// Writes the pixels (0xAARRGGBB) row by row to the file at an 8-bit path, opened "wb": three bytes
/// red, green, blue or one alpha byte each. Nothing is written when the file cannot be opened.
void Write(const char* path, const uint32_t* pixels, int32_t width, int32_t height, Channels channels);
} // namespace image_dump
