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

using editor_run::Editor;
using editor_run::EditorRunTest;

// The material button: a level script (its first word "--" names no image) is refused with the box
// that names it, a material outside the game folder with the box that says why, and a material of the
// game's is taken. "Save LEV File": a name outside the game folder is refused with the box that says
// why and nothing is written there; a name inside is saved.
TEST_F(EditorRunTest, TheMaterialAndTheSavedLevelSourceStayInsideTheGameFolderAndTheBoxesSayWhy)
{
    namespace fs = std::filesystem;
    plat::SetFileDialogHandler({});
    plat::SetPopupMenuHandler({});
    fs::copy_file(testing_support::DataDir() / "maps/mission1.lua", "maps/mission1.lua");
    // Beside the game folder, named after it: other test processes use the same temporary folder.
    const fs::path game = fs::current_path();
    const fs::path outsideMaterial = game.parent_path() / (game.filename().string() + "_outside.mat");
    const fs::path outsideSource = game.parent_path() / (game.filename().string() + "_outside.gmf");
    fs::copy_file("textures/level/brick.mat", outsideMaterial, fs::copy_options::overwrite_existing);
    fs::remove(outsideSource);

    menu_test::CDialogHands hands(m_run);
    hands.Click(L"maps/").Click(L"mission1.lua").Click(L"Open");
    hands.Type(outsideMaterial.string()).Click(L"Open");
    hands.Click(L"textures/").Click(L"level/").Click(L"brick.mat").Click(L"Open");
    hands.Click(L"Save LEV File").Type(outsideSource.string()).Click(L"Save");
    hands.Click(L"Save LEV File").Click(L"maps/").Type("room").Click(L"Save");

    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(menu_test::Menu()).OptionsButton(); });
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(menu_test::Menu()).MapEditorButton(); });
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
            [this, outsideMaterial]
            {
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"<texture>");
                ASSERT_EQ(m_script.boxesShown.size(), 2u);
                EXPECT_EQ(m_script.boxesShown[1].caption, L"Texture file");
                EXPECT_EQ(m_script.boxesShown[1].text, L"A material file must lie inside the game folder, as a map "
                                                       L"names its materials by their paths from there:\n" +
                                                           outsideMaterial.wstring());
            });
    menu_test::ClickAtPace(m_run, materialButton)
        .Then(
            [this]
            {
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"textures/level/brick.mat");
                EXPECT_EQ(m_script.boxesShown.size(), 2u);
            });
    const auto optionsButton = [] { return Editor()->m_optionsButton; };
    menu_test::ClickAtPace(m_run, optionsButton)
        .Then(
            [this, outsideSource]
            {
                EXPECT_FALSE(fs::exists(outsideSource));
                ASSERT_EQ(m_script.boxesShown.size(), 3u);
                EXPECT_EQ(m_script.boxesShown[2].caption, L"Save level");
                EXPECT_EQ(m_script.boxesShown[2].text,
                          L"A level source must lie inside the game folder, as the materials, textures and level "
                          L"script it names by their paths are found from there:\n" +
                              outsideSource.wstring());
            });
    menu_test::ClickAtPace(m_run, optionsButton)
        .Then(
            [this, &hands]
            {
                EXPECT_TRUE(hands.Finished());
                EXPECT_TRUE(fs::is_regular_file("maps/room.gmf"));
                EXPECT_EQ(m_script.boxesShown.size(), 3u);
            });
    m_run.Run();
    fs::remove(outsideMaterial);
    fs::remove(outsideSource);
}
