// Select, VtxEdit and TxcEdit step by step, and the tool windows: the gestures, their undo steps and
// the edge cases of each.
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "tests/tools/editor/EditorStep.h"
#include "tests/tools/editor/EditorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using editor_step::EditorStepTest;
using editor_step::kLeft;
using editor_step::kMiddle;
using editor_step::kRight;

namespace
{
constexpr int kCtrl = plat::kKeyLeftCtrl;

// Compares per axis within a square tolerance box, not by Euclidean distance.
bool NearVec(const CVec2& a, const CVec2& b, float tolerance = 1e-3f)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

void ExpectVertices(const SEditorBlock& block, std::initializer_list<CVec2> expected)
{
    // ASSERT stops this helper before the loop would index past the vertex count.
    ASSERT_EQ(block.vertexCount, expected.size());
    uint32_t i = 0;
    for (const CVec2& v : expected)
    {
        EXPECT_TRUE(NearVec(block.vertices[i], v)) << "vertex " << i << ": " << block.vertices[i].x << ", "
                                                   << block.vertices[i].y;
        ++i;
    }
}

// Declarations with every kind of row: kinds 1, 4, 5 and 6, and one of eleven shown rows.
const char* const kRowDeclarations = R"(GMED
lamp 8 8 null 4
    name "" text
    x "0" xpos
    y "0" ypos
    tint "-1" color
many 8 8 null 11
    a "" text
    b "" text
    c "" text
    d "" text
    e "" text
    f "" text_l
    g "" locpath
    h "0" color
    i "" float
    j "" float
    k "" float
)";
} // namespace

TEST_F(EditorStepTest, ACornerHandleBeatsAnEdgeAndTheHandlesShrinkWithTheView)
{
    SEditorBlock* block = AddBlock({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    ClickAt({150, 150});
    ASSERT_EQ(E().m_selectedBlocks, std::vector<SEditorBlock*>{block});
    struct Case
    {
        CVec2 cursor;
        float viewWidth;
        bool corner;
        bool edge;
        CVec2 direction;
    };
    // Makes the corner directions unit length.
    const float d = 1.0f / std::sqrt(2.0f);
    // At view width 640, (150, 97) lies 3 outside the top edge and gets no handle, while (98, 150)
    // lies 2 outside the left edge and gets one. (205, 195) is 5 from the corner on each axis and
    // still hits it. At width 320, the point 4 from the corner falls back to the top edge, and 2
    // from it still hits the corner.
    const Case cases[] = {
        {{104, 101}, 640, true, false, {-d, -d}}, // 4 from a corner and 1 from an edge: the corner
        {{205, 195}, 640, true, false, {d, d}},    {{150, 102}, 640, false, true, {0, -1}},
        {{150, 198}, 640, false, true, {0, 1}},    {{98, 150}, 640, false, true, {-1, 0}},
        {{200, 150}, 640, false, true, {1, 0}},    {{150, 97}, 640, false, false, {0, 0}},
        {{150, 150}, 640, false, false, {0, 0}},   {{104, 101}, 320, false, true, {0, -1}}, // handles of half the size
        {{102, 101}, 320, true, false, {-d, -d}},
    };
    for (const Case& c : cases)
    {
        E().m_editorCamera.centreX = 150.0f;
        E().m_editorCamera.centreY = 150.0f;
        E().m_editorCamera.viewWidth = c.viewWidth;
        // The handle reach depends on the view width, so the camera is set before each case; the
        // height keeps the 4:3 ratio.
        E().m_editorCamera.viewHeight = c.viewWidth * 0.75f;
        At(c.cursor);
        // One frame updates the hover state from the cursor.
        Step();
        EXPECT_EQ(E().m_cornerHandle, c.corner) << c.cursor.x << ", " << c.cursor.y << " at " << c.viewWidth;
        EXPECT_EQ(E().m_edgeHandle, c.edge) << c.cursor.x << ", " << c.cursor.y << " at " << c.viewWidth;
        EXPECT_TRUE(NearVec(E().m_handleDirection, c.direction)) << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST_F(EditorStepTest, TurningAndScalingStartFromTheShapeAtThePressAndRecordOneStep)
{
    SEditorBlock* block = AddBlock({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    ClickAt({150, 150});
    const int32_t steps = E().m_undoCount;

    // The corner at (200, 200) dragged a quarter turn about the centre, then held there: 90 degrees
    // from the shape at the press, not added up.
    At({200, 200});
    Step();
    // As used here, states 1, 2 and 3 press, hold and release the middle button.
    Step({{kMiddle, 1}});
    At({100, 200});
    Step({{kMiddle, 2}}, {-1, 0});
    Step({{kMiddle, 2}}, {-1, 0});
    // Rotating (100, 100) by 90 degrees about (150, 150) gives (200, 100): the corner vector (−50,
    // −50) becomes (50, −50).
    ExpectVertices(*block, {{200, 100}, {200, 200}, {100, 200}, {100, 100}});
    Step({{kMiddle, 3}});
    // The whole drag is one undo step.
    EXPECT_EQ(E().m_undoCount, steps + 1);

    // The right edge: beyond the left edge the selection has its width at the press; a step that
    // would leave no valid polygon keeps the last valid shape.
    At({200, 150});
    Step();
    ASSERT_TRUE(E().m_edgeHandle);
    Step({{kMiddle, 1}});
    const CRect before = block->GetBounds();
    At({260, 150});
    // The left edge stays at 100 while the right edge follows the cursor.
    Step({{kMiddle, 2}}, {1, 0});
    EXPECT_FLOAT_EQ(block->GetBounds().x2, 260.0f);
    EXPECT_FLOAT_EQ(block->GetBounds().x1, 100.0f);
    At({40, 150});
    Step({{kMiddle, 2}}, {1, 0});
    EXPECT_FLOAT_EQ(block->GetBounds().Width(), before.Width());
    At({100.001f, 150});
    Step({{kMiddle, 2}}, {1, 0});
    EXPECT_FLOAT_EQ(block->GetBounds().Width(), before.Width()) << "a sliver is no polygon";
    EXPECT_TRUE(IsPhysicsPolygonValid(block->vertices, block->vertexCount));
    Step({{kMiddle, 3}});
    EXPECT_EQ(E().m_undoCount, steps + 1) << "the drag ended on the shape it began with: no step";

    // A gesture that changes the shape records one step; one without motion records nothing.
    At({200, 150});
    Step();
    Step({{kMiddle, 1}});
    At({230, 150});
    Step({{kMiddle, 2}}, {1, 0});
    Step({{kMiddle, 3}});
    // A 30-pixel widening records one step.
    EXPECT_EQ(E().m_undoCount, steps + 2);
    At({230, 150});
    Step();
    Step({{kMiddle, 1}});
    Step({{kMiddle, 2}});
    Step({{kMiddle, 3}});
    EXPECT_EQ(E().m_undoCount, steps + 2);
}

TEST_F(EditorStepTest, ARightButtonMovePutsTheNearCornerOnTheGrid)
{
    SEditorBlock* first = AddBlock({{103, 97}, {153, 97}, {153, 147}, {103, 147}});
    SEditorBlock* second = AddBlock({{163, 97}, {183, 97}, {183, 117}});
    ClickAt({120, 120});
    // true adds the block with Ctrl instead of replacing the selection.
    ClickAt({175, 105}, true);
    ASSERT_EQ(E().m_selectedBlocks.size(), 2u);
    const int32_t steps = E().m_undoCount;
    // Left of and above the centre: the top-left corner (103, 97) is the grabbed point.
    Drag(kRight, {110, 100}, {121, 113});
    // The drag moves from (110, 100) to (121, 113), so the grabbed corner (103, 97) goes to (114,
    // 110) and snaps to (110, 110). The offset (7, 13) is then applied to every selected vertex,
    // so the second block's (163, 97) becomes (170, 110).
    ExpectVertices(*first, {{110, 110}, {160, 110}, {160, 160}, {110, 160}});
    ExpectVertices(*second, {{170, 110}, {190, 110}, {190, 130}});
    EXPECT_EQ(E().m_undoCount, steps + 1);
    // The middle button moves freely.
    Drag(kMiddle, {120, 150}, {123.5f, 151});
    // The move is (3.5, 1) with no snap, so vertex 0 goes from (110, 110) to (113.5, 111).
    EXPECT_TRUE(NearVec(first->vertices[0], {113.5f, 111}));
}

TEST_F(EditorStepTest, CtrlClicksAddAndTakeAwayAndTheBoundsFollow)
{
    SEditorBlock* a = AddBlock({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    SEditorBlock* b = AddBlock({{200, 0}, {300, 0}, {300, 50}, {200, 50}});
    ClickAt({50, 50});
    ClickAt({250, 25}, true);
    EXPECT_EQ(E().m_selectedBlocks, (std::vector<SEditorBlock*>{a, b}));
    // The bounds are the union of both blocks, 0..300 in x.
    EXPECT_FLOAT_EQ(E().m_selectionBounds.x2, 300.0f);
    ClickAt({50, 50}, true);
    EXPECT_EQ(E().m_selectedBlocks, std::vector<SEditorBlock*>{b});
    EXPECT_FLOAT_EQ(E().m_selectionBounds.x1, 200.0f);
    ClickAt({250, 25}, true);
    EXPECT_TRUE(E().m_selectedBlocks.empty());
    EXPECT_FLOAT_EQ(E().m_selectionBounds.x1, 200.0f) << "kept while nothing is selected";
    // A click without Ctrl on empty space drops the selected entity too.
    SEditorEntity* thing = AddEntity(0, {400, 300});
    ClickAt({400, 300});
    EXPECT_EQ(E().m_selectedEntity, thing);
    ClickAt({450, 400});
    EXPECT_EQ(E().m_selectedEntity, nullptr);
}

TEST_F(EditorStepTest, DeletingBlocksIsOneStepAndDeletingAnEntityAnother)
{
    SEditorBlock* blocks[3] = {AddBlock({{0, 0}, {40, 0}, {40, 40}}), AddBlock({{100, 0}, {140, 0}, {140, 40}}),
                               AddBlock({{200, 0}, {240, 0}, {240, 40}})};
    SEditorBlock* kept = AddBlock({{300, 0}, {340, 0}, {340, 40}});
    SEditorEntity* owner = AddEntity(0, {400, 300});
    // blocks[1] is listed twice so the test can check that deletion removes every occurrence.
    owner->attachedBlocks = {blocks[1], kept, blocks[1]};
    ClickAt({30, 10});
    ClickAt({130, 10}, true);
    ClickAt({230, 10}, true);
    const int32_t steps = E().m_undoCount;
    Step({{plat::kKeyDelete, 3}});
    ASSERT_EQ(E().m_blocks.size(), 1u);
    EXPECT_EQ(owner->attachedBlocks, std::vector<SEditorBlock*>{kept}) << "every occurrence leaves";
    // Three blocks deleted by one key press make a single undo step.
    EXPECT_EQ(E().m_undoCount, steps + 1);
    ClickAt({400, 300});
    ASSERT_EQ(E().m_selectedEntity, owner);
    Step({{plat::kKeyDelete, 3}});
    EXPECT_TRUE(E().m_entities.empty());
    EXPECT_EQ(E().m_selectedEntity, nullptr);
    EXPECT_EQ(E().m_undoCount, steps + 2);
}

TEST_F(EditorStepTest, TheWheelReordersAndShowsTheNumbersForThreeSeconds)
{
    SEditorBlock* a = AddBlock({{0, 0}, {40, 0}, {40, 40}});
    SEditorBlock* b = AddBlock({{100, 0}, {140, 0}, {140, 40}});
    SEditorBlock* last = AddBlock({{200, 0}, {240, 0}, {240, 40}});
    E().PushUndo(); // the map as opened
    ClickAt({230, 10});
    const int32_t steps = E().m_undoCount;
    // 120 is one notch; a positive value moves the selection later in the list.
    Step({}, {0, 0}, 120);
    Step({}, {0, 0}, 120);
    EXPECT_EQ(IndexOf(last), 2u) << "already last";
    EXPECT_FLOAT_EQ(E().m_orderDisplayTimer, 3.0f);
    Step({}, {0, 0}, -120);
    EXPECT_EQ(IndexOf(last), 1u);
    EXPECT_EQ(IndexOf(b), 2u);
    EXPECT_EQ(IndexOf(a), 0u);
    // The first two notches changed nothing and recorded nothing.
    EXPECT_EQ(E().m_undoCount, steps + 1) << "a reorder that changed the order records one step";
    for (int i = 0; i < 95; ++i)
    {
        // These frames run the three-second display out.
        Step();
    }
    EXPECT_LE(E().m_orderDisplayTimer, 0.0f);
}

TEST_F(EditorStepTest, OneWheelNotchMovesTheSelectedBlocksOnePlaceAsAGroup)
{
    struct Case
    {
        const char* name;
        std::vector<size_t> selected; // in the order of clicking
        int32_t wheel;
        std::vector<size_t> order; // the blocks, by their first place, after one notch
    };
    // Each selected block passes its next unselected neighbour, and a group of adjacent blocks
    // jumps over it together: {1, 2} later gives 0, 3, 1, 2, 4. A block blocked at the list's end
    // stays, and so does a selected block directly before it: {2, 3, 4} stays put. In {4, 2},
    // block 2 moves and 4 stays.
    const Case cases[] = {
        {"one block, later", {2}, 120, {0, 1, 3, 2, 4}},
        {"one block, earlier", {2}, -120, {0, 2, 1, 3, 4}},
        {"two adjacent, later", {1, 2}, 120, {0, 3, 1, 2, 4}},
        {"two adjacent selected back to front, later", {2, 1}, 120, {0, 3, 1, 2, 4}},
        {"two adjacent, earlier", {1, 2}, -120, {1, 2, 0, 3, 4}},
        {"two apart, later", {1, 3}, 120, {0, 2, 1, 4, 3}},
        {"two apart, earlier", {3, 1}, -120, {1, 0, 3, 2, 4}},
        {"two adjacent at the end, later", {3, 4}, 120, {0, 1, 2, 3, 4}},
        {"two adjacent at the start, earlier", {0, 1}, -120, {0, 1, 2, 3, 4}},
        {"one at the end and one apart, later", {4, 2}, 120, {0, 1, 3, 2, 4}},
        {"three with the last at the end, later", {2, 3, 4}, 120, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        E().ClearDocument();
        std::vector<SEditorBlock*> blocks;
        for (int i = 0; i < 5; ++i)
        {
            const float x = 20.0f + 100.0f * static_cast<float>(i);
            blocks.push_back(AddBlock({{x, 20}, {x + 40, 20}, {x + 40, 60}, {x, 60}}));
        }
        // This snapshot is the state the undo index is counted from.
        E().PushUndo();
        for (size_t k = 0; k < c.selected.size(); ++k)
        {
            // Block i's centre is at (40 + 100i, 40); every click after the first uses Ctrl.
            ClickAt({40.0f + 100.0f * static_cast<float>(c.selected[k]), 40.0f}, k > 0);
        }
        ASSERT_EQ(E().m_selectedBlocks.size(), c.selected.size());
        const int32_t step = E().m_undoIndex;
        Step({}, {0, 0}, c.wheel);
        std::vector<size_t> order;
        for (const auto& block : E().m_blocks)
        {
            order.push_back(static_cast<size_t>(std::find(blocks.begin(), blocks.end(), block.get()) - blocks.begin()));
        }
        EXPECT_EQ(order, c.order);
        const bool changed = order != std::vector<size_t>{0, 1, 2, 3, 4};
        // This counts the undo index rather than m_undoCount.
        EXPECT_EQ(E().m_undoIndex, step + (changed ? 1 : 0)) << "one step for a notch that changed the order";
        EXPECT_EQ(E().m_selectedBlocks.size(), c.selected.size()) << "the selection stays";
    }
}

TEST_F(EditorStepTest, PropertyRowsFollowTheDeclarationAndApplyWithF6)
{
    std::string error;
    ASSERT_TRUE(ParseDeclarations(kRowDeclarations, E().m_declarations, error)) << error;
    SEditorEntity* lamp = AddEntity(0, {450, 380});
    SEditorEntity* many = AddEntity(1, {500, 380});
    lamp->params["name"] = "hall";

    ClickAt({450, 380});
    Key(plat::kKeyF5);
    ASSERT_TRUE(E().m_entityWindow->m_visible);
    // The lamp's x and y rows are of position kinds and get no row; name and tint remain.
    ASSERT_EQ(E().m_propertyValues.size(), 2u) << "no rows for the positions";
    const int32_t top = E().m_propertyList->m_clientRect.y1;
    EXPECT_EQ(E().m_propertyLabels[0]->m_y - top, 5);
    // Rows are 22 pixels apart, starting 5 below the list's top.
    EXPECT_EQ(E().m_propertyLabels[1]->m_y - top, 27);
    EXPECT_EQ(E().m_propertyValues[0]->m_caption, L"hall");
    EXPECT_EQ(E().m_propertyList->m_height, 240);
    // −1 read as a 32-bit value is 0xFFFFFFFF.
    EXPECT_EQ(E().m_propertyValues[1]->m_fillColor, 0xFFFFFFFFu) << "-1 is opaque white";

    // A '#' is refused, naming the row; nothing is written and the window stays.
    const int32_t steps = E().m_undoCount;
    E().m_propertyValues[0]->m_caption = L"a#b";
    Key(plat::kKeyF6);
    EXPECT_EQ(lamp->params["name"], "hall");
    ASSERT_FALSE(m_boxes.empty());
    // The refusal message names the row in quotes.
    EXPECT_NE(m_boxes.back().text.find(L"\"name\""), std::wstring::npos);
    EXPECT_TRUE(E().m_entityWindow->m_visible);
    EXPECT_EQ(E().m_undoCount, steps);

    E().m_propertyValues[0]->m_caption = L"the hall";
    Key(plat::kKeyF6);
    EXPECT_FALSE(E().m_entityWindow->m_visible);
    EXPECT_EQ(lamp->params["name"], "the hall");
    // The colour row is written back as the same signed text it came from.
    EXPECT_EQ(lamp->params["tint"], "-1") << "the colour goes back as written";
    EXPECT_EQ(E().m_undoCount, steps + 1);

    // A colour beyond the 32-bit range saturates, as on every platform.
    many->params["h"] = "4294967295";
    ClickAt({500, 380});
    Key(plat::kKeyF5);
    EXPECT_EQ(E().m_propertyValues.size(), 11u);
    // Row 7 is h. 4294967295 exceeds 2147483647 and is clamped to 0x7FFFFFFF.
    EXPECT_EQ(E().m_propertyValues[7]->m_fillColor, 0x7FFFFFFFu);
    EXPECT_EQ(E().m_propertyList->m_height, 248);
    // The slider scrolls the 8 pixels the list is taller than the window.
    E().m_propertySlider->m_value = 1.0f;
    Step();
    // At slider value 1 the list sits 8 above the window's client top.
    EXPECT_EQ(E().m_propertyList->m_y, E().m_entityWindow->m_clientRect.y1 - 8);

    // A "locpath" row takes a file inside the game folder, relative to it; one outside is refused with
    // the reason.
    std::vector<std::wstring> answers = {(m_dir->Path().parent_path() / "outside.txt").wstring(), L"maps/level.lua"};
    testing_support::WriteFileText(m_dir->Path().parent_path() / "outside.txt", "x");
    testing_support::WriteFileText("maps/level.lua", "x");
    plat::SetFileDialogHandler(
        [&answers](const plat::FileDialogRequest& request) -> std::optional<std::wstring>
        {
            EXPECT_EQ(request.filters[0].description, L"Any file");
            const std::wstring answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    CGuiWidget* path = E().m_propertyValues[6];
    Click(path);
    // A refused file leaves the row empty.
    EXPECT_EQ(path->m_caption, L"");
    EXPECT_EQ(m_boxes.back().caption, L"Entity");
    EXPECT_EQ(m_boxes.back().text, L"A file for g must lie inside the game folder, as the game opens it by its path "
                                   L"from there:\n" +
                                       (m_dir->Path().parent_path() / "outside.txt").wstring());
    Click(path);
    EXPECT_EQ(path->m_caption, L"maps/level.lua");
    plat::SetFileDialogHandler({});
    std::filesystem::remove(m_dir->Path().parent_path() / "outside.txt");
    // The colour row asks with the stored colour and shows the confirmed one; F6 stores it.
    plat::SetColorDialogHandler([](const plat::ColorDialogRequest&) { return std::optional<uint32_t>(0x123456u); });
    Click(E().m_propertyValues[7]);
    plat::SetColorDialogHandler({});
    EXPECT_EQ(E().m_propertyValues[7]->m_fillColor, 0xFF123456u);
    Key(plat::kKeyF6);
    EXPECT_EQ(many->params["g"], "maps/level.lua");
    // Stored as signed decimal: 0xFF123456 − 2^32 = −15584170.
    EXPECT_EQ(many->params["h"], std::to_string(static_cast<int32_t>(0xFF123456u)));
    // F5 opens it again from the stored values; F5 once more hides it without applying.
    Key(plat::kKeyF5);
    EXPECT_EQ(E().m_propertyValues[7]->m_fillColor, 0xFF123456u);
    E().m_propertyValues[0]->m_caption = L"lost";
    // F5 on an open window hides it and drops the edit of "lost".
    Key(plat::kKeyF5);
    EXPECT_FALSE(E().m_entityWindow->m_visible);
    EXPECT_EQ(many->params["a"], "");
}

TEST_F(EditorStepTest, BlockFlagsShowWhereTheSelectionDisagreesAndApplyCheckedRows)
{
    SEditorBlock* solid = AddBlock({{0, 0}, {40, 0}, {40, 40}});
    SEditorBlock* open = AddBlock({{100, 0}, {140, 0}, {140, 40}});
    // Both blocks carry 0x10000, and only the first carries 0x1.
    solid->flags = 0x1 | 0x10000;
    open->flags = 0x10000;
    ClickAt({30, 10});
    ClickAt({130, 10}, true);
    Key(plat::kKeyF7);
    auto checked = [](const CGuiWidget* box) { return static_cast<const CGuiCheckbox*>(box)->m_checked; };
    ASSERT_TRUE(E().m_blockFlagsWindow->m_visible);
    // Each flag row has an "applies" box, unchecked where the selected blocks disagree, and a
    // value box taken from the first block.
    EXPECT_FALSE(checked(E().m_flagApplies[0])) << "Solid differs";
    EXPECT_TRUE(checked(E().m_flagValues[0])) << "the first block's bit";
    EXPECT_TRUE(checked(E().m_flagApplies[5]));
    EXPECT_TRUE(checked(E().m_flagValues[5])) << "[MAT]Concrete on both";
    EXPECT_TRUE(checked(E().m_flagApplies[6]));
    EXPECT_FALSE(checked(E().m_flagValues[6]));

    // Metal and Wood checked; Concrete's value box cleared.
    static_cast<CGuiCheckbox*>(E().m_flagValues[6])->m_checked = true;
    static_cast<CGuiCheckbox*>(E().m_flagValues[8])->m_checked = true;
    static_cast<CGuiCheckbox*>(E().m_flagValues[5])->m_checked = false;
    const int32_t steps = E().m_undoCount;
    Key(plat::kKeyF8);
    EXPECT_FALSE(E().m_blockFlagsWindow->m_visible);
    // Row 0 was left unapplied, so each block keeps its own Solid bit while the applied rows
    // overwrite theirs.
    EXPECT_EQ(solid->flags, 0x1u | 0x20000u | 0x80000u) << "Solid kept on the first";
    EXPECT_EQ(open->flags, 0x20000u | 0x80000u) << "and off on the second";
    EXPECT_EQ(E().m_undoCount, steps + 1);
}

TEST_F(EditorStepTest, EntityBlockSlotsAddRemoveAndStoreOnlyExistingBlocks)
{
    for (int i = 0; i < 10; ++i)
    {
        const float x = 40.0f * static_cast<float>(i);
        AddBlock({{x, 400}, {x + 30, 400}, {x + 30, 430}});
    }
    SEditorEntity* owner = AddEntity(0, {480, 300});
    // The entity holds the blocks at indices 4, 7 and 9.
    owner->attachedBlocks = {E().m_blocks[4].get(), E().m_blocks[7].get(), E().m_blocks[9].get()};
    // F4 without a selected entity does nothing.
    Key(plat::kKeyF4);
    ClickAt({480, 300});
    Key(plat::kKeyF3);
    ASSERT_TRUE(E().m_entityBlocksWindow->m_visible);
    auto slots = [this]
    {
        std::vector<std::wstring> shown;
        for (const CGuiWidget* slot : E().m_slotButtons)
        {
            if (slot->m_visible)
            {
                shown.push_back(slot->m_caption);
            }
        }
        return shown;
    };
    EXPECT_EQ(slots(), (std::vector<std::wstring>{L"4", L"7", L"9"}));
    // A click on a slot removes it, here 7.
    Click(E().m_slotButtons[1]);
    EXPECT_EQ(slots(), (std::vector<std::wstring>{L"4", L"9"}));
    // A click on a block puts its index in the box; "Add" adds it once; a typed "999" is added too.
    ClickAt({105, 405});
    // Block 2 spans x 80..110, so the click lands in it.
    EXPECT_EQ(E().m_blockIndexBox->m_caption, L"2");
    EXPECT_EQ(E().m_selectedBlocks.size(), 1u);
    EXPECT_EQ(E().m_selectedEntity, owner) << "entities are not picked while the window shows";
    Click(E().m_entityBlocksAddButton);
    // The second Add of the same index adds nothing.
    Click(E().m_entityBlocksAddButton);
    E().m_blockIndexBox->m_caption = L"999";
    Click(E().m_entityBlocksAddButton);
    EXPECT_EQ(slots(), (std::vector<std::wstring>{L"4", L"9", L"2", L"999"}));
    const int32_t steps = E().m_undoCount;
    Key(plat::kKeyF4);
    EXPECT_FALSE(E().m_entityBlocksWindow->m_visible);
    // F4 stores the slots and closes the window. 999 names no block and is dropped.
    EXPECT_EQ(owner->attachedBlocks,
              (std::vector<SEditorBlock*>{E().m_blocks[4].get(), E().m_blocks[9].get(), E().m_blocks[2].get()}));
    EXPECT_EQ(E().m_undoCount, steps + 1);
}

TEST_F(EditorStepTest, VerticesAreInsertedOutwardAndDeletedOnlyToValidOutlines)
{
    E().SetMode(kModeVtxEdit);
    SEditorBlock* square = AddBlock({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    ClickAt({150, 150});
    ASSERT_EQ(E().m_selectedBlocks, std::vector<SEditorBlock*>{square});
    struct Case
    {
        int first, second;
        uint32_t insertedAt;
        CVec2 inserted;
    };
    // Each row selects two adjacent vertices. The new vertex lies 10 outside the midpoint of the
    // edge between them. The closing edge 3–0 is appended at index 4; the edge 1–2 is inserted at
    // index 2.
    const Case cases[] = {
        {3, 0, 4, {90, 150}},  // the closing edge: appended
        {2, 1, 2, {210, 150}}, // selected in reverse order
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        square->vertexCount = 4;
        const CVec2 corners[4] = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
        // Reset because the previous case left five vertices.
        std::copy(corners, corners + 4, square->vertices);
        ClickAt(square->vertices[c.first]);
        ClickAt(square->vertices[c.second], true);
        ASSERT_EQ(E().m_selectedVertices, (std::vector<int32_t>{c.first, c.second}));
        const int32_t steps = E().m_undoCount;
        Key(plat::kKeyEnter);
        ASSERT_EQ(square->vertexCount, 5u);
        EXPECT_TRUE(NearVec(square->vertices[c.insertedAt], c.inserted));
        EXPECT_EQ(E().m_undoCount, steps + 1);
    }

    // Deleting vertex 1 of a pentagon leaves a quadrilateral without a selected vertex.
    const CVec2 pentagon[5] = {{150, 90}, {210, 135}, {185, 205}, {115, 205}, {90, 135}};
    std::copy(pentagon, pentagon + 5, square->vertices);
    square->vertexCount = 5;
    ClickAt(pentagon[1]);
    Step({{plat::kKeyDelete, 3}});
    ExpectVertices(*square, {pentagon[0], pentagon[2], pentagon[3], pentagon[4]});
    EXPECT_TRUE(E().m_selectedVertices.empty());

    // A delete that leaves no valid outline is refused.
    const CVec2 sliver[4] = {{100, 100}, {200, 100}, {200, 100.01f}, {150, 100.02f}};
    std::copy(sliver, sliver + 4, square->vertices);
    square->vertexCount = 4;
    ClickAt(sliver[1]);
    Step({{plat::kKeyDelete, 3}});
    EXPECT_EQ(square->vertexCount, 4u) << "three nearly collinear vertices are no polygon";
}

TEST_F(EditorStepTest, VertexDragsHoldTheLastValidOutlineAndSnapTheGrabbedVertex)
{
    E().SetMode(kModeVtxEdit);
    SEditorBlock* block = AddBlock({{100, 100}, {107, 100}, {107, 150}, {100, 150}});
    // The first click selects the block; the next two select vertices 0 and then 1.
    ClickAt({103, 120});
    ClickAt({100, 100});
    ClickAt({107, 100}, true);
    ASSERT_EQ(E().m_selectedVertices, (std::vector<int32_t>{0, 1}));

    // Right button over vertex 0: it lands on the grid of 10, vertex 1 stays 7 to its right.
    const int32_t steps = E().m_undoCount;
    // Vertex 0 goes to (113, 104) and snaps to (110, 100). Vertex 1 takes the same offset (10, 0).
    Drag(kRight, {100, 100}, {113, 104});
    EXPECT_TRUE(NearVec(block->vertices[0], {110, 100}));
    EXPECT_TRUE(NearVec(block->vertices[1], {117, 100}));
    EXPECT_EQ(E().m_undoCount, steps + 1);

    // A press and release without motion records nothing.
    At({110, 100});
    Step();
    Step({{kMiddle, 1}});
    Step({{kMiddle, 3}});
    EXPECT_EQ(E().m_undoCount, steps + 1);

    // A free drag through a concave position holds the last valid one, then follows again.
    ClickAt({110, 100});
    At({110, 100});
    Step();
    Step({{kMiddle, 1}});
    At({90, 90});
    Step({{kMiddle, 2}}, {-1, -1});
    EXPECT_TRUE(NearVec(block->vertices[0], {90, 90}));
    At({112, 140}); // inside the outline: concave
    Step({{kMiddle, 2}}, {1, 1});
    // The concave position is refused and the vertex holds at (90, 90).
    EXPECT_TRUE(NearVec(block->vertices[0], {90, 90}));
    At({95, 95});
    Step({{kMiddle, 2}}, {1, 1});
    EXPECT_TRUE(NearVec(block->vertices[0], {95, 95}));
    Step({{kMiddle, 3}});

    // A right press over a vertex that is not selected snaps the first selected one instead.
    ClickAt({95, 95});
    ASSERT_EQ(E().m_selectedVertices, std::vector<int32_t>{0});
    // Only the edited block's vertices are found, not those of another selected block.
    AddBlock({{300, 300}, {340, 300}, {340, 340}});
    // A second block is selected only to check that hovering does not find its vertices.
    E().m_selectedBlocks.push_back(E().m_blocks.back().get());
    At({340, 340});
    Step();
    EXPECT_EQ(E().m_hoveredVertex, -1);
    E().m_selectedBlocks.pop_back();
    // The press lands over vertex 2, which is unselected, so vertex 0 is the snapped one. It goes
    // from (95, 95) by (6, 2) to (101, 97) and snaps to (100, 100), while vertex 2 stays put.
    Drag(kRight, {107, 150}, {113, 152});
    EXPECT_TRUE(NearVec(block->vertices[0], {100, 100})) << block->vertices[0].x << ", " << block->vertices[0].y;
    EXPECT_TRUE(NearVec(block->vertices[2], {107, 150}));
}

TEST_F(EditorStepTest, TexCoordApplyKeepsAnUnusableScaleAndAlignUsesTheOutermostVertex)
{
    E().SetMode(kModeTxcEdit);
    SEditorBlock* block = AddBlock({{-200, 200}, {-100, 200}, {-100, 300}, {-200, 300}});
    E().m_editorCamera.centreX = -150.0f;
    ClickAt({-150, 250});
    ASSERT_EQ(E().m_selectedBlocks.size(), 1u);
    EXPECT_EQ(E().m_selectionBounds.x1, -200.0f) << "the bounds drawn are the new selection's";
    block->texScaleX = 0.5f;
    // The boxes are, in order, position x, position y, scale x, scale y and rotation.
    const char* texts[5] = {"abc", "0.25", "abc", "2", "abc"};
    for (size_t i = 0; i < 5; ++i)
    {
        E().m_texCoordBoxes[i]->m_caption = std::wstring(texts[i], texts[i] + std::strlen(texts[i]));
    }
    const int32_t steps = E().m_undoCount;
    Click(E().m_applyButton);
    EXPECT_EQ(block->texPosX, 0.0f);
    EXPECT_EQ(block->texPosY, 0.25f);
    EXPECT_EQ(block->texScaleX, 0.5f) << "\"abc\" is no scale: the old one stays";
    EXPECT_EQ(block->texScaleY, 2.0f);
    EXPECT_EQ(block->texRotation, 0.0f);
    EXPECT_EQ(E().m_undoCount, steps + 1);
    Click(E().m_getButton);
    // Get refills the boxes from the block, so the kept scale shows.
    EXPECT_EQ(E().m_texCoordBoxes[2]->m_caption, L"0.5");

    // J (left): no vertex has a positive x, so vertex 0 is the outermost.
    const float posX = block->texPosX;
    // Taken before the alignment, which sets texPosX to the fmod of the old position minus vertex
    // 0's u.
    const CVec2 uv = block->VertexTexCoord(0);
    Key(plat::kKeyJ);
    EXPECT_FLOAT_EQ(block->texPosX, std::fmod(posX - uv.x, 1.0f));
    EXPECT_EQ(E().m_undoCount, steps + 1) << "an alignment that moved nothing records no step";

    // The middle button drags the texture: 6 x scale x motion over the texture's size (1 x 1
    // without a texture).
    block->texPosX = 0.0f;
    Drag(kMiddle, {-150, 250}, {-149, 250});
    // One world pixel of motion × 6 × scale 0.5 / texture width 1 = −3.
    EXPECT_NEAR(block->texPosX, -6.0f * 0.5f * 1.0f, 1e-4f);
    EXPECT_EQ(E().m_undoCount, steps + 2) << "the texture drag records a step";
}

// Angles are in degrees with y pointing down, printed with six decimals; a zero-length edge gives
// 0.
TEST(EdgeAngles, RightDownLeftUpAndNone)
{
    struct Case
    {
        CVec2 from, to;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, L"0.000000"},    {{0, 0}, {0, 10}, L"90.000000"}, {{0, 0}, {-10, 0}, L"180.000000"},
        {{0, 0}, {0, -10}, L"-90.000000"}, {{5, 5}, {5, 5}, L"0.000000"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatEdgeAngle(c.from, c.to), c.text);
    }
}

// Camera mode's left drag holds the grabbed world point under the cursor. The virtual cursor moves by
// the mouse's counts times the mouse speed over the window's size, so the counts themselves mean a
// different distance at every window size: the view must follow the cursor, never the counts.
TEST_F(EditorStepTest, ACameraDragFollowsTheCursorAtEveryWindowSize)
{
    struct Case
    {
        float windowWidth;
        float mouseSpeed;
        float viewWidth;
    };
    // Each row gives a window width, a mouse speed and a view width.
    const Case cases[] = {{640, 1, 640}, {1024, 2, 640}, {1920, 2, 320}, {800, 0.5f, 2560}, {1024, 1, 40}};
    E().SetMode(kModeCamera);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.windowWidth << " wide, speed " << c.mouseSpeed << ", view " << c.viewWidth);
        SCamera& camera = E().m_editorCamera;
        camera.centreX = 100.0f;
        camera.centreY = -50.0f;
        camera.viewWidth = c.viewWidth;
        camera.viewHeight = c.viewWidth * 0.75f;
        m_input.cursor = {300.0f, 200.0f};
        Step({{kLeft, 1}});
        const CVec2 grabbed = E().CursorToWorld();
        const CVec2 moves[] = {{37.0f, -12.0f}, {-80.0f, 25.5f}, {5.0f, 90.0f}};
        for (const CVec2& move : moves)
        {
            m_input.cursor = m_input.cursor + move;
            // At 1024 wide and speed 2 this is 0.8 counts per pixel, so the 37-pixel move is sent
            // as 29 counts after truncation.
            const float countsPerPixel = c.windowWidth / (640.0f * c.mouseSpeed);
            Step({{kLeft, 2}},
                 {static_cast<int32_t>(move.x * countsPerPixel), static_cast<int32_t>(move.y * countsPerPixel)});
            // The tolerance scales with the view width.
            EXPECT_TRUE(NearVec(E().CursorToWorld(), grabbed, c.viewWidth * 1e-4f))
                << E().CursorToWorld().x << ", " << E().CursorToWorld().y;
        }
        Step({{kLeft, 3}});
        const CVec2 centre{camera.centreX, camera.centreY};
        m_input.cursor = m_input.cursor + CVec2{50.0f, 50.0f};
        // After release, motion counts must not pan the view.
        Step({}, {50, 50});
        EXPECT_EQ((CVec2{camera.centreX, camera.centreY}), centre) << "released: the view stays";
    }
}
