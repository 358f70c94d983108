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
    SGuiMouseRules rules;
    rules.overHoverArea = IsInside(GetMousePos());
    // A release over the box toggles it even when the press began elsewhere.
    if (HandleMouse(message, param, rules) == EGuiMouseResult::Clicked)
    {
        m_checked = !m_checked;
    }
}
