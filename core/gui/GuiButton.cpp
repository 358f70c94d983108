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
    const SIntPoint p = GetMousePos();
    SGuiMouseRules rules;
    // The button's own hover area stops one pixel short of its right and bottom edges.
    rules.overHoverArea = m_x <= p.x && p.x <= m_x + m_width - 1 && m_y <= p.y && p.y <= m_y + m_height - 1;
    rules.release = EGuiRelease::AfterPress;
    // The highlight flares when the mouse comes onto a button that is neither pressed nor hovered.
    const bool idle = !m_pressed && !m_hovered;
    HandleMouse(message, param, rules);
    if (message == kGuiMsgMouse && m_hovered && idle)
    {
        m_highlight = 1.0f;
    }
    if (message == kGuiMsgTick && m_highlight > 0.0f)
    {
        m_highlight -= 2.0f * g_DeltaTime;
    }
}
