// The map editor's view of its document without a window: the selection and the document's frees it
// follows, the cursor through the editor camera, the work area, the block and the entity a drag adds,
// the moved flag and the texture fields.
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/GameEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using editor_test::MakeBlock;
using editor_test::MakeEntity;

// The input service with the cursor and the mouse motion of the last update under the test's control.
class CTestInput : public CInput
{
public:
    CTestInput() : CInput(0) {}

    // Only mouse motion is overridden; tests set the cursor through the base class's
    // SetVirtualCursor.
    SIntPoint GetMouseDelta() const override { return m_delta; }

    SIntPoint m_delta;
};

// A bare editor (no GUI, no renderer) whose texture chooser is a file dialog that counts its calls and
// is cancelled; the widgets a test needs come from a GUI of the test's own.
class EditorViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Input = &m_input;
        plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
        // The texture chooser is a file dialog here; counting calls and answering nothing lets a
        // test tell whether the editor asked for a material.
        plat::SetFileDialogHandler(
            [this](const plat::FileDialogRequest&) -> std::optional<std::wstring>
            {
                ++m_chooseCalls;
                return std::nullopt;
            });
        m_editor = std::make_unique<CGameEditor>();
        // Replaces whatever the editor loaded in its constructor with the tests' own list.
        m_editor->m_declarations = editor_test::MakeDeclarations();
    }

    void TearDown() override
    {
        // The editor is destroyed before the hooks and the input global it may use are cleared.
        m_editor.reset();
        plat::SetPopupMenuHandler({});
        plat::SetFileDialogHandler({});
        plat::SetMessageBoxHook({});
        g_Input = nullptr;
    }

    CGameEditor& E() { return *m_editor; }

    SEditorBlock* AddBlock(std::initializer_list<CVec2> vertices)
    {
        E().m_blocks.push_back(MakeBlock(vertices));
        return E().m_blocks.back().get();
    }

    // The widgets the operations read, made by a GUI without a renderer.
    void MakeWidgets(const std::wstring& material, const std::wstring& scale)
    {
        // Each call makes a fresh GUI, dropping the old one with its widgets, and the editor's two
        // widget pointers are replaced at once.
        m_gui = std::make_unique<CGui>(nullptr, nullptr, nullptr);
        E().m_textureButton = m_gui->CreateWidget(kGuiTypeButton, 550, 320, 80, 60, material, nullptr, 1);
        E().m_textureScaleBox = m_gui->CreateWidget(kGuiTypeEditBox, 550, 410, 80, 30, scale, nullptr, 1);
    }

    testing_support::ScopedTempDir m_dir;
    CTestInput m_input;
    std::unique_ptr<CGui> m_gui;
    std::unique_ptr<CGameEditor> m_editor;
    int m_chooseCalls = 0;
};

TEST_F(EditorViewTest, VertexUnderTheCursorIsFoundWithinFiveScreenPixels)
{
    // The view zoomed to 320 wide: 5 screen pixels are 2.5 world pixels.
    E().m_editorCamera.viewWidth = 320.0f;
    E().m_editorCamera.viewHeight = 240.0f;
    E().m_editorCamera.centreX = 160.0f;
    E().m_editorCamera.centreY = 120.0f;
    SEditorBlock* block = AddBlock({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    // Screen (200, 100) at 2 screen pixels per world pixel: x 200 / 2 + 160 - 160 = 100, y 100 / 2
    // + 120 - 120 = 50.
    m_input.SetVirtualCursor({200.0f, 100.0f}); // world (100, 50)
    EXPECT_EQ(E().CursorToWorld(), CVec2(100, 50));
    // The search looks only at vertices of selected blocks.
    EXPECT_EQ(E().FindVertexAtCursor(), -1) << "no selected block";
    E().m_selectedBlocks = {block};

    struct Case
    {
        CVec2 vertex2;
        int32_t found;
    };

    // The cases pass with each axis checked on its own: (102.4, 47.6) is about 3.4 away yet found
    // because each axis differs by 2.4, while exactly 2.5 on one axis is not found.
    const Case cases[] = {
        {{100, 50}, 2}, {{102.4f, 47.6f}, 2}, {{102.5f, 50}, -1}, {{100, 52.5f}, -1}, {{97.6f, 52.4f}, 2},
    };
    for (const Case& c : cases)
    {
        block->vertices[2] = c.vertex2;
        EXPECT_EQ(E().FindVertexAtCursor(), c.found) << c.vertex2.x << ", " << c.vertex2.y;
    }
}

TEST_F(EditorViewTest, RectangleDragMakesOneAxisAlignedBlockWithAnUndoStep)
{
    MakeWidgets(L"mat/floor.mat", L"0.5");

    struct Case
    {
        const char* name;
        CVec2 a, b;
        bool added;
    };

    // The block's vertices come out in the same order whichever corners are dragged; the short
    // case's diagonal is about 1.98.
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
        const size_t blocks = E().m_blocks.size();
        // m_undoCount counts recorded undo steps, so each added block must add one.
        const int32_t steps = E().m_undoCount;
        E().m_dragCornerA = c.a;
        E().m_dragCornerB = c.b;
        E().AddRectangleBlock();
        ASSERT_EQ(E().m_blocks.size(), blocks + (c.added ? 1 : 0));
        EXPECT_EQ(E().m_undoCount, steps + (c.added ? 1 : 0));
        if (!c.added)
        {
            continue;
        }
        const SEditorBlock& block = *E().m_blocks.back();
        ASSERT_EQ(block.vertexCount, 4u);
        EXPECT_EQ(block.vertices[0], CVec2(10, 20));
        EXPECT_EQ(block.vertices[1], CVec2(60, 20));
        EXPECT_EQ(block.vertices[2], CVec2(60, 50));
        EXPECT_EQ(block.vertices[3], CVec2(10, 50));
        // The fixed vertex order must also pass the physics polygon check.
        EXPECT_TRUE(IsPhysicsPolygonValid(block.vertices, block.vertexCount));
        EXPECT_EQ(block.material, L"mat/floor.mat");
        EXPECT_EQ(block.texScaleX, 0.5f);
        EXPECT_EQ(block.texScaleY, 0.5f);
        EXPECT_EQ(block.flags, 0u);
        EXPECT_EQ(block.texPosX, 0.0f);
        EXPECT_EQ(block.texRotation, 0.0f);
    }
    // With a material already on the button the chooser is never asked.
    EXPECT_EQ(m_chooseCalls, 0);
}

TEST_F(EditorViewTest, RectangleBlockAsksForAMaterialAndTakesAUsableScale)
{
    E().m_dragCornerA = {0, 0};
    E().m_dragCornerB = {40, 40};
    // With no texture button the chooser is asked once; it answers nothing, so no block is added.
    E().AddRectangleBlock(); // no widgets, nothing chosen
    EXPECT_TRUE(E().m_blocks.empty());
    EXPECT_EQ(m_chooseCalls, 1);

    struct Case
    {
        const wchar_t* material;
        const wchar_t* scale;
        bool added;
        float expectedScale;
    };

    // Unreadable or zero scales fall back to 0.25, a leading number after a space is read, a
    // negative scale is kept, and material names with a space or a quote are refused.
    const Case cases[] = {
        {L"<texture>", L"1", false, 0}, // the chooser is asked and answers nothing
        {L"a.mat", L"abc", true, 0.25f}, {L"a.mat", L"0", true, 0.25f}, {L"a.mat", L" 2.5x", true, 2.5f},
        {L"a.mat", L"-1", true, -1.0f},  {L"a b.mat", L"1", false, 0}, // would not read back from a map source
        {L"a\"b.mat", L"1", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.material) + L" / " + c.scale));
        // Fresh widgets per case, so each case reads only its own material and scale.
        MakeWidgets(c.material, c.scale);
        const size_t blocks = E().m_blocks.size();
        E().AddRectangleBlock();
        ASSERT_EQ(E().m_blocks.size(), blocks + (c.added ? 1 : 0));
        if (c.added)
        {
            EXPECT_EQ(E().m_blocks.back()->texScaleX, c.expectedScale);
        }
    }
}

TEST_F(EditorViewTest, EntityFromTheMenuTakesTheDefaultsAndTheMiddleOfTheDrag)
{
    std::vector<std::wstring> shown;
    int answer = 0;
    plat::SetPopupMenuHandler(
        [&](const plat::PopupMenuRequest& request)
        {
            shown = request.items;
            return answer;
        });
    E().m_dragCornerA = {100, 40};
    // The middle of the drag is ((100 + 141) / 2, (40 + 60.5) / 2) = (120.5, 50.25).
    E().m_dragCornerB = {141, 60.5f};
    E().AddEntityFromMenu();
    // The menu lists the declarations in their order, then L"[cancel]" last.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"thing", L"light", L"door", L"[cancel]"}));
    ASSERT_EQ(E().m_entities.size(), 1u);
    const SEditorEntity& thing = *E().m_entities[0];
    EXPECT_EQ(thing.type, "thing");
    EXPECT_EQ(thing.decl, &E().m_declarations[0]);
    EXPECT_EQ(thing.x, 120.5f);
    EXPECT_EQ(thing.y, 50.25f);
    // The position values replace the defaults "0" and are written in their shortest form; the
    // hidden and colour properties keep their defaults.
    EXPECT_EQ(thing.params, (EntityParamMap{{"x", "120.5"}, {"y", "50.25"}, {"tint", "-1"}, {"secret", "s"}}));
    EXPECT_EQ(E().m_undoCount, 1) << "adding an entity records a step";

    // Index 3 is L"[cancel]"; no choice, an index past the list and -1 also add nothing and record
    // no step.
    for (const int cancel : {3, plat::kPopupMenuNoChoice, 99, -1})
    {
        answer = cancel;
        E().AddEntityFromMenu();
    }
    EXPECT_EQ(E().m_entities.size(), 1u);
    EXPECT_EQ(E().m_undoCount, 1);

    // Without declarations the menu offers only "[cancel]".
    CGameEditor bare;
    bare.AddEntityFromMenu();
    EXPECT_EQ(shown, std::vector<std::wstring>{L"[cancel]"});
    EXPECT_TRUE(bare.m_entities.empty());

    // Index 2 is "door", whose only property keeps its default text.
    answer = 2;
    E().AddEntityFromMenu();
    ASSERT_EQ(E().m_entities.size(), 2u);
    EXPECT_EQ(E().m_entities[1]->params, (EntityParamMap{{"target", "open door"}}));
    E().DeleteEntity(E().m_entities[1].get());
    EXPECT_EQ(E().m_entities.size(), 1u);
    // Two steps come from the two added entities; the deletion adds none.
    EXPECT_EQ(E().m_undoCount, 2) << "deleting an entity records no step";
}

TEST_F(EditorViewTest, WorkAreaEndsAtTheToolColumnAndAtVisibleToolWindows)
{
    m_gui = std::make_unique<CGui>(nullptr, nullptr, nullptr);
    E().m_entityWindow = m_gui->CreateWidget(kGuiTypeWindow, 64, 64, 200, 260, L"Entity", nullptr, 1);
    E().m_texCoordWindow = m_gui->CreateWidget(kGuiTypeWindow, 300, 32, 120, 130, L"TexCoord Edit", nullptr, 1);
    E().m_texCoordWindow->m_visible = false;

    struct Case
    {
        CVec2 cursor;
        bool inside;
    };

    // The entity window's rectangle, for the cases on its corners.
    const CRectI w = E().m_entityWindow->m_rect;
    // The work area's edges 540 and 440 are inclusive; both corners of the visible window count as
    // outside the work area, half a pixel past its right edge is inside again, and the hidden
    // window blocks nothing.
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
        EXPECT_EQ(E().IsCursorInWorkArea(), c.inside) << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST_F(EditorViewTest, MouseMotionSetsTheMovedFlagAndTexCoordFieldsShowTheFirstSelection)
{
    m_input.m_delta = {0, 0};
    // A zero motion leaves the flag at 0, any nonzero motion sets it to 1, and a later zero motion
    // does not clear it.
    E().NoteMouseMoved();
    EXPECT_EQ(E().m_moved, 0u);
    m_input.m_delta = {0, -3};
    E().NoteMouseMoved();
    EXPECT_EQ(E().m_moved, 1u);
    m_input.m_delta = {0, 0};
    E().NoteMouseMoved();
    EXPECT_EQ(E().m_moved, 1u) << "only the modes clear it";

    m_gui = std::make_unique<CGui>(nullptr, nullptr, nullptr);
    for (auto& box : E().m_texCoordBoxes)
    {
        box = m_gui->CreateWidget(kGuiTypeEditBox, 0, 0, 60, 16, L"x", nullptr, 1);
    }
    // With no selected block the fields are left as they were.
    E().LoadTexCoordFields();
    EXPECT_EQ(E().m_texCoordBoxes[0]->m_caption, L"x") << "no selection: unchanged";
    SEditorBlock* block = AddBlock({});
    block->texPosX = 0.5f;
    block->texPosY = -2.0f;
    block->texScaleX = 0.25f;
    block->texScaleY = 1.0f;
    block->texRotation = 12.125f;
    E().m_selectedBlocks = {block};
    E().LoadTexCoordFields();
    // Values are written in their shortest form: -2.0 shows as "-2" and 1.0 as "1".
    const wchar_t* expected[] = {L"0.5", L"-2", L"0.25", L"1", L"12.125"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(E().m_texCoordBoxes[i]->m_caption, expected[i]);
    }
}

TEST_F(EditorViewTest, SelectionVertexBoundsSpanTheSelectedBlocksOnly)
{
    SEditorBlock* a = AddBlock({{-500, -400}, {-490, -400}, {-490, -390}});
    AddBlock({{0, 0}, {10000, 0}, {0, 10000}});
    SEditorBlock* c = AddBlock({{700, 300}, {710, 300}, {710, 320}});
    // With nothing selected the bounds are all zero.
    E().UpdateSelectionVertexBounds();
    EXPECT_EQ(E().m_selectionVertexBounds.x2, 0.0f);
    // Selection order does not matter, and the large unselected block in the middle is left out of
    // the bounds.
    E().m_selectedBlocks = {c, a};
    E().UpdateSelectionVertexBounds();
    const CRect b = E().m_selectionVertexBounds;
    EXPECT_EQ(b.x1, -500.0f);
    EXPECT_EQ(b.y1, -400.0f);
    EXPECT_EQ(b.x2, 710.0f);
    EXPECT_EQ(b.y2, 320.0f);
    E().m_selectedBlocks.clear();
    E().UpdateSelectionVertexBounds();
    EXPECT_EQ(E().m_selectionVertexBounds.x1, 0.0f);
    EXPECT_EQ(E().m_selectionVertexBounds.y2, 0.0f);
}

TEST_F(EditorViewTest, AdjacentVerticesAreTheTwoEndsOfOneEdge)
{
    SEditorBlock* quad = AddBlock({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

    struct Case
    {
        std::vector<int32_t> selected;
        bool adjacent;
    };

    // Two selected indices are adjacent when they are neighbours in the vertex order, the last and
    // first included; a diagonal, one vertex or three vertices are not.
    const Case cases[] = {
        {{0, 1}, true},  {{2, 1}, true},  {{0, 3}, true}, {{3, 0}, true},
        {{0, 2}, false}, {{1, 3}, false}, {{0}, false},   {{0, 1, 2}, false},
    };
    E().m_selectedBlocks = {quad};
    for (const Case& c : cases)
    {
        E().m_selectedVertices = c.selected;
        EXPECT_EQ(E().AreSelectedVerticesAdjacent(), c.adjacent) << ::testing::PrintToString(c.selected);
    }
    E().m_selectedBlocks.clear();
    E().m_selectedVertices = {0, 1};
    // With no selected block no pair is adjacent.
    EXPECT_FALSE(E().AreSelectedVerticesAdjacent());
    E().m_selectedVertices = {4, 9, 2};
    // The answer is the position in the selected list: vertex 2 is third, so 2; an unselected
    // vertex gives -1.
    EXPECT_EQ(E().IndexOfSelectedVertex(2), 2);
    EXPECT_EQ(E().IndexOfSelectedVertex(5), -1);
    EXPECT_TRUE(E().IsVertexSelected(9));
}

TEST_F(EditorViewTest, DeletingABlockLeavesNoPointerToIt)
{
    SEditorBlock* a = AddBlock({{0, 0}, {1, 0}, {1, 1}});
    SEditorBlock* b = AddBlock({{0, 0}, {1, 0}, {1, 1}});
    E().m_entities.push_back(MakeEntity(E().m_declarations[2], {0, 0}));
    // Block b is attached twice; every copy must go.
    E().m_entities[0]->attachedBlocks = {b, a, b};
    E().m_selectedBlocks = {a, b};
    E().m_hoveredBlock = b;
    E().DeleteBlock(b);
    ASSERT_EQ(E().m_blocks.size(), 1u);
    EXPECT_EQ(E().m_entities[0]->attachedBlocks, std::vector<SEditorBlock*>{a});
    EXPECT_EQ(E().m_selectedBlocks, std::vector<SEditorBlock*>{a});
    EXPECT_EQ(E().m_hoveredBlock, nullptr);
    // Deleting a block that is no longer listed changes nothing.
    E().DeleteBlock(b); // no longer in the list
    EXPECT_EQ(E().m_blocks.size(), 1u);
    E().m_selectedEntity = E().m_entities[0].get();
    E().m_variables["music"] = "a.ogg";
    // Clearing drops blocks, entities, variables and both selections together.
    E().ClearDocument();
    EXPECT_TRUE(E().m_blocks.empty());
    EXPECT_TRUE(E().m_entities.empty());
    EXPECT_TRUE(E().m_variables.empty());
    EXPECT_EQ(E().m_selectedEntity, nullptr);
    EXPECT_TRUE(E().m_selectedBlocks.empty());
}

TEST_F(EditorViewTest, ALoadedMapAnUndoStepAndARetypedOrDeletedEntityLeaveNothingSelectedInTheOldDocument)
{
    CEditorDocument source;
    source.m_blocks.push_back(MakeBlock({{0, 0}, {1, 0}, {1, 1}}, L"kept.mat"));
    // A separate document writes the map into the scratch folder by a relative name.
    ASSERT_TRUE(source.SaveMap(L"kept.gmf"));

    // Opening a map.
    AddBlock({{0, 0}, {2, 0}, {2, 2}});
    E().m_selectedBlocks = {E().m_blocks[0].get()};
    E().m_hoveredVertex = 1;
    // Loading replaces the blocks, so a selection and hovered vertex that pointed into the old
    // ones are reset.
    ASSERT_TRUE(E().LoadMap(L"kept.gmf"));
    EXPECT_TRUE(E().m_selectedBlocks.empty()) << "the selection went with the old blocks";
    EXPECT_EQ(E().m_hoveredVertex, -1);

    // An undo step.
    E().RestartUndoRing();
    AddBlock({{5, 0}, {6, 0}, {6, 1}});
    E().PushUndo();
    E().m_selectedBlocks = {E().m_blocks[1].get()};
    E().m_hoveredVertex = 2;
    // Stepping back leaves one block, the state before the second block was added and pushed.
    E().StepUndo(-1);
    ASSERT_EQ(E().m_blocks.size(), 1u);
    EXPECT_TRUE(E().m_selectedBlocks.empty());
    EXPECT_EQ(E().m_hoveredVertex, -1);

    // A deleted entity, and one whose type is no longer declared.
    E().m_entities.push_back(MakeEntity(E().m_declarations[0], {0, 0}));
    E().m_selectedEntity = E().m_entities[0].get();
    E().m_hoveredEntity = E().m_entities[0].get();
    E().DeleteEntity(E().m_entities[0].get());
    EXPECT_EQ(E().m_selectedEntity, nullptr);
    EXPECT_EQ(E().m_hoveredEntity, nullptr);
    E().m_entities.push_back(MakeEntity(E().m_declarations[2], {0, 0}));
    E().m_entities.push_back(MakeEntity(E().m_declarations[0], {0, 0}));
    E().m_selectedEntity = E().m_entities[0].get();
    E().m_hoveredEntity = E().m_entities[1].get();
    // A declaration list without "door" and with a new "extra", written where this test expects
    // LoadDeclarations to read it.
    testing_support::WriteFileText("editor/edlist.ged", "GMED thing 4 4 null 0 extra 1 1 null 0");
    EXPECT_TRUE(E().LoadDeclarations(E().m_declarations));
    // The selected door entity is dropped, clearing the selection, while the thing entity is kept
    // and stays hovered.
    ASSERT_EQ(E().m_entities.size(), 1u);
    EXPECT_EQ(E().m_selectedEntity, nullptr);
    EXPECT_EQ(E().m_hoveredEntity, E().m_entities[0].get()) << "a kept entity stays hovered";
}
} // namespace
