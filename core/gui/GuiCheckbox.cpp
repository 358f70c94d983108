// The check box's hover, press and toggle rules.
#include "core/gui/GuiCheckbox.h"

CGuiCheckbox::CGuiCheckbox(CRenderer* renderer, CInput* input, CGui* gui) : CGuiWidget(renderer, input, gui)
{
    m_uncheckedSkin = LoadSkin(L"gui/checkbox/1.png");
    m_hoverSkin = LoadSkin(L"gui/checkbox/2.png");
    m_checkedSkin = LoadSkin(L"gui/checkbox/3.png");
}

CGuiCheckbox::~CGuiCheckbox()
{
    ReleaseSkin(m_uncheckedSkin);
    ReleaseSkin(m_hoverSkin);
    ReleaseSkin(m_checkedSkin);
}

void CGuiCheckbox::HandleMessage(int32_t message, uintptr_t param)
{
    if (!m_visible)
    {
        return;
    }
    switch (message)
    {
    case kGuiMsgMouse:
        m_hovered = IsInside(GetMousePos()) && IsTopmostAtMouse();
        break;
    case kGuiMsgButtonDown:
        if (param == kGuiLeftButton && m_hovered && IsTopmostAtMouse())
        {
            m_pressed = true;
            m_focused = true;
            PushEvent(kGuiEventPressed);
        }
        break;
    case kGuiMsgButtonUp:
        // A release over the box toggles it even when the press began elsewhere.
        if (param == kGuiLeftButton)
        {
            if (m_hovered && IsTopmostAtMouse())
            {
                PushEvent(kGuiEventClicked);
                m_checked = !m_checked;
            }
            m_pressed = false;
        }
        break;
    default:
        break;
    }
}
