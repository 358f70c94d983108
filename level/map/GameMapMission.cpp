// The end of a mission (completed or failed, a fade in real time, then the next mission, the main
// menu, the last saved game or a restart) and the in-game menu that pauses the level.
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

namespace
{
// Scan code of the Escape key.
constexpr int kEscapeKey = 1;
// Real seconds the fade lasts after a completed and after a failed mission.
constexpr float kCompletedFadeSeconds = 7.0f;
constexpr float kFailedFadeSeconds = 4.0f;

// A step's length in real time: the fixed step, whatever the slow motion (also when it stops time).
float RealStepSeconds()
{
    return static_cast<float>(kFixedStep);
}

bool Clicked(const CGuiWidget* widget)
{
    return g_Gui && widget && g_Gui->HasEvent(kGuiEventClicked, widget);
}
} // namespace

void CGameMap::ShowMenu(bool show)
{
    for (CEntity* entity : entities)
    {
        entity->m_updateEnabled = !show;
    }
    if (menuRoot)
    {
        menuRoot->m_visible = show;
    }
    if (lastSaveButton)
    {
        lastSaveButton->m_visible = saveExists != 0;
    }
    if (g_SoundSystem)
    {
        g_SoundSystem->PauseAll(show);
    }
}

void CGameMap::MissionComplete()
{
    if (missionState != 0)
    {
        return;
    }
    if (completedMusic)
    {
        completedMusic->Play();
    }
    fade = 1.0f;
    missionState = 1;
    ShowMenu(false);
    // Maps played outside a pack (tutorial, custom maps) leave every pack's progress alone. Progress
    // that cannot be written is told as a failed save is: the menu would show the mission not done.
    plat::WriteFailure failure;
    if (!g_MissionPackName.empty() && g_MissionIndex >= 0 && !UpdatePackProgress(g_MissionIndex + 1, &failure))
    {
        plat::ShowMessageBox(L"The pack's progress could not be saved to\n" + GetPackProgressPath(g_MissionPackName) +
                                 L"\n" + plat::DescribeWriteFailure(failure) +
                                 L".\nThe main menu will not count this mission as completed.",
                             L"Save game", plat::MessageIcon::Error);
    }
    if (customMusic)
    {
        customMusic->Stop();
    }
}

void CGameMap::MissionFailed()
{
    if (missionState != 0)
    {
        return;
    }
    if (failedMusic)
    {
        failedMusic->Play();
    }
    fade = 1.0f;
    missionState = 2;
    ShowMenu(false);
    if (customMusic)
    {
        customMusic->Stop();
    }
}

void CGameMap::RequestSave()
{
    m_saveRequested = true;
}

void CGameMap::PerformRequestedSave()
{
    m_saveRequested = false;
    std::wstring savePath;
    if (!loaded || m_removePending || !g_EntityManager)
    {
        return;
    }
    if (!GetPackSavePath(savePath))
    {
        LogPrintf("GMP: SAVE - not saved: no mission pack is being played\n");
        return;
    }
    // Only a save that was written whole is one that "Last save" and a failed mission may load.
    if (g_EntityManager->SaveState(savePath))
    {
        saveExists = 1;
        return;
    }
    // The system's reason (a folder that cannot be written, a full disk) and the path it stopped at
    // (the file written first, a folder in the way) tell the player what to mend.
    const plat::WriteFailure& failure = g_EntityManager->GetSaveFailure();
    const std::wstring reason = failure.reason ? plat::DescribeWriteFailure(failure) : L"The disk may be full";
    plat::ShowMessageBox(L"The game could not be saved to\n" + savePath + L"\n" + reason + L".", L"Save game",
                         plat::MessageIcon::Error);
}

void CGameMap::StopLevelMusic()
{
    for (CSound* music : {normalMusic, combatMusic, customMusic})
    {
        if (music)
        {
            music->Stop();
        }
    }
}

void CGameMap::QuitToMainMenu(const std::wstring& message)
{
    if (m_removePending)
    {
        return; // someone already sent the game to the main menu in this step
    }
    m_removePending = true;
    if (g_EntityManager)
    {
        EntityParamMap params{{kMsgKeyMessage, WideToNarrow(message)}};
        g_EntityManager->Create("main_menu", message.empty() ? nullptr : &params);
    }
}

bool CGameMap::RunMenuAndMissionEnd()
{
    if (g_Input && g_Input->GetKeyState(kEscapeKey) == 1)
    {
        if (missionState != 0)
        {
            fade = 0.0f; // skips the rest of the fade: the end action follows now
        }
        else
        {
            ShowMenu(!IsMenuShown());
        }
    }

    if (Clicked(continueButton))
    {
        ShowMenu(false);
    }
    if (Clicked(quitButton))
    {
        QuitToMainMenu();
        return false;
    }
    if (Clicked(lastSaveButton))
    {
        std::wstring savePath;
        if (saveExists != 0 && GetPackSavePath(savePath) && g_EntityManager)
        {
            if (customMusic)
            {
                customMusic->Stop();
            }
            if (LoadSavedLevel(savePath))
            {
                return false; // the saved game replaced every entity, this map included
            }
            LogPrintf("GMP: MENU - the last save could not be loaded\n");
            // The level goes on as it was, with no load offered that cannot be made.
            lastSaveButton->m_visible = false;
            plat::ShowMessageBox(SavedGameRefusalText(savePath, g_EntityManager->GetLoadRefusal()),
                                 kLoadRefusedCaption, plat::MessageIcon::Error);
        }
    }
    if (Clicked(restartButton))
    {
        reloadCountdown = -1.0f;
        missionState = 0;
        UnloadMap(); // deletes the level's entities: the button was clicked in this step
        LoadMap();
        if (customMusic)
        {
            customMusic->Stop();
        }
        ShowMenu(false);
    }

    if (missionState == 0)
    {
        return true;
    }
    if (fade > 0.0f)
    {
        const float seconds = missionState == 1 ? kCompletedFadeSeconds : kFailedFadeSeconds;
        fade -= RealStepSeconds() / seconds;
        if (fade > 0.0f)
        {
            return true; // the level runs on during the fade
        }
    }
    return RunMissionEndAction();
}

bool CGameMap::RunMissionEndAction()
{
    if (missionState == 1)
    {
        bool advanced = false;
        std::wstring refusal;
        if (!g_MissionPackName.empty() && g_MissionIndex >= 0 && g_MissionIndex < g_MissionCount - 1)
        {
            ++g_MissionIndex;
            std::wstring next;
            std::wstring problem;
            const bool found = GetPackMissionEntry(next);
            advanced = found && SetNextMapPath(next, &problem);
            if (!found)
            {
                LogPrintf("GMP: MISSION - the pack has no mission %d; back to the main menu\n", g_MissionIndex);
            }
            if (!advanced)
            {
                --g_MissionIndex;
            }
            if (!problem.empty())
            {
                refusal = MapRefusalText(next, problem);
            }
        }
        StopLevelMusic();
        if (!advanced)
        {
            QuitToMainMenu(refusal);
            return false;
        }
        // A saved game of the mission before is not one of this mission.
        saveExists = 0;
        ReloadFromNextPath();
        missionState = 0;
        return false;
    }
    if (missionState == 2)
    {
        std::wstring savePath;
        StopLevelMusic();
        if (saveExists != 0 && GetPackSavePath(savePath) && g_EntityManager)
        {
            if (LoadSavedLevel(savePath))
            {
                return false; // the saved game replaced this map
            }
            LogPrintf("GMP: MISSION - the last save could not be loaded; the mission starts again\n");
            plat::ShowMessageBox(SavedGameRefusalText(savePath, g_EntityManager->GetLoadRefusal()) +
                                     L"\nThe mission starts again.",
                                 kLoadRefusedCaption, plat::MessageIcon::Error);
        }
        RestartInPlace();
        missionState = 0;
        return false;
    }
    missionState = 0;
    return false;
}

void CGameMap::SetLevelMusic(int32_t slot, const std::wstring& file)
{
    if (slot < 0 || slot > 3 || !g_SoundSystem)
    {
        return;
    }
    CSound** music = slot == 0 ? &normalMusic : slot == 1 ? &combatMusic : &customMusic;
    if (*music)
    {
        g_SoundSystem->UnloadSound(music);
    }
    g_SoundSystem->LoadSound(file, slot != 2, music, false, kSoundCategoryMusic);
    if (*music)
    {
        if (slot == 0)
        {
            (*music)->Play();
        }
        g_SoundSystem->SetVolume(*music, 0.0f);
    }
}

void CGameMap::EnableCustomMusic(int32_t mode)
{
    customMusicMode = mode != 0 ? 1 : 0;
    if (mode == 2 && customMusic)
    {
        customMusic->Play();
    }
}
