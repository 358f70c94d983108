// Float image buffer: allocation, rectangle copies and placement into a larger image.
#include "geometry/ImageF4.h"

#include "geometry/ImageDump.h"
#include "geometry/ImageRGBA.h"

#include <algorithm>

#include <cassert>
#include <cmath>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
// Holds when the rectangle, with exclusive x2 and y2, lies in a w x h image; an empty rectangle
// such as (3, 3, 3, 5) passes. Only asserts call it, so it goes unused when they compile out.
[[maybe_unused]] bool RectInside(const CRectI& r, int32_t w, int32_t h)
{
    return r.x1 >= 0 && r.y1 >= 0 && r.x1 <= r.x2 && r.y1 <= r.y2 && r.x2 <= w && r.y2 <= h;
}

// Packs every pixel by CColorF::ToARGB into one row-major vector, the form image_dump::Write
// takes; an empty image gives an empty vector and reads nothing.
std::vector<uint32_t> ToArgb(const CImageF4& image)
{
    const size_t count = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = image.Data()[i].ToARGB();
    return out;
}
} // namespace

void CImageF4::Alloc(int32_t w, int32_t h)
{
    Resize(w, h);
    // Needed because Resize leaves the block uninitialised; for an empty image the count is 0 and
    // nothing is touched.
    std::fill_n(m_data.get(), static_cast<size_t>(m_width) * static_cast<size_t>(m_height), CColorF());
}

void CImageF4::Resize(int32_t w, int32_t h)
{
    static_assert(std::is_trivially_copyable_v<CColorF> && std::is_trivially_destructible_v<CColorF>,
                  "pixels live in raw storage");
    // Freed first and the size set only after the allocation, so a zero or negative size, or an
    // allocation that throws, leaves the image empty at 0 x 0.
    Free();
    if (w <= 0 || h <= 0)
        return;
    // Multiplied in size_t, so 50000 x 50000 gives 2.5e9 pixels instead of overflowing int32_t.
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    m_data.reset(static_cast<CColorF*>(::operator new[](count * sizeof(CColorF))));
    m_width = w;
    m_height = h;
}

void CImageF4::Free()
{
    m_data.reset();
    m_width = 0;
    m_height = 0;
}

namespace
{
// Becomes a copy of a rectangle of a source image, each pixel passed through convert.
template <class TSource, class TConvert>
void CopyConverted(CImageF4& image, const TSource& source, const CRectI& rect, TConvert convert)
{
    // Resize, not Alloc, because every destination pixel is written below; an empty rectangle
    // leaves the image at 0 x 0 and skips the loops. The source has to be another image, since
    // Resize releases this one's block before any row is read.
    assert(RectInside(rect, source.Width(), source.Height()));
    image.Resize(rect.Width(), rect.Height());
    for (int32_t y = 0; y < image.Height(); ++y)
    {
        // Each source row starts at rect.x1, and width pixels run on contiguously from there.
        const auto* src = source.PixelAddress(rect.x1, rect.y1 + y);
        CColorF* dst = image.PixelAddress(0, y);
        for (int32_t x = 0; x < image.Width(); ++x)
            dst[x] = convert(src[x]);
    }
}
} // namespace

void CImageF4::CopyRect(const CImageF4& source, const CRectI& rect)
{
    CopyConverted(*this, source, rect, [](const CColorF& c) { return c; });
}

void CImageF4::FromImageRGBA(const CImageRGBA& source, const CRectI& rect)
{
    CopyConverted(*this, source, rect, [](uint32_t argb) { return CColorF::FromARGB(argb); });
}

CColorF CImageF4::SampleBilinear(const CImageF4& image, float u, float v)
{
    const int32_t w = image.Width();
    const int32_t h = image.Height();
    if (w <= 0 || h <= 0 || !std::isfinite(u) || !std::isfinite(v))
    {
        return CColorF();
    }
    // No half-texel offset: for w = 4 and u = 0.6, fx = 2.4, so ix = 2, ix1 = 3 and sx = 0.4. For
    // u = 1, fx = 4 clamps to 3, ix1 stays 3 and sx clamps to 1, giving texel 3 alone.
    const float fx = u * static_cast<float>(w);
    const float fy = v * static_cast<float>(h);
    // Clamp in floating point first: a far-off coordinate would not fit an integer.
    const auto ix = static_cast<int32_t>(std::floor(std::clamp(fx, 0.0f, static_cast<float>(w - 1))));
    const auto iy = static_cast<int32_t>(std::floor(std::clamp(fy, 0.0f, static_cast<float>(h - 1))));
    const int32_t ix1 = std::min(ix + 1, w - 1);
    const int32_t iy1 = std::min(iy + 1, h - 1);
    // Outside 0 to 1 the weights stop at the edge texels instead of extrapolating past them.
    const float sx = std::clamp(fx - static_cast<float>(ix), 0.0f, 1.0f);
    const float sy = std::clamp(fy - static_cast<float>(iy), 0.0f, 1.0f);
    const CColorF top = CColorF::Lerp(sx, *image.PixelAddress(ix, iy), *image.PixelAddress(ix1, iy));
    const CColorF bottom = CColorF::Lerp(sx, *image.PixelAddress(ix, iy1), *image.PixelAddress(ix1, iy1));
    return CColorF::Lerp(sy, top, bottom);
}

void CImageF4::Blit(CImageF4& destination, int32_t x, int32_t y) const
{
    // Only the assert guards the placement; row j of this image goes to row y + j of the
    // destination, starting at column x.
    assert(RectInside(CRectI(x, y, x + m_width, y + m_height), destination.Width(), destination.Height()));
    for (int32_t j = 0; j < m_height; ++j)
    {
        const CColorF* src = PixelAddress(0, j);
        CColorF* dst = destination.PixelAddress(x, y + j);
        for (int32_t i = 0; i < m_width; ++i)
            dst[i] = src[i];
    }
}

void CImageF4::AddAt(CImageF4& destination, int32_t x, int32_t y) const
{
    // Same placement rule as Blit; Add sums into the destination's existing pixels, so the
    // destination must already hold the values to accumulate onto, such as an image cleared by
    // Alloc.
    assert(RectInside(CRectI(x, y, x + m_width, y + m_height), destination.Width(), destination.Height()));
    for (int32_t j = 0; j < m_height; ++j)
    {
        const CColorF* src = PixelAddress(0, j);
        CColorF* dst = destination.PixelAddress(x, y + j);
        for (int32_t i = 0; i < m_width; ++i)
            dst[i].Add(src[i]);
    }
}

void CImageF4::DumpRGB(const char* path, const CImageF4& image)
{
    // Converted to packed ARGB first because image_dump::Write takes 32-bit pixels; DumpAlpha does
    // the same.
    const std::vector<uint32_t> argb = ToArgb(image);
    image_dump::Write(path, argb.data(), image.Width(), image.Height(), image_dump::Channels::Rgb);
}

void CImageF4::DumpAlpha(const char* path, const CImageF4& image)
{
    const std::vector<uint32_t> argb = ToArgb(image);
    image_dump::Write(path, argb.data(), image.Width(), image.Height(), image_dump::Channels::Alpha);
}
