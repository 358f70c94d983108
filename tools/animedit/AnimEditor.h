#pragma once
// "anim_editor": the animation editor. It opens one ".anm" keyframe animation on a preview character
// in a magnified view; the user picks a keyframe and one of its fifteen values (the time or a pose
// value) and changes it by dragging with the right mouse button, plays or freezes the preview, and
// saves the animation. Keyframes cannot be added or removed, nor the length changed. Created by the
// main menu without parameters; leaving creates "main_menu" again.

#include "characters/anim/Animation.h"
#include "characters/anim/Pose.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimChar;
class CResource;
struct SAnimation;

/// Values a keyframe offers for editing: 0 the time, 1 to 14 the pose values.
constexpr int32_t kAnimEditorColumnCount = 15;

/// The column names shown under the status line, indexed by column.
extern const char* const g_AnimEditorColumnNames[kAnimEditorColumnCount];

class CAnimEditor : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Asks for the ".anm" to open at once (a modal dialog); a cancelled dialog, a file outside the
    /// game folder or an animation without keyframes sends the user back to the main menu.
    CAnimEditor();
    ~CAnimEditor() override;

    /// Keys, a physics step, the preview's step and a right-button drag on the selected value.
    void Update() override;
    /// Grey background, the magnified preview over a yellow standing box and a red ground line.
    void Draw() override;
    /// The status line and the selected column's name.
    void DrawOverlay() override;

    /// The status line: "keyframe|column|value|bmove_all:..|fmove_all:..".
    std::string StatusLine() const;

    /// True when the keyframes differ from those last opened or saved.
    bool IsModified() const;
    /// "Save animation" Yes/No/Cancel, asked only when the animation changed since it was opened or
    /// saved. Yes saves through the save dialog; answers whether the caller may go on (no change, No,
    /// or Yes with a successful save). "Quit" and closing the window ask it.
    bool AskSave();

    std::unique_ptr<AnimChar> m_preview;
    SAnimation* m_animation = nullptr; ///< the preview's animation 0; null while the editor goes away
    std::wstring m_openedPath;         ///< the animation file opened, relative to the game folder
    int32_t m_keyframe = 0;
    int32_t m_column = 0;
    bool m_bmoveAll = false; ///< shown in the status line only
    bool m_fmoveAll = true;  ///< the preview plays; false freezes it on the selected keyframe
    SPose m_referencePose;   ///< what key P writes into the selected keyframe
    CResource* m_cursor = nullptr;
    std::vector<SAnimKeyframe> m_savedKeyframes; ///< the keyframes as last opened or saved

private:
    void Init();
    /// Sets the remove-pending flag and brings back the main menu.
    void ReturnToMenu();
    void HandleKeys();
    /// The save dialog, then the file; true when it was written.
    bool SaveAs();
    void DragSelectedValue(float change);

    int m_closeGuard = 0; ///< the application's close guard that asks AskSave; 0 none
};
