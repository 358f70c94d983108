#pragma once
// A window (type 250): a skinned frame with a title bar by which it is dragged, held on the screen,
// and a filled client area for its children.

#include "core/gui/GuiWidget.h"

#include <string>
#include <vector>

/// A word drawn in a window's title bar over a stretch of its client area: a heading for the column
/// of widgets below it when the rows begin at the client area's top.
struct SGuiTitleNote
{
    std::wstring text;
    int32_t left = 0; ///< the stretch, pixels from the client area's left edge
    int32_t right = 0;
    float scale = 1.0f; ///< text scale; a text wider than its stretch is cut
};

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
    /// Drawn after the caption, each centred over its stretch, in the caption's colour.
    std::vector<SGuiTitleNote> m_titleNotes;
};
