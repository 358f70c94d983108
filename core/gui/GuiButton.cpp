// The push button's hover, press and click rules.
#include "core/gui/GuiButton.h"

#include "core/app/GameApp.h"

CGuiButton::CGuiButton(CRenderer* renderer, CInput* input, CGui* gui) : CGuiWidget(renderer, input, gui)
{
    m_normalSkin = LoadSkin(L"gui/button/1.png");
    m_hoverSkin = LoadSkin(L"gui/button/2.png");
    m_pressedSkin = LoadSkin(L"gui/button/3.png");
}

CGuiButton::~CGuiButton()
{
    ReleaseSkin(m_normalSkin);
    ReleaseSkin(m_hoverSkin);
    ReleaseSkin(m_pressedSkin);
}

void CGuiButton::UpdateLayout()
{
    m_clientRect = {m_rect.x1 + 8, m_rect.y1 + 8, m_rect.x2 - 8, m_rect.y2 - 8};
}

void CGuiButton::HandleMessage(int32_t message, uintptr_t param)
{
    if (!m_visible)
    {
        return;
    }
    switch (message)
    {
    case kGuiMsgMouse:
    {
        // The button's own hover area stops one pixel short of its right and bottom edges.
        const SIntPoint p = GetMousePos();
        const bool inside = m_x <= p.x && p.x <= m_x + m_width - 1 && m_y <= p.y && p.y <= m_y + m_height - 1;
        if (inside && IsTopmostAtMouse())
        {
            if (!m_pressed && !m_hovered)
            {
                m_highlight = 1.0f;
            }
            m_hovered = true;
        }
        else
        {
            m_hovered = false;
        }
        break;
    }
    case kGuiMsgButtonDown:
        if (param == kGuiLeftButton && m_hovered && IsTopmostAtMouse())
        {
            m_pressed = true;
            m_focused = true;
            PushEvent(kGuiEventPressed);
        }
        break;
    case kGuiMsgButtonUp:
        if (param == kGuiLeftButton && m_pressed)
        {
            if (m_hovered && IsTopmostAtMouse())
            {
                PushEvent(kGuiEventClicked);
            }
            m_pressed = false;
        }
        break;
    case kGuiMsgTick:
        if (m_highlight > 0.0f)
        {
            m_highlight -= 2.0f * g_DeltaTime;
        }
        break;
    default:
        break;
    }
}
