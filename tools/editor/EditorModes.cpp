// The editor's mode dispatch and what all modes share (grid, picking, selection bounds), the Camera,
// BlockAdd and EntityAdd modes, and the texture chooser.
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/gui/GuiWidget.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/map/LevelMaterial.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tools/editor/BlockTextures.h"
#include "tools/editor/EditorDraw.h"
#include "tools/editor/GameEditor.h"

#include <algorithm>

#include <cmath>

namespace
{
// Translucent black, the fill of a rectangle being dragged out in BlockAdd and EntityAdd.
constexpr uint32_t kDragFill = 0x7F000000u;
// Zooming in stops at this view width, world pixels.
constexpr float kMinZoomViewWidth = 16.0f;
// Fraction of the right button's offset from its anchor, in world pixels, added to the camera
// centre on each update.
constexpr float kCameraPanRate = 0.1f;
// How the material button tells of a material file outside the game folder.
constexpr SOutsideFolderReport kMaterialOutside{"EDITOR", L"A material file", L"Texture file",
                                                L"as a map names its materials by their paths from there"};

// The rectangle between two corners, whichever way round, filled.
void FillBetween(const CVec2& a, const CVec2& b, uint32_t colour)
{
    // Ordering the corners gives a non-negative half size, whichever way the drag went.
    const CVec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)};
    const CVec2 hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    DrawFilledQuad((lo + hi) * 0.5f, (hi - lo) * 0.5f, colour);
}

} // namespace

float SnapToGrid(float value, float grid)
{
    // The negated test also catches NaN, so a zero, negative, NaN or infinite grid leaves the
    // value unsnapped.
    if (!(grid > 0.0f) || !std::isfinite(grid))
    {
        return value;
    }
    const float t = value / grid;
    // Halves round away from zero. With grid 10: 15 gives 20, -15 gives -20, and 14 gives 10.
    const float r = t >= 0.0f ? std::floor(t + 0.5f) : std::ceil(t - 0.5f);
    return r * grid;
}

CVec2 SnapToGrid(const CVec2& value, float grid)
{
    return {SnapToGrid(value.x, grid), SnapToGrid(value.y, grid)};
}

void CGameEditor::HandleMode()
{
    switch (m_mode)
    {
    case kModeSelect:
        UpdateSelectMode();
        break;
    case kModeCamera:
        UpdateCameraMode();
        break;
    case kModeVtxEdit:
        UpdateVertexEditMode();
        break;
    case kModeTxcEdit:
        UpdateTexCoordMode();
        break;
    case kModeBlockAdd:
        UpdateBlockAddMode();
        break;
    case kModeEntityAdd:
        UpdateEntityAddMode();
        break;
    default:
        break;
    }
}

// Camera mode has no overlay and falls to the default case.
void CGameEditor::DrawModeOverlay()
{
    switch (m_mode)
    {
    case kModeSelect:
        DrawSelectionOverlay();
        break;
    case kModeVtxEdit:
        DrawVertexEditMode();
        break;
    case kModeTxcEdit:
        DrawTexCoordMode();
        break;
    case kModeBlockAdd:
        DrawBlockAddMode();
        break;
    case kModeEntityAdd:
        DrawEntityAddMode();
        break;
    default:
        break;
    }
}

float CGameEditor::GridValue() const
{
    // The caption is parsed on every call. A result that is not positive and finite makes
    // SnapToGrid leave points as they are.
    return m_gridBox ? static_cast<float>(ParseDouble(m_gridBox->m_caption)) : 10.0f;
}

SEditorBlock* CGameEditor::PickBlockAt(float x, float y) const
{
    // Walks the blocks from last to first, so the last block in the list wins where blocks
    // overlap.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
    {
        const SEditorBlock& block = **it;
        const uint32_t n = std::min(block.vertexCount, kMaxBlockVertices);
        bool inside = true;
        for (uint32_t i = 0; i < n && inside; ++i)
        {
            const CVec2& v = block.vertices[i];
            const CVec2 u = (block.vertices[(i + 1) % n] - v).Normalized();
            // A point counts as inside when it is on or to the left of every edge. For the square
            // (0,0) (10,0) (10,10) (0,10), point (5,5) gives 1 * 5 - 0 * 5 = 5 on the first edge.
            inside = u.x * (y - v.y) - u.y * (x - v.x) >= 0.0f;
        }
        if (inside)
        {
            return it->get();
        }
    }
    return nullptr;
}

SEditorBlock* CGameEditor::PickBlockAtCursor() const
{
    const CVec2 c = CursorToWorld();
    return PickBlockAt(c.x, c.y);
}

SEditorEntity* CGameEditor::PickEntityAt(float x, float y) const
{
    for (auto it = m_entities.rbegin(); it != m_entities.rend(); ++it)
    {
        const SEditorEntity& entity = **it;
        // Entities with no declaration have no size and are never picked.
        if (!entity.decl)
        {
            continue;
        }
        if (std::abs(entity.x - x) <= entity.decl->halfWidth && std::abs(entity.y - y) <= entity.decl->halfHeight)
        {
            return it->get();
        }
    }
    return nullptr;
}

SEditorEntity* CGameEditor::PickEntityAtCursor() const
{
    const CVec2 c = CursorToWorld();
    return PickEntityAt(c.x, c.y);
}

void CGameEditor::UpdateSelectionBounds()
{
    // With nothing selected, the previous bounds stay as they were.
    if (m_selectedBlocks.empty())
    {
        return;
    }
    CRect bounds = m_selectedBlocks.front()->GetBounds();
    for (size_t i = 1; i < m_selectedBlocks.size(); ++i)
    {
        bounds = CRect::Union(bounds, m_selectedBlocks[i]->GetBounds());
    }
    m_selectionBounds = bounds;
}

void CGameEditor::UpdateCameraMode()
{
    if (!g_Input)
    {
        return;
    }
    const CVec2 cursor = g_Input->GetVirtualCursor();
    const SIntPoint c{static_cast<int32_t>(cursor.x), static_cast<int32_t>(cursor.y)};
    const int32_t wheel = g_Input->GetWheelDelta();
    const float s = EditorPixelScale(m_editorCamera);

    // Grab and drag: the world point under the cursor at the press stays under it, whatever the
    // window's size or the mouse speed (the cursor is read on the virtual screen, as the map is drawn).
    if (IsKeyPressed(kKeyMouseLeft))
    {
        // The grab point is in world coordinates. If the cursor later maps to (90,0) after
        // grabbing (100,0), the centre moves by +10 and (100,0) is under the cursor again.
        m_cameraGrabPoint = CursorToWorld();
        m_cameraGrabbing = true;
    }
    else if (!IsKeyHeld(kKeyMouseLeft))
    {
        m_cameraGrabbing = false;
    }
    if (m_cameraGrabbing && IsKeyHeld(kKeyMouseLeft))
    {
        const CVec2 shift = m_cameraGrabPoint - CursorToWorld();
        m_editorCamera.centreX += shift.x;
        m_editorCamera.centreY += shift.y;
    }
    if (KeyStateOf(kKeyMouseRight) == 1)
    {
        // The right press sets an anchor. While the button is held, the camera keeps drifting each
        // update in proportion to the cursor's distance from it.
        m_cameraPanAnchor = c;
    }
    if (KeyStateOf(kKeyMouseRight) == 2)
    {
        m_editorCamera.centreX += static_cast<float>(c.x - m_cameraPanAnchor.x) * s * kCameraPanRate;
        m_editorCamera.centreY += static_cast<float>(c.y - m_cameraPanAnchor.y) * s * kCameraPanRate;
    }
    // Both sizes change together, which keeps the aspect. There is one step per update whatever
    // the size of the wheel delta, and the limit is checked before halving, so a width of 20
    // becomes 10.
    if (wheel > 0 && m_editorCamera.viewWidth > kMinZoomViewWidth)
    {
        m_editorCamera.viewWidth *= 0.5f;
        m_editorCamera.viewHeight *= 0.5f;
    }
    else if (wheel < 0 && m_editorCamera.viewWidth < kMaxEditorViewWidth)
    {
        m_editorCamera.viewWidth *= 2.0f;
        m_editorCamera.viewHeight *= 2.0f;
    }
}

bool CGameEditor::TrackAddDrag(int button)
{
    const int state = KeyStateOf(button);
    // State 1 starts or cancels tracking and returns false; only a later state 3 of the same
    // button can return true.
    if (state == 1)
    {
        // A press elsewhere (the tool column, a menu over the map) begins no drag, and ends one of
        // the same button whose release was never seen.
        if (IsCursorInWorkArea())
        {
            m_addDragButton = button;
        }
        else if (m_addDragButton == button)
        {
            m_addDragButton = 0;
        }
        return false;
    }
    if (state != 3 || m_addDragButton != button)
    {
        return false;
    }
    // A release outside the work area or with left Ctrl held still ends the drag, but adds
    // nothing.
    m_addDragButton = 0;
    return IsCursorInWorkArea() && KeyStateOf(plat::kKeyLeftCtrl) != 2;
}

void CGameEditor::UpdateBlockAddMode()
{
    const CVec2 c = CursorToWorld();
    const float g = GridValue();
    for (const int button : {kKeyMouseLeft, kKeyMouseRight})
    {
        // The right button snaps corners to the grid; the left uses the cursor as it is.
        const CVec2 corner = button == kKeyMouseRight ? SnapToGrid(c, g) : c;
        // On the press update, TrackAddDrag has just set m_addDragButton, so the else branch
        // records corner A in that same update.
        if (TrackAddDrag(button))
        {
            m_dragCornerB = corner;
            AddRectangleBlock();
        }
        else if (m_addDragButton == button && KeyStateOf(button) == 1)
        {
            m_dragCornerA = corner;
        }
    }
}

void CGameEditor::DrawBlockAddMode()
{
    if (m_addDragButton == 0 || KeyStateOf(m_addDragButton) != 2)
    {
        return;
    }
    const CVec2 c = CursorToWorld();
    // The far corner is computed the same way as at the release, so the preview matches the block
    // that is added.
    FillBetween(m_dragCornerA, m_addDragButton == kKeyMouseRight ? SnapToGrid(c, GridValue()) : c, kDragFill);
}

void CGameEditor::UpdateEntityAddMode()
{
    const CVec2 c = CursorToWorld();
    const float g = GridValue();
    for (const int button : {kKeyMouseLeft, kKeyMouseRight})
    {
        const CVec2 corner = button == kKeyMouseRight ? SnapToGrid(c, g) : c;
        // On the release, corner B is set before AddEntityFromMenu is called.
        if (TrackAddDrag(button))
        {
            m_dragCornerB = corner;
            AddEntityFromMenu();
        }
        else if (m_addDragButton == button && IsCursorInWorkArea())
        {
            const int state = KeyStateOf(button);
            if (state == 1)
            {
                m_dragCornerA = corner;
            }
            if (state == 1 || state == 2)
            {
                m_dragCornerB = corner;
            }
        }
    }
}

void CGameEditor::DrawEntityAddMode()
{
    if (m_addDragButton != 0 && KeyStateOf(m_addDragButton) == 2)
    {
        FillBetween(m_dragCornerA, m_dragCornerB, kDragFill);
    }
}

bool CGameEditor::ChooseTexture()
{
    const std::wstring chosen = plat::OpenFileDialog({{L"Texture file", L"*.*"}});
    // An empty result means the dialog was cancelled.
    if (chosen.empty())
    {
        return false;
    }
    // A map source keeps the material as one token relative to the game folder.
    const std::wstring relative = GameFolderPath(chosen, kMaterialOutside);
    // An empty relative path refuses the file; kMaterialOutside supplies the wording for that
    // case.
    if (relative.empty())
    {
        return false;
    }
    if (!IsMapSourceToken(relative))
    {
        LogPrintf("EDITOR: material %ls refused: a space or a quote in its path\n", relative.c_str());
        plat::ShowMessageBox(L"A material file's path must hold no spaces or quotes, as a map names it by its path "
                             L"as one word:\n" +
                                 relative,
                             L"Texture file", plat::MessageIcon::Warning);
        return false;
    }
    // The dialog offers every file: an image, a script or another file whose first word names no image
    // would leave new blocks untextured in the editor and invisible in the game.
    const SMaterialTextures material = ReadMaterialTextures(relative);
    // The file must both read as a material and name an image first.
    if (material.file != EMaterialFile::Read || !IsImagePath(material.first))
    {
        LogPrintf("EDITOR: material %ls refused: not a material file\n", relative.c_str());
        plat::ShowMessageBox(relative + L"\nis not a material file. A material file is text that names the block's "
                                        L"texture image (a .png), then its normal map, such as "
                                        L"textures/level/brick.mat.",
                             L"Texture file", plat::MessageIcon::Warning);
        return false;
    }
    if (m_textureButton)
    {
        m_textureButton->m_caption = relative;
    }
    // The material is loaded only to find the preview images and is released at the end.
    CLevelMaterial loaded;
    loaded.LoadFromFile(relative);
    CResource* const textures[2] = {loaded.texture1, loaded.texture2};
    for (size_t i = 0; i < m_texturePreviews.size(); ++i)
    {
        if (!m_texturePreviews[i])
        {
            continue;
        }
        std::wstring path;
        if (textures[i])
        {
            path = static_cast<CTextureResource*>(textures[i])->GetPath();
        }
        // Preview i shows texture i. A missing texture sends an empty path, and at most 261
        // characters are sent.
        m_texturePreviews[i]->OnNotify(kGuiNotifySetSkin, path.substr(0, 261));
    }
    loaded.Release();
    return true;
}
