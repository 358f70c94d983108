#include "platform/MessageBox.h"

#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

TEST(MessageBox, HookCapturesAndAnswers)
{
    plat::MessageBoxRequest seen;
    plat::SetMessageBoxHook(
        [&](const plat::MessageBoxRequest& request)
        {
            seen = request;
            return plat::MessageAnswer::No;
        });
    const auto answer = plat::ShowMessageBox(L"Sound type not recognized", L"Critical error", plat::MessageIcon::Error,
                                             plat::MessageButtons::YesNo);
    plat::SetMessageBoxHook({});
    EXPECT_EQ(answer, plat::MessageAnswer::No);
    EXPECT_EQ(seen.text, L"Sound type not recognized");
    EXPECT_EQ(seen.caption, L"Critical error");
    EXPECT_EQ(seen.icon, plat::MessageIcon::Error);
}

TEST(MessageBox, WithoutDisplayAnswersDefault)
{
    EXPECT_EQ(plat::ShowMessageBox(L"text", L"caption"), plat::MessageAnswer::Ok);
}

namespace
{
// The long texts the map editor shows: a refused material, a compile's warnings, a question.
const std::wstring kLongBoxTexts[] = {
    L"textures/level/brick.png\nis not a material file. A material file is text that names the block's texture and "
    L"its normal map, such as textures/level/brick.mat.",
    L"The map was compiled with 3 warnings:\nleft out of readme_room.gmf, line 19: entity 2 (ufo): its type is not "
    L"declared\ntextures/level/a_long_folder_name/another_long_folder_name/ghost.png is missing (named by "
    L"textures/level/ghost.mat): its blocks will not show in the game\nthe map has no ambient light (an entity of "
    L"type light_ambient): lamps do not light Solid blocks, so its 3 Solid blocks would be black in the game\n",
    L"/home/maker/levels/my_first_level/with_a_long_folder/room.gmf\nheld parts that were left out when it was "
    L"opened. Saving over it removes them from the file for good. Save anyway?",
};
} // namespace

// SDL's box is as wide as its longest line: the text it is given is broken so that the box, its
// padding included, stays on a 1024 or a 640 pixel wide screen, every word kept in order.
TEST(MessageBox, TheSystemBoxGetsItsTextWrappedToTheScreen)
{
    constexpr int kCharWidth = 7; // the fixed font X servers give SDL's pattern, 13 pixels tall
    constexpr int kLineHeight = 15;
    for (const int screenWidth : {1024, 640})
    {
        plat::SetSystemMessageBoxFont(
            [screenWidth]
            {
                plat::SystemBoxFont font;
                font.lineWidth = [](const std::string& line) { return static_cast<int>(line.size()) * kCharWidth; };
                font.lineHeight = kLineHeight;
                font.screenWidth = screenWidth;
                return font;
            });
        std::vector<std::wstring> given;
        plat::SetSystemMessageBox(
            [&given](const plat::MessageBoxRequest& request, std::string&) -> std::optional<plat::MessageAnswer>
            {
                given.push_back(request.text);
                return plat::MessageAnswer::Ok;
            });
        for (const std::wstring& text : kLongBoxTexts)
        {
            EXPECT_EQ(plat::ShowMessageBox(text, L"Compile map"), plat::MessageAnswer::Ok);
        }
        plat::SetSystemMessageBox({});
        plat::SetSystemMessageBoxFont({});
        ASSERT_EQ(given.size(), std::size(kLongBoxTexts));
        for (size_t i = 0; i < given.size(); ++i)
        {
            SCOPED_TRACE(std::to_string(screenWidth) + " pixels, text " + std::to_string(i));
            size_t start = 0;
            while (start <= given[i].size())
            {
                const size_t end = std::min(given[i].find(L'\n', start), given[i].size());
                // The box: the line with a line's height of padding on each side.
                const auto boxWidth = static_cast<int>(end - start) * kCharWidth + 2 * kLineHeight;
                EXPECT_LE(boxWidth, screenWidth) << WideToNarrow(given[i].substr(start, end - start));
                start = end + 1;
            }
            EXPECT_EQ(testing_support::PrintedCharacters(given[i]),
                      testing_support::PrintedCharacters(kLongBoxTexts[i]));
        }
    }
}

// Without a display the text goes to stderr whole, lines as the caller broke them.
TEST(MessageBox, WithoutDisplayTheWholeTextGoesToStderr)
{
    for (const std::wstring& text : kLongBoxTexts)
    {
        testing::internal::CaptureStderr();
        plat::ShowMessageBox(text, L"Compile map", plat::MessageIcon::Warning);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Compile map: " + WideToNarrow(text) + "\n");
    }
}
