#pragma once
// The editor step by step without a window: its GUI on a manager of its own, an input service whose
// key states, cursor, motion and wheel the test sets for each step, and message boxes answered Ok.
// Each Step() is one fixed step of the editor's update.

#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "platform/MessageBox.h"
#include "tests/support/TestSupport.h"
#include "tools/editor/GameEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace editor_step
{
/// An input service that answers what the test scripted for the current step.
class CScriptedInput : public CInput
{
public:
    CScriptedInput() : CInput(0) {}
    int GetKeyState(int code) const override;
    CVec2 GetVirtualCursor() const override { return cursor; }
    SIntPoint GetMouseDelta() const override { return delta; }
    int32_t GetWheelDelta() const override { return wheel; }

    std::map<int, int> states; ///< key code to 1 pressed, 2 held, 3 released; others up
    CVec2 cursor{320.0f, 240.0f};
    SIntPoint delta{0, 0};
    int32_t wheel = 0;
};

/// Key codes of the mouse buttons.
inline constexpr int kLeft = kKeyMouseLeft;
inline constexpr int kRight = kKeyMouseRight;
inline constexpr int kMiddle = kKeyMouseMiddle;

class EditorStepTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CGameEditor& E() { return *m_editor; }

    /// Puts the virtual cursor over a world point (through the editor camera).
    void At(const CVec2& world);
    /// One step with these key states (every other key up), this mouse motion and wheel.
    void Step(std::initializer_list<std::pair<int, int>> keys = {}, SIntPoint delta = {0, 0}, int32_t wheel = 0);
    /// A step in which the widget was clicked.
    void Click(const CGuiWidget* widget);
    /// A left click at the world point (released in one step), Left Ctrl held or not.
    void ClickAt(const CVec2& world, bool ctrl = false);
    /// A step at `from` with no button down, a press of the button there, held steps moving to `to`
    /// (the mouse moves), the release there.
    void Drag(int button, const CVec2& from, const CVec2& to);
    /// A key pressed in one step and released in the next.
    void Key(int code);

    /// Appends a block of the vertices and answers it.
    SEditorBlock* AddBlock(std::initializer_list<CVec2> vertices);
    /// Appends an entity of the declaration at the position and answers it.
    SEditorEntity* AddEntity(size_t declaration, const CVec2& position);
    /// The block's position in the block list.
    size_t IndexOf(const SEditorBlock* block) const;

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    CScriptedInput m_input;
    std::unique_ptr<CGui> m_gui;
    std::unique_ptr<CGameEditor> m_editor;
    std::vector<plat::MessageBoxRequest> m_boxes;
};
} // namespace editor_step
