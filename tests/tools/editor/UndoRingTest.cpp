/*
 * Tests the document's undo ring: PushUndo writes the whole map as one lev<N>.gmf file under
 * editor/undo, and StepUndo(-1) or StepUndo(+1) reads a neighbouring file back into the document.
 * m_undoIndex is the current step, m_undoTop the last step that redo can reach, and m_undoCount
 * the number of steps written. InitUndoRing comes first and writes step 0; after a LoadMap,
 * RestartUndoRing makes the loaded map step 0. A step that cannot be written or read leaves the
 * counters and the document as they were.
 */
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/EditorDocument.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using editor_test::MakeBlock;

class UndoRingTest : public ::testing::Test
{
protected:
    void SetUp() override { m_doc.m_declarations = editor_test::MakeDeclarations(); }

    // One edit: a block more, recorded.
    void Edit()
    {
        // Each new block starts 10 units after the last, so every Edit really changes the
        // document: with two blocks, the third spans x from 20 to 25.
        const float x = static_cast<float>(m_doc.m_blocks.size()) * 10.0f;
        m_doc.m_blocks.push_back(MakeBlock({{x, 0}, {x + 5, 0}, {x + 5, 5}}));
        m_doc.PushUndo();
    }

    // Presses Ctrl+Z (-1) or Ctrl+X (+1) times times.
    void Step(int32_t direction, int times)
    {
        for (int i = 0; i < times; ++i)
        {
            m_doc.StepUndo(direction);
        }
    }

    // Members are destroyed in reverse order, so m_doc goes before the temporary directory.
    testing_support::ScopedTempDir m_dir;
    CEditorDocument m_doc;
};

TEST_F(UndoRingTest, UndoStopsAtTheOpenedMapAndRedoAtTheLastWrittenStep)
{
    CEditorDocument source;
    source.m_blocks.push_back(MakeBlock({{0, 0}, {1, 0}, {1, 1}}, L"opened.mat"));
    ASSERT_TRUE(source.SaveMap(L"opened.gmf"));
    // Stale steps of an earlier run must never be loaded.
    testing_support::WriteFileText("editor/undo/lev4.gmf", "GMEF <variables> \"stale\"=\"1\" <blocks> 0 <entities> 0");

    m_doc.InitUndoRing();
    ASSERT_TRUE(m_doc.LoadMap(L"opened.gmf"));
    // RestartUndoRing makes the loaded map step 0, so undo cannot go back to the empty document
    // from before LoadMap.
    m_doc.RestartUndoRing();
    EXPECT_EQ(m_doc.m_undoCount, 1);
    EXPECT_EQ(m_doc.m_undoIndex, 0);
    for (int i = 0; i < 3; ++i)
    {
        Edit();
    }
    EXPECT_EQ(m_doc.m_undoCount, 4);
    EXPECT_EQ(m_doc.m_undoIndex, 3);

    Step(-1, 3);
    EXPECT_EQ(m_doc.m_undoIndex, 0);
    ASSERT_EQ(m_doc.m_blocks.size(), 1u);
    EXPECT_EQ(m_doc.m_blocks[0]->material, L"opened.mat");
    Step(-1, 1);
    EXPECT_EQ(m_doc.m_undoIndex, 0) << "a fourth Ctrl+Z changes nothing";
    EXPECT_EQ(m_doc.m_blocks.size(), 1u);

    Step(+1, 5);
    EXPECT_EQ(m_doc.m_undoIndex, 3) << "redo never passes the last step written";
    EXPECT_EQ(m_doc.m_blocks.size(), 4u);
    // The variables would be set if the stale lev4 file had been read.
    EXPECT_TRUE(m_doc.m_variables.empty());

    // An edit after undoing replaces the undone steps: redo has nothing left to reach, and the
    // document keeps that newest edit.
    Step(-1, 2);
    m_doc.m_variables["newest"] = "1";
    m_doc.PushUndo();
    // After two undos the index is 1; the push writes step 2 over the undone one and moves the top
    // down to 2, while the count still grows to 5.
    EXPECT_EQ(m_doc.m_undoIndex, 2);
    EXPECT_EQ(m_doc.m_undoTop, 2);
    EXPECT_EQ(m_doc.m_undoCount, 5);
    Step(+1, 3);
    EXPECT_EQ(m_doc.m_undoIndex, 2);
    EXPECT_EQ(m_doc.m_variables["newest"], "1");
    // Step 1 held the opened block plus one edit, and the newest step keeps those two blocks with
    // the new variable.
    EXPECT_EQ(m_doc.m_blocks.size(), 2u);
    Step(-1, 1);
    EXPECT_TRUE(m_doc.m_variables.empty());
    Step(+1, 1);
    EXPECT_EQ(m_doc.m_variables["newest"], "1") << "redo brings back the newest edit";
}

TEST_F(UndoRingTest, ADocumentEqualToTheCurrentStepRecordsNothing)
{
    m_doc.InitUndoRing();
    m_doc.PushUndo();
    EXPECT_EQ(m_doc.m_undoIndex, 0) << "nothing changed since the start";
    Edit();
    m_doc.PushUndo();
    EXPECT_EQ(m_doc.m_undoIndex, 1) << "one change, one step, however often it is recorded";
    m_doc.StepUndo(-1);
    // The undone document equals step 0, so this push writes nothing, and the top stays at 1: redo
    // still reaches the edit.
    m_doc.PushUndo();
    EXPECT_EQ(m_doc.m_undoIndex, 0) << "the undone document is the current step";
    EXPECT_EQ(m_doc.m_undoTop, 1);
}

TEST_F(UndoRingTest, AFreshRunUndoesToAnEmptyDocument)
{
    m_doc.InitUndoRing();
    EXPECT_EQ(m_doc.m_undoCount, 0);
    EXPECT_EQ(m_doc.m_undoIndex, 0);
    // Step 0 is written at once, so a fresh run can undo back to an empty document.
    EXPECT_TRUE(std::filesystem::is_regular_file("editor/undo/lev0.gmf"));
    Edit();
    Edit();
    EXPECT_EQ(m_doc.m_undoCount, 2);
    Step(-1, 5);
    EXPECT_EQ(m_doc.m_undoIndex, 0);
    EXPECT_TRUE(m_doc.m_blocks.empty());
    Step(+1, 1);
    EXPECT_EQ(m_doc.m_blocks.size(), 1u);
}

TEST_F(UndoRingTest, AFullRingKeepsAThousandStepsBack)
{
    m_doc.InitUndoRing();
    // For example, with a capacity of 1000 there are 1005 pushes: the index and the count stop at
    // 1000.
    constexpr int kPushes = kUndoCapacity + 5;
    for (int i = 1; i <= kPushes; ++i)
    {
        m_doc.m_variables["n"] = std::to_string(i);
        m_doc.PushUndo();
    }
    EXPECT_EQ(m_doc.m_undoIndex, kUndoCapacity);
    EXPECT_EQ(m_doc.m_undoCount, kUndoCapacity);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("editor/undo"))
    {
        files += entry.path().extension() == ".gmf" ? 1 : 0;
    }
    // One file for each step the ring holds plus the current one, lev0 through lev<capacity>.
    EXPECT_EQ(files, static_cast<size_t>(kUndoCapacity + 1));

    Step(-1, 1);
    EXPECT_EQ(m_doc.m_variables["n"], std::to_string(kPushes - 1));
    Step(-1, kUndoCapacity - 1);
    EXPECT_EQ(m_doc.m_undoIndex, 0);
    // The oldest step still reachable holds push 5 of 1005: the steps written earlier were
    // overwritten.
    EXPECT_EQ(m_doc.m_variables["n"], std::to_string(kPushes - kUndoCapacity));
    Step(-1, 1);
    EXPECT_EQ(m_doc.m_variables["n"], std::to_string(kPushes - kUndoCapacity));
    Step(+1, kUndoCapacity + 3);
    EXPECT_EQ(m_doc.m_undoIndex, kUndoCapacity);
    EXPECT_EQ(m_doc.m_variables["n"], std::to_string(kPushes));
}

TEST_F(UndoRingTest, StepsThatFailToWriteOrReadChangeNothing)
{
    m_doc.InitUndoRing();
    Edit();
    // The next step's file cannot be written.
    std::filesystem::create_directory("editor/undo/lev2.gmf.tmp");
    Edit();
    EXPECT_EQ(m_doc.m_undoCount, 1);
    EXPECT_EQ(m_doc.m_undoIndex, 1);
    EXPECT_EQ(m_doc.m_undoTop, 1);
    std::filesystem::remove("editor/undo/lev2.gmf.tmp");
    Edit();
    EXPECT_EQ(m_doc.m_undoIndex, 2);
    EXPECT_EQ(m_doc.m_blocks.size(), 3u);

    // A step file that went missing: undo stays where it is, with the document as it was.
    std::filesystem::remove("editor/undo/lev1.gmf");
    // The missing lev1 cannot be read, so undo keeps the index at 2 and the three blocks.
    Step(-1, 1);
    EXPECT_EQ(m_doc.m_undoIndex, 2);
    EXPECT_EQ(m_doc.m_blocks.size(), 3u);

    // Without any written step there is nothing to step to.
    CEditorDocument untouched;
    untouched.m_blocks.push_back(MakeBlock({}));
    untouched.StepUndo(-1);
    untouched.StepUndo(+1);
    EXPECT_EQ(untouched.m_blocks.size(), 1u);
}
} // namespace
