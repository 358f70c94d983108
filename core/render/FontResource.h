#pragma once
// Font resources. The font itself (CFont: glyph grid, metrics, layout) belongs to the font module,
// which hands the renderer its operations once at start-up through SetFontBackend; without a
// backend a font resource loads as an empty font that draws nothing.

#include "core/render/Resource.h"

#include <string>

class CFont;

/// The font module's operations on its CFont objects.
struct SFontBackend
{
    /// Builds a font from an image and a metrics file (never null; an unusable font draws nothing).
    CFont* (*create)(CRenderStateCache* stateCache, const std::wstring& imagePath, const std::wstring& metricsPath,
                     float scale) = nullptr;
    void (*destroy)(CFont* font) = nullptr;
    /// One line whose vertical middle is y, starting at x.
    void (*drawText)(CFont* font, const std::wstring& text, uint32_t colour, float x, float y, float scale) = nullptr;
    /// Text laid out in a box; -1 when the font is not ready, else 0.
    int32_t (*drawTextFormatted)(CFont* font, const std::wstring& text, uint32_t colour, uint32_t flags, float left,
                                 float right, float top, float bottom, float scale) = nullptr;
};

/// Installs the font module's operations (a static initialiser of the font module calls it). The
/// record must outlive every font resource.
void SetFontBackend(const SFontBackend* backend);
const SFontBackend* GetFontBackend();

class CFontResource : public CResource
{
public:
    explicit CFontResource(const SFontDesc& desc);
    ~CFontResource() override;

    /// Answers true without binding anything.
    bool Bind(int stage) override;
    bool Unbind() override;
    bool Matches(const SResourceDesc& desc) const override;
    /// Creates the font and counts as loaded even when the font cannot draw.
    void Load() override;
    void Unload() override;

    void DrawText(const std::wstring& text, uint32_t colour, float x, float y, float scale);
    int32_t DrawTextFormatted(const std::wstring& text, uint32_t colour, uint32_t flags, float left, float right,
                              float top, float bottom, float scale);

    CFont* GetFont() const { return m_font; }
    const SFontDesc& GetFontDesc() const { return m_desc; }

private:
    SFontDesc m_desc;
    CFont* m_font = nullptr;
    const SFontBackend* m_backend = nullptr; // the backend that made m_font
};
