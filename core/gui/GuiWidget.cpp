// The widget base: layout, following a moving parent, clipping, message fan-out and focus.
#include "core/gui/GuiWidget.h"

#include "core/gui/Gui.h"

#include <algorithm>

CGuiWidget::CGuiWidget(CRenderer* renderer, CInput* input, CGui* gui) : m_renderer(renderer), m_input(input), m_gui(gui)
{
}

// The children go with their parent: no widget outlives the tree it was made in.
CGuiWidget::~CGuiWidget() = default;

void CGuiWidget::UpdateLayout()
{
    m_clientRect = m_rect;
}

void CGuiWidget::OnNotify(int32_t /*code*/, const std::wstring& /*argument*/)
{
}

void CGuiWidget::UpdatePosition()
{
    if (m_parent)
    {
        m_x += m_parent->m_x - m_parentX;
        m_y += m_parent->m_y - m_parentY;
        m_parentX = m_parent->m_x;
        m_parentY = m_parent->m_y;
    }
    UpdateRect();
    UpdateLayout();
    ClipToParent(m_rect);
    m_clippedClientRect = m_clientRect;
    ClipToParent(m_clippedClientRect);
}

void CGuiWidget::ClipToParent(CRectI& rect) const
{
    if (!m_parent)
    {
        return;
    }
    const CRectI& clip = m_parent->m_clientRect;
    rect.x1 = std::max(rect.x1, clip.x1);
    rect.y1 = std::max(rect.y1, clip.y1);
    rect.x2 = std::min(rect.x2, clip.x2);
    rect.y2 = std::min(rect.y2, clip.y2);
    rect.x2 = std::max(rect.x2, rect.x1);
    rect.y2 = std::max(rect.y2, rect.y1);
}

void CGuiWidget::DispatchToChildren(int32_t message, uintptr_t param)
{
    for (const std::unique_ptr<CGuiWidget>& child : m_children)
    {
        child->HandleMessage(message, param);
    }
}

void CGuiWidget::ClearFocus()
{
    m_focused = false;
    for (const std::unique_ptr<CGuiWidget>& child : m_children)
    {
        child->ClearFocus();
    }
}

bool CGuiWidget::IsInside(SIntPoint p) const
{
    return m_x <= p.x && p.x <= m_x + m_width && m_y <= p.y && p.y <= m_y + m_height;
}

SIntPoint CGuiWidget::GetMousePos() const
{
    return m_gui ? m_gui->GetMousePos() : SIntPoint{0, 0};
}

bool CGuiWidget::IsTopmostAtMouse() const
{
    const SIntPoint p = GetMousePos();
    return m_gui && m_gui->IsWidgetTopmostAt(this, p.x, p.y);
}
