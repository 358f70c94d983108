#pragma once
// Shared writer of the images' headerless diagnostic dumps, and the file every diagnostic dump writes.

#include <cstdint>
#include <cstdio>

/// Makes the dump file at an 8-bit path new for writing: what stands there (the last dump, a link, a
/// pipe) is removed unopened, so that a dump never writes where a link points nor waits for a pipe's
/// reader. Null when nothing can be made (a folder there).
std::FILE* CreateDumpFile(const char* path);

namespace image_dump
{
enum class Channels
{
    Rgb,
    Alpha
};

/// Writes the pixels (0xAARRGGBB) row by row to the file at an 8-bit path, made by CreateDumpFile:
/// three bytes red, green, blue or one alpha byte each. Nothing is written when the file cannot be made.
void Write(const char* path, const uint32_t* pixels, int32_t width, int32_t height, Channels channels);
} // namespace image_dump
