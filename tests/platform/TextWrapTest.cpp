// Word wrapping by a measure of text: where lines break, and that every word comes back in order.
#include "platform/TextWrap.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Each character is one unit wide, so a width is a count of characters.
float Characters(std::wstring_view text)
{
    return static_cast<float>(text.size());
}

TEST(TextWrap, LinesBreakAtSpacesAndInsideWordsWiderThanALine)
{
    struct Case
    {
        const wchar_t* text;
        float width;
        std::vector<std::wstring> lines;
    };

    const Case cases[] = {
        // A text that fits comes back as it is, its own breaks and spaces kept.
        {L"Save anyway?", 40, {L"Save anyway?"}},
        {L"two\n\nbreaks  kept\n", 40, {L"two", L"", L"breaks  kept", L""}},
        {L"", 10, {L""}},
        // The last space that lets a line fit breaks it, and goes.
        {L"the map was compiled with warnings", 12, {L"the map was", L"compiled", L"with", L"warnings"}},
        {L"exactly ten and more", 10, {L"exactly", L"ten and", L"more"}},
        // A path wider than a line breaks after a '/', a word without one where the line is full.
        {L"see maps/levels/tutorial.gmf now", 12, {L"see", L"maps/levels/", L"tutorial.gmf", L"now"}},
        {L"abcdefghijklmnopqrstuvwxyz", 10, {L"abcdefghij", L"klmnopqrst", L"uvwxyz"}},
        {L"a/very/long/path/name.mat", 8, {L"a/very/", L"long/", L"path/", L"name.mat"}},
        // Narrower than a character: one a line.
        {L"ab c", 0.5f, {L"a", L"b", L"c"}},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::wstring> lines = plat::WrapTextLines(c.text, c.width, Characters);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::wstring& line : lines)
        {
            EXPECT_TRUE(static_cast<float>(line.size()) <= c.width || line.size() == 1) << line;
        }
    }
}

TEST(TextWrap, AWrappedTextHoldsEveryWordInOrder)
{
    const std::wstring text =
        L"The map was compiled with 3 warnings:\nleft out of alien.gmf, line 9: entity 0 (ufo): its type is not "
        L"declared\ntextures/level/a_material_with_a_name_longer_than_any_line.mat is missing\nthe map has no ambient "
        L"light (an entity of type light_ambient): lamps do not light Solid blocks";
    for (const float width : {20.0f, 37.0f, 80.0f})
    {
        const std::vector<std::wstring> lines = plat::WrapTextLines(text, width, Characters);
        for (const std::wstring& line : lines)
        {
            EXPECT_LE(static_cast<float>(line.size()), width) << line;
        }
        EXPECT_EQ(testing_support::PrintedCharacters(plat::JoinLines(lines)), testing_support::PrintedCharacters(text))
            << width;
    }
}
} // namespace
