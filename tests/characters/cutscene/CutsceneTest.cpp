// The cutscene entity on real characters: its clock and the commands it runs at their times, the
// skip, the paths, the characters it holds under script control, a broken script, its record and
// "cutscene_start".
#include "characters/anim/CharBody.h"
#include "characters/cutscene/Cutscene.h"
#include "core/entity/SaveStream.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "tests/characters/cutscene/CutsceneTestSupport.h"
#include "tests/support/MemoryStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using cutscene_test::CCutsceneScene;
using cutscene_test::SpeechTexts;
using testing_support::CMemoryStream;

namespace
{
using Texts = std::vector<std::string>;

// A line that makes the civilian "civ" say the text for a long time: the speech list then records
// which commands ran, in the order they ran.
std::string Say(const char* time, const char* text)
{
    return std::string(time) + " c_speak name#civ#time#1000#text#" + text + "#\n";
}

constexpr int kKeyEscape = 1;
constexpr int kKeySpace = 57;
} // namespace

TEST(Cutscene, RunsItsCommandsAtTheirTimesAndEndsOnceTheEndTimeIsPassed)
{
    struct Case
    {
        const char* name;
        std::string script;
        float step;              // g_DeltaTime, seconds
        std::vector<Texts> runs; // the speech after each update
        int endsAfter;           // updates until it stops playing
    };

    const Case cases[] = {
        {"end time 0: start, time 0 and end commands in one update",
         "0\n" + Say("-1", "start") + Say("0", "zero") + Say("-2", "end") + Say("0.1", "late"),
         0.25f,
         {{"start", "zero", "end"}, {"start", "zero", "end"}},
         1},
        {"a command runs in the first update whose window (previous, now] holds its time",
         "1\n" + Say("0.25", "a") + Say("0", "z") + Say("0.5", "b") + Say("1", "c") + Say("1.1", "never"),
         0.25f,
         {{"z"}, {"z", "a"}, {"z", "a", "b"}, {"z", "a", "b"}, {"z", "a", "b", "c"}},
         5},
        {"commands of one time run in file order; the end list after them",
         "0.5\n" + Say("0.5", "x") + Say("-2", "last") + Say("0.5", "y"),
         0.25f,
         {{}, {}, {"x", "y", "last"}},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCutsceneScene scene;
        g_DeltaTime = c.step;
        scene.AddCivilian("civ", 200);
        CCutscene* cutscene = scene.AddCutscene(c.script);
        cutscene->Start();
        EXPECT_TRUE(cutscene->IsPlaying());
        int updates = 0;
        for (const Texts& expected : c.runs)
        {
            scene.Step();
            ++updates;
            EXPECT_EQ(SpeechTexts(*cutscene), expected) << "after update " << updates;
            if (updates < c.endsAfter)
            {
                EXPECT_TRUE(cutscene->IsPlaying()) << "after update " << updates;
            }
        }
        EXPECT_FALSE(cutscene->IsPlaying());
        EXPECT_TRUE(scene.capture.boxes.empty());
    }
}

TEST(Cutscene, AKeyAfterTheFirstSecondSkipsEveryRemainingCommandOnceInOrder)
{
    const std::string script = "4\n" + Say("0", "a") + Say("1", "b") + Say("2", "c") + Say("3", "d") +
                               Say("4", "e") + Say("-2", "end") + Say("2.5", "f");
    struct Case
    {
        const char* name;
        std::map<int, int> keys; // key states in the update after 1.25 s
        float stepDuringSkip;    // g_DeltaTime in that update
        bool skips;
    };

    const Case cases[] = {
        {"a key pressed", {{kKeySpace, 1}}, 0.25f, true},
        {"a mouse button counts as a key", {{240, 1}}, 0.25f, true},
        {"a key pressed while the clock stands still", {{kKeySpace, 1}}, 0.0f, true},
        {"a key held, not pressed", {{kKeySpace, 2}}, 0.25f, false},
        {"Escape pressed", {{kKeyEscape, 1}}, 0.25f, false},
        {"a key pressed while Escape is held", {{kKeySpace, 1}, {kKeyEscape, 2}}, 0.25f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCutsceneScene scene;
        g_DeltaTime = 0.25f;
        scene.AddCivilian("civ", 200);
        CCutscene* cutscene = scene.AddCutscene(script);
        cutscene->Start();
        // Before the clock has passed 1 s a key does nothing.
        scene.input.states = {{kKeySpace, 1}};
        scene.Step(6); // previous time 1.0 in the sixth update, 1.25 after it
        EXPECT_TRUE(cutscene->IsPlaying());
        EXPECT_EQ(SpeechTexts(*cutscene), (Texts{"a", "b"}));

        scene.input.states = c.keys;
        g_DeltaTime = c.stepDuringSkip;
        scene.Step();
        if (c.skips)
        {
            EXPECT_FALSE(cutscene->IsPlaying());
            EXPECT_EQ(SpeechTexts(*cutscene), (Texts{"a", "b", "c", "f", "d", "e", "end"}));
        }
        else
        {
            EXPECT_TRUE(cutscene->IsPlaying());
            EXPECT_EQ(SpeechTexts(*cutscene), (Texts{"a", "b"}));
        }
    }
}

TEST(Cutscene, ASkipThroughAVeryLongCutsceneIsBounded)
{
    CCutsceneScene scene;
    g_DeltaTime = 1.0f / 30.0f;
    CHCsChar* civilian = scene.AddCivilian("civ", 200);
    // A million seconds: 30 million steps if the skip took every one.
    CCutscene* cutscene = scene.AddCutscene("1000000\n" + Say("0", "a") + Say("999999", "b") +
                                            "-2 c_set_health name#civ#health#7#\n");
    cutscene->Start();
    scene.Step(40);
    scene.input.states = {{kKeySpace, 1}};
    scene.Step();
    EXPECT_FALSE(cutscene->IsPlaying());
    EXPECT_FLOAT_EQ(civilian->health, 7.0f);
    EXPECT_TRUE(cutscene->GetSpeech().empty()); // "b" ran, and everything said has run out
    EXPECT_NE(scene.Log().find("CS: maps/cs.csc: skipping took 100000 steps; the rest of the cutscene runs at once"),
              std::string::npos);
}

TEST(Cutscene, PathsHoldBeforeTheirFirstKeyAndAfterTheLastAndBlendBetween)
{
    const std::vector<SCutscenePathKey> path = {{0.0f, 0.0f, 2.0f}, {2.0f, 4.0f, 4.0f}, {2.0f, 8.0f, 5.0f}};
    struct Case
    {
        float time;
        CVec2 position;
    };

    const Case cases[] = {{-1.0f, CVec2(0, 0)}, {0.0f, CVec2(0, 0)}, {2.0f, CVec2(0, 0)}, {3.0f, CVec2(1, 2)},
                          {4.0f, CVec2(2, 4)},  {4.5f, CVec2(2, 6)}, {5.0f, CVec2(2, 8)}, {60.0f, CVec2(2, 8)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        const CVec2 p = CCutscene::EvalPositionPath(path, c.time);
        EXPECT_FLOAT_EQ(p.x, c.position.x);
        EXPECT_FLOAT_EQ(p.y, c.position.y);
    }
    const std::vector<SCutscenePathKey> single = {{3.0f, 1.0f, 7.0f}};
    for (float t : {0.0f, 7.0f, 100.0f})
    {
        EXPECT_FLOAT_EQ(CCutscene::EvalPositionPath(single, t).x, 3.0f);
    }

    // Played: the civilian holds the first key's place until time 2, follows the path with no
    // velocity of its own, and stays at the last key's place.
    CCutsceneScene scene;
    g_DeltaTime = 0.25f;
    CHCsChar* civilian = scene.AddCivilian("civ", 200);
    CCutscene* cutscene = scene.AddCutscene("3\n2 c_move name#civ#pos_x#100#pos_y#268#\n"
                                            "3 c_move name#civ#pos_x#140#pos_y#268#\n"
                                            "2.5 cam_move pos_x#400#size_x#320#size_y#240#angle#90#\n");
    cutscene->Start();
    std::vector<float> xs;
    for (int i = 0; i < 16; ++i)
    {
        scene.Step();
        xs.push_back(civilian->position.x);
        EXPECT_FLOAT_EQ(civilian->velocity.x, 0.0f);
    }
    // Update k places it at time (k - 1) / 4; the last update (time 3.75) ends the cutscene.
    for (int k = 1; k <= 9; ++k)
    {
        EXPECT_FLOAT_EQ(xs[k - 1], 5.0f) << k;
    }
    EXPECT_FLOAT_EQ(xs[10], 6.0f);  // time 2.5
    EXPECT_FLOAT_EQ(xs[12], 7.0f);  // time 3
    EXPECT_FLOAT_EQ(xs[14], 7.0f);  // after the last key
    EXPECT_FALSE(cutscene->IsPlaying());
    // One camera key holds the whole cutscene.
    const SCamera& camera = cutscene->GetCamera();
    EXPECT_FLOAT_EQ(camera.centreX, 400.0f);
    EXPECT_FLOAT_EQ(camera.centreY, 240.0f);
    EXPECT_FLOAT_EQ(camera.viewWidth, 320.0f);
    EXPECT_NEAR(camera.upX, 1.0f, 1e-6f);
}

TEST(Cutscene, HoldsItsNamedCharactersWhilePlayingAndReportsMissingOnes)
{
    CCutsceneScene scene;
    g_DeltaTime = 0.25f;
    CHCsChar* civilian = scene.AddCivilian("civ", 200);
    CHCsChar* bystander = scene.AddCivilian("bystander", 300);
    scene.AddCutscene("1\n", "other.csc", "not_a_character");
    CCutscene* cutscene =
        scene.AddCutscene("2\n0 c_set_god name#civ#\n0 c_move name#ghost#pos_x#10#pos_y#10#\n"
                          "0 c_move name#not_a_character#pos_x#10#pos_y#10#\n");
    civilian->model->m_animChar->m_overlayIndex = 1;
    civilian->model->StartAnimation(1, true, false);
    ASSERT_TRUE(civilian->model->m_stateFlags & ANIMSTATE_BASEONESHOT);

    cutscene->Start();
    EXPECT_TRUE(civilian->scripted);
    EXPECT_TRUE(civilian->model->m_stateFlags & ANIMSTATE_HOLD);
    EXPECT_FALSE(civilian->model->m_stateFlags & ANIMSTATE_BASEONESHOT);
    EXPECT_FALSE(civilian->model->m_animChar->m_baseOneShot);
    EXPECT_EQ(civilian->model->m_animChar->m_overlayIndex, -1);
    EXPECT_FALSE(bystander->scripted); // named by no command
    const std::wstring charStates = L"none|Cutscene error|CharStates failed to find a character with that name";
    const std::wstring missing = L"error|Cutscene script error|can't find entity with the name";
    // A name that no entity has, and one of an entity that is no character: both missing.
    EXPECT_EQ(scene.capture.boxes, (std::vector<std::wstring>{charStates, charStates}));

    scene.capture.boxes.clear();
    scene.Step(3);
    // The paths' box once per name and play, however many steps look for it; the log every time.
    EXPECT_EQ(scene.capture.boxes, (std::vector<std::wstring>{missing, missing}));
    size_t logged = 0;
    for (size_t at = scene.Log().find("can't find entity with the name ghost"); at != std::string::npos;
         at = scene.Log().find("can't find entity with the name ghost", at + 1))
    {
        ++logged;
    }
    EXPECT_EQ(logged, 3u);

    scene.capture.boxes.clear();
    scene.Step(7);
    EXPECT_FALSE(cutscene->IsPlaying());
    EXPECT_FALSE(civilian->scripted);
    EXPECT_FALSE(civilian->model->m_stateFlags & ANIMSTATE_HOLD);
    EXPECT_TRUE(civilian->godMode);
    EXPECT_EQ(scene.capture.boxes, (std::vector<std::wstring>{charStates, charStates}));

    // Played again: the boxes of the paths come once more.
    scene.capture.boxes.clear();
    cutscene->Start();
    scene.Step();
    EXPECT_EQ(scene.capture.boxes, (std::vector<std::wstring>{charStates, charStates, missing, missing}));
}

// A script that was not loaded (an unknown opcode, a file that is no script, none at all) is told when
// it loads, and again, with why, when it is started; then it is played to its end at once.
TEST(Cutscene, StartingABrokenScriptReportsOnceAndPlaysItToItsEndAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> make; ///< what stands at maps/cs.csc
        std::wstring loadBox;
        std::wstring why;
        bool ranBefore = false; ///< commands read before the bad line ran
    };

    const std::wstring noEndTime = L"maps/cs.csc line 1: the script does not begin with its end time";
    const auto write = [](std::string text) { return [text] { testing_support::WriteFileText("maps/cs.csc", text); }; };
    const Case cases[] = {
        {"an unknown opcode", write("2\n-1 c_set_god name#civ#\n-2 c_set_health name#civ#health#7#\n1 p_fly\n"),
         L"none|Cutscene script error|opcode \"p_fly\" is not supported!",
         L"maps/cs.csc line 4: unknown opcode \"p_fly\"", true},
        {"a missing file", [] {}, L"error|Cutscene script error|maps/cs.csc is missing", L"maps/cs.csc is missing"},
        {"an empty file", write(""), L"error|Cutscene script error|" + noEndTime, noEndTime},
        {"a picture", write(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
         L"error|Cutscene script error|" + noEndTime, noEndTime},
        {"a plain text", write("The guard walks to the door.\n"), L"error|Cutscene script error|" + noEndTime,
         noEndTime},
        {"a folder", [] { std::filesystem::create_directories("maps/cs.csc"); },
         L"error|Cutscene script error|maps/cs.csc is a folder, not a cutscene script",
         L"maps/cs.csc is a folder, not a cutscene script"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCutsceneScene scene;
        CHCsChar* civilian = scene.AddCivilian("civ", 200);
        std::filesystem::create_directories("maps");
        c.make();
        EntityParamMap params{{"name", "cs"}, {"csfile", "maps/cs.csc"}};
        auto* cutscene = static_cast<CCutscene*>(scene.manager.Create("cutscene", &params));
        ASSERT_FALSE(cutscene->IsLoaded());
        EXPECT_EQ(scene.capture.boxes, std::vector<std::wstring>{c.loadBox});
        scene.capture.boxes.clear();
        cutscene->Start();
        EXPECT_FALSE(cutscene->IsPlaying());
        EXPECT_EQ(scene.capture.boxes,
                  std::vector<std::wstring>{L"error|CRITICAL GAME ERROR|script wasn't loaded\n" + c.why});
        if (c.ranBefore)
        {
            // The commands read before the bad line ran, the end list last.
            EXPECT_TRUE(civilian->godMode);
            EXPECT_FLOAT_EQ(civilian->health, 7.0f);
        }
        EXPECT_FALSE(civilian->scripted);
        // Again: logged, not shown; the game steps on.
        scene.capture.boxes.clear();
        cutscene->Start();
        EXPECT_TRUE(scene.capture.boxes.empty());
        scene.Step(5);
        EXPECT_FALSE(cutscene->IsPlaying());
        EXPECT_NE(scene.Log().find("script wasn't loaded; the cutscene ends at once"), std::string::npos);
    }
}

// The record keeps the script path and whether the cutscene plays, with the time its commands have
// run up to. A cutscene loaded while it played runs, in the first step after the load, what a skip
// would run: the commands still due and its end commands; a loaded idle cutscene stays idle.
TEST(Cutscene, ItsRecordKeepsTheScriptPathAndAPlayingOneEndsAfterALoadAsASkip)
{
    CCutsceneScene scene;
    g_DeltaTime = 0.25f;
    CHCsChar* civ = scene.AddCivilian("civ", 200);
    CCutscene* saved = scene.AddCutscene("2\n1 c_set_god name#civ#\n-2 c_move name#civ#pos_x#20#pos_y#40#\n" +
                                         Say("-2", "end"));
    saved->Start();
    scene.Step(2);
    CMemoryStream out;
    saved->Save(&out);
    const std::string path = "maps/cs.csc";
    std::vector<uint8_t> expected = {0, 0, 0, static_cast<uint8_t>(path.size())};
    for (const char c : path)
    {
        expected.push_back(static_cast<uint8_t>(c));
    }
    const std::vector<uint8_t> idle = [&]
    {
        std::vector<uint8_t> bytes = expected;
        bytes.insert(bytes.end(), {0, 0, 0, 0, 0});
        return bytes;
    }();
    expected.insert(expected.end(), {1, 0x3E, 0x80, 0, 0}); // playing, commands run up to 0.25 s
    EXPECT_EQ(out.Bytes(), expected);
    saved->Stop();
    EXPECT_FALSE(civ->godMode);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> record;
        bool loads;
        bool endRuns;
        bool checked = loads; ///< the record check also wants the script it names to load
    };

    std::vector<uint8_t> longest = {0, 0, 0x10, 0x00};
    longest.resize(4 + kCutsceneMaxSavedPath, 'a');
    longest.insert(longest.end(), {0, 0, 0, 0, 0});
    std::vector<uint8_t> tooLong = {0, 0, 0x10, 0x01};
    tooLong.resize(4 + kCutsceneMaxSavedPath + 1, 'a');
    tooLong.insert(tooLong.end(), {0, 0, 0, 0, 0});
    std::vector<uint8_t> badFlag = idle;
    badFlag[4 + path.size()] = 2;
    std::vector<uint8_t> noTime = expected;
    std::fill(noTime.end() - 4, noTime.end(), 0xFF); // a NaN
    // The path changed in one letter: the script it names is missing, or is no cutscene script.
    std::vector<uint8_t> missing = idle;
    missing[4 + path.size() - 1] = 'x';
    testing_support::WriteFileText("maps/cs.csv", "name,x\n");
    std::vector<uint8_t> noScript = idle;
    noScript[4 + path.size() - 1] = 'v';
    const Case cases[] = {
        {"the saved record of a playing cutscene", expected, true, true},
        {"an idle cutscene", idle, true, false},
        {"a path of 4096 bytes is read (and names no file)", longest, true, false, false},
        {"a path that names no file", missing, true, false, false},
        {"a path that names a file that is no cutscene script", noScript, true, false, false},
        {"a path over 4096 bytes", tooLong, false, false},
        {"a play flag that is neither 0 nor 1", badFlag, false, false},
        {"a time that is no number", noTime, false, false},
        {"a record that ends early", std::vector<uint8_t>(expected.begin(), expected.end() - 1), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        civ->godMode = false;
        auto* loaded = static_cast<CCutscene*>(scene.manager.Create("cutscene", nullptr));
        CMemoryStream in(c.record);
        scene.capture.boxes.clear();
        EXPECT_EQ(CCutscene::CheckSavedRecord(&in), c.checked);
        EXPECT_TRUE(scene.capture.boxes.empty()) << "the check shows no box";
        CMemoryStream again(c.record);
        loaded->Load(&again);
        EXPECT_EQ(!again.HasFailed(), c.loads);
        EXPECT_FALSE(loaded->IsPlaying());
        if (c.checked && c.record.size() == expected.size())
        {
            EXPECT_EQ(loaded->GetScriptPath(), path);
            EXPECT_TRUE(loaded->IsLoaded());
            EXPECT_TRUE(loaded->IsCompiled());
            EXPECT_EQ(loaded->GetScript().timed.size(), 1u);
            EXPECT_EQ(loaded->GetScript().characterPaths.at("civ").size(), 1u);
        }
        if (c.loads)
        {
            scene.Step();
            EXPECT_FALSE(loaded->IsPlaying());
            EXPECT_EQ(civ->godMode, c.endRuns) << "the command due at 1 s";
            EXPECT_EQ(SpeechTexts(*loaded), c.endRuns ? Texts{"end"} : Texts{}) << "the end commands";
            CMemoryStream resaved;
            loaded->Save(&resaved);
            EXPECT_EQ(resaved.Bytes()[4 + loaded->GetScriptPath().size()], 0) << "idle once its end has run";
        }
        scene.manager.Delete(loaded);
    }
}

TEST(Cutscene, CutsceneStartStartsTheCutsceneOfThatName)
{
    struct Case
    {
        const char* call;
        bool starts;
    };

    const Case cases[] = {
        {"cutscene_start('cs')", true},      {"cutscene_start(42)", true},
        {"cutscene_start('nobody')", false}, {"cutscene_start('civ')", false},
        {"cutscene_start()", false},         {"cutscene_start({})", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        CCutsceneScene scene;
        scene.AddCivilian("civ", 200);
        CCutscene* cs = scene.AddCutscene("5\n");
        CCutscene* numbered = scene.AddCutscene("5\n", "n.csc", "42");
        CScriptEngine engine;
        ASSERT_TRUE(engine.RunText(std::string("function Go() ") + c.call + " end", L"test.lua"));
        ASSERT_NE(g_ScriptFunctions, nullptr);
        engine.RegisterFunction("cutscene_start", g_ScriptFunctions->Find("cutscene_start"));
        EXPECT_TRUE(engine.CallFunction("Go")); // never a Lua error
        EXPECT_EQ(cs->IsPlaying() || numbered->IsPlaying(), c.starts);
        EXPECT_EQ(scene.Log().find("cutscene_start: entity not found\n") == std::string::npos, c.starts);
    }
}
