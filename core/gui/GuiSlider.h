#pragma once
// A slider (type 260): a knob dragged along a track sets a value from 0 to 1.

#include "core/gui/GuiWidget.h"

class CGuiSlider : public CGuiWidget
{
public:
    CGuiSlider(CRenderer* renderer, CInput* input, CGui* gui);
    ~CGuiSlider() override;

    void Render() override;
    void HandleMessage(int32_t message, uintptr_t param) override;

    /// Half the knob's side: half the height (horizontal) or width (vertical), pixels.
    int32_t GetHalf() const;
    /// The track's ends along the slider, pixels: a = start + half, b = end - half.
    int32_t GetTrackStart() const;
    int32_t GetTrackEnd() const;
    /// The knob centre along the track, pixels (truncated).
    int32_t GetKnobPos() const;

    bool m_enabled = true;
    bool m_vertical = false;
    float m_value = 0.0f; ///< 0 to 1
    CResource* m_skin = nullptr;
};
