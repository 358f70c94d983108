#include "platform/BlankTokenReader.h"
#include "platform/StringUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

TEST(StringUtil, WideNarrowRoundTrip)
{
    const std::wstring cases[] = {L"", L"plain", L"caf\u00e9", L"\u20ac 5", L"\U0001F600", L"a/b/c.png"};
    for (const auto& wide : cases)
    {
        EXPECT_EQ(NarrowToWide(WideToNarrow(wide)), wide);
    }
}

TEST(StringUtil, InvalidUtf8IsReadAsLatin1)
{
    // 0xE9 alone is Latin-1 'é', not a UTF-8 sequence.
    EXPECT_EQ(NarrowToWide("caf\xe9"), L"caf\u00e9");
    EXPECT_EQ(NarrowToWide("\xc3\xa9"), L"\u00e9");
    EXPECT_EQ(NarrowToWide("\xc3"), L"\u00c3");
    EXPECT_EQ(WideToNarrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(StringUtil, WideToNarrowWritesEachCharacterInOrder)
{
    struct Case
    {
        std::wstring wide;
        std::string narrow;
    };
    const Case cases[] = {
        {L"", ""},
        {L"anim/run.anm", "anim/run.anm"},
        {L"caf\u00e9", "caf\xC3\xA9"},                      // plain, then two bytes
        {L"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},           // not plain from the start
        {L"a\u20ac\U0001F600z", "a\xE2\x82\xAC\xF0\x9F\x98\x80z"}, // three and four bytes, then plain again
        {std::wstring(L"x") + static_cast<wchar_t>(0xDC00) + L"y", "x\xEF\xBF\xBDy"}, // a lone surrogate
        {std::wstring(L"x") + static_cast<wchar_t>(-1), "x\xEF\xBF\xBD"},           // beyond Unicode
        {std::wstring(L"\x7F\x80"), "\x7F\xC2\x80"},        // the last plain character and the first other
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(WideToNarrow(test.wide), test.narrow);
    }
}

TEST(StringUtil, NarrowToWideReadsEachCharacterInOrder)
{
    struct Case
    {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"anim/run.anm", L"anim/run.anm"},
        {"caf\xC3\xA9s", L"caf\u00e9s"},                  // plain, then two bytes, then plain again
        {"\xE2\x82\xAC" "5", L"\u20ac" L"5"},             // not plain from the start
        {"a\xF0\x9F\x98\x80\xE9z", L"a\U0001F600\u00e9z"}, // four bytes, then a Latin-1 byte
        {"\x7F\xC2\x80", L"\x7F\x80"},                   // the last plain character and the first other
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(NarrowToWide(test.narrow), test.wide);
    }
}

TEST(StringUtil, WideningFindsTheFirstOtherByteWhereverItLies)
{
    // Plain text is widened in blocks: a UTF-8 sequence or a Latin-1 byte at any place, in a block or
    // across two, must still be decoded, and appending keeps what the string held.
    struct Other
    {
        std::string bytes;
        std::wstring wide;
    };
    const Other others[] = {{"\xC3\xA9", L"\u00e9"}, {"\xE9", L"\u00e9"}, {"\xE2\x82\xAC", L"\u20ac"}, {"\x80", L"\x80"}};
    const std::string plain = "abcdefghijklmnopqrstuvw\x7F";
    for (const Other& other : others)
    {
        for (size_t at = 0; at <= plain.size(); ++at)
        {
            const std::string narrow = plain.substr(0, at) + other.bytes + plain.substr(at);
            const std::wstring wide = NarrowToWide(plain.substr(0, at)) + other.wide + NarrowToWide(plain.substr(at));
            EXPECT_EQ(NarrowToWide(narrow), wide) << at;
            std::wstring appended = L"[x]";
            AppendNarrowAsWide(appended, narrow);
            EXPECT_EQ(appended, L"[x]" + wide) << at;
        }
    }
    std::wstring appended = L"kept";
    AppendNarrowAsWide(appended, "");
    EXPECT_EQ(appended, L"kept");
}

TEST(StringUtil, BlankTokenReaderGivesEveryTokenThenNothing)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n\v\f", {}}, // blanks only: the stop bytes never show
        {"a", {"a"}},
        {"x", {"x"}},
        {"  2 60\n0\t-1.5e3 ", {"2", "60", "0", "-1.5e3"}},
        {"a\0b c"s, {"a\0b"s, "c"}}, // a zero byte is no blank
        {"run.anm run\n\nlast", {"run.anm", "run", "last"}},
    };
    for (const Case& test : cases)
    {
        CBlankTokenReader reader(test.text);
        std::vector<std::string> tokens;
        for (std::string_view token = reader.Next(); !token.empty(); token = reader.Next())
        {
            tokens.emplace_back(token);
        }
        EXPECT_EQ(tokens, test.tokens) << test.text;
        EXPECT_TRUE(reader.Next().empty()); // and stays at the end
    }
}

TEST(StringUtil, AsciiSpaceIsTheCLocaleWhiteSpace)
{
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    for (int c = 0; c < 256; ++c)
    {
        EXPECT_EQ(IsAsciiSpace(static_cast<char>(c)), std::isspace(c) != 0) << c;
    }
}

TEST(StringUtil, ParseIntFollowsAtoi)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"", 0},      {"abc", 0},         {"42", 42},          {"  -7x", -7},
        {"+15", 15},  {"12.9", 12},       {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}, {"-1", -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseInt(std::string_view(c.text)), c.value) << c.text;
        const std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(ParseInt(std::wstring_view(wide)), c.value) << c.text;
    }
}

TEST(StringUtil, ParseDoubleIgnoresLocale)
{
    // A decimal-comma locale must not change how "0.8" reads.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {{"0.8", 0.8}, {"1", 1.0}, {"-0.25x", -0.25}, {"", 0.0}, {"abc", 0.0}, {" 3e2", 300.0},
                          {"1e-400", 0.0}};
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ(ParseDouble(std::string_view(c.text)), c.value) << c.text;
    }
    EXPECT_TRUE(std::isinf(ParseDouble(std::string_view("1e400"))));
    std::setlocale(LC_ALL, "C");
}

TEST(StringUtil, ParseFiniteFloatRefusesWhatNoFloatHolds)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float value; // what the output holds afterwards; it starts at 7
    };
    const Case cases[] = {{"2.5", true, 2.5f}, {"-1e3x", true, -1000.0f}, {"", true, 0.0f}, {"abc", true, 0.0f},
                          {"3e38", true, 3e38f}, {"1e39", false, 7.0f}, {"-1e300", false, 7.0f},
                          {"inf", false, 7.0f}, {"nan", false, 7.0f}, {"1e400", false, 7.0f}};
    for (const Case& c : cases)
    {
        float value = 7.0f;
        EXPECT_EQ(ParseFiniteFloat(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(StringUtil, Utf16LengthCountsWhatTheEncodingWrites)
{
    const std::wstring texts[] = {L"", L"abc", std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"x",
                                  std::wstring(1, static_cast<wchar_t>(0xFFFF)),
                                  std::wstring(1, static_cast<wchar_t>(0x110000)),
                                  std::wstring(1, static_cast<wchar_t>(0xD800))};
    for (const std::wstring& text : texts)
    {
        EXPECT_EQ(Utf16Length(text), WideToUtf16(text).size()) << text.size();
    }
    EXPECT_EQ(Utf16Length(std::wstring(1, static_cast<wchar_t>(0x1F600))), 2u);
}
