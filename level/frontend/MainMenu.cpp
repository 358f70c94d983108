// "main_menu": building the pages from the settings and the mission packs, the mission list of the
// chosen pack, the cursor overlay and the teardown.
#include "level/frontend/MainMenu.h"

#include "core/app/Config.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/render/Camera.h"
#include "core/render/Font.h"
#include "core/render/FontResource.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

REGISTER_ENTITY_TYPE(CMainMenu, "main_menu");

namespace
{
constexpr int32_t kRowHeight = 20;
constexpr int32_t kListHeight = 200;
// Room lost at the sides of a caption: a button draws it 4 pixels in from each edge, and a panel's
// caption keeps 2 pixels off its edges.
constexpr int32_t kButtonTextMargin = 8;
constexpr int32_t kPanelTextMargin = 4;
} // namespace

CMainMenu::CMainMenu()
{
    BuildPages();
}

CMainMenu::~CMainMenu()
{
    if (m_cursorTexture && g_Renderer)
    {
        g_Renderer->ReleaseResource(m_cursorTexture);
    }
    if (m_gui)
    {
        m_missionList.ClearRows(MissionRowTag());
        m_gui->DeleteWidgets(GuiIdOf(this));
    }
    if (m_music && g_SoundSystem)
    {
        g_SoundSystem->UnloadSound(&m_music);
    }
}

std::wstring CMainMenu::FormatSetting(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
    return NarrowToWide(text);
}

float CMainMenu::FitScale(const std::wstring& caption, int32_t room, float wanted)
{
    CResource* resource = g_Renderer ? g_Renderer->GetDefaultFont() : nullptr;
    if (!resource || resource->GetKind() != kResourceFont)
    {
        return wanted;
    }
    resource->EnsureLoaded(0);
    const CFont* font = static_cast<CFontResource*>(resource)->GetFont();
    if (!font || !font->IsReady())
    {
        return wanted;
    }
    float advance = 0.0f;
    for (wchar_t c : caption)
    {
        advance += font->GetAdvance(c);
    }
    const float width = advance * font->GetScale() * wanted;
    return width > static_cast<float>(room) && width > 0.0f ? wanted * static_cast<float>(room) / width : wanted;
}

void CMainMenu::SetLook(CGuiWidget* widget, uint32_t fill, float scale)
{
    widget->m_fillColor = fill;
    // Black captions on the light fills; the dark ones (selected, locked) take light text.
    widget->m_textColor = fill == kMenuSelected ? 0xFFFFFFFFu : (fill == kMenuLocked ? 0xFFA0A0A0u : 0xFF000000u);
    widget->m_textScale = FitScale(widget->m_caption, widget->m_width - kPanelTextMargin, scale);
}

CGuiWidget* CMainMenu::Make(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height,
                            const std::wstring& caption, CGuiWidget* parent, GuiWidgetId id)
{
    return m_gui->CreateWidget(type, x, y, width, height, caption, parent, id ? id : GuiIdOf(this));
}

CGuiSlider* CMainMenu::MakeSlider(int32_t x, int32_t y, int32_t width, int32_t height, CGuiWidget* parent)
{
    return static_cast<CGuiSlider*>(Make(kGuiTypeSlider, x, y, width, height, L"", parent));
}

void CMainMenu::BuildPages()
{
    m_captureIndex = -1;
    m_gui = g_Gui;
    if (!m_gui)
    {
        return;
    }
    auto panel = [&](int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& caption, CGuiWidget* parent,
                     uint32_t fill)
    {
        CGuiWidget* widget = Make(kGuiTypePanel, x, y, w, h, caption, parent);
        widget->m_fillColor = fill;
        widget->m_textScale = FitScale(caption, w - kPanelTextMargin, 1.0f);
        return widget;
    };
    auto button = [&](int32_t x, int32_t y, int32_t w, int32_t h, const std::wstring& caption, CGuiWidget* parent,
                      float scale = 1.0f)
    {
        CGuiWidget* widget = Make(kGuiTypeButton, x, y, w, h, caption, parent);
        widget->m_textScale = FitScale(caption, w - kButtonTextMargin, scale);
        return widget;
    };

    m_root = panel(0, 0, 640, 480, L"", nullptr, kMenuClear);
    m_root->OnNotify(kGuiNotifySetSkin, L"gui/logo_menu.png");

    // Main page and options page.
    m_mainPage = panel(0, 0, 640, 480, L"", m_root, kMenuClear);
    m_gameButton = button(245, 250, 150, 40, L"Game", m_mainPage, 3.0f);
    m_optionsButton = button(245, 300, 150, 40, L"Options", m_mainPage, 2.0f);
    m_quitButton = button(245, 350, 150, 40, L"Quit", m_mainPage, 2.0f);

    m_optionsPage = panel(0, 0, 200, 480, L"", m_root, kMenuOptionsFill);
    m_optionsPage->m_visible = false;
    m_graphicsButton = button(40, 100, 120, 20, L"Graphics", m_optionsPage);
    m_soundButton = button(40, 120, 120, 20, L"Sound", m_optionsPage);
    m_controlsButton = button(40, 140, 120, 20, L"Controls", m_optionsPage);
    m_customMapButton = button(40, 240, 120, 20, L"Custom map", m_optionsPage);
    m_mapEditorButton = button(40, 260, 120, 20, L"Map editor", m_optionsPage);
    m_animEditorButton = button(40, 280, 120, 20, L"Animation editor", m_optionsPage);
    m_cutsceneEditorButton = button(40, 300, 120, 20, L"Cutscene editor", m_optionsPage);
    m_optionsBackButton = button(40, 400, 120, 20, L"Back", m_optionsPage);

    m_graphicsPage = panel(200, 0, 440, 480, L"", m_root, kMenuPageFill);
    m_soundPage = panel(200, 0, 440, 480, L"", m_root, kMenuPageFill);
    m_controlsPage = panel(200, 0, 440, 480, L"", m_root, kMenuPageFill);
    for (CGuiWidget* page : {m_graphicsPage, m_soundPage, m_controlsPage})
    {
        page->m_visible = false;
    }

    // Graphics page. Widgets made without a colour keep the panel's own fill.
    Make(kGuiTypePanel, 40, 120, 380, 16, L"World lighting shader", m_graphicsPage);
    m_pictureLabels[0] = Make(kGuiTypePanel, 40, 160, 380, 16, L"Brightness", m_graphicsPage);
    m_pictureLabels[1] = Make(kGuiTypePanel, 40, 200, 380, 16, L"Contrast", m_graphicsPage);
    m_pictureLabels[2] = Make(kGuiTypePanel, 40, 240, 380, 16, L"Gamma", m_graphicsPage);
    m_lightingChoices[0] = Make(kGuiTypePanel, 40, 140, 120, 16, L"Disable world shaders", m_graphicsPage);
    m_lightingChoices[1] = Make(kGuiTypePanel, 170, 140, 120, 16, L"Bump Mapping", m_graphicsPage);
    m_lightingChoices[2] = Make(kGuiTypePanel, 300, 140, 120, 16, L"Bump | Specular Mapping", m_graphicsPage);

    // World lighting: a value outside 0-2 selects none and stays in the file as it is.
    const std::wstring shaderLevel = ConfigReadString(L"Graphics", L"WorldShaderLevel", L"2");
    const int32_t level = ParseInt(shaderLevel);
    for (int32_t i = 0; i < 3; ++i)
    {
        SetLook(m_lightingChoices[i], i == level ? kMenuSelected : kMenuNormal, 1.0f);
    }
    ConfigWriteString(L"Graphics", L"WorldShaderLevel", shaderLevel);

    m_pictureSliders[0] = MakeSlider(40, 182, 380, 16, m_graphicsPage);
    m_pictureSliders[1] = MakeSlider(40, 222, 380, 16, m_graphicsPage);
    m_pictureSliders[2] = MakeSlider(40, 262, 380, 16, m_graphicsPage);

    // Picture settings. A missing contrast or gamma reads as 1 (a gamma of 0 would black the screen);
    // text that is no number within the slider's range takes the key's default, in the file as well.
    const wchar_t* const pictureKeys[3] = {L"Brightness", L"Contrast", L"Gamma"};
    const wchar_t* const pictureDefaults[3] = {L"0", L"1", L"1"};
    const wchar_t* const pictureNames[3] = {L"Brightness: ", L"Contrast: ", L"Gamma: "};
    for (int i = 0; i < 3; ++i)
    {
        std::wstring text = ConfigReadString(L"Renderer", pictureKeys[i], pictureDefaults[i]);
        const float setting = ConfigCheckFloat(L"Renderer", pictureKeys[i], text);
        ConfigWriteString(L"Renderer", pictureKeys[i], text);
        m_pictureText[i] = text;
        const float value = i == 0 ? 0.5f * setting + 0.5f : (i == 1 ? 0.5f * setting : (setting - 0.5f) / 3.5f);
        m_pictureSliders[i]->m_value = std::clamp(value, 0.0f, 1.0f);
        m_pictureLabels[i]->m_caption = pictureNames[i] + FormatSetting(setting);
    }

    // Sound page: the service's volumes, not the file's.
    const wchar_t* const volumeNames[4] = {L"Master volume", L"Music volume", L"Sound volume", L"Voice volume"};
    float volumes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (g_SoundSystem)
    {
        volumes[0] = g_SoundSystem->GetMasterVolume();
        volumes[1] = g_SoundSystem->GetMusicVolume();
        volumes[2] = g_SoundSystem->GetSoundVolume();
        volumes[3] = g_SoundSystem->GetVoiceVolume();
    }
    const wchar_t* const volumeKeys[4] = {L"MasterVolume", L"MusicVolume", L"SoundVolume", L"VoiceVolume"};
    for (int i = 0; i < 4; ++i)
    {
        const int32_t y = 140 + 60 * i;
        m_volumeLabels[i] = panel(100, y, 100, 16, volumeNames[i], m_soundPage, kMenuLabelFill);
        m_volumeSliders[i] = MakeSlider(200, y, 116, 16, m_soundPage);
        m_volumeSliders[i]->m_value = std::clamp(volumes[i], 0.0f, 1.0f);
        m_volumeText[i] = ConfigReadString(L"Sound", volumeKeys[i], L"");
    }

    // Mouse speed has no widget: it is applied and written back each time a menu is built.
    std::wstring mouseSpeed = ConfigReadString(L"Controls", L"MouseSpeed", L"2");
    const float speed = ConfigCheckFloat(L"Controls", L"MouseSpeed", mouseSpeed);
    if (g_Input)
    {
        g_Input->SetMouseSpeed(speed);
    }
    ConfigWriteString(L"Controls", L"MouseSpeed", mouseSpeed);

    // Controls page: one row per player action.
    const std::vector<SActionBinding>* bindings = g_Input ? g_Input->GetBindings() : nullptr;
    const int32_t actionCount = g_Input ? g_Input->GetBindingCount() : 0;
    for (int32_t i = 0; bindings && i < actionCount; ++i)
    {
        const SActionBinding& action = (*bindings)[static_cast<size_t>(i)];
        const int32_t y = 60 + kRowHeight * i;
        m_actionLabels.push_back(panel(50, y, 150, 16, ExpandText(action.name), m_controlsPage, kMenuLabelFill));
        m_keyButtons.push_back(button(250, y, 150, 16, g_Input->GetKeyName(action.key), m_controlsPage));
    }

    // The prompt veils the whole screen; its words stand above the list of actions, where no label
    // lies (centred on the screen they ran across the labels).
    m_keyPrompt = Make(kGuiTypePanel, 0, 0, 640, 480, kKeyPromptText, m_root);
    static_cast<CGuiPanel*>(m_keyPrompt)->m_textFlags = kFontCentreX;
    m_keyPrompt->m_visible = false;

    // Game page.
    m_gamePage = panel(0, 0, 640, 480, L"", m_root, kMenuPageFill);
    m_gamePage->m_visible = false;
    m_gamePage->OnNotify(kGuiNotifySetSkin, L"gui/logo_play.png");
    m_startButton = button(450, 200, 100, 30, L"Start game", m_gamePage, 1.35f);
    m_loadButton = button(450, 300, 100, 30, L"Load last save", m_gamePage, 1.5f);
    // Offered once a chosen pack's saved game is found to load (ShowPackSave): with no pack listed,
    // there is none to load.
    m_loadButton->m_visible = false;
    m_tutorialButton = button(450, 350, 100, 30, L"Tutorial", m_gamePage, 1.2f);
    m_gameBackButton = button(450, 400, 100, 30, L"Back", m_gamePage);
    // Below the lists, the buttons and the picture's band around them: why the pack's saved game is
    // not offered, in two lines.
    m_saveProblem = panel(20, 447, 600, 32, L"", m_gamePage, kMenuHeadingFill);
    static_cast<CGuiPanel*>(m_saveProblem)->m_textFlags = kFontWordWrap;
    m_saveProblem->m_visible = false;
    for (const auto& [x, key] : {std::pair{100, "$MISSION_PACKS"}, std::pair{280, "$MISSIONS"}})
    {
        CGuiWidget* heading = panel(x, 200, 150, 20, ExpandText(key), m_gamePage, kMenuHeadingFill);
        heading->m_textScale = FitScale(heading->m_caption, 150 - kPanelTextMargin, 1.2f);
    }
    m_packList.Build(*m_gui, m_gamePage, 100, 220, 140, kListHeight, 10, kRowHeight, GuiIdOf(this));
    m_missionList.Build(*m_gui, m_gamePage, 280, 220, 140, kListHeight, 10, kRowHeight, GuiIdOf(this));

    // Pack list: "default.txt" takes row 0 and the front of the vectors; without it row 0 stays empty
    // (and the content still holds it, so the last row can be scrolled to).
    bool defaultMet = false;
    const std::vector<std::wstring> files = ListMissionPacks();
    for (size_t listed = 0; listed < files.size(); ++listed)
    {
        const std::wstring& file = files[listed];
        SMissionPack pack;
        ReadMissionPack(file, pack);
        const bool isDefault = file == L"default.txt";
        const int32_t row = isDefault ? 0 : static_cast<int32_t>(listed) + (defaultMet ? 0 : 1);
        CGuiWidget* rowWidget = m_packList.AddRow(row, pack.displayName, GuiIdOf(this));
        if (isDefault)
        {
            defaultMet = true;
            m_packRows.insert(m_packRows.begin(), rowWidget);
            m_packFiles.insert(m_packFiles.begin(), file);
        }
        else
        {
            m_packRows.push_back(rowWidget);
            m_packFiles.push_back(file);
        }
    }
    // The default pack shows chosen; without it no row does until one is clicked.
    ShowPackRows(defaultMet ? 0 : -1);
    if (!m_packRows.empty())
    {
        SelectMissionPack(0);
    }

    if (g_Renderer)
    {
        g_Renderer->LoadTexture(L"other/cursor.png", m_cursorTexture);
        if (m_cursorTexture)
        {
            m_cursorTexture->EnsureLoaded(0);
        }
    }
    if (g_Input)
    {
        m_cursor = g_Input->GetVirtualCursor();
        m_prevCursor = m_cursor;
    }

    if (g_SoundSystem)
    {
        g_SoundSystem->LoadSound(L"music/menu_loop.ogg", true, &m_music, false, kSoundCategoryMusic);
        if (m_music)
        {
            m_music->Play();
        }
    }
}

void CMainMenu::SelectMissionPack(int32_t index)
{
    if (!m_gui || index < 0 || static_cast<size_t>(index) >= m_packFiles.size())
    {
        return;
    }
    m_selectedPack = index;
    const std::wstring& file = m_packFiles[static_cast<size_t>(index)];
    g_MissionPackName = PackNameFromFileName(file);
    ShowPackSave();

    m_missionPaths.clear();
    m_missionRows.clear();
    m_missionList.ClearRows(MissionRowTag());

    m_progress = ReadPackProgress(g_MissionPackName);
    SMissionPack pack;
    ReadMissionPack(file, pack);
    for (size_t k = 0; k < pack.missions.size(); ++k)
    {
        m_missionRows.push_back(m_missionList.AddRow(static_cast<int32_t>(k), pack.missions[k].title, MissionRowTag()));
        m_missionPaths.push_back(pack.missions[k].mapPath);
    }
    // The first mission not completed is the one to play; every mission completed: the pack starts
    // again from its first mission. A negative progress locks them all.
    const auto count = static_cast<int32_t>(m_missionRows.size());
    m_selectedMission = m_progress >= count ? (count > 0 ? 0 : -1) : std::max(m_progress, -1);
    ShowMissionRows();
}

void CMainMenu::ShowPackSave()
{
    // "Load last save" only when the pack's saved game would load: read and checked as a load does. A
    // saved game that is there and would not load is no saved game gone: the page says why.
    const std::wstring saveFile = GetPackSaveFilePath(g_MissionPackName);
    std::error_code error;
    const bool saved = !g_MissionPackName.empty() && std::filesystem::is_regular_file(WideToNarrow(saveFile), error);
    const bool loads = saved && CheckSavedLevel(saveFile);
    m_loadButton->m_visible = loads;
    m_saveProblem->m_visible = saved && !loads && g_EntityManager;
    m_saveProblem->m_caption =
        m_saveProblem->m_visible ? SavedGameRefusalText(saveFile, g_EntityManager->GetLoadRefusal()) : L"";
}

bool CMainMenu::IsLocked(size_t mission) const
{
    return m_progress < static_cast<int32_t>(m_missionRows.size()) && static_cast<int32_t>(mission) > m_progress;
}

void CMainMenu::ShowMissionRows()
{
    for (size_t i = 0; i < m_missionRows.size(); ++i)
    {
        if (IsSelected(i))
        {
            SetLook(m_missionRows[i], kMenuSelected, 1.1f);
        }
        else
        {
            SetLook(m_missionRows[i], IsLocked(i) ? kMenuLocked : kMenuNormal, 1.0f);
        }
    }
}

void CMainMenu::ShowPackRows(int32_t highlighted)
{
    for (size_t i = 0; i < m_packRows.size(); ++i)
    {
        const bool chosen = static_cast<int32_t>(i) == highlighted;
        SetLook(m_packRows[i], chosen ? kMenuSelected : kMenuNormal, chosen ? 1.1f : 1.0f);
    }
}

void CMainMenu::DrawOverlay()
{
    // Under one of the engine's dialogs the dialog's own arrow is the cursor.
    if (!g_Renderer || !m_cursorTexture || IsGuiDialogOpen())
    {
        return;
    }
    g_Renderer->SetCamera(SCamera());
    const float x = m_prevCursor.x + (m_cursor.x - m_prevCursor.x) * g_InterpolationFactor;
    const float y = m_prevCursor.y + (m_cursor.y - m_prevCursor.y) * g_InterpolationFactor;
    const CRect place(x - 16.0f, y - 16.0f, x + 16.0f, y + 16.0f);
    g_Renderer->DrawTexturedRect(m_cursorTexture, &place);
}
