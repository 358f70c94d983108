// The map document on its own: the draw order and entity positions.
#include "tools/editor/EditorDocument.h"

#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
using editor_test::MakeBlock;

// m_dir is declared before m_doc, so the temporary folder is created first and outlives the
// document on teardown.
class EditorDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_doc.m_declarations = editor_test::MakeDeclarations();
        m_doc.InitUndoRing();
    }

    // The document owns the block through m_blocks; the raw pointer stays valid while the block is
    // in that list.
    SEditorBlock* AddBlock(std::initializer_list<CVec2> vertices)
    {
        m_doc.m_blocks.push_back(MakeBlock(vertices));
        return m_doc.m_blocks.back().get();
    }

    testing_support::ScopedTempDir m_dir;
    CEditorDocument m_doc;
};

TEST_F(EditorDocumentTest, BlocksMoveInTheDrawOrderWithinTheList)
{
    SEditorBlock* a = AddBlock({});
    SEditorBlock* b = AddBlock({});
    SEditorBlock* c = AddBlock({});
    auto order = [this]
    {
        std::vector<SEditorBlock*> list;
        for (const auto& block : m_doc.m_blocks)
        {
            list.push_back(block.get());
        }
        return list;
    };
    // true moves one place later and false one place earlier, and a block already at that end
    // stays. The trace is: c last stays; a first stays; a later gives b, a, c; c earlier gives b,
    // c, a.
    m_doc.MoveBlockInOrder(c, true);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{a, b, c}));
    m_doc.MoveBlockInOrder(a, false);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{a, b, c}));
    m_doc.MoveBlockInOrder(a, true);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{b, a, c}));
    m_doc.MoveBlockInOrder(c, false);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{b, c, a}));
    SEditorBlock stranger;
    // A block that is not in the list leaves the order unchanged.
    m_doc.MoveBlockInOrder(&stranger, true);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{b, c, a}));
}

TEST_F(EditorDocumentTest, PositionWritesEveryPositionParameterAlike)
{
    SEntityDecl decl;
    std::strcpy(decl.name, "pair");
    // Two rows share the x-position kind and both receive the x value. The row of kind 1 is not a
    // position and must stay unwritten.
    decl.properties = {{"x", "0", kEdPropXPos}, {"x2", "0", kEdPropXPos}, {"y", "0", kEdPropYPos}, {"t", "k", 1}};
    SEditorEntity entity;
    entity.decl = &decl;

    struct Case
    {
        CVec2 position;
        const char* x;
        const char* y;
    };

    // 1000000 is written as "1e+06" while 1234567 is written in full, and negative zero keeps its
    // sign.
    const Case cases[] = {
        {{120.5f, -40}, "120.5", "-40"},
        {{1000000, 0.1f}, "1e+06", "0.1"},
        {{1234567, -0.0f}, "1234567", "-0"},
    };
    for (const Case& c : cases)
    {
        entity.SetPosition(c.position);
        EXPECT_EQ(entity.params["x"], c.x);
        EXPECT_EQ(entity.params["x2"], c.x);
        EXPECT_EQ(entity.params["y"], c.y);
        EXPECT_EQ(entity.x, c.position.x);
    }
    EXPECT_EQ(entity.params.count("t"), 0u);
}
} // namespace
