// "Compile map" in the map editor as a level maker uses it: the map opened, the compile chosen from
// the options menu, the progress panel drawn over the editor (read back from real GL), the compiled
// map written for the game, a compile that cannot write shown in a message box, and the warnings it
// lists, the same as the command-line compiler's.
#include "core/gui/GuiDialogs.h"
#include "core/render/Renderer.h"
#include "level/map/CompiledMap.h"
#include "platform/StringUtil.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tests/tools/editor/EditorRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kPanelFill = 0xFFD8DEE6u;
constexpr uint32_t kBarBack = 0xFF404850u;

// A map source of the README's room (ReadmeRoom) with the case's entities, and the warnings both
// compiles list for it.
struct SWarnCase
{
    const char* name;
    std::vector<std::string> entities;
    std::vector<std::string> warnings; ///< both compiles list these, in this order
};

class EditorCompileRun : public editor_run::EditorRunTest
{
protected:
    void SetUp() override
    {
        EditorRunTest::SetUp();
        fs::copy(compiler_test::CompilerFixtures() / "textures", "textures", fs::copy_options::recursive);
        fs::copy_file(compiler_test::CompilerFixtures() / "small.gmf", "maps/small.gmf");
        SetGuiDialogFrameHook(
            [this]
            {
                std::vector<uint32_t> pixels;
                g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
                m_panelFrames.push_back(std::move(pixels));
            });
    }

    void TearDown() override
    {
        SetGuiDialogFrameHook({});
        EditorRunTest::TearDown();
    }

    /// Compiles each case with map_compile, then opens it in the editor and compiles it there ("Compile
    /// map with LQ lightmap w/o AO"): map_compile prints the case's warnings and a last line that
    /// counts them, and the editor's box lists the same lines under its count (no box without one).
    void CompileInBoth(const std::vector<SWarnCase>& cases);

    std::vector<std::vector<uint32_t>> m_panelFrames;
};

size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    return static_cast<size_t>(
        std::count_if(pixels.begin(), pixels.end(), [colour](uint32_t p) { return editor_run::Near(p, colour, 3); }));
}
} // namespace

TEST_F(EditorCompileRun, CompileMapShowsItsPanelOverTheEditorAndWritesTheMap)
{
    const fs::path folder = fs::current_path();
    OpenEditor().Then([this, folder] { m_script.files.push_back((folder / "maps/small.gmf").wstring()); });
    ChooseOption(L"Open LEV File")
        .Then(
            [this, folder]
            {
                ASSERT_EQ(editor_run::Editor()->m_blocks.size(), 8u);
                m_script.files.push_back((folder / "maps/small.gcm").wstring());
            });
    ChooseOption(L"Compile map")
        .Then(
            [this, folder]
            {
                SMapData map;
                EXPECT_TRUE(ReadCompiledMap(L"maps/small.gcm", map));
                EXPECT_EQ(map.renderBlocks.size(), 2u);
                map.Free();
                // The same bytes as the compile without the editor.
                EXPECT_TRUE(compiler_test::Gunzip("maps/small.gcm") ==
                            compiler_test::Gunzip(compiler_test::CompilerFixtures() / "golden.gcm"));
                ASSERT_FALSE(m_panelFrames.empty());
                const std::vector<uint32_t>& frame = m_panelFrames.front();
                EXPECT_GT(CountNear(frame, kPanelFill), 10000u);
                EXPECT_GT(CountNear(frame, kBarBack), 4000u);
                // Around the panel the editor's last frame: its tool column's black frame line.
                const uint32_t line = frame[200 * 640 + 540] & 0xFFFFFFu;
                const uint32_t beside = frame[200 * 640 + 539] & 0xFFFFFFu;
                EXPECT_TRUE(line == 0 || beside == 0);
                EXPECT_TRUE(m_script.boxesShown.empty()) << "nothing to save before opening, nothing to tell";
                m_script.files.push_back((folder / "no/such/folder/small.gcm").wstring());
            });
    ChooseOption(L"Compile map with LQ lightmap")
        .Then(
            [this]
            {
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                EXPECT_EQ(m_script.boxesShown.back().caption, L"Compile map");
                EXPECT_NE(m_script.boxesShown.back().text.find(L"The compiled map could not be written to"),
                          std::wstring::npos);
                EXPECT_NE(editor_run::Editor(), nullptr) << "the editor goes on";
            });
    m_run.Run();
}

namespace
{
// A room as "Making levels" in the README builds it, as the editor saves it: a Solid floor and two
// Solid walls of brick, a player and a lamp, and the entities of the case after them.
std::string ReadmeRoom(const std::vector<std::string>& moreEntities)
{
    std::string text = "GMEF\n<variables>\n<blocks> 3\n";
    for (const char* vertices :
         {"0 400  640 400  640 440  0 440  ", "0 0  40 0  40 400  0 400  ", "600 0  640 0  640 400  600 400  "})
    {
        text += std::string("1 4\ntextures/level/brick.mat\n0 0 0.25 0.25 0\n") + vertices + "\n";
    }
    text += "<entities> " + std::to_string(2 + moreEntities.size()) + "\n";
    text += "player 100 368 0  \n##dir#1#x#100#y#368##\n";
    text += "light 320 200 0  \n##color#-1#dir_x#0#dir_y#0#name##radius#300#size#16#x#320#y#200##\n";
    for (const std::string& entity : moreEntities)
    {
        text += entity;
    }
    return text;
}

// The warning lines map_compile printed, without their prefix.
std::vector<std::wstring> CommandLineWarnings(const std::string& output)
{
    constexpr std::string_view kPrefix = "map_compile: warning: ";
    std::vector<std::wstring> warnings;
    size_t start = 0;
    while (start < output.size())
    {
        const size_t end = std::min(output.find('\n', start), output.size());
        const std::string_view line(output.data() + start, end - start);
        if (line.starts_with(kPrefix))
        {
            warnings.push_back(NarrowToWide(line.substr(kPrefix.size())));
        }
        start = end + 1;
    }
    return warnings;
}

void EditorCompileRun::CompileInBoth(const std::vector<SWarnCase>& cases)
{
    std::vector<std::vector<std::wstring>> commandLine;
    for (const SWarnCase& c : cases)
    {
        const std::string source = std::string("maps/") + c.name + ".gmf";
        testing_support::WriteFileText(source, ReadmeRoom(c.entities));
        const compiler_test::SRun run =
            compiler_test::RunCompiler(MAP_COMPILE_PATH, ". " + source + " maps/" + c.name + "_cl.gcm --lq --no-ao");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        commandLine.push_back(CommandLineWarnings(run.output));
        std::vector<std::wstring> expected;
        for (const std::string& warning : c.warnings)
        {
            expected.push_back(NarrowToWide(warning));
        }
        EXPECT_EQ(commandLine.back(), expected) << c.name << ":\n" << run.output;
        const size_t count = c.warnings.size();
        EXPECT_TRUE(run.output.ends_with("\nmap_compile: " + std::string(c.name) + "_cl.gcm written with " +
                                         std::to_string(count) + (count == 1 ? " warning\n" : " warnings\n")))
            << c.name << ":\n"
            << run.output;
    }

    OpenEditor();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string name = cases[i].name;
        m_run.Then([this, name] { m_script.files.push_back(NarrowToWide("maps/" + name + ".gmf")); });
        ChooseOption(L"Open LEV File")
            .Then([this, name] { m_script.files.push_back(NarrowToWide("maps/" + name + ".gcm")); });
        ChooseOption(L"Compile map with LQ lightmap w/o AO")
            .Then(
                [this, name, warnings = commandLine[i]]
                {
                    SCOPED_TRACE(name);
                    EXPECT_TRUE(fs::is_regular_file("maps/" + name + ".gcm"));
                    std::vector<std::wstring> listed;
                    for (const plat::MessageBoxRequest& box : m_script.boxesShown)
                    {
                        if (box.caption != L"Compile map")
                        {
                            continue;
                        }
                        // "The map was compiled with N warnings:", then a warning a line.
                        const std::wstring heading = L"The map was compiled with " + std::to_wstring(warnings.size()) +
                                                     (warnings.size() == 1 ? L" warning:\n" : L" warnings:\n");
                        EXPECT_TRUE(box.text.starts_with(heading)) << WideToNarrow(box.text);
                        size_t start = box.text.find(L'\n') + 1;
                        while (start < box.text.size())
                        {
                            const size_t end = box.text.find(L'\n', start);
                            listed.push_back(box.text.substr(start, end - start));
                            start = end + 1;
                        }
                    }
                    EXPECT_EQ(listed, warnings);
                    m_script.boxesShown.clear();
                });
    }
    m_run.Run();
}
} // namespace

// The editor's "Compile map" and map_compile list the same warnings for the same map source: what the
// reader left out of it (entities of an undeclared type, each named in a box as the map opens), and
// Solid blocks that no ambient light lights (a lamp does not), so that the room the README teaches
// plays pitch black unless it has one.
TEST_F(EditorCompileRun, TheEditorsCompileWarnsAsMapCompileDoes)
{
    const std::string ufo = "ufo 200 300 0  \n##\n";
    const std::string unlit = "the map has no ambient light (an entity of type light_ambient): lamps do not light "
                              "Solid blocks, so its 3 Solid blocks would be black in the game";
    CompileInBoth({
        {"room", {}, {unlit}},
        {"aliens",
         {ufo, ufo},
         {"left out of aliens.gmf, line 21: entity 2 (ufo): its type is not declared",
          "left out of aliens.gmf, line 23: entity 3 (ufo): its type is not declared", unlit}},
        {"black",
         {"light_ambient 320 100 0  \n##color#-16777216##\n"},
         {"the map's ambient light (light_ambient) is black: lamps do not light Solid blocks, so its 3 "
          "Solid blocks would be black in the game"}},
        {"lit", {"light_ambient 320 100 0  \n##color#-13619152##\n"}, {}},
    });
}

// Each entity type that names a file or a weapon: a picture that is missing or no PNG image, a script
// that is missing, and a weapon the game does not have (its names are case-sensitive), are warned of
// as a missing material is, once per name and type, by both compiles. A path outside the game folder
// counts as missing; a name left empty or a "$" key is checked only where the game reads it as a path.
// A map whose entities name only what is there compiles with 0 warnings.
TEST_F(EditorCompileRun, BothCompilesWarnOfMissingFilesAndUnknownWeapons)
{
    const std::string lit = "light_ambient 320 100 0  \n##color#-13619152##\n";
    auto backdrop = [](const std::string& picture) { return "bgrobj 320 60 0  \n##texture#" + picture + "##\n"; };
    auto enemy = [](const std::string& picture, const std::string& weapon)
    {
        return "enemy 300 368 0  \n##dfc#0.5#dir#0#name#guard#texname#" + picture + "#weapon#" + weapon +
               "#x#300#y#368##\n";
    };
    auto character = [](const std::string& picture)
    { return "cschar 200 368 0  \n##dir#1#name#keeper#texname#" + picture + "#x#200#y#368##\n"; };
    auto spawner = [](const std::string& picture, const std::string& weapon)
    {
        return "spawner 500 368 0  \n##amount#1#dfc#0.5#minsndlev#2#name#hatch#spawntime#1#texname#" + picture +
               "#weapon#" + weapon + "#when#0##\n";
    };
    auto pickup = [](const std::string& weapon) {
        return "weapon 400 380 0  \n##ammo#12#dir#1#fall#1#pos_x#400#pos_y#380#vel_x#0#vel_y#0#wpname#" + weapon +
               "##\n";
    };
    auto equip = [](const std::string& weapon)
    { return "wpequip 120 60 0  \n##ammo#24#name#" + weapon + "#slot#0##\n"; };
    auto levelScript = [](const std::string& path) { return "level_script 40 60 0  \n##script#" + path + "##\n"; };
    auto cutscene = [](const std::string& name, const std::string& path)
    { return "cutscene 80 60 0  \n##csfile#" + path + "#name#" + name + "##\n"; };
    const std::string missing = "textures/char/nobody.png is missing";
    const std::string noScript = ": the level runs without its script";
    const std::string noCutscene = ": the game shows an error box and the cutscene ends as soon as it starts";
    testing_support::WriteFileText("maps/room.lua", "function OnInit() end\n");
    testing_support::WriteFileText("maps/intro.csc", "2\n-1 p_wp_hol\n");
    const std::string intro = (fs::current_path() / "maps/intro.csc").string();

    CompileInBoth({
        {"backdrop",
         {lit, backdrop("textures/bg/night.png")},
         {"textures/bg/night.png is missing (named by entity bgrobj): the backdrop will not show in the game"}},
        {"backdrop_text",
         {lit, backdrop("textures/wall.mat")},
         {"textures/wall.mat is not a PNG image (named by entity bgrobj): the backdrop will not show in the game"}},
        {"enemy",
         {lit, enemy("textures/char/nobody.png", "shotgun")},
         {missing + " (named by entity enemy): those enemies will not show in the game",
          "weapon 'shotgun' is unknown to the game (named by entity enemy): those enemies have no weapon"}},
        {"cschar",
         {lit, character("textures/char/nobody.png")},
         {missing + " (named by entity cschar): those characters will not show in the game"}},
        {"spawner",
         {lit, spawner("textures/char/nobody.png", "rifle")},
         {missing + " (named by entity spawner): the enemies it spawns will not show in the game",
          "weapon 'rifle' is unknown to the game (named by entity spawner): the enemies it spawns have no weapon"}},
        {"pickup",
         {lit, pickup("grenade")},
         {"weapon 'grenade' is unknown to the game (named by entity weapon): the pickup will not show and cannot "
          "be taken"}},
        {"equip",
         {lit, equip("pistol_silenced")},
         {"weapon 'pistol_silenced' is unknown to the game (named by entity wpequip): the player is not given "
          "it"}},
        // Two enemies and a pickup name the same weapon, spelt as the game does not.
        {"twice",
         {lit, enemy("", "Pistol"), enemy("", "Pistol"), pickup("Pistol")},
         {"weapon 'Pistol' is unknown to the game (named by entity enemy): those enemies have no weapon",
          "weapon 'Pistol' is unknown to the game (named by entity weapon): the pickup will not show and cannot "
          "be taken"}},
        // A level script's path is read as it is: a "$" in it is no key. No path is no script.
        {"level_script",
         {lit, levelScript("maps/nothere.lua"), levelScript("$LEVEL_SCRIPT"), levelScript("")},
         {"maps/nothere.lua is missing (named by entity level_script)" + noScript,
          "$LEVEL_SCRIPT is missing (named by entity level_script)" + noScript}},
        // A cutscene without a script shows its box as one with a missing script does.
        {"cutscene",
         {lit, cutscene("gone", "maps/nothere.csc"), cutscene("blank", ""), cutscene("round", "maps/../maps/intro.csc"),
          cutscene("spoken", "$INTRO_SCRIPT")},
         {"maps/nothere.csc is missing (named by entity cutscene)" + noCutscene,
          "entity cutscene names no script" + noCutscene,
          "maps/../maps/intro.csc is missing (named by entity cutscene)" + noCutscene}},
        // A cutscene's script may be named by its full path inside the game folder.
        {"present",
         {lit, backdrop("textures/wall.png"), enemy("textures/wall.png", "pistol"), character("textures/floor.png"),
          spawner("", "pistol_s"), pickup("grenade_he"), equip("pistol"), levelScript("maps/room.lua"),
          cutscene("intro", "maps/intro.csc"), cutscene("again", intro)},
         {}},
    });
}
