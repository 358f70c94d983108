// The widget classes: hover edges, the edit-box filter, slider maths, dragging and clipping.
#include "core/gui/GuiButton.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiEditBox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/gui/GuiWindow.h"
#include "tests/core/gui/GuiTestSupport.h"

#include <cmath>
#include <string>

// The button covers x from 10 to 110 and y from 10 to 40. The top-left point counts as hovered,
// while (110, 40) and (110, 39) do not and (109.9, 39.9) does, so the right and bottom edges are
// exclusive even for fractional cursor positions.
TEST_F(GuiTest, HoverEdgesOfButtonAndCheckbox)
{
    CGuiWidget* button = Make(kGuiTypeButton, 10, 10, 100, 30);
    CGuiWidget* box = Make(kGuiTypeCheckbox, 10, 100, 100, 30);
    struct Case
    {
        float x, y;
        bool buttonHovered;
    };
    const Case buttonCases[] = {{10, 10, true}, {109, 39, true}, {110, 40, false}, {110, 39, false},
                                {9, 20, false}, {109.9f, 39.9f, true}};
    for (const Case& c : buttonCases)
    {
        Frame(c.x, c.y);
        EXPECT_EQ(button->m_hovered, c.buttonHovered) << c.x << "," << c.y;
    }
    // The checkbox spans x 10 to 110 and y 100 to 130, yet (110, 130) reads as hovered while (111,
    // 130) and (110, 131) do not: unlike the button, its right and bottom edges count as inside.
    const Case boxCases[] = {{110, 130, true}, {10, 100, true}, {111, 130, false}, {110, 131, false}};
    for (const Case& c : boxCases)
    {
        Frame(c.x, c.y);
        EXPECT_EQ(box->m_hovered, c.buttonHovered) << c.x << "," << c.y;
    }
}

TEST_F(GuiTest, EditBoxCharacterFilter)
{
    struct Case
    {
        // A bit mask of accepted character classes; under 0x0F every printable ASCII character
        // from space to tilde is expected to be accepted.
        uint8_t allowed;
        std::wstring start;
        wchar_t typed;
        std::wstring result;
    };
    const std::wstring twenty(20, L'x');
    const std::wstring twentyOne(21, L'x');
    // With 0x0F, codes 127 and above are refused, and so are 9, 13 and 8 on an empty caption,
    // while 8 on "ab" removes the last character. The length cases show 20 characters growing to
    // 21, 21 refusing more, and 8 taking 21 back to 20. Under the letters-only mask, 8 is expected
    // to leave "ab" unchanged.
    const Case cases[] = {
        {0x0F, L"", L'a', L"a"},
        {0x0F, L"", L'Z', L"Z"},
        {0x0F, L"", L'7', L"7"},
        {0x0F, L"", L' ', L" "},
        {0x0F, L"", L'!', L"!"},
        {0x0F, L"", L'/', L"/"},
        {0x0F, L"", L':', L":"},
        {0x0F, L"", L'@', L"@"},
        {0x0F, L"", L'[', L"["},
        {0x0F, L"", L'`', L"`"},
        {0x0F, L"", L'{', L"{"},
        {0x0F, L"", L'~', L"~"},
        {0x0F, L"", 127, L""},
        {0x0F, L"", 128, L""},
        {0x0F, L"", 0xE9, L""},
        {0x0F, L"", 0x20AC, L""},
        {0x0F, L"", 9, L""},
        {0x0F, L"", 13, L""},
        {0x0F, L"", 8, L""},
        {0x0F, L"ab", 8, L"a"},
        {0x0F, twenty, L'y', twenty + L"y"},
        {0x0F, twentyOne, L'y', twentyOne},
        {0x0F, twentyOne, 8, twenty},
        {kEditAllowDigits, L"", L'a', L""},
        {kEditAllowDigits, L"", L'5', L"5"},
        {kEditAllowLetters, L"", L'-', L""},
        {kEditAllowLetters, L"ab", 8, L"ab"},
        {kEditAllowPunctuation, L"", L'.', L"."},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh box made with Make's default id 1, the id given to DeleteWidgets
        // at the end of the loop, so the next case starts without this box.
        auto* box = static_cast<CGuiEditBox*>(Make(kGuiTypeEditBox, 10, 10, 100, 20));
        box->m_allowed = c.allowed;
        box->m_caption = c.start;
        // The cursor at (300, 300) lies outside the box, which spans 10 to 110 by 10 to 30, yet
        // the typed character is still expected to reach it.
        Frame(300, 300, {Char(c.typed)});
        EXPECT_EQ(box->m_caption, c.result) << "typed " << static_cast<int>(c.typed);
        // The text-changed event is expected exactly when the caption differs afterwards, so a
        // refused character or an 8 on an empty caption raises none.
        EXPECT_EQ(m_gui.HasEvent(kGuiEventTextChanged, box), c.result != c.start) << static_cast<int>(c.typed);
        m_gui.DeleteWidgets(1);
    }
}

TEST_F(GuiTest, EditBoxStopsGrowingAtOneMoreThanItsMaximum)
{
    auto* box = static_cast<CGuiEditBox*>(Make(kGuiTypeEditBox, 10, 10, 100, 20));
    // Thirty characters, one per frame, cycling a to z. Growth halts at 21, matching the filter
    // case in which a 21-character caption refuses another character.
    for (int i = 0; i < 30; ++i)
    {
        Frame(300, 300, {Char(L'a' + static_cast<wchar_t>(i % 26))});
    }
    EXPECT_EQ(box->m_caption.size(), 21u);
}

TEST_F(GuiTest, SliderKnobAndDragClampedToTheTrack)
{
    auto* slider = static_cast<CGuiSlider*>(Make(kGuiTypeSlider, 0, 0, 200, 20));
    slider->m_value = 0.5f;
    // The track is inset 10 pixels from each end of the 200-pixel width, leaving 180 pixels; at
    // 0.5 the knob sits at 10 + 0.5 x 180 = 100.
    EXPECT_EQ(slider->GetTrackStart(), 10);
    EXPECT_EQ(slider->GetTrackEnd(), 190);
    EXPECT_EQ(slider->GetKnobPos(), 100);

    Frame(100, 10);
    EXPECT_TRUE(slider->m_hovered);
    // The press lands 3 pixels right of the knob, and that offset is kept for the whole drag.
    Frame(103, 12, {Down()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventPressed, slider));
    EXPECT_TRUE(slider->m_dragging);
    // The grab offset keeps the knob under the same point of the mouse.
    Frame(103 + 45, 12);
    // The cursor at 148 puts the knob at 148 - 3 = 145, and (145 - 10) / 180 = 0.75.
    EXPECT_FLOAT_EQ(slider->m_value, 0.75f);
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventValueChanged, slider));
    // Past the track's end the value clamps to 1, and a value-changed event is still expected on
    // each frame of the drag even though the value no longer moves.
    for (float x : {400.0f, 639.0f})
    {
        Frame(x, 12);
        EXPECT_FLOAT_EQ(slider->m_value, 1.0f);
        EXPECT_TRUE(m_gui.HasEvent(kGuiEventValueChanged, slider)) << "every update of the drag";
    }
    // At x 0 the knob would sit at -3, left of the track start at 10, so the value clamps to 0.
    Frame(0, 12);
    EXPECT_FLOAT_EQ(slider->m_value, 0.0f);
    // The release ends the drag; the move that follows must neither change the value nor raise an
    // event.
    Frame(0, 12, {Up()});
    EXPECT_FALSE(slider->m_dragging);
    Frame(100, 12);
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventValueChanged, slider));
    EXPECT_FLOAT_EQ(slider->m_value, 0.0f);
}

TEST_F(GuiTest, VerticalSliderRunsDownItsHeight)
{
    auto* slider = static_cast<CGuiSlider*>(Make(kGuiTypeSlider, 100, 100, 16, 240));
    slider->m_vertical = true;
    // A vertical slider measures its track along its height. The track runs 108 to 332, which is 8
    // pixels in from each end of 100 to 340 and half the 16-pixel thickness, just as the
    // horizontal slider was inset half of its 20-pixel height.
    EXPECT_EQ(slider->GetTrackStart(), 108);
    EXPECT_EQ(slider->GetTrackEnd(), 332);
    Frame(108, 108);
    Frame(108, 108, {Down()});
    // Pressed at the track start, the drag moves 112 of the track's 224 pixels, which gives 0.5.
    Frame(108, 108 + 112);
    EXPECT_FLOAT_EQ(slider->m_value, 0.5f);
}

TEST_F(GuiTest, SliderWithoutTrackLengthKeepsItsValue)
{
    // Neither width leaves the slider a track to move along, so a 30-pixel drag must keep 0.25 and
    // must not yield NaN.
    for (int32_t width : {20, 10})
    {
        auto* slider = static_cast<CGuiSlider*>(Make(kGuiTypeSlider, 50, 50, width, 20));
        slider->m_value = 0.25f;
        // The press is made on the knob itself, so the drag starts however short the track is.
        const float knob = static_cast<float>(slider->GetKnobPos());
        Frame(knob, 60);
        Frame(knob, 60, {Down()});
        ASSERT_TRUE(slider->m_dragging) << width;
        Frame(knob + 30, 60);
        EXPECT_FALSE(std::isnan(slider->m_value)) << width;
        EXPECT_FLOAT_EQ(slider->m_value, 0.25f) << width;
        m_gui.DeleteWidgets(1);
    }
}

TEST_F(GuiTest, WindowDraggedByItsTitleIsHeldOnTheScreen)
{
    auto* window = static_cast<CGuiWindow*>(Make(kGuiTypeWindow, 100, 100, 200, 100));
    CGuiWidget* child = Make(kGuiTypeButton, 0, 0, 50, 20, window);
    // The press is 5 pixels below the window's top edge, on its title, which starts a drag.
    Frame(150, 105);
    Frame(150, 105, {Down()});
    EXPECT_TRUE(window->m_dragging);
    Frame(170, 125);
    EXPECT_EQ(window->m_x, 120);
    EXPECT_EQ(window->m_y, 120);
    // The child's origin (0, 0) lies 4 pixels right of and 16 below the window's corner, so after
    // the (20, 20) move it lands at (124, 136).
    EXPECT_EQ(child->m_x, 124) << "children follow their window";
    EXPECT_EQ(child->m_y, 136);
    // The window is held inside the 640 x 480 screen: its right and bottom edges stop at the
    // screen's, and at negative cursor positions its corner stops at (0, 0).
    Frame(900, 700);
    EXPECT_EQ(window->m_x, 640 - 200);
    EXPECT_EQ(window->m_y, 480 - 100);
    Frame(-50, -50);
    EXPECT_EQ(window->m_x, 0);
    EXPECT_EQ(window->m_y, 0);
    Frame(-50, -50, {Up()});
    // After the release, moving the cursor no longer moves the window.
    Frame(300, 300);
    EXPECT_EQ(window->m_x, 0);

    // A press in the client area does not drag.
    Frame(100, 60, {Down()});
    EXPECT_FALSE(window->m_dragging);
}

TEST_F(GuiTest, PanelDragFollowsItsFlags)
{
    struct Case
    {
        bool draggable;
        bool keepOnScreen;
        int32_t endX;
    };
    // The press is 10 pixels into the panel and the cursor ends at 700. A panel that cannot be
    // dragged stays at 100, one kept on screen stops at 640 - 100 = 540, and a free one follows to
    // 700 - 10 = 690.
    const Case cases[] = {{false, true, 100}, {true, true, 640 - 100}, {true, false, 700 - 10}};
    for (const Case& c : cases)
    {
        auto* panel = static_cast<CGuiPanel*>(Make(kGuiTypePanel, 100, 100, 100, 50));
        panel->m_draggable = c.draggable;
        panel->m_keepOnScreen = c.keepOnScreen;
        Frame(110, 110);
        Frame(110, 110, {Down()});
        Frame(700, 110);
        EXPECT_EQ(panel->m_x, c.endX) << c.draggable << c.keepOnScreen;
        Frame(700, 110, {Up()});
        m_gui.DeleteWidgets(1);
    }
}

TEST_F(GuiTest, ChildOutsideItsParentsClientAreaIsClippedAndCannotBeHitThere)
{
    CGuiWidget* window = Make(kGuiTypeWindow, 100, 100, 200, 100);
    // The button starts 150 pixels into the client area, whose left edge is 4 pixels inside the
    // window, so it would span 254 to 354, past the window's right edge at 300.
    CGuiWidget* button = Make(kGuiTypeButton, 150, 0, 100, 30, window);
    Frame(320, 130);
    EXPECT_FALSE(button->m_hovered);
    EXPECT_FALSE(m_gui.IsWidgetTopmostAt(button, 320, 130));
    // The rectangle is cut at 296, 4 pixels inside the window's right edge. x 320 lies in the
    // cut-off part, so neither hover nor the topmost test sees the button there.
    EXPECT_EQ(button->m_rect.x2, 296);
    EXPECT_EQ(button->m_rect.x1, 254);
    Frame(270, 130);
    EXPECT_TRUE(button->m_hovered);

    // This child would start at 404, wholly right of the clip edge at 296; its rectangle collapses
    // to zero width instead of having x1 beyond x2.
    CGuiWidget* outside = Make(kGuiTypePanel, 300, 0, 20, 20, window);
    EXPECT_EQ(outside->m_rect.x1, outside->m_rect.x2) << "empty, not inverted";
}

TEST_F(GuiTest, CheckboxTogglesOnAReleaseOverIt)
{
    auto* box = static_cast<CGuiCheckbox*>(Make(kGuiTypeCheckbox, 10, 10, 20, 20));
    Frame(20, 20);
    Frame(20, 20, {Down()});
    Frame(20, 20, {Up()});
    EXPECT_TRUE(box->m_checked);
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventClicked, box));
    // A press that began elsewhere still toggles.
    Frame(200, 200, {Down()});
    Frame(20, 20);
    Frame(20, 20, {Up()});
    EXPECT_FALSE(box->m_checked);
}

TEST_F(GuiTest, HiddenWidgetsAndTheirChildrenIgnoreEverything)
{
    CGuiWidget* window = Make(kGuiTypeWindow, 0, 0, 300, 200);
    CGuiWidget* button = Make(kGuiTypeButton, 10, 10, 80, 30, window);
    // Hiding the window hides its button too: a full hover, press and release over the button
    // leaves no event at all and no hover.
    window->m_visible = false;
    Frame(30, 40);
    Frame(30, 40, {Down()});
    Frame(30, 40, {Up()});
    EXPECT_TRUE(m_gui.GetEvents().empty());
    EXPECT_FALSE(button->m_hovered);
    // A hidden child no longer covers its parent.
    window->m_visible = true;
    button->m_visible = false;
    EXPECT_TRUE(m_gui.IsWidgetTopmostAt(window, 30, 40));
}

TEST_F(GuiTest, LaterSiblingsCoverEarlierOnes)
{
    CGuiWidget* window = Make(kGuiTypeWindow, 0, 0, 300, 200);
    CGuiWidget* under = Make(kGuiTypePanel, 10, 10, 100, 100, window);
    CGuiWidget* over = Make(kGuiTypePanel, 50, 50, 100, 100, window);
    // On screen, under spans 14 to 114 by 26 to 126 and over spans 54 to 154 by 66 to 166. At (80,
    // 80) both cover the point and the later sibling is topmost, while (20, 30) is covered only by
    // the earlier one.
    EXPECT_FALSE(m_gui.IsWidgetTopmostAt(under, 80, 80));
    EXPECT_TRUE(m_gui.IsWidgetTopmostAt(over, 80, 80));
    EXPECT_TRUE(m_gui.IsWidgetTopmostAt(under, 20, 30));
}

TEST_F(GuiTest, PanelSkinNotificationWithAnEmptyPathClearsTheSkin)
{
    auto* panel = static_cast<CGuiPanel*>(Make(kGuiTypePanel, 0, 0, 10, 10));
    // An empty path loads no skin; the panel is expected to end with no skin, the fill colour
    // below, no dragging and kept on screen.
    panel->OnNotify(kGuiNotifySetSkin, L"");
    EXPECT_EQ(panel->m_skin, nullptr);
    EXPECT_EQ(panel->m_fillColor, 0x7F7F7F7Fu);
    EXPECT_FALSE(panel->m_draggable);
    EXPECT_TRUE(panel->m_keepOnScreen);
}
