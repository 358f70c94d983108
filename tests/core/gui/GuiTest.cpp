// The manager: events across frames, the hit test between trees, focus, creation and deletion.
#include "core/gui/Gui.h"

#include "core/gui/GuiEditBox.h"
#include "tests/core/gui/GuiTestSupport.h"

#include <algorithm>

// Pressed is raised only in the frame of the press and Clicked only in the frame of the release;
// the following frame holds neither.
TEST_F(GuiTest, PressAndReleaseOverAButtonRaisePressedThenClickedForOneStep)
{
    CGuiWidget* button = Make(kGuiTypeButton, 10, 10, 100, 30);
    Frame(50, 20);
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventPressed, button));
    Frame(50, 20, {Down()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventPressed, button));
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventClicked, button));
    Frame(50, 20, {Up()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventClicked, button));
    // HasEvent answers the same with its arguments in either order.
    EXPECT_TRUE(m_gui.HasEvent(button, kGuiEventClicked));
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventPressed, button));
    Frame(50, 20);
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventClicked, button));
}

TEST_F(GuiTest, APressAndReleaseWithinOneFrameClickExactlyOnce)
{
    struct SCase
    {
        const char* what;
        SIntPoint before; // where the pointer was at the frame before
        SIntPoint now;    // where it is when the press and release arrive
        int clicks;
    };
    const SCase cases[] = {
        {"resting on the button", {50, 20}, {50, 20}, 1},
        {"arriving on the button in the same frame", {300, 300}, {50, 20}, 1},
        {"leaving the button in the same frame", {50, 20}, {300, 300}, 0},
        {"away from the button", {300, 300}, {300, 300}, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CGuiWidget* button = Make(kGuiTypeButton, 10, 10, 100, 30);
        Frame(static_cast<float>(c.before.x), static_cast<float>(c.before.y));
        // Press and release come in one frame; what counts is where the pointer is when they
        // arrive, not where it was the frame before.
        Frame(static_cast<float>(c.now.x), static_cast<float>(c.now.y), {Down(), Up()});
        // Counting the events rather than asking HasEvent checks that a click is raised once and
        // not twice.
        const auto clicks = std::count_if(m_gui.GetEvents().begin(), m_gui.GetEvents().end(),
                                          [&](const SGuiEvent& e) { return e.source == button && e.code == kGuiEventClicked; });
        EXPECT_EQ(clicks, c.clicks);
        Frame(static_cast<float>(c.now.x), static_cast<float>(c.now.y));
        EXPECT_FALSE(m_gui.HasEvent(kGuiEventClicked, button));
        // Make gives id 1, so this removes the case's button and the next case starts with a fresh
        // one.
        m_gui.DeleteWidgets(1);
    }
}

TEST_F(GuiTest, ReleaseAwayFromTheButtonIsNoClickUnlessTheMouseCameBack)
{
    CGuiWidget* button = Make(kGuiTypeButton, 10, 10, 100, 30);
    Frame(50, 20);
    Frame(50, 20, {Down()});
    Frame(300, 300);
    // The release away from the button raises no click; the second half shows that leaving and
    // coming back before the release still counts.
    Frame(300, 300, {Up()});
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventClicked, button));

    Frame(50, 20);
    Frame(50, 20, {Down()});
    Frame(300, 300);
    Frame(50, 20);
    Frame(50, 20, {Up()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventClicked, button));
}

TEST_F(GuiTest, AChildCoversItsParentAndTakesThePress)
{
    CGuiWidget* window = Make(kGuiTypeWindow, 100, 100, 200, 150);
    CGuiWidget* button = Make(kGuiTypeButton, 10, 10, 80, 30, window);
    // A child's position is relative to the window's client area, which starts 4 pixels right and
    // 16 down, so (10, 10) lands at (114, 126).
    EXPECT_EQ(button->m_x, 114);
    EXPECT_EQ(button->m_y, 126);
    Frame(150, 140);
    Frame(150, 140, {Down()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventPressed, button));
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventPressed, window));
    EXPECT_FALSE(m_gui.IsWidgetTopmostAt(window, 150, 140));
    // Off the child the window takes presses itself.
    Frame(250, 200, {Up(), Down()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventPressed, window));
    EXPECT_FALSE(button->m_focused);
    EXPECT_TRUE(window->m_focused);
}

TEST_F(GuiTest, OverlappingTopLevelWindowsBothGetTheClick)
{
    CGuiWidget* first = Make(kGuiTypeWindow, 100, 100, 200, 150);
    CGuiWidget* second = Make(kGuiTypeWindow, 150, 150, 200, 150);
    Frame(200, 200);
    // (200, 200) lies in both windows; being separate top-level trees, each takes the press,
    // unlike a parent under its child.
    Frame(200, 200, {Down()});
    Frame(200, 200, {Up()});
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventClicked, first));
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventClicked, second));
}

TEST_F(GuiTest, CreateWidgetKnowsOnlyTheSixTypes)
{
    struct Case
    {
        int32_t type;
        bool made;
    };
    // Only 250 and 256 to 260 make a widget; the codes between them and those outside are refused
    // with null.
    const Case cases[] = {{250, true},  {256, true},  {257, true}, {258, true}, {259, true}, {260, true},
                          {251, false}, {255, false}, {249, false}, {261, false}, {0, false}, {-1, false}};
    for (const Case& c : cases)
    {
        CGuiWidget* widget = Make(c.type, 0, 0, 10, 10);
        EXPECT_EQ(widget != nullptr, c.made) << c.type;
        if (widget)
        {
            EXPECT_TRUE(widget->m_visible && widget->m_focused) << c.type;
            EXPECT_EQ(widget->m_id, 1u);
        }
    }
}

TEST_F(GuiTest, DeletingAWidgetTakesItsSubtreeAndItsPendingEvents)
{
    int owner = 0;
    int other = 0;
    CGuiWidget* window = Make(kGuiTypeWindow, 100, 100, 200, 150, nullptr, GuiIdOf(&owner));
    CGuiWidget* panel = Make(kGuiTypePanel, 0, 0, 150, 100, window, GuiIdOf(&other));
    Make(kGuiTypeButton, 10, 10, 80, 30, panel, GuiIdOf(&other));
    CGuiWidget* keep = Make(kGuiTypeButton, 400, 400, 50, 20, nullptr, GuiIdOf(&other));
    Frame(130, 140);
    Frame(130, 140, {Down()});
    ASSERT_FALSE(m_gui.GetEvents().empty());

    // Deleting by the window's id takes its whole subtree, including children with another id, and
    // drops the panel button's pending press.
    m_gui.DeleteWidgets(GuiIdOf(&owner));
    ASSERT_EQ(m_gui.GetWidgets().size(), 1u);
    EXPECT_EQ(m_gui.GetWidgets()[0].get(), keep);
    EXPECT_TRUE(m_gui.GetEvents().empty());

    // A page built in the same step sees no stale press.
    CGuiWidget* fresh = Make(kGuiTypeButton, 10, 10, 80, 30);
    EXPECT_FALSE(m_gui.HasEvent(kGuiEventPressed, fresh));
    // An id no widget has deletes nothing.
    m_gui.DeleteWidgets(12345);
    EXPECT_EQ(m_gui.GetWidgets().size(), 2u);
}

TEST_F(GuiTest, DeleteChildWidgetsTakesTheChildrenWithTheIdAtAnyDepth)
{
    CGuiWidget* root = Make(kGuiTypePanel, 0, 0, 640, 480, nullptr, 1);
    CGuiWidget* list = Make(kGuiTypePanel, 0, 0, 300, 300, root, 2);
    Make(kGuiTypePanel, 0, 0, 50, 20, list, 1);
    Make(kGuiTypePanel, 0, 20, 50, 20, list, 2);
    Make(kGuiTypePanel, 0, 0, 50, 20, root, 1);
    // Only children with id 1 go, at any depth; root itself stays, and list stays with its id-2
    // child. Without an id, every child goes.
    m_gui.DeleteChildWidgets(root, 1);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0].get(), list);
    ASSERT_EQ(list->GetChildren().size(), 1u);
    EXPECT_EQ(list->GetChildren()[0]->m_id, 2u);
    m_gui.DeleteChildWidgets(list);
    EXPECT_TRUE(list->GetChildren().empty());
}

TEST_F(GuiTest, TypedCharactersReachEveryEditBoxUntilAPressMovesTheFocus)
{
    auto* first = static_cast<CGuiEditBox*>(Make(kGuiTypeEditBox, 10, 10, 100, 20));
    auto* second = static_cast<CGuiEditBox*>(Make(kGuiTypeEditBox, 10, 50, 100, 20));
    // Both boxes were created focused, so the typed character reaches both of them.
    Frame(300, 300, {Char(L'a')});
    EXPECT_EQ(first->m_caption, L"a");
    EXPECT_EQ(second->m_caption, L"a");
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventTextChanged, first));
    EXPECT_TRUE(m_gui.HasEvent(kGuiEventTextChanged, second));

    Frame(20, 60);
    // The press on the second box takes focus from the first, so the later 'b' reaches only the
    // second.
    Frame(20, 60, {Down()});
    EXPECT_TRUE(second->m_focused);
    EXPECT_FALSE(first->m_focused);
    Frame(20, 60, {Up(), Char(L'b')});
    EXPECT_EQ(first->m_caption, L"a");
    EXPECT_EQ(second->m_caption, L"ab");
}

TEST_F(GuiTest, EventsOfOneWidgetAreCollectedNewestFirstInTreeOrder)
{
    CGuiWidget* window = Make(kGuiTypeWindow, 0, 0, 300, 200);
    auto* box = static_cast<CGuiEditBox*>(Make(kGuiTypeEditBox, 10, 10, 100, 20, window));
    Frame(20, 30);
    // The press lands on the box, so the window behind it raises nothing; the text change is
    // listed before the press.
    Frame(20, 30, {Down(), Char(L'x')});
    // The box's queue holds 6 then 45; the window raised nothing (the box covers it).
    const std::vector<SGuiEvent>& events = m_gui.GetEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, kGuiEventTextChanged);
    EXPECT_EQ(events[1].code, kGuiEventPressed);
    EXPECT_EQ(events[0].source, box);
}
