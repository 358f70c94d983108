// Engine font metrics: the input is a metrics file as the font reads it; when it is accepted, every
// glyph's advance and texture coordinates must come out finite.
#include "core/render/Font.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFontMetrics metrics;
    if (!CFont::ParseMetrics(data, size, metrics))
    {
        return 0;
    }
    for (int code = 0; code < 256; ++code)
    {
        const float u = (metrics.advances[code] / 15.0f) * (metrics.c / metrics.a);
        const float v = metrics.d / metrics.b;
        if (!std::isfinite(metrics.advances[code]) || !std::isfinite(u) || !std::isfinite(v))
        {
            std::abort();
        }
    }
    return 0;
}
