// Xlib font sets; kept apart from the rest of the platform layer, which Xlib's macros would reach.
#include "platform/X11FontSet.h"

#include <X11/Xlib.h>

#include <clocale>

namespace plat
{
struct CX11FontSet::SImpl
{
    std::string previousLocale;
    bool localeChanged = false;
    Display* display = nullptr;
    XFontSet fontSet = nullptr;
};

CX11FontSet::CX11FontSet(const char* pattern) : m_impl(std::make_unique<SImpl>())
{
    // A font set takes its character sets from the locale's character type; the rest of the locale
    // (numbers above all, which other threads may be reading) stays as it is.
    if (const char* current = std::setlocale(LC_CTYPE, nullptr))
    {
        m_impl->previousLocale = current;
        m_impl->localeChanged = std::setlocale(LC_CTYPE, "") != nullptr;
    }
    m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display)
    {
        return;
    }
    char** missing = nullptr;
    int missingCount = 0;
    char* fallback = nullptr;
    m_impl->fontSet = XCreateFontSet(m_impl->display, pattern, &missing, &missingCount, &fallback);
    if (missing)
    {
        XFreeStringList(missing);
    }
}

CX11FontSet::~CX11FontSet()
{
    if (m_impl->fontSet)
    {
        XFreeFontSet(m_impl->display, m_impl->fontSet);
    }
    if (m_impl->display)
    {
        XCloseDisplay(m_impl->display);
    }
    if (m_impl->localeChanged)
    {
        std::setlocale(LC_CTYPE, m_impl->previousLocale.c_str());
    }
}

bool CX11FontSet::IsOpen() const
{
    return m_impl->fontSet != nullptr;
}

int CX11FontSet::Width(const std::string& utf8) const
{
    if (!m_impl->fontSet)
    {
        return 0;
    }
    XRectangle ink{};
    XRectangle logical{};
    Xutf8TextExtents(m_impl->fontSet, utf8.c_str(), static_cast<int>(utf8.size()), &ink, &logical);
    return logical.width;
}

int CX11FontSet::LineHeight() const
{
    if (!m_impl->fontSet)
    {
        return 0;
    }
    const XFontSetExtents* extents = XExtentsOfFontSet(m_impl->fontSet);
    return extents ? extents->max_logical_extent.height : 0;
}
} // namespace plat
