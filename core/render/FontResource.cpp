// Font resources over the font module's backend.
#include "core/render/FontResource.h"

#include "core/app/Log.h"
#include "core/render/ResourceLoader.h"

namespace
{
// Keeps the one backend record the font module installs, in a function-local static that starts
// null, and routes each font resource's create, destroy and draw calls through it. Load makes a
// font only when a backend with a create operation and a state cache both exist, and it remembers
// which backend made the font so that Unload destroys it through that same record. Each draw first
// checks the font, the backend and the operation, so a resource without a font draws nothing and
// DrawTextFormatted answers -1.
const SFontBackend*& Backend()
{
    static const SFontBackend* backend = nullptr;
    return backend;
}
} // namespace

void SetFontBackend(const SFontBackend* backend)
{
    Backend() = backend;
}

const SFontBackend* GetFontBackend()
{
    return Backend();
}

CFontResource::CFontResource(const SFontDesc& desc) : CResource(kResourceFont, &m_desc), m_desc(desc)
{
    LoadIfAsked();
}

CFontResource::~CFontResource()
{
    PrepareDestroy();
    Unload();
}

bool CFontResource::Matches(const SResourceDesc& desc) const
{
    if (desc.kind != kResourceFont)
    {
        return false;
    }
    // The kind test above makes this downcast valid. Scale is compared exactly, so two fonts that
    // differ only by scale are separate resources.
    const auto& other = static_cast<const SFontDesc&>(desc);
    return other.scale == m_desc.scale && other.imagePath == m_desc.imagePath &&
           other.metricsPath == m_desc.metricsPath;
}

void CFontResource::Load()
{
    const SFontBackend* backend = GetFontBackend();
    if (backend && backend->create && StateCache())
    {
        m_font = backend->create(StateCache(), m_desc.imagePath, m_desc.metricsPath, m_desc.scale);
        m_backend = backend;
    }
    LogPrintf("RM: Loaded font, %ls, %ls\n", m_desc.imagePath.c_str(), m_desc.metricsPath.c_str());
    // The resource is marked loaded whether or not a font was made; the draw calls then simply do
    // nothing.
    m_flags |= kResourceLoaded;
}

void CFontResource::Unload()
{
    if (m_font && m_backend && m_backend->destroy)
    {
        m_backend->destroy(m_font);
    }
    // These are cleared even when there is no destroy operation, so the draws stop using the font.
    m_font = nullptr;
    m_backend = nullptr;
    m_flags &= ~kResourceLoaded;
}

bool CFontResource::Bind(int)
{
    return true;
}

bool CFontResource::Unbind()
{
    return false;
}

void CFontResource::DrawText(const std::wstring& text, uint32_t colour, float x, float y, float scale)
{
    if (m_font && m_backend && m_backend->drawText)
    {
        m_backend->drawText(m_font, text, colour, x, y, scale);
    }
}

int32_t CFontResource::DrawTextFormatted(const std::wstring& text, uint32_t colour, uint32_t flags, float left,
                                         float right, float top, float bottom, float scale)
{
    if (m_font && m_backend && m_backend->drawTextFormatted)
    {
        return m_backend->drawTextFormatted(m_font, text, colour, flags, left, right, top, bottom, scale);
    }
    return -1;
}
