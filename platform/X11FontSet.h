#pragma once
// Text measured in an X font set, as an X client in the user's locale draws it: SDL's message box on
// X11 draws with such a set, and its text is measured here to wrap it before the box is shown.

#include <memory>
#include <string>

namespace plat
{
class CX11FontSet
{
public:
    /// Opens the display of $DISPLAY and the font set of the pattern in the user's locale, as SDL's
    /// box does: the user's character type stays the process's while this lives, and the one before
    /// comes back on destruction.
    explicit CX11FontSet(const char* pattern);
    ~CX11FontSet();
    CX11FontSet(const CX11FontSet&) = delete;
    CX11FontSet& operator=(const CX11FontSet&) = delete;

    /// False when no display or no font of the pattern could be opened.
    bool IsOpen() const;
    /// The logical width of a line of UTF-8 text, pixels.
    int Width(const std::string& utf8) const;
    /// The logical height of a line, pixels.
    int LineHeight() const;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
} // namespace plat
