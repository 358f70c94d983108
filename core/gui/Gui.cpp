// The widget manager: creation by type number, the per-frame message feed, event collection, focus,
// the hit test and subtree deletion.
#include "core/gui/Gui.h"

#include "core/app/FrameSource.h"
#include "core/gui/GuiButton.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiEditBox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/gui/GuiWindow.h"
#include "core/input/Input.h"

#include <algorithm>
#include <new>
#include <unordered_set>

// Starts null; nothing in this file assigns it.
CGui* g_Gui = nullptr;

namespace
{
// Adds the widget and then every descendant, depth first, to the set. PurgeEvents matches event
// sources against the set by address, so the widgets must still be alive while this runs.
void CollectSubtree(const CGuiWidget& widget, std::unordered_set<const CGuiWidget*>& out)
{
    out.insert(&widget);
    for (const std::unique_ptr<CGuiWidget>& child : widget.GetChildren())
    {
        CollectSubtree(*child, out);
    }
}

// True when a visible widget of the subtree covers the point: its client rectangle clipped to its
// own rectangle. Hidden widgets are skipped with their children.
bool SubtreeCovers(const CGuiWidget& widget, SIntPoint p)
{
    if (!widget.m_visible)
    {
        return false;
    }
    // The covering area is where the two rectangles overlap, so a widget's border outside its
    // client area never counts. A button whose client rectangle is its rectangle inset by 8,
    // spanning 0,0 to 100,40, covers only 8,8 to 92,32.
    const CRectI area{std::max(widget.m_clientRect.x1, widget.m_rect.x1),
                      std::max(widget.m_clientRect.y1, widget.m_rect.y1),
                      std::min(widget.m_clientRect.x2, widget.m_rect.x2),
                      std::min(widget.m_clientRect.y2, widget.m_rect.y2)};
    if (area.Contains(p))
    {
        return true;
    }
    // Children are tried even when the widget's own area misses the point, because a child may
    // reach outside its parent.
    for (const std::unique_ptr<CGuiWidget>& child : widget.GetChildren())
    {
        if (SubtreeCovers(*child, p))
        {
            return true;
        }
    }
    return false;
}
} // namespace

// The three pointers are kept as given and not owned; any of them may be null.
CGui::CGui(CRenderer* renderer, CInput* input, CWindowEventSource* window)
    : m_renderer(renderer), m_input(input), m_window(window)
{
}

CGui::~CGui()
{
    // The dialogs go first, and their destructor uninstalls the platform hooks. The event list is
    // emptied before the widgets are destroyed, so no record points at a freed widget.
    m_dialogs.reset();
    m_events.clear();
    m_widgets.clear();
}

CGuiWidget* CGui::CreateWidget(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height,
                               const std::wstring& caption, CGuiWidget* parent, GuiWidgetId id)
{
    std::unique_ptr<CGuiWidget> widget;
    // Constructors run with no position yet, and AttachWidget sets every field afterwards. An
    // unknown type returns null before anything is allocated.
    switch (type)
    {
    case kGuiTypeWindow:
        // The nothrow form turns a failed allocation into a null pointer, which is caught below,
        // instead of an exception.
        widget.reset(new (std::nothrow) CGuiWindow(m_renderer, m_input, this));
        break;
    case kGuiTypeButton:
        widget.reset(new (std::nothrow) CGuiButton(m_renderer, m_input, this));
        break;
    case kGuiTypeCheckbox:
        widget.reset(new (std::nothrow) CGuiCheckbox(m_renderer, m_input, this));
        break;
    case kGuiTypePanel:
        widget.reset(new (std::nothrow) CGuiPanel(m_renderer, m_input, this));
        break;
    case kGuiTypeEditBox:
        widget.reset(new (std::nothrow) CGuiEditBox(m_renderer, m_input, this));
        break;
    case kGuiTypeSlider:
        widget.reset(new (std::nothrow) CGuiSlider(m_renderer, m_input, this));
        break;
    default:
        return nullptr;
    }
    if (!widget)
    {
        return nullptr;
    }
    return AttachWidget(std::move(widget), x, y, width, height, caption, parent, id);
}

CGuiWidget* CGui::AttachWidget(std::unique_ptr<CGuiWidget> widget, int32_t x, int32_t y, int32_t width,
                               int32_t height, const std::wstring& caption, CGuiWidget* parent, GuiWidgetId id)
{
    if (!widget)
    {
        return nullptr;
    }
    // The raw pointer is taken before the move, because the unique_ptr is empty after it.
    CGuiWidget* raw = widget.get();
    if (parent)
    {
        // Coordinates are relative to the parent's client area: with a client rectangle starting
        // at 120,40, a child at 8,4 lands at 128,44 on screen.
        x += parent->m_clientRect.x1;
        y += parent->m_clientRect.y1;
        raw->m_parentX = parent->m_x;
        raw->m_parentY = parent->m_y;
        parent->GetChildren().push_back(std::move(widget));
    }
    else
    {
        m_widgets.push_back(std::move(widget));
    }
    raw->m_parent = parent;
    raw->m_gui = this;
    // Every widget starts focused and loses focus only when UpdateFocus handles a press.
    raw->m_focused = true;
    raw->m_caption = caption;
    raw->m_visible = true;
    raw->m_pressed = false;
    raw->m_hovered = false;
    raw->m_x = x;
    raw->m_y = y;
    raw->m_width = width;
    raw->m_height = height;
    raw->m_id = id;
    // Called last so that it sees the final position, size and parent.
    raw->UpdatePosition();
    return raw;
}

void CGui::PurgeEvents(const CGuiWidget& subtree)
{
    // Runs before the subtree is erased, so HasEvent and GetEvents never hand out a pointer to a
    // deleted widget.
    std::unordered_set<const CGuiWidget*> doomed;
    CollectSubtree(subtree, doomed);
    std::erase_if(m_events, [&](const SGuiEvent& e) { return doomed.contains(e.source); });
}

void CGui::DeleteWidgets(GuiWidgetId id)
{
    // The index only advances when nothing was erased, because erase slides the next widget into
    // slot i. Several widgets with the same id are all removed.
    for (size_t i = 0; i < m_widgets.size();)
    {
        if (m_widgets[i]->m_id == id)
        {
            PurgeEvents(*m_widgets[i]);
            m_widgets.erase(m_widgets.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
}

void CGui::DeleteChildWidgets(CGuiWidget* widget, GuiWidgetId id)
{
    if (!widget)
    {
        return;
    }
    std::vector<std::unique_ptr<CGuiWidget>>& children = widget->GetChildren();
    // The index rule is the same as in DeleteWidgets. Only kept children are searched deeper,
    // since an erased child took its whole subtree with it.
    for (size_t i = 0; i < children.size();)
    {
        if (children[i]->m_id == id)
        {
            PurgeEvents(*children[i]);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            DeleteChildWidgets(children[i].get(), id);
            ++i;
        }
    }
}

void CGui::DeleteChildWidgets(CGuiWidget* widget)
{
    if (!widget)
    {
        return;
    }
    // Each child's subtree is purged of events before the list is cleared.
    for (const std::unique_ptr<CGuiWidget>& child : widget->GetChildren())
    {
        PurgeEvents(*child);
    }
    widget->GetChildren().clear();
}

SIntPoint CGui::GetMousePos() const
{
    if (!m_input)
    {
        return {0, 0};
    }
    // The system cursor is returned as it is. The virtual cursor's floats are cast, so 12.7, -3.4
    // becomes 12, -3.
    if (m_pointer == EGuiPointer::SystemCursor)
    {
        return m_input->GetOsCursorPos();
    }
    const CVec2 cursor = m_input->GetVirtualCursor();
    return {static_cast<int32_t>(cursor.x), static_cast<int32_t>(cursor.y)};
}

void CGui::SendToAll(int32_t message, uintptr_t param)
{
    // Only top-level widgets are called here; the manager does not walk their children.
    for (const std::unique_ptr<CGuiWidget>& widget : m_widgets)
    {
        widget->HandleMessage(message, param);
    }
}

void CGui::CollectEvents(CGuiWidget& widget)
{
    std::vector<int32_t>& queue = widget.GetEventQueue();
    // The queue is read back to front, so the last event a widget raised comes first in the list.
    // Clearing it afterwards means each event is collected once, and a parent's events come before
    // its children's.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it)
    {
        m_events.push_back({*it, &widget});
    }
    queue.clear();
    for (const std::unique_ptr<CGuiWidget>& child : widget.GetChildren())
    {
        CollectEvents(*child);
    }
}

void CGui::Update()
{
    // The order within a frame is fixed. The tick goes first, then each logged character or
    // left-button message in arrival order, then one more mouse pass so hover follows the pointer
    // in frames without clicks. Collection comes next, and focus last, because it reads the
    // collected list.
    SendToAll(kGuiMsgTick, 0);
    if (m_window)
    {
        for (const WindowMessageRecord& record : m_window->GetMessageLog())
        {
            switch (record.message)
            {
            case kMsgChar:
                // The character code travels as the parameter.
                SendToAll(kGuiMsgChar, record.wParam);
                break;
            case kMsgLButtonDown:
            case kMsgLButtonUp:
                // Hover follows the pointer first: a press and release that both came since the last
                // frame, even with the pointer arriving in that same frame, are judged where the
                // pointer is now, so the button sees them as exactly one click.
                SendToAll(kGuiMsgMouse, 0);
                SendToAll(record.message == kMsgLButtonDown ? kGuiMsgButtonDown : kGuiMsgButtonUp, kGuiLeftButton);
                break;
            default:
                break;
            }
        }
    }
    SendToAll(kGuiMsgMouse, 0);
    for (const std::unique_ptr<CGuiWidget>& widget : m_widgets)
    {
        CollectEvents(*widget);
    }
    UpdateFocus();
}

void CGui::UpdateFocus()
{
    // Each press clears focus everywhere and focuses its source, so when there are several presses
    // the last one in the list keeps the focus.
    for (const SGuiEvent& e : m_events)
    {
        if (e.code != kGuiEventPressed || !e.source)
        {
            continue;
        }
        for (const std::unique_ptr<CGuiWidget>& widget : m_widgets)
        {
            widget->ClearFocus();
        }
        e.source->m_focused = true;
    }
}

void CGui::Render()
{
    for (const std::unique_ptr<CGuiWidget>& widget : m_widgets)
    {
        // Positions are recomputed before every draw so that field changes made since the last
        // frame show. The list order is the draw order.
        widget->UpdatePosition();
        widget->Render();
    }
}

bool CGui::HasEvent(int32_t code, const CGuiWidget* widget) const
{
    return std::any_of(m_events.begin(), m_events.end(),
                       [&](const SGuiEvent& e) { return e.code == code && e.source == widget; });
}

bool CGui::IsWidgetTopmostAt(const CGuiWidget* widget, int32_t x, int32_t y) const
{
    if (!widget)
    {
        return false;
    }
    const SIntPoint p{x, y};
    // The point must lie on the widget and, when the widget has a parent, inside that parent's
    // client area, which clips it. Only the immediate parent is checked.
    if (!widget->IsInside(p))
    {
        return false;
    }
    if (widget->GetParent() && !widget->GetParent()->m_clientRect.Contains(p))
    {
        return false;
    }
    // Any visible descendant covering the point hides the widget there.
    for (const std::unique_ptr<CGuiWidget>& child : widget->GetChildren())
    {
        if (SubtreeCovers(*child, p))
        {
            return false;
        }
    }
    // Later siblings of the widget and of each ancestor are drawn after it; the top-level list is not
    // walked, so separate trees never cover each other.
    for (const CGuiWidget* node = widget; node->GetParent(); node = node->GetParent())
    {
        const auto& siblings = node->GetParent()->GetChildren();
        // Finds the node's slot among its siblings; a node that its parent does not list skips
        // that level.
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == node; });
        if (it == siblings.end())
        {
            continue;
        }
        // Only siblings after the node can cover it.
        for (++it; it != siblings.end(); ++it)
        {
            if (SubtreeCovers(**it, p))
            {
                return false;
            }
        }
    }
    return true;
}

void CGui::InstallDialogs(std::function<void()> drawBackdrop)
{
    // The assignment destroys any earlier set only after the new one is built, and that destructor
    // uninstalls its hooks, so the Install call below registers last.
    m_dialogs = std::make_unique<CGuiDialogs>(SGuiDialogSetup{m_renderer, m_input, m_window, std::move(drawBackdrop)});
    m_dialogs->Install();
}

void CGui::RunProgressPanel(const SProgressPanelView& initial, const std::function<bool(SProgressPanelView&)>& poll)
{
    if (m_dialogs)
    {
        m_dialogs->RunProgressPanel(initial, poll);
        return;
    }
    SProgressPanelView view = initial;
    // Without dialogs nothing is drawn and no messages are pumped; poll is simply called until it
    // returns true.
    while (!poll(view))
    {
    }
}
