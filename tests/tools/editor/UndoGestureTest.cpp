// Every gesture that changes the map records exactly one undo step, wherever the cursor is at its
// release: Ctrl+Z then restores the map from before it, and Ctrl+X brings the change back.
#include "core/gui/GuiCheckbox.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "tests/tools/editor/EditorStep.h"

#include <functional>
#include <string>
#include <vector>

using editor_step::EditorStepTest;
using editor_step::kLeft;
using editor_step::kMiddle;
using editor_step::kRight;

namespace
{
constexpr int kCtrl = plat::kKeyLeftCtrl;
// A point of the tool column, right of the work area.
const CVec2 kToolColumn{600.0f, 300.0f};
} // namespace

class UndoGestureTest : public EditorStepTest
{
protected:
    // The map of every case: a square block, a second block beside it, a "thing" and a "light".
    void MakeMap()
    {
        // Each case starts from the same editor state: the select mode, no tool window open and an
        // empty document, whatever the case before it left behind.
        E().SetMode(kModeSelect);
        E().CloseToolWindows();
        E().ClearDocument();
        SEditorBlock* square = AddBlock({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
        // The texture offset and scale are set before the PushUndo below, so they belong to the
        // recorded starting map and not to any later step.
        square->texPosX = 0.25f;
        square->texScaleX = 0.25f;
        AddBlock({{250, 100}, {300, 100}, {300, 150}});
        // Both entities stand on the grid of 10, so a right press held still on them snaps
        // nothing; the third test relies on that.
        AddEntity(0, {400, 300});
        AddEntity(1, {450, 380});
        // Records the starting map as a step: the first test reads m_undoIndex after this and
        // expects the gesture to add exactly one to it.
        E().PushUndo();
    }

    // A middle or right button drag from one world point to another, released over the tool column.
    void DragToToolColumn(int button, const CVec2& from, const CVec2& to)
    {
        At(from);
        // An idle step with the cursor already at `from`, so the press arrives one step after the
        // move and not together with it.
        Step();
        Step({{button, 1}});
        At(to);
        Step({{button, 2}}, {1, 1});
        // kToolColumn is written straight into the input cursor instead of going through At, which
        // takes world points.
        m_input.cursor = kToolColumn;
        // One more held step with motion over the tool column, so that the release follows a move
        // there.
        Step({{button, 2}}, {1, 0});
        Step({{button, 3}});
    }

    // A press of the button at `from`, held steps moving to `to`, then `still` held steps without
    // motion before the release there.
    void HeldDrag(int button, const CVec2& from, const CVec2& to, int still)
    {
        At(from);
        Step();
        Step({{button, 1}});
        for (int i = 1; i <= 3; ++i)
        {
            // Three equal moves toward `to`; for example, from (400, 300) to (450, 320) the cursor
            // passes (416.7, 306.7) and (433.3, 313.3) and ends at (450, 320).
            At(from + (to - from) * (static_cast<float>(i) / 3.0f));
            Step({{button, 2}}, {1, 1});
        }
        // The still held steps between the last motion and the release, so that a pause before
        // letting go cannot split the gesture into two steps or lose its step.
        Hold(button, still);
        Step({{button, 3}});
    }

    // The button held for `steps` steps without motion.
    void Hold(int button, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            // Button state 2 with no motion delta: the button is held, with neither a new press
            // nor a release.
            Step({{button, 2}});
        }
    }

    // A press of the button at the world point, held there for several steps, then released.
    void HeldStill(int button, const CVec2& at)
    {
        At(at);
        Step();
        Step({{button, 1}});
        // Four still steps: for a right press on an off-grid entity or vertex, this is the hold
        // that snaps it.
        Hold(button, 4);
        Step({{button, 3}});
    }

    // Ctrl is held in the same step in which the key is pressed; the tests use Z as undo and X as
    // redo.
    void CtrlKey(int code) { Step({{kCtrl, 2}, {code, 1}}); }

    // The left button pressed at one world point and released at another.
    void LeftDrag(const CVec2& from, const CVec2& to)
    {
        At(from);
        // Unlike HeldDrag, there is no idle step before the press and only one step of motion.
        Step({{kLeft, 1}});
        At(to);
        Step({{kLeft, 2}}, {1, 1});
        Step({{kLeft, 3}});
    }
};

TEST_F(UndoGestureTest, EachGestureIsOneStepThatUndoAndRedoRestore)
{
    // Any popup menu a gesture opens is answered with item 0 instead of waiting for the user; the
    // handler is cleared again at the end of the test.
    plat::SetPopupMenuHandler([](const plat::PopupMenuRequest&) { return 0; });
    struct Case
    {
        const char* name;
        // The gesture must change the document: a case that changes nothing is reported as a
        // failure and its undo checks are skipped.
        std::function<void()> gesture;
        // An edit recorded before the gesture, so that a gesture without a step of its own would be
        // undone together with it.
        std::function<void()> before = {};
    };
    // Off the grid of 10: a right press held still snaps them.
    auto entityOffGrid = [&] { E().m_entities[0]->SetPosition({333, 347}); };
    // The vertex at (417, 343) is off the grid of 10 and is the one the vertex-snap case picks.
    auto blockWithVertexOffGrid = [&] { AddBlock({{350, 300}, {417, 343}, {380, 400}, {330, 380}}); };
    const Case cases[] = {
        {"entity held still on the right button snaps to the grid",
         [&]
         {
             // The entity is selected by a click before the right button is pressed and held on
             // it.
             ClickAt({333, 347});
             HeldStill(kRight, {333, 347});
         },
         entityOffGrid},
        {"entity held still on the right button, then a mode button clicked before the release",
         [&]
         {
             ClickAt({333, 347});
             At({333, 347});
             Step();
             Step({{kRight, 1}});
             Hold(kRight, 3);
             // The mode button is clicked while the right button is still down, so the release
             // happens after the mode changed; the step must be recorded all the same.
             Click(E().m_modeButtons[static_cast<size_t>(kModeCamera)]);
             Step({{kRight, 3}});
         },
         entityOffGrid},
        {"vertex held still on the right button snaps to the grid",
         [&]
         {
             E().SetMode(kModeVtxEdit);
             // The first click picks the new block inside its outline; the second picks its
             // off-grid vertex.
             ClickAt({370, 350});
             ClickAt({417, 343});
             HeldStill(kRight, {417, 343});
         },
         blockWithVertexOffGrid},
        {"entity moved with the middle button and held before the release",
         [&]
         {
             ClickAt({400, 300});
             HeldDrag(kMiddle, {400, 300}, {450, 320}, 4);
         }},
        {"entity moved with the right button and held before the release",
         [&]
         {
             ClickAt({400, 300});
             HeldDrag(kRight, {400, 300}, {433, 317}, 4);
         }},
        {"blocks moved with the middle button and held before the release",
         [&]
         {
             ClickAt({150, 150});
             HeldDrag(kMiddle, {150, 150}, {170, 160}, 4);
         }},
        {"blocks moved with the right button and held before the release",
         [&]
         {
             ClickAt({150, 150});
             HeldDrag(kRight, {150, 150}, {173, 161}, 4);
         }},
        {"blocks turned with the right button and held before the release",
         [&]
         {
             ClickAt({150, 150});
             // The click at (150, 150) selects only the square; (200, 200) is its corner and (200,
             // 150) the middle of its right edge, the points that the turn and scale cases drag.
             HeldDrag(kRight, {200, 200}, {100, 200}, 4);
         }},
        {"blocks turned with the middle button and held before the release",
         [&]
         {
             ClickAt({150, 150});
             HeldDrag(kMiddle, {200, 200}, {100, 200}, 4);
         }},
        {"blocks scaled with the middle button and held before the release",
         [&]
         {
             ClickAt({150, 150});
             HeldDrag(kMiddle, {200, 150}, {260, 150}, 4);
         }},
        {"blocks scaled with the right button and held before the release",
         [&]
         {
             ClickAt({150, 150});
             HeldDrag(kRight, {200, 150}, {262, 150}, 4);
         }},
        {"vertex dragged with the middle button and held before the release",
         [&]
         {
             E().SetMode(kModeVtxEdit);
             ClickAt({150, 150});
             ClickAt({200, 200});
             HeldDrag(kMiddle, {200, 200}, {220, 210}, 4);
         }},
        {"vertex dragged with the right button and held before the release",
         [&]
         {
             E().SetMode(kModeVtxEdit);
             ClickAt({150, 150});
             ClickAt({200, 200});
             HeldDrag(kRight, {200, 200}, {227, 214}, 4);
         }},
        {"texture dragged and held before the release",
         [&]
         {
             E().SetMode(kModeTxcEdit);
             ClickAt({180, 180});
             HeldDrag(kMiddle, {180, 180}, {186, 180}, 4);
         }},
        {"block added with the right button held before the release",
         [&]
         {
             E().SetMode(kModeBlockAdd);
             E().m_textureButton->m_caption = L"m.mat";
             HeldDrag(kRight, {300, 300}, {352, 338}, 4);
         }},
        {"block added with the left button held before the release",
         [&]
         {
             E().SetMode(kModeBlockAdd);
             E().m_textureButton->m_caption = L"m.mat";
             HeldDrag(kLeft, {300, 300}, {350, 340}, 4);
         }},
        {"entity added with the right button held before the release",
         [&]
         {
             E().SetMode(kModeEntityAdd);
             HeldDrag(kRight, {300, 300}, {322, 318}, 4);
         }},
        {"entity added with the left button held before the release",
         [&]
         {
             E().SetMode(kModeEntityAdd);
             HeldDrag(kLeft, {300, 300}, {320, 320}, 4);
         }},
        {"entity moved with the middle button, released over the tool column",
         [&]
         {
             ClickAt({400, 300});
             DragToToolColumn(kMiddle, {400, 300}, {450, 320});
         }},
        {"entity moved with the right button, released over the tool column",
         [&]
         {
             ClickAt({400, 300});
             DragToToolColumn(kRight, {400, 300}, {433, 317});
         }},
        {"entity moved after a corner handle was hovered",
         [&]
         {
             // The cursor rests for one step on the square's corner while the square is selected;
             // only then is the entity selected and dragged.
             ClickAt({150, 150});
             At({200, 200});
             Step();
             ClickAt({400, 300});
             Drag(kMiddle, {400, 300}, {420, 310});
         }},
        {"entity deleted",
         [&]
         {
             ClickAt({400, 300});
             Key(plat::kKeyDelete);
         }},
        {"blocks moved, released over the tool column",
         [&]
         {
             ClickAt({150, 150});
             DragToToolColumn(kMiddle, {150, 150}, {170, 160});
         }},
        {"blocks turned by a corner handle", [&]
         {
             ClickAt({150, 150});
             Drag(kMiddle, {200, 200}, {100, 200});
         }},
        {"blocks scaled by an edge handle, released over the tool column",
         [&]
         {
             ClickAt({150, 150});
             DragToToolColumn(kMiddle, {200, 150}, {260, 150});
         }},
        {"blocks deleted",
         [&]
         {
             ClickAt({150, 150});
             Key(plat::kKeyDelete);
         }},
        {"blocks reordered by the wheel",
         [&]
         {
             ClickAt({150, 150});
             // A wheel step of +120 with the square selected.
             Step({}, {0, 0}, 120);
         }},
        {"block flags applied",
         [&]
         {
             ClickAt({150, 150});
             Key(plat::kKeyF7);
             // F7 and F8 bracket the flag edit: between them, the first flag's value and its apply
             // checkbox are set directly on the controls.
             static_cast<CGuiCheckbox*>(E().m_flagValues[0])->m_checked = true;
             static_cast<CGuiCheckbox*>(E().m_flagApplies[0])->m_checked = true;
             Key(plat::kKeyF8);
         }},
        {"entity parameters applied",
         [&]
         {
             ClickAt({450, 380});
             Key(plat::kKeyF5);
             // at(0) throws if the parameter window has no value field, which fails the case
             // instead of reading out of range.
             E().m_propertyValues.at(0)->m_caption = L"hall";
             Key(plat::kKeyF6);
         }},
        {"vertex dragged, released over the tool column",
         [&]
         {
             E().SetMode(kModeVtxEdit);
             ClickAt({150, 150});
             ClickAt({200, 200});
             DragToToolColumn(kMiddle, {200, 200}, {220, 210});
         }},
        {"vertex inserted",
         [&]
         {
             E().SetMode(kModeVtxEdit);
             ClickAt({150, 150});
             ClickAt({100, 100});
             // The two ends of the square's top edge are picked, the second with ClickAt's flag
             // set; Enter then inserts the vertex.
             ClickAt({200, 100}, true);
             Key(plat::kKeyEnter);
         }},
        {"texture dragged, released over the tool column",
         [&]
         {
             E().SetMode(kModeTxcEdit);
             ClickAt({180, 180});
             // A texture drag of one world unit must still change the map and record its step.
             DragToToolColumn(kMiddle, {180, 180}, {181, 180});
         }},
        {"texture aligned",
         [&]
         {
             E().SetMode(kModeTxcEdit);
             ClickAt({180, 180});
             Key(plat::kKeyJ);
         }},
        {"texture coordinates applied",
         [&]
         {
             E().SetMode(kModeTxcEdit);
             ClickAt({180, 180});
             E().m_texCoordBoxes[1]->m_caption = L"0.5";
             Click(E().m_applyButton);
         }},
        {"block added",
         [&]
         {
             E().SetMode(kModeBlockAdd);
             E().m_textureButton->m_caption = L"m.mat";
             LeftDrag({300, 300}, {350, 340});
         }},
        {"entity added",
         [&]
         {
             E().SetMode(kModeEntityAdd);
             LeftDrag({300, 300}, {320, 320});
         }},
    };
    // MakeMap runs for every case, so no case sees the edits or undo steps of the one before it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeMap();
        if (c.before)
        {
            c.before();
            // The `before` edit gets its own step here, so the gesture's step is counted from this
            // one.
            E().PushUndo();
        }
        const std::string before = E().DocumentText();
        // Taken after the `before` step, so that only the gesture's own step can raise the index.
        const int32_t step = E().m_undoIndex;
        c.gesture();
        const std::string after = E().DocumentText();
        // With an unchanged document, undo and redo would match `before` and `after` trivially, so
        // the check stops here for this case.
        if (after == before)
        {
            ADD_FAILURE() << "the gesture changed nothing";
            continue;
        }
        // Exactly one step, whatever the number of steps the gesture took.
        EXPECT_EQ(E().m_undoIndex, step + 1) << "one step";
        CtrlKey(plat::kKeyZ);
        EXPECT_EQ(E().DocumentText(), before) << "Ctrl+Z restores the map before the gesture";
        CtrlKey(plat::kKeyX);
        EXPECT_EQ(E().DocumentText(), after) << "Ctrl+X brings it back";
    }
    plat::SetPopupMenuHandler({});
}

// The move is undone, and then the delete records a new step. Ctrl+X must not bring the move back
// over the delete, and one undo followed by one redo returns to the delete.
TEST_F(UndoGestureTest, ANewEditAfterUndoLeavesNothingToRedo)
{
    MakeMap();
    ClickAt({400, 300});
    Drag(kMiddle, {400, 300}, {420, 310});
    CtrlKey(plat::kKeyZ);
    ClickAt({150, 150});
    Key(plat::kKeyDelete);
    const std::string newest = E().DocumentText();
    CtrlKey(plat::kKeyX);
    EXPECT_EQ(E().DocumentText(), newest) << "the undone move is gone; the delete stays";
    CtrlKey(plat::kKeyZ);
    CtrlKey(plat::kKeyX);
    EXPECT_EQ(E().DocumentText(), newest);
}

// Each of these gestures leaves the map as it was, so none of them may add a step.
TEST_F(UndoGestureTest, APressAndReleaseThatChangeNothingRecordNoStep)
{
    MakeMap();
    const int32_t step = E().m_undoIndex;
    ClickAt({400, 300});
    At({400, 300});
    // A press and a release in consecutive steps, with neither an idle step nor any motion.
    Step({{kRight, 1}});
    Step({{kRight, 3}});
    // The right button held still on an entity already on the grid, and on blocks: moving, turning
    // and scaling snap only once the mouse moved.
    ClickAt({400, 300});
    HeldStill(kRight, {400, 300});
    ClickAt({150, 150});
    for (const CVec2& at : {CVec2{150, 150}, CVec2{200, 200}, CVec2{200, 150}})
    {
        HeldStill(kRight, at);
    }
    // A middle drag that ends where it started.
    Drag(kMiddle, {150, 150}, {150, 150});
    Step({}, {0, 0}, -120); // already first
    E().SetMode(kModeTxcEdit);
    ClickAt({180, 180});
    At({180, 180});
    // A texture press and release without motion.
    Step({{kMiddle, 1}});
    Step({{kMiddle, 3}});
    EXPECT_EQ(E().m_undoIndex, step);
}
