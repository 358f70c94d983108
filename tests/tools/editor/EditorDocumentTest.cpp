#include "tools/editor/EditorDocument.h"

#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace
{
using editor_test::CTestDocument;
using editor_test::MakeBlock;
using editor_test::MakeEntity;

// The input service with the mouse motion of the last update under the test's control.
class CTestInput : public CInput
{
public:
    CTestInput() : CInput(0) {}

    SIntPoint GetMouseDelta() const override { return m_delta; }

    SIntPoint m_delta;
};

class EditorDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Input = &m_input;
        m_doc.m_declarations = editor_test::MakeDeclarations();
        m_doc.InitUndoRing();
    }

    void TearDown() override
    {
        plat::SetPopupMenuHandler({});
        g_Input = nullptr;
    }

    SEditorBlock* AddBlock(std::initializer_list<CVec2> vertices)
    {
        m_doc.m_blocks.push_back(MakeBlock(vertices));
        return m_doc.m_blocks.back().get();
    }

    // Widgets of the editor the operations read, made by a GUI without a renderer.
    void MakeWidgets(const std::wstring& material, const std::wstring& scale)
    {
        m_gui = std::make_unique<CGui>(nullptr, nullptr, nullptr);
        m_doc.m_textureButton = m_gui->CreateWidget(kGuiTypeButton, 550, 320, 80, 60, material, nullptr, 1);
        m_doc.m_textureScaleBox = m_gui->CreateWidget(kGuiTypeEditBox, 550, 410, 80, 30, scale, nullptr, 1);
    }

    testing_support::ScopedTempDir m_dir;
    CTestInput m_input;
    std::unique_ptr<CGui> m_gui;
    CTestDocument m_doc;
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

TEST_F(EditorDocumentTest, VertexUnderTheCursorIsFoundWithinFiveScreenPixels)
{
    // The view zoomed to 320 wide: 5 screen pixels are 2.5 world pixels.
    m_doc.m_editorCamera.viewWidth = 320.0f;
    m_doc.m_editorCamera.viewHeight = 240.0f;
    m_doc.m_editorCamera.centreX = 160.0f;
    m_doc.m_editorCamera.centreY = 120.0f;
    SEditorBlock* block = AddBlock({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    m_input.SetVirtualCursor({200.0f, 100.0f}); // world (100, 50)
    EXPECT_EQ(m_doc.CursorToWorld(), CVec2(100, 50));
    EXPECT_EQ(m_doc.FindVertexAtCursor(), -1) << "no selected block";
    m_doc.m_selectedBlocks = {block};

    struct Case
    {
        CVec2 vertex2;
        int32_t found;
    };

    const Case cases[] = {
        {{100, 50}, 2}, {{102.4f, 47.6f}, 2}, {{102.5f, 50}, -1}, {{100, 52.5f}, -1}, {{97.6f, 52.4f}, 2},
    };
    for (const Case& c : cases)
    {
        block->vertices[2] = c.vertex2;
        EXPECT_EQ(m_doc.FindVertexAtCursor(), c.found) << c.vertex2.x << ", " << c.vertex2.y;
    }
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

TEST_F(EditorDocumentTest, RectangleDragMakesOneAxisAlignedBlockWithAnUndoStep)
{
    MakeWidgets(L"mat/floor.mat", L"0.5");

    struct Case
    {
        const char* name;
        CVec2 a, b;
        bool added;
    };

    const Case cases[] = {
        {"top left to bottom right", {10, 20}, {60, 50}, true},
        {"bottom right to top left", {60, 50}, {10, 20}, true},
        {"bottom left to top right", {10, 50}, {60, 20}, true},
        {"shorter than 2", {10, 20}, {11.4f, 21.4f}, false},
        {"no drag", {10, 20}, {10, 20}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t blocks = m_doc.m_blocks.size();
        const int32_t steps = m_doc.m_undoCount;
        m_doc.m_dragCornerA = c.a;
        m_doc.m_dragCornerB = c.b;
        m_doc.AddRectangleBlock();
        ASSERT_EQ(m_doc.m_blocks.size(), blocks + (c.added ? 1 : 0));
        EXPECT_EQ(m_doc.m_undoCount, steps + (c.added ? 1 : 0));
        if (!c.added)
        {
            continue;
        }
        const SEditorBlock& block = *m_doc.m_blocks.back();
        ASSERT_EQ(block.vertexCount, 4u);
        EXPECT_EQ(block.vertices[0], CVec2(10, 20));
        EXPECT_EQ(block.vertices[1], CVec2(60, 20));
        EXPECT_EQ(block.vertices[2], CVec2(60, 50));
        EXPECT_EQ(block.vertices[3], CVec2(10, 50));
        EXPECT_TRUE(IsPhysicsPolygonValid(block.vertices, block.vertexCount));
        EXPECT_EQ(block.material, L"mat/floor.mat");
        EXPECT_EQ(block.texScaleX, 0.5f);
        EXPECT_EQ(block.texScaleY, 0.5f);
        EXPECT_EQ(block.flags, 0u);
        EXPECT_EQ(block.texPosX, 0.0f);
        EXPECT_EQ(block.texRotation, 0.0f);
    }
    EXPECT_EQ(m_doc.m_chooseCalls, 0);
}

TEST_F(EditorDocumentTest, RectangleBlockAsksForAMaterialAndTakesAUsableScale)
{
    m_doc.m_dragCornerA = {0, 0};
    m_doc.m_dragCornerB = {40, 40};
    m_doc.AddRectangleBlock(); // no widgets, nothing chosen
    EXPECT_TRUE(m_doc.m_blocks.empty());
    EXPECT_EQ(m_doc.m_chooseCalls, 1);

    struct Case
    {
        const wchar_t* material;
        const wchar_t* scale;
        bool added;
        float expectedScale;
    };

    const Case cases[] = {
        {L"<texture>", L"1", false, 0}, // the chooser is asked and answers nothing
        {L"a.mat", L"abc", true, 0.25f}, {L"a.mat", L"0", true, 0.25f}, {L"a.mat", L" 2.5x", true, 2.5f},
        {L"a.mat", L"-1", true, -1.0f},  {L"a b.mat", L"1", false, 0}, // would not read back from a map source
        {L"a\"b.mat", L"1", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.material) + L" / " + c.scale));
        MakeWidgets(c.material, c.scale);
        const size_t blocks = m_doc.m_blocks.size();
        m_doc.AddRectangleBlock();
        ASSERT_EQ(m_doc.m_blocks.size(), blocks + (c.added ? 1 : 0));
        if (c.added)
        {
            EXPECT_EQ(m_doc.m_blocks.back()->texScaleX, c.expectedScale);
        }
    }
}

TEST_F(EditorDocumentTest, EntityFromTheMenuTakesTheDefaultsAndTheMiddleOfTheDrag)
{
    std::vector<std::wstring> shown;
    int answer = 0;
    plat::SetPopupMenuHandler(
        [&](const plat::PopupMenuRequest& request)
        {
            shown = request.items;
            return answer;
        });
    m_doc.m_dragCornerA = {100, 40};
    m_doc.m_dragCornerB = {141, 60.5f};
    m_doc.AddEntityFromMenu();
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"thing", L"light", L"door", L"[cancel]"}));
    ASSERT_EQ(m_doc.m_entities.size(), 1u);
    const SEditorEntity& thing = *m_doc.m_entities[0];
    EXPECT_EQ(thing.type, "thing");
    EXPECT_EQ(thing.decl, &m_doc.m_declarations[0]);
    EXPECT_EQ(thing.x, 120.5f);
    EXPECT_EQ(thing.y, 50.25f);
    EXPECT_EQ(thing.params, (EntityParamMap{{"x", "120.5"}, {"y", "50.25"}, {"tint", "-1"}, {"secret", "s"}}));
    EXPECT_EQ(m_doc.m_undoCount, 1) << "adding an entity records a step";

    for (const int cancel : {3, plat::kPopupMenuNoChoice, 99, -1})
    {
        answer = cancel;
        m_doc.AddEntityFromMenu();
    }
    EXPECT_EQ(m_doc.m_entities.size(), 1u);
    EXPECT_EQ(m_doc.m_undoCount, 1);

    // Without declarations the menu offers only "[cancel]".
    CTestDocument bare;
    bare.AddEntityFromMenu();
    EXPECT_EQ(shown, std::vector<std::wstring>{L"[cancel]"});
    EXPECT_TRUE(bare.m_entities.empty());

    answer = 2;
    m_doc.AddEntityFromMenu();
    ASSERT_EQ(m_doc.m_entities.size(), 2u);
    EXPECT_EQ(m_doc.m_entities[1]->params, (EntityParamMap{{"target", "open door"}}));
    m_doc.DeleteEntity(m_doc.m_entities[1].get());
    EXPECT_EQ(m_doc.m_entities.size(), 1u);
    EXPECT_EQ(m_doc.m_undoCount, 2) << "deleting an entity records no step";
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

TEST_F(EditorDocumentTest, WorkAreaEndsAtTheToolColumnAndAtVisibleToolWindows)
{
    m_gui = std::make_unique<CGui>(nullptr, nullptr, nullptr);
    m_doc.m_entityWindow = m_gui->CreateWidget(kGuiTypeWindow, 64, 64, 200, 260, L"Entity", nullptr, 1);
    m_doc.m_texCoordWindow = m_gui->CreateWidget(kGuiTypeWindow, 300, 32, 120, 130, L"TexCoord Edit", nullptr, 1);
    m_doc.m_texCoordWindow->m_visible = false;

    struct Case
    {
        CVec2 cursor;
        bool inside;
    };

    const CRectI w = m_doc.m_entityWindow->m_rect;
    const Case cases[] = {
        {{0, 0}, true},
        {{540, 440}, true},
        {{540.5f, 100}, false},
        {{100, 440.5f}, false},
        {{static_cast<float>(w.x1), static_cast<float>(w.y1)}, false},
        {{static_cast<float>(w.x2), static_cast<float>(w.y2)}, false},
        {{static_cast<float>(w.x2) + 0.5f, static_cast<float>(w.y2)}, true},
        {{350, 80}, true}, // over the hidden window
    };
    for (const Case& c : cases)
    {
        m_input.SetVirtualCursor(c.cursor);
        EXPECT_EQ(m_doc.IsCursorInWorkArea(), c.inside) << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST_F(EditorDocumentTest, MouseMotionSetsTheMovedFlagAndTexCoordFieldsShowTheFirstSelection)
{
    m_input.m_delta = {0, 0};
    m_doc.NoteMouseMoved();
    EXPECT_EQ(m_doc.m_moved, 0u);
    m_input.m_delta = {0, -3};
    m_doc.NoteMouseMoved();
    EXPECT_EQ(m_doc.m_moved, 1u);
    m_input.m_delta = {0, 0};
    m_doc.NoteMouseMoved();
    EXPECT_EQ(m_doc.m_moved, 1u) << "only the modes clear it";

    m_gui = std::make_unique<CGui>(nullptr, nullptr, nullptr);
    for (auto& box : m_doc.m_texCoordBoxes)
    {
        box = m_gui->CreateWidget(kGuiTypeEditBox, 0, 0, 60, 16, L"x", nullptr, 1);
    }
    m_doc.LoadTexCoordFields();
    EXPECT_EQ(m_doc.m_texCoordBoxes[0]->m_caption, L"x") << "no selection: unchanged";
    SEditorBlock* block = AddBlock({});
    block->texPosX = 0.5f;
    block->texPosY = -2.0f;
    block->texScaleX = 0.25f;
    block->texScaleY = 1.0f;
    block->texRotation = 12.125f;
    m_doc.m_selectedBlocks = {block};
    m_doc.LoadTexCoordFields();
    const wchar_t* expected[] = {L"0.5", L"-2", L"0.25", L"1", L"12.125"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m_doc.m_texCoordBoxes[i]->m_caption, expected[i]);
    }
}
} // namespace
