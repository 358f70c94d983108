#include "platform/Ini.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

namespace
{
std::wstring Read(std::wstring_view section, std::wstring_view key, std::wstring_view def = L"dflt",
                  size_t chars = 128)
{
    return plat::IniReadString("test.ini", section, key, def, chars);
}
} // namespace

TEST(Ini, ReadsWithProfileRules)
{
    ScopedTempDir dir;
    WriteFileText("test.ini", "; comment\r\n"
                              "top=not in a section\r\n"
                              "[Renderer]\r\n"
                              "  Width = 800  \r\n"
                              "Quoted=\"  spaced  \"\r\n"
                              "Single='x'\r\n"
                              "Half=\"open\r\n"
                              "Eq=a=b\r\n"
                              "NoValue\r\n"
                              "Empty=\r\n"
                              "[ Sound ]\n"
                              "MasterVolume=0.5\n"
                              "[renderer]\n"
                              "Height=999\n");
    struct Case
    {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Renderer", L"Width", L"800"},          // trimmed, CR LF read
        {L"RENDERER", L"width", L"800"},          // names match case-insensitively
        {L"Renderer", L"Quoted", L"  spaced  "},  // one pair of quotes stripped
        {L"Renderer", L"Single", L"x"},
        {L"Renderer", L"Half", L"\"open"},        // unmatched quote kept
        {L"Renderer", L"Eq", L"a=b"},             // split at the first '='
        {L"Renderer", L"NoValue", L"dflt"},       // a line without '=' is no key
        {L"Renderer", L"Empty", L""},             // present but empty is not missing
        {L"Renderer", L"top", L"dflt"},           // keys before any section belong to none
        {L"Sound", L"MasterVolume", L"0.5"},      // blanks around the section name
        {L"Renderer", L"Height", L"dflt"},        // only the first section of a name counts
        {L"Missing", L"Width", L"dflt"},
        {L"Renderer", L"Missing", L"dflt"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << L"/" << c.key;
    }
    // A missing file gives the default too.
    EXPECT_EQ(plat::IniReadString("none.ini", L"Renderer", L"Width", L"640", 128), L"640");
}

// Many editors head a UTF-8 file with a byte-order mark: the first section is still found, a write
// changes it in place rather than adding a second one, and the mark stays at the head.
TEST(Ini, ByteOrderMarkAtTheHeadIsReadPastAndKept)
{
    ScopedTempDir dir;
    WriteFileText("test.ini", "\xEF\xBB\xBF[Renderer]\r\nWidth=800\r\nFullscreen=0\r\n[Sound]\r\nMasterVolume=0.5\r\n");
    EXPECT_EQ(Read(L"Renderer", L"Width"), L"800");
    EXPECT_EQ(Read(L"Renderer", L"Fullscreen"), L"0");
    EXPECT_EQ(Read(L"Sound", L"MasterVolume"), L"0.5");
    ASSERT_TRUE(plat::IniWriteString("test.ini", L"Renderer", L"Width", L"1024"));
    EXPECT_EQ(ReadFileText("test.ini"),
              "\xEF\xBB\xBF[Renderer]\nWidth=1024\nFullscreen=0\n[Sound]\nMasterVolume=0.5\n");
    // Only a mark at the very head is one: elsewhere the bytes are text.
    const plat::CIniText inside("[S]\n\xEF\xBB\xBFk=1\n");
    EXPECT_EQ(inside.Read(L"S", L"k", L"dflt", 128), L"dflt");
    EXPECT_EQ(plat::CIniText("[S]\nk=1\n").ToBytes(), "[S]\nk=1\n");
}

TEST(Ini, ReadsAreCutToTheBuffer)
{
    ScopedTempDir dir;
    const std::wstring forty(40, L'x');
    WriteFileText("test.ini", "[S]\nk=" + std::string(40, 'x') + "\n");
    EXPECT_EQ(Read(L"S", L"k", L"", 32), forty.substr(0, 31));
    EXPECT_EQ(Read(L"S", L"k", L"", 0), L"");
    // The default is cut the same way.
    EXPECT_EQ(Read(L"S", L"none", forty, 32), forty.substr(0, 31));
}

TEST(Ini, WritesKeepEveryOtherLine)
{
    ScopedTempDir dir;
    WriteFileText("test.ini", "; settings\r\n"
                              "[Renderer]\r\n"
                              "WIDTH=800\r\n"
                              "; keep me\r\n"
                              "Height=600\r\n"
                              "\r\n"
                              "[Sound]\r\n"
                              "MasterVolume=1\r\n");
    ASSERT_TRUE(plat::IniWriteString("test.ini", L"renderer", L"Width", L"1024")); // replaced in place
    ASSERT_TRUE(plat::IniWriteString("test.ini", L"Renderer", L"VSync", L"0"));    // end of its section
    ASSERT_TRUE(plat::IniWriteString("test.ini", L"Controls", L"MouseSpeed", L"2")); // new section
    EXPECT_EQ(ReadFileText("test.ini"), "; settings\n"
                                        "[Renderer]\n"
                                        "WIDTH=1024\n"
                                        "; keep me\n"
                                        "Height=600\n"
                                        "VSync=0\n"
                                        "\n"
                                        "[Sound]\n"
                                        "MasterVolume=1\n"
                                        "[Controls]\n"
                                        "MouseSpeed=2\n");
    EXPECT_FALSE(std::filesystem::exists("test.ini.tmp"));
}

TEST(Ini, WriteCreatesTheFileAndRoundTripsUnicode)
{
    ScopedTempDir dir;
    ASSERT_TRUE(plat::IniWriteString("new.ini", L"S", L"name", L"caf\u00e9 \U0001F600"));
    EXPECT_EQ(ReadFileText("new.ini"), "[S]\nname=caf\xc3\xa9 \xf0\x9f\x98\x80\n");
    EXPECT_EQ(plat::IniReadString("new.ini", L"s", L"NAME", L"", 128), L"caf\u00e9 \U0001F600");
}

TEST(Ini, RefusesWritesThatWouldBreakLines)
{
    ScopedTempDir dir;
    WriteFileText("test.ini", "[S]\nk=1\n");
    EXPECT_FALSE(plat::IniWriteString("test.ini", L"S", L"k", L"2\n[Evil]\nx=1"));
    EXPECT_FALSE(plat::IniWriteString("test.ini", L"S", L"a=b", L"1"));
    EXPECT_FALSE(plat::IniWriteString("test.ini", L"S]x", L"k", L"1"));
    EXPECT_FALSE(plat::IniWriteString("test.ini", L"", L"k", L"1"));
    EXPECT_EQ(ReadFileText("test.ini"), "[S]\nk=1\n");
}

TEST(Ini, FailedWriteLeavesTheOldFile)
{
    ScopedTempDir dir;
    WriteFileText("test.ini", "[S]\nk=1\n");
    // The temporary file's name is taken by a folder: the write fails before touching the file.
    std::filesystem::create_directory("test.ini.tmp");
    EXPECT_FALSE(plat::IniWriteString("test.ini", L"S", L"k", L"2"));
    EXPECT_EQ(ReadFileText("test.ini"), "[S]\nk=1\n");
}

// A settings file that is no file (a device without end, a pipe no one writes, a folder) or one over
// the cap reads as defaults at once, and a write leaves it as it is.
TEST(Ini, WhatIsNoSettingsFileReadsAsDefaultsAndIsNotWritten)
{
    ScopedTempDir dir;
    std::string oversize = "[S]\nk=1\n";
    oversize += std::string(plat::kIniMaxBytes, ';');

    struct SCase
    {
        std::string name;
        std::function<void()> make;
    };

    std::vector<SCase> cases;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        cases.push_back({c.name, [&c] { c.make("test.ini"); }});
    }
    cases.push_back({"over the cap", [&oversize] { WriteFileText("test.ini", oversize); }});
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        const std::filesystem::file_type before = std::filesystem::symlink_status("test.ini").type();
        {
            testing_support::ScopedHangGuard guard("the settings of " + c.name, 10);
            EXPECT_EQ(Read(L"S", L"k"), L"dflt");
            EXPECT_FALSE(plat::IniWriteString("test.ini", L"S", L"k", L"2"));
        }
        EXPECT_EQ(std::filesystem::symlink_status("test.ini").type(), before);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("test.ini.tmp")));
        std::filesystem::remove_all("test.ini");
    }
}

TEST(Ini, GarbageFileReadsAsDefaults)
{
    ScopedTempDir dir;
    std::string junk("\xff\xfe[\x00\x01\n=\n[]\n[S\nk\n==\n", 19);
    junk += std::string(5000, '=');
    WriteFileText("test.ini", junk);
    EXPECT_EQ(Read(L"S", L"k"), L"dflt");
    EXPECT_TRUE(plat::IniWriteString("test.ini", L"T", L"k", L"v"));
    EXPECT_EQ(Read(L"T", L"k"), L"v");
}

// The text in memory is what the file functions run on: every read answers the same, and a series of
// writes leaves in memory exactly the bytes the file receives.
TEST(Ini, TextInMemoryAgreesWithTheFile)
{
    ScopedTempDir dir;
    const std::string bytes = "; comment\r\n"
                              "top=x\r\n"
                              "[Renderer]\r\n"
                              "  Width = 800  \r\n"
                              "Quoted=\"a b\"\r\n"
                              "\r\n"
                              "[ sound ]\n"
                              "MasterVolume=0.5\n"
                              "[Renderer]\n"
                              "Height=999\n"
                              "caf\xc3\xa9=\xff";
    WriteFileText("test.ini", bytes);
    plat::CIniText text(bytes);
    const std::pair<const wchar_t*, const wchar_t*> reads[] = {
        {L"Renderer", L"Width"}, {L"renderer", L"QUOTED"}, {L"Sound", L"MasterVolume"}, {L"Renderer", L"Height"},
        {L"Renderer", L"top"},   {L"Sound", L"caf\u00e9"}, {L"None", L"Width"},
    };
    for (const auto& [section, key] : reads)
    {
        for (const size_t chars : {size_t{0}, size_t{3}, size_t{128}})
        {
            EXPECT_EQ(text.Read(section, key, L"dflt", chars), Read(section, key, L"dflt", chars))
                << section << L"/" << key << L" " << chars;
        }
    }

    struct Write
    {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        bool accepted;
    };

    const Write writes[] = {
        {L"RENDERER", L"width", L"1024", true},   // replaced in place, spelling kept
        {L"Sound", L"Voice", L"1", true},         // appended to its section
        {L"Controls", L"$ACT_JUMP", L"57", true}, // a new section
        {L"Renderer", L"[odd", L"1", true},       // read back, this line opens a section "odd=1"
        {L"Renderer", L"Depth", L"32", true},     // so the first "[Renderer]" ends before it
        {L"Renderer", L"bad=key", L"1", false},   {L"Renderer", L"Width", L"1\n[x]", false},
    };
    for (const Write& w : writes)
    {
        EXPECT_EQ(text.Write(w.section, w.key, w.value), w.accepted) << w.key;
        EXPECT_EQ(plat::IniWriteString("test.ini", w.section, w.key, w.value), w.accepted) << w.key;
        EXPECT_EQ(text.ToBytes(), ReadFileText("test.ini")) << w.key;
    }
    EXPECT_EQ(plat::CIniText(text.ToBytes()).Read(L"Controls", L"$act_jump", L"", 128), L"57");
    for (const auto& [section, key] : reads)
    {
        EXPECT_EQ(text.Read(section, key, L"dflt", 128), Read(section, key, L"dflt", 128)) << section << L"/" << key;
    }
    EXPECT_EQ(text.Read(L"Renderer", L"Depth", L"", 128), L"32");
}

// Every read answers from the file as it is at that moment: an edit that keeps the size, a second
// file read in between, a file removed and one written back with an earlier text.
TEST(Ini, ReadsFollowTheFileAsItIsNow)
{
    ScopedTempDir dir;
    struct Step
    {
        const char* file;
        const char* text; // written first; null leaves the file as it is, "-" removes it
        const wchar_t* value;
    };
    const Step steps[] = {
        {"test.ini", "[S]\nk=1\n", L"1"}, {"test.ini", nullptr, L"1"}, {"test.ini", "[S]\nk=2\n", L"2"},
        {"other.ini", "[S]\nk=3\n", L"3"}, {"test.ini", nullptr, L"2"}, {"test.ini", "-", L"dflt"},
        {"test.ini", "[S]\nk=1\n", L"1"},  {"other.ini", nullptr, L"3"}, {"other.ini", "[S]\nk=1\n", L"1"},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        if (step.text && std::string_view(step.text) == "-")
        {
            std::filesystem::remove(step.file);
        }
        else if (step.text)
        {
            WriteFileText(step.file, step.text);
        }
        EXPECT_EQ(plat::IniReadString(step.file, L"S", L"k", L"dflt", 128), step.value) << "step " << index;
        ++index;
    }
}

// Which line a read finds and where a write puts a key, through duplicates, letter case, blanks and
// names that differ only where a capital and its small letter would (bit 5 of '@' and '`'), checked
// after every write against the expected values and against the same text parsed anew.
TEST(Ini, LookupsFollowDuplicatesCaseAndEveryWrite)
{
    plat::CIniText text("k=before any section\n"
                        "[A]\n"
                        "k=1\n"
                        "K=2\n"
                        " k = 3\n"
                        "[a]\n"
                        "k=4\n"
                        "j=5\n"
                        "[ B ]\n"
                        "\n"
                        "x=6\n"
                        "\n"
                        "; note\n"
                        "\n"
                        "[s`]\n"
                        "k`=a\n"
                        "k@=b\n"
                        "[s@]\n"
                        "k@=c\n"
                        "k`=d\n"
                        "[]\n"
                        "=empty key\n");
    struct Probe
    {
        const wchar_t* section;
        const wchar_t* key;
    };
    const Probe probes[] = {
        {L"A", L"k"},   {L"a", L"K"},   {L"A", L"j"},  {L"B", L"x"},   {L"b", L"y"},   {L"B", L"w"},
        {L"s@", L"k@"}, {L"s@", L"k`"}, {L"s`", L"k@"}, {L"s`", L"k`"}, {L"s@", L"k["}, {L"S@", L"K{"},
        {L"", L""},     {L"A", L" k"},  {L" A", L"k"}, {L"C", L"k"},   {L"c", L"m"},   {L"z=13", L"q"},
    };
    struct Step
    {
        Probe write;
        const wchar_t* value;
        // The values the probes read afterwards, in order; "-" for the default.
        std::array<const wchar_t*, std::size(probes)> reads;
    };
    const Step steps[] = {
        {{L"A", L"-"}, nullptr, {L"1", L"1", L"-", L"6", L"-", L"-", L"c", L"d", L"b", L"a", L"-", L"-", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        // Into the first "[A]", after its last key; the later "[a]" keeps its own "j".
        {{L"a", L"J"}, L"8", {L"1", L"1", L"8", L"6", L"-", L"-", L"c", L"d", L"b", L"a", L"-", L"-", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        // The first of the duplicate keys changes.
        {{L"A", L"K"}, L"9", {L"9", L"9", L"8", L"6", L"-", L"-", L"c", L"d", L"b", L"a", L"-", L"-", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        // After the comment, before the blank line.
        {{L"B", L"y"}, L"10", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"d", L"b", L"a", L"-", L"-", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        {{L"s@", L"k`"}, L"e", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"e", L"b", L"a", L"-", L"-", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        {{L"s@", L"k["}, L"f", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"e", L"b", L"a", L"f", L"-", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        {{L"S@", L"K{"}, L"g", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"-", L"-", L"-"}},
        // A new section at the end, then a second key in it.
        {{L"C", L"k"}, L"11", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"11", L"-", L"-"}},
        {{L"c", L"m"}, L"12", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"11", L"12", L"-"}},
        // This line opens a section "z=13" inside "[ B ]", which then ends before it.
        {{L"B", L"[z"}, L"13", {L"9", L"9", L"8", L"6", L"10", L"-", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"11", L"12", L"-"}},
        {{L"B", L"w"}, L"14", {L"9", L"9", L"8", L"6", L"10", L"14", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"11", L"12", L"-"}},
        {{L"z=13", L"q"}, L"15", {L"9", L"9", L"8", L"6", L"10", L"14", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"11", L"12", L"15"}},
        {{L"C", L"k"}, L"16", {L"9", L"9", L"8", L"6", L"10", L"14", L"c", L"e", L"b", L"a", L"f", L"g", L"empty key", L"-", L"-", L"16", L"12", L"15"}},
    };
    for (size_t step = 0; step < std::size(steps); ++step)
    {
        const Step& s = steps[step];
        if (s.value)
        {
            ASSERT_TRUE(text.Write(s.write.section, s.write.key, s.value)) << "step " << step;
        }
        const plat::CIniText reparsed(text.ToBytes());
        for (size_t p = 0; p < std::size(probes); ++p)
        {
            const std::wstring expected = std::wstring_view(s.reads[p]) == L"-" ? L"dflt" : s.reads[p];
            EXPECT_EQ(text.Read(probes[p].section, probes[p].key, L"dflt", 128), expected)
                << "step " << step << ": " << probes[p].section << L"/" << probes[p].key;
            EXPECT_EQ(reparsed.Read(probes[p].section, probes[p].key, L"dflt", 128), expected)
                << "step " << step << " parsed anew: " << probes[p].section << L"/" << probes[p].key;
        }
    }
    EXPECT_EQ(text.ToBytes(), "k=before any section\n"
                              "[A]\n"
                              "k=9\n"
                              "K=2\n"
                              " k = 3\n"
                              "J=8\n"
                              "[a]\n"
                              "k=4\n"
                              "j=5\n"
                              "[ B ]\n"
                              "\n"
                              "x=6\n"
                              "\n"
                              "; note\n"
                              "y=10\n"
                              "w=14\n"
                              "[z=13\n"
                              "q=15\n"
                              "\n"
                              "[s`]\n"
                              "k`=a\n"
                              "k@=b\n"
                              "[s@]\n"
                              "k@=c\n"
                              "k`=e\n"
                              "k[=f\n"
                              "K{=g\n"
                              "[]\n"
                              "=empty key\n"
                              "[C]\n"
                              "k=16\n"
                              "m=12\n");
}

// A written value reads back from the text in memory exactly as from its bytes parsed anew: trimmed,
// one pair of matching quotes removed, whether the key was replaced, added to a section or added with
// a new section.
TEST(Ini, WrittenValuesReadBackAsParsed)
{
    const wchar_t* const values[] = {
        L"800", L"  800  ", L"\"a b\"", L" 'x' ", L"\"open", L"'", L"\"\"", L"a=b", L"", L"   ", L"\t\"q\"\t", L"\u00e9 \u00e9",
    };
    const std::pair<const wchar_t*, const wchar_t*> keys[] = {
        {L"Renderer", L"Width"}, // replaced in place
        {L"Renderer", L"Added"}, // added to its section
        {L"Fresh", L"Key"},      // added with a new section
    };
    for (const wchar_t* value : values)
    {
        for (const auto& [section, key] : keys)
        {
            plat::CIniText text("[Renderer]\nWidth = \"640\" \n\n[Sound]\nVolume=1\n");
            ASSERT_TRUE(text.Write(section, key, value));
            const plat::CIniText parsed(text.ToBytes());
            for (const size_t chars : {size_t{0}, size_t{2}, size_t{128}})
            {
                const std::wstring expected = parsed.Read(section, key, L"dflt", chars);
                EXPECT_EQ(text.Read(section, key, L"dflt", chars), expected) << value << L" " << key;
                EXPECT_EQ(text.ReadView(section, key, L"dflt", chars), expected) << value << L" " << key;
            }
            EXPECT_EQ(text.Read(L"Sound", L"Volume", L"", 128), L"1");
        }
    }
    // Parsed values: the view lies in the line, quotes and blanks off.
    const plat::CIniText parsed("[S]\na = ' q ' \nb=\"\nc= x = y \n");
    EXPECT_EQ(parsed.ReadView(L"S", L"a", L"", 128), L" q ");
    EXPECT_EQ(parsed.ReadView(L"S", L"b", L"", 128), L"\"");
    EXPECT_EQ(parsed.ReadView(L"S", L"c", L"", 128), L"x = y");
    EXPECT_EQ(parsed.ReadView(L"S", L"d", L"dflt", 3), L"df");
}

TEST(Ini, WritesTakeViewsOfTheirOwnTextAndManyRewrites)
{
    // A value (or a name) read from the text itself is written back as it reads, whether the write
    // replaces a value, adds a key or adds a section; long values make the text grow meanwhile.
    const std::wstring longValue(300, L'v');
    const std::string source = "[A]\nlong=" + std::string(300, 'v') + "\nname=Sec\nkey=K\n[B]\nb=1\n";
    const std::pair<const wchar_t*, const wchar_t*> targets[] = {{L"A", L"long"}, {L"B", L"new"}, {L"C", L"x"}};
    for (const auto& [section, key] : targets)
    {
        plat::CIniText text(source);
        ASSERT_TRUE(text.Write(section, key, text.ReadView(L"A", L"long", L"", 1024)));
        EXPECT_EQ(text.Read(section, key, L"", 1024), longValue) << section;
        ASSERT_TRUE(text.Write(text.ReadView(L"A", L"name", L"", 64), text.ReadView(L"A", L"key", L"", 64),
                               text.ReadView(L"A", L"long", L"", 1024)));
        EXPECT_EQ(text.Read(L"Sec", L"K", L"", 1024), longValue) << section;
        EXPECT_EQ(text.Read(L"B", L"b", L"", 64), L"1");
        const plat::CIniText parsed(text.ToBytes());
        EXPECT_EQ(parsed.Read(section, key, L"", 1024), longValue) << section;
        EXPECT_EQ(parsed.Read(L"Sec", L"K", L"", 1024), longValue) << section;
    }
    // Names and values read from the text, written to one new section after another while the text
    // grows.
    plat::CIniText grown("[A]\nkey=K\nvalue=v\n");
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(grown.Write(L"S" + std::to_wstring(i), grown.ReadView(L"A", L"key", L"", 64),
                                grown.ReadView(L"A", L"value", L"", 64)));
    }
    const plat::CIniText grownParsed(grown.ToBytes());
    for (int i = 0; i < 1000; i += 111)
    {
        EXPECT_EQ(grownParsed.Read(L"S" + std::to_wstring(i), L"K", L"", 64), L"v") << i;
    }
    // Many rewrites of values (far more text replaced than kept) leave every line as last written.
    plat::CIniText text("; settings\n[S]\na=0\nb = 'q'\n\n[T]\nc=0\n");
    for (int i = 0; i < 400; ++i)
    {
        const std::wstring value = std::to_wstring(i) + std::wstring(static_cast<size_t>(i % 37), L'x');
        ASSERT_TRUE(text.Write(i % 2 == 0 ? L"S" : L"T", i % 2 == 0 ? L"a" : L"c", value));
        ASSERT_EQ(text.Read(i % 2 == 0 ? L"S" : L"T", i % 2 == 0 ? L"a" : L"c", L"", 128), value);
        if (i % 50 == 0)
        {
            ASSERT_TRUE(text.Write(L"U", L"k" + std::to_wstring(i), value));
        }
    }
    const std::string expected = "; settings\n[S]\na=398" + std::string(398 % 37, 'x') + "\nb = 'q'\n\n[T]\nc=399" +
                                 std::string(399 % 37, 'x') + "\n[U]\nk0=0\nk50=50" + std::string(50 % 37, 'x') +
                                 "\nk100=100" + std::string(100 % 37, 'x') + "\nk150=150" + std::string(150 % 37, 'x') +
                                 "\nk200=200" + std::string(200 % 37, 'x') + "\nk250=250" + std::string(250 % 37, 'x') +
                                 "\nk300=300" + std::string(300 % 37, 'x') + "\nk350=350" + std::string(350 % 37, 'x') +
                                 "\n";
    EXPECT_EQ(text.ToBytes(), expected);
    EXPECT_EQ(text.Read(L"S", L"b", L"", 128), L"q");
}
