#include "tools/editor/MapSource.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/EditorDocument.h"
#include "tools/editor/EditorFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

namespace
{
using editor_test::MakeBlock;
using editor_test::MakeEntity;

class MapSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { m_doc.m_declarations = editor_test::MakeDeclarations(); }

    void TearDown() override { plat::SetMessageBoxHook({}); }

    std::string Write() const { return WriteMapSource(m_doc.m_variables, m_doc.m_blocks, m_doc.m_entities); }

    // Reads text into a fresh content; the test fails when it does not read.
    SMapContent Read(const std::string& text)
    {
        SMapContent content;
        EXPECT_TRUE(ReadMapSource(text, m_doc.m_declarations, content, "test.gmf"));
        return content;
    }

    testing_support::ScopedTempDir m_dir;
    CEditorDocument m_doc;
};

TEST_F(MapSourceTest, WritesTheDocumentInItsLineLayout)
{
    m_doc.m_variables = {{"title", "Warehouse"}, {"music", "music/a.ogg"}};
    m_doc.m_blocks.push_back(MakeBlock({{0, 400}, {800.5f, 400}, {800.5f, 440}}, L"mat/floor.mat"));
    m_doc.m_blocks[0]->flags = 0x10001;
    m_doc.m_blocks[0]->texPosX = 0.125f;
    m_doc.m_blocks[0]->texRotation = -45.0f;
    m_doc.m_blocks.push_back(MakeBlock({}, L"mat/\u00e9.mat"));
    m_doc.m_entities.push_back(MakeEntity(m_doc.m_declarations[2], {125, 80}));
    m_doc.m_entities[0]->attachedBlocks = {m_doc.m_blocks[1].get(), m_doc.m_blocks[0].get()};
    m_doc.m_entities.push_back(MakeEntity(m_doc.m_declarations[0], {-1.5f, 1234567}));
    m_doc.m_entities[1]->params.clear();
    EXPECT_EQ(Write(), "GMEF\n"
                       "<variables>\n"
                       "\"music\"=\"music/a.ogg\"\n"
                       "\"title\"=\"Warehouse\"\n"
                       "<blocks> 2\n"
                       "65537 3\n"
                       "mat/floor.mat\n"
                       "0.125 0 0.25 0.25 -45\n"
                       "0 400  800.5 400  800.5 440  \n"
                       "0 0\n"
                       "mat/\xc3\xa9.mat\n"
                       "0 0 0.25 0.25 0\n"
                       "\n"
                       "<entities> 2\n"
                       "door 125 80 2  1 0 \n"
                       "##target#open door##\n"
                       "thing -1.5 1234567 0  \n"
                       "#\n");
}

TEST_F(MapSourceTest, RoundTripsKeepEveryValue)
{
    struct Case
    {
        const char* name;
        std::function<void(CEditorDocument&)> build;
    };

    const Case cases[] = {
        {"empty document", [](CEditorDocument&) {}},
        {"block without vertices", [](CEditorDocument& d) { d.m_blocks.push_back(MakeBlock({}, L"m.mat")); }},
        {"entity without attached blocks or parameters",
         [](CEditorDocument& d)
         {
             d.m_entities.push_back(MakeEntity(d.m_declarations[1], {3, 4}));
             d.m_entities[0]->params.clear();
         }},
        {"floats that six digits would round",
         [](CEditorDocument& d)
         {
             d.m_blocks.push_back(MakeBlock({{0.25f, 1}, {1234567, 0.1f}, {-1e-7f, 3.4e38f}}, L"m.mat"));
             d.m_blocks[0]->texPosX = 0.1234567f;
             d.m_blocks[0]->texScaleX = 1.0f / 3.0f;
             d.m_blocks[0]->texRotation = 359.99997f;
         }},
        {"attached blocks and variables",
         [](CEditorDocument& d)
         {
             d.m_variables["k"] = "v=\u00e9";
             d.m_blocks.push_back(MakeBlock({{0, 0}, {1, 0}, {1, 1}}, L"a.mat"));
             d.m_blocks.push_back(MakeBlock({{5, 0}, {6, 0}, {6, 1}}, L"b.mat"));
             d.m_entities.push_back(MakeEntity(d.m_declarations[0], {7, 8}));
             d.m_entities[0]->attachedBlocks = {d.m_blocks[1].get(), d.m_blocks[0].get()};
             d.m_entities[0]->params["long"] = std::string(1000, 'z') + " with spaces";
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_doc.ClearDocument();
        c.build(m_doc);
        const std::string first = Write();
        SMapContent content = Read(first);
        ASSERT_EQ(content.blocks.size(), m_doc.m_blocks.size());
        ASSERT_EQ(content.entities.size(), m_doc.m_entities.size());
        EXPECT_EQ(content.variables, m_doc.m_variables);
        for (size_t i = 0; i < content.blocks.size(); ++i)
        {
            const SEditorBlock& a = *m_doc.m_blocks[i];
            const SEditorBlock& b = *content.blocks[i];
            EXPECT_EQ(b.material, a.material);
            EXPECT_EQ(b.vertexCount, a.vertexCount);
            for (uint32_t v = 0; v < a.vertexCount; ++v)
            {
                EXPECT_EQ(b.vertices[v], a.vertices[v]);
            }
            EXPECT_EQ(b.texPosX, a.texPosX);
            EXPECT_EQ(b.texScaleX, a.texScaleX);
            EXPECT_EQ(b.texRotation, a.texRotation);
        }
        for (size_t i = 0; i < content.entities.size(); ++i)
        {
            const SEditorEntity& a = *m_doc.m_entities[i];
            const SEditorEntity& b = *content.entities[i];
            EXPECT_EQ(b.type, a.type);
            EXPECT_EQ(b.decl, a.decl);
            EXPECT_EQ(b.params, a.params);
            EXPECT_EQ(b.x, a.x);
            ASSERT_EQ(b.attachedBlocks.size(), a.attachedBlocks.size());
            for (size_t k = 0; k < a.attachedBlocks.size(); ++k)
            {
                EXPECT_EQ(b.attachedBlocks[k]->material, a.attachedBlocks[k]->material);
            }
        }
        EXPECT_EQ(WriteMapSource(content.variables, content.blocks, content.entities), first)
            << "a second save is byte for byte the first";
    }
}

TEST_F(MapSourceTest, ReadsTheNumberFormsOfOlderWriters)
{
    const std::string text = "GMEF <variables> <blocks> 1 +7 3 m.mat 0.25 1 1.23457e+006 1.23457e+06 1e-005\n"
                             "1234567 -0  1E2 .5  5. 2e38  \n<entities> 0\n";
    const SMapContent content = Read(text);
    ASSERT_EQ(content.blocks.size(), 1u);
    const SEditorBlock& b = *content.blocks[0];
    EXPECT_EQ(b.flags, 7u);
    EXPECT_EQ(b.texPosX, 0.25f);
    EXPECT_EQ(b.texPosY, 1.0f);
    EXPECT_EQ(b.texScaleX, 1234570.0f);
    EXPECT_EQ(b.texScaleY, 1234570.0f);
    EXPECT_EQ(b.texRotation, 1e-5f);
    EXPECT_EQ(b.vertices[0], CVec2(1234567, 0));
    EXPECT_EQ(b.vertices[1], CVec2(100, 0.5f));
    EXPECT_EQ(b.vertices[2], CVec2(5, 2e38f));
}

TEST_F(MapSourceTest, VariablesKeepAtMost64Characters)
{
    const std::string key70(70, 'k');
    const std::string value70(70, 'v');
    const SMapContent content = Read("GMEF\n<variables>\n\"" + key70 + "\"=\"" + value70 +
                                     "\"\n\"open\"=\"noclose\n\"\"=\"\"\n\"a\"=\"1\"tail\n\"a\"=\"2\"\n"
                                     "<blocks> 0\n<entities> 0\n");
    EXPECT_EQ(content.variables,
              (MapVariables{{std::string(64, 'k'), std::string(64, 'v')}, {"open", "noclose"}, {"", ""}, {"a", "2"}}));
}

TEST_F(MapSourceTest, RefusesTextThatDoesNotRead)
{
    const std::string blocks0 = "<blocks> 0\n<entities> 0\n";

    struct Case
    {
        const char* name;
        std::string text;
    };

    const Case cases[] = {
        {"empty", ""},
        {"short", "GME"},
        {"not GMEF", "GMED\n<variables>\n" + blocks0},
        {"GMEF only", "GMEF"},
        {"no <variables>", "GMEF\n" + blocks0},
        {"bad variable", "GMEF\n<variables>\nmusic=a\n" + blocks0},
        {"variable without '='", "GMEF\n<variables>\n\"a\"\"b\"\n" + blocks0},
        {"no <blocks>", "GMEF\n<variables>\n"},
        {"letters for a count", "GMEF\n<variables>\n<blocks> two\n<entities> 0\n"},
        {"too many blocks", "GMEF\n<variables>\n<blocks> 100001\n<entities> 0\n"},
        {"block flags negative", "GMEF\n<variables>\n<blocks> 1\n-1 0\nm\n0 0 1 1 0\n\n<entities> 0\n"},
        {"letters for a vertex", "GMEF\n<variables>\n<blocks> 1\n0 1\nm\n0 0 1 1 0\n1 y  \n<entities> 0\n"},
        {"vertex count past the end", "GMEF\n<variables>\n<blocks> 1\n0 4000000000\nm\n0 0 1 1 0\n1 2\n"},
        {"no <entities>", "GMEF\n<variables>\n<blocks> 0\n"},
        {"too many entities", "GMEF\n<variables>\n<blocks> 0\n<entities> 100001\n"},
        {"entity cut short", "GMEF\n<variables>\n<blocks> 0\n<entities> 1\nthing 1\n"},
        {"index that is no number", "GMEF\n<variables>\n<blocks> 0\n<entities> 1\nthing 1 2 1  x \n##\n"},
        {"fewer entities than counted", "GMEF\n<variables>\n<blocks> 0\n<entities> 2\nthing 1 2 0  \n##\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SMapContent content;
        content.variables["stale"] = "x";
        SMapReadReport report;
        EXPECT_FALSE(ReadMapSource(c.text, m_doc.m_declarations, content, "bad.gmf", &report));
        EXPECT_TRUE(content.variables.empty() || c.text.find("<blocks>") != std::string::npos);
        // Every refusal has its reason for the callers' messages, with the line that shows it.
        EXPECT_TRUE(report.refusal.starts_with("line ")) << report.refusal;
    }
}

TEST_F(MapSourceTest, FixturesRefuseBadItemsOneByOne)
{
    // CR LF: the same map, and no parameter with a CR for its key.
    SMapContent crlf = Read(testing_support::ReadFileText(editor_test::Fixture("crlf.gmf")));
    EXPECT_EQ(crlf.variables, (MapVariables{{"music", "music/level1.ogg"}, {"title", "Warehouse"}}));
    ASSERT_EQ(crlf.blocks.size(), 2u);
    EXPECT_EQ(crlf.blocks[0]->flags, 17u);
    EXPECT_EQ(crlf.blocks[1]->material, L"mat/glass.mat");
    EXPECT_EQ(crlf.blocks[1]->texRotation, 45.0f);
    EXPECT_EQ(crlf.blocks[1]->vertices[2], CVec2(125, 60));
    ASSERT_EQ(crlf.entities.size(), 2u);
    EXPECT_EQ(crlf.entities[0]->params, (EntityParamMap{{"target", "open door"}}));
    EXPECT_EQ(crlf.entities[0]->attachedBlocks,
              (std::vector<SEditorBlock*>{crlf.blocks[1].get(), crlf.blocks[0].get()}));
    EXPECT_EQ(crlf.entities[1]->params, (EntityParamMap{{"tint", "-1"}, {"x", "10"}, {"y", "20"}}));

    // Nine vertices: that block is refused, the others are read; indices follow the file.
    SMapContent nine = Read(testing_support::ReadFileText(editor_test::Fixture("nine_vertices.gmf")));
    ASSERT_EQ(nine.blocks.size(), 2u);
    EXPECT_EQ(nine.blocks[0]->material, L"mat/b.mat");
    ASSERT_EQ(nine.entities.size(), 1u);
    EXPECT_EQ(nine.entities[0]->attachedBlocks,
              (std::vector<SEditorBlock*>{nine.blocks[0].get(), nine.blocks[1].get()}));

    // Out-of-range and repeated indices are dropped, the rest kept in order.
    SMapContent bad = Read(testing_support::ReadFileText(editor_test::Fixture("bad_index.gmf")));
    ASSERT_EQ(bad.entities.size(), 1u);
    EXPECT_EQ(bad.entities[0]->attachedBlocks, (std::vector<SEditorBlock*>{bad.blocks[1].get(), bad.blocks[0].get()}));

    // Numbers that are not finite: the block or entity is refused; a texture scale becomes 0.25.
    SMapContent nan = Read(testing_support::ReadFileText(editor_test::Fixture("nan.gmf")));
    ASSERT_EQ(nan.blocks.size(), 1u);
    EXPECT_EQ(nan.blocks[0]->material, L"mat/b.mat");
    EXPECT_EQ(nan.blocks[0]->texScaleX, 0.25f);
    EXPECT_EQ(nan.blocks[0]->texScaleY, 0.25f);
    ASSERT_EQ(nan.entities.size(), 1u);
    EXPECT_EQ(nan.entities[0]->y, 1e6f);

    // Undeclared types are skipped and reported.
    SMapContent unknown;
    SMapReadReport report;
    ASSERT_TRUE(ReadMapSource(testing_support::ReadFileText(editor_test::Fixture("unknown_type.gmf")),
                              m_doc.m_declarations, unknown, "unknown_type.gmf", &report));
    ASSERT_EQ(unknown.entities.size(), 1u);
    EXPECT_EQ(unknown.entities[0]->type, "thing");
    EXPECT_EQ(report.SkippedTypes(), (std::vector<std::string>{"ufo", "ufo", "robot"}));

    SMapContent cut;
    EXPECT_FALSE(ReadMapSource(testing_support::ReadFileText(editor_test::Fixture("cut_short.gmf")),
                               m_doc.m_declarations, cut, "cut_short.gmf"));
}

// Every item the reader leaves out is noted with the line that shows why, in file order, so that the
// editor can tell the maker what a save over the file would drop.
TEST_F(MapSourceTest, TheReportNamesEachItemLeftOutWithItsLine)
{
    struct Case
    {
        const char* fixture;
        std::vector<std::pair<int32_t, std::string>> notes;
    };

    const Case cases[] = {
        {"crlf.gmf", {}},
        {"nine_vertices.gmf",
         {{4, "block 0: more than 8 vertices"},
          {17, "entity 0 (door): its attachment to block 0, which was left out"}}},
        {"bad_index.gmf",
         {{13, "entity 0 (door): its attachment to block 2, which does not exist"},
          {13, "entity 0 (door): a second attachment to block 1"},
          {13, "entity 0 (door): its attachment to block 7, which does not exist"}}},
        // The line of the number itself: a vertex below its block's head, a texture position.
        {"nan.gmf",
         {{7, "block 0: a number that is not finite"},
          {14, "block 2: a number that is not finite"},
          {17, "entity 0 (thing): a position that is not finite"}}},
        {"unknown_type.gmf",
         {{5, "entity 0 (ufo): its type is not declared"},
          {9, "entity 2 (ufo): its type is not declared"},
          {11, "entity 3 (robot): its type is not declared"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        SMapContent content;
        SMapReadReport report;
        report.leftOut.push_back({1, "stale", "ufo"});
        ASSERT_TRUE(ReadMapSource(testing_support::ReadFileText(editor_test::Fixture(c.fixture)), m_doc.m_declarations,
                                  content, c.fixture, &report));
        std::vector<std::pair<int32_t, std::string>> notes;
        for (const SMapSourceNote& note : report.leftOut)
        {
            notes.emplace_back(note.line, note.what);
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(report.IsEmpty(), c.notes.empty());
    }
}

TEST_F(MapSourceTest, LoadKeepsTheDocumentUnlessTheWholeFileReads)
{
    m_doc.m_blocks.push_back(MakeBlock({{0, 0}, {4, 0}, {4, 4}}, L"keep.mat"));
    m_doc.m_variables["kept"] = "yes";
    ASSERT_TRUE(m_doc.SaveMap(L"kept.gmf"));
    testing_support::WriteFileText("short.gmf", "GM");
    for (const std::wstring& path :
         {std::wstring(L"missing.gmf"), std::wstring(L"short.gmf"),
          NarrowToWide(editor_test::Fixture("cut_short.gmf").string()), std::wstring(L"../outside.gmf")})
    {
        SCOPED_TRACE(WideToNarrow(path));
        EXPECT_FALSE(m_doc.LoadMap(path));
        ASSERT_EQ(m_doc.m_blocks.size(), 1u);
        EXPECT_EQ(m_doc.m_blocks[0]->material, L"keep.mat");
        EXPECT_EQ(m_doc.m_variables["kept"], "yes");
    }

    // A fixture by its full path (a file the user chose), with one message box per undeclared type,
    // whose text names it.
    std::vector<std::wstring> texts;
    plat::SetMessageBoxHook(
        [&](const plat::MessageBoxRequest& request)
        {
            EXPECT_EQ(request.caption, L"Open level");
            texts.push_back(request.text);
            return plat::MessageAnswer::Ok;
        });
    m_doc.m_showMessages = true;
    ASSERT_TRUE(m_doc.LoadMap(NarrowToWide(editor_test::Fixture("unknown_type.gmf").string())));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"EDITOR: Skipping entity - type doesn't exist: robot",
                                                L"EDITOR: Skipping entity - type doesn't exist: ufo (2 entities)"}));
    EXPECT_TRUE(m_doc.m_blocks.empty());
    EXPECT_TRUE(m_doc.m_variables.empty());
    ASSERT_EQ(m_doc.m_entities.size(), 1u);

    ASSERT_TRUE(m_doc.LoadMap(L"kept.gmf"));
    EXPECT_EQ(m_doc.m_blocks.size(), 1u);
    EXPECT_TRUE(m_doc.m_entities.empty());
}

TEST_F(MapSourceTest, AFailedSaveKeepsTheOldFile)
{
    m_doc.m_variables["version"] = "1";
    ASSERT_TRUE(m_doc.SaveMap(L"level.gmf"));
    const std::string before = testing_support::ReadFileText("level.gmf");
    // The temporary file cannot be made: the write fails before the old file is touched.
    std::filesystem::create_directory("level.gmf.tmp");
    m_doc.m_variables["version"] = "2";
    EXPECT_FALSE(m_doc.SaveMap(L"level.gmf"));
    EXPECT_EQ(testing_support::ReadFileText("level.gmf"), before);
    EXPECT_FALSE(m_doc.SaveMap(L"no/such/folder/level.gmf"));
    EXPECT_FALSE(m_doc.SaveMap(L""));
}

TEST_F(MapSourceTest, BackupNamesCarryTheTime)
{
    std::tm when{};
    when.tm_year = 110; // 2010
    when.tm_mon = 2;    // March
    when.tm_mday = 1;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 33;
    const std::wstring stamp = L"-10-03-01-14-05-33.gmf.bku";
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a.gmf", L"a" + stamp},
        {L"a.gmf.bku", L"a.gmf" + stamp},
        {L"/home/me/maps/level.v2.gmf", L"/home/me/maps/level.v2" + stamp},
        {L"./maps/a", L"./maps/a" + stamp},
        {L"maps.d/level", L"maps.d/level" + stamp},
        {L"noext", L"noext" + stamp},
        {std::wstring(300, L'x') + L".gmf", std::wstring(259, L'x')},
    };
    for (const auto& [path, backup] : cases)
    {
        EXPECT_EQ(CEditorDocument::BackupPathFor(path, when), backup) << WideToNarrow(path);
    }

    ASSERT_TRUE(m_doc.SaveMap(L"a.gmf"));
    ASSERT_TRUE(m_doc.SaveBackup(L"a.gmf"));
    const std::regex name(R"(a-\d\d-\d\d-\d\d-\d\d-\d\d-\d\d\.gmf\.bku)");
    int backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
    {
        const std::string file = entry.path().filename().string();
        if (file != "a.gmf")
        {
            EXPECT_TRUE(std::regex_match(file, name)) << file;
            EXPECT_EQ(testing_support::ReadFileText(entry.path()), testing_support::ReadFileText("a.gmf"));
            ++backups;
        }
    }
    EXPECT_EQ(backups, 1);
}
} // namespace

// A file the editor is to read that is no file (a device without end, a pipe no one writes, a folder)
// is neither waited on nor read, in the game folder or outside it, and the log says so.
TEST(EditorFiles, WhatIsNoFileIsRefusedAtOnceInTheGameFolderAndOutside)
{
    testing_support::ScopedTempDir dir;
    std::filesystem::create_directories("game/maps");
    std::filesystem::create_directories("outside");
    const std::filesystem::path outside = std::filesystem::absolute("outside/thing.gmf");
    std::filesystem::current_path("game");
    CFileSystem* const previous = g_FileSystem;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        SCOPED_TRACE(c.name);
        // A source of its own, which logs each path once.
        CFileSystem chain;
        chain.AddSource(std::make_unique<CDiskFileSource>());
        g_FileSystem = &chain;
        c.make("maps/thing.gmf");
        c.make(outside);
        LogOpen();
        {
            testing_support::ScopedHangGuard guard(std::string("the editor reading ") + c.name, 10);
            EXPECT_EQ(ReadEditorFile(L"maps/thing.gmf", 1024), std::nullopt);
            EXPECT_EQ(ReadEditorFile(NarrowToWide(outside.string()), 1024), std::nullopt);
        }
        LogClose();
        const std::string log = testing_support::ReadFileText("last_run.log");
        EXPECT_NE(log.find("FS: refused what is no plain file 'maps/thing.gmf': it is " + WideToNarrow(c.typeName) +
                           "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("EDITOR: cannot read " + outside.string() + ": it is " + WideToNarrow(c.typeName) +
                           ", not a file of the editor\n"),
                  std::string::npos)
            << log;
        std::filesystem::remove_all("maps/thing.gmf");
        std::filesystem::remove_all(outside);
        g_FileSystem = previous;
    }
    std::filesystem::current_path(dir.Path());
}
