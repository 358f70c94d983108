#pragma once
// PNG writing for the content generators (8-bit RGBA, rows top to bottom).

#include <cstdint>
#include <string>
#include <vector>

namespace content
{
/// Pixels as R, G, B, A bytes, width * height * 4 of them. False when the file cannot be written.
bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

/// Creates the folders of a file path.
void MakeParentDirs(const std::string& path);
} // namespace content
