#pragma once
// A window (type 250): a skinned frame with a title bar by which it is dragged, held on the screen,
// and a filled client area for its children.

#include "core/gui/GuiWidget.h"

class CGuiWindow : public CGuiWidget
{
public:
    CGuiWindow(CRenderer* renderer, CInput* input, CGui* gui);
    ~CGuiWindow() override;

    void UpdateLayout() override;
    void Render() override;
    void HandleMessage(int32_t message, uintptr_t param) override;
    void OnNotify(int32_t code, const std::wstring& argument) override;

    /// Title bar height and frame widths, pixels.
    static constexpr int32_t kTitleHeight = 16;
    static constexpr int32_t kFrameWidth = 4;

    CResource* m_skin = nullptr;
};
