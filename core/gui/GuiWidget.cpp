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
    // The base widget has no border, so its client area is the whole rectangle.
    m_clientRect = m_rect;
}

void CGuiWidget::OnNotify(int32_t /*code*/, const std::wstring& /*argument*/)
{
}

void CGuiWidget::UpdatePosition()
{
    if (m_parent)
    {
        // A child follows its parent by the distance the parent moved since the last call. If the
        // parent went from x 100 to 130 while m_parentX held 100, a child at 120 moves to 150.
        m_x += m_parent->m_x - m_parentX;
        m_y += m_parent->m_y - m_parentY;
        m_parentX = m_parent->m_x;
        m_parentY = m_parent->m_y;
    }
    // The order matters here: the rectangle comes from the new position, the client rectangle from
    // that rectangle, and the clipping runs only after both. Each client rectangle is therefore
    // built from the unclipped rectangle.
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
    // A rectangle past the clip edge collapses to zero size instead of inverting. With x1 200 and
    // x2 250 clipped at 150, x2 drops to 150 and is then raised back to 200.
    rect.x2 = std::max(rect.x2, rect.x1);
    rect.y2 = std::max(rect.y2, rect.y1);
}

void CGuiWidget::DispatchToChildren(int32_t message, uintptr_t param)
{
    for (const std::unique_ptr<CGuiWidget>& child : m_children)
    {
        // Every child gets the message in vector order; none can stop the others from getting it.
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
    // Both ends are included, so a widget 100 wide at x 0 accepts x from 0 to 100.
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

EGuiMouseResult CGuiWidget::HandleMouse(int32_t message, uintptr_t param, const SGuiMouseRules& rules)
{
    const SIntPoint mouse = GetMousePos();
    switch (message)
    {
    case kGuiMsgMouse:
        // Hover is recomputed on every mouse message, and a press reads the value left by the last
        // one.
        m_hovered = rules.overHoverArea && (!rules.hoverNeedsTopmost || IsTopmostAtMouse());
        if (m_dragging && rules.dragMoves)
        {
            // The grab offset keeps the grabbed point under the pointer. A grab at mouse 150 with
            // origin 100 stores 50, so when the mouse reaches 200 the widget moves to x 150.
            m_x = mouse.x - m_grabX;
            m_y = mouse.y - m_grabY;
        }
        return EGuiMouseResult::None;
    case kGuiMsgButtonDown:
    {
        if (param != kGuiLeftButton)
        {
            return EGuiMouseResult::None;
        }
        if (rules.overPressArea.value_or(m_hovered) && IsTopmostAtMouse())
        {
            m_pressed = true;
            if (rules.drags)
            {
                m_grabX = mouse.x - rules.grabOrigin.x;
                m_grabY = mouse.y - rules.grabOrigin.y;
                m_dragging = true;
            }
        }
        // Focus and the press event need hover and topmost even when no press area took hold. A
        // window pressed below its title bar is focused but not dragged.
        if (!m_hovered || !IsTopmostAtMouse())
        {
            return EGuiMouseResult::None;
        }
        m_focused = true;
        PushEvent(kGuiEventPressed);
        return EGuiMouseResult::Pressed;
    }
    case kGuiMsgButtonUp:
    {
        if (param != kGuiLeftButton || rules.release == EGuiRelease::Ignored ||
            (rules.release == EGuiRelease::AfterPress && !m_pressed))
        {
            return EGuiMouseResult::None;
        }
        const bool clicked = m_hovered && IsTopmostAtMouse();
        if (clicked)
        {
            PushEvent(kGuiEventClicked);
        }
        // Every release that is acted on ends the press and the drag, even one made away from the
        // widget.
        m_pressed = false;
        m_dragging = false;
        return clicked ? EGuiMouseResult::Clicked : EGuiMouseResult::None;
    }
    default:
        return EGuiMouseResult::None;
    }
}
