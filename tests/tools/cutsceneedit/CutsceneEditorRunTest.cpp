// The cutscene editor in the real program, run headless from the main menu's "Cutscene editor"
// button with keys and dialog answers: the ways back to the menu, a script tried, played again,
// dropped while it plays and swapped for another, a broken script, and the level's own ways out.
#include "characters/actors/Player.h"
#include "characters/cutscene/Cutscene.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/script/ScriptEngine.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/LevelScript.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/DialogHands.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"
#include "tools/cutsceneedit/CutsceneEditor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using menu_test::CMenuRun;
using menu_test::Menu;

namespace
{
// The last line of the editor's boxes about a script: the key that asks for another.
const std::wstring kAnother = L"Press Backspace to choose another cutscene script.";

CCutsceneEditor* Editor()
{
    return g_EntityManager ? static_cast<CCutsceneEditor*>(g_EntityManager->FindByType("csc_editor")) : nullptr;
}

CCutscene* Tried()
{
    CCutsceneEditor* editor = Editor();
    return editor ? editor->GetCutscene() : nullptr;
}

size_t Count(const char* type)
{
    size_t n = 0;
    SEntityFindCursor cursor;
    while (g_EntityManager && g_EntityManager->FindNextByType(type, &cursor))
    {
        ++n;
    }
    return n;
}

// The level script's count of calls to OnCutsceneShot.
double Shots()
{
    auto* script = g_EntityManager ? static_cast<CLevelScript*>(g_EntityManager->FindByType("level_script")) : nullptr;
    if (!script || !script->GetEngine())
    {
        return -1.0;
    }
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        if (global.name == "iShots")
        {
            return global.number;
        }
    }
    return -1.0;
}

class CutsceneEditorRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearCampaign();
        menu_test::PrepareGameFolder();
        const auto copy = std::filesystem::copy_options::recursive;
        for (const char* folder : {"maps", "textures", "anim", "sound"})
        {
            std::filesystem::copy(testing_support::DataDir() / folder, folder, copy);
        }
        // The test map's level script, as these tests need it: it counts the cutscenes' calls and
        // finishes the mission when asked.
        testing_support::WriteFileText("maps/test/cutscene.lua",
                                       "iShots = 0\n"
                                       "function OnCutsceneShot() iShots = iShots + 1 end\n"
                                       "function Finish() mission_complete() end\n");
        std::filesystem::create_directories("cs");
        for (const char* fixture :
             {"end_calls_script.csc", "finish_mission.csc", "moves_player.csc", "unknown_opcode.csc"})
        {
            std::filesystem::copy_file(testing_support::FixtureDir() / "cutscene" / fixture,
                                       std::filesystem::path("cs") / fixture);
        }
        plat::SetFileDialogHandler(
            [this](const plat::FileDialogRequest& request) -> std::optional<std::wstring>
            {
                m_filters.push_back(request.filters.empty() ? L"" : request.filters[0].pattern);
                if (m_answers.empty())
                {
                    return std::nullopt;
                }
                const std::wstring answer = m_answers.front();
                m_answers.pop_front();
                if (answer.empty())
                {
                    return std::nullopt;
                }
                return answer;
            });
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_messages.push_back(request.caption + L"|" + request.text);
                return plat::MessageAnswer::Ok;
            });
    }

    void TearDown() override
    {
        plat::SetFileDialogHandler({});
        plat::SetMessageBoxHook({});
        ClearCampaign();
    }

    std::wstring InFolder(const char* path) const { return (m_dir.Path() / path).wstring(); }

    /// From the main page to the tool button.
    void OpenEditor()
    {
        m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).CutsceneEditorButton(); });
    }

    /// One main menu and no editor, no cutscene of it.
    void ExpectBackInTheMenu()
    {
        m_run.Wait(3).Then(
            []
            {
                EXPECT_EQ(Count("main_menu"), 1u);
                EXPECT_EQ(Count("csc_editor"), 0u);
                EXPECT_EQ(g_EntityManager->FindByName("null"), nullptr);
                ASSERT_NE(Menu(), nullptr);
                EXPECT_FALSE(Menu()->m_removePending);
            });
    }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
    std::deque<std::wstring> m_answers; ///< an empty answer cancels the dialog
    std::vector<std::wstring> m_filters;
    std::vector<std::wstring> m_messages;
};
} // namespace

// A cancelled map dialog leads back to the menu; so does a map whose path is too long for the game
// map, after the game's box has said why.
TEST_F(CutsceneEditorRunTest, ACancelledOrRefusedMapLeadsBackToTheMenu)
{
    namespace fs = std::filesystem;
    const fs::path deep = fs::path(std::string(120, 'a')) / std::string(120, 'b') / (std::string(20, 'c') + ".gcm");
    fs::create_directories(deep.parent_path());
    fs::copy_file("maps/test/cutscene.gcm", deep);
    const std::wstring tooLong = (m_dir.Path() / deep).wstring();
    m_answers = {L"", tooLong};
    OpenEditor();
    ExpectBackInTheMenu();
    m_run.Then([this] { EXPECT_EQ(m_filters, std::vector<std::wstring>{L"*.gcm"}); });
    OpenEditor();
    ExpectBackInTheMenu();
    m_run.Then(
        [this, tooLong]
        {
            EXPECT_EQ(m_filters, (std::vector<std::wstring>{L"*.gcm", L"*.gcm"}));
            EXPECT_EQ(FindGameMap(), nullptr);
            EXPECT_EQ(m_messages, std::vector<std::wstring>{L"Cutscene editor|The map could not be loaded:\n" +
                                                            tooLong + L"\nThe path is longer than 259 characters."});
        });
    m_run.Run();
    EXPECT_TRUE(m_answers.empty());
}

// The map the author picks is played wherever it lies: in the game folder outside maps/, and outside
// the game folder.
TEST_F(CutsceneEditorRunTest, APickedMapIsPlayedWhereverItLies)
{
    namespace fs = std::filesystem;
    fs::create_directories("levels");
    fs::copy_file("maps/test/cutscene.gcm", "levels/my.gcm");
    // Beside the game folder, named after it: other test processes use the same temporary folder.
    const fs::path outside = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_outside.gcm");
    fs::copy_file("maps/test/cutscene.gcm", outside, fs::copy_options::overwrite_existing);
    m_answers = {InFolder("levels/my.gcm"), L"", outside.wstring(), L""};
    for (const std::wstring& path : {std::wstring(L"levels/my.gcm"), fs::weakly_canonical(outside).wstring()})
    {
        OpenEditor();
        m_run.Wait(3).Then(
            [this, path]
            {
                ASSERT_NE(Editor(), nullptr);
                ASSERT_NE(FindGameMap(), nullptr);
                EXPECT_EQ(FindGameMap()->GetPath(), path);
                EXPECT_TRUE(FindGameMap()->IsLoaded());
                EXPECT_NE(g_EntityManager->FindByType("player"), nullptr);
                EXPECT_TRUE(m_messages.empty());
            });
        m_run.FollowGameCursor()
            .Key(SDL_SCANCODE_ESCAPE)
            .ClickOn([] { return CGameMapTestAccess(FindGameMap()).QuitButton(); });
        ExpectBackInTheMenu();
    }
    m_run.Run();
    fs::remove(outside);
    EXPECT_TRUE(m_answers.empty());
}

namespace
{
// The editor's dialogs as an author uses them, clicked and typed into at a person's pace. The game
// folder moves down into game/, so that its ".." lists only it and away/, a folder of the author's own
// beside it that holds a map and a cutscene script.
class CutsceneEditorDialogTest : public CutsceneEditorRunTest
{
protected:
    using Picks = std::function<void(menu_test::CDialogHands&)>;

    void SetUp() override
    {
        namespace fs = std::filesystem;
        CutsceneEditorRunTest::SetUp();
        plat::SetFileDialogHandler({});
        const fs::path scratch = fs::current_path();
        fs::create_directories(scratch / "game");
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
        {
            if (entry.path().filename() != "game")
            {
                fs::rename(entry.path(), scratch / "game" / entry.path().filename());
            }
        }
        fs::current_path(scratch / "game");
        m_game = fs::current_path();
        m_away = scratch / "away";
        fs::create_directories(m_away);
        fs::copy_file("maps/test/cutscene.gcm", m_away / "scene.gcm");
        fs::copy_file("cs/moves_player.csc", m_away / "outside.csc");
    }

    /// From the main page, "Options" and "Cutscene editor", the picks of the map and of the script in
    /// their dialogs (each opens in the game folder); a few frames later the map from away/ is played
    /// and the check runs.
    void Try(const Picks& pickMap, const Picks& pickScript, const std::function<void()>& check)
    {
        const auto startsInTheGameFolder = [this](const CGui& dialog)
        { EXPECT_EQ(menu_test::DialogTextStartingWith(dialog, L"Folder: "), L"Folder: " + m_game.wstring()); };
        menu_test::CDialogHands hands(m_run);
        hands.Check(startsInTheGameFolder);
        pickMap(hands);
        hands.Check(startsInTheGameFolder);
        pickScript(hands);
        menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).OptionsButton(); });
        menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).CutsceneEditorButton(); })
            .Wait(3)
            .Then(
                [this, &hands, &check]
                {
                    EXPECT_TRUE(hands.Finished());
                    ASSERT_NE(Editor(), nullptr);
                    ASSERT_NE(FindGameMap(), nullptr);
                    EXPECT_TRUE(FindGameMap()->IsLoaded());
                    EXPECT_EQ(FindGameMap()->GetPath(), (m_away / "scene.gcm").wstring());
                    check();
                });
        m_run.Run();
    }

    std::filesystem::path m_game;
    std::filesystem::path m_away;
};
} // namespace

// The map is reached by stepping up with ".." out of the game folder and down into away/; the script
// beside it is refused with a box that says why, and nothing is tried.
TEST_F(CutsceneEditorDialogTest, AMapSteppedUpToIsPlayedAndAScriptOutsideTheGameFolderIsRefused)
{
    Try([](menu_test::CDialogHands& hands) { hands.Click(L"..").Click(L"away/").Click(L"scene.gcm").Click(L"Open"); },
        [](menu_test::CDialogHands& hands) { hands.Click(L"..").Click(L"away/").Click(L"outside.csc").Click(L"Open"); },
        [this]
        {
            EXPECT_EQ(Tried(), nullptr);
            EXPECT_EQ(m_messages, std::vector<std::wstring>{L"Cutscene editor|A cutscene file must lie inside the game "
                                                            L"folder, as the game reads cutscene scripts only from "
                                                            L"there:\n" +
                                                            (m_away / "outside.csc").wstring() +
                                                            L"\nPress Backspace to choose another cutscene script."});
        });
}

// A refused script leaves the map with nothing to play, and the editor does not ask again by itself:
// the box's last line names the key that does. Pressed as the box names it, the script dialog opens
// again, and a script of the game folder is tried.
TEST_F(CutsceneEditorDialogTest, TheBoxOfARefusedScriptNamesTheKeyThatAsksForAnother)
{
    menu_test::CDialogHands hands(m_run);
    hands.Click(L"..").Click(L"away/").Click(L"scene.gcm").Click(L"Open");
    hands.Click(L"..").Click(L"away/").Click(L"outside.csc").Click(L"Open");
    hands.Click(L"cs/").Click(L"moves_player.csc").Click(L"Open");
    SDL_Scancode named = SDL_SCANCODE_UNKNOWN;
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).OptionsButton(); });
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).CutsceneEditorButton(); })
        .Wait(3)
        .Then(
            [this, &named]
            {
                ASSERT_NE(Editor(), nullptr);
                ASSERT_NE(FindGameMap(), nullptr);
                EXPECT_EQ(Tried(), nullptr);
                ASSERT_EQ(m_messages.size(), 1u);
                // "Press <key> to ...", the key by the name the keyboard's own key names give it.
                const std::wstring& box = m_messages[0];
                const std::wstring last = box.substr(box.rfind(L'\n') + 1);
                const std::wstring lead = L"Press ";
                ASSERT_TRUE(last.starts_with(lead)) << WideToNarrow(box);
                const std::wstring key = last.substr(lead.size(), last.find(L' ', lead.size()) - lead.size());
                named = SDL_GetScancodeFromName(WideToNarrow(key).c_str());
                ASSERT_NE(named, SDL_SCANCODE_UNKNOWN) << WideToNarrow(key) << " names no key";
                m_run.PushKeyNow(named, true);
            })
        .Wait(2)
        .Then([this, &named] { m_run.PushKeyNow(named, false); })
        .Wait(3)
        .Then(
            [this, &hands]
            {
                EXPECT_TRUE(hands.Finished());
                ASSERT_NE(Tried(), nullptr);
                EXPECT_EQ(Tried()->GetScriptPath(), "cs/moves_player.csc");
                EXPECT_EQ(m_messages.size(), 1u);
            });
    m_run.Run();
}

// The map is reached by typing its full path; a script inside the game folder is tried.
TEST_F(CutsceneEditorDialogTest, AMapTypedWithItsFullPathIsPlayedAndAScriptInsideTheGameFolderIsTried)
{
    Try([this](menu_test::CDialogHands& hands) { hands.Type((m_away / "scene.gcm").string()).Click(L"Open"); },
        [](menu_test::CDialogHands& hands) { hands.Click(L"cs/").Click(L"moves_player.csc").Click(L"Open"); },
        [this]
        {
            ASSERT_NE(Tried(), nullptr);
            EXPECT_EQ(Tried()->GetScriptPath(), "cs/moves_player.csc");
            EXPECT_TRUE(m_messages.empty());
        });
}

TEST_F(CutsceneEditorRunTest, PlaysRestartsDropsAndSwapsScriptsUntilTheLevelIsQuit)
{
    m_answers = {InFolder("maps/test/cutscene.gcm"), L"", InFolder("cs/end_calls_script.csc"),
                 InFolder("cs/unknown_opcode.csc")};
    OpenEditor();
    m_run.Wait(3)
        .Then(
            [this]
            {
                // The map is loaded outside any pack; the script dialog was cancelled.
                ASSERT_NE(Editor(), nullptr);
                EXPECT_EQ(Count("main_menu"), 0u);
                ASSERT_NE(FindGameMap(), nullptr);
                EXPECT_EQ(FindGameMap()->GetPath(), L"maps/test/cutscene.gcm");
                EXPECT_TRUE(g_MissionPackName.empty());
                EXPECT_EQ(m_filters, (std::vector<std::wstring>{L"*.gcm", L"*.csc"}));
                EXPECT_EQ(Tried(), nullptr);
                EXPECT_EQ(Shots(), 0.0);
            })
        // Enter without a cutscene does nothing; Backspace asks again.
        .Key(SDL_SCANCODE_RETURN)
        .Then([] { EXPECT_EQ(Count("cutscene"), 1u); }) // the map's own, idle
        .Key(SDL_SCANCODE_BACKSPACE)
        .Then(
            [this]
            {
                EXPECT_EQ(m_filters.size(), 3u);
                CCutscene* cutscene = Tried();
                ASSERT_NE(cutscene, nullptr);
                EXPECT_STREQ(cutscene->m_name, "null");
                EXPECT_EQ(cutscene->GetScriptPath(), "cs/end_calls_script.csc");
                EXPECT_TRUE(cutscene->IsCompiled());
                EXPECT_FALSE(cutscene->IsPlaying());
            })
        // Enter plays it; Enter again starts it over.
        .Key(SDL_SCANCODE_RETURN)
        .Wait(40)
        .Then(
            []
            {
                ASSERT_NE(Tried(), nullptr);
                EXPECT_TRUE(Tried()->IsPlaying());
                EXPECT_GT(Tried()->GetTime(), 2.0f);
                EXPECT_FLOAT_EQ(g_TimeScale, 2.0f);
            })
        .Key(SDL_SCANCODE_RETURN)
        .Then(
            []
            {
                ASSERT_NE(Tried(), nullptr);
                EXPECT_TRUE(Tried()->IsPlaying());
                EXPECT_LT(Tried()->GetTime(), 1.0f);
            })
        // Backspace while it plays: gone at once, its end commands not run, the level's clock and
        // camera its own again; then the broken script.
        .Key(SDL_SCANCODE_BACKSPACE)
        .Then(
            [this]
            {
                EXPECT_EQ(Count("cutscene"), 2u); // the map's own and the broken one
                EXPECT_EQ(Shots(), 0.0);
                EXPECT_FLOAT_EQ(g_TimeScale, 1.0f);
                EXPECT_FALSE(FindGameMap()->IsCutsceneActive());
                ASSERT_NE(Tried(), nullptr);
                EXPECT_FALSE(Tried()->IsLoaded());
                ASSERT_EQ(m_messages.size(), 1u);
                EXPECT_EQ(m_messages[0], L"Cutscene script error|opcode \"p_fly\" is not supported!\n" + kAnother);
            })
        // Played, it reports once, with why, and ends; the level and the editor go on.
        .Key(SDL_SCANCODE_RETURN)
        .Wait(5)
        .Then(
            [this]
            {
                ASSERT_EQ(m_messages.size(), 2u);
                EXPECT_EQ(m_messages[1], L"CRITICAL GAME ERROR|script wasn't loaded\n"
                                         L"cs/unknown_opcode.csc line 3: unknown opcode \"p_fly\"\n" +
                                             kAnother);
                ASSERT_NE(Tried(), nullptr);
                EXPECT_FALSE(Tried()->IsPlaying());
                EXPECT_NE(Editor(), nullptr);
                EXPECT_NE(FindGameMap(), nullptr);
            })
        // "Quit game" takes the editor and its cutscene along.
        .FollowGameCursor()
        .Key(SDL_SCANCODE_ESCAPE)
        .ClickOn([] { return CGameMapTestAccess(FindGameMap()).QuitButton(); });
    ExpectBackInTheMenu();
    m_run.Then([] { EXPECT_EQ(Count("cutscene"), 0u); });
    m_run.Run();
    EXPECT_TRUE(m_answers.empty());
}

// A script that is no script (an empty file, a picture, a plain text) is named in the box with why it
// was not loaded, and the box ends with the key that asks for another; Enter says again why it cannot
// play. That key asks for the next one.
TEST_F(CutsceneEditorRunTest, AScriptThatIsNoScriptIsNamedWithWhyAndTheKeyForAnother)
{
    struct Case
    {
        const char* file;
        std::string bytes;
        std::wstring why;
    };

    const std::wstring noEndTime = L" line 1: the script does not begin with its end time";
    const Case cases[] = {
        {"cs/empty.csc", "", L"cs/empty.csc" + noEndTime},
        {"cs/picture.csc", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20), L"cs/picture.csc" + noEndTime},
        {"cs/text.csc", "A cutscene where the guard\nwalks to the door.\n", L"cs/text.csc" + noEndTime},
        {"cs/big.csc", "2\n/" + std::string(1u << 20, 'c') + "\n",
         L"cs/big.csc is 1048580 bytes, more than the 1048576 of a cutscene script"},
    };
    m_answers = {InFolder("maps/test/cutscene.gcm")};
    for (const Case& c : cases)
    {
        testing_support::WriteFileText(c.file, c.bytes);
        m_answers.push_back(InFolder(c.file));
    }
    m_answers.push_back(L"");
    OpenEditor();
    m_run.Wait(3);
    for (const Case& c : cases)
    {
        m_run
            .Then(
                [this, &c]
                {
                    SCOPED_TRACE(c.file);
                    ASSERT_NE(Tried(), nullptr);
                    EXPECT_FALSE(Tried()->IsLoaded());
                    EXPECT_EQ(m_messages,
                              std::vector<std::wstring>{L"Cutscene script error|" + c.why + L"\n" + kAnother});
                })
            .Key(SDL_SCANCODE_RETURN)
            .Wait(5)
            .Then(
                [this, &c]
                {
                    SCOPED_TRACE(c.file);
                    ASSERT_EQ(m_messages.size(), 2u);
                    EXPECT_EQ(m_messages[1], L"CRITICAL GAME ERROR|script wasn't loaded\n" + c.why + L"\n" + kAnother);
                    m_messages.clear();
                })
            .Key(SDL_SCANCODE_BACKSPACE);
    }
    m_run.Then(
        [this]
        {
            EXPECT_EQ(Tried(), nullptr);
            EXPECT_TRUE(m_messages.empty());
            EXPECT_NE(Editor(), nullptr);
        });
    m_run.Run();
    EXPECT_TRUE(m_answers.empty());
}

// The way out the README gives, taken while a cutscene plays: Escape and "Quit game" lead back to
// the main menu at the first click. So does the longer way: Backspace drops the cutscene, the script
// dialog is cancelled, then Escape and "Quit game".
TEST_F(CutsceneEditorRunTest, TheReadmesWayOutLeadsBackToTheMenu)
{
    for (const bool dropFirst : {false, true})
    {
        SCOPED_TRACE(dropFirst ? "dropped first" : "while it plays");
        m_run.Then(
            [this, dropFirst]
            {
                m_answers = {InFolder("maps/test/cutscene.gcm"), InFolder("cs/end_calls_script.csc")};
                if (dropFirst)
                {
                    m_answers.push_back(L"");
                }
                m_filters.clear();
            });
        OpenEditor();
        m_run.Wait(3)
            .Key(SDL_SCANCODE_RETURN)
            .Wait(20)
            .Then(
                []
                {
                    ASSERT_NE(Tried(), nullptr);
                    EXPECT_TRUE(Tried()->IsPlaying());
                });
        if (dropFirst)
        {
            m_run.Key(SDL_SCANCODE_BACKSPACE)
                .Then(
                    [this]
                    {
                        EXPECT_EQ(m_filters.size(), 3u);
                        EXPECT_EQ(Tried(), nullptr);
                    });
        }
        m_run.FollowGameCursor()
            .Key(SDL_SCANCODE_ESCAPE)
            .Then(
                []
                {
                    ASSERT_NE(FindGameMap(), nullptr);
                    EXPECT_TRUE(FindGameMap()->IsMenuShown());
                })
            .ClickOn([] { return CGameMapTestAccess(FindGameMap()).QuitButton(); });
        ExpectBackInTheMenu();
        m_run.Then([this] { EXPECT_TRUE(m_answers.empty()); });
    }
    m_run.Run();
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(CutsceneEditorRunTest, AMapFinishedInTheEditorTouchesNoPack)
{
    m_answers = {InFolder("maps/test/cutscene.gcm"), InFolder("cs/finish_mission.csc")};
    OpenEditor();
    m_run.Wait(3).Key(SDL_SCANCODE_RETURN).Wait(60).Then(
        []
        {
            ASSERT_NE(FindGameMap(), nullptr);
            EXPECT_EQ(FindGameMap()->GetMissionState(), 1);
        });
    // After the fade the map goes back to the menu, and the editor goes with it.
    m_run.Wait(240);
    ExpectBackInTheMenu();
    m_run.Run();
    EXPECT_FALSE(std::filesystem::exists("profile"));
}

TEST_F(CutsceneEditorRunTest, AfterARestartEnterMovesTheNewPlayer)
{
    m_answers = {InFolder("maps/test/cutscene.gcm"), InFolder("cs/moves_player.csc")};
    OpenEditor();
    m_run.Wait(3)
        .Then([] { ASSERT_NE(g_EntityManager->FindByType("player"), nullptr); })
        .Key(SDL_SCANCODE_ESCAPE)
        .ClickOn([] { return CGameMapTestAccess(FindGameMap()).RestartButton(); })
        .Wait(5)
        .Key(SDL_SCANCODE_RETURN)
        .Wait(30)
        .Then(
            []
            {
                auto* player = dynamic_cast<CHPlayer*>(g_EntityManager->FindByType("player"));
                ASSERT_NE(player, nullptr);
                ASSERT_NE(Tried(), nullptr);
                EXPECT_TRUE(Tried()->IsPlaying());
                EXPECT_TRUE(player->scripted);
                // On its path: 100 pixels at the start, 300 at 2 s.
                EXPECT_GT(player->position.x, 6.0f);
                EXPECT_LT(player->position.x, 15.0f);
            });
    m_run.Run();
    EXPECT_TRUE(m_answers.empty());
}
