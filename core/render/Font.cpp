// Bitmap font drawing and text layout; registers itself as the renderer's font backend.
#include "core/render/Font.h"

#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/render/FontResource.h"
#include "core/render/RenderStateCache.h"
#include "core/render/Renderer.h"
#include "platform/Png.h"
#include "platform/TextWrap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

namespace
{
// A glyph is flushed before its six vertices would pass this count, so one draw covers at most 170
// glyphs and no glyph is ever split across two draws.
constexpr size_t kBatchVertices = 1020; // 170 glyphs of six vertices
constexpr uint8_t kFontVertexFormat = 0x13; // position, colour, one texture-coordinate pair

// The value is read as little-endian whatever the host's byte order.
int32_t ReadLe32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// This rejects NaN, infinity, zero and negative scales. Callers pass the product of the font's
// scale and the call's scale.
bool UsableScale(float s)
{
    return std::isfinite(s) && s > 0.0f;
}

// The font is returned even when Create fails. It then stays not ready, and every draw through it
// does nothing.
CFont* BackendCreate(CRenderStateCache* stateCache, const std::wstring& imagePath, const std::wstring& metricsPath,
                     float scale)
{
    auto* font = new CFont();
    font->Create(stateCache, imagePath, metricsPath, scale);
    return font;
}

void BackendDestroy(CFont* font)
{
    delete font;
}

void BackendDrawText(CFont* font, const std::wstring& text, uint32_t colour, float x, float y, float scale)
{
    font->DrawText(text, colour, x, y, scale);
}

int32_t BackendDrawTextFormatted(CFont* font, const std::wstring& text, uint32_t colour, uint32_t flags, float left,
                                 float right, float top, float bottom, float scale)
{
    return font->DrawTextFormatted(text, colour, flags, left, right, top, bottom, scale);
}

const SFontBackend kBackend{&BackendCreate, &BackendDestroy, &BackendDrawText, &BackendDrawTextFormatted};

// The constructor of this static object registers the backend during static initialisation, so
// linking this file is enough to install it.
const struct SFontBackendRegistrar
{
    SFontBackendRegistrar() { SetFontBackend(&kBackend); }
} s_registrar;

// These are shared by every CFont. g_drawCalls numbers the draw calls, so all lines reported from
// one DrawTextFormatted call carry the same number.
std::function<void(const STextLineDrawn&)> g_lineObserver;
uint32_t g_drawCalls = 0;
} // namespace

void SetTextDrawObserver(std::function<void(const STextLineDrawn& line)> observer)
{
    // Passing an empty function turns reporting off.
    g_lineObserver = std::move(observer);
}

void CFont::ReportLine(std::wstring_view line, float x, float top, float s) const
{
    // Measuring is skipped entirely when nobody is listening.
    if (!g_lineObserver)
    {
        return;
    }
    STextLineDrawn drawn;
    drawn.text.assign(line);
    drawn.left = x;
    drawn.top = top;
    // right starts at left and grows by each advance at scale s, which is the same measure the
    // glyph quads use.
    drawn.right = x;
    for (const wchar_t c : line)
    {
        drawn.right += GetAdvance(c) * s;
    }
    drawn.bottom = top + kFontLineUnits * s;
    drawn.draw = g_drawCalls;
    g_lineObserver(drawn);
}

bool CFont::ParseMetrics(const uint8_t* data, size_t size, SFontMetrics& out)
{
    // The size is checked before any byte is read, including the first-code byte at 16 and the 256
    // advance bytes that follow it.
    if (!data || size < kFontMetricsBytes)
    {
        return false;
    }
    const int32_t a = ReadLe32(&data[0]);
    const int32_t b = ReadLe32(&data[4]);
    const int32_t c = ReadLe32(&data[8]);
    const int32_t d = ReadLe32(&data[12]);
    // Zero and negative values are refused. c is a divisor below, so a zero c would make every
    // advance infinite.
    if (a <= 0 || b <= 0 || c <= 0 || d <= 0)
    {
        return false;
    }
    out.a = static_cast<float>(a);
    out.b = static_cast<float>(b);
    out.c = static_cast<float>(c);
    out.d = static_cast<float>(d);
    out.firstCode = static_cast<int8_t>(data[16]);
    for (int k = 0; k < 256; ++k)
    {
        // Each advance is a signed byte converted to line units by dividing by c. For example, a
        // byte of 8 with c = 16 gives half of kFontLineUnits.
        out.advances[k] = static_cast<float>(static_cast<int8_t>(data[17 + k])) * kFontLineUnits / out.c;
    }
    return true;
}

void CFont::Create(CRenderStateCache* stateCache, const std::wstring& imagePath, const std::wstring& metricsPath,
                   float scale)
{
    // Destroy runs first, so a re-created font releases its old texture and stays not ready until
    // every step below succeeds.
    Destroy();
    m_stateCache = stateCache;
    m_scale = scale;

    std::vector<uint8_t> metrics;
    // A null file system makes this read go straight to disk.
    if (!ReadContentFile(nullptr, metricsPath, metrics) || metrics.size() < kFontMetricsBytes)
    {
        LogPrintf("R: Font metrics missing or short, '%ls'\n", metricsPath.c_str());
        return;
    }
    SFontMetrics parsed;
    if (!ParseMetrics(metrics.data(), metrics.size(), parsed))
    {
        LogPrintf("R: Font metrics with a zero size, '%ls'\n", metricsPath.c_str());
        return;
    }
    // The metrics are stored only after parsing succeeds.
    m_a = parsed.a;
    m_b = parsed.b;
    m_c = parsed.c;
    m_d = parsed.d;
    m_firstCode = parsed.firstCode;
    std::copy(std::begin(parsed.advances), std::end(parsed.advances), std::begin(m_advances));

    std::vector<uint8_t> bytes;
    plat::PngImage image;
    std::string error;
    // The device supplies the texture size limit, so without a state cache and device the font
    // stays not ready.
    const plat::GlDevice* device = m_stateCache ? m_stateCache->GetDevice() : nullptr;
    if (!device || !ReadContentFile(nullptr, imagePath, bytes) || !DecodeTextureImage(*device, bytes, image, error))
    {
        LogPrintf("R: Font image cannot be read, '%ls'\n", imagePath.c_str());
        return;
    }
    // The texture has one level in the BGRA layout that the decoder's bgra buffer holds.
    if (!m_texture.Create(image.width, image.height, 1, plat::GlTextureFormat::Bgra8))
    {
        return;
    }
    m_texture.Upload(0, image.bgra.data());
    // The vertex buffer is reserved once so that batching glyphs never reallocates it.
    m_vertices.reserve(kBatchVertices);
    // Ready is set last, so a font is ready only after its texture has been uploaded.
    m_ready = true;
}

void CFont::Destroy()
{
    // The state cache drops its pointer before the texture is destroyed, so it keeps no reference
    // to a dead texture.
    if (m_stateCache && m_texture.IsValid())
    {
        m_stateCache->ForgetTexture(&m_texture);
    }
    m_texture.Destroy();
    m_vertices.clear();
    m_layout.clear();
    m_ready = false;
}

int32_t CFont::GlyphCode(wchar_t code) const
{
    // Codes beyond the table draw as '?', so unexpected text stays visible without reading past it.
    return (code < 0 || code > 255) ? '?' : static_cast<int32_t>(code);
}

float CFont::GetAdvance(wchar_t code) const
{
    return m_advances[GlyphCode(code)];
}

void CFont::AppendGlyph(wchar_t code, float& penX, float top, float bottom, float s, uint32_t colour)
{
    const int32_t glyph = GlyphCode(code);
    // Glyph cells lie 16 to a row from m_firstCode, each 1/16 of the texture. For example, with
    // firstCode 32, 'A' (65) gives idx 33, which is column 1 and row 2, so u0 = 0.0625 and v0 =
    // 0.125.
    const int32_t idx = glyph - m_firstCode;
    const int32_t column = idx % 16;
    const int32_t row = idx / 16;
    const float w = m_advances[glyph] * s;
    const float u0 = static_cast<float>(column) * 0.0625f;
    // The texture-space width is the advance as a fraction of a line, scaled by m_c / m_a. The
    // height is m_d / m_b for every glyph.
    const float u1 = u0 + (m_advances[glyph] / kFontLineUnits) * (m_c / m_a);
    const float v0 = static_cast<float>(row) * 0.0625f;
    const float v1 = v0 + m_d / m_b;
    const float left = penX;
    const float right = penX + w;
    if (m_vertices.size() + 6 > kBatchVertices)
    {
        Flush();
    }
    // The six vertices form two triangles: top-left, top-right, bottom-right, then bottom-right,
    // bottom-left, top-left.
    m_vertices.push_back({left, top, 0.0f, colour, u0, v0});
    m_vertices.push_back({right, top, 0.0f, colour, u1, v0});
    m_vertices.push_back({right, bottom, 0.0f, colour, u1, v1});
    m_vertices.push_back({right, bottom, 0.0f, colour, u1, v1});
    m_vertices.push_back({left, bottom, 0.0f, colour, u0, v1});
    m_vertices.push_back({left, top, 0.0f, colour, u0, v0});
    penX += w;
}

void CFont::Flush()
{
    if (!m_vertices.empty() && g_Renderer)
    {
        m_stateCache->m_wantedTextures[0] = &m_texture;
        // Each glyph adds two triangles, so the triangle count is the vertex count divided by 3.
        g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleList, m_vertices.data(),
                                    static_cast<uint32_t>(m_vertices.size() / 3), kFontVertexFormat);
    }
    // The batch is cleared even when there is no renderer, so vertices never pile up across calls.
    m_vertices.clear();
}

void CFont::DrawText(const std::wstring& text, uint32_t colour, float x, float y, float scale)
{
    // The font's own scale is multiplied by the call's scale.
    const float s = m_scale * scale;
    if (!m_ready || !UsableScale(s))
    {
        return;
    }
    // Clearing every stage leaves only the font texture bound for sampling.
    m_stateCache->m_wantedTextures.fill(nullptr);
    m_stateCache->m_wantedTextures[0] = &m_texture;
    float penX = x;
    // y is the vertical centre of the line, and the quad is 15 units tall at scale s.
    const float top = y - 7.5f * s;
    const float bottom = y + 7.5f * s;
    for (wchar_t c : text)
    {
        AppendGlyph(c, penX, top, bottom, s, colour);
    }
    Flush();
    ++g_drawCalls;
    // The whole text is reported as one line, since DrawText never breaks lines.
    ReportLine(text, x, top, s);
}

bool CFont::LayoutText(const std::wstring& text, uint32_t flags, float width, float height, float scale,
                       std::wstring& layout, int32_t& lines) const
{
    layout.clear();
    lines = 0;
    const float s = m_scale * scale;
    // Empty text gives false with zero lines.
    if (!m_ready || text.empty() || !UsableScale(s))
    {
        return false;
    }
    const float h = kFontLineUnits * s;
    int32_t limit = 1;
    if (!(flags & kFontSingleLine))
    {
        // fit is the number of whole lines that fit the box. For example, a height of 50 with h =
        // 16 gives 3. A huge height with a five-character text is capped at 6.
        const float fit = std::floor(height / h);
        // The box may be huge or negative; keep the count within what a text can use.
        limit = fit >= static_cast<float>(text.size() + 1) ? static_cast<int32_t>(text.size() + 1)
                                                           : (fit > 0.0f ? static_cast<int32_t>(fit) : 0);
        // When the box is too low for one line, wrapping refuses to draw, while other layouts
        // still draw a single line.
        if (limit == 0)
        {
            if (flags & kFontWordWrap)
            {
                return false;
            }
            limit = 1;
        }
    }

    // The engine's line rule, measured in this font's advances at the draw's scale.
    plat::STextBreakRule rule;
    rule.maxWidth = width;
    rule.maxLines = static_cast<size_t>(limit);
    rule.wrapWords = (flags & kFontWordWrap) != 0;
    // The measure uses the same advances and scale as drawing, so line breaks match the drawn
    // widths.
    const auto measure = [this, s](std::wstring_view piece)
    {
        float advance = 0.0f;
        for (const wchar_t c : piece)
        {
            advance += GetAdvance(c) * s;
        }
        return advance;
    };
    std::vector<plat::STextLine> spans;
    plat::BreakTextLines(text, rule, measure, spans);
    for (size_t k = 0; k < spans.size(); ++k)
    {
        if (k > 0)
        {
            layout.push_back(L'\n');
        }
        // The spans are offsets into text. Joining them with '\n' lets DrawTextFormatted split the
        // lines again.
        layout.append(text, spans[k].begin, spans[k].end - spans[k].begin);
    }
    lines = static_cast<int32_t>(spans.size());
    return true;
}

int32_t CFont::DrawTextFormatted(const std::wstring& text, uint32_t colour, uint32_t flags, float left, float right,
                                 float top, float bottom, float scale)
{
    // -1 tells an unready font apart from 0, which is returned for both drawn text and text with
    // nothing to lay out.
    if (!m_ready)
    {
        return -1;
    }
    const float width = right - left;
    const float height = bottom - top;
    int32_t lines = 0;
    // m_layout is a member, so its storage is reused from call to call.
    if (!LayoutText(text, flags, width, height, scale, m_layout, lines))
    {
        return 0;
    }
    const float s = m_scale * scale;
    const float h = kFontLineUnits * s;
    m_stateCache->m_wantedTextures[0] = &m_texture;
    ++g_drawCalls;

    size_t start = 0;
    // The start <= size guard stops the loop once the last line has been consumed.
    for (int32_t k = 0; k < lines && start <= m_layout.size(); ++k)
    {
        size_t end = m_layout.find(L'\n', start);
        if (end == std::wstring::npos)
        {
            end = m_layout.size();
        }
        float lineWidth = 0.0f;
        for (size_t i = start; i < end; ++i)
        {
            lineWidth += GetAdvance(m_layout[i]) * s;
        }
        float x = left;
        float y = top + h * static_cast<float>(k);
        if (flags & kFontAlignRight)
        {
            x = left + (width - lineWidth);
        }
        if (flags & kFontAlignBottom)
        {
            // Bottom alignment moves the whole block down by the leftover height. For example, a
            // height of 100 with 3 lines of h = 20 adds 40 to every line.
            y += height - static_cast<float>(lines) * h;
        }
        if (flags & kFontCentreX)
        {
            x += (width - lineWidth) / 2.0f;
        }
        if (flags & kFontCentreY)
        {
            // Vertical centring adds half the leftover height.
            y += (height - static_cast<float>(lines) * h) / 2.0f;
        }
        float penX = x;
        for (size_t i = start; i < end; ++i)
        {
            AppendGlyph(m_layout[i], penX, y, y + h, s, colour);
        }
        ReportLine(std::wstring_view(m_layout).substr(start, end - start), x, y, s);
        // Adding 1 steps past the '\n' that ended this line.
        start = end + 1;
    }
    // One flush draws every line, apart from any batches flushed earlier when full.
    Flush();
    return 0;
}

std::optional<float> FontTextWidth(CResource* fontResource, std::wstring_view text)
{
    if (!fontResource || fontResource->GetKind() != kResourceFont)
    {
        return std::nullopt;
    }
    fontResource->EnsureLoaded(0);
    const CFont* font = static_cast<CFontResource*>(fontResource)->GetFont();
    if (!font || !font->IsReady())
    {
        return std::nullopt;
    }
    float advance = 0.0f;
    for (const wchar_t c : text)
    {
        // The unscaled advances are summed and multiplied by the font's scale only, with no
        // per-draw scale.
        advance += font->GetAdvance(c);
    }
    return advance * font->GetScale();
}
