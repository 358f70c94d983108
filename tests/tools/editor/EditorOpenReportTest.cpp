// What the map editor tells the maker about a map it opens in the real program: the parts it left out
// of the file (a save over it asks first) and the files its materials miss (their blocks drawn
// untextured, and named again after a compile).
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
                                               L"line 8: block 1: a number that is not finite\n"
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
                ASSERT_EQ(Editor()->m_blocks.size(), 3u);
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                const plat::MessageBoxRequest& box = m_script.boxesShown[0];
                EXPECT_EQ(box.caption, L"Open level");
                EXPECT_EQ(box.text, L"Missing files (their blocks are drawn without them):\n"
                                    L"textures/level/nosuch.mat\n"
                                    L"textures/level/ghost.png (named by textures/level/ghost.mat)\n"
                                    L"textures/level/ghost_n.png (named by textures/level/ghost.mat)\n");
                // Block 1 has no material file, block 2 a material without its images: both drawn
                // alike, untextured; block 0 shows its brick.
                const uint32_t noMaterial = MeanPixel(200, 50, 10);
                const uint32_t noImages = MeanPixel(350, 50, 10);
                const uint32_t brick = MeanPixel(50, 50, 10);
                EXPECT_FALSE(Near(noImages, kGrey, 6)) << std::hex << noImages;
                EXPECT_TRUE(Near(noImages, noMaterial, 2)) << std::hex << noImages << " " << noMaterial;
                EXPECT_FALSE(Near(brick, noMaterial, 6)) << std::hex << brick;
                m_script.files.push_back(L"maps/missing.gcm");
            });
    // The compile writes the map and names the missing files again.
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
                          L"The map was compiled with 3 warnings:\n"
                          L"textures/level/nosuch.mat is missing: its blocks have no textures\n"
                          L"textures/level/ghost.png is missing (named by textures/level/ghost.mat): its blocks "
                          L"lack that texture\n"
                          L"textures/level/ghost_n.png is missing (named by textures/level/ghost.mat): its blocks "
                          L"lack that texture\n");
            });
    m_run.Run();
}
} // namespace
