#pragma once
// A push button (type 256): raises a click when the left button is pressed and released over it.

#include "core/gui/GuiWidget.h"

class CGuiButton : public CGuiWidget
{
public:
    CGuiButton(CRenderer* renderer, CInput* input, CGui* gui);
    ~CGuiButton() override;

    void UpdateLayout() override;
    void Render() override;
    void HandleMessage(int32_t message, uintptr_t param) override;

    CResource* m_normalSkin = nullptr;
    CResource* m_hoverSkin = nullptr;
    CResource* m_pressedSkin = nullptr;
    float m_highlight = 0.0f; ///< 1 when the mouse enters, fading by 2 per second
};
