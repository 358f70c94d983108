// Everything the widgets draw and every skin they hold, through the renderer. Without a renderer the
// widgets still lay out their children and run, drawing nothing.
#include "core/gui/Gui.h"
#include "core/gui/GuiButton.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiEditBox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/gui/GuiWindow.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
// The widget's own rectangle, unclipped: skins keep their proportions and the scissor cuts them.
CRect PlaceOf(const CGuiWidget& w)
{
    // Adds position and size as integers before converting, so the right and bottom edges lie
    // exactly where the integer layout puts them.
    return {static_cast<float>(w.m_x), static_cast<float>(w.m_y), static_cast<float>(w.m_x + w.m_width),
            static_cast<float>(w.m_y + w.m_height)};
}

CRect ToFloat(const CRectI& r)
{
    return CRect::FromInt(r);
}

// A check box drawn with its caption beside it: the box's side at most (the skins' size) and the gap
// before the caption, pixels.
constexpr float kCheckboxBoxSide = 16.0f;
constexpr float kCheckboxCaptionGap = 6.0f;
} // namespace

// Without a renderer every skin stays null, and the draw code below skips drawing altogether in
// that case. Otherwise the answer is whatever LoadTexture leaves in the pointer, which starts out
// null.
CResource* CGuiWidget::LoadSkin(const wchar_t* path)
{
    if (!m_renderer)
    {
        return nullptr;
    }
    CResource* skin = nullptr;
    m_renderer->LoadTexture(path, skin);
    return skin;
}

// The pointer is nulled even when there is no renderer or nothing to release, so calling this
// again on the same field releases nothing.
void CGuiWidget::ReleaseSkin(CResource*& skin)
{
    if (m_renderer && skin)
    {
        m_renderer->ReleaseResource(skin);
    }
    skin = nullptr;
}

// The old skin is released before the path is checked, so an empty path leaves the widget with no
// skin instead of keeping the previous one.
void CGuiWidget::ReplaceSkin(CResource*& skin, const std::wstring& path)
{
    ReleaseSkin(skin);
    if (!path.empty())
    {
        skin = LoadSkin(path.c_str());
    }
}

// Each child repositions itself against this widget before it draws, and it does so even without a
// renderer. The scissor is set again before every child because a child's own RenderChildren ends
// by disabling it. Without that, the next sibling would draw unclipped.
void CGuiWidget::RenderChildren()
{
    for (const std::unique_ptr<CGuiWidget>& child : m_children)
    {
        child->UpdatePosition();
        if (m_renderer)
        {
            m_renderer->SetScissorRect(m_clippedClientRect);
        }
        child->Render();
        if (m_renderer)
        {
            m_renderer->DisableScissor();
        }
    }
}

// Two triangles with the tip at the cursor: a larger black one first, then a smaller white one
// over it, which leaves a black border. For a cursor at (100, 50) the outline is (99, 48), (112,
// 62), (99, 65) and the arrow is (100, 50), (109, 60), (100, 62).
void CGui::RenderPointerArrow() const
{
    if (!m_renderer)
    {
        return;
    }
    const SIntPoint p = GetMousePos();
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    // Clockwise on the screen, as the window's client polygon: the other winding is culled.
    const CVec2 outline[3] = {{x - 1.0f, y - 2.0f}, {x + 12.0f, y + 12.0f}, {x - 1.0f, y + 15.0f}};
    const CVec2 arrow[3] = {{x, y}, {x + 9.0f, y + 10.0f}, {x, y + 12.0f}};
    m_renderer->DrawPolygon(outline, 3, 0xFF000000u);
    m_renderer->DrawPolygon(arrow, 3, 0xFFFFFFFFu);
}

void CGuiButton::Render()
{
    if (!m_visible)
    {
        return;
    }
    if (m_renderer)
    {
        const CRect place = PlaceOf(*this);
        constexpr float kBorder = 4.0f;
        constexpr float kTextureBorder = 0.25f;
        // The pressed skin shows only while the cursor is still over the button; a press dragged
        // off the button looks normal again.
        if (m_pressed && m_hovered)
        {
            m_renderer->DrawNinePatch(m_pressedSkin, &place, kBorder, kTextureBorder);
        }
        else
        {
            m_renderer->DrawNinePatch(m_normalSkin, &place, kBorder, kTextureBorder);
            if (m_hovered)
            {
                // The hover skin is drawn over the normal skin rather than in its place.
                m_renderer->DrawNinePatch(m_hoverSkin, &place, kBorder, kTextureBorder);
            }
        }
        // The caption is inset 4 pixels from each edge of the button.
        m_renderer->DrawTextFormatted(nullptr, m_caption, m_textColor, 0x18, place.x1 + 4.0f, place.x2 - 4.0f,
                                      place.y1 + 4.0f, place.y2 - 4.0f, m_textScale);
    }
    RenderChildren();
}

void CGuiCheckbox::Render()
{
    if (!m_visible)
    {
        return;
    }
    if (m_renderer)
    {
        CRect box = PlaceOf(*this);
        // Example with a 100 by 24 check box: side = min(24, 100, 16) = 16, the box spans y1 + 4
        // to y1 + 20, and the caption starts at x1 + 22. Without m_captionBeside the skin fills
        // the whole rectangle and no caption is drawn.
        if (m_captionBeside)
        {
            // The box keeps the skins' square shape at their own size at most; the caption stands to
            // its right, vertically centred, on whatever lies under the check box.
            const float side = std::min({box.Height(), box.Width(), kCheckboxBoxSide});
            const float top = box.y1 + (box.Height() - side) * 0.5f;
            const CRect caption{box.x1 + side + kCheckboxCaptionGap, box.y1, box.x2, box.y2};
            box = {box.x1, top, box.x1 + side, top + side};
            m_renderer->DrawTextFormatted(nullptr, m_caption, m_textColor, kFontSingleLine | kFontCentreY, caption.x1,
                                          caption.x2, caption.y1, caption.y2, m_textScale);
        }
        m_renderer->DrawTexturedRect(m_checked ? m_checkedSkin : m_uncheckedSkin, &box);
        if (m_hovered)
        {
            m_renderer->DrawTexturedRect(m_hoverSkin, &box);
        }
    }
    RenderChildren();
}

void CGuiEditBox::Render()
{
    if (!m_visible)
    {
        return;
    }
    if (m_renderer)
    {
        const CRect place = PlaceOf(*this);
        // The frame is drawn over the whole widget, but the text stays inside m_clientRect at
        // scale 1. Without a GUI the text is opaque black.
        m_renderer->DrawNinePatch(m_focused ? m_focusedSkin : m_normalSkin, &place, 2.0f, 0.25f);
        const CRect client = ToFloat(m_clientRect);
        m_renderer->DrawTextFormatted(nullptr, m_caption, m_gui ? m_gui->GetColor() : 0xFF000000u, 0, client.x1,
                                      client.x2, client.y1, client.y2, 1.0f);
    }
    RenderChildren();
}

void CGuiPanel::Render()
{
    if (!m_visible)
    {
        return;
    }
    if (m_renderer)
    {
        const CRect place = PlaceOf(*this);
        // A skin takes the place of the fill colour; the two are never drawn together.
        if (m_skin)
        {
            m_renderer->DrawTexturedRect(m_skin, &place);
        }
        else
        {
            m_renderer->FillRect(m_fillColor, &place);
        }
        if (!m_caption.empty())
        {
            m_renderer->DrawTextFormatted(nullptr, m_caption, m_textColor, m_textFlags, place.x1, place.x2, place.y1,
                                          place.y2, m_textScale);
        }
    }
    RenderChildren();
}

void CGuiWindow::Render()
{
    if (!m_visible)
    {
        return;
    }
    if (m_renderer)
    {
        const float x = static_cast<float>(m_x);
        const float y = static_cast<float>(m_y);
        const float r = static_cast<float>(m_x + m_width);
        const float b = static_cast<float>(m_y + m_height);
        const float title = static_cast<float>(kTitleHeight);
        const float frame = static_cast<float>(kFrameWidth);
        struct SPiece
        {
            CRect rect;
            CRect uv;
        };
        // Eight pieces of one skin, each with its own UV region: the left corner, middle and right
        // corner of the title bar, then the left edge, the bottom-left corner, the bottom edge,
        // the bottom-right corner and the right edge. The corners of the title bar are squares as
        // wide as the bar is tall.
        const SPiece pieces[] = {
            {{x, y, x + title, y + title}, {0.01f, 0.01f, 0.49f, 0.5f}},
            {{x + title, y, r - title, y + title}, {0.01f, 0.51f, 0.49f, 1.0f}},
            {{r - title, y, r, y + title}, {0.51f, 0.01f, 1.0f, 0.5f}},
            {{x, y + title, x + frame, b - frame}, {0.51f, 0.51f, 0.625f, 0.74f}},
            {{x, b - frame, x + frame, b}, {0.51f, 0.76f, 0.625f, 0.875f}},
            {{x + frame, b - frame, r - frame, b}, {0.51f, 0.876f, 0.74f, 1.0f}},
            {{r - frame, b - frame, r, b}, {0.626f, 0.75f, 0.76f, 0.875f}},
            {{r - frame, y + title, r, b - frame}, {0.626f, 0.75f, 0.51f, 0.74f}},
        };
        for (const SPiece& piece : pieces)
        {
            m_renderer->DrawTexturedRectUV(m_skin, &piece.rect, &piece.uv);
        }
        // Listed top-left, top-right, bottom-right, bottom-left, which is the clockwise screen
        // order the pointer arrow's comment relies on to escape culling.
        const CVec2 client[4] = {{x + frame, y + title}, {r - frame, y + title}, {r - frame, b - frame},
                                 {x + frame, b - frame}};
        m_renderer->DrawPolygon(client, 4, m_fillColor);
        const uint32_t captionColour = m_gui ? m_gui->GetColor() : 0xFF000000u;
        m_renderer->DrawText(nullptr, m_caption, x + 8.0f, y + 8.0f, captionColour, 1.0f);
        for (const SGuiTitleNote& note : m_titleNotes)
        {
            // Note positions count from the inner edge of the left frame. Each note is centred
            // between its left and right bounds and within the full height of the title bar.
            m_renderer->DrawTextFormatted(nullptr, note.text, captionColour,
                                          kFontSingleLine | kFontCentreX | kFontCentreY,
                                          x + frame + static_cast<float>(note.left),
                                          x + frame + static_cast<float>(note.right), y, y + title, note.scale);
        }
    }
    RenderChildren();
}

void CGuiSlider::Render()
{
    if (!m_visible)
    {
        return;
    }
    if (m_renderer)
    {
        const float x = static_cast<float>(m_x);
        const float y = static_cast<float>(m_y);
        const float w = static_cast<float>(m_width);
        const float h = static_cast<float>(m_height);
        // The track's end caps are half wide. The knob is a square of side 2 x half, centred on
        // GetKnobPos along the slider's axis.
        const float half = static_cast<float>(GetHalf());
        const float k = static_cast<float>(GetKnobPos());
        // Strips are {u, top v, frame width, bottom v}; the knob's second frame is the dragged look.
        struct SPiece
        {
            CRect rect;
            CRect strip;
        };
        const SPiece horizontal[] = {
            {{x, y, x + half, y + h}, {0.0f, 0.0f, 0.25f, 0.5f}},
            {{x + half, y, x + w - half, y + h}, {0.25f, 0.0f, 0.75f, 0.5f}},
            {{x + w - half, y, x + w, y + h}, {0.75f, 0.0f, 1.0f, 0.5f}},
            {{k - half, y, k + half, y + 2.0f * half}, {0.0f, 0.5f, 0.5f, 1.0f}},
        };
        const SPiece vertical[] = {
            {{x, y, x + w, y + half}, {0.0f, 0.0f, 1.0f, 0.25f}},
            {{x, y + half, x + w, y + h - half}, {0.0f, 0.25f, 1.0f, 0.25f}},
            {{x, y + h - half, x + w, y + h}, {0.0f, 0.25f, 1.0f, 0.5f}},
            {{x, k - half, x + 2.0f * half, k + half}, {0.0f, 0.5f, 0.5f, 1.0f}},
        };
        const SPiece* pieces = m_vertical ? vertical : horizontal;
        // Only the three track pieces go through this loop. The knob, pieces[3], is drawn last so
        // that it sits over the track.
        for (int i = 0; i < 3; ++i)
        {
            m_renderer->DrawTexturedRectFrame(m_skin, &pieces[i].rect, &pieces[i].strip, 0);
        }
        // Frame 1 is chosen only while the knob is being dragged.
        m_renderer->DrawTexturedRectFrame(m_skin, &pieces[3].rect, &pieces[3].strip, m_dragging ? 1 : 0);
    }
    RenderChildren();
}

void CGuiDialogs::DrawFrame(CGui& gui)
{
    CRenderer* renderer = m_setup.renderer;
    if (!renderer)
    {
        return;
    }
    // When this returns false nothing is drawn and the frame hook does not run for that frame.
    if (!renderer->HandleFocus())
    {
        // Minimised or not ready: wait as the main loop does instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return;
    }
    renderer->Clear(0xFF000000u);
    // Reset before the backdrop so that it starts from the default view whatever the last game
    // frame left.
    renderer->SetCamera(SCamera());
    if (m_setup.drawBackdrop)
    {
        m_setup.drawBackdrop();
        // Reset again because the backdrop may leave its own camera set, and the widgets are
        // placed on the GUI's screen coordinates.
        renderer->SetCamera(SCamera());
    }
    gui.Render();
    // The game hides the system cursor: the dialog draws its own arrow.
    gui.RenderPointerArrow();
    // Runs after every widget and the arrow are drawn but before Present, so a hook that reads
    // pixels back sees the finished frame.
    RunGuiDialogFrameHook();
    renderer->Present();
}
