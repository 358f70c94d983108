#pragma once
// A check box (type 257): a release over it toggles it.

#include "core/gui/GuiWidget.h"

class CGuiCheckbox : public CGuiWidget
{
public:
    CGuiCheckbox(CRenderer* renderer, CInput* input, CGui* gui);
    ~CGuiCheckbox() override;

    void Render() override;
    void HandleMessage(int32_t message, uintptr_t param) override;

    CResource* m_uncheckedSkin = nullptr;
    CResource* m_hoverSkin = nullptr;
    CResource* m_checkedSkin = nullptr;
    bool m_checked = false;
    /// Drawn as a system dialog's check box: a small square box at the left with the caption beside it
    /// (the whole rectangle still takes the mouse). Otherwise the skin fills the rectangle, no caption.
    bool m_captionBeside = false;
};
