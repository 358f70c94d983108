// The stepped editor of the mode tests.
#include "tests/tools/editor/EditorStep.h"

#include "core/app/GameApp.h"
#include "tests/tools/editor/EditorTestSupport.h"

#include <algorithm>

namespace editor_step
{
int CScriptedInput::GetKeyState(int code) const
{
    // Codes outside 0..255 answer -1 instead of a key state.
    if (code < 0 || code > 255)
    {
        return -1;
    }
    const auto found = states.find(code);
    // Any code the current step did not script reads 0, that is up.
    return found == states.end() ? 0 : found->second;
}

void EditorStepTest::SetUp()
{
    m_dir = std::make_unique<testing_support::ScopedTempDir>();
    plat::SetMessageBoxHook(
        [this](const plat::MessageBoxRequest& request)
        {
            // Every box is kept for the test to inspect and answered Ok.
            m_boxes.push_back(request);
            return plat::MessageAnswer::Ok;
        });
    // A fixed time step of 1/30 s for every Update.
    g_DeltaTime = 1.0f / 30.0f;
    // The input and GUI globals point at the fixture's own objects before the editor is made;
    // TearDown clears them in reverse order.
    g_Input = &m_input;
    m_gui = std::make_unique<CGui>(nullptr, &m_input, nullptr);
    g_Gui = m_gui.get();
    m_editor = std::make_unique<CGameEditor>();
    // The scratch folder has no declaration list: the editor said so; the tests' own list serves.
    m_boxes.clear();
    // Replaces whatever the editor loaded in its constructor with the tests' own list.
    m_editor->m_declarations = editor_test::MakeDeclarations();
}

void EditorStepTest::TearDown()
{
    // The editor goes first, while the GUI and input it may still use exist.
    m_editor.reset();
    g_Gui = nullptr;
    m_gui.reset();
    g_Input = nullptr;
    plat::SetMessageBoxHook({});
    m_dir.reset();
}

void EditorStepTest::At(const CVec2& world)
{
    const SCamera& camera = m_editor->m_editorCamera;
    m_input.cursor = {(world.x - camera.centreX + camera.viewWidth * 0.5f) * 640.0f / camera.viewWidth,
                      (world.y - camera.centreY + camera.viewHeight * 0.5f) * 480.0f / camera.viewHeight};
}

void EditorStepTest::Step(std::initializer_list<std::pair<int, int>> keys, SIntPoint delta, int32_t wheel)
{
    // States are cleared on every call, so any key not listed is up for this step.
    m_input.states.clear();
    for (const auto& [code, state] : keys)
    {
        m_input.states[code] = state;
    }
    m_input.delta = delta;
    m_input.wheel = wheel;
    m_editor->Update();
    // Events this update consumed are cleared, so a widget click fires in one step only.
    m_gui->ClearEvents();
}

void EditorStepTest::Click(const CGuiWidget* widget)
{
    // The GUI's event queue takes a non-const widget pointer.
    m_gui->AddEvent(kGuiEventClicked, const_cast<CGuiWidget*>(widget));
    Step();
}

void EditorStepTest::ClickAt(const CVec2& world, bool ctrl)
{
    At(world);
    if (ctrl)
    {
        // A click is a single step with the left button in state 3 (released), with no pressed
        // step before it.
        Step({{kLeft, 3}, {0x1D, 2}});
    }
    else
    {
        Step({{kLeft, 3}});
    }
}

void EditorStepTest::Drag(int button, const CVec2& from, const CVec2& to)
{
    At(from);
    Step(); // the handles and vertices under the cursor are found while no button is down
    // Press at `from`, then four held steps at 1/4, 2/4, 3/4 and 4/4 of the way: from (0, 0) to
    // (40, 0) the cursor visits x 10, 20, 30, 40, each with a nonzero motion so the editor sees
    // the mouse move.
    Step({{button, 1}});
    for (int i = 1; i <= 4; ++i)
    {
        At(from + (to - from) * (static_cast<float>(i) / 4.0f));
        Step({{button, 2}}, {1, 1});
    }
    // The release happens at `to`, where the last held step left the cursor.
    Step({{button, 3}});
}

void EditorStepTest::Key(int code)
{
    // Pressed in one step and released in the next, with no held step between.
    Step({{code, 1}});
    Step({{code, 3}});
}

SEditorBlock* EditorStepTest::AddBlock(std::initializer_list<CVec2> vertices)
{
    // The returned pointer stays valid while the block remains in the editor's list.
    m_editor->m_blocks.push_back(editor_test::MakeBlock(vertices));
    return m_editor->m_blocks.back().get();
}

SEditorEntity* EditorStepTest::AddEntity(size_t declaration, const CVec2& position)
{
    // The entity points at the declaration inside m_editor->m_declarations, so that vector must
    // not be replaced while the entity lives.
    m_editor->m_entities.push_back(editor_test::MakeEntity(m_editor->m_declarations[declaration], position));
    return m_editor->m_entities.back().get();
}

size_t EditorStepTest::IndexOf(const SEditorBlock* block) const
{
    const auto& blocks = m_editor->m_blocks;
    // A block not in the list gives the list's size.
    return static_cast<size_t>(
        std::find_if(blocks.begin(), blocks.end(), [block](const auto& b) { return b.get() == block; }) -
        blocks.begin());
}
} // namespace editor_step
