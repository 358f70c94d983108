// X core fonts measured without a locale; kept apart from the rest of the platform layer, which Xlib's
// macros would reach.
#include "platform/X11FontSet.h"

#include "platform/StringUtil.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <string_view>

namespace plat
{
namespace
{
// The pattern with its last two fields (the character set's registry and encoding) replaced.
std::string WithCharset(const char* pattern, std::string_view charset)
{
    std::string name(pattern);
    size_t cut = name.size();
    for (int dashes = 0; dashes < 2 && cut != std::string::npos && cut > 0; ++dashes)
    {
        cut = name.rfind('-', cut - 1);
    }
    if (cut == std::string::npos || cut == 0)
    {
        return name;
    }
    return name.substr(0, cut + 1) + std::string(charset);
}

// The width of a character of a 16-bit font, or nothing when the font has no glyph for it.
bool GlyphWidth(const XFontStruct* font, char32_t code, int& width)
{
    if (!font || code > 0xFFFF)
    {
        return false;
    }
    const unsigned row = code >> 8;
    const unsigned column = code & 0xFF;
    if (row < font->min_byte1 || row > font->max_byte1 || column < font->min_char_or_byte2 ||
        column > font->max_char_or_byte2)
    {
        return false;
    }
    if (!font->per_char)
    {
        width = font->max_bounds.width;
        return true;
    }
    const unsigned columns = font->max_char_or_byte2 - font->min_char_or_byte2 + 1;
    const XCharStruct& glyph =
        font->per_char[(row - font->min_byte1) * columns + (column - font->min_char_or_byte2)];
    // A glyph the font does not hold has all its metrics zero.
    if (glyph.width == 0 && glyph.lbearing == 0 && glyph.rbearing == 0 && glyph.ascent == 0 && glyph.descent == 0)
    {
        return false;
    }
    width = glyph.width;
    return true;
}
} // namespace

struct CX11FontSet::SImpl
{
    Display* display = nullptr;
    XFontStruct* latin1 = nullptr;
    XFontStruct* unicode = nullptr;
};

CX11FontSet::CX11FontSet(const char* pattern) : m_impl(std::make_unique<SImpl>())
{
    // A font set would take its character sets from the process's locale, which Xlib reads from the
    // global locale only: switching that while other threads run is not safe. The box's font set in
    // a UTF-8 locale draws Latin-1 from the pattern's ISO 8859-1 font and the rest from its other
    // fonts; the same fonts are opened here by name, the rest as the pattern's ISO 10646 font.
    m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display)
    {
        return;
    }
    m_impl->latin1 = XLoadQueryFont(m_impl->display, WithCharset(pattern, "iso8859-1").c_str());
    m_impl->unicode = XLoadQueryFont(m_impl->display, WithCharset(pattern, "iso10646-1").c_str());
}

CX11FontSet::~CX11FontSet()
{
    for (XFontStruct* font : {m_impl->latin1, m_impl->unicode})
    {
        if (font)
        {
            XFreeFont(m_impl->display, font);
        }
    }
    if (m_impl->display)
    {
        XCloseDisplay(m_impl->display);
    }
}

bool CX11FontSet::IsOpen() const
{
    return m_impl->latin1 || m_impl->unicode;
}

int CX11FontSet::Width(const std::string& utf8) const
{
    if (!IsOpen())
    {
        return 0;
    }
    // A character neither font holds is counted as wide as the widest glyph, so a line is never
    // measured narrower than the box draws it.
    const XFontStruct* widest = m_impl->unicode ? m_impl->unicode : m_impl->latin1;
    int total = 0;
    for (const wchar_t c : NarrowToWide(utf8))
    {
        const auto code = static_cast<char32_t>(c);
        int width = 0;
        if ((code < 0x100 && GlyphWidth(m_impl->latin1, code, width)) || GlyphWidth(m_impl->unicode, code, width))
        {
            total += width;
        }
        else
        {
            total += std::max<int>(widest->max_bounds.width, 0);
        }
    }
    return total;
}

int CX11FontSet::LineHeight() const
{
    int height = 0;
    for (const XFontStruct* font : {m_impl->latin1, m_impl->unicode})
    {
        if (font)
        {
            height = std::max(height, font->ascent + font->descent);
        }
    }
    return height;
}
} // namespace plat
