#pragma once
// Text measured as an X client's font set in a UTF-8 locale draws it: SDL's message box on X11 draws
// with such a set, and its text is measured here to wrap it before the box is shown. The set's fonts
// are opened by name, so that no locale of the process has to change.

#include <memory>
#include <string>

namespace plat
{
class CX11FontSet
{
public:
    /// Opens the display of $DISPLAY and the pattern's fonts of ISO 8859-1 (which such a set draws
    /// Latin-1 with) and of ISO 10646 (for the rest). Safe while other threads run: it changes no
    /// locale.
    explicit CX11FontSet(const char* pattern);
    ~CX11FontSet();
    CX11FontSet(const CX11FontSet&) = delete;
    CX11FontSet& operator=(const CX11FontSet&) = delete;

    /// False when no display or neither font of the pattern could be opened.
    bool IsOpen() const;
    /// The width of a line of UTF-8 text, pixels: a character neither font holds counts as the widest
    /// glyph.
    int Width(const std::string& utf8) const;
    /// The height of a line, pixels: the taller of the two fonts.
    int LineHeight() const;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
} // namespace plat
