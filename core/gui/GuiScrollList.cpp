// The scrolled list: frame, content, slider and rows built once for every list that scrolls.
#include "core/gui/GuiScrollList.h"

#include "core/gui/Gui.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"

#include <algorithm>

void CGuiScrollList::Build(CGui& gui, CGuiWidget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t sliderWidth, int32_t rowHeight, GuiWidgetId id)
{
    m_gui = &gui;
    m_rowHeight = std::max(rowHeight, 1);
    m_slots = 0;
    m_frame = gui.CreateWidget(kGuiTypePanel, x, y, width, height, L"", parent, id);
    m_content = gui.CreateWidget(kGuiTypePanel, 0, 0, width, height, L"", m_frame, id);
    // The content stands partly off the screen on purpose, and so do the rows it carries.
    static_cast<CGuiPanel*>(m_content)->m_keepOnScreen = false;
    m_slider = static_cast<CGuiSlider*>(gui.CreateWidget(kGuiTypeSlider, x + width, y, sliderWidth, height, L"", parent, id));
    m_slider->m_vertical = true;
    FitContent();
}

CGuiWidget* CGuiScrollList::AddRow(int32_t slot, const std::wstring& caption, GuiWidgetId tag)
{
    if (!m_gui || !m_content || slot < 0)
    {
        return nullptr;
    }
    CGuiWidget* row =
        m_gui->CreateWidget(kGuiTypePanel, 0, slot * m_rowHeight, m_content->m_width, m_rowHeight, caption, m_content, tag);
    m_slots = std::max(m_slots, slot + 1);
    FitContent();
    return row;
}

void CGuiScrollList::ClearRows(GuiWidgetId tag)
{
    if (!m_gui || !m_content)
    {
        return;
    }
    m_gui->DeleteChildWidgets(m_content, tag);
    m_slots = 0;
    FitContent();
}

void CGuiScrollList::FitContent()
{
    m_content->m_height = std::max(m_frame->m_height, m_rowHeight * m_slots);
    m_content->UpdatePosition();
}

void CGuiScrollList::Scroll()
{
    if (!m_content)
    {
        return;
    }
    const float range = static_cast<float>(m_content->m_height - m_frame->m_height);
    m_content->m_y = static_cast<int32_t>(static_cast<float>(m_frame->m_y) - m_slider->m_value * range);
    m_content->UpdatePosition();
}

bool CGuiScrollList::RowClicked(const CGuiWidget* row) const
{
    // Rows scrolled out of the frame are not drawn there, so they take no click there either.
    return row && m_gui && m_gui->HasEvent(kGuiEventClicked, row) && m_frame->IsInside(m_gui->GetMousePos());
}
