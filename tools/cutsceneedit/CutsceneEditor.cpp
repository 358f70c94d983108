// The cutscene editor: the map and the script chosen in file dialogs, the cutscene played on Enter
// and dropped on Backspace, and the editor's way back to the main menu.
#include "tools/cutsceneedit/CutsceneEditor.h"

#include "characters/cutscene/Cutscene.h"
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "level/campaign/MissionPack.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <string>

REGISTER_ENTITY_TYPE(CCutsceneEditor, "csc_editor");

namespace
{
// How a cutscene file chosen outside the game folder is reported: the editor does not ask again by
// itself, and the map stays on the screen without a word of the key that does.
constexpr SOutsideFolderReport kOutsideFolder{"CSE", L"A cutscene file", L"Cutscene editor",
                                              L"as the game reads cutscene scripts only from there",
                                              L"Press Backspace to choose another cutscene script."};

// The cutscene expands its "csfile" value as text: a '$' of the file's own name stays a '$'.
std::string LiteralTextValue(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        out += c;
        if (c == '$')
        {
            out += '$';
        }
    }
    return out;
}

// The level the editor plays in, unless it is on its way out.
bool LevelIsLoaded()
{
    CEntity* map = g_EntityManager ? g_EntityManager->FindByType("game_map") : nullptr;
    return map && !map->m_removePending;
}
} // namespace

CCutsceneEditor::CCutsceneEditor()
{
    const std::wstring chosen = plat::OpenFileDialog({{L"Map File", L"*.gcm"}});
    if (chosen.empty())
    {
        ReturnToMenu();
        return;
    }
    // The player chose the map: it starts wherever it lies.
    std::wstring problem;
    if (!SetPickedMapPath(chosen, problem))
    {
        ShowMapRefusal(chosen, problem, kOutsideFolder.caption);
        ReturnToMenu();
        return;
    }
    // A map tried here must neither raise a pack's progress nor overwrite its saved game.
    ClearCampaign();
    CEntity* map = g_EntityManager ? g_EntityManager->Create("game_map", nullptr) : nullptr;
    if (!map)
    {
        ReturnToMenu();
        return;
    }
    EntityParamMap params{{"reload", ""}};
    map->SetParams(&params);
    AskForCutscene();
}

CCutscene* CCutsceneEditor::GetCutscene() const
{
    if (!m_cutscene || !g_EntityManager)
    {
        return nullptr;
    }
    const std::vector<CEntity*>& all = g_EntityManager->GetEntities();
    const bool alive = std::find(all.begin(), all.end(), m_cutscene) != all.end() && !m_cutscene->m_removePending;
    return alive ? m_cutscene : nullptr;
}

void CCutsceneEditor::AskForCutscene()
{
    m_cutscene = nullptr;
    const std::wstring chosen = plat::OpenFileDialog({{L"Cutscene File", L"*.csc"}});
    if (chosen.empty())
    {
        return;
    }
    const std::wstring path = GameFolderPath(chosen, kOutsideFolder);
    if (path.empty() || !g_EntityManager)
    {
        return;
    }
    EntityParamMap named{{"name", "null"}};
    m_cutscene = dynamic_cast<CCutscene*>(g_EntityManager->Create("cutscene", &named));
    if (!m_cutscene)
    {
        return;
    }
    // A script that does not load leaves nothing to play, and the editor does not ask again by
    // itself: its boxes end with the key that does.
    m_cutscene->SetErrorNext(kOutsideFolder.next);
    EntityParamMap script{{"csfile", LiteralTextValue(WideToNarrow(path))}};
    m_cutscene->SetParams(&script);
}

void CCutsceneEditor::DropCutscene(bool release)
{
    if (CCutscene* cutscene = GetCutscene())
    {
        if (release)
        {
            cutscene->Stop();
        }
        g_EntityManager->Delete(cutscene);
    }
    m_cutscene = nullptr;
}

void CCutsceneEditor::ReturnToMenu()
{
    m_removePending = true;
    if (g_EntityManager)
    {
        g_EntityManager->Create("main_menu", nullptr);
    }
}

void CCutsceneEditor::Update()
{
    if (m_removePending)
    {
        return;
    }
    if (!LevelIsLoaded())
    {
        // The player and the characters went with the level: the cutscene has nothing to let go.
        DropCutscene(false);
        m_removePending = true;
        return;
    }
    if (IsKeyPressed(kCutsceneEditorKeyDrop))
    {
        DropCutscene(true);
        AskForCutscene();
    }
    if (IsKeyPressed(kCutsceneEditorKeyPlay))
    {
        if (CCutscene* cutscene = GetCutscene())
        {
            cutscene->Start();
        }
    }
}
