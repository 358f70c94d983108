#pragma once
// The virtual screen the GUI lives on and the rule that holds a moved widget on it.

#include "core/gui/GuiWidget.h"

#include <cstdint>

constexpr int32_t kGuiScreenWidth = 640;
constexpr int32_t kGuiScreenHeight = 480;

/// Moves the widget back onto the screen: first off the right and bottom edges, then off the left
/// and top ones (a widget larger than the screen ends at 0).
inline void KeepOnScreen(CGuiWidget& widget)
{
    if (widget.m_x + widget.m_width > kGuiScreenWidth)
    {
        widget.m_x = kGuiScreenWidth - widget.m_width;
    }
    if (widget.m_x < 0)
    {
        widget.m_x = 0;
    }
    if (widget.m_y + widget.m_height > kGuiScreenHeight)
    {
        widget.m_y = kGuiScreenHeight - widget.m_height;
    }
    if (widget.m_y < 0)
    {
        widget.m_y = 0;
    }
}
