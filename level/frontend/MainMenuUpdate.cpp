// "main_menu": the step's reaction to the GUI's events, in a fixed order.
#include "core/app/Config.h"
#include "core/app/FloatText.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiSlider.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "level/campaign/MissionPack.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <cmath>
#include <string>

namespace
{
constexpr int kKeyEscape = 1;

// No key or button is down: a box that comes up now takes no press, drag or capture halfway.
bool HandsFree()
{
    // Each code from 0 to 255 is asked for its state, and a state of 1 or 2 counts as held. With
    // no input service the loop never runs, so the hands count as free.
    for (int code = 0; g_Input && code < 256; ++code)
    {
        const int state = g_Input->GetKeyState(code);
        if (state == 1 || state == 2)
        {
            return false;
        }
    }
    return true;
}
} // namespace

void CMainMenu::KeepSetting(const wchar_t* section, const std::wstring& key, const std::wstring& value,
                            std::wstring* kept)
{
    // When the write fails, `*kept` keeps its old text, so a later change with the same text tries
    // the write again. Once the box has come up, failures set nothing and stay silent.
    if (ConfigWriteString(section, key, value))
    {
        if (kept)
        {
            *kept = value;
        }
    }
    else if (!m_unkeptChangeTold)
    {
        m_unkeptChangePending = true;
    }
}

void CMainMenu::TellUnkeptChange()
{
    // While a key or mouse button is held, for example during a slider drag, the box waits. It
    // comes up in the first update after everything is released.
    if (!m_unkeptChangePending || !HandsFree())
    {
        return;
    }
    // Once for this menu: the next changes fail for the same reason, and a box at each would stand in
    // the way of every slider drag.
    m_unkeptChangePending = false;
    m_unkeptChangeTold = true;
    plat::ShowMessageBox(ConfigUnkeptChangeText(), L"Settings", plat::MessageIcon::Warning);
}

bool CMainMenu::Clicked(const CGuiWidget* widget) const
{
    // Returns false for a null widget or a missing GUI, so callers may pass widgets that were
    // never built.
    return widget && m_gui && m_gui->HasEvent(kGuiEventClicked, widget);
}

bool CMainMenu::Changed(const CGuiWidget* widget) const
{
    return widget && m_gui && m_gui->HasEvent(kGuiEventValueChanged, widget);
}

bool CMainMenu::StartMap(const std::wstring& mapPath, int32_t missionIndex, const wchar_t* caption)
{
    std::wstring problem;
    // A refused path leaves the campaign untouched. The player gets the box under the caption, and
    // the menu keeps running.
    if (!SetNextMapPath(mapPath, &problem))
    {
        ShowMapRefusal(mapPath, problem, caption);
        return false;
    }
    return StartNextMap(missionIndex);
}

bool CMainMenu::StartNextMap(int32_t missionIndex)
{
    if (!g_EntityManager)
    {
        return false;
    }
    // These copies of the campaign globals let a failed Create restore pack name, index and count
    // exactly as they were.
    const std::wstring packName = g_MissionPackName;
    const int32_t index = g_MissionIndex;
    const int32_t count = g_MissionCount;
    if (missionIndex == kOutsideThePack)
    {
        ClearCampaign();
    }
    else
    {
        g_MissionIndex = missionIndex;
        // The count is the number of rows in the listed pack, so it matches the missions the
        // player sees.
        g_MissionCount = static_cast<int32_t>(m_missionRows.size());
    }
    if (CEntity* map = g_EntityManager->Create("game_map", nullptr))
    {
        EntityParamMap params;
        params["reload"] = "";
        map->SetParams(&params);
        // Setting this flag marks the menu for removal. Returning true lets Update stop at once,
        // before it touches anything else.
        m_removePending = true;
        return true;
    }
    g_MissionPackName = packName;
    g_MissionIndex = index;
    g_MissionCount = count;
    return false;
}

void CMainMenu::HandleCustomMap()
{
    // The filter offers only .gcm files. An empty result means the dialog was cancelled.
    const std::wstring chosen = plat::OpenFileDialog({{L"Map File", L"*.gcm"}});
    if (chosen.empty())
    {
        return;
    }
    // The player chose the file: it starts wherever it lies.
    std::wstring problem;
    if (!SetPickedMapPath(chosen, problem))
    {
        ShowMapRefusal(chosen, problem, L"Custom map");
        return;
    }
    StartNextMap(kOutsideThePack);
}

void CMainMenu::HandlePictureSlider(int index)
{
    // Snapping to 1/100, 1/100 and 1/175 makes each setting move in steps of 0.02, which matches
    // the two decimals shown. Example: a gamma slider at 0.5 gives round(87.5)=88, then
    // 88/175≈0.5029, and a gamma of 3.5·0.5029+0.5≈2.26.
    constexpr float kSteps[3] = {100.0f, 100.0f, 175.0f};
    CGuiSlider* slider = m_pictureSliders[index];
    slider->m_value = std::round(slider->m_value * kSteps[index]) / kSteps[index];

    // These are the inverses of the mappings in BuildPages: brightness from -1 to 1, contrast from
    // 0 to 2, gamma from 0.5 to 4.
    const float brightness = 2.0f * m_pictureSliders[0]->m_value - 1.0f;
    const float contrast = 2.0f * m_pictureSliders[1]->m_value;
    const float gamma = 3.5f * m_pictureSliders[2]->m_value + 0.5f;
    // All three values go to the display at once, so moving one slider also reapplies the other
    // two.
    SetDisplayGamma(brightness, contrast, gamma);

    const float settings[3] = {brightness, contrast, gamma};
    const wchar_t* const names[3] = {L"Brightness: ", L"Contrast: ", L"Gamma: "};
    const wchar_t* const keys[3] = {L"Brightness", L"Contrast", L"Gamma"};
    const std::wstring text = FormatSetting(settings[index]);
    m_pictureLabels[index]->m_caption = names[index] + text;
    // A drag raises a change at every mouse move: the file is written only when its text changes.
    if (text != m_pictureText[index])
    {
        KeepSetting(L"Renderer", keys[index], text, &m_pictureText[index]);
    }
}

void CMainMenu::HandleVolumeSlider(int index)
{
    if (!g_SoundSystem)
    {
        return;
    }
    // The file gets the volume the sound system reports after the set, not the slider's raw value.
    const float value = m_volumeSliders[index]->m_value;
    float stored = value;
    switch (index)
    {
    case 0:
        g_SoundSystem->SetMasterVolume(value);
        stored = g_SoundSystem->GetMasterVolume();
        break;
    case 1:
        g_SoundSystem->SetMusicVolume(value);
        stored = g_SoundSystem->GetMusicVolume();
        break;
    case 2:
        g_SoundSystem->SetSoundVolume(value);
        stored = g_SoundSystem->GetSoundVolume();
        break;
    default:
        g_SoundSystem->SetVoiceVolume(value);
        stored = g_SoundSystem->GetVoiceVolume();
        break;
    }
    const wchar_t* const keys[4] = {L"MasterVolume", L"MusicVolume", L"SoundVolume", L"VoiceVolume"};
    const std::wstring text = FloatToTrimmedWString(stored);
    if (text != m_volumeText[index])
    {
        KeepSetting(L"Sound", keys[index], text, &m_volumeText[index]);
    }
}

void CMainMenu::HandleKeyCapture()
{
    if (!g_Input)
    {
        return;
    }
    // Escape is handled before the loop, so the capture is already over when the loop runs and
    // Escape can never become a binding.
    if (m_captureIndex != -1 && g_Input->GetKeyState(kKeyEscape) == 1)
    {
        m_captureIndex = -1;
    }
    std::vector<SActionBinding>* bindings = g_Input->GetBindings();
    // The loop is bounded by both the buttons and the bindings, so a binding list that changed
    // size since the page was built cannot index past either vector.
    for (size_t i = 0; bindings && i < m_keyButtons.size() && i < bindings->size(); ++i)
    {
        SActionBinding& action = (*bindings)[i];
        CGuiWidget* keyButton = m_keyButtons[i];
        // Every step rewrites the caption from the binding; the capturing row's caption is then
        // replaced with the placeholder.
        keyButton->m_caption = g_Input->GetKeyName(action.key);
        if (m_captureIndex == static_cast<int32_t>(i))
        {
            keyButton->m_caption = L"< ... >";
            // A pressed-key code of 0 means no key this step, and the capture goes on. Otherwise
            // the code is stored in the Controls section under the action's name, with no cached
            // text.
            const int code = g_Input->GetPressedKey();
            if (code != 0)
            {
                action.key = code;
                m_captureIndex = -1;
                KeepSetting(L"Controls", NarrowToWide(action.name), std::to_wstring(code));
            }
        }
        // A click is checked after the capture, so the new key is read from the next step on.
        // Clicking another key button during a capture moves the capture to that action.
        if (Clicked(keyButton))
        {
            m_captureIndex = static_cast<int32_t>(i);
            m_keyPrompt->m_caption = std::wstring(kKeyPromptText) +
                                     ExpandText(action.name);
        }
    }
    // The fade eases toward 1 while capturing and toward 0 after. Its value sets the veil's alpha:
    // a fade of 1 gives 127 (0x7F), and 0.5 gives 63. The prompt stays visible until the fade
    // reaches 0.
    m_promptFade.SetTarget(m_captureIndex != -1 ? 1.0f : 0.0f);
    m_promptFade.Step(g_DeltaTime);
    const float fade = m_promptFade.Get();
    m_keyPrompt->m_visible = fade != 0.0f;
    m_keyPrompt->m_fillColor = (static_cast<uint32_t>(fade * 127.0f) << 24) | 0x7F899Au;
}

void CMainMenu::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    // Only the message key is read; any other parameter is ignored.
    if (const auto it = params->find(kMsgKeyMessage); it != params->end())
    {
        m_message = NarrowToWide(it->second);
    }
}

void CMainMenu::Update()
{
    if (!m_gui)
    {
        return;
    }
    if (!m_message.empty())
    {
        // The text is moved out and cleared before the box, so it is shown once only.
        const std::wstring message = std::move(m_message);
        m_message.clear();
        plat::ShowMessageBox(message, L"Back to the main menu", plat::MessageIcon::Error);
    }

    // Pages.
    if (Clicked(m_optionsButton))
    {
        // The options page always opens on its graphics page.
        m_mainPage->m_visible = false;
        m_optionsPage->m_visible = true;
        m_graphicsPage->m_visible = true;
        m_soundPage->m_visible = false;
        m_controlsPage->m_visible = false;
    }
    if (Clicked(m_optionsBackButton))
    {
        m_mainPage->m_visible = true;
        for (CGuiWidget* page : {m_optionsPage, m_graphicsPage, m_soundPage, m_controlsPage})
        {
            page->m_visible = false;
        }
    }
    CGuiWidget* const optionButtons[3] = {m_graphicsButton, m_soundButton, m_controlsButton};
    CGuiWidget* const optionPages[3] = {m_graphicsPage, m_soundPage, m_controlsPage};
    for (int i = 0; i < 3; ++i)
    {
        if (Clicked(optionButtons[i]))
        {
            for (int j = 0; j < 3; ++j)
            {
                // Only the page of the clicked button stays visible.
                optionPages[j]->m_visible = i == j;
            }
        }
    }

    if (Clicked(m_customMapButton))
    {
        HandleCustomMap();
    }

    // The content tools; the menu stays when a tool could not be created.
    const std::pair<CGuiWidget*, const char*> tools[3] = {
        {m_mapEditorButton, "game_editor"}, {m_animEditorButton, "anim_editor"}, {m_cutsceneEditorButton, "csc_editor"}};
    for (const auto& [toolButton, typeName] : tools)
    {
        // Create runs only for a clicked button. When creation fails, the menu is not marked for
        // removal.
        if (Clicked(toolButton) && g_EntityManager && g_EntityManager->Create(typeName, nullptr))
        {
            m_removePending = true;
        }
    }

    // World lighting.
    for (int i = 0; i < 3; ++i)
    {
        if (Clicked(m_lightingChoices[i]))
        {
            for (int j = 0; j < 3; ++j)
            {
                SetLook(m_lightingChoices[j], i == j ? kMenuSelected : kMenuNormal, 1.0f);
            }
            // The level is stored as its index, "0" to "2", after the three choices are repainted.
            KeepSetting(L"Graphics", L"WorldShaderLevel", std::to_wstring(i));
        }
    }

    for (int i = 0; i < 3; ++i)
    {
        if (Changed(m_pictureSliders[i]))
        {
            HandlePictureSlider(i);
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        if (Changed(m_volumeSliders[i]))
        {
            HandleVolumeSlider(i);
        }
    }

    // This runs after every slider and lighting write of the step, so a failure in this step can
    // bring up the box now if no key is held.
    HandleKeyCapture();
    TellUnkeptChange();

    if (Clicked(m_gameButton))
    {
        m_gamePage->m_visible = true;
        m_mainPage->m_visible = false;
    }
    if (Clicked(m_gameBackButton))
    {
        m_gamePage->m_visible = false;
        m_mainPage->m_visible = true;
    }

    // A mission of -1 (all locked) skips the start. A successful start has marked the menu for
    // removal, so the step ends here.
    if (Clicked(m_startButton) && m_selectedMission >= 0 &&
        StartMap(m_missionPaths[static_cast<size_t>(m_selectedMission)], m_selectedMission, L"Start game"))
    {
        return;
    }

    if (Clicked(m_loadButton))
    {
        // With no chosen pack there is no save to load, so the button is simply hidden.
        if (g_MissionPackName.empty() || !g_EntityManager)
        {
            m_loadButton->m_visible = false;
        }
        else
        {
            // A successful load has destroyed this menu with every other entity: nothing of it may be
            // touched afterwards. A file that went missing or is damaged leaves the menu running.
            const std::wstring path = GetPackSaveFilePath(g_MissionPackName);
            if (LoadSavedLevel(path))
            {
                return;
            }
            // Refused: the player is told, and the page shows the saved game as it now is, as the page
            // of a new start would: without a load it cannot make, with the line saying why.
            const std::wstring why = SavedGameRefusalText(path, g_EntityManager->GetLoadRefusal());
            // The refusal text is taken before ShowPackSave re-checks the file, and the page then
            // shows the save as it now is.
            ShowPackSave();
            plat::ShowMessageBox(why, kLoadRefusedCaption, plat::MessageIcon::Error);
        }
    }

    // The tutorial runs outside the pack, so it clears the campaign and touches no pack's progress
    // or save.
    if (Clicked(m_tutorialButton) && StartMap(L"maps/tutorial.gcm", kOutsideThePack, L"Tutorial"))
    {
        return;
    }

    // Pack rows, then mission rows; a locked mission cannot be chosen.
    for (size_t i = 0; i < m_packRows.size(); ++i)
    {
        // SelectMissionPack rebuilds the mission list; ShowPackRows then paints the clicked row as
        // the chosen one.
        if (m_packList.RowClicked(m_packRows[i]))
        {
            SelectMissionPack(static_cast<int32_t>(i));
            ShowPackRows(static_cast<int32_t>(i));
        }
    }
    for (size_t i = 0; i < m_missionRows.size(); ++i)
    {
        // IsLocked is tested first, so a locked row's click is never even read.
        if (!IsLocked(i) && m_missionList.RowClicked(m_missionRows[i]))
        {
            m_selectedMission = static_cast<int32_t>(i);
            ShowMissionRows();
        }
    }

    m_packList.Scroll();
    m_missionList.Scroll();

    if (Clicked(m_quitButton) && g_GameApp)
    {
        g_GameApp->Quit();
    }

    // The previous cursor is kept before the new one is read, so DrawOverlay can interpolate
    // between the two.
    m_prevCursor = m_cursor;
    if (g_Input)
    {
        m_cursor = g_Input->GetVirtualCursor();
    }
    if (g_GameApp)
    {
        // The time scale is reset to 1 on every step the menu runs.
        g_GameApp->SetTimeScale(1.0f);
    }
}
