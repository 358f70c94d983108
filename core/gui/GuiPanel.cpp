// The panel: hover, optional dragging held on the screen, and its replaceable skin.
#include "core/gui/GuiPanel.h"

#include "core/gui/GuiScreen.h"

CGuiPanel::CGuiPanel(CRenderer* renderer, CInput* input, CGui* gui) : CGuiWidget(renderer, input, gui)
{
    m_fillColor = 0x7F7F7F7Fu;
}

CGuiPanel::~CGuiPanel()
{
    ReleaseSkin(m_skin);
}

void CGuiPanel::HandleMessage(int32_t message, uintptr_t param)
{
    if (!m_visible)
    {
        return;
    }
    const SIntPoint mouse = GetMousePos();
    switch (message)
    {
    case kGuiMsgMouse:
        m_hovered = IsInside(mouse);
        if (m_dragging && m_draggable)
        {
            m_x = mouse.x - m_grabX;
            m_y = mouse.y - m_grabY;
        }
        if (m_keepOnScreen)
        {
            KeepOnScreen(*this);
        }
        break;
    case kGuiMsgButtonDown:
        if (param == kGuiLeftButton && m_hovered && IsTopmostAtMouse())
        {
            m_grabX = mouse.x - m_x;
            m_grabY = mouse.y - m_y;
            m_pressed = true;
            m_dragging = true;
            m_focused = true;
            PushEvent(kGuiEventPressed);
        }
        break;
    case kGuiMsgButtonUp:
        if (param == kGuiLeftButton)
        {
            if (m_hovered && IsTopmostAtMouse())
            {
                PushEvent(kGuiEventClicked);
            }
            m_pressed = false;
            m_dragging = false;
        }
        break;
    default:
        break;
    }
    DispatchToChildren(message, param);
}

void CGuiPanel::OnNotify(int32_t code, const std::wstring& argument)
{
    if (code != kGuiNotifySetSkin)
    {
        return;
    }
    // An empty path leaves the panel without a skin, drawn in its fill colour.
    ReplaceSkin(m_skin, argument);
}
