#pragma once
// A list taller than its frame: the frame clips, a content panel as tall as every row slot moves
// inside it as the slider beside the frame says, and the rows are panels of the content. The rows
// move off the screen with the content where the scroll puts them; they are never pulled back on.

#include "core/gui/GuiWidget.h"

#include <cstdint>
#include <string>

class CGui;
class CGuiSlider;

class CGuiScrollList
{
public:
    /// Builds the frame (width x height at x, y of the parent's client area) and the vertical slider
    /// sliderWidth wide right of it, tagged with id; rows are rowHeight pixels tall.
    void Build(CGui& gui, CGuiWidget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sliderWidth,
               int32_t rowHeight, GuiWidgetId id);

    /// A row panel in a slot (slot x rowHeight below the content's top), tagged; the content grows to
    /// hold every slot up to it. Null before Build or for a negative slot.
    CGuiWidget* AddRow(int32_t slot, const std::wstring& caption, GuiWidgetId tag);
    /// Deletes the rows that carry the tag; the content shrinks back to the frame.
    void ClearRows(GuiWidgetId tag);

    /// Places the content as the slider says: its top at the frame's top at 0, its last slot at the
    /// frame's bottom at 1. A content no taller than the frame stays put.
    void Scroll();

    /// The row raised a click where it is drawn: the pointer lies inside the frame.
    bool RowClicked(const CGuiWidget* row) const;

    CGuiWidget* Frame() const { return m_frame; }
    CGuiWidget* Content() const { return m_content; }
    CGuiSlider* Slider() const { return m_slider; }
    int32_t RowHeight() const { return m_rowHeight; }
    /// Row slots the content holds (the highest used slot + 1).
    int32_t Slots() const { return m_slots; }

private:
    void FitContent();

    CGui* m_gui = nullptr;
    CGuiWidget* m_frame = nullptr;
    CGuiWidget* m_content = nullptr;
    CGuiSlider* m_slider = nullptr;
    int32_t m_rowHeight = 20;
    int32_t m_slots = 0;
};
