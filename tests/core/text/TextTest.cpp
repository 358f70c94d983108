/*
 * Tests for the text tables behind ExpandText and Text_Lookup: each fixture test writes
 * text/en/_default.txt by relative path beside a ScopedTempDir, initialises g_Text for "en" and
 * shuts it down in TearDown so the next test starts fresh. The cases pin down "$KEY" expansion and
 * its escapes, how a level table overrides the defaults and on removal restores them, the
 * line-pair file format, refusal of missing, path-escaping, non-file and oversized sets with a log
 * line, language switching, and that a table parsed from memory matches one loaded from its file.
 */
#include "core/text/Text.h"

#include "core/app/Log.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

namespace
{
// A scratch game folder with a "_default" set and g_Text for "en".
class TextFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // EMPTYDEF has an empty default text, and HINT has a default text that level1 later
        // blanks.
        WriteFileText("text/en/_default.txt", "JUMP\nJump\nQUIT\nQuit game\nEMPTYDEF\n\nHINT\nDefault hint\n");
        CText::Init("en");
    }

    void TearDown() override { TextShutdown(); }

    ScopedTempDir m_dir;
};
} // namespace

TEST_F(TextFixture, ExpandTextExamples)
{
    struct Case
    {
        std::string input;
        std::wstring output;
    };
    // Per these cases the one space after a key is dropped ("Press Jumpnow"), "$$" gives "$", a
    // lone or trailing "$" stays, a backslash then n becomes a line feed while other backslashes
    // stay, bytes widen by value (0xE9 to U+00E9), and a key with an empty or no text shows its
    // bare name.
    const Case cases[] = {
        {"Press $JUMP now", L"Press Jumpnow"},
        {"$JUMP", L"Jump"},
        {"$$5", L"$5"},
        {"Cost: 5$", L"Cost: 5$"},
        {"$OTHER end", L"OTHERend"},
        {"a\\nb", L"a\nb"},
        {"$ x", L"x"},
        {"", L""},
        {"$", L"$"},
        {"back\\", L"back\\"},
        {"\\x", L"\\x"},
        {"a\\\\nb", L"a\\\nb"},
        {"ab$$cd\\nef $JUMP", L"ab$cd\nef Jump"},
        {"caf\xe9", L"caf\u00e9"},
        {"$EMPTYDEF", L"EMPTYDEF"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ExpandText(c.input), c.output) << c.input;
    }
}

TEST_F(TextFixture, LevelSetOverridesAndRemovalRestores)
{
    // level1 replaces JUMP and gives HINT an empty text while leaving QUIT to the defaults.
    WriteFileText("text/en/level1.txt", "JUMP\nLeap\nHINT\n\n");
    Text_AddTable(L"level1");
    EXPECT_EQ(ExpandText("$JUMP"), L"Leap");
    // An empty level text hides the default one: the key's name is shown.
    std::wstring text = L"unchanged";
    // Lookup reports the key as found even though its text is empty.
    EXPECT_TRUE(Text_Lookup("HINT", text));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(ExpandText("$HINT"), L"HINT");
    EXPECT_EQ(ExpandText("$QUIT"), L"Quit game");

    // After removal the defaults answer again for both keys level1 had replaced.
    Text_RemoveTable(L"level1");
    EXPECT_EQ(ExpandText("$JUMP"), L"Jump");
    EXPECT_EQ(ExpandText("$HINT"), L"Default hint");
    Text_RemoveTable(L"level1"); // nothing left to remove
    // Removing "_default" by name leaves the default texts in place, as the next check expects.
    Text_RemoveTable(L"_default");
    EXPECT_EQ(ExpandText("$JUMP"), L"Jump");
}

TEST_F(TextFixture, FileFormatEdges)
{
    // CR LF and LF files give the same table; a trailing key gets an empty text; a later pair wins.
    WriteFileText("text/en/crlf.txt", "A\r\nAlpha\r\nB\r\nBeta\r\nA\r\nAgain\r\nLAST");
    Text_AddTable(L"crlf");
    struct Case
    {
        const char* key;
        bool found;
        std::wstring text;
    };
    // "A\r" is not found, which shows the CR was stripped from keys as well as from texts.
    const Case cases[] = {{"A", true, L"Again"}, {"B", true, L"Beta"}, {"LAST", true, L""}, {"A\r", false, L""}};
    for (const auto& c : cases)
    {
        std::wstring text;
        EXPECT_EQ(Text_Lookup(c.key, text), c.found) << c.key;
        if (c.found)
        {
            EXPECT_EQ(text, c.text) << c.key;
        }
    }
}

TEST_F(TextFixture, LongLinesDoNotShiftPairs)
{
    // A 5000-character text line must stay one line; if it were split, AFTER would be paired with
    // the wrong text.
    const std::string longText(5000, 'x');
    WriteFileText("text/en/long.txt", "LONG\n" + longText + "\nAFTER\nStill paired\n");
    Text_AddTable(L"long");
    std::wstring text;
    ASSERT_TRUE(Text_Lookup("LONG", text));
    EXPECT_EQ(text.size(), 5000u);
    ASSERT_TRUE(Text_Lookup("AFTER", text));
    EXPECT_EQ(text, L"Still paired");
}

TEST_F(TextFixture, MissingAndUnsafeSetsStayEmpty)
{
    // "../../secret" taken from text/en would reach this file; JUMP still reading "Jump" shows
    // neither it nor the absolute path loaded anything.
    WriteFileText("secret.txt", "JUMP\nStolen\n");
    Text_AddTable(L"missing");
    Text_AddTable(L"../../secret");
    Text_AddTable(L"/etc/passwd");
    EXPECT_EQ(ExpandText("$JUMP"), L"Jump");
    EXPECT_EQ(ExpandText("$NOPE"), L"NOPE");
}

TEST_F(TextFixture, SetLanguageReloadsAndReportsFailure)
{
    WriteFileText("text/de/_default.txt", "JUMP\nSpringen\n");
    EXPECT_TRUE(Text_SetLanguage("de"));
    EXPECT_EQ(ExpandText("$JUMP"), L"Springen");
    // A language without files fails but is still recorded, as the next check shows.
    EXPECT_FALSE(Text_SetLanguage("fr"));
    EXPECT_EQ(g_Text->GetLanguage(), "fr");
    // With an empty language no default set loads, so keys show their bare names.
    EXPECT_TRUE(Text_SetLanguage(""));
    EXPECT_EQ(ExpandText("$JUMP"), L"JUMP");
}

// Not a fixture test: it copies the real data file, so it calls TextShutdown itself.
TEST(CText, DefaultSetCoversActionCaptions)
{
    ScopedTempDir dir;
    std::filesystem::create_directories("text/en");
    std::filesystem::copy_file(testing_support::DataDir() / "text/en/_default.txt", "text/en/_default.txt");
    CText::Init("en");
    const char* keys[] = {"ACT_MOVE_LF",   "ACT_MOVE_RT",    "ACT_MOVE_UP",    "ACT_MOVE_DN",    "ACT_CROUCH",
                          "ACT_JUMP",      "ACT_SHOOT_DODGE", "ACT_INTERACT",  "ACT_ATTACK1",    "ACT_ATTACK2",
                          "ACT_HOLSTER",   "ACT_WP_NEXT",    "ACT_WP_PREV",    "ACT_WP_PREVSEL", "ACT_RELOAD",
                          "ACT_CHOOSE_WP1", "ACT_CHOOSE_WP2", "ACT_CHOOSE_WP3", "ACT_CHOOSE_WP4", "ACT_CHOOSE_WP5"};
    for (const char* key : keys)
    {
        std::wstring text;
        EXPECT_TRUE(Text_Lookup(key, text) && !text.empty()) << key;
    }
    TextShutdown();
}

// A set parsed from memory is the set its file loads, and attached it takes part in lookups as a
// set added by name does.
TEST_F(TextFixture, SetContentInMemoryIsTheFileContent)
{
    // Covers CR LF lines, empty lines in the text position, high bytes with a 3000-byte key, an
    // empty file and a lone line feed.
    const std::string contents[] = {
        "A\r\nAlpha\r\nB\r\nBeta\r\nA\r\nAgain\r\nLAST",
        "A\nx\n\n\nB",
        std::string("A\n\xe9t\xe9\n\n") + std::string(3000, 'k') + "\nlong key\n",
        "",
        "\n",
    };
    const std::string keys[] = {"A", "B", "LAST", "", "A\r", std::string(3000, 'k')};
    for (const std::string& content : contents)
    {
        SCOPED_TRACE(content.substr(0, 20));
        WriteFileText("text/en/set.txt", content);
        const CTextTable fromFile(L"set", "en");
        const CTextTable fromMemory(L"set", "en", content);
        for (const std::string& key : keys)
        {
            // Both outputs start as "none", so on a miss an untouched output must match too.
            std::wstring fileText = L"none";
            std::wstring memoryText = L"none";
            EXPECT_EQ(fromFile.Lookup(key, fileText), fromMemory.Lookup(key, memoryText)) << key.substr(0, 10);
            EXPECT_EQ(fileText, memoryText) << key.substr(0, 10);
        }
    }
    // AttachTable takes the table by unique_ptr; QUIT still resolving shows the defaults take part
    // alongside it.
    g_Text->AttachTable(std::make_unique<CTextTable>(L"level1", "en", "JUMP\nLeap\n"));
    EXPECT_EQ(ExpandText("$JUMP $QUIT"), L"LeapQuit game");
    Text_RemoveTable(L"level1");
    EXPECT_EQ(ExpandText("$JUMP"), L"Jump");
}

// A set file that is no file (a device without end, a pipe no one writes, a folder) or one past the
// cap is refused at once and said in the log: the set stays empty and its texts show as their keys.
TEST_F(TextFixture, ASetThatIsNoFileOrTooLargeIsRefusedAndLogged)
{
    // One oversize payload over kTextFileMaxBytes; its exact size appears in the expected log
    // line.
    const std::string oversize = "JUMP\nHuge\n" + std::string(kTextFileMaxBytes, 'x') + "\n";

    struct SCase
    {
        std::string name;
        std::function<void()> make;
        std::wstring why;
    };

    std::vector<SCase> cases;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        cases.push_back(
            {c.name, [&c] { c.make("text/en/level.txt"); }, std::wstring(L"is ") + c.typeName + L", not a text set"});
    }
    cases.push_back({"past the cap", [&oversize] { WriteFileText("text/en/level.txt", oversize); },
                     L"is " + std::to_wstring(oversize.size()) + L" bytes, more than the " +
                         std::to_wstring(kTextFileMaxBytes) + L" of a text set"});
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        // Opening the log just around the add makes the refusal the only line in last_run.log.
        LogOpen();
        {
            // A pipe nobody writes could block a read; the guard, named for the case, bounds that
            // wait.
            testing_support::ScopedHangGuard guard("the text set of " + c.name, 10);
            Text_AddTable(L"level");
        }
        LogClose();
        EXPECT_EQ(ExpandText("$JUMP"), L"Jump");
        EXPECT_EQ(testing_support::ReadFileText("last_run.log"),
                  "TEXT: text/en/level.txt " + WideToNarrow(c.why) +
                      ": it is not read, and its texts show as their keys\n");
        // Removing the table and whatever the case made at the path, file or folder, lets the next
        // case start clean.
        Text_RemoveTable(L"level");
        std::filesystem::remove_all("text/en/level.txt");
    }
}
