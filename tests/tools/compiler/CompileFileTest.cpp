// Compiling to a file: the fixture map against its golden compiled map, the same bytes on every run,
// the command-line compiler, and the failures the editor shows.
#include "core/app/FileSystem.h"
#include "level/map/CompiledMap.h"
#include "level/map/MapValidation.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tools/editor/BlockTextures.h"
#include "tools/editor/MapSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace compiler_test;
namespace fs = std::filesystem;

namespace
{
// What differs first between two compiled maps, for a golden file that no longer matches.
std::string DescribeDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    // Both buffers are parsed back into maps so the message can say which part changed, such as
    // counts, a surface or a texel, and not only a byte offset.
    SMapData a;
    SMapData b;
    const bool readA = ReadCompiledMapFromMemory(actual.data(), actual.size(), a, L"compiled");
    const bool readB = ReadCompiledMapFromMemory(expected.data(), expected.size(), b, L"golden");
    if (!readA || !readB)
    {
        // If only one buffer fails to parse, the message names that one. If both fail, readA is
        // false, so the compiled map is the one named.
        return readA ? "the golden file does not read" : "the compiled map does not read";
    }
    // Builds one summary line per map, so a changed count shows up when the two lines are read
    // side by side.
    auto counts = [](const SMapData& m)
    {
        return std::to_string(m.surfaces.size()) + " surfaces, " + std::to_string(m.solidBlocks.size()) +
               " solid blocks, " + std::to_string(m.renderBlocks.size()) + " render blocks, " +
               std::to_string(m.ePolygons.size()) + " e-polygons, " + std::to_string(m.entities.size()) +
               " entities, " + std::to_string(m.lights.size()) + " lights, atlas " +
               std::to_string(m.lightmap.Width()) + " x " + std::to_string(m.lightmap.Height());
    };
    std::string text = "compiled: " + counts(a) + "\ngolden:   " + counts(b);
    // Only the first surface whose triangle count differs is reported. The loop stops at the
    // shorter list, so surfaces present on one side only show up in the counts above.
    for (size_t i = 0; i < std::min(a.surfaces.size(), b.surfaces.size()); ++i)
    {
        if (a.surfaces[i].triangles.size() != b.surfaces[i].triangles.size())
        {
            text += "\nsurface " + std::to_string(i) + " has " + std::to_string(a.surfaces[i].triangles.size()) +
                    " triangles, the golden one " + std::to_string(b.surfaces[i].triangles.size());
            break;
        }
    }
    // Texels are compared only when both atlases have the same size; otherwise the same index
    // would point at different places in the two images.
    if (a.lightmap.Width() == b.lightmap.Width() && a.lightmap.Height() == b.lightmap.Height())
    {
        const size_t texels = static_cast<size_t>(a.lightmap.Width()) * static_cast<size_t>(a.lightmap.Height());
        for (size_t i = 0; i < texels; ++i)
        {
            if (a.lightmap.Data()[i] != b.lightmap.Data()[i])
            {
                char line[128];
                // The flat index becomes (column, row). For example, with a width of 128, index
                // 300 is reported as (44, 2).
                std::snprintf(line, sizeof line, "\nfirst lightmap texel that differs: (%zu, %zu) %08X, golden %08X",
                              i % static_cast<size_t>(a.lightmap.Width()), i / static_cast<size_t>(a.lightmap.Width()),
                              a.lightmap.Data()[i], b.lightmap.Data()[i]);
                text += line;
                break;
            }
        }
    }
    // The scan covers only the common length. If one buffer is a prefix of the other, no mismatch
    // is found and the reported offset equals the shorter size.
    const size_t common = std::min(actual.size(), expected.size());
    const size_t first = static_cast<size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        actual.begin());
    text += "\nfirst byte that differs: " + std::to_string(first) + " of " + std::to_string(actual.size()) + " and " +
            std::to_string(expected.size());
    // The maps serve only to build the text, so both are released once it is complete.
    a.Free();
    b.Free();
    return text;
}

// Captures the message boxes shown meanwhile.
class CMessageBoxes
{
public:
    // Every message box requested while this object lives is recorded in order and answered Ok, so
    // a test never waits on a dialog.
    CMessageBoxes()
    {
        // The hook captures this, so it has to be replaced before the object goes away; the
        // destructor does that with an empty function.
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_shown.push_back(request);
                return plat::MessageAnswer::Ok;
            });
    }

    ~CMessageBoxes() { plat::SetMessageBoxHook({}); }

    // Requests in the order they were shown; the tests read their text, caption and icon.
    std::vector<plat::MessageBoxRequest> m_shown;
};
} // namespace

// To remake the golden file after an intended change (look at what the test printed first), see
// tests/fixtures/compiler/README.md.
TEST(MapCompileFile, TheFixtureMapCompilesToTheGoldenFileOnEveryRun)
{
    // Relative output names given in these tests are later looked up under out.Path(), so this
    // temporary folder serves as the working directory.
    testing_support::ScopedTempDir out;
    const fs::path first = out.Path() / "first.gcm";
    const fs::path second = out.Path() / "second.gcm";
    {
        // The fixture folder and the document exist only for the two compiles, and both are gone
        // before the written files are read back.
        CFixtureFolder folder;
        CEditorDocument document;
        CFixtureFolder::Open(document, L"small.gmf");
        // The same document is compiled with one thread and then with three; the byte comparison
        // below shows that the thread count leaves the output unchanged.
        document.m_compileThreads = 1;
        // A second argument of false selects the high-quality compile; the editor test further
        // down passes true for the low-quality one.
        ASSERT_TRUE(document.CompileMap(NarrowToWide(first.string()), false, true));
        document.m_compileThreads = 3;
        ASSERT_TRUE(document.CompileMap(NarrowToWide(second.string()), false, true));
    }
    // 64 << 20 is 67,108,864 bytes, the most ReadFileBytes reads of either file.
    constexpr size_t kCompiledMapBytes = 64u << 20;
    const plat::FileRead firstBytes = plat::ReadFileBytes(first, kCompiledMapBytes);
    const plat::FileRead secondBytes = plat::ReadFileBytes(second, kCompiledMapBytes);
    ASSERT_EQ(firstBytes.outcome, plat::FileRead::Outcome::Read);
    ASSERT_EQ(secondBytes.outcome, plat::FileRead::Outcome::Read);
    EXPECT_EQ(firstBytes.bytes, secondBytes.bytes);
    // After a successful compile, no file with .tmp appended to the output's name is left beside
    // it.
    EXPECT_FALSE(fs::exists(first.string() + ".tmp"));

    // The golden file is compared only after Gunzip, so the check is on the map's contents and not
    // on the gzip framing. The two fresh files above are compared as written.
    const std::vector<uint8_t> compiled = Gunzip(first);
    const std::vector<uint8_t> golden = Gunzip(CompilerFixtures() / "golden.gcm");
    ASSERT_FALSE(compiled.empty());
    // On a mismatch, the failure message carries the counts, first differing surface, first
    // differing texel and first differing byte.
    EXPECT_TRUE(compiled == golden) << DescribeDifference(compiled, golden);

    // What the game reads of it.
    SMapData map;
    ASSERT_TRUE(ReadCompiledMap(NarrowToWide(first.string()), map));
    EXPECT_EQ(map.renderBlocks.size(), 2u);
    EXPECT_EQ(map.solidBlocks.size(), 1u);
    EXPECT_EQ(map.ePolygons.size(), 3u);
    ASSERT_EQ(map.lights.size(), 1u);
    EXPECT_STREQ(map.lights[0].name, "lamp");
    ASSERT_EQ(map.entities.size(), 4u);
    // The light's entity is found through its entityIndex, not at a fixed position, so this checks
    // the link between the two records.
    EXPECT_STREQ(map.entities[map.lights[0].entityIndex].type, "light");
    EXPECT_STREQ(map.entities[1].type, "rigid_body");
    EXPECT_EQ(map.entities[1].blockCount, 2u);
    EXPECT_STREQ(map.entities[3].type, "player");
    ASSERT_FALSE(map.surfaces.empty());
    EXPECT_EQ(map.surfaces[0].texture1, L"textures/wall.png");
    EXPECT_EQ(map.surfaces[0].texture2, L"textures/wall_n.png");
    map.Free();
}

TEST(MapCompileFile, TheCommandLineCompilerWritesTheSameMap)
{
    testing_support::ScopedTempDir out;
    const fs::path fixtures = CompilerFixtures();
    // The arguments are the game folder, the map source, an output name that lands in the
    // temporary folder, two threads and a log path.
    const SRun run =
        RunCompiler(MAP_COMPILE_PATH, Quoted(fixtures) + " " + Quoted(fixtures / "small.gmf") +
                                          " out.gcm --threads 2 --log " + Quoted(out.Path() / "compile.log"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The whole output must match: ten progress lines in steps of 10% and then the summary. Any
    // extra line on the output fails the test.
    EXPECT_EQ(run.output,
              "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\nmap_compile: out.gcm written with 0 warnings\n");
    // The command-line compile with two threads must give the same unpacked bytes as the editor's
    // compile above.
    EXPECT_TRUE(Gunzip(out.Path() / "out.gcm") == Gunzip(fixtures / "golden.gcm"));
    const std::string log = testing_support::ReadFileText(out.Path() / "compile.log");
    // The log has to contain the region split that the compiler reports for this map.
    EXPECT_NE(log.find("ClipPolygons: processing 1 region of 2...\n"), std::string::npos) << log;

    // Low quality without occlusion: another map, written all the same.
    const SRun low = RunCompiler(MAP_COMPILE_PATH,
                                 Quoted(fixtures) + " " + Quoted(fixtures / "small.gmf") + " low.gcm --lq --no-ao");
    EXPECT_EQ(low.exitCode, 0) << low.output;
    SMapData map;
    ASSERT_TRUE(ReadCompiledMap(NarrowToWide((out.Path() / "low.gcm").string()), map));
    // In the low-quality compile the first render block's lightmap is 90 texels wide, which shows
    // that a different map was written.
    EXPECT_EQ(map.renderBlocks[0].lightmapRect.texRect.Width(), 90);
    map.Free();
}

// The --log file is made new, as the game makes its log. Its name is the caller's: what stands there
// and is no regular file is left as it is, and the compile is refused at once with the reason, rather
// than wait on a pipe for good, or follow a link and replace the file it names with the log.
TEST(MapCompileFile, TheCommandLineCompilerLeavesWhatIsNoFileAtItsLogAsItIs)
{
    testing_support::ScopedTempDir out;
    // A relative path, so the folder is made inside the temporary folder and mine.txt sits under
    // out.Path().
    fs::create_directories("away");
    const fs::path mine = out.Path() / "away/mine.txt";
    const std::string mineBytes = "the caller's own\n";
    testing_support::WriteFileText(mine, mineBytes);

    struct Case
    {
        std::string name;
        std::function<void(const fs::path&)> make;
        // This is the wording the refusal message is expected to end with for each kind of entry.
        std::string typeName; // as the refusal names what stands there
    };

    std::vector<Case> cases;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        // Every case whose name starts with "a link" expects the refusal to say "a link", whatever
        // type name the support table gives for it.
        const bool link = std::string(c.name).starts_with("a link");
        cases.push_back({c.name, c.make, link ? "a link" : WideToNarrow(c.typeName)});
    }
    // An extra case: a link to a file of the caller's. The refusal must neither follow the link
    // nor overwrite mine, which is checked after each run.
    cases.push_back({"a link to a file of the caller's",
                     [&mine](const fs::path& path) { fs::create_symlink(mine, path); }, "a link"});
    const fs::path log = out.Path() / "compile.log";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make(log);
        // symlink_status reports the entry itself rather than what a link points to, so a link is
        // still seen as a link afterwards.
        const fs::file_type before = fs::symlink_status(log).type();
        SRun run;
        {
            // The guard bounds the run, so a compiler that blocks while opening the log fails the
            // test instead of stalling it.
            testing_support::ScopedHangGuard guard("map_compile with a log that is " + c.name, 60);
            run = RunCompiler(MAP_COMPILE_PATH, Quoted(CompilerFixtures()) + " " +
                                                    Quoted(CompilerFixtures() / "small.gmf") + " out.gcm --log " +
                                                    Quoted(log));
        }
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output,
                  "map_compile: cannot write the log " + log.string() + ": it is " + c.typeName + ", not a log file\n");
        // The refusal comes before any output is written, so no compiled map may exist afterwards.
        EXPECT_FALSE(fs::exists("out.gcm"));
        EXPECT_EQ(fs::symlink_status(log).type(), before);
        EXPECT_EQ(testing_support::ReadFileText(mine), mineBytes);
        // remove_all takes away whatever the case made at the log path (a link itself, not its
        // target), so the next case starts with nothing there.
        fs::remove_all(log);
    }
}

// A map that lacks files and holds parts the compile cannot use: a warning line for each on stderr
// (no --log needed), the map written all the same, exit code 0, and a last line that counts them.
TEST(MapCompileFile, TheCommandLineCompilerWarnsOfMissingFilesAndWhatItLeavesOut)
{
    testing_support::ScopedTempDir out;
    const fs::path fixtures = CompilerFixtures();
    const SRun run = RunCompiler(MAP_COMPILE_PATH,
                                 Quoted(fixtures) + " " + Quoted(fixtures / "lacking.gmf") + " out.gcm --lq --no-ao");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The warnings come in this order: source lines left out, then missing material files, then
    // unusable blocks, then the map-wide lighting check. The last line counts all six.
    EXPECT_EQ(run.output,
              "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n"
              "map_compile: warning: left out of lacking.gmf, line 23: block 4: a number that is not finite\n"
              "map_compile: warning: left out of lacking.gmf, line 25: entity 0 (ufo): its type is not declared\n"
              "map_compile: warning: textures/nosuch.mat is missing: its blocks have no textures and will not show "
              "in the game\n"
              "map_compile: warning: textures/ghost.png is missing (named by textures/ghost.mat): its blocks will not "
              "show in the game\n"
              "map_compile: warning: block 3 left out: fewer than 3 vertices or a point that is not a number in range\n"
              "map_compile: warning: the map has no ambient light (an entity of type light_ambient): lamps do not "
              "light Solid blocks, so its 3 Solid blocks would be black in the game\n"
              "map_compile: out.gcm written with 6 warnings\n");
    SMapData map;
    ASSERT_TRUE(ReadCompiledMap(NarrowToWide((out.Path() / "out.gcm").string()), map));
    ASSERT_EQ(map.entities.size(), 1u);
    EXPECT_STREQ(map.entities[0].type, "player");
    // Blocks whose material is missing are still written as Solid blocks; they are only left
    // undrawn.
    EXPECT_EQ(map.solidBlocks.size(), 3u) << "the blocks without textures are still there";
    map.Free();
}

// Without an entity of type player the game shows a black screen: the compile says so, and writes the
// map all the same. Its one Solid block, without an ambient light, would be black as well.
TEST(MapCompileFile, TheCommandLineCompilerWarnsOfAMapWithoutAPlayer)
{
    testing_support::ScopedTempDir out;
    // The source holds one block and declares zero entities, so the map has neither an ambient
    // light nor a player.
    testing_support::WriteFileText("alone.gmf", "GMEF\n<variables>\n<blocks> 1\n1 4\ntextures/wall.mat\n"
                                                "0 0 0.25 0.25 0\n0 0  100 0  100 100  0 100  \n<entities> 0\n");
    const SRun run = RunCompiler(MAP_COMPILE_PATH, Quoted(CompilerFixtures()) + " alone.gmf out.gcm --lq --no-ao");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n"
                          "map_compile: warning: the map has no ambient light (an entity of type light_ambient): lamps "
                          "do not light Solid blocks, so its 1 Solid block would be black in the game\n"
                          "map_compile: warning: the map has no player start (an entity of type player): the game "
                          "would show only a black screen\n"
                          "map_compile: out.gcm written with 2 warnings\n");
    // Both warnings are given and the compiled map is still written.
    EXPECT_TRUE(fs::is_regular_file("out.gcm"));
}

// Whatever a block's material file holds, each warning of the compile names the file it is about
// (never an empty or unprintable name), and the blocks the game will not draw are told apart from
// those that only lack their second texture. The editor's open box names the same files.
TEST(MapCompileFile, EveryWarningOfAMaterialNamesItsFile)
{
    // An extra file written into the temporary folder before the compile, given by its relative
    // path and its text.
    struct SFile
    {
        const char* path;
        std::string text;
    };

    // Each case gives the material the block names, the files to create, and the warnings expected
    // in order, or none.
    struct Case
    {
        const char* material;
        std::vector<SFile> files;
        std::vector<std::string> warnings;
    };

    // The two endings separate blocks that will not be drawn from those that only lack their
    // second texture.
    const std::string hidden = ": its blocks will not show in the game";
    const std::string noTextures = ": its blocks have no textures and will not show in the game";
    const Case cases[] = {
        {"textures/wall.mat", {}, {}},
        {"textures/nosuch.mat", {}, {"textures/nosuch.mat is missing" + noTextures}},
        // An image, an empty file, a word the file's end cuts off, control characters: no material.
        {"textures/wall.png", {}, {"textures/wall.png is not a material file" + noTextures}},
        {"textures/empty.mat",
         {{"textures/empty.mat", ""}},
         {"textures/empty.mat is not a material file" + noTextures}},
        {"textures/unended.mat",
         {{"textures/unended.mat", "textures/wall.png"}},
         {"textures/unended.mat is not a material file" + noTextures}},
        {"textures/control.mat",
         {{"textures/control.mat", "textures/wall.png\x1a textures/wall_n.png\n"}},
         {"textures/control.mat is not a material file" + noTextures}},
        {"textures/latin1.mat",
         {{"textures/latin1.mat", "\x89PNG\r\n"}},
         {"textures/latin1.mat is not a material file" + noTextures}},
        // Images that are missing or are no images.
        {"textures/no_images.mat",
         {{"textures/no_images.mat", "textures/none.png textures/none_n.png\n"}},
         {"textures/none.png is missing (named by textures/no_images.mat)" + hidden,
          "textures/none_n.png is missing (named by textures/no_images.mat): its blocks lack that texture"}},
        {"textures/no_normal.mat",
         {{"textures/no_normal.mat", "textures/wall.png textures/none_n.png\n"}},
         {"textures/none_n.png is missing (named by textures/no_normal.mat): its blocks lack that texture"}},
        {"textures/text_image.mat",
         {{"textures/text_image.mat", "textures/notes.txt textures/wall_n.png\n"}, {"textures/notes.txt", "hello\n"}},
         {"textures/notes.txt is not a PNG image (named by textures/text_image.mat)" + hidden}},
        {"textures/outside.mat",
         {{"textures/outside.mat", "../wall.png textures/wall_n.png\n"}},
         {"../wall.png is missing (named by textures/outside.mat)" + hidden}},
    };
    // The file a warning is about: its text before " is ".
    auto namedFile = [](const std::string& warning) { return warning.substr(0, warning.find(" is ")); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.material);
        // Each case runs in its own temporary folder, so files written by one case never reach the
        // next; the two images and wall.mat are set up again every time.
        testing_support::ScopedTempDir folder;
        fs::create_directories("textures");
        for (const char* image : {"wall.png", "wall_n.png"})
        {
            fs::copy_file(CompilerFixtures() / "textures" / image, fs::path("textures") / image);
        }
        testing_support::WriteFileText("textures/wall.mat", "textures/wall.png textures/wall_n.png\n");
        for (const SFile& file : c.files)
        {
            testing_support::WriteFileText(file.path, file.text);
        }
        CTestMap map;
        map.Box(CRect(0, 0, 100, 100), kBlockSolid)->material = NarrowToWide(c.material);
        // A player and an ambient light are added so that the map-wide warnings stay out, and only
        // the material warnings are compared.
        map.Entity("player", {{"x", "50"}, {"y", "-40"}});
        map.Entity("light_ambient");
        // Compiles in memory in low quality with one thread; laidOut shows that the lightmap
        // layout succeeded.
        const std::unique_ptr<SCompiled> compiled = CompileToMemory(map, true, false, 1, false);
        ASSERT_TRUE(compiled->laidOut);
        const std::vector<std::string>& warnings = compiled->compiler->m_warnings;
        EXPECT_EQ(warnings, c.warnings);
        // The editor's list of missing files must match the compile's warnings one to one and in
        // the same order.
        const std::vector<SMissingFile> missing = map.MissingMaterialFiles();
        ASSERT_EQ(missing.size(), warnings.size());
        for (size_t i = 0; i < warnings.size(); ++i)
        {
            const std::string file = namedFile(warnings[i]);
            EXPECT_FALSE(file.empty()) << warnings[i];
            // Only characters from 0x21 to 0x7E count as printable here, so spaces and control
            // characters in a name fail the check.
            EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](unsigned char ch) { return ch > 0x20 && ch < 0x7F; }))
                << warnings[i];
            EXPECT_EQ(WideToNarrow(missing[i].file), file);
            // Each warning must begin with the editor's own description of the same file, so the
            // two texts cannot drift apart.
            EXPECT_TRUE(warnings[i].starts_with(WideToNarrow(DescribeMissingFile(missing[i]))));
        }
        EXPECT_EQ(compiled->data.solidBlocks.size(), 1u) << "drawn or not, the block stands";
    }
}

TEST(MapCompileFile, TheCommandLineCompilerFailsWithoutWriting)
{
    testing_support::ScopedTempDir out;
    const fs::path fixtures = CompilerFixtures();

    struct Case
    {
        const char* name;
        std::string arguments;
        int exitCode;
    };

    // Argument errors are expected to exit with 2, and failures to read or write with 1.
    const Case cases[] = {
        {"too few arguments", Quoted(fixtures) + " " + Quoted(fixtures / "small.gmf"), 2},
        {"an unknown option", Quoted(fixtures) + " " + Quoted(fixtures / "small.gmf") + " out.gcm --fast", 2},
        {"no thread count", Quoted(fixtures) + " " + Quoted(fixtures / "small.gmf") + " out.gcm --threads 0", 2},
        {"a missing map source", Quoted(fixtures) + " missing.gmf out.gcm", 1},
        {"a game folder without declarations", ". " + Quoted(fixtures / "small.gmf") + " out.gcm", 1},
        {"a missing game folder", "nowhere " + Quoted(fixtures / "small.gmf") + " out.gcm", 1},
        {"an unwritable output", Quoted(fixtures) + " " + Quoted(fixtures / "small.gmf") + " no/such/folder/out.gcm",
         1},
    };
    for (const Case& c : cases)
    {
        const SRun run = RunCompiler(MAP_COMPILE_PATH, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        // None of these failures may leave an output file behind.
        EXPECT_FALSE(fs::exists("out.gcm")) << c.name;
        // Every failure message must name map_compile, so it can be told apart from other output.
        EXPECT_NE(run.output.find("map_compile"), std::string::npos) << c.name;
    }
}

// A map source the compiler cannot read: its message says why, as the reader found it, and so does
// the --log file, whose lines each end with their line feed.
TEST(MapCompileFile, TheCommandLineCompilerSaysWhyItCannotReadAMapSource)
{
    testing_support::ScopedTempDir out;
    testing_support::WriteFileText("notes.gmf", "Room ideas: a lift, two guards.\n");
    testing_support::WriteFileText("cut.gmf", "GMEF\n<variables>\n");

    struct Case
    {
        const char* file;
        std::string why;
    };

    const Case cases[] = {
        {"notes.gmf", "line 1: not a map source (no GMEF)"},
        {"cut.gmf", "line 3: no <blocks>"},
        {"missing.gmf", "missing or unreadable"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const fs::path log = out.Path() / "compile.log";
        const SRun run =
            RunCompiler(MAP_COMPILE_PATH, Quoted(CompilerFixtures()) + " " + c.file + " out.gcm --log " + Quoted(log));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // The file argument is relative, and the message shows it joined to the working directory,
        // that is out.Path().
        EXPECT_EQ(run.output,
                  "map_compile: cannot read the map source " + (out.Path() / c.file).string() + ": " + c.why + "\n");
        EXPECT_FALSE(fs::exists("out.gcm"));
        const std::string logged = testing_support::ReadFileText(log);
        EXPECT_NE(logged.find(c.why), std::string::npos) << logged;
        EXPECT_TRUE(logged.ends_with("\n")) << logged;
    }
}

TEST(MapCompileFile, ACompileThatWritesNothingIsShown)
{
    testing_support::ScopedTempDir out;
    CMessageBoxes boxes;

    // No atlas size holds 144 fully lit regions in high quality.
    CTestMap large;
    for (int j = 0; j < 12; ++j)
    {
        for (int i = 0; i < 12; ++i)
        {
            large.Box({700.0f * i, 700.0f * j, 700.0f * (i + 1), 700.0f * (j + 1)});
        }
    }
    large.Entity("player");
    EXPECT_FALSE(large.CompileMap(L"large.gcm", false, true));
    EXPECT_FALSE(fs::exists("large.gcm"));
    // The low-quality compile shows no message box, so exactly three are expected below.
    EXPECT_TRUE(large.CompileMap(L"large.gcm", true, true)) << "the low-quality compile fits";
    EXPECT_TRUE(fs::exists("large.gcm"));

    CTestMap small;
    small.Box({0, 0, 100, 100});
    EXPECT_FALSE(small.CompileMap(L"no/such/folder/small.gcm", false, true));
    // A folder named like the output makes the write fail, even though its parent exists.
    fs::create_directory("folder.gcm");
    EXPECT_FALSE(small.CompileMap(L"folder.gcm", false, true));

    // The first box comes from the failed layout; the other two come from the failed writes.
    ASSERT_EQ(boxes.m_shown.size(), 3u);
    EXPECT_EQ(boxes.m_shown[0].text, L"Lightmap does not fit 2048 x 2048, try the LQ compile");
    EXPECT_EQ(boxes.m_shown[1].text, L"The compiled map could not be written to no/such/folder/small.gcm");
    EXPECT_EQ(boxes.m_shown[2].text, L"The compiled map could not be written to folder.gcm");
    for (const plat::MessageBoxRequest& box : boxes.m_shown)
    {
        EXPECT_EQ(box.caption, L"Compile map");
        EXPECT_EQ(box.icon, plat::MessageIcon::Error);
    }
}
