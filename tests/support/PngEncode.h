#pragma once
// PNG files for tests, in any of libpng's simplified-API formats (palette included), written by
// libpng itself so that the decoder is checked against an encoder it does not share code with.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support
{
inline std::vector<uint8_t> EncodePng(png_uint_32 format, uint32_t width, uint32_t height, const void* pixels,
                                      const void* colormap = nullptr, int colormapEntries = 0)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormapEntries);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap));
    out.resize(size);
    return out;
}
} // namespace test_support
