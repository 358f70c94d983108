#pragma once
// Image of float colours, used for lightmap grids and the compiler's lightmap accumulators.

#include "geometry/Color.h"
#include "geometry/Rect.h"

#include <cstdint>
#include <memory>

class CImageRGBA;

/// Owns its pixel block of width x height CColorF, row-major, row 0 first; move-only.
/// Rectangles are CRectI with x1, y1 inclusive and x2, y2 exclusive.
class CImageF4
{
public:
    CImageF4() = default;
    CImageF4(CImageF4&&) noexcept = default;
    CImageF4& operator=(CImageF4&&) noexcept = default;
    CImageF4(const CImageF4&) = delete;
    CImageF4& operator=(const CImageF4&) = delete;

    /// Releases the current block, then allocates w x h zero pixels when both are positive; otherwise
    /// the image is left empty with a size of 0 x 0.
    void Alloc(int32_t w, int32_t h);

    /// Like Alloc, but the new pixels are not initialised (the caller writes every one of them).
    void Resize(int32_t w, int32_t h);

    /// Releases the pixel block; the image is then empty (0 x 0).
    void Free();

    /// Address of pixel (x, y). No bounds check.
    CColorF* PixelAddress(int32_t x, int32_t y) { return m_data.get() + (static_cast<size_t>(m_width) * y + x); }
    const CColorF* PixelAddress(int32_t x, int32_t y) const
    {
        return m_data.get() + (static_cast<size_t>(m_width) * y + x);
    }

    /// Becomes a new image holding the rectangle of the source. The source must contain it.
    void CopyRect(const CImageF4& source, const CRectI& rect);

    /// The same for a 32-bit source, each pixel converted by CColorF::FromARGB.
    void FromImageRGBA(const CImageRGBA& source, const CRectI& rect);

    /// Writes this image into the destination with its pixel (0, 0) at (x, y). No clipping: the
    /// caller guarantees that the placed image lies inside the destination.
    void Blit(CImageF4& destination, int32_t x, int32_t y) const;

    /// Like Blit, adding component by component instead of writing.
    void AddAt(CImageF4& destination, int32_t x, int32_t y) const;

    /// Bilinear sample at (u, v), where 0 to 1 spans the whole image with no half-texel offset (u = 0
    /// is the left edge of texel 0): fx = u w, ix = floor(fx) clamped to the image, the neighbour
    /// ix + 1 clamped too, and the weight fx - ix taken with the clamped ix and kept in [0, 1]
    /// (likewise for v). An empty image, or a coordinate that is not finite, gives (0, 0, 0, 0).
    [[nodiscard]] static CColorF SampleBilinear(const CImageF4& image, float u, float v);

    CColorF* Data() { return m_data.get(); }
    const CColorF* Data() const { return m_data.get(); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    /// Writes red, green, blue bytes (of CColorF::ToARGB) per pixel to a headerless file ("wb").
    static void DumpRGB(const char* path, const CImageF4& image);

    /// Writes one alpha byte per pixel, like DumpRGB.
    static void DumpAlpha(const char* path, const CImageF4& image);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Raw storage: a pixel needs no construction (its copy and destruction are trivial), so a block
    // that is about to be overwritten is not cleared first.
    struct SPixelDeleter
    {
        void operator()(CColorF* pixels) const { ::operator delete[](pixels); }
    };
    std::unique_ptr<CColorF[], SPixelDeleter> m_data;
};
