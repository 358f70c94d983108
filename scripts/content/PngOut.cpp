// Minimal libpng writer shared by the content generators.
#include "scripts/content/PngOut.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

namespace content
{
// Does nothing when the path is a bare file name. std::filesystem::create_directories also
// succeeds when the folders already exist, and throws filesystem_error if they cannot be made.
void MakeParentDirs(const std::string& path)
{
    const std::filesystem::path p(path);
    if (p.has_parent_path())
    {
        std::filesystem::create_directories(p.parent_path());
    }
}

bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // The buffer must hold exactly width * height * 4 bytes; for example, 2 x 3 pixels need 24.
    // The product is formed in size_t, so large sizes are not multiplied in int.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
    {
        return false;
    }
    MakeParentDirs(path);
    // libpng writes to path + ".tmp", and the file is renamed to the real name only after
    // png_write_end. An early return therefore never leaves a partial file under the real name.
    const std::string tmp = path + ".tmp";
    std::FILE* file = std::fopen(tmp.c_str(), "wb");
    if (!file)
    {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by longjmp back to this setjmp, which then returns nonzero. That case
    // shares the cleanup used when either struct could not be allocated, which also deletes the
    // temporary file.
    if (!png || !info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(tmp.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
    {
        // Row y starts at byte y * width * 4, so rows go out top to bottom.
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    // The result is true only if the finished temporary file could be renamed over path.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}
} // namespace content
