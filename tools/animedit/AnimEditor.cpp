// The animation editor: opening, the keys and the drag that edit keyframes in place, saving, and the
// magnified preview.
#include "tools/animedit/AnimEditor.h"

#include "characters/anim/AnimChar.h"
#include "characters/anim/Animation.h"
#include "characters/anim/CharBody.h"
#include "core/app/FileSystem.h"
#include "core/app/FloatText.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "geometry/Vec2.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

// Makes the editor an entity type that can be created by the name "anim_editor".
REGISTER_ENTITY_TYPE(CAnimEditor, "anim_editor");

// Column 0 is the keyframe time; column c above 0 edits pose[c - 1] of the selected keyframe.
const char* const g_AnimEditorColumnNames[kAnimEditorColumnCount] = {
    "time",  "xpos",  "ypos",  "head",  "torso", "buarm", "fuarm", "blarm",
    "flarm", "buleg", "fuleg", "blleg", "flleg", "bfoot", "ffoot",
};

namespace
{
// Key codes (scan codes) of the editor's keys.
constexpr int kKeyEscape = 1;
constexpr int kKeyM = 50;
constexpr int kKeyF = 33;
constexpr int kKeyP = 25;
constexpr int kKeyPadPlus = 78;
constexpr int kKeyPadMinus = 74;
constexpr int kKeyRightBracket = 27;
constexpr int kKeyLeftBracket = 26;
constexpr int kMouseRight = 241;

// The preview stands in the middle of the virtual screen: (320, 240) pixels.
const CVec2 kPreviewPosition(16.0f, 12.0f);
constexpr float kPreviewScale = 3.2f;
constexpr int16_t kPreviewCollisionGroup = -123;
// For example, a move of 10 pixels adds 10 * 10 * 0.0001 = 0.01, and a move of -30 pixels adds
// -0.09.
constexpr float kDragFactor = 0.0001f; // value change per squared pixel of mouse motion

// The game map steps the physics world with ten times the game's step; the editor runs without one.
constexpr float kPhysicsTimeFactor = 10.0f;
constexpr int kPhysicsIterations = 10;

constexpr uint32_t kBackground = 0xFF888888u;
constexpr uint32_t kStandingBoxColour = 0xFFFFFF00u;
constexpr uint32_t kGroundColour = 0xFFFF0000u;
constexpr uint32_t kStatusColour = 0xFFFF7F00u;
constexpr uint32_t kColumnNameColour = 0xFF3F7FBFu;

// Position plus packed colour, described to DrawPrimitiveUP by kColourVertexFormat.
struct SColourVertex
{
    float x;
    float y;
    float z;
    uint32_t colour;
};

constexpr uint8_t kColourVertexFormat = 0x03;

// How an animation file chosen outside the game folder is reported.
constexpr SOutsideFolderReport kOutsideFolder{"AED", L"An animation file", L"Animation editor",
                                              L"as the game reads animations only from there"};
} // namespace

// Init opens a file dialog, so construction waits until the user chooses or cancels.
CAnimEditor::CAnimEditor()
{
    Init();
}

CAnimEditor::~CAnimEditor()
{
    // The guard's callback captures `this`, so it is removed before the editor is destroyed.
    if (g_GameApp && m_closeGuard)
    {
        g_GameApp->RemoveCloseGuard(m_closeGuard);
    }
    if (m_cursor && g_Renderer)
    {
        g_Renderer->ReleaseResource(m_cursor);
    }
    m_preview.reset();
}

void CAnimEditor::Init()
{
    m_referencePose = SPose();
    if (g_Renderer)
    {
        g_Renderer->LoadTexture(L"other/cursor.png", m_cursor);
        if (m_cursor)
        {
            m_cursor->EnsureLoaded(0);
        }
    }
    m_column = 0;
    m_keyframe = 0;

    const std::wstring chosen = plat::OpenFileDialog({{L"ANM files", L"*.anm"}});

    // The preview is built before any early return, so m_preview exists even when Init sends the
    // user back to the menu.
    m_preview = std::make_unique<AnimChar>(&kPreviewPosition, kPreviewScale, L"player/player_default_tex.png",
                                           kPreviewCollisionGroup, nullptr);
    CCharBody* body = m_preview->GetBody();
    SetRagdollCollisionGroup(body, false);
    body->SetAnimated(true);

    if (chosen.empty())
    {
        ReturnToMenu();
        return;
    }
    // An empty result ends the editor just as a cancelled dialog does.
    const std::wstring path = GameFolderPath(chosen, kOutsideFolder);
    if (path.empty())
    {
        ReturnToMenu();
        return;
    }

    m_bmoveAll = false;
    m_fmoveAll = true;
    const AnimChar::SLoadNote note = m_preview->LoadAnimation(path);
    // Kept even when reading fails; SaveAs offers it as the default file name.
    m_openedPath = path;
    if (!note.read)
    {
        // What stands there, not the keyframes it would have held, is what the user must mend.
        LogPrintf("AED: The animation cannot be read: %ls: it %s\n", path.c_str(), note.problem.c_str());
        plat::ShowMessageBox(L"The animation cannot be read: " + path + L"\nIt " + NarrowToWide(note.problem) + L".",
                             L"Failed to open animation file", plat::MessageIcon::Error);
        ReturnToMenu();
        return;
    }
    m_animation = m_preview->GetFirstAnimation();
    // Every edit works on a selected keyframe: an animation without one cannot be edited.
    if (!m_animation || m_animation->keyframes.empty())
    {
        // A null m_animation makes Update, StatusLine, DrawOverlay and IsModified treat the editor
        // as having nothing to edit.
        m_animation = nullptr;
        LogPrintf("AED: The animation has no keyframes: %ls\n", path.c_str());
        plat::ShowMessageBox(L"The animation has no keyframes: " + path, L"Failed to open animation file",
                             plat::MessageIcon::Error);
        ReturnToMenu();
        return;
    }
    // The reference pose is stored as if facing right, mirrored when the body faces left; the P
    // key copies it into a keyframe.
    m_referencePose = body->m_targetPose;
    if (!body->IsFacingRight())
    {
        MirrorPose(m_referencePose);
    }
    // The baseline that IsModified compares against, replaced after each successful save.
    m_savedKeyframes = m_animation->keyframes;
    // Closing the window asks as "Quit" does, so that an edit is not lost without a word.
    if (g_GameApp)
    {
        // The guard's answer is AskSave's: true lets the window close, false keeps it open.
        m_closeGuard = g_GameApp->AddCloseGuard([this] { return AskSave(); });
    }
}

bool CAnimEditor::IsModified() const
{
    // Compares the whole keyframe vector; with no animation there is nothing to save.
    return m_animation && m_animation->keyframes != m_savedKeyframes;
}

bool CAnimEditor::AskSave()
{
    if (!IsModified())
    {
        return true;
    }
    // Yes counts only if the save succeeds; Cancel and any other answer return false, which keeps
    // the editor open.
    switch (plat::ShowMessageBox(L"Do you want to save the animation now?", L"Save animation", plat::MessageIcon::Info,
                                 plat::MessageButtons::YesNoCancel))
    {
    case plat::MessageAnswer::No:
        return true;
    case plat::MessageAnswer::Yes:
        return SaveAs();
    default:
        return false;
    }
}

void CAnimEditor::ReturnToMenu()
{
    // Flags this entity for removal and creates the main menu in its place.
    m_removePending = true;
    if (g_EntityManager)
    {
        g_EntityManager->Create("main_menu", nullptr);
    }
}

bool CAnimEditor::SaveAs()
{
    // Suggests the ".anm" extension and the path that was opened.
    const std::wstring chosen = plat::SaveFileDialog({{L"ANM files", L"*.anm"}}, {L".anm", m_openedPath});
    if (chosen.empty())
    {
        return false;
    }
    const std::wstring path = GameFolderPath(chosen, kOutsideFolder);
    if (path.empty())
    {
        return false;
    }
    if (!m_preview->SaveAnimation(path))
    {
        LogPrintf("AED: Cannot save the animation as %ls\n", path.c_str());
        plat::ShowMessageBox(L"Cannot write " + path, L"Failed to save animation file", plat::MessageIcon::Error);
        return false;
    }
    // Only a successful write resets the baseline, so IsModified becomes false.
    m_savedKeyframes = m_animation->keyframes;
    return true;
}

void CAnimEditor::HandleKeys()
{
    // Read once here and used for the wrap-around of the keyframe selection below.
    const int32_t count = static_cast<int32_t>(m_animation->keyframes.size());
    if (IsKeyPressed(kKeyEscape))
    {
        // Item 0 saves without quitting; item 1 quits only if AskSave agrees; dismissing the menu
        // does nothing.
        const int choice = plat::ShowPopupMenu(g_GameApp ? g_GameApp->GetWindowHandle() : nullptr, {L"Save", L"Quit"});
        if (choice == 0)
        {
            SaveAs();
        }
        else if (choice == 1 && AskSave())
        {
            ReturnToMenu();
        }
    }
    if (IsKeyPressed(kKeyM))
    {
        m_bmoveAll = !m_bmoveAll;
    }
    if (IsKeyPressed(kKeyF))
    {
        m_fmoveAll = !m_fmoveAll;
    }
    if (IsKeyPressed(kKeyP))
    {
        m_animation->keyframes[static_cast<size_t>(m_keyframe)].pose = m_referencePose;
    }
    if (IsKeyPressed(kKeyPadPlus))
    {
        // The column stays between 0 and the last name in g_AnimEditorColumnNames.
        m_column = std::min(m_column + 1, kAnimEditorColumnCount - 1);
    }
    if (IsKeyPressed(kKeyPadMinus))
    {
        m_column = std::max(m_column - 1, 0);
    }
    // The selection wraps: with 4 keyframes, ']' moves from 3 to 0 and '[' moves from 0 to 3. The
    // counter changes only when the key is pressed.
    if (IsKeyPressed(kKeyRightBracket) && ++m_keyframe >= count)
    {
        m_keyframe = 0;
    }
    if (IsKeyPressed(kKeyLeftBracket) && --m_keyframe < 0)
    {
        m_keyframe = count - 1;
    }
}

void CAnimEditor::DragSelectedValue(float change)
{
    std::vector<SAnimKeyframe>& keyframes = m_animation->keyframes;
    const size_t count = keyframes.size();
    const size_t index = static_cast<size_t>(m_keyframe);
    SAnimKeyframe& keyframe = keyframes[index];
    if (m_column == 0)
    {
        // The keyframes around the first and the last are each other, so their times never move.
        const float time = keyframe.time + change;
        // The neighbours wrap around, so for the first keyframe the one before is the last. With
        // times 0, 0.5 and 1, moving keyframe 1 to 0.6 is accepted and moving it to 1.0 is not.
        // Keyframe 0 would need a time above 1 and below 0.5, and a single keyframe would need one
        // above and below its own time, so those never move.
        const float before = keyframes[(index + count - 1) % count].time;
        const float after = keyframes[(index + 1) % count].time;
        if (time > before && time < after)
        {
            keyframe.time = time;
        }
        return;
    }
    // Columns from 1 up map onto the pose entries from 0 up.
    keyframe.pose[static_cast<size_t>(m_column - 1)] += change;
}

void CAnimEditor::Update()
{
    if (!m_animation)
    {
        return;
    }
    HandleKeys();

    // Reads the body's pose back and steps the physics world before the preview updates, so the
    // preview continues from the simulated state.
    CCharBody* body = m_preview->GetBody();
    body->ReadBackPose();
    if (g_PhysicsWorld)
    {
        g_PhysicsWorld->Step(kPhysicsTimeFactor * g_DeltaTime, kPhysicsIterations, kPhysicsIterations);
    }
    // F toggles playback; when it is off, the preview is held at the selected keyframe's time.
    m_preview->m_playing = m_fmoveAll;
    m_preview->Update();
    if (!m_fmoveAll)
    {
        m_preview->SetBaseTime(m_animation->keyframes[static_cast<size_t>(m_keyframe)].time);
    }
    // Puts the body back at the preview position after each update, so the preview stays in the
    // middle of the screen.
    body->SetBase(kPreviewPosition);

    // A signed square of the motion: slow moves are fine, fast moves coarse.
    if (g_Input && g_Input->GetKeyState(kMouseRight) != 0)
    {
        const float dx = static_cast<float>(g_Input->GetMouseDelta().x);
        if (dx != 0.0f)
        {
            // The squared motion keeps its sign, so dragging left lowers the value and dragging
            // right raises it.
            DragSelectedValue(dx * std::fabs(dx) * kDragFactor);
        }
    }
}

void CAnimEditor::Draw()
{
    if (!g_Renderer)
    {
        return;
    }
    g_Renderer->Clear(kBackground);
    // 128 x 96 world pixels over the 640 x 480 screen: the preview magnified five times.
    SCamera camera;
    g_Renderer->GetCamera(camera);
    camera.centreX = 320.0f;
    camera.centreY = 240.0f;
    camera.viewWidth = 128.0f;
    camera.viewHeight = 96.0f;
    g_Renderer->SetCamera(camera);

    // The box is 32 wide and 64 tall, with its bottom on the ground line at y 272; both are drawn
    // without a texture.
    g_Renderer->UnbindAllTextures();
    // The size of a standing character, and the ground under the preview.
    const SColourVertex box[4] = {
        {304.0f, 208.0f, 0.0f, kStandingBoxColour},
        {336.0f, 208.0f, 0.0f, kStandingBoxColour},
        {336.0f, 272.0f, 0.0f, kStandingBoxColour},
        {304.0f, 272.0f, 0.0f, kStandingBoxColour},
    };
    // Four vertices as a triangle fan make two triangles.
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, box, 2, kColourVertexFormat);
    const SColourVertex ground[2] = {
        {0.0f, 272.0f, 0.0f, kGroundColour},
        {640.0f, 272.0f, 0.0f, kGroundColour},
    };
    g_Renderer->DrawPrimitiveUP(kPrimitiveLineList, ground, 1, kColourVertexFormat);

    if (m_preview)
    {
        m_preview->GetBody()->Draw(20.0f, 0xFF7F7F7Fu, true, false);
    }
}

std::string CAnimEditor::StatusLine() const
{
    if (!m_animation)
    {
        return {};
    }
    const SAnimKeyframe& keyframe = m_animation->keyframes[static_cast<size_t>(m_keyframe)];
    const float value = m_column == 0 ? keyframe.time : keyframe.pose[static_cast<size_t>(m_column - 1)];
    // The fields are separated by '|': keyframe index, column, the selected value as FloatToString
    // writes it, then the two toggle states.
    return std::to_string(m_keyframe) + "|" + std::to_string(m_column) + "|" + FloatToString(value) +
           (m_bmoveAll ? "|bmove_all:true" : "|bmove_all:false") +
           (m_fmoveAll ? "|fmove_all:true" : "|fmove_all:false");
}

void CAnimEditor::DrawOverlay()
{
    if (!g_Renderer || !m_animation)
    {
        return;
    }
    CResource* font = g_Renderer->GetDefaultFont();
    // The status line first, and the name of the selected column below it.
    g_Renderer->DrawText(font, NarrowToWide(StatusLine()), 0.0f, 320.0f, kStatusColour, 1.0f);
    g_Renderer->DrawText(font, NarrowToWide(g_AnimEditorColumnNames[m_column]), 0.0f, 340.0f, kColumnNameColour, 1.0f);
}
