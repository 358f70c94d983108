// Stand-in for the GUI's drawing while the program has no renderer: widgets hold no skins and lay
// out their children without drawing anything.
#include "core/gui/Gui.h"
#include "core/gui/GuiButton.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiEditBox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/gui/GuiWindow.h"

CResource* CGuiWidget::LoadSkin(const wchar_t* /*path*/)
{
    return nullptr;
}

void CGuiWidget::ReleaseSkin(CResource*& skin)
{
    skin = nullptr;
}

void CGuiWidget::RenderChildren()
{
    for (const std::unique_ptr<CGuiWidget>& child : m_children)
    {
        child->UpdatePosition();
        child->Render();
    }
}

#define GUI_RENDER_WITHOUT_RENDERER(Class) \
    void Class::Render()                   \
    {                                      \
        if (m_visible)                     \
        {                                  \
            RenderChildren();              \
        }                                  \
    }

GUI_RENDER_WITHOUT_RENDERER(CGuiButton)
GUI_RENDER_WITHOUT_RENDERER(CGuiCheckbox)
GUI_RENDER_WITHOUT_RENDERER(CGuiEditBox)
GUI_RENDER_WITHOUT_RENDERER(CGuiPanel)
GUI_RENDER_WITHOUT_RENDERER(CGuiWindow)
GUI_RENDER_WITHOUT_RENDERER(CGuiSlider)

void CGuiDialogs::DrawFrame(CGui& /*gui*/)
{
}
