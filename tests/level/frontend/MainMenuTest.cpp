// The main menu driven through the real program with injected mouse and keyboard input: pages built
// from the settings and packs, options written to config.cfg, key rebinding, packs and missions,
// starting, loading and quitting.
#include "level/frontend/MainMenu.h"

#include "core/app/Config.h"
#include "core/app/FloatText.h"
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/gui/GuiSlider.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/Dialogs.h"
#include "platform/GzFile.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/core/text/ShownText.h"
#include "tests/level/frontend/DialogHands.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using menu_test::CMenuRun;
using menu_test::Menu;

namespace
{
// A saved game of this entity alone is the game's format but no level.
class CSavedMarker : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();
};

REGISTER_ENTITY_TYPE(CSavedMarker, "test_menu_saved_marker");

std::string Config()
{
    return testing_support::ReadFileText("config.cfg");
}

bool ConfigHas(const std::string& line)
{
    return Config().find(line + "\n") != std::string::npos;
}

std::string Log()
{
    return testing_support::ReadFileText("last_run.log");
}

size_t ActionIndex(const char* name)
{
    const std::vector<SActionBinding>& bindings = *g_Input->GetBindings();
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        if (std::string(bindings[i].name) == name)
        {
            return i;
        }
    }
    return bindings.size();
}

using Bytes = std::vector<uint8_t>;

// The test map of the player's moves: a level with its player.
constexpr wchar_t kLevelMap[] = L"maps/test/player_moves.gcm";

// Copies the level's map and what its player and blocks draw with into the current folder.
void CopyLevelContent()
{
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"anim", "textures"})
    {
        std::filesystem::copy(testing_support::DataDir() / folder, folder, copy);
    }
    const std::filesystem::path map = WideToNarrow(kLevelMap);
    std::filesystem::create_directories(map.parent_path());
    std::filesystem::copy(testing_support::DataDir() / map, map, copy);
}

// A level's saved game as the real game writes it, made once in a run of its own in a folder of its
// own: the level started as the main menu starts a map, saved a few steps later.
const Bytes& LevelSaveContent()
{
    static Bytes content;
    if (content.empty())
    {
        testing_support::ScopedTempDir folder;
        menu_test::PrepareGameFolder();
        CopyLevelContent();
        CMenuRun run;
        run.StartWith(
               []
               {
                   g_NextMapPath = kLevelMap;
                   CEntity* map = g_EntityManager->Create("game_map", nullptr);
                   EntityParamMap params{{"reload", ""}};
                   map->SetParams(&params);
               })
            .Wait(3)
            .Then([] { ASSERT_TRUE(g_EntityManager->SaveStateToMemory(content)); });
        run.Run();
        ClearCampaign();
        g_NextMapPath.clear();
    }
    return content;
}

// A saved game of the level, changed by patch (when given), with the level's content beside it.
void WriteLevelSave(const std::wstring& path, const std::function<void(Bytes&)>& patch)
{
    Bytes content = LevelSaveContent();
    ASSERT_FALSE(content.empty());
    CopyLevelContent();
    if (patch)
    {
        patch(content);
    }
    std::filesystem::create_directories(std::filesystem::path(WideToNarrow(path)).parent_path());
    plat::CGzFile file;
    ASSERT_TRUE(file.Open(path, "wb"));
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    ASSERT_TRUE(file.Close());
}

// A saved game holding one marker and nothing of a level, as the game writes it.
void WriteMarkerSave(const std::wstring& path)
{
    CEntityManager saved;
    ASSERT_NE(saved.Create("test_menu_saved_marker", nullptr), nullptr);
    ASSERT_TRUE(saved.SaveState(path));
}

// The reason the log gives for the map that failed to load: the end of its line
// "GMP: LOAD - failed: <path> - <reason>", or empty.
std::wstring LoggedLoadFailure(const std::wstring& path)
{
    const std::string log = Log();
    const std::string lead = "GMP: LOAD - failed: " + WideToNarrow(path) + " - ";
    const size_t at = log.find(lead);
    if (at == std::string::npos)
    {
        return {};
    }
    const size_t start = at + lead.size();
    return NarrowToWide(log.substr(start, log.find('\n', start) - start));
}

// The pack row with the caption, or null.
const CGuiWidget* ByCaptionRow(const std::wstring& caption)
{
    for (const CGuiWidget* row : CMainMenuTestAccess(Menu()).PackRows())
    {
        if (row->m_caption == caption)
        {
            return row;
        }
    }
    return nullptr;
}

const std::string kFivePack = "Five\n\"M0\" \"maps/m0.gcm\"\n\"M1\" \"maps/m1.gcm\"\n\"M2\" \"maps/m2.gcm\"\n"
                              "\"M3\" \"maps/m3.gcm\"\n\"M4\" \"maps/m4.gcm\"\n";

// The game folder for "Start game": the pack of five, whose first mission is the rooftops test map,
// with what that level draws and plays.
void PrepareStartGame()
{
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", kFivePack);
    std::filesystem::create_directories("maps");
    std::filesystem::copy_file(testing_support::DataDir() / "maps/test/rooftops.gcm", "maps/m0.gcm");
    for (const char* folder : {"textures", "anim", "sound"})
    {
        std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
    }
}

// Clears what a run leaves behind in process-wide state.
class MainMenuTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetCampaign(); }
    void TearDown() override
    {
        plat::SetFileDialogHandler({});
        plat::SetMessageBoxHook({});
        ResetCampaign();
    }

    /// The message boxes shown from now on are kept in m_boxes and answered OK.
    void CaptureBoxes()
    {
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
    }

    static void ResetCampaign()
    {
        ClearCampaign();
        g_NextMapPath.clear();
    }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
    std::vector<plat::MessageBoxRequest> m_boxes;
};
} // namespace

TEST_F(MainMenuTest, PagesAreBuiltFromTheSettingsAndThePacks)
{
    menu_test::PrepareGameFolder({{L"Graphics", L"WorldShaderLevel", L"5"},
                                  {L"Renderer", L"Brightness", L"0.5"},
                                  {L"Renderer", L"Contrast", L"1.5"},
                                  {L"Renderer", L"Gamma", L"1"},
                                  {L"Sound", L"MasterVolume", L"0.6"}});
    menu_test::WritePack("alpha.txt", "Alpha pack\n\"A1\" \"maps/a1.gcm\"\n");
    menu_test::WritePack("default.txt", kFivePack);
    testing_support::WriteFileText("profile/default", "2");
    WriteLevelSave(L"profile/default.gsf", {});

    m_run.Wait(1).Then(
        []
        {
            CMainMenu* menu = Menu();
            ASSERT_NE(menu, nullptr);
            // Only the main page shows.
            EXPECT_TRUE(CMainMenuTestAccess(menu).Root()->m_visible);
            EXPECT_TRUE(CMainMenuTestAccess(menu).MainPage()->m_visible);
            for (const CGuiWidget* page :
                 {CMainMenuTestAccess(menu).OptionsPage(), CMainMenuTestAccess(menu).GraphicsPage(),
                  CMainMenuTestAccess(menu).SoundPage(), CMainMenuTestAccess(menu).ControlsPage(),
                  CMainMenuTestAccess(menu).GamePage(), CMainMenuTestAccess(menu).KeyPrompt()})
            {
                EXPECT_FALSE(page->m_visible);
            }
            EXPECT_EQ(CMainMenuTestAccess(menu).GameButton()->m_caption, L"Game");
            EXPECT_EQ(CMainMenuTestAccess(menu).GameButton()->m_textScale, 3.0f);
            EXPECT_EQ(CMainMenuTestAccess(menu).GameButton()->m_y, 250);

            // A world lighting level outside 0-2 selects no choice and stays in the file.
            for (const CGuiWidget* choice : CMainMenuTestAccess(menu).LightingChoices())
            {
                EXPECT_EQ(choice->m_fillColor, kMenuNormal);
            }
            EXPECT_TRUE(ConfigHas("WorldShaderLevel=5"));

            // Picture settings: slider positions and two-decimal labels.
            EXPECT_FLOAT_EQ(CMainMenuTestAccess(menu).PictureSliders()[0]->m_value, 0.75f);
            EXPECT_FLOAT_EQ(CMainMenuTestAccess(menu).PictureSliders()[1]->m_value, 0.75f);
            EXPECT_FLOAT_EQ(CMainMenuTestAccess(menu).PictureSliders()[2]->m_value, 1.0f / 7.0f);
            EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[0]->m_caption, L"Brightness: 0.50");
            EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[1]->m_caption, L"Contrast: 1.50");
            EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[2]->m_caption, L"Gamma: 1.00");

            // Volumes come from the sound service; the mouse speed from the file.
            EXPECT_FLOAT_EQ(CMainMenuTestAccess(menu).VolumeSliders()[0]->m_value, g_SoundSystem->GetMasterVolume());
            EXPECT_NEAR(CMainMenuTestAccess(menu).VolumeSliders()[0]->m_value, 0.6f, 1e-6f);
            EXPECT_EQ(CMainMenuTestAccess(menu).VolumeLabels()[3]->m_caption, L"Voice volume");
            EXPECT_EQ(g_Input->GetMouseSpeed(), 1.0f);
            // The menu's music plays.
            ASSERT_NE(CMainMenuTestAccess(menu).Music(), nullptr);
            EXPECT_TRUE(CMainMenuTestAccess(menu).Music()->IsPlaying());

            // One row per action, the last at y = 440, captions from the text set and key names.
            ASSERT_EQ(CMainMenuTestAccess(menu).KeyButtons().size(), 20u);
            ASSERT_EQ(CMainMenuTestAccess(menu).ActionLabels().size(), 20u);
            EXPECT_EQ(CMainMenuTestAccess(menu).KeyButtons().back()->m_y -
                          CMainMenuTestAccess(menu).ControlsPage()->m_y,
                      440);
            const size_t jump = ActionIndex("$ACT_JUMP");
            EXPECT_EQ(CMainMenuTestAccess(menu).ActionLabels()[jump]->m_caption, L"Jump");
            EXPECT_EQ(CMainMenuTestAccess(menu).KeyButtons()[jump]->m_caption,
                      g_Input->GetKeyName((*g_Input->GetBindings())[jump].key));

            // Packs: "default.txt" first and selected, the other below it.
            ASSERT_EQ(CMainMenuTestAccess(menu).PackFiles(), (std::vector<std::wstring>{L"default.txt", L"alpha.txt"}));
            EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[0]->m_y - menu->PackList().Content()->m_y, 0);
            EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[1]->m_y - menu->PackList().Content()->m_y, 20);
            EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[0]->m_fillColor, kMenuSelected);
            EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[0]->m_caption, L"Five");
            EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[1]->m_fillColor, kMenuNormal);
            EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[1]->m_caption, L"Alpha pack");
            EXPECT_EQ(g_MissionPackName, L"default");

            // Missions with progress 2 of 5: two completed, the next selected, two locked.
            const uint32_t looks[5] = {kMenuNormal, kMenuNormal, kMenuSelected, kMenuLocked, kMenuLocked};
            ASSERT_EQ(CMainMenuTestAccess(menu).MissionRows().size(), 5u);
            for (size_t i = 0; i < 5; ++i)
            {
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[i]->m_fillColor, looks[i]) << i;
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[i]->m_y - menu->MissionList().Content()->m_y,
                          static_cast<int32_t>(20 * i));
            }
            EXPECT_EQ(CMainMenuTestAccess(menu).MissionPaths()[4], L"maps/m4.gcm");
            EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[2]->m_textScale, 1.1f);
            EXPECT_TRUE(CMainMenuTestAccess(menu).LoadButton()->m_visible);
            EXPECT_EQ(menu->MissionList().Content()->m_height, 200);
        });
    m_run.Run();
}

// Every float setting is a finite number within its range or takes its default, which is written
// back: read through the application's start-up (picture and volumes) and the menu's build (picture
// labels, mouse speed). A mouse speed of nan once left the menu without a cursor that moves.
TEST_F(MainMenuTest, SettingsThatAreNoNumberInRangeTakeTheirDefaults)
{
    struct SKey
    {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* outOfRange;
        const wchar_t* valid;
        float defaultValue;
        float (*live)();
    };
    const SKey keys[] = {
        {L"Renderer", L"Brightness", L"1.5", L"0.5", 0.0f, [] { return g_Renderer->m_brightness; }},
        {L"Renderer", L"Contrast", L"2.5", L"1.5", 1.0f, [] { return g_Renderer->m_contrast; }},
        {L"Renderer", L"Gamma", L"0.25", L"2.5", 1.0f, [] { return g_Renderer->m_gamma; }},
        {L"Sound", L"MasterVolume", L"1.5", L"0.5", 1.0f, [] { return g_SoundSystem->GetMasterVolume(); }},
        {L"Sound", L"MusicVolume", L"-0.5", L"0.25", 0.8f, [] { return g_SoundSystem->GetMusicVolume(); }},
        {L"Sound", L"SoundVolume", L"7", L"0.5", 0.9f, [] { return g_SoundSystem->GetSoundVolume(); }},
        {L"Sound", L"VoiceVolume", L"2", L"0.75", 1.0f, [] { return g_SoundSystem->GetVoiceVolume(); }},
        {L"Controls", L"MouseSpeed", L"0", L"3", 2.0f, [] { return g_Input->GetMouseSpeed(); }},
    };
    enum class EValue
    {
        Nan,
        Inf,
        MinusInf,
        OutOfRange,
        Garbage,
        Valid,
    };
    for (const EValue value : {EValue::Nan, EValue::Inf, EValue::MinusInf, EValue::OutOfRange, EValue::Garbage,
                               EValue::Valid})
    {
        SCOPED_TRACE(static_cast<int>(value));
        testing_support::ScopedTempDir dir;
        std::vector<menu_test::SSetting> settings;
        for (const SKey& key : keys)
        {
            const wchar_t* text[] = {L"nan", L"inf", L"-inf", key.outOfRange, L"fast", key.valid};
            settings.push_back({key.section, key.key, text[static_cast<int>(value)]});
        }
        menu_test::PrepareGameFolder(settings);
        CMenuRun run;
        run.Wait(1)
            .Then(
                [&]
                {
                    const std::string config = Config();
                    const std::string log = Log();
                    for (const SKey& key : keys)
                    {
                        SCOPED_TRACE(WideToNarrow(key.key));
                        const float expected =
                            value == EValue::Valid ? static_cast<float>(ParseDouble(key.valid)) : key.defaultValue;
                        EXPECT_EQ(key.live(), expected);
                        const std::string line = WideToNarrow(key.key) + "=" +
                                                 WideToNarrow(FloatToTrimmedWString(expected)) + "\n";
                        EXPECT_NE(config.find(line), std::string::npos) << config;
                        const std::string logged = "CFG: [" + WideToNarrow(key.section) + "] " +
                                                   WideToNarrow(key.key) + " = ";
                        EXPECT_EQ(log.find(logged) != std::string::npos, value != EValue::Valid) << log;
                    }
                    const CMainMenu* menu = Menu();
                    ASSERT_NE(menu, nullptr);
                    EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[0]->m_caption,
                              value == EValue::Valid ? L"Brightness: 0.50" : L"Brightness: 0.00");
                    EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[2]->m_caption,
                              value == EValue::Valid ? L"Gamma: 2.50" : L"Gamma: 1.00");
                })
            .MoveTo(300.0f, 200.0f)
            .Wait(2)
            .Then(
                []
                {
                    // The cursor follows the mouse again.
                    const CVec2 cursor = g_Input->GetVirtualCursor();
                    EXPECT_TRUE(std::isfinite(cursor.x) && std::isfinite(cursor.y));
                    EXPECT_NE(cursor.x, 320.0f);
                });
        run.Run();
    }
}

TEST_F(MainMenuTest, PackListWithoutTheDefaultPackAndBeyondItsFrame)
{
    menu_test::PrepareGameFolder();
    // Eleven packs without "default.txt": rows 1 to 11, row 0 stays empty.
    for (int i = 0; i < 11; ++i)
    {
        const std::string name = "p" + std::to_string(10 + i);
        menu_test::WritePack(name + ".txt", name + "\n\"" + name + " first\" \"maps/" + name + ".gcm\"\n");
    }
    WriteLevelSave(L"profile/p20.gsf", {});

    m_run.Wait(1)
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                ASSERT_EQ(CMainMenuTestAccess(menu).PackRows().size(), 11u);
                EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[0]->m_y - menu->PackList().Content()->m_y, 20);
                for (const CGuiWidget* row : CMainMenuTestAccess(menu).PackRows())
                {
                    EXPECT_EQ(row->m_fillColor, kMenuNormal);
                }
                // The first pack found lists its missions; every row slot fits in the content.
                EXPECT_EQ(g_MissionPackName, L"p10");
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[0]->m_caption, L"p10 first");
                EXPECT_FALSE(CMainMenuTestAccess(menu).LoadButton()->m_visible);
                EXPECT_EQ(menu->PackList().Content()->m_height, 240);
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        // The slider scrolls the list to its end: the eleventh pack comes into the frame.
        .Drag(245.0f, 225.0f, 245.0f, 479.0f)
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_EQ(menu->PackList().Slider()->m_value, 1.0f);
                EXPECT_EQ(menu->PackList().Content()->m_y, 220 - 40);
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).PackRows()[10]; })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_EQ(g_MissionPackName, L"p20");
                EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[10]->m_fillColor, kMenuSelected);
                EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[0]->m_fillColor, kMenuNormal);
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[0]->m_caption, L"p20 first");
                EXPECT_TRUE(CMainMenuTestAccess(menu).LoadButton()->m_visible);
            })
        // A row scrolled above the frame takes no click where it is not drawn.
        .ClickAt(170.0f, 205.0f)
        .Then([] { EXPECT_EQ(g_MissionPackName, L"p20"); });
    m_run.Run();
}

TEST_F(MainMenuTest, MissionListFollowsTheProgress)
{
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", kFivePack);
    menu_test::WritePack("done.txt", "Done\n\"D0\" \"maps/d0.gcm\"\n\"D1\" \"maps/d1.gcm\"\n");
    menu_test::WritePack("minus.txt", "Minus\n\"N0\" \"maps/n0.gcm\"\n");
    testing_support::WriteFileText("profile/done", "2");
    testing_support::WriteFileText("profile/minus", "-1");

    struct Case
    {
        size_t pack;
        std::vector<uint32_t> looks;
    };
    const std::vector<Case> cases = {
        {1, {kMenuSelected, kMenuNormal}}, // every mission completed: the pack starts again
        {2, {kMenuLocked}},                // negative progress: everything locked
        {0, {kMenuSelected, kMenuLocked, kMenuLocked, kMenuLocked, kMenuLocked}},
    };
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); });
    for (const Case& c : cases)
    {
        m_run.ClickOn([c] { return CMainMenuTestAccess(Menu()).PackRows()[c.pack]; })
            .Then(
                [c]
                {
                    CMainMenu* menu = Menu();
                    ASSERT_EQ(CMainMenuTestAccess(menu).MissionRows().size(), c.looks.size());
                    for (size_t i = 0; i < c.looks.size(); ++i)
                    {
                        EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[i]->m_fillColor, c.looks[i])
                            << c.pack << " " << i;
                    }
                });
    }
    // With every mission locked "Start game" does nothing.
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).PackRows()[2]; })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
        .Then(
            []
            {
                EXPECT_EQ(Log().find("Entity doesn't exist: game_map"), std::string::npos);
                EXPECT_EQ(g_MissionIndex, -1);
            });
    m_run.Run();
}

// The pack's progress that is no file (a device without end, a pipe no one writes, a folder) neither
// ends the game nor holds it when the Game page opens: the page lists the pack's missions as none
// completed, and the log says why.
TEST_F(MainMenuTest, AProgressThatIsNoFileLeavesTheGamePageAsNoneCompleted)
{
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", kFivePack);
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("profile");
        std::filesystem::create_directories("profile");
        c.make("profile/default");
        CMenuRun run;
        run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
            .Then(
                [&c]
                {
                    CMainMenu* menu = Menu();
                    EXPECT_TRUE(CMainMenuTestAccess(menu).GamePage()->m_visible);
                    const std::vector<uint32_t> looks = {kMenuSelected, kMenuLocked, kMenuLocked, kMenuLocked,
                                                         kMenuLocked};
                    ASSERT_EQ(CMainMenuTestAccess(menu).MissionRows().size(), looks.size());
                    for (size_t i = 0; i < looks.size(); ++i)
                    {
                        EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[i]->m_fillColor, looks[i]) << i;
                    }
                    EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[0]->m_caption, L"M0");
                    EXPECT_NE(Log().find("PACK: profile/default is " + WideToNarrow(c.typeName) +
                                         ", not a progress file: it is not read, and no mission of the pack "
                                         "counts as completed\n"),
                              std::string::npos);
                });
        testing_support::ScopedHangGuard guard(std::string("the Game page with a progress of ") + c.name, 120);
        run.Run();
    }
}

// The menu's music that is no file (a device without end, a pipe no one writes, a folder) neither ends
// the game nor holds it while the menu is built (a pipe held it at a black window, for good): the menu
// comes up without its music, with no box, and the log says why.
TEST_F(MainMenuTest, MenuMusicThatIsNoFileLeavesTheMenuSilentAndBuilt)
{
    menu_test::PrepareGameFolder();
    CaptureBoxes();
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("music/menu_loop.ogg");
        c.make("music/menu_loop.ogg");
        CMenuRun run;
        run.Then(
            [&c]
            {
                CMainMenu* menu = Menu();
                ASSERT_NE(menu, nullptr);
                EXPECT_TRUE(CMainMenuTestAccess(menu).MainPage()->m_visible);
                ASSERT_NE(CMainMenuTestAccess(menu).Music(), nullptr);
                EXPECT_FALSE(CMainMenuTestAccess(menu).Music()->IsLoaded());
                EXPECT_NE(Log().find("SS: music/menu_loop.ogg is " + WideToNarrow(c.typeName) +
                                     ", not a sound file: it is not played\n"),
                          std::string::npos)
                    << Log();
            });
        testing_support::ScopedHangGuard guard(std::string("the main menu with its music ") + c.name, 120);
        run.Run();
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MainMenuTest, OptionsAreAppliedAndWrittenToTheSettingsFile)
{
    menu_test::PrepareGameFolder();
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_FALSE(CMainMenuTestAccess(menu).MainPage()->m_visible);
                EXPECT_TRUE(CMainMenuTestAccess(menu).OptionsPage()->m_visible);
                EXPECT_TRUE(CMainMenuTestAccess(menu).GraphicsPage()->m_visible);
                EXPECT_EQ(CMainMenuTestAccess(menu).LightingChoices()[2]->m_fillColor, kMenuSelected);
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).LightingChoices()[1]; })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_TRUE(ConfigHas("WorldShaderLevel=1"));
                EXPECT_EQ(CMainMenuTestAccess(menu).LightingChoices()[1]->m_fillColor, kMenuSelected);
                EXPECT_EQ(CMainMenuTestAccess(menu).LightingChoices()[2]->m_fillColor, kMenuNormal);
            })
        // The gamma knob (value 1/7, at x = 300) dragged to the middle of its track snaps to 88/175.
        .Drag(300.0f, 270.0f, 430.0f, 270.0f)
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_FLOAT_EQ(CMainMenuTestAccess(menu).PictureSliders()[2]->m_value, 88.0f / 175.0f);
                EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[2]->m_caption, L"Gamma: 2.26");
                EXPECT_TRUE(ConfigHas("Gamma=2.26"));
                EXPECT_NEAR(g_Renderer->m_gamma, 2.26f, 0.01f);
            })
        // Brightness to either end of its track.
        .Drag(430.0f, 190.0f, 639.0f, 190.0f)
        .Then(
            []
            {
                EXPECT_EQ(CMainMenuTestAccess(Menu()).PictureLabels()[0]->m_caption, L"Brightness: 1.00");
                EXPECT_TRUE(ConfigHas("Brightness=1.00"));
                EXPECT_NEAR(g_Renderer->m_brightness, 1.0f, 1e-6f);
            })
        .Drag(612.0f, 190.0f, 1.0f, 190.0f)
        .Then(
            []
            {
                EXPECT_EQ(CMainMenuTestAccess(Menu()).PictureLabels()[0]->m_caption, L"Brightness: -1.00");
                EXPECT_TRUE(ConfigHas("Brightness=-1.00"));
                EXPECT_TRUE(ConfigHas("Gamma=2.26"));
            })
        // The sound page: the master volume knob (at 1.0, x = 508) dragged to the middle.
        .ClickOn([] { return CMainMenuTestAccess(Menu()).SoundButton(); })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_TRUE(CMainMenuTestAccess(menu).SoundPage()->m_visible);
                EXPECT_FALSE(CMainMenuTestAccess(menu).GraphicsPage()->m_visible);
            })
        .Drag(508.0f, 148.0f, 458.0f, 148.0f)
        .Then(
            []
            {
                EXPECT_NEAR(g_SoundSystem->GetMasterVolume(), 0.5f, 1e-6f);
                EXPECT_TRUE(ConfigHas("MasterVolume=0.5"));
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsBackButton(); })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_TRUE(CMainMenuTestAccess(menu).MainPage()->m_visible);
                EXPECT_FALSE(CMainMenuTestAccess(menu).OptionsPage()->m_visible);
                EXPECT_FALSE(CMainMenuTestAccess(menu).SoundPage()->m_visible);
            });
    m_run.Run();

    // A new menu shows what the last one stored.
    CMenuRun again;
    again.Wait(1).Then(
        []
        {
            CMainMenu* menu = Menu();
            EXPECT_EQ(CMainMenuTestAccess(menu).LightingChoices()[1]->m_fillColor, kMenuSelected);
            EXPECT_EQ(CMainMenuTestAccess(menu).PictureLabels()[2]->m_caption, L"Gamma: 2.26");
            EXPECT_EQ(CMainMenuTestAccess(menu).PictureSliders()[0]->m_value, 0.0f);
            EXPECT_NEAR(CMainMenuTestAccess(menu).VolumeSliders()[0]->m_value, 0.5f, 1e-6f);
        });
    again.Run();
}

TEST_F(MainMenuTest, KeyIsReboundThroughTheCapturePrompt)
{
    menu_test::PrepareGameFolder();
    size_t jump = 0;
    const auto jumpButton = [&jump] { return CMainMenuTestAccess(Menu()).KeyButtons()[jump]; };
    m_run.Then([&jump] { jump = ActionIndex("$ACT_JUMP"); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).ControlsButton(); })
        .ClickOn(jumpButton)
        .Wait(32)
        .Then(
            [&jump]
            {
                CMainMenu* menu = Menu();
                EXPECT_EQ(menu->CaptureIndex(), static_cast<int32_t>(jump));
                EXPECT_EQ(CMainMenuTestAccess(menu).KeyButtons()[jump]->m_caption, L"< ... >");
                EXPECT_EQ(CMainMenuTestAccess(menu).KeyPrompt()->m_caption, std::wstring(kKeyPromptText) + L"Jump");
                EXPECT_TRUE(CMainMenuTestAccess(menu).KeyPrompt()->m_visible);
            })
        .Key(SDL_SCANCODE_A)
        .Then(
            [&jump]
            {
                CMainMenu* menu = Menu();
                EXPECT_EQ(menu->CaptureIndex(), -1);
                EXPECT_EQ((*g_Input->GetBindings())[jump].key, 30);
                EXPECT_TRUE(ConfigHas("$ACT_JUMP=30"));
                EXPECT_EQ(CMainMenuTestAccess(menu).KeyButtons()[jump]->m_caption, g_Input->GetKeyName(30));
                // The prompt fades out over one second.
                EXPECT_TRUE(CMainMenuTestAccess(menu).KeyPrompt()->m_visible);
            })
        .Wait(32)
        .Then([] { EXPECT_FALSE(CMainMenuTestAccess(Menu()).KeyPrompt()->m_visible); })
        // Escape cancels: the key stays and nothing is written.
        .ClickOn(jumpButton)
        .Key(SDL_SCANCODE_ESCAPE)
        .Then(
            [&jump]
            {
                EXPECT_EQ(Menu()->CaptureIndex(), -1);
                EXPECT_EQ((*g_Input->GetBindings())[jump].key, 30);
                EXPECT_TRUE(ConfigHas("$ACT_JUMP=30"));
            })
        .Wait(31)
        // A mouse button is a key too.
        .ClickOn(jumpButton)
        .Click()
        .Then(
            [&jump]
            {
                EXPECT_EQ((*g_Input->GetBindings())[jump].key, kKeyMouseLeft);
                EXPECT_TRUE(ConfigHas("$ACT_JUMP=240"));
            });
    m_run.Run();
}

// A config.cfg the game cannot take as a settings file is left as it is, and the player hears why: in
// the game's box at the start (it runs on its defaults, full screen included), and in a box when a
// change made in the menu (here a key rebound on the Controls page) cannot be kept. A file that is read
// but cannot be written is told at the change alone. The key still works for this run.
TEST_F(MainMenuTest, ASettingsFileTheGameCannotKeepIsToldAtTheStartAndAtAChange)
{
    namespace fs = std::filesystem;
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    const std::string settings = Config();
    std::string oversize = settings;
    while (oversize.size() <= kConfigMaxBytes)
    {
        oversize += "; " + std::string(97, 'x') + "\n";
    }

    struct SCase
    {
        const char* name;
        std::function<void()> make;
        std::wstring refusal; ///< what the start box says first; empty: no box at the start
        std::wstring unkept;  ///< why the change was not kept
    };

    const std::wstring kOversize =
        L"config.cfg is " + std::to_wstring(oversize.size()) + L" bytes, more than the 1048576 of a settings file.";
    const std::vector<SCase> cases = {
        {"a link to a device without end", [] { fs::create_symlink("/dev/zero", "config.cfg"); },
         L"config.cfg is a device, not a settings file.", L"config.cfg is a device, not a settings file."},
        {"a pipe", [] { ASSERT_EQ(::mkfifo("config.cfg", 0600), 0); }, L"config.cfg is a pipe, not a settings file.",
         L"config.cfg is a pipe, not a settings file."},
        {"over 1 MB", [&oversize] { testing_support::WriteFileText("config.cfg", oversize); }, kOversize, kOversize},
        // The kernel's page map states 0 bytes and holds far more: as a file that grows after its size was
        // taken.
        {"more than it states", [] { fs::create_symlink("/proc/self/pagemap", "config.cfg"); },
         L"config.cfg holds more than the 1048576 bytes of a settings file.",
         L"config.cfg holds more than the 1048576 bytes of a settings file."},
        {"read but not written",
         [&settings]
         {
             testing_support::WriteFileText("config.cfg", settings);
             fs::create_directory("config.cfg.tmp");
         },
         L"", L"config.cfg cannot be written: config.cfg.tmp is a folder."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove("config.cfg");
        fs::remove("config.cfg.tmp");
        c.make();
        const fs::file_status before = fs::symlink_status("config.cfg");
        m_boxes.clear();
        size_t jump = 0;
        size_t atStart = 0;
        CMenuRun run;
        run.Then(
               [&]
               {
                   jump = ActionIndex("$ACT_JUMP");
                   atStart = m_boxes.size();
               })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).ControlsButton(); })
            .ClickOn([&jump] { return CMainMenuTestAccess(Menu()).KeyButtons()[jump]; })
            .Wait(6)
            .KeyDown(SDL_SCANCODE_A)
            .Wait(4)
            .Then([this, &atStart] { EXPECT_EQ(m_boxes.size(), atStart) << "a box while the key is held"; })
            .KeyUp(SDL_SCANCODE_A)
            .Wait(2)
            .Then([&jump] { EXPECT_EQ((*g_Input->GetBindings())[jump].key, 30); })
            // Another change in the same menu is not told again.
            .ClickOn([&jump] { return CMainMenuTestAccess(Menu()).KeyButtons()[jump]; })
            .Wait(6)
            .Key(SDL_SCANCODE_D)
            .Wait(6);
        run.Run();
        std::vector<std::pair<std::wstring, std::wstring>> expected;
        if (!c.refusal.empty())
        {
            expected.emplace_back(L"Settings",
                                  c.refusal +
                                      L"\nThe game runs on its default settings, and no change to them can be kept.");
        }
        expected.emplace_back(L"Settings", L"The change of the settings could not be kept:\n" + c.unkept);
        std::vector<std::pair<std::wstring, std::wstring>> shown;
        for (const plat::MessageBoxRequest& box : m_boxes)
        {
            shown.emplace_back(box.caption, box.text);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(atStart, c.refusal.empty() ? 0u : 1u);
        // The file is left as it was.
        EXPECT_EQ(fs::symlink_status("config.cfg").type(), before.type());
        if (c.refusal == kOversize)
        {
            EXPECT_EQ(Config(), oversize);
        }
    }
    fs::remove("config.cfg.tmp");
}

TEST_F(MainMenuTest, StartingAMissionSetsTheCampaignAndAsksForTheGameMap)
{
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", kFivePack);
    menu_test::WritePack("other.txt", "Other\n\"O0\" \"maps/o0.gcm\"\n");
    testing_support::WriteFileText("profile/default", "2");
    WriteLevelSave(L"profile/other.gsf", {});

    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .Then([] { EXPECT_TRUE(CMainMenuTestAccess(Menu()).GamePage()->m_visible); })
        // A locked row cannot be chosen; a completed one can.
        .ClickOn([] { return CMainMenuTestAccess(Menu()).MissionRows()[4]; })
        .Then([] { EXPECT_EQ(CMainMenuTestAccess(Menu()).MissionRows()[4]->m_fillColor, kMenuLocked); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).MissionRows()[0]; })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[0]->m_fillColor, kMenuSelected);
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[2]->m_fillColor, kMenuNormal);
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[4]->m_fillColor, kMenuLocked);
            })
        // The game map is created with the campaign set; a map it cannot read sends the game back to
        // a new main menu.
        .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
        .Then(
            []
            {
                EXPECT_EQ(g_MissionIndex, 0);
                EXPECT_EQ(g_MissionCount, 5);
                EXPECT_EQ(g_NextMapPath, L"maps/m0.gcm");
                EXPECT_EQ(g_MissionPackName, L"default");
                EXPECT_NE(Log().find("GMP: LOAD - failed: maps/m0.gcm"), std::string::npos);
                EXPECT_EQ(g_EntityManager->FindByType("game_map"), nullptr);
                ASSERT_NE(Menu(), nullptr);
                EXPECT_FALSE(Menu()->m_removePending);
                EXPECT_TRUE(CMainMenuTestAccess(Menu()).MainPage()->m_visible);
            })
        // The new menu tells the player why the game came back to it, once.
        .Wait(2)
        .Then(
            [this]
            {
                ASSERT_EQ(m_boxes.size(), 1u);
                EXPECT_EQ(m_boxes[0].caption, L"Back to the main menu");
                EXPECT_EQ(m_boxes[0].text, L"The map could not be loaded:\nmaps/m0.gcm\nThe file cannot be opened.");
            })
        // The tutorial is no mission of a pack.
        .ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).TutorialButton(); })
        .Then(
            []
            {
                EXPECT_EQ(g_NextMapPath, L"maps/tutorial.gcm");
                EXPECT_NE(Log().find("GMP: LOAD - failed: maps/tutorial.gcm"), std::string::npos);
                ASSERT_NE(Menu(), nullptr);
                // The tutorial belongs to no pack; the new menu has chosen its pack again.
                EXPECT_EQ(g_MissionPackName, L"default");
                EXPECT_EQ(g_MissionIndex, -1);
                EXPECT_EQ(g_MissionCount, -1);
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        // Another pack: its missions, and its saved game offered.
        .Then([] { EXPECT_FALSE(CMainMenuTestAccess(Menu()).LoadButton()->m_visible); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).PackRows()[1]; })
        .Then(
            []
            {
                CMainMenu* menu = Menu();
                EXPECT_EQ(g_MissionPackName, L"other");
                EXPECT_TRUE(CMainMenuTestAccess(menu).LoadButton()->m_visible);
                EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[1]->m_fillColor, kMenuSelected);
                EXPECT_EQ(CMainMenuTestAccess(menu).PackRows()[0]->m_fillColor, kMenuNormal);
                ASSERT_EQ(CMainMenuTestAccess(menu).MissionRows().size(), 1u);
                EXPECT_EQ(CMainMenuTestAccess(menu).MissionRows()[0]->m_caption, L"O0");
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).GameBackButton(); });
    // The content tools (the map, animation and cutscene editors) have their own tests that start
    // them from this menu.
    m_run.Run();
}

// A map the player picks with "Custom map" starts wherever it lies, in the game folder or outside it;
// one whose path is too long for the game map is refused in the game's box. A mission whose map path leads out of the
// game's maps/ folder (here through a symbolic link) does not start either, and "Start game" says why in the box.
TEST_F(MainMenuTest, APickedMapStartsWhereverItLiesAndARefusedMapIsShownInTheBox)
{
    namespace fs = std::filesystem;
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", "Links\n\"Away\" \"maps/away.gcm\"\n");
    fs::create_directories("levels");
    testing_support::WriteFileText("custom.gcm", "map");
    testing_support::WriteFileText("levels/my.gcm", "map");
    testing_support::WriteFileText("maps/custom.gcm", "map");
    // Beside the game folder, named after it: other test processes use the same temporary folder.
    const fs::path outside = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_outside.gcm");
    testing_support::WriteFileText(outside, "map");
    fs::create_symlink(outside, "maps/away.gcm");
    const std::wstring folder = m_dir.Path().wstring() + L"/";
    std::wstring dialogAnswer;
    plat::SetFileDialogHandler(
        [&dialogAnswer](const plat::FileDialogRequest& request)
        {
            EXPECT_EQ(request.filters.size(), 1u);
            EXPECT_EQ(request.filters[0].pattern, L"*.gcm");
            return std::optional<std::wstring>(dialogAnswer);
        });

    // Each picked file (it holds no map) starts the game map, which fails to load it and brings back a
    // menu that says so.
    struct SPick
    {
        std::wstring chosen;
        std::wstring path;
    };

    const SPick picks[] = {{folder + L"custom.gcm", L"custom.gcm"},
                           {folder + L"levels/my.gcm", L"levels/my.gcm"},
                           {folder + L"maps/custom.gcm", L"maps/custom.gcm"},
                           {outside.wstring(), outside.wstring()}};
    for (const SPick& pick : picks)
    {
        m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
            .Then([&dialogAnswer, &pick] { dialogAnswer = pick.chosen; })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).CustomMapButton(); })
            .Wait(2)
            .Then(
                [this, &pick]
                {
                    EXPECT_EQ(g_NextMapPath, pick.path);
                    const std::wstring reason = LoggedLoadFailure(pick.path);
                    EXPECT_FALSE(reason.empty()) << Log();
                    ASSERT_EQ(m_boxes.size(), 1u);
                    EXPECT_EQ(m_boxes[0].text, L"The map could not be loaded:\n" + pick.path + L"\n" + reason);
                    m_boxes.clear();
                    ASSERT_NE(Menu(), nullptr);
                });
    }
    // A map whose path is too long for the game map does not start; the box says why and the menu stays
    // as it was.
    const fs::path deep = fs::path(std::string(120, 'a')) / std::string(120, 'b') / (std::string(20, 'c') + ".gcm");
    fs::create_directories(deep.parent_path());
    testing_support::WriteFileText(deep, "map");
    const std::wstring tooLong = folder + deep.wstring();
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .Then([&dialogAnswer, &tooLong] { dialogAnswer = tooLong; })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).CustomMapButton(); })
        .Then(
            [this, &tooLong, outside]
            {
                EXPECT_EQ(g_NextMapPath, outside.wstring());
                EXPECT_EQ(g_EntityManager->FindByType("game_map"), nullptr);
                ASSERT_NE(Menu(), nullptr);
                EXPECT_FALSE(Menu()->m_removePending);
                ASSERT_EQ(m_boxes.size(), 1u);
                EXPECT_EQ(m_boxes[0].caption, L"Custom map");
                EXPECT_EQ(m_boxes[0].text,
                          L"The map could not be loaded:\n" + tooLong + L"\nThe path is longer than 259 characters.");
                EXPECT_EQ(m_boxes[0].icon, plat::MessageIcon::Error);
                m_boxes.clear();
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsBackButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
        .Then(
            [this]
            {
                EXPECT_EQ(g_EntityManager->FindByType("game_map"), nullptr);
                ASSERT_NE(Menu(), nullptr);
                EXPECT_FALSE(Menu()->m_removePending);
                EXPECT_EQ(Log().find("GMP: LOAD - Loading started - maps/away.gcm"), std::string::npos);
                ASSERT_EQ(m_boxes.size(), 1u);
                EXPECT_EQ(m_boxes[0].caption, L"Start game");
                EXPECT_EQ(m_boxes[0].text,
                          L"The map could not be loaded:\nmaps/away.gcm\nIt does not lie in the game's maps/ folder.");
            });
    m_run.Run();
    fs::remove(outside);
}

namespace
{
// "Custom map" as a person uses its dialog, clicked and typed into at a person's pace, from a game
// folder beside which lies a folder of the player's own: the dialog's ".." lists only these two.
class CustomMapDialogTest : public MainMenuTest
{
protected:
    struct SWay
    {
        const char* name;
        std::function<void(menu_test::CDialogHands&)> pick;
        const char* file; ///< in away/
    };

    void SetUp() override
    {
        namespace fs = std::filesystem;
        MainMenuTest::SetUp();
        CaptureBoxes();
        const fs::path scratch = fs::current_path();
        fs::create_directories("game");
        fs::current_path("game");
        m_game = fs::current_path();
        menu_test::PrepareGameFolder();
        CopyLevelContent();
        m_away = scratch / "away";
        fs::create_directories(m_away);
        fs::copy_file(testing_support::DataDir() / WideToNarrow(kLevelMap), m_away / "custom.gcm");
        testing_support::WriteFileText(m_away / "notes.gcm", "Notes for a level, no map.\n");
        testing_support::WriteFileText(m_away / "notes.txt", "Notes for a level, no map.\n");
        fs::create_symlink("notes.txt", m_away / "link.gcm");
    }

    /// Up out of the game folder, down into away/, the file, "Open".
    static std::function<void(menu_test::CDialogHands&)> StepUpTo(const std::wstring& file)
    {
        return [file](menu_test::CDialogHands& hands)
        { hands.Click(L"..").Click(L"away/").Click(file).Click(L"Open"); };
    }

    /// From the main page, "Options" and "Custom map", the way's picks in the dialog, which opens in
    /// the game folder; a few frames later the check, with the path of the file picked.
    void Pick(const SWay& way, const std::function<void(const std::wstring& picked)>& check)
    {
        SCOPED_TRACE(way.name);
        m_boxes.clear();
        const std::wstring picked = (m_away / way.file).wstring();
        CMenuRun run;
        menu_test::CDialogHands hands(run);
        hands.Check(
            [this](const CGui& dialog)
            { EXPECT_EQ(menu_test::DialogTextStartingWith(dialog, L"Folder: "), L"Folder: " + m_game.wstring()); });
        way.pick(hands);
        menu_test::ClickAtPace(run, [] { return CMainMenuTestAccess(Menu()).OptionsButton(); });
        menu_test::ClickAtPace(run, [] { return CMainMenuTestAccess(Menu()).CustomMapButton(); })
            .Wait(3)
            .Then(
                [&hands, &check, &picked]
                {
                    EXPECT_TRUE(hands.Finished());
                    check(picked);
                });
        run.Run();
    }

    std::filesystem::path m_game;
    std::filesystem::path m_away;
};
} // namespace

// The map beside the game folder is reached by stepping up with ".." and down into its folder, and by
// typing its full path, and the game starts it under the path picked.
TEST_F(CustomMapDialogTest, AMapOutsideTheGameFolderIsReachedAndStarted)
{
    const SWay ways[] = {
        {"stepping up out of the game folder", StepUpTo(L"custom.gcm"), "custom.gcm"},
        {"typing its full path",
         [this](menu_test::CDialogHands& hands) { hands.Type((m_away / "custom.gcm").string()).Click(L"Open"); },
         "custom.gcm"},
    };
    for (const SWay& way : ways)
    {
        Pick(way,
             [this](const std::wstring& picked)
             {
                 const CGameMap* map = FindGameMap();
                 ASSERT_NE(map, nullptr);
                 EXPECT_TRUE(map->IsLoaded());
                 EXPECT_EQ(map->GetPath(), picked);
                 EXPECT_TRUE(m_boxes.empty());
             });
    }
}

// A file that is no map, and a link to one, bring back the menu with a box that names the file as it
// was picked (the link by its own name, not its target's) and gives the reason the log line gives.
TEST_F(CustomMapDialogTest, AFilePickedThatIsNoMapIsNamedAsPickedWithTheLoggedReason)
{
    const SWay ways[] = {
        {"a file that is no map", StepUpTo(L"notes.gcm"), "notes.gcm"},
        {"a link to a file that is no map", StepUpTo(L"link.gcm"), "link.gcm"},
    };
    for (const SWay& way : ways)
    {
        Pick(way,
             [this](const std::wstring& picked)
             {
                 EXPECT_EQ(FindGameMap(), nullptr);
                 ASSERT_NE(Menu(), nullptr);
                 const std::wstring reason = LoggedLoadFailure(picked);
                 EXPECT_TRUE(reason.starts_with(L"It is no compiled map, or a damaged one: ")) << Log();
                 ASSERT_EQ(m_boxes.size(), 1u);
                 EXPECT_EQ(m_boxes[0].caption, L"Back to the main menu");
                 EXPECT_EQ(m_boxes[0].text, L"The map could not be loaded:\n" + picked + L"\n" + reason);
             });
    }
}

TEST_F(MainMenuTest, StartGameLoadsAndShowsTheLevel)
{
    PrepareStartGame();

    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
        .Then(
            []
            {
                EXPECT_EQ(Menu(), nullptr);
                auto* map = static_cast<CGameMap*>(g_EntityManager->FindByType("game_map"));
                ASSERT_NE(map, nullptr);
                EXPECT_TRUE(map->IsLoaded());
                EXPECT_EQ(map->GetPath(), L"maps/m0.gcm");
                EXPECT_EQ(g_MissionIndex, 0);
                EXPECT_NE(Log().find("GMP: LOAD - Loading finished"), std::string::npos);
            })
        .Screenshot()
        .Wait(1)
        .Then(
            []
            {
                // The map's camera follows the player on the upper roof: the hut's lit brick wall
                // stands at the right edge, the roof under the player's feet lies in the ambient
                // light, the backdrop's dark blue night sky is above.
                const auto mean = [](int x0, int y0, int x1, int y1, int shift)
                {
                    uint64_t sum = 0;
                    for (int y = y0; y < y1; ++y)
                    {
                        for (int x = x0; x < x1; ++x)
                        {
                            sum += (CMenuRun::Pixel(x, y) >> shift) & 0xFF;
                        }
                    }
                    return sum / static_cast<uint64_t>((x1 - x0) * (y1 - y0));
                };
                const auto brightness = [&mean](int x0, int y0, int x1, int y1)
                { return mean(x0, y0, x1, y1, 16) + mean(x0, y0, x1, y1, 8) + mean(x0, y0, x1, y1, 0); };
                EXPECT_GT(brightness(615, 130, 635, 260), 150u);
                EXPECT_GT(brightness(180, 290, 560, 350), 30u);
                EXPECT_LT(brightness(180, 290, 560, 350), 150u);
                EXPECT_GT(mean(220, 130, 440, 180, 0), mean(220, 130, 440, 180, 16));
                EXPECT_LT(mean(220, 130, 440, 180, 0), 120u);
            });
    m_run.Run();
}

// A sound the level plays that is no file (a device without end, a pipe no one writes, a folder):
// "Start game" loads and shows the level without that sound, where the load waited on a pipe for good;
// the log says why.
TEST_F(MainMenuTest, StartGameWithASoundThatIsNoFileLoadsTheLevel)
{
    PrepareStartGame();
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        ResetCampaign();
        std::filesystem::remove_all("sound/bodyhit3.wav");
        c.make("sound/bodyhit3.wav");
        CMenuRun run;
        run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).StartButton(); })
            .Then(
                [&c]
                {
                    EXPECT_EQ(Menu(), nullptr);
                    auto* map = static_cast<CGameMap*>(g_EntityManager->FindByType("game_map"));
                    ASSERT_NE(map, nullptr);
                    EXPECT_TRUE(map->IsLoaded());
                    EXPECT_EQ(g_MissionIndex, 0);
                    const std::string log = Log();
                    EXPECT_NE(log.find("GMP: LOAD - Loading finished"), std::string::npos) << log;
                    EXPECT_NE(log.find("SS: sound/bodyhit3.wav is " + WideToNarrow(c.typeName) +
                                       ", not a sound file: it is not played\n"),
                              std::string::npos)
                        << log;
                });
        testing_support::ScopedHangGuard guard(std::string("Start game with a sound that is ") + c.name, 120);
        run.Run();
    }
}

TEST_F(MainMenuTest, LoadLastSaveReplacesTheMenuWithTheSavedGame)
{
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", kFivePack);
    menu_test::WritePack("gone.txt", "Gone\n\"G0\" \"maps/g0.gcm\"\n");
    WriteLevelSave(L"profile/default.gsf", {});
    WriteLevelSave(L"profile/gone.gsf", {});

    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        // A saved game that went missing after the menu was built leaves the menu running.
        .ClickOn([] { return CMainMenuTestAccess(Menu()).PackRows()[1]; })
        .Then(
            []
            {
                EXPECT_TRUE(CMainMenuTestAccess(Menu()).LoadButton()->m_visible);
                std::filesystem::remove("profile/gone.gsf");
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).LoadButton(); })
        .Then(
            [this]
            {
                ASSERT_NE(Menu(), nullptr);
                EXPECT_FALSE(CMainMenuTestAccess(Menu()).LoadButton()->m_visible);
                EXPECT_NE(Log().find("EMGR: Can't open saved game: profile/gone.gsf"), std::string::npos);
                ASSERT_EQ(m_boxes.size(), 1u);
                EXPECT_EQ(m_boxes[0].caption, kLoadRefusedCaption);
                EXPECT_EQ(m_boxes[0].text, L"The saved game could not be opened:\nprofile/gone.gsf");
            })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).PackRows()[0]; })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).LoadButton(); })
        .Then(
            []
            {
                EXPECT_EQ(Menu(), nullptr);
                ASSERT_NE(FindGameMap(), nullptr);
                EXPECT_EQ(FindGameMap()->GetPath(), kLevelMap);
                EXPECT_TRUE(FindGameMap()->IsLoaded());
                EXPECT_NE(g_EntityManager->FindByType("player"), nullptr);
            });
    m_run.Run();
}

// "Load last save" is offered only for a saved game that would load: one of an older format, a damaged
// one, one whose entities are no level or a file that is no saved game at all is read and checked when
// its pack is chosen, and no button shows for it. A saved game that is there but would not load is not
// passed over without a word: a line on the page says why, where a pack without one says nothing.
TEST_F(MainMenuTest, LoadLastSaveIsOfferedOnlyForASaveThatLoads)
{
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    struct SCase
    {
        std::string pack;
        std::function<void(const std::wstring&)> write;
        bool offered;
        const wchar_t* why = L""; ///< the line on the page, before the file's path
    };

    const wchar_t* const kDamaged = L"The saved game is damaged and was not loaded:\n";
    const std::vector<SCase> cases = {
        {"sound", [](const std::wstring& path) { WriteLevelSave(path, {}); }, true},
        {"older",
         [](const std::wstring& path) { WriteLevelSave(path, [](Bytes& b) { b.erase(b.begin(), b.begin() + 8); }); },
         false, L"The saved game was made by another version of the game and cannot be loaded:\n"},
        {"version1", [](const std::wstring& path) { WriteLevelSave(path, [](Bytes& b) { b[7] = 1; }); }, false,
         L"The saved game was made by another version of the game and cannot be loaded:\n"},
        {"cut", [](const std::wstring& path) { WriteLevelSave(path, [](Bytes& b) { b.pop_back(); }); }, false,
         kDamaged},
        {"nolevel", [](const std::wstring& path) { WriteMarkerSave(path); }, false, kDamaged},
        {"text", [](const std::wstring& path) { testing_support::WriteFileText(WideToNarrow(path), "not a save\n"); },
         false, kDamaged},
        {"none", [](const std::wstring&) {}, false},
    };
    for (const SCase& c : cases)
    {
        menu_test::WritePack(c.pack + ".txt", c.pack + "\n\"M0\" \"maps/m0.gcm\"\n");
        c.write(GetPackSaveFilePath(NarrowToWide(c.pack)));
    }
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); });
    for (const SCase& c : cases)
    {
        m_run.ClickOn([&c] { return ByCaptionRow(NarrowToWide(c.pack)); })
            .Then(
                [&c]
                {
                    SCOPED_TRACE(c.pack);
                    EXPECT_EQ(g_MissionPackName, NarrowToWide(c.pack));
                    EXPECT_EQ(CMainMenuTestAccess(Menu()).LoadButton()->m_visible, c.offered);
                    const CGuiWidget* line = CMainMenuTestAccess(Menu()).SaveProblem();
                    const std::wstring why = *c.why ? c.why + GetPackSaveFilePath(NarrowToWide(c.pack)) : L"";
                    EXPECT_EQ(line->m_visible, !why.empty());
                    EXPECT_EQ(line->m_visible ? line->m_caption : L"", why);
                });
    }
    m_run.Run();
    EXPECT_TRUE(m_boxes.empty());
}

// What the game page shows a person, caught from the font as the next frame is drawn: each text
// drawn, its words in reading order, in drawing order. From the game button on, at a person's pace.
void ReadGamePage(CMenuRun& run, std::vector<std::string>& texts)
{
    auto shown = std::make_shared<std::unique_ptr<shown_text::CShownText>>();
    run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .Wait(15)
        .Then([shown] { *shown = std::make_unique<shown_text::CShownText>(); })
        .Then(
            [shown, &texts]
            {
                ASSERT_TRUE(CMainMenuTestAccess(Menu()).GamePage()->m_visible);
                texts.clear();
                for (const shown_text::SShownBlock& block : (*shown)->Blocks())
                {
                    texts.push_back(shown_text::Joined(block.Words()));
                }
                shown->reset();
            });
}

bool Has(const std::vector<std::string>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), shown_text::Joined(shown_text::Words(text))) != texts.end();
}

// The pack's saved game changes while the game runs, after its game page offered "Load last save": the
// button is clicked, the box says why the game was not loaded, and then the page reads, word for word,
// as it reads after a restart: the button gone, and the line under the lists saying why when the file
// is there.
TEST_F(MainMenuTest, ASaveThatChangedWhileTheGameRunsLeavesThePageAsARestartShowsIt)
{
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    menu_test::WritePack("default.txt", kFivePack);
    const std::wstring path = L"profile/default.gsf";
    struct SCase
    {
        const char* what;
        std::function<void()> change;
        std::wstring box;
        std::wstring line; ///< under the lists after a restart; empty: none
    };
    const std::wstring damaged = L"The saved game is damaged and was not loaded:\n" + path;
    const std::wstring older = L"The saved game was made by another version of the game and cannot be loaded:\n" + path;
    const std::vector<SCase> cases = {
        {"overwritten with text", [] { testing_support::WriteFileText("profile/default.gsf", "not a saved game\n"); },
         damaged, damaged},
        {"cut short", [path] { WriteLevelSave(path, [](Bytes& b) { b.resize(b.size() / 2); }); }, damaged, damaged},
        {"of another version", [path] { WriteLevelSave(path, [](Bytes& b) { b[7] = 1; }); }, older, older},
        {"removed", [] { std::filesystem::remove("profile/default.gsf"); },
         L"The saved game could not be opened:\n" + path, L""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteLevelSave(path, {});
        m_boxes.clear();
        std::vector<std::string> afterBox;
        {
            CMenuRun run;
            ReadGamePage(run, afterBox);
            run.Then(
                   [&c]
                   {
                       ASSERT_TRUE(CMainMenuTestAccess(Menu()).LoadButton()->m_visible);
                       c.change();
                   })
                .Wait(15)
                .ClickOn([] { return CMainMenuTestAccess(Menu()).LoadButton(); })
                .Wait(15)
                .Then(
                    [this, &c]
                    {
                        ASSERT_EQ(m_boxes.size(), 1u);
                        EXPECT_EQ(m_boxes[0].text, c.box);
                    });
            auto shown = std::make_shared<std::unique_ptr<shown_text::CShownText>>();
            run.Then([shown] { *shown = std::make_unique<shown_text::CShownText>(); })
                .Then(
                    [shown, &afterBox]
                    {
                        afterBox.clear();
                        for (const shown_text::SShownBlock& block : (*shown)->Blocks())
                        {
                            afterBox.push_back(shown_text::Joined(block.Words()));
                        }
                        shown->reset();
                    });
            run.Run();
        }
        ResetCampaign();
        std::vector<std::string> afterRestart;
        {
            CMenuRun run;
            ReadGamePage(run, afterRestart);
            run.Run();
        }
        ResetCampaign();
        EXPECT_FALSE(Has(afterRestart, L"Load last save"));
        if (!c.line.empty())
        {
            EXPECT_TRUE(Has(afterRestart, c.line)) << WideToNarrow(c.line);
        }
        EXPECT_TRUE(Has(afterRestart, L"Start game"));
        EXPECT_EQ(afterBox, afterRestart);
    }
}

// With no pack listed (the only name in mpacks/ a folder) the game page offers no "Load last save",
// though the saved game of the pack chosen before is there: no pack is chosen to load it for. The log
// says why the name was not listed.
TEST_F(MainMenuTest, WithoutAPackTheGamePageOffersNoSaveToLoad)
{
    CaptureBoxes();
    menu_test::PrepareGameFolder();
    std::filesystem::create_directories("mpacks/default.txt");
    WriteLevelSave(L"profile/default.gsf", {});
    g_MissionPackName = L"default";
    std::vector<std::string> texts;
    ReadGamePage(m_run, texts);
    m_run.Then(
        []
        {
            EXPECT_TRUE(CMainMenuTestAccess(Menu()).PackRows().empty());
            EXPECT_FALSE(CMainMenuTestAccess(Menu()).LoadButton()->m_visible);
        });
    m_run.Run();
    EXPECT_TRUE(Has(texts, L"Start game"));
    EXPECT_FALSE(Has(texts, L"Load last save"));
    EXPECT_NE(Log().find("PACK: mpacks/default.txt is a folder, not a mission pack: it is not listed\n"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MainMenuTest, QuitEndsTheProgram)
{
    menu_test::PrepareGameFolder();
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).QuitButton(); }).Wait(200);
    const int frames = m_run.Run();
    EXPECT_LT(frames, 30);
    EXPECT_NE(Log().find("PHY: 0 unfreed bodies"), std::string::npos);
}
