// The window: dragged by its title bar and always held on the screen.
#include "core/gui/GuiWindow.h"

#include "core/gui/GuiScreen.h"

CGuiWindow::CGuiWindow(CRenderer* renderer, CInput* input, CGui* gui) : CGuiWidget(renderer, input, gui)
{
    m_fillColor = 0xFF000000u;
    m_skin = LoadSkin(L"gui/window/window.png");
}

CGuiWindow::~CGuiWindow()
{
    ReleaseSkin(m_skin);
}

void CGuiWindow::UpdateLayout()
{
    m_clientRect = {m_rect.x1 + kFrameWidth, m_rect.y1 + kTitleHeight, m_rect.x2 - kFrameWidth,
                    m_rect.y2 - kFrameWidth};
}

void CGuiWindow::HandleMessage(int32_t message, uintptr_t param)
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
        if (m_dragging)
        {
            m_x = mouse.x - m_grabX;
            m_y = mouse.y - m_grabY;
        }
        KeepOnScreen(*this);
        break;
    case kGuiMsgButtonDown:
        if (param == kGuiLeftButton)
        {
            const bool inTitle = m_x <= mouse.x && mouse.x <= m_x + m_width && m_y <= mouse.y &&
                                 mouse.y <= m_y + kTitleHeight;
            if (inTitle && IsTopmostAtMouse())
            {
                m_grabX = mouse.x - m_x;
                m_grabY = mouse.y - m_y;
                m_pressed = true;
                m_dragging = true;
            }
            if (m_hovered && IsTopmostAtMouse())
            {
                m_focused = true;
                PushEvent(kGuiEventPressed);
            }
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

void CGuiWindow::OnNotify(int32_t code, const std::wstring& argument)
{
    if (code != kGuiNotifySetSkin)
    {
        return;
    }
    ReplaceSkin(m_skin, argument);
}
