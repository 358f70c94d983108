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
    SGuiMouseRules rules;
    rules.overHoverArea = IsInside(mouse);
    rules.hoverNeedsTopmost = false;
    // Only its title bar takes hold of a window; a press anywhere on it focuses it.
    rules.overPressArea =
        m_x <= mouse.x && mouse.x <= m_x + m_width && m_y <= mouse.y && mouse.y <= m_y + kTitleHeight;
    rules.drags = true;
    rules.grabOrigin = {m_x, m_y};
    rules.dragMoves = true;
    HandleMouse(message, param, rules);
    if (message == kGuiMsgMouse)
    {
        KeepOnScreen(*this);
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
