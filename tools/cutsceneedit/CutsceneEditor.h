#pragma once
// "csc_editor": the cutscene editor, where a content author tries a cutscene script in a compiled
// map. It asks for the map and loads it through the game map, asks for a script and creates a
// cutscene for it; Enter plays it (again from the start), Backspace drops it and asks for another
// (the script is edited outside the program and read again). It writes nothing. Created by the main
// menu without parameters; it goes when its level goes.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>

class CCutscene;

/// The keys the editor answers: Backspace drops the cutscene, Enter plays it.
inline constexpr int kCutsceneEditorKeyDrop = 14;
inline constexpr int kCutsceneEditorKeyPlay = 28;

class CCutsceneEditor : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Asks for the map (a modal dialog; cancelled, or outside the game folder: back to the main
    /// menu), loads it outside any mission pack, then asks for the script.
    CCutsceneEditor();

    /// Backspace: the cutscene is stopped where it stands (its end commands do not run) and deleted,
    /// and the editor asks for a script again. Enter: the cutscene plays from its start. Once the
    /// level is gone (the in-game menu's "Quit game", a script's "mission_quit") the editor deletes
    /// its cutscene and goes as well.
    void Update() override;

    /// The cutscene being tried, or null when none was chosen or it is gone.
    CCutscene* GetCutscene() const;

private:
    /// Asks for a script and creates its cutscene, named "null"; none when the dialog is cancelled
    /// or the file lies outside the game folder.
    void AskForCutscene();
    /// Deletes the cutscene without its end commands; with release, it first lets go of the player,
    /// the characters, the camera and the time scale.
    void DropCutscene(bool release);
    /// Sets the remove-pending flag and brings back the main menu.
    void ReturnToMenu();

    CCutscene* m_cutscene = nullptr; ///< owned by the entity manager; checked for life before use
};
