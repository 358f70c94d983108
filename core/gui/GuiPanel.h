#pragma once
// A panel (type 258): a filled or skinned box with a caption, used as list, label, colour box and
// preview; optionally dragged by the mouse.

#include "core/gui/GuiWidget.h"

class CGuiPanel : public CGuiWidget
{
public:
    CGuiPanel(CRenderer* renderer, CInput* input, CGui* gui);
    ~CGuiPanel() override;

    void Render() override;
    void HandleMessage(int32_t message, uintptr_t param) override;
    void OnNotify(int32_t code, const std::wstring& argument) override;

    uint32_t m_textFlags = 0x18; ///< caption layout flags of the font
    bool m_draggable = false;
    /// Moved back onto the screen at every mouse message; false for content that scrolls, whose
    /// panels (its rows) then stay where the scroll puts them too.
    bool m_keepOnScreen = true;
    CResource* m_skin = nullptr;
};
