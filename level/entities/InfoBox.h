#pragma once
// "_ibox": the info box of a running level. A queue of timed hints, shown one at a time in a fixed
// panel at the left of the virtual 640 x 480 screen; level scripts add hints with "hint_add", other
// code may send the same parameters. The game map creates it and deletes it with itself.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One queued hint.
struct SInfoBoxEntry
{
    float time = -1.0f;            ///< seconds the hint stays; counts down while it is the front entry
    std::string text;              ///< may hold "$" text keys
    uint32_t colour = 0xFFFFFFFFu; ///< 0xAARRGGBB
};

class CInfoBox : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CInfoBox();

    /// Counts the front hint's time down by the step time; a hint that runs out hands its overshoot
    /// to the next one.
    void Update() override;
    /// The panel with the front hint's text, wrapped at word ends and clipped to the panel's text box.
    void DrawOverlay() override;
    /// One hint from "text" and "time" (both needed), "color" (decimal 0xAARRGGBB) and "i" (insertion
    /// mode: 0 append, 1 next after the front, 2 in front, 3 replace the front). A negative time is
    /// a tenth of a second per character of the expanded text, times its magnitude.
    void SetParams(EntityParamMap* params) override;

    const std::vector<SInfoBoxEntry>& GetQueue() const { return m_queue; }

    /// Hints the queue holds at most; beyond it the last one is dropped (logged).
    static constexpr size_t kMaxQueue = 64;

    /// The panel and the box its text is laid out and clipped in (virtual screen pixels).
    static constexpr float kPanelLeft = 10.0f;
    static constexpr float kPanelTop = 250.0f;
    static constexpr float kPanelRight = 130.0f;
    static constexpr float kPanelBottom = 380.0f;
    static constexpr uint32_t kPanelColour = 0x3F20A354u;
    static constexpr float kTextLeft = 20.0f;
    static constexpr float kTextTop = 260.0f;
    static constexpr float kTextRight = 120.0f;
    static constexpr float kTextBottom = 370.0f;

private:
    std::wstring m_expanded;            ///< scratch for the front hint's expanded text
    std::vector<SInfoBoxEntry> m_queue; ///< front first
};

/// A value of "color" as the info box reads it: decimal digits after optional blanks and sign, a
/// negative value wrapping as unsigned arithmetic does, anything beyond 32 bits saturating at
/// 0xFFFFFFFF; 0 when there are no digits.
uint32_t ParseInfoBoxColour(const std::string& text);
