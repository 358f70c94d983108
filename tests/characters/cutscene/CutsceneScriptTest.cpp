#include "characters/cutscene/CutsceneScript.h"

#include "characters/cutscene/Cutscene.h"
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

namespace
{
// Every error box as "<icon>|<caption>|<text>", so a table can name the boxes it expects.
class CBoxCapture
{
public:
    CBoxCapture()
    {
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                const wchar_t* icon = request.icon == plat::MessageIcon::Error ? L"error" : L"none";
                boxes.push_back(std::wstring(icon) + L"|" + request.caption + L"|" + request.text);
                return plat::MessageAnswer::Ok;
            });
    }

    ~CBoxCapture() { plat::SetMessageBoxHook({}); }

    CBoxCapture(const CBoxCapture&) = delete;
    CBoxCapture& operator=(const CBoxCapture&) = delete;

    std::vector<std::wstring> boxes;
};

std::wstring Unsupported(const std::wstring& word)
{
    return L"none|Cutscene script error|opcode \"" + word + L"\" is not supported!";
}

std::wstring ErrorBox(const std::wstring& text)
{
    return L"error|Cutscene script error|" + text;
}

// The box of a line read no further than its time: the file, the line and why.
std::wstring LineBox(int line, const std::wstring& why)
{
    return ErrorBox(L"maps/t.csc line " + std::to_wstring(line) + L": " + why);
}

const wchar_t* const kNoEndTime = L"the script does not begin with its end time";
const std::wstring kNoTime = L"the line does not begin with a time";

// A scratch game folder with the log open and the disk as the only file source.
class CutsceneScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogOpen();
        m_files.AddSource(std::make_unique<CDiskFileSource>());
        g_FileSystem = &m_files;
    }

    void TearDown() override
    {
        g_FileSystem = nullptr;
        LogClose();
    }

    static std::string Log() { return ReadFileText("last_run.log"); }

    ScopedTempDir m_dir;
    CFileSystem m_files;
    CBoxCapture m_capture;
};

std::vector<std::string> Words(const std::vector<SCutsceneCommand>& commands)
{
    std::vector<std::string> words;
    for (const SCutsceneCommand& command : commands)
    {
        words.push_back(command.opcodeWord);
    }
    return words;
}
} // namespace

TEST(CutsceneScript, OpcodeTableHoldsTheTwentySevenWordsExactly)
{
    const char* const words[] = {
        "time_set_speedup", "scr_call",  "cam_move",    "p_move",      "c_move",   "p_set_anim",   "c_set_anim",
        "p_set_dir",        "c_set_dir", "p_set_god",   "c_set_god",   "c_kill",   "p_set_health", "c_set_health",
        "p_set_ff",         "c_set_ff",  "p_push_limb", "c_push_limb", "p_set_wt", "p_speak",      "c_speak",
        "p_set_fex",        "c_set_fex", "p_wp_hol",    "p_wp_unhol",  "e_wp_hol", "e_wp_unhol",
    };
    static_assert(std::size(words) == kCutsceneOpcodeCount);
    std::set<ECutsceneOpcode> opcodes;
    std::set<std::string> paths;
    for (const char* word : words)
    {
        const SCutsceneOpcodeInfo* info = LookupCutsceneOpcode(word);
        ASSERT_NE(info, nullptr) << word;
        EXPECT_STREQ(info->word, word);
        EXPECT_EQ(&GetCutsceneOpcodeInfo(info->opcode), info);
        opcodes.insert(info->opcode);
        if (info->isPath)
        {
            paths.insert(word);
        }
    }
    EXPECT_EQ(opcodes.size(), kCutsceneOpcodeCount);
    EXPECT_EQ(paths, (std::set<std::string>{"cam_move", "p_move", "c_move"}));
    for (const char* word :
         {"C_kill", "c_kill ", "p_move\r", "", "p_", "time_set_speedupx", "p_set_dog", "c_set_dix", "e_wp_unhoL",
          "time_set_speeduq", "a_set_health", "p_push_limc", "xxxxxxxxxxxxxxxxxxxxxxxx"})
    {
        EXPECT_EQ(LookupCutsceneOpcode(word), nullptr) << word;
    }
    // Every byte counts, a NUL included.
    EXPECT_EQ(LookupCutsceneOpcode(std::string_view("c_kill\0", 7)), nullptr);
    EXPECT_EQ(LookupCutsceneOpcode(std::string_view("c_k\0ll", 6)), nullptr);
    EXPECT_EQ(LookupCutsceneOpcode(std::string_view("c_killx", 6)), LookupCutsceneOpcode("c_kill"));
}

TEST(CutsceneScript, ParametersSplitAtEveryHashAndTheFirstKeyWins)
{
    EXPECT_EQ(ParseCutsceneParams("name#a#text#b c#"), (std::vector<std::string>{"name", "a", "text", "b c"}));
    EXPECT_EQ(ParseCutsceneParams("a##b#tail"), (std::vector<std::string>{"a", "", "b", "tail"}));
    EXPECT_EQ(ParseCutsceneParams(""), std::vector<std::string>{});

    struct Case
    {
        const char* params;
        const char* key;
        bool found;
        const char* value; // after the call; "untouched" when not found
    };

    const Case cases[] = {
        {"name#cs_civ#health#50#", "health", true, "50"},
        {"name#first#name#second#", "name", true, "first"}, // the first occurrence wins
        {"text#Hi#time", "time", false, "untouched"},       // a key without its value is no pair
        {"text#Hi#time#3", "time", true, "3"},              // a trailing value without '#'
        {"Name#x#", "name", false, "untouched"},            // keys are case-sensitive
        {"x#name#name#y#", "name", true, "y"},              // only even tokens are keys
        {"text##", "text", true, ""},                       // an empty value is a value
        {"", "name", false, "untouched"},
    };
    for (const Case& c : cases)
    {
        std::string value = "untouched";
        EXPECT_EQ(GetCutsceneParam(c.params, c.key, value), c.found) << c.params;
        EXPECT_EQ(value, c.value) << c.params;
    }
}

TEST_F(CutsceneScriptTest, LoadingStopsAtTheFirstUnreadableLine)
{
    const std::string longParams = "text#" + std::string(1018, 'x'); // 1023 characters

    struct Case
    {
        const char* what;
        std::string text;
        bool loaded;
        std::vector<std::string> words;
        std::vector<std::wstring> boxes;
    };

    const Case cases[] = {
        {"final line break", "3\n0 p_set_god\n1 p_wp_hol\n", true, {"p_set_god", "p_wp_hol"}, {}},
        {"no final line break", "3\n0 p_set_god\n1 p_wp_hol", true, {"p_set_god", "p_wp_hol"}, {}},
        {"blank lines and comments", "3.5\n\n/ a comment\n  \n0 p_set_god\n/ another\n\n\n", true, {"p_set_god"}, {}},
        {"end time only", "7", true, {}, {}},
        {"empty file", "", false, {}, {LineBox(1, kNoEndTime)}},
        {"comment before the end time", "/ c\n3\n", false, {}, {LineBox(1, kNoEndTime)}},
        {"end time not finite", "inf\n0 p_set_god\n", false, {}, {LineBox(1, kNoEndTime)}},
        {"end time too large for a float", "1e50\n", false, {}, {LineBox(1, kNoEndTime)}},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, {}, {LineBox(1, kNoEndTime)}},
        {"a plain text", "The guard walks\nto the door.\n", false, {}, {LineBox(1, kNoEndTime)}},
        {"start time not a number", "3\n0 p_set_god\nsoon p_wp_hol\n", false, {"p_set_god"}, {LineBox(3, kNoTime)}},
        {"start time nan", "3\nnan p_set_god\n", false, {}, {LineBox(2, kNoTime)}},
        {"two signs", "3\n+-1 p_set_god\n", false, {}, {LineBox(2, kNoTime)}},
        {"time without opcode at the end",
         "3\n0 p_set_god\n2",
         false,
         {"p_set_god"},
         {LineBox(3, L"the line has no opcode after its time")}},
        {"unknown opcode keeps what came before",
         "3\n0 p_set_god\n1 C_kill name#x#\n2 p_wp_hol\n",
         false,
         {"p_set_god"},
         {Unsupported(L"C_kill")}},
        {"over-long opcode word shown cut",
         "3\n0 " + std::string(500, 'w') + " x#1#\n",
         false,
         {},
         {Unsupported(std::wstring(kCutsceneMaxOpcodeChars, L'w'))}},
        {"parameters of 1023 characters", "3\n1 p_speak " + longParams + "\n", true, {"p_speak"}, {}},
        {"parameters of 1024 characters",
         "3\n1 p_speak " + longParams + "x\n",
         false,
         {},
         {LineBox(2, L"parameters longer than 1023 characters")}},
        {"signed and fractional times",
         "3\n+.5 p_set_god\n-1 p_wp_hol\n1e-1 p_wp_unhol\n",
         true,
         {"p_set_god", "p_wp_hol", "p_wp_unhol"},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_capture.boxes.clear();
        SCutsceneScript script;
        EXPECT_EQ(ParseCutsceneScript(c.text, script, L"maps/t.csc"), c.loaded);
        EXPECT_EQ(script.loaded, c.loaded);
        EXPECT_EQ(Words(script.commands), c.words);
        EXPECT_EQ(m_capture.boxes, c.boxes);
    }
    EXPECT_NE(Log().find("CS: maps/t.csc line 3: unknown opcode\n"), std::string::npos) << Log();
}

TEST_F(CutsceneScriptTest, CommandLinesKeepTheirFieldsAsWritten)
{
    SCutsceneScript script;
    ASSERT_TRUE(ParseCutsceneScript("10.25\r\n"
                                    "2.5   c_speak   name#cs_civ#text#Hello there\r\n"
                                    "-2\tp_wp_hol\t#x\n"
                                    "0 scr_call \r\n",
                                    script, L"s.csc"));
    EXPECT_FLOAT_EQ(script.endTime, 10.25f);
    ASSERT_EQ(script.commands.size(), 3u);
    const SCutsceneCommand& speak = script.commands[0];
    EXPECT_FLOAT_EQ(speak.time, 2.5f);
    EXPECT_EQ(speak.opcode, ECutsceneOpcode::CSpeak);
    EXPECT_EQ(speak.params, "name#cs_civ#text#Hello there"); // blanks skipped, CR dropped
    EXPECT_EQ(speak.line, 2);
    std::string text;
    ASSERT_TRUE(GetCutsceneParam(speak.params, "text", text));
    EXPECT_EQ(text, "Hello there");               // a last value without '#' matches without its CR
    EXPECT_EQ(script.commands[1].params, "\t#x"); // only blanks are skipped before the parameters
    EXPECT_FLOAT_EQ(script.commands[1].time, kCutsceneTimeAtEnd);
    EXPECT_EQ(script.commands[2].params, "");
}

// Line numbers name the line a command or an error stands on, whatever blanks, comments and line
// endings come before it; words end at any blank.
TEST_F(CutsceneScriptTest, LinesAreCountedAcrossBlanksCommentsAndLineEndings)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> words;
        std::vector<int32_t> lines;
        std::string logged; // the error's log line, or empty when the script loads
    };

    const Case cases[] = {
        {"CRLF, blank and comment lines",
         "3\r\n\r\n/ a comment\r\n \v\f\t 0 p_set_god\r\n1 p_wp_hol\n",
         {"p_set_god", "p_wp_hol"},
         {4, 5},
         ""},
        {"end time on a later line", "\n\n 3\n0 p_set_god", {"p_set_god"}, {4}, ""},
        {"words end at any blank",
         "3\n0 p_set_god\v#x\n1 p_wp_hol\f\n\n2 p_wp_unhol\t",
         {"p_set_god", "p_wp_hol", "p_wp_unhol"},
         {2, 3, 5},
         ""},
        {"a word at the very end", "3\n/ c\n\n0 p_wp_hol", {"p_wp_hol"}, {4}, ""},
        {"comment lines hold no commands", "3\n/ 0 p_set_god\n/\n0 p_wp_hol\n/ last", {"p_wp_hol"}, {4}, ""},
        {"unknown opcode after blanks",
         "3\n0 p_set_god\n\n  \n/ c\r\n\t2 p_bad x#1#\n",
         {"p_set_god"},
         {2},
         "CS: maps/l.csc line 6: unknown opcode\n"},
        {"opcode word on the next line", "3\n0\n p_set_god\n", {"p_set_god"}, {2}, ""},
        {"time missing after a command",
         "3\n0 p_set_god a#b#\n\n\nx p_wp_hol\n",
         {"p_set_god"},
         {2},
         "CS: maps/l.csc line 5: the line does not begin with a time\n"},
        {"end time missing after blank lines", "\n\n\nx", {}, {}, "CS: maps/l.csc line 4: the script does not"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogClose();
        LogOpen();
        SCutsceneScript script;
        EXPECT_EQ(ParseCutsceneScript(c.text, script, L"maps/l.csc"), c.logged.empty());
        EXPECT_EQ(Words(script.commands), c.words);
        std::vector<int32_t> lines;
        for (const SCutsceneCommand& command : script.commands)
        {
            lines.push_back(command.line);
        }
        EXPECT_EQ(lines, c.lines);
        if (!c.logged.empty())
        {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        }
    }
}

TEST_F(CutsceneScriptTest, CompilingSortsCommandsIntoPathsAndRunLists)
{
    SCutsceneScript script;
    ASSERT_TRUE(ParseCutsceneScript("8\n"
                                    "-1 time_set_speedup time#2#\n"
                                    "-2 p_wp_unhol\n"
                                    "1 c_set_health health#5#\n"
                                    "-3 time_set_speedup time#2#\n"
                                    "3 c_speak name#cs_civ#text#Hi#\n"
                                    "0.5 e_wp_hol name#cs_guard#\n"
                                    "-2 p_move pos_x#100#pos_y#50#\n"
                                    "2 p_move pos_y#70#\n"
                                    "-3 p_move pos_x#inf#\n"
                                    "-1 cam_move pos_x#400#\n"
                                    "4 cam_move pos_x#10#pos_y#20#size_x#320#size_y#240#angle#90#\n"
                                    "5 cam_move angle#nan#size_x#1e99#\n"
                                    "1 c_move pos_x#200#pos_y#40#\n"
                                    "1 c_move name#cs_guard#pos_x#200#\n"
                                    "6 c_move name#cs_guard#pos_y#40#\n",
                                    script, L"s.csc"));
    CompileCutsceneScript(script, L"s.csc");
    EXPECT_TRUE(script.compiled);
    EXPECT_EQ(m_capture.boxes, (std::vector<std::wstring>{
                                   ErrorBox(L"name missing"),       // c_set_health
                                   ErrorBox(L"invalid time value"), // the -3 p_move, kept as a key
                                   ErrorBox(L"name missing"),       // c_move, once
                                   ErrorBox(L"invalid time value"), // the -3 time_set_speedup, dropped
                               }));
    EXPECT_EQ(Words(script.atStart), std::vector<std::string>{"time_set_speedup"});
    EXPECT_EQ(Words(script.atEnd), std::vector<std::string>{"p_wp_unhol"});
    EXPECT_EQ(Words(script.timed), (std::vector<std::string>{"c_set_health", "c_speak", "e_wp_hol"}));
    EXPECT_EQ(script.namedCharacters, (std::set<std::string>{"cs_civ", "cs_guard"}));

    // Player keys: pixels x 0.05; -2 at the end time; a missing coordinate keeps the previous key's.
    ASSERT_EQ(script.playerPath.size(), 3u);
    const SCutscenePathKey expected[] = {{5.0f, 2.5f, 8.0f}, {5.0f, 3.5f, 2.0f}, {5.0f, 3.5f, -3.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(script.playerPath[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(script.playerPath[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(script.playerPath[i].time, expected[i].time) << i;
    }
    ASSERT_EQ(script.characterPaths.size(), 1u);
    const auto& guard = script.characterPaths.at("cs_guard");
    ASSERT_EQ(guard.size(), 2u);
    EXPECT_FLOAT_EQ(guard[0].x, 10.0f);
    EXPECT_FLOAT_EQ(guard[0].y, 3.5f); // the previous key of the compile was the player's
    EXPECT_FLOAT_EQ(guard[1].x, 10.0f);
    EXPECT_FLOAT_EQ(guard[1].y, 2.0f);

    // Camera keys start from the default camera; "angle" is degrees with 0 pointing up the screen.
    ASSERT_EQ(script.cameraPath.size(), 3u);
    const SCamera& first = script.cameraPath[0].camera;
    EXPECT_FLOAT_EQ(script.cameraPath[0].time, 0.0f);
    EXPECT_FLOAT_EQ(first.centreX, 400.0f);
    EXPECT_FLOAT_EQ(first.centreY, 240.0f);
    EXPECT_FLOAT_EQ(first.viewWidth, 640.0f);
    EXPECT_FLOAT_EQ(first.viewHeight, 480.0f);
    EXPECT_FLOAT_EQ(first.upX, 0.0f);
    EXPECT_FLOAT_EQ(first.upY, -1.0f);
    const SCamera& turned = script.cameraPath[1].camera;
    EXPECT_FLOAT_EQ(turned.viewWidth, 320.0f);
    EXPECT_NEAR(turned.upX, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.upY, 0.0f, 1e-6f);
    const SCamera& refused = script.cameraPath[2].camera; // values that are not finite are ignored
    EXPECT_FLOAT_EQ(refused.viewWidth, 640.0f);
    EXPECT_FLOAT_EQ(refused.upY, -1.0f);
    EXPECT_NE(Log().find("CS: s.csc line 10: p_move: pos_x is not a finite number, ignored\n"), std::string::npos)
        << Log();
}

// Path keys take each key's first pair, wherever the keys stand and whatever else the line holds;
// values that are not numbers are logged in the order of the keys.
TEST_F(CutsceneScriptTest, PathKeysTakeTheFirstPairOfEachKey)
{
    struct Case
    {
        const char* params;
        SCamera camera; // the key of "cam_move <params>"
        float x;        // the key of "p_move <params>", in pixels
        float y;
    };

    const SCamera standard;
    const auto camera = [&](float centreX, float centreY, float width, float height, float upX, float upY)
    {
        SCamera c = standard;
        c.centreX = centreX;
        c.centreY = centreY;
        c.viewWidth = width;
        c.viewHeight = height;
        c.upX = upX;
        c.upY = upY;
        return c;
    };
    const Case cases[] = {
        {"angle#180#size_y#10#size_x#20#pos_y#30#pos_x#40#", camera(40, 30, 20, 10, 0, 1), 40, 30},
        {"pos_x#1#pos_x#2#angle#90#angle#0#size_x#5#size_x#6#", camera(1, 240, 5, 480, 1, 0), 1, 0},
        {"x#pos_x#pos_x#7#", camera(7, 240, 640, 480, 0, -1), 7, 0},            // a key where a value stands is none
        {"pos_y#inf#pos_y#8#", camera(320, 240, 640, 480, 0, -1), 0, 0},        // the first pair counts, refused
        {"name#a#pos_y#3#size_y#4#pos_x", camera(320, 3, 640, 4, 0, -1), 0, 3}, // a key without its value
        {"", standard, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.params);
        SCutsceneScript script;
        const std::string text = std::string("9\n1 cam_move ") + c.params + "\n1 p_move " + c.params + "\n";
        ASSERT_TRUE(ParseCutsceneScript(text, script, L"k.csc"));
        CompileCutsceneScript(script, L"k.csc");
        ASSERT_EQ(script.cameraPath.size(), 1u);
        const SCamera& got = script.cameraPath[0].camera;
        EXPECT_FLOAT_EQ(got.centreX, c.camera.centreX);
        EXPECT_FLOAT_EQ(got.centreY, c.camera.centreY);
        EXPECT_FLOAT_EQ(got.viewWidth, c.camera.viewWidth);
        EXPECT_FLOAT_EQ(got.viewHeight, c.camera.viewHeight);
        EXPECT_NEAR(got.upX, c.camera.upX, 1e-6f);
        EXPECT_NEAR(got.upY, c.camera.upY, 1e-6f);
        ASSERT_EQ(script.playerPath.size(), 1u);
        EXPECT_FLOAT_EQ(script.playerPath[0].x, c.x * 0.05f);
        EXPECT_FLOAT_EQ(script.playerPath[0].y, c.y * 0.05f);
    }

    SCutsceneScript script;
    ASSERT_TRUE(
        ParseCutsceneScript("9\n1 cam_move angle#nan#size_y#x#pos_x#-inf#size_x#1e99#pos_y#2#\n", script, L"k.csc"));
    CompileCutsceneScript(script, L"k.csc");
    EXPECT_NE(Log().find("CS: k.csc line 2: cam_move: pos_x is not a finite number, ignored\n"
                         "CS: k.csc line 2: cam_move: size_x is not a finite number, ignored\n"
                         "CS: k.csc line 2: cam_move: angle is not a finite number, ignored\n"),
              std::string::npos)
        << Log();
}

TEST_F(CutsceneScriptTest, ASecondScriptAddsToTheFirstWithoutRepeatingIt)
{
    SCutsceneScript script;
    ASSERT_TRUE(ParseCutsceneScript("4\n1 p_set_god\n2 p_move pos_x#20#pos_y#20#\n", script, L"a.csc"));
    CompileCutsceneScript(script, L"a.csc");
    ASSERT_TRUE(ParseCutsceneScript("6\n3 p_wp_hol\n-2 p_move pos_x#40#pos_y#40#\n", script, L"b.csc"));
    CompileCutsceneScript(script, L"b.csc");
    EXPECT_FLOAT_EQ(script.endTime, 6.0f);
    EXPECT_EQ(script.commands.size(), 4u);
    EXPECT_EQ(Words(script.timed), (std::vector<std::string>{"p_set_god", "p_wp_hol"}));
    ASSERT_EQ(script.playerPath.size(), 2u);
    EXPECT_FLOAT_EQ(script.playerPath[0].time, 2.0f);
    EXPECT_FLOAT_EQ(script.playerPath[1].time, 6.0f);
    EXPECT_TRUE(m_capture.boxes.empty());
}

// The error fixtures, read through the file sources as a map's cutscene reads its script.
TEST_F(CutsceneScriptTest, FixtureFilesLoadAndCompileWithTheirMessages)
{
    std::filesystem::create_directories("maps");
    std::filesystem::copy(testing_support::FixtureDir() / "cutscene", "maps/fixtures",
                          std::filesystem::copy_options::recursive);

    struct Case
    {
        const wchar_t* path;
        bool loaded;
        std::vector<std::string> words;
        std::vector<std::wstring> boxes; // loading and compiling
    };

    const Case cases[] = {
        {L"maps/fixtures/crlf.csc", true, {"c_move", "c_speak", "p_set_god"}, {}},
        {L"maps/fixtures/unknown_opcode.csc", false, {"p_set_god"}, {Unsupported(L"p_fly")}},
        {L"maps/fixtures/time_minus_3.csc",
         true,
         {"time_set_speedup", "p_move", "p_wp_hol"},
         {ErrorBox(L"invalid time value"), ErrorBox(L"invalid time value")}},
        {L"maps/fixtures/inf_time.csc",
         false,
         {"p_set_god"},
         {ErrorBox(L"maps/fixtures/inf_time.csc line 3: " + kNoTime)}},
        {L"maps/fixtures/long_value.csc",
         false,
         {"p_set_god"},
         {ErrorBox(L"maps/fixtures/long_value.csc line 3: parameters longer than 1023 characters")}},
        {L"maps/fixtures/missing.csc", false, {}, {ErrorBox(L"maps/fixtures/missing.csc is missing")}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        m_capture.boxes.clear();
        CCutscene cutscene;
        EXPECT_EQ(cutscene.LoadScript(c.path), c.loaded);
        cutscene.Compile();
        EXPECT_EQ(cutscene.IsLoaded(), c.loaded);
        EXPECT_TRUE(cutscene.IsCompiled()); // compiled even after a load that stopped early
        EXPECT_EQ(Words(cutscene.GetScript().commands), c.words);
        EXPECT_EQ(m_capture.boxes, c.boxes);
    }

    // CR LF: the name that ends a line matches without its CR, and the path key is where it was put.
    CCutscene crlf;
    ASSERT_TRUE(crlf.LoadScript(L"maps/fixtures/crlf.csc"));
    crlf.Compile();
    EXPECT_EQ(crlf.GetScript().namedCharacters, std::set<std::string>{"cs_civ"});
    ASSERT_EQ(crlf.GetScript().characterPaths.count("cs_civ"), 1u);
    EXPECT_FLOAT_EQ(crlf.GetScript().characterPaths.at("cs_civ")[0].x, 5.0f);
    EXPECT_FLOAT_EQ(crlf.GetScript().characterPaths.at("cs_civ")[0].y, 2.5f);
    // A time of -3 keeps its path key and drops its run command.
    CCutscene minus3;
    minus3.LoadScript(L"maps/fixtures/time_minus_3.csc");
    minus3.Compile();
    ASSERT_EQ(minus3.GetScript().playerPath.size(), 1u);
    EXPECT_FLOAT_EQ(minus3.GetScript().playerPath[0].time, -3.0f);
    EXPECT_EQ(Words(minus3.GetScript().timed), std::vector<std::string>{"p_wp_hol"});
    EXPECT_TRUE(minus3.GetScript().atStart.empty() && minus3.GetScript().atEnd.empty());
}

// A script is read from the game folder only, and only as a file of at most its cap: one that is not
// read says in its box what was found there.
TEST_F(CutsceneScriptTest, ScriptPathsStayInTheGameFolderAndFilesAreBounded)
{
    WriteFileText("maps/ok.csc", "2\n1 p_set_god\n");
    WriteFileText("maps/big.csc", "2\n/" + std::string(kCutsceneMaxScriptBytes, 'c') + "\n");
    const std::filesystem::path outside = m_dir.Path().parent_path() / "outside_game.csc";
    WriteFileText(outside, "2\n1 p_set_god\n");
    std::vector<std::wstring> noFiles;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        const std::string path = "maps/thing" + std::to_string(noFiles.size()) + ".csc";
        c.make(path);
        noFiles.push_back(NarrowToWide(path) + L" is " + c.typeName + L", not a cutscene script");
    }

    struct Case
    {
        std::wstring path;
        std::wstring box; ///< the error box's text; empty: the script loads
    };

    const std::wstring outsidePath = NarrowToWide(outside.string());
    std::vector<Case> cases = {
        {L"maps/ok.csc", L""},
        {NarrowToWide((m_dir.Path() / "maps/ok.csc").string()), L""}, // from a file dialog
        {NarrowToWide((m_dir.Path() / "maps/../maps/ok.csc").string()), L""},
        {outsidePath, outsidePath + L" lies outside the game folder"},
        {L"../outside_game.csc", L"../outside_game.csc lies outside the game folder"},
        {L"maps/big.csc", L"maps/big.csc is 1048580 bytes, more than the 1048576 of a cutscene script"},
    };
    for (size_t i = 0; i < noFiles.size(); ++i)
    {
        cases.push_back({L"maps/thing" + std::to_wstring(i) + L".csc", noFiles[i]});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.path));
        m_capture.boxes.clear();
        CCutscene cutscene;
        EXPECT_EQ(cutscene.LoadScript(c.path), c.box.empty());
        EXPECT_EQ(m_capture.boxes,
                  c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{ErrorBox(c.box)});
        if (!c.box.empty())
        {
            EXPECT_NE(Log().find("CS: " + WideToNarrow(c.box) + "\n"), std::string::npos) << Log();
        }
    }
    std::filesystem::remove(outside);
}

TEST_F(CutsceneScriptTest, TheSampleScriptUsesEveryOpcode)
{
    std::filesystem::create_directories("maps/test");
    std::filesystem::copy_file(testing_support::DataDir() / "maps/test/all_opcodes.csc", "maps/test/all_opcodes.csc");
    CCutscene cutscene;
    ASSERT_TRUE(cutscene.LoadScript(L"maps/test/all_opcodes.csc"));
    cutscene.Compile();
    EXPECT_TRUE(m_capture.boxes.empty());
    const SCutsceneScript& script = cutscene.GetScript();
    std::set<ECutsceneOpcode> used;
    for (const SCutsceneCommand& command : script.commands)
    {
        used.insert(command.opcode);
    }
    EXPECT_EQ(used.size(), kCutsceneOpcodeCount);
    EXPECT_FALSE(script.atStart.empty());
    EXPECT_FALSE(script.atEnd.empty());
    EXPECT_GE(script.cameraPath.size(), 2u);
    EXPECT_GE(script.playerPath.size(), 2u);
    EXPECT_EQ(script.namedCharacters, (std::set<std::string>{"cs_civ", "cs_guard"}));
    EXPECT_EQ(script.characterPaths.size(), 2u);
    bool turned = false;
    for (const SCutsceneCameraKey& key : script.cameraPath)
    {
        turned = turned || (key.camera.upX != 0.0f && key.camera.viewWidth != 640.0f);
    }
    EXPECT_TRUE(turned); // one key with both a view size and an angle
}
