#pragma once
// The base of the GUI's widgets: position and rectangles on the virtual 640 x 480 screen, the owned
// children, the queue of raised events, and the helpers the six widget classes share.

#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CGui;
class CInput;
class CRenderer;
class CResource;

/// The tag a creator gives its widgets (menus and editors pass their own address), by which pages
/// are deleted together. Pointer-sized so that two owners never collide.
using GuiWidgetId = uintptr_t;

/// The tag of an owner object.
inline GuiWidgetId GuiIdOf(const void* owner)
{
    return reinterpret_cast<GuiWidgetId>(owner);
}

/// Messages the manager sends (HandleMessage code).
constexpr int32_t kGuiMsgMouse = 1;      ///< the mouse position was updated; parameter 0
constexpr int32_t kGuiMsgButtonDown = 2; ///< parameter kGuiLeftButton
constexpr int32_t kGuiMsgButtonUp = 3;   ///< parameter kGuiLeftButton
constexpr int32_t kGuiMsgChar = 7;       ///< parameter: one UTF-16 code unit
constexpr int32_t kGuiMsgTick = 8;       ///< once per frame; parameter 0
/// The only button parameter the widgets act on: the left mouse button.
constexpr uintptr_t kGuiLeftButton = 31;

/// Event codes the widgets raise.
constexpr int32_t kGuiEventPressed = 6;
constexpr int32_t kGuiEventClicked = 41;
constexpr int32_t kGuiEventTextChanged = 45;
constexpr int32_t kGuiEventValueChanged = 50;

/// Notification that replaces the skin of a window or panel; the argument is a texture path.
constexpr int32_t kGuiNotifySetSkin = 81;

/// Which releases of the left button a widget acts on (CGuiWidget::HandleMouse).
enum class EGuiRelease
{
    Ignored,    ///< none: the widget stays pressed (edit box)
    AfterPress, ///< only after its own press (button)
    Any,        ///< every release, wherever the press began (check box, panel, window, slider)
};

/// One widget's press, click, hover and drag rules, for CGuiWidget::HandleMouse.
struct SGuiMouseRules
{
    /// The mouse lies on the widget's hover area (the rectangle, or its own area).
    bool overHoverArea = false;
    /// Hovering also needs the widget to be topmost under the mouse.
    bool hoverNeedsTopmost = true;
    /// Where a press takes hold of the widget (pressed, and the drag); unset: wherever it is hovered.
    std::optional<bool> overPressArea;
    /// A press that takes hold starts a drag, with the grab offset = mouse - grabOrigin.
    bool drags = false;
    SIntPoint grabOrigin;
    /// While dragged, the widget's position follows the mouse minus the grab offset.
    bool dragMoves = false;
    EGuiRelease release = EGuiRelease::Any;
};

/// What HandleMouse did with a message, for a widget's own additions.
enum class EGuiMouseResult
{
    None,
    Pressed, ///< the press event was raised
    Clicked, ///< the click event was raised
};

class CGuiWidget
{
public:
    CGuiWidget(CRenderer* renderer, CInput* input, CGui* gui);
    /// Gives the skins back to the renderer and deletes the children.
    virtual ~CGuiWidget();
    CGuiWidget(const CGuiWidget&) = delete;
    CGuiWidget& operator=(const CGuiWidget&) = delete;

    /// The client rectangle from the rectangle (base: the same).
    virtual void UpdateLayout();
    /// Draws the widget, then its children. Nothing while hidden.
    virtual void Render() = 0;
    /// One manager message (kGuiMsg...). Nothing while hidden.
    virtual void HandleMessage(int32_t message, uintptr_t param) = 0;
    /// A notification; kGuiNotifySetSkin with a path re-skins a window or a panel (an empty path
    /// removes a panel's skin). Others do nothing.
    virtual void OnNotify(int32_t code, const std::wstring& argument);

    /// Follows a moved parent, recomputes the rectangle, the client rectangle and the clipped client
    /// rectangle.
    void UpdatePosition();
    /// Intersects a rectangle with the parent's client rectangle; a rectangle outside it becomes
    /// empty, never inverted. Nothing without a parent.
    void ClipToParent(CRectI& rect) const;
    /// Positions and draws each child, clipped to this widget's clipped client rectangle.
    void RenderChildren();
    /// Sends the message to every child in order.
    void DispatchToChildren(int32_t message, uintptr_t param);
    void PushEvent(int32_t code) { m_eventQueue.push_back(code); }
    /// Clears the focused flag of the widget and all its descendants.
    void ClearFocus();
    /// The rectangle from position and size alone.
    void UpdateRect() { m_rect = {m_x, m_y, m_x + m_width, m_y + m_height}; }

    /// True when the point lies in x to x + width, y to y + height, ends included.
    bool IsInside(SIntPoint p) const;
    /// The mouse (the manager's pointer, truncated) and whether this widget is topmost under it.
    SIntPoint GetMousePos() const;
    bool IsTopmostAtMouse() const;

    /// The mouse handling the widgets share, for the mouse and left-button messages (others do
    /// nothing). Mouse: hovered from the hover area (and topmost when the rules ask); a dragged widget
    /// that moves follows the mouse. Press, when hovered and topmost: pressed (and grabbed for a drag)
    /// where the press area allows, focused, the press event. Release by the rules: the click event
    /// when hovered and topmost, then pressed and dragging clear.
    EGuiMouseResult HandleMouse(int32_t message, uintptr_t param, const SGuiMouseRules& rules);

    CGuiWidget* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<CGuiWidget>>& GetChildren() const { return m_children; }
    std::vector<std::unique_ptr<CGuiWidget>>& GetChildren() { return m_children; }
    std::vector<int32_t>& GetEventQueue() { return m_eventQueue; }

    CRenderer* m_renderer = nullptr;
    CInput* m_input = nullptr;
    CGui* m_gui = nullptr;
    std::vector<int32_t> m_eventQueue;
    std::vector<std::unique_ptr<CGuiWidget>> m_children;
    bool m_focused = false;
    uint32_t m_fillColor = 0;
    std::wstring m_caption;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_visible = true;
    float m_textScale = 1.0f;
    uint32_t m_textColor = 0xFF000000u;
    int32_t m_x = 0; ///< absolute screen position, pixels
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    CRectI m_rect;
    CRectI m_clientRect;
    CRectI m_clippedClientRect;
    CGuiWidget* m_parent = nullptr;
    int32_t m_parentX = 0; ///< the parent's position when last followed
    int32_t m_parentY = 0;
    GuiWidgetId m_id = 0;
    /// Drag state of the widgets that are dragged (window, panel, slider knob).
    bool m_dragging = false;
    int32_t m_grabX = 0; ///< mouse minus the grabbed point when the drag began
    int32_t m_grabY = 0;

protected:
    /// A skin texture loaded through the renderer; null without one.
    CResource* LoadSkin(const wchar_t* path);
    void ReleaseSkin(CResource*& skin);
    /// Gives the skin back and takes the texture of the path instead; an empty path leaves no skin.
    void ReplaceSkin(CResource*& skin, const std::wstring& path);
};
