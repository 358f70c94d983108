// 32-bit image buffer and its raw diagnostic writers.
#include "geometry/ImageRGBA.h"

#include "geometry/ImageDump.h"

void CImageRGBA::Alloc(int32_t w, int32_t h)
{
    Free();
    if (w <= 0 || h <= 0)
        return;
    // make_unique value-initialises the array, so every pixel starts at 0; with Free done first, a
    // throw here leaves the image at 0 x 0.
    m_data = std::make_unique<uint32_t[]>(static_cast<size_t>(w) * static_cast<size_t>(h));
    m_width = w;
    m_height = h;
}

void CImageRGBA::Resize(int32_t w, int32_t h)
{
    Free();
    if (w <= 0 || h <= 0)
        return;
    // make_unique_for_overwrite default-initialises, leaving the pixels indeterminate until the
    // caller writes every one of them.
    m_data = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(w) * static_cast<size_t>(h));
    m_width = w;
    m_height = h;
}

void CImageRGBA::Free()
{
    m_data.reset();
    m_width = 0;
    m_height = 0;
}

void CImageRGBA::DumpRGB(const char* path, const CImageRGBA& image)
{
    image_dump::Write(path, image.Data(), image.Width(), image.Height(), image_dump::Channels::Rgb);
}

void CImageRGBA::DumpAlpha(const char* path, const CImageRGBA& image)
{
    image_dump::Write(path, image.Data(), image.Width(), image.Height(), image_dump::Channels::Alpha);
}
