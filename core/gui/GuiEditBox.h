#pragma once
// A one-line edit box (type 259): takes typed characters while focused, filtered by class.

#include "core/gui/GuiWidget.h"

/// Character classes an edit box accepts (flags of m_allowed).
constexpr uint8_t kEditAllowLetters = 1;
constexpr uint8_t kEditAllowDigits = 2;
constexpr uint8_t kEditAllowPunctuation = 4; ///< ASCII punctuation and the space
constexpr uint8_t kEditAllowBackspace = 8;

class CGuiEditBox : public CGuiWidget
{
public:
    CGuiEditBox(CRenderer* renderer, CInput* input, CGui* gui);
    ~CGuiEditBox() override;

    void UpdateLayout() override;
    void Render() override;
    void HandleMessage(int32_t message, uintptr_t param) override;

    /// The text grows while it holds at most this many characters, so it can reach one more.
    int32_t m_maxLength = 20;
    uint8_t m_allowed = kEditAllowLetters | kEditAllowDigits | kEditAllowPunctuation | kEditAllowBackspace;
    CResource* m_normalSkin = nullptr;
    CResource* m_focusedSkin = nullptr;

private:
    void TypeCharacter(uintptr_t c);
};
