// The map document on its own: selection questions, the draw order, positions and deletions.
#include "tools/editor/EditorDocument.h"

#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
using editor_test::MakeBlock;
using editor_test::MakeEntity;

class EditorDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_doc.m_declarations = editor_test::MakeDeclarations();
        m_doc.InitUndoRing();
    }

    SEditorBlock* AddBlock(std::initializer_list<CVec2> vertices)
    {
        m_doc.m_blocks.push_back(MakeBlock(vertices));
        return m_doc.m_blocks.back().get();
    }

    testing_support::ScopedTempDir m_dir;
    CEditorDocument m_doc;
};

TEST_F(EditorDocumentTest, SelectionVertexBoundsSpanTheSelectedBlocksOnly)
{
    SEditorBlock* a = AddBlock({{-500, -400}, {-490, -400}, {-490, -390}});
    AddBlock({{0, 0}, {10000, 0}, {0, 10000}});
    SEditorBlock* c = AddBlock({{700, 300}, {710, 300}, {710, 320}});
    m_doc.UpdateSelectionVertexBounds();
    EXPECT_EQ(m_doc.m_selectionVertexBounds.x2, 0.0f);
    m_doc.m_selectedBlocks = {c, a};
    m_doc.UpdateSelectionVertexBounds();
    const CRect b = m_doc.m_selectionVertexBounds;
    EXPECT_EQ(b.x1, -500.0f);
    EXPECT_EQ(b.y1, -400.0f);
    EXPECT_EQ(b.x2, 710.0f);
    EXPECT_EQ(b.y2, 320.0f);
    m_doc.m_selectedBlocks.clear();
    m_doc.UpdateSelectionVertexBounds();
    EXPECT_EQ(m_doc.m_selectionVertexBounds.x1, 0.0f);
    EXPECT_EQ(m_doc.m_selectionVertexBounds.y2, 0.0f);
}

TEST_F(EditorDocumentTest, AdjacentVerticesAreTheTwoEndsOfOneEdge)
{
    SEditorBlock* quad = AddBlock({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

    struct Case
    {
        std::vector<int32_t> selected;
        bool adjacent;
    };

    const Case cases[] = {
        {{0, 1}, true},  {{2, 1}, true},  {{0, 3}, true}, {{3, 0}, true},
        {{0, 2}, false}, {{1, 3}, false}, {{0}, false},   {{0, 1, 2}, false},
    };
    m_doc.m_selectedBlocks = {quad};
    for (const Case& c : cases)
    {
        m_doc.m_selectedVertices = c.selected;
        EXPECT_EQ(m_doc.AreSelectedVerticesAdjacent(), c.adjacent) << ::testing::PrintToString(c.selected);
    }
    m_doc.m_selectedBlocks.clear();
    m_doc.m_selectedVertices = {0, 1};
    EXPECT_FALSE(m_doc.AreSelectedVerticesAdjacent());
    m_doc.m_selectedVertices = {4, 9, 2};
    EXPECT_EQ(m_doc.IndexOfSelectedVertex(2), 2);
    EXPECT_EQ(m_doc.IndexOfSelectedVertex(5), -1);
    EXPECT_TRUE(m_doc.IsVertexSelected(9));
}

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
    m_doc.MoveBlockInOrder(c, true);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{a, b, c}));
    m_doc.MoveBlockInOrder(a, false);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{a, b, c}));
    m_doc.MoveBlockInOrder(a, true);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{b, a, c}));
    m_doc.MoveBlockInOrder(c, false);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{b, c, a}));
    SEditorBlock stranger;
    m_doc.MoveBlockInOrder(&stranger, true);
    EXPECT_EQ(order(), (std::vector<SEditorBlock*>{b, c, a}));
}

TEST_F(EditorDocumentTest, PositionWritesEveryPositionParameterAlike)
{
    SEntityDecl decl;
    std::strcpy(decl.name, "pair");
    decl.properties = {{"x", "0", kEdPropXPos}, {"x2", "0", kEdPropXPos}, {"y", "0", kEdPropYPos}, {"t", "k", 1}};
    SEditorEntity entity;
    entity.decl = &decl;

    struct Case
    {
        CVec2 position;
        const char* x;
        const char* y;
    };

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

TEST_F(EditorDocumentTest, DeletingABlockLeavesNoPointerToIt)
{
    SEditorBlock* a = AddBlock({{0, 0}, {1, 0}, {1, 1}});
    SEditorBlock* b = AddBlock({{0, 0}, {1, 0}, {1, 1}});
    m_doc.m_entities.push_back(MakeEntity(m_doc.m_declarations[2], {0, 0}));
    m_doc.m_entities[0]->attachedBlocks = {b, a, b};
    m_doc.m_selectedBlocks = {a, b};
    m_doc.m_hoveredBlock = b;
    m_doc.DeleteBlock(b);
    ASSERT_EQ(m_doc.m_blocks.size(), 1u);
    EXPECT_EQ(m_doc.m_entities[0]->attachedBlocks, std::vector<SEditorBlock*>{a});
    EXPECT_EQ(m_doc.m_selectedBlocks, std::vector<SEditorBlock*>{a});
    EXPECT_EQ(m_doc.m_hoveredBlock, nullptr);
    m_doc.DeleteBlock(b); // no longer in the list
    EXPECT_EQ(m_doc.m_blocks.size(), 1u);
    m_doc.m_selectedEntity = m_doc.m_entities[0].get();
    m_doc.m_variables["music"] = "a.ogg";
    m_doc.ClearDocument();
    EXPECT_TRUE(m_doc.m_blocks.empty());
    EXPECT_TRUE(m_doc.m_entities.empty());
    EXPECT_TRUE(m_doc.m_variables.empty());
    EXPECT_EQ(m_doc.m_selectedEntity, nullptr);
    EXPECT_TRUE(m_doc.m_selectedBlocks.empty());
}
} // namespace
