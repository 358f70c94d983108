// The level script: its callbacks at their times, the "__sfunc" message, errors and runaways that
// stop only the script, its globals in saved games and the checks of its saved record, the map
// script functions called rightly and wrongly, and the shipped levels' scripts.
#include "level/entities/LevelScript.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/SavedGameHead.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using map_test::CMapApp;
using map_test::CTestMap;
using map_test::kWhite;

namespace
{
using Bytes = std::vector<uint8_t>;

// test_note(text): what the scripts under test report, in order.
std::vector<std::string> g_notes;

// Lua-callable function that appends its first argument to g_notes. When ScriptArgText yields no
// text, "(none)" is recorded, so a call the tests did not expect still shows up in the comparison.
// It returns 0, so the Lua call gives no results.
int TestNote(lua_State* state)
{
    const char* text = ScriptArgText(state, 1);
    g_notes.emplace_back(text ? text : "(none)");
    return 0;
}

// Registers TestNote under the name "test_note" at static initialisation, before any test creates
// a script. As the top-level case below shows, scripts can reach it from their callbacks but not
// while their chunk first runs.
const SScriptFunctionRegistration s_testNote("test_note", &TestNote);

// Writes the script file first, because the entity reads its "script" path while it is created.
// OnInit has already run when this returns: CallbacksRunAtTheirTimes sees "init" straight after
// the call. Create can return null, so callers assert on the pointer.
CLevelScript* MakeScript(const std::string& path, const std::string& code)
{
    testing_support::WriteFileText(path, code);
    EntityParamMap params{{"script", path}};
    return static_cast<CLevelScript*>(g_EntityManager->Create("level_script", &params));
}

// Sends a message whose only key is kMsgKeyScriptFunc. The script handles it at once inside
// SetParams, so the tests can check its effects on the very next line without stepping the app.
void Send(CEntity* entity, const std::string& function)
{
    EntityParamMap message{{kMsgKeyScriptFunc, function}};
    entity->SetParams(&message);
}

// The script's boolean, number and string globals by name.
const SScriptGlobal* Global(const std::vector<SScriptGlobal>& globals, const std::string& name)
{
    // Linear search by name. It returns a pointer into the vector passed in, so the caller must
    // keep that vector alive while using the result; NumberOf and the saved-game test hold it in a
    // local for this reason.
    for (const SScriptGlobal& global : globals)
    {
        if (global.name == name)
        {
            return &global;
        }
    }
    return nullptr;
}

// Returns -999.0 when the global is missing or is not a number. No expected value in these tests
// is -999.0, so an absent or wrongly typed global fails the comparison instead of passing as zero.
double NumberOf(CLevelScript* script, const std::string& name)
{
    const std::vector<SScriptGlobal> globals = script->GetEngine()->CollectGlobals();
    const SScriptGlobal* global = Global(globals, name);
    return global && global->type == kScriptTypeNumber ? global->number : -999.0;
}

// Searches the whole log for a substring. Expected lines therefore end in "\n", so a longer line
// that merely starts the same way does not count as a match.
bool LogHas(const std::string& line)
{
    return CMapApp::Log().find(line) != std::string::npos;
}

// Loading a saved game replaces the entities, which leaves earlier CLevelScript pointers stale.
// The tests call this after each load to get the current script again.
CLevelScript* FirstScript()
{
    return static_cast<CLevelScript*>(g_EntityManager->FindByType("level_script"));
}
} // namespace

TEST(LevelScript, CallbacksRunAtTheirTimes)
{
    CMapApp app;
    // g_notes is shared by every test in this file, so each test empties it before reading notes.
    g_notes.clear();
    CLevelScript* script = MakeScript("maps/callbacks.lua", R"(
        function OnInit() test_note("init") end
        function OnLevelStart() test_note("start") end
        function OnFrameMove() test_note(string.format("move %.4f", fDeltaTime)) end
        function OnFrameDraw() test_note("draw") end
        function OnGUIDraw() test_note("gui") end
        function OnDestroy() test_note("destroy") end
    )");
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->IsRunning());
    // The drawing order and update order a level script gets by default.
    EXPECT_EQ(script->m_drawOrder, 5000);
    EXPECT_EQ(script->m_updateOrder, 0);
    // Only OnInit runs while the entity is created; OnLevelStart waits for the first update.
    EXPECT_EQ(g_notes, std::vector<std::string>{"init"});

    // The first step runs OnLevelStart and then OnFrameMove with a delta of 1/30 s, printed as
    // 0.0333. The second step runs only OnFrameMove.
    app.Step(2);
    // Halving the time scale halves the delta the script sees: 1/30 × 0.5 = 1/60, printed as
    // 0.0167.
    g_GameApp->SetTimeScale(0.5f);
    app.Step();
    g_GameApp->SetTimeScale(1.0f);
    // One drawn frame calls OnFrameDraw and then OnGUIDraw, in that order.
    app.DrawFrame();
    // Deleting the entity runs OnDestroy, which makes it the last note.
    g_EntityManager->Delete(script);
    EXPECT_EQ(g_notes, (std::vector<std::string>{"init", "start", "move 0.0333", "move 0.0333", "move 0.0167", "draw",
                                                 "gui", "destroy"}));
}

TEST(LevelScript, MessagesCallScriptFunctionsThatExist)
{
    CMapApp app;
    g_notes.clear();
    CLevelScript* script = MakeScript("maps/messages.lua", R"(
        count = 0
        function Bump() count = count + 1; test_note("bump") end
        notAFunction = 3
    )");
    Send(script, "Bump");
    // A name with no global behind it is ignored; the script keeps running.
    Send(script, "Missing");
    Send(script, "notAFunction");
    // The same non-function name is sent twice, to show the log line below is written only once
    // per name.
    Send(script, "notAFunction");
    Send(script, "Bump");
    EXPECT_TRUE(script->IsRunning());
    // count is 2 because only the two Bump messages reached a function.
    EXPECT_EQ(NumberOf(script, "count"), 2.0);
    const std::string log = CMapApp::Log();
    const std::string line = "SE: \"notAFunction\" of the level script maps/messages.lua is not a function; it is not "
                             "called\n";
    ASSERT_NE(log.find(line), std::string::npos);
    // A second search, starting one character past the first match, must find nothing: the report
    // is not repeated.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos); // reported once

    // Without a script a message does nothing.
    EntityParamMap none;
    // A level_script with no "script" parameter is still created, and it has no engine.
    CEntity* empty = g_EntityManager->Create("level_script", &none);
    Send(empty, "Bump");
    app.Step();
    // The script-less entity adds no note; the two notes are the earlier Bump calls.
    EXPECT_EQ(g_notes, (std::vector<std::string>{"bump", "bump"}));
}

// A script that fails stops only itself: the game and the entity go on, nothing of the script runs
// afterwards and its saved record holds no globals.
TEST(LevelScript, ErrorsAndRunawaysStopOnlyTheScript)
{
    struct Case
    {
        std::string what;
        std::string path;
        std::string code;
        // Whether IsRunning holds right after creation. It is false when the failure happens while
        // loading, true when it happens in a later callback.
        bool runsAtFirst;
        // A substring the log must contain once the case has stepped.
        std::string logLine;
    };

    // In the file-too-large case the two "--" bytes take the file to exactly two bytes over
    // kMaxLevelScriptFileBytes, which is why the log reports 4194306 against 4194304. Cases with
    // empty code write no file.
    const Case cases[] = {
        {"an error in a callback", "maps/error.lua", "x = 1\nfunction OnFrameMove() local t = nil; t.x = 1 end", true,
         "SE LUA Error: maps/error.lua:2: attempt to index local 't' (a nil value)\n"},
        {"a runaway callback", "maps/runaway.lua", "x = 1\nfunction OnFrameMove() while true do end end", true,
         "script stopped: more than 100000 instructions in one call\n"},
        {"a script function called at the top level", "maps/top.lua",
         "function OnInit() test_note('init') end\ntest_note('top')", false,
         "SE LUA Error: maps/top.lua:2: attempt to "
         "call global 'test_note' (a nil value)\n"},
        {"a missing file", "maps/none.lua", "", false, "SE LUA Error: cannot open maps/none.lua: it is missing\n"},
        {"a path out of the game folder", "../outside.lua", "", false,
         "SE LUA Error: cannot open ../outside.lua: it lies outside the game folder\n"},
        {"a file too large", "maps/big.lua", "--" + std::string(kMaxLevelScriptFileBytes, 'x'), false,
         "SE LUA Error: cannot open maps/big.lua: it is 4194306 bytes, more than the 4194304 of a level script\n"},
        {"a folder", "maps/folder.lua", "", false,
         "SE LUA Error: cannot open maps/folder.lua: it is a folder, not a level script\n"},
        {"a precompiled chunk", "maps/binary.lua", std::string("\x1bLua\x51", 5), false,
         "precompiled chunks are not accepted\n"},
    };
    CMapApp app;
    // The folder case needs a directory at the script path; without it the case would report a
    // missing file instead.
    std::filesystem::create_directories("maps/folder.lua");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_notes.clear();
        // The missing-file, outside-path and folder cases depend on nothing being written here.
        if (!c.code.empty())
        {
            testing_support::WriteFileText(c.path, c.code);
        }
        EntityParamMap params{{"script", c.path}};
        auto* script = static_cast<CLevelScript*>(g_EntityManager->Create("level_script", &params));
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->IsRunning(), c.runsAtFirst);
        // Scripts that never loaded have no engine, so the limit can only be set when one exists.
        if (script->GetEngine())
        {
            // A small instruction budget lets the runaway loop end quickly; the expected log line
            // quotes the same 100000.
            script->GetEngine()->SetInstructionLimit(100000);
        }
        // The first step runs OnFrameMove, which is where the error and runaway cases fail. The
        // second step checks that a stopped script is not called again.
        app.Step(2);
        EXPECT_FALSE(script->IsRunning());
        EXPECT_TRUE(LogHas(c.logLine)) << CMapApp::Log();
        // No case reaches test_note. In top.lua the failing top-level call stops the script before
        // OnInit can run.
        EXPECT_TRUE(g_notes.empty());
        Bytes saved;
        CSaveStreamMemoryWriter writer(saved);
        script->Save(&writer);
        const size_t pathUnits = WideToUtf16(script->GetScriptPath()).size();
        // The saved record is a 4-byte flag, a 4-byte length, 2 bytes per UTF-16 unit of the path
        // and a 4-byte global count of zero. For "maps/error.lua" (14 units) that is 4 + 4 + 28 +
        // 4 = 40 bytes.
        EXPECT_EQ(saved.size(), 4 + 4 + 2 * pathUnits + 4); // the flag, the path and no globals
        // Deleting each script keeps FindByType results in later cases from reaching a previous
        // one.
        g_EntityManager->Delete(script);
    }
    // After all the failures, the type registry still maps "level_script" to CLevelScript's own
    // entity type.
    EXPECT_EQ(FindEntityType("level_script"), &CLevelScript::s_entityType);
}

// A custom map's script cannot freeze the game from the string library either: each of these runs
// under the game's own budgets, ends within its call, takes the script error path and leaves the
// game running. The 1 KB strings share one hash, so each takes longer to make than the last: the
// memory ceiling would end that call only after many seconds, the time limit ends it first.
TEST(LevelScript, StringWorkEndsWithinTheCallBudget)
{
    struct Case
    {
        std::string what;
        std::string code;
        bool runsAtFirst; // OnInit passes; the runaway is a later callback
        // Only a prefix is matched: the backtracking cases accept either budget's message, while
        // the string case must stop on time.
        std::string stop; // the start of the error that ends the call
    };
    // Twelve lazy ".-" items followed by a "b" can never match 5000 letters a. The matcher
    // therefore tries a huge number of splits before giving up, so the call only ends when a
    // budget cuts it off.
    const std::string backtrack = "string.find(string.rep('a', 5000), string.rep('.-', 12) .. 'b')";
    // Built from kScriptTimeLimit, so the expected message follows the constant when it changes.
    const std::string byTime =
        "script stopped: ran for more than " + std::to_string(kScriptTimeLimit.count()) + " ms in one call";
    // The first case fails inside OnInit and is not running at first. The second runs its first
    // frame, notes "move", then stops. The third hits the time limit in OnInit.
    const Case cases[] = {
        {"a backtracking pattern while the level loads", "function OnInit() " + backtrack + " end", false,
         "script stopped: "},
        {"a backtracking pattern every frame", "function OnFrameMove() test_note('move') " + backtrack + " end", true,
         "script stopped: "},
        {"many 1 KB strings", "function OnInit() local t, i, s = {}, 0, string.rep('x', 1024)\n"
                              "while true do i = i + 1; t[i] = i .. s end end",
         false, byTime},
    };
    CMapApp app;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_notes.clear();
        // Earlier cases write the same error lines, so only the log written after this point is
        // searched.
        const size_t logBefore = CMapApp::Log().size();
        CLevelScript* script = MakeScript("maps/hostile.lua", c.code);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->IsRunning(), c.runsAtFirst);
        // Three steps give the per-frame case further frames in which a wrongly restarted script
        // would add notes.
        app.Step(3);
        EXPECT_FALSE(script->IsRunning());
        // Exactly one note for the per-frame case, from the frame that was stopped; none for the
        // OnInit cases.
        EXPECT_EQ(g_notes.size(), c.runsAtFirst ? 1u : 0u); // nothing of the script runs after the stop
        const std::string log = CMapApp::Log().substr(logBefore);
        EXPECT_NE(log.find("SE LUA Error: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.stop), std::string::npos) << log;
        g_EntityManager->Delete(script);
    }
}

// The script's booleans, numbers and strings come back with a saved game, over what "OnInit" sets;
// "OnLevelStart" runs again only when the game was saved before the first update.
TEST(LevelScript, GlobalsComeBackWithASavedGame)
{
    CMapApp app;
    g_notes.clear();
    // The top-level x = 1 and OnInit's x = 0 both run again on load. The saved x = 5 must be
    // applied after them.
    const std::string code = R"(
        x = 1
        function OnInit() x = 0; test_note("init") end
        function OnLevelStart() test_note("start") end
        function Setup()
            x = 5; flag = false; fraction = -2.75; big = 1e300; name = "a\0b"; empty = ""
            list = { 1, 2 }; fn = function() end
        end
    )";
    CLevelScript* script = MakeScript("maps/globals.lua", code);
    Bytes beforeFirstUpdate;
    // Saved before the first update, so this state still owes an OnLevelStart.
    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(beforeFirstUpdate));
    // This step runs OnLevelStart, clearing the pending first update before the second save.
    app.Step();
    Send(script, "Setup");
    Bytes content;
    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(content));

    g_notes.clear();
    // The load re-creates the script from its file, running OnInit, and then sets the saved
    // globals.
    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(content, L"globals"));
    script = FirstScript();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetScriptPath(), L"maps/globals.lua");
    const std::vector<SScriptGlobal> globals = script->GetEngine()->CollectGlobals();
    ASSERT_NE(Global(globals, "x"), nullptr);
    EXPECT_EQ(Global(globals, "x")->number, 5.0); // over OnInit's 0
    EXPECT_EQ(Global(globals, "flag")->type, kScriptTypeBoolean);
    EXPECT_FALSE(Global(globals, "flag")->boolean);
    EXPECT_EQ(Global(globals, "fraction")->number, -2.75);
    EXPECT_EQ(Global(globals, "big")->number, 1e300);
    // The saved string stops at the embedded zero byte, so "a\0b" comes back as "a".
    EXPECT_EQ(Global(globals, "name")->text, "a"); // cut at its zero byte
    EXPECT_EQ(Global(globals, "empty")->text, "");
    // fDeltaTime is itself a number global, so it is saved and restored like the script's own
    // values.
    EXPECT_NEAR(Global(globals, "fDeltaTime")->number, 1.0 / 30.0, 1e-7);
    // A type of 0 means the global is absent after the load: tables and functions are dropped from
    // the record.
    EXPECT_EQ(script->GetEngine()->GetGlobalType("list"), 0); // tables and functions are not kept
    EXPECT_EQ(script->GetEngine()->GetGlobalType("fn"), 0);
    // Functions come back from re-running the script file, not from the record.
    EXPECT_EQ(script->GetEngine()->GetGlobalType("Setup"), kScriptTypeFunction);
    EXPECT_EQ(script->GetEngine()->GetGlobalType("test_note"), kScriptTypeFunction);
    app.Step(2);
    // "init" is from the load; no "start" follows, because the save was made after the first
    // update.
    EXPECT_EQ(g_notes, std::vector<std::string>{"init"}); // no second OnLevelStart

    // Saved before its first update, the level starts once more after the load.
    g_notes.clear();
    ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(beforeFirstUpdate, L"early"));
    // The pending first update is part of the saved state, so the early save restores it.
    EXPECT_TRUE(FirstScript()->IsFirstUpdatePending());
    app.Step(2);
    // "init" comes from the load and "start" from the first step after it.
    EXPECT_EQ(g_notes, (std::vector<std::string>{"init", "start"}));
}

// A saved level script record is checked whole before the running game is cleared for it.
TEST(LevelScript, DamagedSavedRecordsAreRefused)
{
    CMapApp app;
    // A running script that must be left untouched by every refused load.
    CLevelScript* running = MakeScript("maps/ok.lua", "value = 1");
    ASSERT_TRUE(running->IsRunning());

    // One record: the flag, the path, then the globals.
    const auto record = [](const std::u16string& path, const std::function<void(CSaveStream*)>& globals)
    {
        // Builds a saved game with one record: the head, a 75-byte zero-padded header holding the
        // type name, then the fields. The writer is built on the same vector after the head and
        // header are in it, so the fields follow them.
        Bytes bytes = testing_support::SavedGameHead(1);
        Bytes header(75, 0);
        std::memcpy(header.data(), "level_script", 12);
        bytes.insert(bytes.end(), header.begin(), header.end());
        CSaveStreamMemoryWriter stream(bytes);
        uint32_t flag = 0;
        TransferU32(&stream, flag);
        uint32_t length = static_cast<uint32_t>(path.size());
        TransferU32(&stream, length);
        for (char16_t unit : path)
        {
            uint16_t value = unit;
            TransferU16(&stream, value);
        }
        globals(&stream);
        return bytes;
    };
    // Writes one global as a count of 1, a type code, a text length, at most 16 text bytes, a name
    // length and at most 16 name bytes. A length above its cap is declared but backed by only 16
    // bytes, so the cap check has to refuse it before the missing bytes matter.
    const auto one = [](uint32_t type, uint32_t textLength, uint32_t nameLength)
    {
        return [=](CSaveStream* stream)
        {
            uint32_t count = 1;
            TransferU32(stream, count);
            uint32_t code = type;
            TransferU32(stream, code);
            uint32_t text = textLength;
            TransferU32(stream, text);
            Bytes bytes(std::min<uint32_t>(textLength, 16), 'a');
            stream->Transfer(bytes.data(), bytes.size());
            uint32_t name = nameLength;
            TransferU32(stream, name);
            Bytes nameBytes(std::min<uint32_t>(nameLength, 16), 'n');
            stream->Transfer(nameBytes.data(), nameBytes.size());
        };
    };
    const auto noGlobals = [](CSaveStream* stream)
    {
        uint32_t count = 0;
        TransferU32(stream, count);
    };

    struct Case
    {
        std::string what;
        Bytes content;
        bool loads;
    };

    // 256 letters plus ".lua" give the 260-unit path that is refused. The sound record holds a
    // 3-byte text and a 4-byte name. The cut-short record ends before the global count.
    const Case cases[] = {
        {"a sound record", record(u"maps/ok.lua", one(kScriptTypeString, 3, 4)), true},
        {"no script", record(u"", noGlobals), true},
        {"a path of 260 units", record(std::u16string(256, u'a') + u".lua", noGlobals), false},
        {"a path that climbs out", record(u"../ok.lua", noGlobals), false},
        {"an absolute path", record(u"/tmp/ok.lua", noGlobals), false},
        {"a type code of a table", record(u"maps/ok.lua", one(5, 3, 4)), false},
        {"a string over its cap", record(u"maps/ok.lua", one(kScriptTypeString, kMaxSavedGlobalTextBytes + 1, 4)),
         false},
        {"a name over its cap", record(u"maps/ok.lua", one(kScriptTypeBoolean, 0, kMaxSavedGlobalNameBytes + 1)),
         false},
        {"a global count over its cap",
         record(u"maps/ok.lua",
                [](CSaveStream* stream)
                {
                    uint32_t count = kMaxSavedScriptGlobals + 1;
                    TransferU32(stream, count);
                }),
         false},
        {"a record cut short", record(u"maps/ok.lua", [](CSaveStream*) {}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A refused load must leave exactly these entities, proving the record is checked before
        // anything is cleared.
        const std::vector<CEntity*> before = g_EntityManager->GetEntities();
        ASSERT_EQ(g_EntityManager->LoadStateFromMemory(c.content, L"script"), c.loads) << CMapApp::Log();
        if (!c.loads)
        {
            EXPECT_EQ(g_EntityManager->GetEntities(), before);
        }
        else
        {
            // A successful load replaces the script, so the pointer is fetched again.
            running = FirstScript();
        }
    }
    // Only the cases that fail record checks write this line; the path and cap cases write it with
    // the same record number and game name.
    EXPECT_TRUE(LogHas("EMGR: Saved game holds a damaged \"level_script\" record (record 1 of 1): script\n"));
}

// Every map script function with right and wrong arguments: no Lua error, the wrong calls logged with
// the function's name, the right ones doing what they say on the running map.
TEST(MapScriptFunctions, RightAndWrongCallsOnTheRunningMap)
{
    struct Case
    {
        std::string code;
        std::function<void(CGameMap*, CLevelScript*)> check;
        // With an empty logLine the case also requires that no Lua error was logged.
        std::string logLine; ///< empty: none expected
    };

    // color_rgb(255, 128, 0) gives 0xFFFF8000 = 4294934528: the alpha byte, then 255, 128 and 0 as
    // the colour bytes. Both wrong calls give the same fallback 0xFFFF00FF = 4294902015. A
    // component of 256 must still stay within 32 bits.
    const Case cases[] = {
        {"r = color_rgb(255, 128, 0)", [](CGameMap*, CLevelScript* s) { EXPECT_EQ(NumberOf(s, "r"), 4294934528.0); },
         ""},
        {"r = color_rgb(256, 0, 0)", [](CGameMap*, CLevelScript* s) { EXPECT_LE(NumberOf(s, "r"), 4294967295.0); }, ""},
        {"r = color_rgb(1, 2)", [](CGameMap*, CLevelScript* s) { EXPECT_EQ(NumberOf(s, "r"), 4294902015.0); },
         "COLOR_RGB: Wrong Argument Count\n"},
        {"r = color_rgb('red', 2, 3)", [](CGameMap*, CLevelScript* s) { EXPECT_EQ(NumberOf(s, "r"), 4294902015.0); },
         "COLOR_RGB: the components are not numbers\n"},
        {"draw_text('x', 1, 2)", {}, "DRAW_TEXT: wrong argument count\n"},
        {"draw_text({}, 1, 2, 3)", {}, "DRAW_TEXT: the text is not a string\n"},
        {"map_set()", [](CGameMap* m, CLevelScript*) { EXPECT_EQ(m->GetReloadCountdown(), -1.0f); },
         "MAP_SET: wrong argument count\n"},
        {"map_set(nil)", [](CGameMap* m, CLevelScript*) { EXPECT_EQ(m->GetReloadCountdown(), -1.0f); },
         "MAP_SET: the map path is not a string\n"},
        {"map_set('maps/next.gcm')",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(g_NextMapPath, L"maps/next.gcm");
             EXPECT_EQ(m->GetReloadCountdown(), 2.0f);
             EXPECT_TRUE(m->GetKeepList().empty());
         },
         ""},
        {"map_set('maps/first.gcm'); map_set('maps/second.gcm', true); map_set('maps/second.gcm', true)",
         [](CGameMap* m, CLevelScript*)
         {
             // Repeated calls keep the first call's countdown of 2 but take the last path. Asking
             // twice to keep the player lists it once.
             EXPECT_EQ(g_NextMapPath, L"maps/second.gcm"); // the last path, the first call's moment
             EXPECT_EQ(m->GetReloadCountdown(), 2.0f);
             EXPECT_EQ(m->GetKeepList(), std::vector<CEntity*>{g_EntityManager->FindByType("player")});
         },
         ""},
        {"map_set(string.rep('m', 260))", [](CGameMap* m, CLevelScript*) { EXPECT_EQ(m->GetReloadCountdown(), -1.0f); },
         ""},
        {"map_set('maps/../../etc/passwd')",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(m->GetReloadCountdown(), -1.0f);
             EXPECT_NE(g_NextMapPath, L"maps/../../etc/passwd");
         },
         "PACK: Map path refused: maps/../../etc/passwd - It does not lie in the game's maps/ folder.\n"},
        {"map_set('/etc/passwd', true)",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(m->GetReloadCountdown(), -1.0f);
             EXPECT_TRUE(m->GetKeepList().empty());
         },
         "PACK: Map path refused: /etc/passwd - It does not lie in the game's maps/ folder.\n"},
        {"music_set(4, 'music/menu_loop.ogg'); music_set(-1, 'music/menu_loop.ogg')",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(CGameMapTestAccess(m).NormalMusic(), nullptr);
             EXPECT_EQ(CGameMapTestAccess(m).CustomMusic(), nullptr);
         },
         "MUSIC_SET: there is no music slot -1\n"},
        {"music_set(0)", {}, "MUSIC_SET: wrong argument count\n"},
        {"music_set('one', 'music/menu_loop.ogg')",
         [](CGameMap* m, CLevelScript*) { EXPECT_EQ(CGameMapTestAccess(m).NormalMusic(), nullptr); },
         "MUSIC_SET: wrong argument types\n"},
        {"music_set(0, 'music/menu_loop.ogg'); music_set(1, 'music/test_long.ogg')",
         [](CGameMap* m, CLevelScript*)
         {
             ASSERT_NE(CGameMapTestAccess(m).NormalMusic(), nullptr);
             EXPECT_TRUE(CGameMapTestAccess(m).NormalMusic()->IsPlaying());
             EXPECT_TRUE(CGameMapTestAccess(m).NormalMusic()->IsLooping());
             EXPECT_EQ(CGameMapTestAccess(m).NormalMusic()->GetCategory(), kSoundCategoryMusic);
             EXPECT_EQ(g_SoundSystem->GetVolume(CGameMapTestAccess(m).NormalMusic()), 0.0f);
             ASSERT_NE(CGameMapTestAccess(m).CombatMusic(), nullptr);
             EXPECT_FALSE(CGameMapTestAccess(m).CombatMusic()->IsPlaying()); // silent until combat begins
         },
         ""},
        {"music_set(2, 'music/test_long.ogg')",
         [](CGameMap* m, CLevelScript*)
         {
             ASSERT_NE(CGameMapTestAccess(m).CustomMusic(), nullptr);
             EXPECT_FALSE(CGameMapTestAccess(m).CustomMusic()->IsLooping());
             EXPECT_FALSE(CGameMapTestAccess(m).CustomMusic()->IsPlaying());
         },
         ""},
        {"music_set(2, 'music/test_long.ogg'); music_set(3, 'music/test_short.ogg')",
         [](CGameMap* m, CLevelScript*)
         {
             ASSERT_NE(CGameMapTestAccess(m).CustomMusic(), nullptr);
             EXPECT_TRUE(CGameMapTestAccess(m).CustomMusic()->IsLooping());
             EXPECT_EQ(CGameMapTestAccess(m).CustomMusic()->GetPath(), L"music/test_short.ogg");
         },
         ""},
        {"music_set(3, 'music/test_long.ogg'); music_custom_enable(1)",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(CGameMapTestAccess(m).GetCustomMusicMode(), 1);
             EXPECT_FALSE(CGameMapTestAccess(m).CustomMusic()->IsPlaying());
         },
         ""},
        {"music_set(3, 'music/test_long.ogg'); music_custom_enable(2)",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(CGameMapTestAccess(m).GetCustomMusicMode(), 1);
             EXPECT_TRUE(CGameMapTestAccess(m).CustomMusic()->IsPlaying());
         },
         ""},
        {"music_custom_enable(1); music_custom_enable(0)",
         [](CGameMap* m, CLevelScript*) { EXPECT_EQ(CGameMapTestAccess(m).GetCustomMusicMode(), 0); }, ""},
        {"music_custom_enable('loud')",
         [](CGameMap* m, CLevelScript*) { EXPECT_EQ(CGameMapTestAccess(m).GetCustomMusicMode(), 0); },
         "MUSIC_CUSTOM_ENABLE: the mode is not a number\n"},
        {"music_custom_enable()", {}, "MUSIC_CUSTOM_ENABLE: wrong argument count\n"},
        {"game_save()", [](CGameMap* m, CLevelScript*) { EXPECT_TRUE(m->IsSaveRequested()); }, ""},
        {"mission_failed(); mission_complete()", [](CGameMap* m, CLevelScript*) { EXPECT_EQ(m->GetMissionState(), 2); },
         ""},
        {"mission_complete(1, 2, 3)", [](CGameMap* m, CLevelScript*) { EXPECT_EQ(m->GetMissionState(), 1); }, ""},
        {"mission_complete_demo()",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_EQ(m->GetMissionState(), 1);
             EXPECT_EQ(m->GetFade(), 1.0f);
         },
         ""},
        {"mission_quit(); mission_quit()",
         [](CGameMap* m, CLevelScript*)
         {
             EXPECT_TRUE(m->m_removePending);
             int menus = 0;
             SEntityFindCursor cursor;
             while (g_EntityManager->FindNextByType("main_menu", &cursor))
             {
                 ++menus;
             }
             EXPECT_EQ(menus, 1);
         },
         ""},
        {"x, y = pn_get_pos('exit'); a, b = pn_get_pos(42); c, d = pn_get_pos('none')",
         [](CGameMap*, CLevelScript* s)
         {
             EXPECT_EQ(NumberOf(s, "x"), 120.5);
             EXPECT_EQ(NumberOf(s, "y"), -40.0);
             EXPECT_EQ(NumberOf(s, "a"), 7.0); // a number names the node "42"
             EXPECT_EQ(NumberOf(s, "c"), 0.0);
             EXPECT_EQ(NumberOf(s, "d"), 0.0);
         },
         ""},
        {"x = 1; x, y = pn_get_pos()",
         [](CGameMap*, CLevelScript* s) { EXPECT_EQ(s->GetEngine()->GetGlobalType("x"), 0); },
         "PN_GET_POS: wrong argument count\n"},
        {"x = 1; x = pn_get_pos('exit', 'start')",
         [](CGameMap*, CLevelScript* s) { EXPECT_EQ(s->GetEngine()->GetGlobalType("x"), 0); },
         "PN_GET_POS: wrong argument count\n"},
    };

    CMapApp app;
    // A map with a player for map_set's keep list and a level script whose file each case
    // rewrites.
    CTestMap file(12, 4, 0xFF606060u);
    file.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    file.AddSurface(0, CRect(0, 0, 640, 480), kWhite);
    file.AddEntity("player", {});
    file.AddEntity("level_script", {{"script", "maps/calls.lua"}});
    file.Write("maps/calls.gcm");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // The script file is rewritten before StartMap, so each case's map loads that case's code.
        testing_support::WriteFileText("maps/calls.lua", "function Run() " + c.code + " end");
        testing_support::WriteFileText("last_run.log", "");
        CGameMap* map = app.StartMap(L"maps/calls.gcm");
        ASSERT_TRUE(map->IsLoaded());
        // Node list set by hand: a duplicate "exit" shows that the first one wins, and "42" is
        // there for the numeric lookup.
        CGameMapTestAccess(map).PosNodes() = {SPosNode{"exit", 120.5f, -40.0f}, SPosNode{"42", 7.0f, 8.0f},
                                              SPosNode{"exit", 1.0f, 1.0f}};
        CLevelScript* script = FirstScript();
        ASSERT_NE(script, nullptr);
        Send(script, "Run");
        // Every call, right or wrong, must leave the script running; wrong calls only log.
        EXPECT_TRUE(script->IsRunning()) << CMapApp::Log();
        if (c.check)
        {
            c.check(map, script);
        }
        if (c.logLine.empty())
        {
            EXPECT_EQ(CMapApp::Log().find("SE LUA Error"), std::string::npos) << CMapApp::Log();
        }
        else
        {
            EXPECT_TRUE(LogHas(c.logLine)) << CMapApp::Log();
        }
        // Clearing the mission state and flagging removal lets the next step unload the map, so
        // the next case starts a fresh one.
        CGameMapTestAccess(map).SetMissionState(0);
        map->m_removePending = true;
        app.Step();
        ASSERT_EQ(FindGameMap(), nullptr);
        // Removes the menus mission_quit opened, so the next case's menu count starts from none.
        while (CEntity* menu = g_EntityManager->FindByType("main_menu"))
        {
            g_EntityManager->Delete(menu);
        }
    }

    // Without a game map the map functions do nothing, and say so only where nothing could happen.
    g_notes.clear();
    // Created with no game map loaded: map_set and mission_quit must do nothing silently, and only
    // game_save reports.
    CLevelScript* alone = MakeScript("maps/alone.lua", "function Run() map_set('maps/x.gcm'); mission_quit(); "
                                                       "game_save(); x, y = pn_get_pos('exit') end");
    Send(alone, "Run");
    EXPECT_TRUE(alone->IsRunning());
    // With no map, pn_get_pos still returns numbers, 0 and 0.
    EXPECT_EQ(NumberOf(alone, "x"), 0.0);
    EXPECT_EQ(g_EntityManager->FindByType("main_menu"), nullptr);
    EXPECT_TRUE(LogHas("GAME_SAVE: there is no game map to save\n"));
}

// Scripts ending with their level may tidy up, but not end, change or save the level.
TEST(MapScriptFunctions, AScriptEndingWithItsLevelCannotEndOrSaveIt)
{
    CMapApp app;
    // A pack name makes any save go to profile/pack.gsf, which the end of the first part checks is
    // absent.
    g_MissionPackName = L"pack";
    CTestMap file(12, 4, 0xFF606060u);
    file.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    file.AddEntity("level_script", {{"script", "maps/ending.lua"}});
    file.Write("maps/ending.gcm");
    testing_support::WriteFileText("maps/ending.lua", R"(
        function OnDestroy()
            test_note("destroy")
            game_save(); mission_quit(); map_set("maps/ending.gcm"); mission_complete()
        end
    )");
    g_notes.clear();
    CGameMap* map = app.StartMap(L"maps/ending.gcm");
    ASSERT_TRUE(map->IsLoaded());
    // Restarting destroys the first script; the calls in its OnDestroy must not change the map
    // state checked below.
    map->RestartInPlace(); // the first script goes, a new one comes
    EXPECT_EQ(g_notes, std::vector<std::string>{"destroy"});
    EXPECT_FALSE(map->m_removePending);
    EXPECT_FALSE(map->IsSaveRequested());
    EXPECT_EQ(map->GetReloadCountdown(), -1.0f);
    EXPECT_EQ(map->GetMissionState(), 0);
    EXPECT_EQ(g_EntityManager->FindByType("main_menu"), nullptr);
    app.Step();
    // The step after the restart writes no save either.
    EXPECT_FALSE(std::filesystem::exists("profile/pack.gsf"));

    // A save asked for in "OnInit" while a saved game loads is written once the load is over, and the
    // saved game that was being read is intact.
    testing_support::WriteFileText("maps/ending.lua", "function OnInit() game_save() end");
    // The new script asks for a save in OnInit while the map restarts.
    map->RestartInPlace();
    // That request is written on this step.
    app.Step();
    ASSERT_TRUE(std::filesystem::exists("profile/pack.gsf"));
    const std::string before = testing_support::ReadFileText("profile/pack.gsf");
    // Loading runs OnInit again, which asks for another save. It must not write to the file being
    // read.
    ASSERT_TRUE(g_EntityManager->LoadState(L"profile/pack.gsf"));
    EXPECT_EQ(testing_support::ReadFileText("profile/pack.gsf"), before);
    // The request made during the load is still pending, and the next step writes it.
    EXPECT_TRUE(FindGameMap()->IsSaveRequested());
    app.Step();
    EXPECT_FALSE(FindGameMap()->IsSaveRequested());
}

TEST(LevelScript, DrawTextDrawsExpandedTextInTheCameraInForce)
{
    CMapApp app;
    // A frame without the script, to show below that the script changed the picture.
    const std::vector<uint32_t> blank = app.DrawFrame();
    // The key expands to its text; the colour is the number color_rgb makes.
    CLevelScript* script = MakeScript(
        "maps/text.lua", "function OnFrameDraw() draw_text('$MISSIONS', 10, 20, color_rgb(255, 255, 255), 2) end");
    const std::vector<uint32_t> drawn = app.DrawFrame();
    g_EntityManager->Delete(script);

    // The same text drawn by the renderer itself.
    g_Renderer->HandleFocus();
    g_Renderer->Clear(0xFF000000u);
    g_Renderer->SetCamera(SCamera());
    g_Renderer->DrawText(nullptr, ExpandText("$MISSIONS"), 10, 20, 0xFFFFFFFFu, 2.0f);
    g_Renderer->FlushStates();
    std::vector<uint32_t> expected;
    g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, expected);
    g_Renderer->Present();

    EXPECT_NE(drawn, blank);
    EXPECT_EQ(drawn, expected);
    // Light text from x = 10 on, about the line at y = 20; nothing anywhere else.
    int lit = 0;
    int outside = 0;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            // Only the lowest byte of each pixel is tested; above 0x80 counts as text ink.
            const bool bright = (map_test::PixelOf(drawn, x, y) & 0xFFu) > 0x80u;
            (x >= 10 && x < 240 && y >= 5 && y < 40 ? lit : outside) += bright ? 1 : 0;
        }
    }
    // Ink inside the box from x = 10 and around y = 20, and none outside it.
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
}

// A text with line breaks: each line drawn one under the other from the same x, 15 units apart at
// scale 1, as the renderer draws each line by itself; the break itself draws nothing. A break
// written as the two characters backslash and n is expanded like one that Lua's own "\n" makes.
TEST(LevelScript, DrawTextStartsANewLineAtEachLineBreak)
{
    CMapApp app;
    // Expected lines at y = 300, 322.5, 345 and 367.5: 15 units × 1.5 scale = 22.5 apart. The
    // third line is empty.
    const auto expected = []
    {
        g_Renderer->HandleFocus();
        g_Renderer->Clear(0xFF000000u);
        g_Renderer->SetCamera(SCamera());
        g_Renderer->DrawText(nullptr, ExpandText("$MISSIONS"), 100, 300, 0xFFFFFFFFu, 1.5f);
        g_Renderer->DrawText(nullptr, L"to the door", 100, 322.5f, 0xFFFFFFFFu, 1.5f);
        g_Renderer->DrawText(nullptr, L"", 100, 345, 0xFFFFFFFFu, 1.5f);
        g_Renderer->DrawText(nullptr, L"end", 100, 367.5f, 0xFFFFFFFFu, 1.5f);
        g_Renderer->FlushStates();
        std::vector<uint32_t> pixels;
        g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
        g_Renderer->Present();
        return pixels;
    }();
    // The first string has Lua's "\n" escape, giving real line breaks. The second has "\\n",
    // giving a backslash followed by n, which draw_text must expand the same way.
    const char* const texts[] = {R"('$MISSIONS \nto the door\n\nend')", R"('$MISSIONS \\nto the door\\n\\nend')"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        CLevelScript* script = MakeScript("maps/text.lua", std::string("function OnFrameDraw() draw_text(") + text +
                                                               ", 100, 300, color_rgb(255, 255, 255), 1.5) end");
        const std::vector<uint32_t> drawn = app.DrawFrame();
        g_EntityManager->Delete(script);
        EXPECT_EQ(drawn, expected);
        // Ink in the bands of the three lines of text, none in the band of the empty one.
        const auto bright = [&drawn](float middle)
        {
            int count = 0;
            // Scans a 22-row band centred on each line's y.
            for (int y = static_cast<int>(middle - 11.0f); y < static_cast<int>(middle + 11.0f); ++y)
            {
                for (int x = 0; x < 640; ++x)
                {
                    count += (map_test::PixelOf(drawn, x, y) & 0xFFu) > 0x80u ? 1 : 0;
                }
            }
            return count;
        };
        EXPECT_GT(bright(300.0f), 50);
        EXPECT_GT(bright(322.5f), 50);
        EXPECT_EQ(bright(345.0f), 0);
        // "end" is short, so its band needs only a smaller amount of ink.
        EXPECT_GT(bright(367.5f), 10);
    }
}

// The shipped levels: each script runs, gives its level music and saves at the start of a pack
// mission, and completes the mission when the exit trigger calls it.
TEST(LevelScripts, TheShippedLevelsCompleteAtTheirExit)
{
    struct Case
    {
        std::wstring map;
        int mission; ///< index in the default pack; -1: the tutorial
    };

    const Case cases[] = {{L"maps/tutorial.gcm", -1}, {L"maps/mission1.gcm", 0}, {L"maps/mission2.gcm", 1}};
    CMapApp app;
    // Copies the shipped maps and scripts into the working folder where the maps are loaded from.
    std::filesystem::copy(testing_support::DataDir() / "maps", "maps", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories("mpacks");
    std::filesystem::copy(testing_support::DataDir() / "mpacks/default.txt", "mpacks/default.txt");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WideToNarrow(c.map));
        // Clears the campaign state from the previous case, so the tutorial runs outside any pack.
        ClearCampaign();
        if (c.mission >= 0)
        {
            g_MissionPackName = L"default";
            g_MissionIndex = c.mission;
            g_MissionCount = 2;
        }
        CGameMap* map = app.StartMap(c.map);
        ASSERT_TRUE(map->IsLoaded()) << CMapApp::Log();
        CLevelScript* script = FirstScript();
        ASSERT_NE(script, nullptr);
        EXPECT_TRUE(script->IsRunning()) << CMapApp::Log();
        ASSERT_NE(CGameMapTestAccess(map).NormalMusic(), nullptr);
        EXPECT_EQ(CGameMapTestAccess(map).NormalMusic()->GetPath(), L"music/level_sneak.ogg");
        app.Step(2);
        EXPECT_EQ(map->GetMissionState(), 0);
        // The save at the start of the level is written only for pack missions.
        EXPECT_EQ(std::filesystem::exists("profile/default.gsf"), c.mission >= 0);
        // The exit trigger sends its target to the level script.
        Send(script, "OnExit");
        EXPECT_EQ(map->GetMissionState(), 1);
        EXPECT_TRUE(script->IsRunning()) << CMapApp::Log();
        EXPECT_EQ(CMapApp::Log().find("SE LUA Error"), std::string::npos) << CMapApp::Log();
        CGameMapTestAccess(map).SetMissionState(0);
        map->m_removePending = true;
        app.Step();
        std::filesystem::remove("profile/default.gsf");
    }
}
