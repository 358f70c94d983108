// What the map editor takes from its own file dialogs, clicked and typed into as a level maker does at
// a person's pace in the real program: the material button and the save of a level source keep to
// the game folder and say why in a box, and the material button refuses a file that names no image.
#include "core/gui/GuiWidget.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/DialogHands.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/tools/editor/EditorRun.h"
#include "tools/editor/GameEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

using editor_run::Editor;
using editor_run::EditorRunTest;

namespace
{
// The editor's own dialogs and popup menu answer, not a script; the main menu's "Map editor" starts it.
class EditorPicksTest : public EditorRunTest
{
protected:
    void SetUp() override
    {
        EditorRunTest::SetUp();
        plat::SetFileDialogHandler({});
        plat::SetPopupMenuHandler({});
        menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(menu_test::Menu()).OptionsButton(); });
        menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(menu_test::Menu()).MapEditorButton(); });
    }

    /// A path beside the game folder, named after it: other test processes use the same temporary folder.
    static fs::path Beside(const char* ending)
    {
        const fs::path game = fs::current_path();
        return game.parent_path() / (game.filename().string() + ending);
    }
};
} // namespace

// A level script (its first word "--" names no image) is refused with the box that names it, a
// material outside the game folder with the box that says why, and a material of the game's is taken.
TEST_F(EditorPicksTest, TheMaterialButtonTakesAMaterialOfTheGameFolderAndSaysWhyItRefusesOthers)
{
    fs::copy_file(testing_support::DataDir() / "maps/mission1.lua", "maps/mission1.lua");
    const fs::path outside = Beside("_outside.mat");
    fs::copy_file("textures/level/brick.mat", outside, fs::copy_options::overwrite_existing);

    menu_test::CDialogHands hands(m_run);
    hands.Click(L"maps/").Click(L"mission1.lua").Click(L"Open");
    hands.Type(outside.string()).Click(L"Open");
    hands.Click(L"textures/").Click(L"level/").Click(L"brick.mat").Click(L"Open");
    const auto materialButton = [] { return Editor()->m_textureButton; };
    menu_test::ClickAtPace(m_run, materialButton)
        .Then(
            [this]
            {
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"<texture>");
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                EXPECT_EQ(m_script.boxesShown[0].caption, L"Texture file");
                EXPECT_EQ(m_script.boxesShown[0].text,
                          L"maps/mission1.lua\nis not a material file. A material file is text that names the "
                          L"block's texture image (a .png), then its normal map, such as textures/level/brick.mat.");
            });
    menu_test::ClickAtPace(m_run, materialButton)
        .Then(
            [this, outside]
            {
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"<texture>");
                ASSERT_EQ(m_script.boxesShown.size(), 2u);
                EXPECT_EQ(m_script.boxesShown[1].caption, L"Texture file");
                EXPECT_EQ(m_script.boxesShown[1].text, L"A material file must lie inside the game folder, as a map "
                                                       L"names its materials by their paths from there:\n" +
                                                           outside.wstring());
            });
    menu_test::ClickAtPace(m_run, materialButton)
        .Then(
            [this, &hands]
            {
                EXPECT_TRUE(hands.Finished());
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"textures/level/brick.mat");
                EXPECT_EQ(m_script.boxesShown.size(), 2u);
            });
    m_run.Run();
    fs::remove(outside);
}

// "Save LEV File": a name outside the game folder is refused with the box that says why and nothing is
// written there; a name inside is saved.
TEST_F(EditorPicksTest, ALevelSourceIsSavedOnlyInsideTheGameFolderAndTheBoxSaysWhy)
{
    const fs::path outside = Beside("_outside.gmf");
    fs::remove(outside);

    menu_test::CDialogHands hands(m_run);
    hands.Click(L"Save LEV File").Type(outside.string()).Click(L"Save");
    hands.Click(L"Save LEV File").Click(L"maps/").Type("room").Click(L"Save");
    const auto optionsButton = [] { return Editor()->m_optionsButton; };
    menu_test::ClickAtPace(m_run, optionsButton)
        .Then(
            [this, outside]
            {
                EXPECT_FALSE(fs::exists(outside));
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                EXPECT_EQ(m_script.boxesShown[0].caption, L"Save level");
                EXPECT_EQ(m_script.boxesShown[0].text,
                          L"A level source must lie inside the game folder, as the materials, textures and level "
                          L"script it names by their paths are found from there:\n" +
                              outside.wstring());
            });
    menu_test::ClickAtPace(m_run, optionsButton)
        .Then(
            [this, &hands]
            {
                EXPECT_TRUE(hands.Finished());
                EXPECT_TRUE(fs::is_regular_file("maps/room.gmf"));
                EXPECT_EQ(m_script.boxesShown.size(), 1u);
            });
    m_run.Run();
    fs::remove(outside);
}

// "Open LEV File" on a file that is no map source, and on one cut short: the box says why the level
// could not be read, as the reader found it, and the editor keeps the map it holds.
TEST_F(EditorPicksTest, TheBoxOfALevelThatCannotBeReadSaysWhy)
{
    testing_support::WriteFileText("maps/notes.gmf", "Room ideas: a lift, two guards.\n");
    testing_support::WriteFileText("maps/cut.gmf", "GMEF\n<variables>\n");

    menu_test::CDialogHands hands(m_run);
    hands.Click(L"Open LEV File").Click(L"maps/").Click(L"notes.gmf").Click(L"Open");
    hands.Click(L"Open LEV File").Click(L"maps/").Click(L"cut.gmf").Click(L"Open");
    const auto optionsButton = [] { return Editor()->m_optionsButton; };
    const auto saysWhy = [this](size_t box, const std::wstring& file, const std::wstring& why)
    {
        ASSERT_EQ(m_script.boxesShown.size(), box + 1);
        const plat::MessageBoxRequest& shown = m_script.boxesShown[box];
        EXPECT_EQ(shown.caption, L"Open level");
        EXPECT_EQ(shown.icon, plat::MessageIcon::Error);
        EXPECT_TRUE(shown.text.starts_with(L"The level could not be read from\n")) << WideToNarrow(shown.text);
        EXPECT_TRUE(shown.text.ends_with(file + L":\n" + why)) << WideToNarrow(shown.text);
        EXPECT_TRUE(Editor()->m_currentPath.empty());
        EXPECT_FALSE(Editor()->IsModified());
    };
    menu_test::ClickAtPace(m_run, optionsButton)
        .Then([saysWhy] { saysWhy(0, L"maps/notes.gmf", L"line 1: not a map source (no GMEF)"); });
    menu_test::ClickAtPace(m_run, optionsButton)
        .Then(
            [saysWhy, &hands]
            {
                EXPECT_TRUE(hands.Finished());
                saysWhy(1, L"maps/cut.gmf", L"line 3: no <blocks>");
            });
    m_run.Run();
}
