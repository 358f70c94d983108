#pragma once
// The map editor run as a level maker uses it: the real program starts in a scratch game folder with
// the game's content, the main menu's "Map editor" button starts the editor, input is pushed into
// SDL's queue frame by frame (menu_test::CMenuRun), and the dialogs and message boxes are answered
// from a script.

#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/TestSupport.h"
#include "tools/editor/GameEditor.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace editor_run
{
/// The running editor, or null.
CGameEditor* Editor();

/// The last frame read back, 0xAARRGGBB.
uint32_t Pixel(int x, int y);
/// True when every colour channel of a and b differs by at most tolerance (alpha is not compared).
bool Near(uint32_t a, uint32_t b, int tolerance);
/// Source-over blending of a 0xAARRGGBB colour onto an opaque one, as the renderer blends.
uint32_t Over(uint32_t below, uint32_t colour);
/// Mean colour of the square of side 2 r + 1 around (x, y) of the last frame.
uint32_t MeanPixel(int x, int y, int r);

/// The answers the dialogs give, in the order they are asked.
struct SDialogScript
{
    std::deque<std::wstring> popupChoices;       ///< the item to choose by its text; "" closes without a choice
    std::deque<std::wstring> files;              ///< paths relative to the game folder (or absolute); "" cancels
    std::deque<plat::MessageAnswer> boxAnswers;  ///< when empty a box answers Ok (Cancel for a question)
    std::deque<std::optional<uint32_t>> colours; ///< 0x00RRGGBB, or nullopt to cancel

    std::vector<std::vector<std::wstring>> menusShown;
    std::vector<plat::MessageBoxRequest> boxesShown;
    std::vector<plat::FileDialogRequest> fileDialogsShown;
};

class EditorRunTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The script's first frames: the main menu's options page, then "Map editor".
    menu_test::CMenuRun& OpenEditor();
    /// Clicks a mode button.
    menu_test::CMenuRun& ChooseMode(int mode);
    /// Options, then the item (answered by the popup script).
    menu_test::CMenuRun& ChooseOption(const std::wstring& item);
    /// Moves to the world point (with the editor camera as it is when the action runs).
    menu_test::CMenuRun& MoveToWorld(float x, float y);
    /// Presses a key while Left Ctrl is held.
    menu_test::CMenuRun& CtrlKey(int scancode);
    /// Saves the frame of the next frame as a PNG when EDITOR_TEST_SHOTS names a folder (for looking).
    menu_test::CMenuRun& Shot(const std::string& name);

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    menu_test::CMenuRun m_run;
    SDialogScript m_script;
};
} // namespace editor_run
