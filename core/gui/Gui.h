#pragma once
// The widget manager (g_Gui): creates widgets by type number, keeps the widget trees, feeds them the
// frame's mouse and keyboard, collects the events they raise into one list that the game polls, moves
// the keyboard focus and draws the trees over the game.

#include "core/gui/GuiWidget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGuiDialogs;
class CInput;
class CRenderer;
class CWindowEventSource;
struct SProgressPanelView;

/// Widget type numbers of CreateWidget.
constexpr int32_t kGuiTypeWindow = 250;
constexpr int32_t kGuiTypeButton = 256;
constexpr int32_t kGuiTypeCheckbox = 257;
constexpr int32_t kGuiTypePanel = 258;
constexpr int32_t kGuiTypeEditBox = 259;
constexpr int32_t kGuiTypeSlider = 260;

/// Where the manager takes the mouse position from.
enum class EGuiPointer
{
    VirtualCursor, ///< the input service's virtual cursor, moved by the mouse speed (the game's GUI)
    SystemCursor,  ///< the system pointer's place in the window, 1:1 (dialogs standing for system ones)
};

/// One raised event.
struct SGuiEvent
{
    int32_t code = 0;
    CGuiWidget* source = nullptr;
};

class CGui
{
public:
    /// None of the services is owned. Without a renderer nothing is loaded or drawn (the logic still
    /// runs); without an event source no window messages reach the widgets.
    CGui(CRenderer* renderer, CInput* input, CWindowEventSource* window);
    /// Shutdown: deletes every widget and both lists.
    ~CGui();
    CGui(const CGui&) = delete;
    CGui& operator=(const CGui&) = delete;

    /// A new widget of a type number (250, 256-260) at x, y (screen pixels, or relative to the
    /// parent's client area), owned by the parent or, without one, by the manager. Null for any other
    /// type. The widget starts focused and visible.
    CGuiWidget* CreateWidget(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height,
                             const std::wstring& caption, CGuiWidget* parent, GuiWidgetId id);

    /// Sets up a widget constructed by the caller exactly as CreateWidget does and takes it over.
    CGuiWidget* AttachWidget(std::unique_ptr<CGuiWidget> widget, int32_t x, int32_t y, int32_t width,
                             int32_t height, const std::wstring& caption, CGuiWidget* parent, GuiWidgetId id);

    /// Deletes every top-level widget that carries the id, with its whole subtree, and the pending
    /// events of every deleted widget. An id nobody carries does nothing.
    void DeleteWidgets(GuiWidgetId id);
    /// Deletes the children of the widget that carry the id (each with its whole subtree) and, below
    /// the children that stay, their descendants with the id.
    void DeleteChildWidgets(CGuiWidget* widget, GuiWidgetId id);
    /// Deletes every child of the widget with its subtree.
    void DeleteChildWidgets(CGuiWidget* widget);

    /// Once per frame, before the fixed steps: tick, window messages, mouse, event collection, focus.
    void Update();
    /// Once per frame after the entity draw pass, with the default camera.
    void Render();
    /// Draws the engine's arrow pointer (white, outlined in black) at the mouse, for screens that hide
    /// or cannot rely on the system cursor; nothing without a renderer.
    void RenderPointerArrow() const;

    /// True when the event list holds that code raised by that widget.
    bool HasEvent(int32_t code, const CGuiWidget* widget) const;
    bool HasEvent(const CGuiWidget* widget, int32_t code) const { return HasEvent(code, widget); }

    /// The focus step of Update: each press event moves the focus to its source, in list order.
    void UpdateFocus();

    /// The hit test of the widgets: the point (screen pixels) lies on the widget and nothing drawn
    /// after it in its own tree covers it there. Other top-level trees never cover it.
    bool IsWidgetTopmostAt(const CGuiWidget* widget, int32_t x, int32_t y) const;

    /// Empties the event list; the main loop calls it after every fixed step.
    void ClearEvents() { m_events.clear(); }

    /// Appends one event record.
    void AddEvent(int32_t code, CGuiWidget* widget) { m_events.push_back({code, widget}); }

    const std::vector<SGuiEvent>& GetEvents() const { return m_events; }
    const std::vector<std::unique_ptr<CGuiWidget>>& GetWidgets() const { return m_widgets; }

    /// Colour of edit-box texts and window captions (0xAARRGGBB).
    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color) { m_color = color; }

    CRenderer* GetRenderer() const { return m_renderer; }
    CInput* GetInput() const { return m_input; }

    /// The mouse on the virtual screen, truncated toward zero: the pointer the manager follows.
    SIntPoint GetMousePos() const;
    /// Chooses the pointer (the virtual cursor at start).
    void SetPointer(EGuiPointer pointer) { m_pointer = pointer; }

    /// Makes the engine's utility dialogs (popup menu, file dialogs, colour chooser) answer the
    /// platform's dialog calls, drawn over the backdrop; they go with the manager.
    void InstallDialogs(std::function<void()> drawBackdrop);

    /// Runs the modal progress panel of the installed dialogs (CGuiDialogs::RunProgressPanel). Without
    /// them it only polls until the work is done.
    void RunProgressPanel(const SProgressPanelView& initial, const std::function<bool(SProgressPanelView&)>& poll);

private:
    void SendToAll(int32_t message, uintptr_t param);
    void CollectEvents(CGuiWidget& widget);
    void PurgeEvents(const CGuiWidget& subtree);

    std::vector<std::unique_ptr<CGuiWidget>> m_widgets;
    std::vector<SGuiEvent> m_events;
    uint32_t m_color = 0xFF000000u;
    CRenderer* m_renderer = nullptr;
    CInput* m_input = nullptr;
    CWindowEventSource* m_window = nullptr;
    std::unique_ptr<CGuiDialogs> m_dialogs;
    EGuiPointer m_pointer = EGuiPointer::VirtualCursor;
};

/// The GUI of the running application; null before start-up step 14 and after shutdown.
extern CGui* g_Gui;
