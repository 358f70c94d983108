/*
 * Read access for tests into CMainMenu's private members. Each accessor hands back the menu's own
 * pointer, a fixed-size view of one of its arrays, or one of its vectors by reference, so a test
 * reads the menu's current state at each call rather than a snapshot. The helper writes nothing
 * into the menu itself, though the returned widget pointers are non-const, so a test can act on
 * the widgets through them.
 */
#pragma once
// Test access to the main menu's widgets and state: tests click its buttons, drag its sliders and
// check its rows and pages through this helper. The widgets belong to the GUI; the menu points into
// its trees.

#include "level/frontend/MainMenu.h"

#include <span>

class CMainMenuTestAccess
{
public:
    // Binds a reference to *menu without copying it, so menu must be non-null and must outlive
    // this helper.
    explicit CMainMenuTestAccess(const CMainMenu* menu) : m_menu(*menu) {}

    CGuiWidget* Root() const { return m_menu.m_root; }
    CGuiWidget* MainPage() const { return m_menu.m_mainPage; }
    CGuiWidget* GameButton() const { return m_menu.m_gameButton; }
    CGuiWidget* OptionsButton() const { return m_menu.m_optionsButton; }
    CGuiWidget* QuitButton() const { return m_menu.m_quitButton; }
    CGuiWidget* OptionsPage() const { return m_menu.m_optionsPage; }
    CGuiWidget* GraphicsButton() const { return m_menu.m_graphicsButton; }
    CGuiWidget* SoundButton() const { return m_menu.m_soundButton; }
    CGuiWidget* ControlsButton() const { return m_menu.m_controlsButton; }
    CGuiWidget* OptionsBackButton() const { return m_menu.m_optionsBackButton; }
    CGuiWidget* CustomMapButton() const { return m_menu.m_customMapButton; }
    CGuiWidget* MapEditorButton() const { return m_menu.m_mapEditorButton; }
    CGuiWidget* AnimEditorButton() const { return m_menu.m_animEditorButton; }
    CGuiWidget* CutsceneEditorButton() const { return m_menu.m_cutsceneEditorButton; }
    CGuiWidget* GraphicsPage() const { return m_menu.m_graphicsPage; }
    CGuiWidget* SoundPage() const { return m_menu.m_soundPage; }
    CGuiWidget* ControlsPage() const { return m_menu.m_controlsPage; }
    CGuiWidget* KeyPrompt() const { return m_menu.m_keyPrompt; }
    CGuiWidget* GamePage() const { return m_menu.m_gamePage; }
    CGuiWidget* TutorialButton() const { return m_menu.m_tutorialButton; }
    CGuiWidget* StartButton() const { return m_menu.m_startButton; }
    CGuiWidget* LoadButton() const { return m_menu.m_loadButton; }
    CGuiWidget* GameBackButton() const { return m_menu.m_gameBackButton; }
    CGuiWidget* SaveProblem() const { return m_menu.m_saveProblem; }

    /// World lighting 0, 1, 2; brightness, contrast, gamma.
    std::span<CGuiWidget* const, 3> LightingChoices() const { return m_menu.m_lightingChoices; }
    // A std::span of fixed extent 3 only converts from an array of exactly three elements, so
    // resizing the menu's array breaks the build here rather than misreading at run time.
    std::span<CGuiSlider* const, 3> PictureSliders() const { return m_menu.m_pictureSliders; }
    std::span<CGuiWidget* const, 3> PictureLabels() const { return m_menu.m_pictureLabels; }
    /// Master, music, sound, voice.
    std::span<CGuiWidget* const, 4> VolumeLabels() const { return m_menu.m_volumeLabels; }
    // Extent 4 likewise must match the menu's array.
    std::span<CGuiSlider* const, 4> VolumeSliders() const { return m_menu.m_volumeSliders; }

    // These vectors are returned by reference: if the menu later rebuilds or grows them, iterators
    // or element pointers a test is holding become invalid.
    const std::vector<CGuiWidget*>& ActionLabels() const { return m_menu.m_actionLabels; }
    const std::vector<CGuiWidget*>& KeyButtons() const { return m_menu.m_keyButtons; }
    const std::vector<CGuiWidget*>& PackRows() const { return m_menu.m_packRows; }
    /// "default.txt" ..., index for index with the pack rows.
    const std::vector<std::wstring>& PackFiles() const { return m_menu.m_packFiles; }
    const std::vector<CGuiWidget*>& MissionRows() const { return m_menu.m_missionRows; }
    const std::vector<std::wstring>& MissionPaths() const { return m_menu.m_missionPaths; }
    CSound* Music() const { return m_menu.m_music; }

private:
    // A reference member makes the helper non-reassignable, and its copy assignment is implicitly
    // deleted.
    const CMainMenu& m_menu;
};
