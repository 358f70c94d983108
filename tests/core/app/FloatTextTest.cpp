/*
 * Checks both float formatters against fixed tables. FloatToString gives the full six-decimal "%f"
 * text, while FloatToTrimmedString and its wide form drop trailing zeros and a bare point. Both
 * tables run once in the current locale and again under a German locale whose decimal separator is
 * a comma. The second run shows the point stays '.'.
 */
#include "core/app/FloatText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
struct Case
{
    float value;
    const char* expected;
};

// The largest values show that the text is not cut to a fixed buffer length.
const Case kCases[] = {
    {1.0f, "1"},
    {0.9f, "0.9"},
    {640.0f, "640"},
    {1.25f, "1.25"},
    {1.5f, "1.5"},
    {2.0f, "2"},
    {0.05f, "0.05"},
    {0.8f, "0.8"},
    {-0.25f, "-0.25"},
    {0.0f, "0"},
    {1e-7f, "0"},          // six zero decimals
    {-1e-7f, "-0"},        // as "%f" prints it
    {100.5f, "100.5"},
    {0.1f, "0.1"},         // 0.100000001 rounds to six decimals
    {1e30f, "1000000015047466219876688855040"}, // longer than any fixed 32-character buffer
    {-3.4028235e38f, "-340282346638528859811704183484516925440"},
};

// Untrimmed "%f" text, as effect parameters carry it.
const Case kFullCases[] = {
    {8.0f, "8.000000"}, {0.0f, "0.000000"}, {-50.0f, "-50.000000"}, {0.1f, "0.100000"}, {1e-7f, "0.000000"},
    {-1e-7f, "-0.000000"}, {1e30f, "1000000015047466219876688855040.000000"},
};

void ExpectTable()
{
    for (const auto& c : kFullCases)
    {
        EXPECT_EQ(FloatToString(c.value), c.expected) << c.value;
    }
    for (const auto& c : kCases)
    {
        EXPECT_EQ(FloatToTrimmedString(c.value), c.expected) << c.value;
        const std::string narrow = c.expected;
        // The wide text is the narrow expected text widened byte by byte, which holds because it
        // is all ASCII.
        EXPECT_EQ(FloatToTrimmedWString(c.value), std::wstring(narrow.begin(), narrow.end())) << c.value;
    }
}
} // namespace

TEST(FloatText, TrimsTheFraction)
{
    ExpectTable();
}

TEST(FloatText, DecimalPointWhateverTheLocale)
{
    // The old locale name is copied because the next setlocale call may overwrite the returned
    // text, and it is restored at the end.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"))
        << "no decimal-comma locale (de_DE.UTF-8) installed: install the package locales-all";
    ExpectTable();
    std::setlocale(LC_ALL, previous.c_str());
}
