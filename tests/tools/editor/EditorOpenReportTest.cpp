// What the map editor tells the maker about a map it opens in the real program: the parts it left out
// of the file (a save over it asks first).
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

namespace
{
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
} // namespace
