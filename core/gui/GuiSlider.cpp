// The slider: the knob's place on the track and the drag that sets the value.
#include "core/gui/GuiSlider.h"

#include <algorithm>

CGuiSlider::CGuiSlider(CRenderer* renderer, CInput* input, CGui* gui) : CGuiWidget(renderer, input, gui)
{
    m_skin = LoadSkin(L"gui/slider/1.png");
}

CGuiSlider::~CGuiSlider()
{
    ReleaseSkin(m_skin);
}

int32_t CGuiSlider::GetHalf() const
{
    return m_vertical ? m_width / 2 : m_height / 2;
}

int32_t CGuiSlider::GetTrackStart() const
{
    return (m_vertical ? m_y : m_x) + GetHalf();
}

int32_t CGuiSlider::GetTrackEnd() const
{
    return (m_vertical ? m_y + m_height : m_x + m_width) - GetHalf();
}

int32_t CGuiSlider::GetKnobPos() const
{
    const int32_t a = GetTrackStart();
    return a + static_cast<int32_t>(static_cast<float>(GetTrackEnd() - a) * m_value);
}

void CGuiSlider::HandleMessage(int32_t message, uintptr_t param)
{
    if (!m_visible)
    {
        return;
    }
    const SIntPoint mouse = GetMousePos();
    const int32_t half = GetHalf();
    const int32_t knob = GetKnobPos();
    const int32_t centre = (m_vertical ? m_x : m_y) + half;
    const int32_t along = m_vertical ? mouse.y : mouse.x;
    const int32_t across = m_vertical ? mouse.x : mouse.y;
    SGuiMouseRules rules;
    // The knob's square is its hover area; a press grabs the knob's centre.
    rules.overHoverArea = knob - half <= along && along <= knob + half && centre - half <= across && across <= centre + half;
    rules.hoverNeedsTopmost = false;
    rules.drags = true;
    rules.grabOrigin = m_vertical ? SIntPoint{centre, knob} : SIntPoint{knob, centre};
    HandleMouse(message, param, rules);
    if (message == kGuiMsgMouse && m_dragging && m_enabled)
    {
        const int32_t a = GetTrackStart();
        const int32_t b = GetTrackEnd();
        // A track without length has no position to map the mouse to: the value stays.
        if (b > a)
        {
            const int32_t grab = m_vertical ? m_grabY : m_grabX;
            const float value = static_cast<float>((along - grab) - a) / static_cast<float>(b - a);
            m_value = std::clamp(value, 0.0f, 1.0f);
        }
        PushEvent(kGuiEventValueChanged);
    }
    DispatchToChildren(message, param);
}
