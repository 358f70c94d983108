// The panel: hover, optional dragging held on the screen, and its replaceable skin.
#include "core/gui/GuiPanel.h"

#include "core/gui/GuiScreen.h"

namespace
{
// A panel inside content that scrolls (a panel that is not kept on the screen) moves with it.
bool InsideScrolledContent(const CGuiWidget& widget)
{
    for (const CGuiWidget* parent = widget.GetParent(); parent; parent = parent->GetParent())
    {
        const auto* panel = dynamic_cast<const CGuiPanel*>(parent);
        if (panel && !panel->m_keepOnScreen)
        {
            return true;
        }
    }
    return false;
}
} // namespace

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
    SGuiMouseRules rules;
    rules.overHoverArea = IsInside(GetMousePos());
    rules.hoverNeedsTopmost = false;
    // Every press grabs it; only a draggable panel moves.
    rules.drags = true;
    rules.grabOrigin = {m_x, m_y};
    rules.dragMoves = m_draggable;
    HandleMouse(message, param, rules);
    if (message == kGuiMsgMouse && m_keepOnScreen && !InsideScrolledContent(*this))
    {
        KeepOnScreen(*this);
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
