#pragma once
// "main_menu": the game's front end. It builds its pages in the GUI when it is created (main page,
// options with graphics, sound and controls, the game page with the mission packs and their
// missions) and, once per step, reacts to the GUI's events: it switches pages, applies and stores the
// options, rebinds keys, starts a mission, the tutorial or a custom map, loads the pack's saved game,
// opens the content tools and quits. Its overlay draws the mouse cursor.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/gui/GuiScrollList.h"
#include "core/gui/GuiWidget.h"
#include "geometry/Vec2.h"
#include "level/map/SmoothValue.h"

#include <cstdint>
#include <string>
#include <vector>

class CGui;
class CGuiSlider;
class CResource;
class CSound;

/// Fill colours of the menu's widgets (0xAARRGGBB). Rows and lighting choices show their state in
/// their fill colour; the menu keeps the state itself.
inline constexpr uint32_t kMenuClear = 0x00000000u;
inline constexpr uint32_t kMenuOptionsFill = 0xBF05140Au;
inline constexpr uint32_t kMenuPageFill = 0xBF7D8C82u;
inline constexpr uint32_t kMenuLabelFill = 0x3F0A2814u;
inline constexpr uint32_t kMenuHeadingFill = 0x7FFFFFFFu;
inline constexpr uint32_t kMenuSelected = 0xFF395B38u;
inline constexpr uint32_t kMenuNormal = 0xFF7CA176u;
inline constexpr uint32_t kMenuLocked = 0xFF323232u;

/// The key prompt's text; the action's name follows it.
inline constexpr const wchar_t* kKeyPromptText = L"Press Esc to cancel or any other key to use it to ";

class CMainMenu : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Builds every page (BuildPages).
    CMainMenu();
    /// Gives the cursor and the music back and deletes every widget of the menu.
    ~CMainMenu() override;

    /// "__message" (engine code only): text the menu shows the player in a message box in its first
    /// update, over the menu (why the game came back to it). Other keys are ignored.
    void SetParams(EntityParamMap* params) override;
    /// The step's GUI events, in a fixed order (pages, custom map, tools, options, key capture, game
    /// page, lists, quit, cursor).
    void Update() override;
    /// The pages are drawn by the GUI.
    void Draw() override {}
    /// The cursor, over the widgets.
    void DrawOverlay() override;

    /// Builds the widget tree and reads the settings and packs it shows.
    void BuildPages();
    /// Makes the pack at that index of the pack vectors the chosen one and rebuilds the mission list.
    void SelectMissionPack(int32_t index);

    /// The three fixed-point settings as stored and shown: two decimals in the C locale.
    static std::wstring FormatSetting(float value);

    /// The text scale at which a caption fits `room` pixels: `wanted`, or less for a caption that would
    /// run past its widget.
    static float FitScale(const std::wstring& caption, int32_t room, float wanted);

    /// A row's or a choice's state: its fill colour, a text colour that reads on it, and its scale.
    static void SetLook(CGuiWidget* widget, uint32_t fill, float scale);

    /// The two scrolled lists of the game page.
    const CGuiScrollList& PackList() const { return m_packList; }
    const CGuiScrollList& MissionList() const { return m_missionList; }
    /// The chosen pack's first mission not completed (its progress file).
    int32_t Progress() const { return m_progress; }
    /// The pack whose missions are listed; -1 before any.
    int32_t SelectedPack() const { return m_selectedPack; }
    /// The mission "Start game" plays; -1 when every mission is locked.
    int32_t SelectedMission() const { return m_selectedMission; }
    /// A mission beyond the first not completed cannot be chosen (none once all are completed).
    bool IsLocked(size_t mission) const;
    bool IsSelected(size_t mission) const { return static_cast<int32_t>(mission) == m_selectedMission; }
    /// The key binding being captured (an action index); -1 for none.
    int32_t CaptureIndex() const { return m_captureIndex; }
    /// The tag of the mission rows, distinct from the menu's own, so that they can be rebuilt alone.
    GuiWidgetId MissionRowTag() const { return GuiIdOf(&m_missionRows); }

private:
    /// Tests click the menu's widgets and read its state through this helper alone.
    friend class CMainMenuTestAccess;

    std::wstring m_message; ///< shown in the next update, then emptied

    /// Starts "game_map" on a map the content names: a mission of the listed pack (its index), or with
    /// kOutsideThePack the tutorial. A path outside the game's maps/ folder is refused in an error box
    /// under the caption.
    bool StartMap(const std::wstring& mapPath, int32_t missionIndex, const wchar_t* caption);
    /// Starts "game_map" on g_NextMapPath: a mission of the listed pack, or with kOutsideThePack a map
    /// played outside every pack, which forgets the campaign so that it raises no pack's progress and
    /// overwrites no pack's saved game. A start that does not happen leaves the campaign (pack name,
    /// mission index and count) as it was. The menu removes itself on success.
    bool StartNextMap(int32_t missionIndex);
    static constexpr int32_t kOutsideThePack = -1;
    /// "Load last save" and the line under the lists from the chosen pack's saved game as it is now:
    /// the button when it would load, else the line saying why when the file is there.
    void ShowPackSave();
    /// Paints the mission rows from their state: selected, locked or done.
    void ShowMissionRows();
    /// Paints the pack rows: the highlighted one selected, the others normal.
    void ShowPackRows(int32_t highlighted);
    void HandleCustomMap();
    void HandlePictureSlider(int index);
    void HandleVolumeSlider(int index);
    void HandleKeyCapture();
    /// Writes a changed setting; on success *kept (when given) takes the value. A change the file does
    /// not keep is told in a box (TellUnkeptChange).
    void KeepSetting(const wchar_t* section, const std::wstring& key, const std::wstring& value,
                     std::wstring* kept = nullptr);
    /// The box of a change that was not kept, once per menu, when no key or button is down.
    void TellUnkeptChange();
    bool Clicked(const CGuiWidget* widget) const;
    bool Changed(const CGuiWidget* widget) const;
    CGuiWidget* Make(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height, const std::wstring& caption,
                     CGuiWidget* parent, GuiWidgetId id = 0);
    CGuiSlider* MakeSlider(int32_t x, int32_t y, int32_t width, int32_t height, CGuiWidget* parent);

    // The widgets are owned by the GUI; these point into its trees.
    CGui* m_gui = nullptr;
    CGuiWidget* m_root = nullptr;
    CGuiWidget* m_mainPage = nullptr;
    CGuiWidget* m_gameButton = nullptr;
    CGuiWidget* m_optionsButton = nullptr;
    CGuiWidget* m_quitButton = nullptr;

    CGuiWidget* m_optionsPage = nullptr;
    CGuiWidget* m_graphicsButton = nullptr;
    CGuiWidget* m_soundButton = nullptr;
    CGuiWidget* m_controlsButton = nullptr;
    CGuiWidget* m_optionsBackButton = nullptr;
    CGuiWidget* m_customMapButton = nullptr;
    CGuiWidget* m_mapEditorButton = nullptr;
    CGuiWidget* m_animEditorButton = nullptr;
    CGuiWidget* m_cutsceneEditorButton = nullptr;

    CGuiWidget* m_graphicsPage = nullptr;
    CGuiWidget* m_soundPage = nullptr;
    CGuiWidget* m_controlsPage = nullptr;

    /// World lighting 0, 1, 2; brightness, contrast, gamma.
    CGuiWidget* m_lightingChoices[3] = {};
    CGuiSlider* m_pictureSliders[3] = {};
    CGuiWidget* m_pictureLabels[3] = {};

    /// Master, music, sound, voice.
    CGuiWidget* m_volumeLabels[4] = {};
    CGuiSlider* m_volumeSliders[4] = {};

    std::vector<CGuiWidget*> m_actionLabels;
    std::vector<CGuiWidget*> m_keyButtons;

    CGuiWidget* m_keyPrompt = nullptr;
    CSmoothValue m_promptFade;
    int32_t m_captureIndex = -1;        ///< the action whose key is being captured; -1 for none
    bool m_unkeptChangePending = false; ///< a change was not kept, and the box has not come up yet
    bool m_unkeptChangeTold = false;    ///< the box came up in this menu

    CGuiWidget* m_gamePage = nullptr;
    CGuiWidget* m_tutorialButton = nullptr;
    CGuiWidget* m_startButton = nullptr;
    CGuiWidget* m_loadButton = nullptr;
    CGuiWidget* m_gameBackButton = nullptr;
    CGuiWidget* m_saveProblem = nullptr; ///< why the pack's saved game is not offered; hidden when nothing to say

    std::vector<CGuiWidget*> m_packRows;
    std::vector<std::wstring> m_packFiles; ///< "default.txt" ..., index for index with the rows

    std::vector<CGuiWidget*> m_missionRows;
    std::vector<std::wstring> m_missionPaths;

    CResource* m_cursorTexture = nullptr;
    CVec2 m_cursor{320.0f, 240.0f}; ///< virtual screen
    CVec2 m_prevCursor{320.0f, 240.0f};

    /// What config.cfg holds for each picture setting and volume, so that a drag writes the file
    /// only when the stored text changes.
    std::wstring m_pictureText[3];
    std::wstring m_volumeText[4];
    CSound* m_music = nullptr;

    CGuiScrollList m_packList;
    CGuiScrollList m_missionList;
    int32_t m_progress = 0;
    int32_t m_selectedPack = -1;
    int32_t m_selectedMission = -1;
};
