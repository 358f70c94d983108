// PNG images: the bytes of a texture file decoded as the renderer decodes every texture it loads.
#include "fuzz/FuzzSupport.h"
#include "platform/Png.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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
    }
    return 0;
}
