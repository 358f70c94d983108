#pragma once
// Image of 32-bit 0xAARRGGBB pixels, row-major without gaps, row 0 first.

#include <cstdint>
#include <memory>

/// Owns its pixel block; move-only (a copy would free the block twice).
class CImageRGBA
{
public:
    CImageRGBA() = default;
    CImageRGBA(CImageRGBA&&) noexcept = default;
    CImageRGBA& operator=(CImageRGBA&&) noexcept = default;
    CImageRGBA(const CImageRGBA&) = delete;
    CImageRGBA& operator=(const CImageRGBA&) = delete;

    /// Releases the current block, then allocates w x h zero pixels when both are positive; otherwise
    /// the image is left empty with a size of 0 x 0.
    void Alloc(int32_t w, int32_t h);

    /// Like Alloc, but the new pixels are not initialised (a reader fills every one of them).
    void Resize(int32_t w, int32_t h);

    /// Releases the pixel block; the image is then empty (0 x 0).
    void Free();

    /// Address of pixel (x, y). No bounds check.
    uint32_t* PixelAddress(int32_t x, int32_t y) { return m_data.get() + (static_cast<size_t>(m_width) * y + x); }

    const uint32_t* PixelAddress(int32_t x, int32_t y) const
    {
        return m_data.get() + (static_cast<size_t>(m_width) * y + x);
    }

    uint32_t* Data() { return m_data.get(); }

    const uint32_t* Data() const { return m_data.get(); }

    int32_t Width() const { return m_width; }

    int32_t Height() const { return m_height; }

    /// Writes red, green, blue bytes per pixel, row by row, to a headerless file ("wb"). Nothing is
    /// written or reported when the file cannot be opened.
    static void DumpRGB(const char* path, const CImageRGBA& image);

    /// Writes one alpha byte per pixel, like DumpRGB.
    static void DumpAlpha(const char* path, const CImageRGBA& image);

private:
    std::unique_ptr<uint32_t[]> m_data;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
