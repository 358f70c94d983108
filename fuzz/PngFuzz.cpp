// PNG images: the bytes of a texture file decoded as the renderer decodes every texture it loads, and
// its mip chain built down to 1 x 1 as the texture's levels are.
#include "fuzz/FuzzSupport.h"
#include "platform/Mipmap.h"
#include "platform/Png.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::PngImage image;
    std::string error;
    if (plat::DecodePng(data, size, image, &error))
    {
        // A decoded image is whole: every pixel of its stated size is there.
        if (image.width == 0 || image.height == 0 || image.width > plat::kPngMaxSide ||
            image.height > plat::kPngMaxSide ||
            image.bgra.size() != static_cast<size_t>(image.width) * image.height * 4)
        {
            std::abort();
        }
        std::vector<uint8_t> above = std::move(image.bgra);
        uint32_t width = image.width;
        uint32_t height = image.height;
        while (width > 1 || height > 1)
        {
            std::vector<uint8_t> below(size_t{plat::HalfSide(width)} * plat::HalfSide(height) * 4);
            plat::HalveBgra(above.data(), width, height, below.data());
            above = std::move(below);
            width = plat::HalfSide(width);
            height = plat::HalfSide(height);
        }
    }
    return 0;
}
