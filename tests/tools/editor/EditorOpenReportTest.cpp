// What the map editor tells the maker about a map it opens in the real program: the parts it left out
// of the file (a save over it asks first), an undeclared type once, and the files its materials miss
// (their blocks drawn untextured, and named again after a compile); and a file that is no material
// refused by the material button.
#include "core/gui/GuiWidget.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/tools/editor/EditorRun.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/GameEditor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using editor_run::Editor;
using editor_run::EditorRunTest;
using editor_run::MeanPixel;
using editor_run::Near;

namespace
{
constexpr uint32_t kGrey = 0xFF7F7F7Fu;

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

TEST_F(EditorRunTest, OpeningAMapWithRefusedPartsSaysWhatWasLeftOutAndASaveOverItAsks)
{
    std::filesystem::copy_file(editor_test::Fixture("left_out.gmf"), "maps/left_out.gmf");
    const std::string original = testing_support::ReadFileText("maps/left_out.gmf");
    OpenEditor().Then([this] { m_script.files.push_back(L"maps/left_out.gmf"); });
    ChooseOption(L"Open LEV File")
        .Then(
            [this]
            {
                ASSERT_EQ(Editor()->m_blocks.size(), 1u);
                ASSERT_EQ(Editor()->m_entities.size(), 2u);
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                const plat::MessageBoxRequest& box = m_script.boxesShown[0];
                EXPECT_EQ(box.caption, L"Open level");
                EXPECT_EQ(box.icon, plat::MessageIcon::Warning);
                EXPECT_TRUE(Contains(box.text, L"maps/left_out.gmf (saving over it drops them for good):\n"
                                               L"line 11: block 1: a number that is not finite\n"
                                               L"line 12: block 2: more than 8 vertices\n"
                                               L"line 17: entity 0 (rigid_body): its attachment to block 1, "
                                               L"which was left out\n"))
                    << WideToNarrow(box.text);
                EXPECT_FALSE(Contains(box.text, L"Missing")) << "every file the map needs is there";
                // Nothing changed yet: leaving would ask nothing.
                EXPECT_FALSE(Editor()->IsModified());
                m_script.boxAnswers.push_back(plat::MessageAnswer::No);
            });
    // Ctrl+S over the file asks first; No keeps the file as it was.
    CtrlKey(SDL_SCANCODE_S)
        .Then(
            [this, original]
            {
                ASSERT_EQ(m_script.boxesShown.size(), 2u);
                EXPECT_EQ(m_script.boxesShown[1].caption, L"Save level");
                EXPECT_EQ(m_script.boxesShown[1].buttons, plat::MessageButtons::YesNo);
                EXPECT_TRUE(Contains(m_script.boxesShown[1].text, L"left out when it was opened"));
                EXPECT_EQ(testing_support::ReadFileText("maps/left_out.gmf"), original);
                m_script.boxAnswers.push_back(plat::MessageAnswer::Yes);
            });
    // Yes writes what the editor holds; the next save asks nothing.
    CtrlKey(SDL_SCANCODE_S)
        .Then(
            [this, original]
            {
                EXPECT_EQ(m_script.boxesShown.size(), 3u);
                const std::string written = testing_support::ReadFileText("maps/left_out.gmf");
                EXPECT_NE(written, original);
                EXPECT_NE(written.find("<blocks> 1\n"), std::string::npos);
            });
    CtrlKey(SDL_SCANCODE_S).Then([this] { EXPECT_EQ(m_script.boxesShown.size(), 3u); });
    // A map that reads whole opens without a word.
    m_run.Then([this] { m_script.files.push_back(L"maps/left_out.gmf"); });
    ChooseOption(L"Open LEV File").Then([this] { EXPECT_EQ(m_script.boxesShown.size(), 3u); });
    m_run.Run();
}

// An entity of an undeclared type has its own box as the map opens, and only that one; its text
// names the type (a caption shows nowhere without a window manager).
TEST_F(EditorRunTest, AnUndeclaredTypeIsNamedInOneBox)
{
    testing_support::WriteFileText("maps/alien.gmf", "GMEF\n<variables>\n<blocks> 1\n1 3\ntextures/level/brick.mat\n"
                                                     "0 0 0.25 0.25 0\n0 0  nan 0  10 10  \n<entities> 2\n"
                                                     "ufo 1 2 0  \n##\nufo 3 4 0  \n##\n");
    testing_support::WriteFileText("maps/alien_only.gmf", "GMEF\n<variables>\n<blocks> 0\n<entities> 1\n"
                                                          "ufo 1 2 0  \n##\n");
    // The boxes that name the type.
    auto namingUfo = [this]
    {
        size_t count = 0;
        for (const plat::MessageBoxRequest& box : m_script.boxesShown)
        {
            count += Contains(box.caption + box.text, L"ufo") ? 1 : 0;
        }
        return count;
    };
    OpenEditor().Then([this] { m_script.files.push_back(L"maps/alien.gmf"); });
    ChooseOption(L"Open LEV File")
        .Then(
            [this, namingUfo]
            {
                ASSERT_EQ(m_script.boxesShown.size(), 2u);
                EXPECT_EQ(m_script.boxesShown[0].caption, L"Open level");
                EXPECT_EQ(m_script.boxesShown[0].text,
                          L"EDITOR: Skipping entity - type doesn't exist: ufo (2 entities)");
                EXPECT_TRUE(
                    m_script.boxesShown[1].text.ends_with(L"maps/alien.gmf (saving over it drops them for good):\n"
                                                          L"line 7: block 0: a number that is not finite\n"))
                    << WideToNarrow(m_script.boxesShown[1].text);
                EXPECT_EQ(namingUfo(), 1u);
                m_script.files.push_back(L"maps/alien_only.gmf");
            });
    // Nothing else left out: the type's box is all, and a save over the file still asks first.
    ChooseOption(L"Open LEV File")
        .Then(
            [this, namingUfo]
            {
                ASSERT_EQ(m_script.boxesShown.size(), 3u);
                EXPECT_EQ(m_script.boxesShown[2].caption, L"Open level");
                EXPECT_EQ(m_script.boxesShown[2].text, L"EDITOR: Skipping entity - type doesn't exist: ufo");
                EXPECT_EQ(namingUfo(), 2u);
            });
    CtrlKey(SDL_SCANCODE_S)
        .Then(
            [this]
            {
                ASSERT_EQ(m_script.boxesShown.size(), 4u);
                EXPECT_TRUE(Contains(m_script.boxesShown[3].text, L"left out when it was opened"));
            });
    m_run.Run();
}

// The material button takes only a material file: an image or any other file is refused with a box
// that names it, and the material of new blocks stays as it was.
TEST_F(EditorRunTest, TheMaterialButtonRefusesAFileThatIsNoMaterialAndNamesIt)
{
    struct Case
    {
        const char* file;
        const char* text; ///< written first when not null
    };

    const Case refused[] = {
        {"textures/level/brick.png", nullptr},
        {"textures/level/empty.mat", ""},
        {"textures/level/unended.mat", "textures/level/brick.png"},
        {"textures/level/binary.mat", "textures/level/brick.png\x01 textures/level/brick_n.png\n"},
        {"maps/level.lua", "-- A level script: its first word names no image.\nfunction OnStart() end\n"},
        {"textures/level/notes.mat", "textures/level/brick.txt textures/level/brick_n.png\n"},
    };
    for (const Case& c : refused)
    {
        if (c.text)
        {
            testing_support::WriteFileText(c.file, c.text);
        }
    }
    testing_support::WriteFileText("textures/level/ghost.mat", "textures/level/ghost.png textures/level/ghost_n.png\n");
    OpenEditor();
    size_t boxes = 0;
    for (const Case& c : refused)
    {
        const std::wstring file = NarrowToWide(c.file);
        m_run.Then([this, file] { m_script.files.push_back(file); })
            .ClickOn([] { return Editor()->m_textureButton; })
            .Then(
                [this, file, shown = ++boxes]
                {
                    SCOPED_TRACE(WideToNarrow(file));
                    EXPECT_EQ(Editor()->m_textureButton->m_caption, L"<texture>");
                    ASSERT_EQ(m_script.boxesShown.size(), shown);
                    const plat::MessageBoxRequest& box = m_script.boxesShown.back();
                    EXPECT_EQ(box.caption, L"Texture file");
                    EXPECT_TRUE(box.text.starts_with(file + L"\nis not a material file.")) << WideToNarrow(box.text);
                });
    }
    // A material is taken, also one whose images are missing (the compile names them).
    for (const wchar_t* material : {L"textures/level/brick.mat", L"textures/level/ghost.mat"})
    {
        m_run.Then([this, material] { m_script.files.push_back(material); })
            .ClickOn([] { return Editor()->m_textureButton; })
            .Then(
                [this, material, shown = boxes]
                {
                    EXPECT_EQ(Editor()->m_textureButton->m_caption, material);
                    EXPECT_EQ(m_script.boxesShown.size(), shown);
                });
    }
    m_run.Run();
}

// Blocks whose material files or images do not read are drawn untextured in the editor; the open
// names each file, and the compile says which blocks the game will not show.
TEST_F(EditorRunTest, AMapWhoseTexturesAreMissingIsDrawnUntexturedAndTheMissingFilesAreNamed)
{
    std::filesystem::copy_file(editor_test::Fixture("missing_textures.gmf"), "maps/missing.gmf");
    testing_support::WriteFileText("textures/level/ghost.mat", "textures/level/ghost.png textures/level/ghost_n.png\n");
    OpenEditor().Then([this] { m_script.files.push_back(L"maps/missing.gmf"); });
    ChooseOption(L"Open LEV File").MoveTo(500.0f, 400.0f).Wait(2);
    Shot("missing_textures")
        .Then(
            [this]
            {
                ASSERT_EQ(Editor()->m_blocks.size(), 4u);
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                const plat::MessageBoxRequest& box = m_script.boxesShown[0];
                EXPECT_EQ(box.caption, L"Open level");
                EXPECT_EQ(box.text, L"Files that do not read (their blocks are drawn without them):\n"
                                    L"textures/level/nosuch.mat is missing\n"
                                    L"textures/level/ghost.png is missing (named by textures/level/ghost.mat)\n"
                                    L"textures/level/ghost_n.png is missing (named by textures/level/ghost.mat)\n"
                                    L"textures/level/brick.png is not a material file\n");
                // Block 1 has no material file, block 2 a material without its images, block 3 an
                // image for its material: all drawn alike, untextured; block 0 shows its brick.
                const uint32_t noMaterial = MeanPixel(200, 50, 10);
                const uint32_t noImages = MeanPixel(350, 50, 10);
                const uint32_t image = MeanPixel(470, 50, 10);
                const uint32_t brick = MeanPixel(50, 50, 10);
                EXPECT_FALSE(Near(noImages, kGrey, 6)) << std::hex << noImages;
                EXPECT_TRUE(Near(noImages, noMaterial, 2)) << std::hex << noImages << " " << noMaterial;
                EXPECT_TRUE(Near(image, noMaterial, 2)) << std::hex << image << " " << noMaterial;
                EXPECT_FALSE(Near(brick, noMaterial, 6)) << std::hex << brick;
                m_script.files.push_back(L"maps/missing.gcm");
            });
    // The compile writes the map and names the files again, with what the game will not show, and
    // that the map has no ambient light for its Solid blocks and no player.
    ChooseOption(L"Compile map with LQ lightmap w/o AO")
        .Then(
            [this]
            {
                EXPECT_TRUE(std::filesystem::is_regular_file("maps/missing.gcm"));
                ASSERT_EQ(m_script.boxesShown.size(), 2u);
                const plat::MessageBoxRequest& box = m_script.boxesShown[1];
                EXPECT_EQ(box.caption, L"Compile map");
                EXPECT_EQ(box.icon, plat::MessageIcon::Warning);
                EXPECT_EQ(box.text,
                          L"The map was compiled with 6 warnings:\n"
                          L"textures/level/nosuch.mat is missing: its blocks have no textures and will not show in "
                          L"the game\n"
                          L"textures/level/ghost.png is missing (named by textures/level/ghost.mat): its blocks will "
                          L"not show in the game\n"
                          L"textures/level/ghost_n.png is missing (named by textures/level/ghost.mat): its blocks "
                          L"lack that texture\n"
                          L"textures/level/brick.png is not a material file: its blocks have no textures and will "
                          L"not show in the game\n"
                          L"the map has no ambient light (an entity of type light_ambient): lamps do not light Solid "
                          L"blocks, so its 4 Solid blocks would be black in the game\n"
                          L"the map has no player start (an entity of type player): the game would show only a "
                          L"black screen\n");
            });
    m_run.Run();
}
} // namespace
