// The map editor entity and its Camera, BlockAdd and EntityAdd modes: the grid, picking, and the real
// program started from the main menu, driven by pushed input and answered dialogs, read back from GL.
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiWidget.h"
#include "core/input/Input.h"
#include "core/render/Font.h"
#include "core/render/FontResource.h"
#include "core/render/Renderer.h"
#include "platform/StringUtil.h"
#include "tests/core/text/ShownText.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/tools/editor/EditorRun.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/GameEditor.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

using editor_run::Editor;
using editor_run::EditorRunTest;
using editor_run::MeanPixel;
using editor_run::Near;
using editor_run::Pixel;

namespace
{
constexpr uint32_t kGrey = 0xFF7F7F7Fu;

int CountFiles(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && name.size() > prefix.size() + suffix.size())
        {
            ++count;
        }
    }
    return count;
}

bool IsGrey(uint32_t c)
{
    return Near(c, kGrey, 6);
}

// A pixel of the cursor's lit reticle: brighter than the grey under it.
bool IsBright(uint32_t c)
{
    return ((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) > 0x90 && (c & 0xFF) > 0x90;
}

bool HasDarkPixelNear(int x, int y, int r)
{
    for (int py = y - r; py <= y + r; ++py)
    {
        for (int px = x - r; px <= x + r; ++px)
        {
            const uint32_t c = Pixel(px, py);
            if (((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40)
            {
                return true;
            }
        }
    }
    return false;
}

// The world position text under the cursor (0xFFFFFFBF): light yellow pixels in the box below it.
bool ShowsCursorText(int x, int y)
{
    int found = 0;
    for (int py = y + 2; py < y + 16; ++py)
    {
        for (int px = x; px < x + 110 && px < 640; ++px)
        {
            const uint32_t c = Pixel(px, py);
            const int r = static_cast<int>((c >> 16) & 0xFF);
            const int g = static_cast<int>((c >> 8) & 0xFF);
            const int b = static_cast<int>(c & 0xFF);
            found += (r > 0xD0 && g > 0xD0 && b < r - 0x18) ? 1 : 0;
        }
    }
    return found > 20;
}

std::string Log()
{
    return testing_support::ReadFileText("last_run.log");
}
} // namespace

TEST(SnapToGrid, RoundsHalvesAwayFromZeroAndLeavesValuesAloneWithoutAGrid)
{
    struct Case
    {
        float value;
        float grid;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {14.9f, 10.0f, 10.0f},  {15.0f, 10.0f, 20.0f}, {-14.9f, 10.0f, -10.0f}, {-15.0f, 10.0f, -20.0f},
        {0.0f, 10.0f, 0.0f},    {4.0f, 0.5f, 4.0f},    {4.3f, 0.5f, 4.5f},      {7.0f, 0.0f, 7.0f},
        {7.0f, -10.0f, 7.0f},   {7.0f, nan, 7.0f},     {7.0f, inf, 7.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(SnapToGrid(c.value, c.grid), c.expected) << c.value << " on " << c.grid;
    }
    // The grid box's text is read like _wtof: "abc" is 0, which does not snap.
    EXPECT_EQ(SnapToGrid(CVec2{13.0f, -26.0f}, 0.0f), (CVec2{13.0f, -26.0f}));
    EXPECT_EQ(SnapToGrid(CVec2{13.0f, -26.0f}, 10.0f), (CVec2{10.0f, -30.0f}));
}

TEST(CursorText, FormatsBothAxesInFiveCharactersWithOneDecimal)
{
    EXPECT_EQ(FormatCursorPosition({100.0f, 50.0f}), L"100.0 |  50.0");
    EXPECT_EQ(FormatCursorPosition({-3.25f, 12345.67f}), L" -3.2 | 12345.7");
}

// The editor on its own (no window): the declaration files are missing, which the editor reports, and
// the document answers the picking questions.
class BareEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
    }
    void TearDown() override { plat::SetMessageBoxHook({}); }

    testing_support::ScopedTempDir m_dir;
    std::vector<plat::MessageBoxRequest> m_boxes;
};

TEST_F(BareEditorTest, MissingDeclarationsAreReportedOnce)
{
    CGameEditor editor;
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, L"Editor Error");
    EXPECT_EQ(m_boxes[0].text, L"Add the entity declaration list \"editor/edlist.ged\"");
    EXPECT_EQ(editor.GetMode(), kModeSelect);
}

TEST_F(BareEditorTest, PickingTakesTheLastBlockAndTheLastEntityBordersIncluded)
{
    CGameEditor editor;
    editor.m_declarations = editor_test::MakeDeclarations(); // "thing" is 16 x 16 either side
    editor.m_blocks.push_back(editor_test::MakeBlock({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    editor.m_blocks.push_back(editor_test::MakeBlock({{50, 50}, {150, 50}, {150, 150}, {50, 150}}));
    editor.m_blocks.push_back(editor_test::MakeBlock({{150, 50}, {250, 50}, {250, 150}, {150, 150}}));
    editor.m_entities.push_back(editor_test::MakeEntity(editor.m_declarations[0], {100, 100}));
    editor.m_entities.push_back(editor_test::MakeEntity(editor.m_declarations[0], {300, 300}));
    editor.m_entities.push_back(editor_test::MakeEntity(editor.m_declarations[0], {310, 300}));
    SEditorBlock* first = editor.m_blocks[0].get();
    SEditorBlock* second = editor.m_blocks[1].get();
    SEditorBlock* third = editor.m_blocks[2].get();

    struct BlockCase
    {
        CVec2 point;
        SEditorBlock* expected;
    };
    const BlockCase blocks[] = {
        {{10, 10}, first},   {{75, 75}, second},  // the overlap: the later block
        {{150, 100}, third},                      // the shared edge: both hold it, the later wins
        {{100, 20}, first},                       // on the first block's right edge
        {{200, 40}, nullptr}, {{-0.01f, 50}, nullptr},
    };
    for (const BlockCase& c : blocks)
    {
        EXPECT_EQ(editor.PickBlockAt(c.point.x, c.point.y), c.expected) << c.point.x << ", " << c.point.y;
    }

    struct EntityCase
    {
        CVec2 point;
        int expected; // index, -1 none
    };
    const EntityCase entities[] = {
        {{116, 84}, 0}, {{116.5f, 100}, -1}, {{84, 116}, 0}, {{100, 116.01f}, -1},
        {{305, 300}, 2}, // two boxes overlap: the later entity
        {{293, 300}, 1},
    };
    for (const EntityCase& c : entities)
    {
        SEditorEntity* expected = c.expected < 0 ? nullptr : editor.m_entities[static_cast<size_t>(c.expected)].get();
        EXPECT_EQ(editor.PickEntityAt(c.point.x, c.point.y), expected) << c.point.x << ", " << c.point.y;
    }

    // The selection bounds unite the selected blocks, and stay when nothing is selected.
    editor.m_selectedBlocks = {first, third};
    editor.UpdateSelectionBounds();
    EXPECT_EQ(editor.m_selectionBounds.x1, 0.0f);
    EXPECT_EQ(editor.m_selectionBounds.y2, 150.0f);
    EXPECT_EQ(editor.m_selectionBounds.x2, 250.0f);
    editor.m_selectedBlocks.clear();
    editor.UpdateSelectionBounds();
    EXPECT_EQ(editor.m_selectionBounds.x2, 250.0f);
}

TEST_F(EditorRunTest, ALevelMakerBuildsARoomSavesUndoesReopensAndLeaves)
{
    OpenEditor()
        .Then([] { EXPECT_EQ(menu_test::Menu(), nullptr) << "the menu hands over to the editor"; })
        .MoveTo(300.0f, 300.0f);
    Shot("01_empty")
        .Then(
            []
            {
                EXPECT_TRUE(IsGrey(MeanPixel(200, 200, 4)));
                // The frame of the work area: x = 540 down to y = 440, then left.
                EXPECT_TRUE((Pixel(540, 200) & 0xFFFFFF) == 0 || (Pixel(539, 200) & 0xFFFFFF) == 0);
                EXPECT_TRUE((Pixel(200, 440) & 0xFFFFFF) == 0 || (Pixel(200, 439) & 0xFFFFFF) == 0);
                // The cursor's reticle at the virtual cursor, and the position under it.
                EXPECT_TRUE(IsBright(Pixel(300, 292))) << std::hex << Pixel(300, 292);
                EXPECT_TRUE(HasDarkPixelNear(300, 300, 14)) << "the reticle's dark rim";
                EXPECT_TRUE(IsGrey(Pixel(300 - 24, 300)));
                EXPECT_TRUE(ShowsCursorText(300, 300));
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"<texture>");
            })
        // A material for new blocks: its path relative to the game folder, its textures in the previews.
        .Then([this] { m_script.files.push_back((std::filesystem::current_path() / "textures/level/brick.mat").wstring()); })
        .ClickOn([] { return Editor()->m_textureButton; });
    Shot("02_material")
        .Then(
            []
            {
                EXPECT_EQ(Editor()->m_textureButton->m_caption, L"textures/level/brick.mat");
                const uint32_t preview = MeanPixel(590, 200, 20);
                EXPECT_GT((preview >> 16) & 0xFF, (preview & 0xFF) + 0x20) << "brick red: " << std::hex << preview;
            });

    // BlockAdd: a right-button drag snaps both corners to the grid of 10.
    ChooseMode(kModeBlockAdd);
    MoveToWorld(103.0f, 97.0f).Press(SDL_BUTTON_RIGHT);
    MoveToWorld(198.0f, 204.0f);
    Shot("03_dragging")
        .Then([] { EXPECT_TRUE(Near(MeanPixel(150, 150, 4), 0xFF3F3F3F, 6)) << std::hex << MeanPixel(150, 150, 4); })
        .Release(SDL_BUTTON_RIGHT);
    Shot("04_block")
        .Then(
            []
            {
                CGameEditor* editor = Editor();
                ASSERT_EQ(editor->m_blocks.size(), 1u);
                const SEditorBlock& block = *editor->m_blocks[0];
                ASSERT_EQ(block.vertexCount, 4u);
                EXPECT_EQ(block.vertices[0], (CVec2{100, 100}));
                EXPECT_EQ(block.vertices[2], (CVec2{200, 200}));
                EXPECT_EQ(block.material, L"textures/level/brick.mat");
                const uint32_t inside = MeanPixel(150, 150, 20);
                EXPECT_GT((inside >> 16) & 0xFF, (inside & 0xFF) + 0x20) << std::hex << inside;
                EXPECT_TRUE(IsGrey(MeanPixel(90, 150, 3)));
            });

    // EntityAdd: a click, then the type from the popup.
    ChooseMode(kModeEntityAdd);
    m_run.Then([this] { m_script.popupChoices.push_back(L"enemy"); });
    MoveToWorld(300.0f, 150.0f).Click();
    m_run.Then([this] { m_script.popupChoices.push_back(L"light"); });
    MoveToWorld(420.0f, 150.0f).Click();
    MoveToWorld(480.0f, 300.0f);
    Shot("05_entities")
        .Then(
            [this]
            {
                CGameEditor* editor = Editor();
                ASSERT_EQ(editor->m_entities.size(), 2u);
                EXPECT_EQ(editor->m_entities[0]->type, "enemy");
                EXPECT_EQ(editor->m_entities[0]->x, 300.0f);
                EXPECT_EQ(editor->m_entities[0]->params["y"], "150");
                EXPECT_EQ(editor->m_entities[1]->type, "light");
                // The menu lists every declared type, then "[cancel]", all on the screen.
                ASSERT_FALSE(m_script.menusShown.empty());
                EXPECT_EQ(m_script.menusShown.back().back(), L"[cancel]");
                EXPECT_EQ(m_script.menusShown.back().size(), editor->m_declarations.size() + 1);
                // The icons: the enemy's red badge, the light's gold one.
                const uint32_t enemy = MeanPixel(300, 150, 8);
                EXPECT_GT((enemy >> 16) & 0xFF, (enemy & 0xFF) + 0x30) << std::hex << enemy;
                EXPECT_FALSE(IsGrey(MeanPixel(420, 150, 3)));
            });

    // "Save LEV File": the map and one backup beside it.
    m_run.Then([this] { m_script.files.push_back(L"maps/room.gmf"); });
    ChooseOption(L"Save LEV File")
        .Then(
            []
            {
                EXPECT_TRUE(std::filesystem::is_regular_file("maps/room.gmf"));
                EXPECT_EQ(CountFiles("maps", "room-", ".gmf.bku"), 1);
                EXPECT_EQ(Editor()->m_currentPath, (std::filesystem::current_path() / "maps/room.gmf").wstring());
            });

    // A compile command writes the compiled map the save dialog names.
    m_run.Then([this] { m_script.files.push_back(L"maps/room.gcm"); });
    ChooseOption(L"Compile map with LQ lightmap w/o AO")
        .Then(
            [this]
            {
                EXPECT_TRUE(std::filesystem::is_regular_file("maps/room.gcm"));
                EXPECT_EQ(m_script.fileDialogsShown.back().kind, plat::FileDialogKind::Save);
                EXPECT_EQ(m_script.fileDialogsShown.back().filters[0].description, L"Compiled map file");
                EXPECT_EQ(m_script.fileDialogsShown.back().filters[0].pattern, L"*.gcm");
            });

    // Ctrl+Z takes the light back.
    CtrlKey(SDL_SCANCODE_Z);
    Shot("06_undone")
        .Then(
            []
            {
                ASSERT_EQ(Editor()->m_entities.size(), 1u);
                EXPECT_EQ(Editor()->m_blocks.size(), 1u);
                EXPECT_TRUE(IsGrey(MeanPixel(420, 150, 3)));
            });

    // "Open LEV File" of the saved map after the save question ("No").
    m_run.Then(
        [this]
        {
            m_script.boxAnswers.push_back(plat::MessageAnswer::No);
            m_script.files.push_back(L"maps/room.gmf");
        });
    ChooseOption(L"Open LEV File");
    Shot("07_reopened")
        .Then(
            [this]
            {
                CGameEditor* editor = Editor();
                EXPECT_EQ(editor->m_entities.size(), 2u);
                EXPECT_EQ(editor->m_blocks.size(), 1u);
                ASSERT_FALSE(m_script.boxesShown.empty());
                EXPECT_EQ(m_script.boxesShown.back().caption, L"Save level");
                EXPECT_EQ(m_script.boxesShown.back().text, L"Do you want to save the data now?");
                EXPECT_EQ(m_script.boxesShown.back().buttons, plat::MessageButtons::YesNoCancel);
                EXPECT_FALSE(IsGrey(MeanPixel(420, 150, 3)));
                const uint32_t inside = MeanPixel(150, 150, 20);
                EXPECT_GT((inside >> 16) & 0xFF, (inside & 0xFF) + 0x20);
                // The opened map is the first undo step: Ctrl+Z has nowhere to go.
                EXPECT_EQ(editor->m_undoIndex, 0);
            });
    CtrlKey(SDL_SCANCODE_Z).Then([] { EXPECT_EQ(Editor()->m_entities.size(), 2u); });

    // A change to the opened map (an entity in EntityAdd), so that leaving asks.
    m_run.Then([this] { m_script.popupChoices.push_back(L"enemy"); });
    MoveToWorld(300.0f, 300.0f).Click().Then([] { EXPECT_EQ(Editor()->m_entities.size(), 3u); });

    // "Exit to Main Menu": Cancel stays, No goes back to the menu without saving.
    m_run.Then([this] { m_script.boxAnswers.push_back(plat::MessageAnswer::Cancel); });
    ChooseOption(L"Exit to Main Menu").Then([] { ASSERT_NE(Editor(), nullptr); EXPECT_EQ(menu_test::Menu(), nullptr); });
    m_run.Then([this] { m_script.boxAnswers.push_back(plat::MessageAnswer::No); });
    ChooseOption(L"Exit to Main Menu")
        .Then(
            []
            {
                EXPECT_EQ(Editor(), nullptr);
                EXPECT_NE(menu_test::Menu(), nullptr);
                EXPECT_EQ(CountFiles("maps", "room", ".bku"), 1) << "No saves nothing";
            });
    m_run.Run();
}

// Every caption of the tool column and the TexCoord window is drawn inside its button, measured with
// the engine font the buttons draw with (4 pixels of margin each side).
TEST_F(EditorRunTest, EveryButtonCaptionFitsItsButton)
{
    OpenEditor().Then(
        []
        {
            CGameEditor* editor = Editor();
            CResource* resource = g_Renderer->GetDefaultFont();
            ASSERT_NE(resource, nullptr);
            resource->EnsureLoaded(0);
            const CFont* font = static_cast<CFontResource*>(resource)->GetFont();
            ASSERT_TRUE(font && font->IsReady());
            std::vector<CGuiWidget*> buttons = {editor->m_optionsButton, editor->m_getButton, editor->m_applyButton};
            buttons.insert(buttons.end(), editor->m_modeButtons.begin(), editor->m_modeButtons.end());
            for (const CGuiWidget* button : buttons)
            {
                float width = 0.0f;
                for (const wchar_t c : button->m_caption)
                {
                    width += font->GetAdvance(c) * font->GetScale();
                }
                EXPECT_GT(width, 0.0f);
                EXPECT_LE(width * button->m_textScale, static_cast<float>(button->m_width - 8))
                    << WideToNarrow(button->m_caption) << " in " << button->m_width << " pixels";
                EXPECT_GE(button->m_textScale, 0.7f) << WideToNarrow(button->m_caption) << " stays readable";
            }
            EXPECT_LE(editor->m_optionsButton->m_x + editor->m_optionsButton->m_width, 640);
        });
    m_run.Run();
}

// "Block flags" says which box of a row is which: over the column of boxes that hold each flag's value
// stands "On", over the boxes that have F8 write their row "Write", both in the window's title bar above
// the first row and clear of its caption, and the README names the boxes by them; they go when the
// window goes.
TEST_F(EditorRunTest, TheBlockFlagsWindowHeadsItsTwoColumnsOfBoxes)
{
    shown_text::CShownText shown;
    // The lines with the text drawn since the last Clear, on the screen.
    const auto linesOf = [&shown](const std::wstring& text)
    {
        std::vector<CRect> found;
        for (const shown_text::SShownBlock& block : shown.Blocks())
        {
            for (const STextLineDrawn& line : block.lines)
            {
                if (block.OnOverlay() && line.text == text)
                {
                    found.push_back({line.left, line.top, line.right, line.bottom});
                }
            }
        }
        return found;
    };
    OpenEditor().Then([this] { m_script.files.push_back(L"textures/level/brick.mat"); });
    m_run.ClickOn([] { return Editor()->m_textureButton; });
    ChooseMode(kModeBlockAdd);
    MoveToWorld(100, 100).Press(SDL_BUTTON_RIGHT);
    MoveToWorld(200, 200).Release(SDL_BUTTON_RIGHT);
    ChooseMode(kModeSelect);
    MoveToWorld(150, 150).Click().Key(SDL_SCANCODE_F7).Then([&shown] { shown.Clear(); });
    Shot("block_flags_headings")
        .Then(
            [&linesOf]
            {
                const CGuiWidget* window = Editor()->m_blockFlagsWindow;
                ASSERT_TRUE(window->m_visible);
                const std::vector<CRect> caption = linesOf(L"Block flags");
                ASSERT_FALSE(caption.empty()) << "the window's caption is drawn";
                struct Column
                {
                    const wchar_t* heading;
                    const CGuiWidget* firstBox;
                };
                for (const Column& column :
                     {Column{L"On", Editor()->m_flagValues[0]}, Column{L"Write", Editor()->m_flagApplies[0]}})
                {
                    SCOPED_TRACE(WideToNarrow(column.heading));
                    const std::vector<CRect> lines = linesOf(column.heading);
                    ASSERT_FALSE(lines.empty()) << "the heading is drawn";
                    const CRect& line = lines.back();
                    const float box = static_cast<float>(column.firstBox->m_x);
                    const float middle = (line.x1 + line.x2) * 0.5f;
                    EXPECT_GE(middle, box) << "over its column";
                    EXPECT_LE(middle, box + static_cast<float>(column.firstBox->m_width)) << "over its column";
                    EXPECT_LE(line.y2, static_cast<float>(column.firstBox->m_y) + 0.5f) << "above the first row";
                    EXPECT_GE(line.y1, static_cast<float>(window->m_y) - 0.5f) << "inside the window";
                    EXPECT_GE(line.x1, static_cast<float>(window->m_x));
                    EXPECT_LE(line.x2, static_cast<float>(window->m_x + window->m_width));
                    EXPECT_GT(line.x1, caption.back().x2) << "clear of the caption";
                    EXPECT_GE(line.y2 - line.y1, 11.0f) << "readable";
                }
                const CRect on = linesOf(L"On").back();
                const CRect write = linesOf(L"Write").back();
                EXPECT_LT(on.x2, write.x1) << "the headings stand apart";
                // The README's steps name the boxes by these headings.
                const std::string readme =
                    testing_support::ReadFileText(testing_support::DataDir().parent_path() / "README.md");
                for (const char* heading : {"On", "Write"})
                {
                    EXPECT_NE(readme.find(std::string("under \"") + heading + "\""), std::string::npos) << heading;
                }
            })
        .Key(SDL_SCANCODE_F7)
        .Then([&shown] { shown.Clear(); })
        .Wait(1)
        .Then(
            [&linesOf]
            {
                EXPECT_FALSE(Editor()->m_blockFlagsWindow->m_visible);
                EXPECT_TRUE(linesOf(L"On").empty());
                EXPECT_TRUE(linesOf(L"Write").empty());
            });
    m_run.Run();
}

TEST_F(EditorRunTest, WithoutItsDeclarationListTheEditorSaysSoAndTheProgramEnds)
{
    std::filesystem::remove("editor/edlist.ged");
    OpenEditor().Wait(100);
    const int frames = m_run.Run();
    EXPECT_LT(frames, 60);
    ASSERT_EQ(m_script.boxesShown.size(), 1u);
    EXPECT_EQ(m_script.boxesShown[0].caption, L"Editor Error");
    EXPECT_EQ(m_script.boxesShown[0].text, L"Add the entity declaration list \"editor/edlist.ged\"");
    EXPECT_NE(Log().find("EDITOR: cannot read editor/edlist.ged"), std::string::npos);
}

TEST_F(EditorRunTest, ModeButtonsBlockAddCameraAndTheSaveKeys)
{
    const std::filesystem::path outside = m_dir->Path().parent_path() / (m_dir->Path().filename().string() + ".mat");
    OpenEditor();
    // Mode buttons: the TexCoord window only in TxcEdit, the other windows only in Select; a mode
    // change ends a drag of the old mode.
    ChooseMode(kModeTxcEdit).Then([] { EXPECT_TRUE(Editor()->m_texCoordWindow->m_visible); });
    ChooseMode(kModeSelect)
        .Then(
            []
            {
                CGameEditor* editor = Editor();
                EXPECT_FALSE(editor->m_texCoordWindow->m_visible);
                for (CGuiWidget* window : {editor->m_entityWindow, editor->m_blockFlagsWindow, editor->m_entityBlocksWindow})
                {
                    window->m_visible = true;
                }
                editor->m_dragging = true;
                editor->m_cornerHandle = true;
            });
    ChooseMode(kModeCamera)
        .Then(
            []
            {
                CGameEditor* editor = Editor();
                EXPECT_EQ(editor->GetMode(), kModeCamera);
                for (CGuiWidget* window : {editor->m_entityWindow, editor->m_blockFlagsWindow, editor->m_entityBlocksWindow,
                                           editor->m_texCoordWindow})
                {
                    EXPECT_FALSE(window->m_visible);
                }
                EXPECT_FALSE(editor->m_dragging);
                EXPECT_FALSE(editor->m_cornerHandle);
            });

    // BlockAdd: Left Ctrl held at the release adds nothing and asks for nothing; without a material
    // the release asks for one (cancelled: nothing), then adds the block with it.
    ChooseMode(kModeBlockAdd);
    MoveToWorld(100.0f, 100.0f).Press(SDL_BUTTON_LEFT).KeyDown(SDL_SCANCODE_LCTRL);
    MoveToWorld(200.0f, 200.0f).Release(SDL_BUTTON_LEFT).KeyUp(SDL_SCANCODE_LCTRL);
    m_run.Then(
        [this]
        {
            EXPECT_TRUE(Editor()->m_blocks.empty());
            EXPECT_TRUE(m_script.fileDialogsShown.empty());
            m_script.files.push_back(L"");
        });
    MoveToWorld(100.0f, 100.0f).Press(SDL_BUTTON_LEFT);
    MoveToWorld(200.0f, 200.0f).Release(SDL_BUTTON_LEFT);
    m_run.Then(
        [this, outside]
        {
            EXPECT_TRUE(Editor()->m_blocks.empty());
            ASSERT_EQ(m_script.fileDialogsShown.size(), 1u);
            EXPECT_EQ(m_script.fileDialogsShown[0].filters[0].description, L"Texture file");
            // A material outside the game folder, or whose path would not read back from a map
            // source, is refused with a message.
            testing_support::WriteFileText("textures/my wall.mat", "textures/level/brick.png\n");
            testing_support::WriteFileText(outside, "textures/level/brick.png\n");
            m_script.files.push_back(outside.wstring());
            m_script.files.push_back(L"textures/my wall.mat");
        });
    for (int i = 0; i < 2; ++i)
    {
        m_run.ClickOn([] { return Editor()->m_textureButton; });
    }
    m_run.Then(
        [this]
        {
            EXPECT_EQ(Editor()->m_textureButton->m_caption, L"<texture>");
            ASSERT_GE(m_script.boxesShown.size(), 2u);
            EXPECT_EQ(m_script.boxesShown[0].caption, L"Texture file");
            EXPECT_EQ(m_script.boxesShown[1].caption, L"Texture file");
            m_script.files.push_back(L"textures/level/planks.mat");
        });
    // A press outside the work area begins no drag: its release in the work area makes no block from
    // the corner of the last drag. A drag from the work area does.
    m_run.MoveTo(600.0f, 300.0f).Press(SDL_BUTTON_LEFT);
    MoveToWorld(130.0f, 140.0f).Release(SDL_BUTTON_LEFT);
    m_run.Then([] { EXPECT_TRUE(Editor()->m_blocks.empty()); });
    MoveToWorld(100.0f, 100.0f).Press(SDL_BUTTON_LEFT);
    MoveToWorld(130.0f, 140.0f).Release(SDL_BUTTON_LEFT);
    m_run.Then(
        []
        {
            ASSERT_EQ(Editor()->m_blocks.size(), 1u);
            EXPECT_EQ(Editor()->m_blocks[0]->vertices[0], (CVec2{100, 100}));
            EXPECT_EQ(Editor()->m_blocks[0]->vertices[2], (CVec2{130, 140}));
            EXPECT_EQ(Editor()->m_textureButton->m_caption, L"textures/level/planks.mat");
        });

    // The world position under the cursor, drawn below it.
    MoveToWorld(100.0f, 50.0f);
    m_run.Screenshot().Then(
        []
        {
            EXPECT_EQ(FormatCursorPosition(Editor()->CursorToWorld()), L"100.0 |  50.0");
            EXPECT_TRUE(ShowsCursorText(100, 50));
        });

    // Camera: the left button drags the map, also over the tool column.
    ChooseMode(kModeCamera);
    m_run.MoveTo(600.0f, 300.0f).Press(SDL_BUTTON_LEFT).MoveTo(560.0f, 280.0f).Release(SDL_BUTTON_LEFT);
    m_run.Then(
        []
        {
            EXPECT_FLOAT_EQ(Editor()->m_editorCamera.centreX, 360.0f);
            EXPECT_FLOAT_EQ(Editor()->m_editorCamera.centreY, 260.0f);
        });
    // The wheel zooms in down to a view 10 wide and out up to 640 x 2^16.
    for (int i = 0; i < 7; ++i)
    {
        m_run.Wheel(1);
    }
    m_run.Then(
        []
        {
            EXPECT_FLOAT_EQ(Editor()->m_editorCamera.viewWidth, 10.0f);
            EXPECT_FLOAT_EQ(Editor()->m_editorCamera.viewHeight, 7.5f);
            EXPECT_FLOAT_EQ(Editor()->m_editorCamera.centreX, 360.0f);
        });
    for (int i = 0; i < 24; ++i)
    {
        m_run.Wheel(-1);
    }
    m_run.Then([] { EXPECT_FLOAT_EQ(Editor()->m_editorCamera.viewWidth, kMaxEditorViewWidth); });
    for (int i = 0; i < 16; ++i)
    {
        m_run.Wheel(1);
    }
    // The right button pans by a tenth of the cursor's distance from where it went down, every step.
    m_run.Then([] { EXPECT_FLOAT_EQ(Editor()->m_editorCamera.viewWidth, 640.0f); })
        .MoveTo(300.0f, 200.0f)
        .Press(SDL_BUTTON_RIGHT)
        .Then([] { Editor()->m_editorCamera.centreX = 0.0f; })
        .MoveTo(350.0f, 200.0f)
        .Then([] { EXPECT_GT(Editor()->m_editorCamera.centreX, 4.0f); })
        .Release(SDL_BUTTON_RIGHT)
        .Then(
            []
            {
                const float x = Editor()->m_editorCamera.centreX;
                EXPECT_NEAR(std::fmod(x, 5.0f), 0.0f, 1e-3f) << "whole steps of 50 x 0.1: " << x;
                Editor()->m_editorCamera.centreX = 320.0f;
                Editor()->m_editorCamera.centreY = 240.0f;
            });

    // Ctrl+S on a map never saved asks for a new name in the Save dialog. An existing file other than
    // the map's own is replaced only after a Yes; a name without an extension gets ".gmf". Again,
    // Ctrl+S writes the same file without a dialog or a backup.
    auto full = [](const char* path) { return (std::filesystem::current_path() / path).wstring(); };
    size_t boxesBefore = 0;
    m_run.Then(
        [this]
        {
            testing_support::WriteFileText("maps/existing.gmf", "old");
            m_script.files.push_back(L"maps/existing");
            m_script.boxAnswers.push_back(plat::MessageAnswer::No);
        });
    CtrlKey(SDL_SCANCODE_S)
        .Then(
            [this]
            {
                ASSERT_EQ(m_script.fileDialogsShown.size(), 5u);
                EXPECT_EQ(m_script.fileDialogsShown.back().kind, plat::FileDialogKind::Save);
                EXPECT_EQ(m_script.fileDialogsShown.back().filters[0].description, L"Game map file");
                ASSERT_FALSE(m_script.boxesShown.empty());
                EXPECT_EQ(m_script.boxesShown.back().caption, L"Confirm Save As");
                EXPECT_EQ(m_script.boxesShown.back().buttons, plat::MessageButtons::YesNo);
                EXPECT_NE(m_script.boxesShown.back().text.find(L"maps/existing.gmf"), std::wstring::npos);
                EXPECT_EQ(testing_support::ReadFileText("maps/existing.gmf"), "old") << "No keeps the file";
                EXPECT_TRUE(Editor()->m_currentPath.empty());
                m_script.files.push_back(L"maps/existing");
                m_script.boxAnswers.push_back(plat::MessageAnswer::Yes);
            });
    CtrlKey(SDL_SCANCODE_S)
        .Then(
            [this, full]
            {
                EXPECT_EQ(m_script.fileDialogsShown.size(), 6u);
                EXPECT_TRUE(testing_support::ReadFileText("maps/existing.gmf").starts_with("GMEF"));
                EXPECT_EQ(Editor()->m_currentPath, full("maps/existing.gmf"));
                std::filesystem::remove("maps/existing.gmf");
            });
    CtrlKey(SDL_SCANCODE_S)
        .Then(
            [this]
            {
                EXPECT_EQ(m_script.fileDialogsShown.size(), 6u);
                EXPECT_TRUE(std::filesystem::is_regular_file("maps/existing.gmf"));
                EXPECT_EQ(CountFiles("maps", "existing", ".bku"), 0);
                m_script.files.push_back(L"maps/newroom");
            });
    // "Save LEV File" takes a new name too; saving again over the map's own file asks nothing.
    ChooseOption(L"Save LEV File")
        .Then(
            [this, full, &boxesBefore]
            {
                EXPECT_TRUE(testing_support::ReadFileText("maps/newroom.gmf").starts_with("GMEF"));
                EXPECT_FALSE(std::filesystem::exists("maps/newroom"));
                EXPECT_EQ(Editor()->m_currentPath, full("maps/newroom.gmf"));
                m_script.files.push_back(L"maps/newroom.gmf");
                boxesBefore = m_script.boxesShown.size();
            });
    ChooseOption(L"Save LEV File")
        .Then(
            [this, &boxesBefore]
            {
                EXPECT_EQ(m_script.boxesShown.size(), boxesBefore) << "no question for the map's own file";
                m_script.files.push_back(L"no/such/folder/room.gmf");
            });
    // A save that fails says so and keeps the path.
    ChooseOption(L"Save LEV File")
        .Then(
            [this, full]
            {
                ASSERT_FALSE(m_script.boxesShown.empty());
                EXPECT_EQ(m_script.boxesShown.back().caption, L"Save level");
                EXPECT_EQ(m_script.boxesShown.back().icon, plat::MessageIcon::Error);
                EXPECT_EQ(Editor()->m_currentPath, full("maps/newroom.gmf"));
            });
    m_run.Run();
    std::filesystem::remove(outside);
}

TEST_F(EditorRunTest, AnUndoWhileToolWindowsAreOpenLeavesNothingPointingIntoTheOldMap)
{
    OpenEditor().Then([this] { m_script.files.push_back(L"textures/level/brick.mat"); });
    ChooseMode(kModeBlockAdd);
    MoveToWorld(100.0f, 100.0f).Press(SDL_BUTTON_LEFT);
    MoveToWorld(200.0f, 200.0f).Release(SDL_BUTTON_LEFT);
    ChooseMode(kModeEntityAdd).Then([this] { m_script.popupChoices.push_back(L"enemy"); });
    MoveToWorld(300.0f, 300.0f).Click();
    ChooseMode(kModeSelect)
        .Then(
            []
            {
                CGameEditor* editor = Editor();
                ASSERT_EQ(editor->m_entities.size(), 1u);
                editor->m_selectedEntity = editor->m_entities[0].get();
                editor->m_hoveredEntity = editor->m_selectedEntity;
                editor->m_propertyEntity = editor->m_selectedEntity;
                editor->m_selectedBlocks = {editor->m_blocks[0].get()};
                for (CGuiWidget* window : {editor->m_entityWindow, editor->m_blockFlagsWindow, editor->m_entityBlocksWindow})
                {
                    window->m_visible = true;
                }
            });
    CtrlKey(SDL_SCANCODE_Z)
        .Then(
            []
            {
                CGameEditor* editor = Editor();
                EXPECT_TRUE(editor->m_entities.empty());
                EXPECT_EQ(editor->m_selectedEntity, nullptr);
                EXPECT_EQ(editor->m_hoveredEntity, nullptr);
                EXPECT_EQ(editor->m_propertyEntity, nullptr);
                EXPECT_TRUE(editor->m_selectedBlocks.empty());
                for (CGuiWidget* window : {editor->m_entityWindow, editor->m_blockFlagsWindow, editor->m_entityBlocksWindow})
                {
                    EXPECT_FALSE(window->m_visible);
                }
            });
    // Redo brings the entity back; the windows stay closed.
    CtrlKey(SDL_SCANCODE_X).Then([] { EXPECT_EQ(Editor()->m_entities.size(), 1u); EXPECT_FALSE(Editor()->m_entityWindow->m_visible); });
    m_run.Run();
}


namespace
{
// The map text of the editor's document.
std::string DocumentText()
{
    CGameEditor* editor = Editor();
    return WriteMapSource(editor->m_variables, editor->m_blocks, editor->m_entities);
}
} // namespace

// Saves the map, walks Ctrl+Z back `undos` times, through every recorded step (each must show the document recorded
// for it), then opens the saved map again, which must read back to the saved text.
void SaveUndoAllAndReopen(menu_test::CMenuRun& run, editor_run::SDialogScript& script,
                          const std::map<int32_t, std::string>& byStep, int undos, const std::wstring& file,
                          std::string& saved, int& compared)
{
    run.Then([&script, file] { script.files.push_back(file); });
    run.Then([&script] { script.popupChoices.push_back(L"Save LEV File"); })
        .ClickOn([] { return Editor()->m_optionsButton; })
        .Then(
            [&saved, file]
            {
                saved = DocumentText();
                EXPECT_EQ(testing_support::ReadFileText(std::filesystem::path(file)), saved);
            });
    for (int i = 0; i < undos; ++i)
    {
        run.KeyDown(SDL_SCANCODE_LCTRL).Key(SDL_SCANCODE_Z).KeyUp(SDL_SCANCODE_LCTRL).Then(
            [&byStep, &compared]
            {
                const auto found = byStep.find(Editor()->m_undoIndex);
                if (found != byStep.end())
                {
                    EXPECT_EQ(DocumentText(), found->second) << "step " << Editor()->m_undoIndex;
                    ++compared;
                }
            });
    }
    run.Then([] { EXPECT_EQ(Editor()->m_undoIndex, 0); })
        .Then(
            [&script, file]
            {
                script.boxAnswers.push_back(plat::MessageAnswer::No);
                script.files.push_back(file);
                script.popupChoices.push_back(L"Open LEV File");
            })
        .ClickOn([] { return Editor()->m_optionsButton; })
        .Then([&saved] { EXPECT_EQ(DocumentText(), saved) << "the saved map reads back the same"; });
}

// Select and the tool windows as a level maker uses them, with the undo ring walked back through every
// recorded step and the saved map read again.
TEST_F(EditorRunTest, ALevelMakerSelectsMovesTurnsScalesAndEditsThroughTheWindows)
{
    std::map<int32_t, std::string> byStep; // the document at each undo step
    auto record = [&byStep] { byStep[Editor()->m_undoIndex] = DocumentText(); };
    auto ctrlClickAt = [this](float x, float y)
    {
        MoveToWorld(x, y);
        m_run.KeyDown(SDL_SCANCODE_LCTRL).Click().KeyUp(SDL_SCANCODE_LCTRL);
    };

    OpenEditor().Then([this] { m_script.files.push_back(L"textures/level/brick.mat"); });
    m_run.ClickOn([] { return Editor()->m_textureButton; }).Then(record);
    // Two blocks and an enemy.
    ChooseMode(kModeBlockAdd);
    MoveToWorld(100, 100).Press(SDL_BUTTON_RIGHT);
    MoveToWorld(200, 200).Release(SDL_BUTTON_RIGHT).Then(record);
    MoveToWorld(260, 100).Press(SDL_BUTTON_RIGHT);
    MoveToWorld(360, 160).Release(SDL_BUTTON_RIGHT).Then(record);
    ChooseMode(kModeEntityAdd).Then([this] { m_script.popupChoices.push_back(L"enemy"); });
    MoveToWorld(440, 320).Click().Then(record);

    // Select: a click, then a Ctrl-click adds the second block.
    ChooseMode(kModeSelect);
    MoveToWorld(150, 150).Click();
    ctrlClickAt(300, 130);
    Shot("s01_selected")
        .Then(
            []
            {
                ASSERT_EQ(Editor()->m_selectedBlocks.size(), 2u);
                // The corner handles of the bounds (100, 100) to (360, 200), over the grey.
                EXPECT_TRUE(Near(Pixel(97, 97), editor_run::Over(kGrey, 0xA385C30Cu), 4)) << std::hex << Pixel(97, 97);
                EXPECT_TRUE(Near(Pixel(363, 203), editor_run::Over(kGrey, 0xA385C30Cu), 4));
                // The hovered block shows blue over its red.
                EXPECT_GT(MeanPixel(320, 140, 3) & 0xFF, (MeanPixel(150, 150, 3) & 0xFF) + 0x20);
            });
    // The middle button moves both by the hand's motion.
    MoveToWorld(150, 150).Press(SDL_BUTTON_MIDDLE);
    MoveToWorld(170, 170).Release(SDL_BUTTON_MIDDLE);
    m_run.Then(
        [&]
        {
            EXPECT_EQ(Editor()->m_blocks[0]->vertices[0], (CVec2{120, 120}));
            EXPECT_EQ(Editor()->m_blocks[1]->vertices[0], (CVec2{280, 120}));
            record();
        });
    // The first block alone, turned a quarter by its corner handle.
    MoveToWorld(170, 170).Click();
    MoveToWorld(220, 220).Press(SDL_BUTTON_MIDDLE);
    MoveToWorld(120, 220).Release(SDL_BUTTON_MIDDLE);
    Shot("s02_turned").Then(
        [&]
        {
            const SEditorBlock& a = *Editor()->m_blocks[0];
            EXPECT_NEAR(a.vertices[0].x, 220.0f, 0.01f);
            EXPECT_NEAR(a.vertices[0].y, 120.0f, 0.01f);
            record();
        });
    // The second block's right edge dragged out.
    MoveToWorld(320, 150).Click();
    MoveToWorld(380, 150).Press(SDL_BUTTON_MIDDLE);
    MoveToWorld(420, 150).Release(SDL_BUTTON_MIDDLE);
    m_run.Then(
        [&]
        {
            EXPECT_NEAR(Editor()->m_blocks[1]->GetBounds().x2, 420.0f, 0.01f);
            EXPECT_NEAR(Editor()->m_blocks[1]->GetBounds().x1, 280.0f, 0.01f);
            record();
        });

    // F5 on the enemy, its name typed, F6.
    MoveToWorld(440, 320).Click().Key(SDL_SCANCODE_F5);
    Shot("s03_properties")
        .Then([] { ASSERT_TRUE(Editor()->m_entityWindow->m_visible); })
        .ClickOn([] { return Editor()->m_propertyValues[1]; })
        .Type("guard1")
        .Key(SDL_SCANCODE_F6)
        .Then(
            [&]
            {
                EXPECT_FALSE(Editor()->m_entityWindow->m_visible);
                EXPECT_EQ(Editor()->m_entities[0]->params["name"], "guard1");
                record();
            });

    // F7 on both blocks, "[MAT]Metal", F8.
    MoveToWorld(150, 160).Click();
    ctrlClickAt(330, 150);
    m_run.Key(SDL_SCANCODE_F7);
    Shot("s04_flags").ClickOn([] { return Editor()->m_flagValues[6]; }).Key(SDL_SCANCODE_F8).Then(
        [&]
        {
            EXPECT_EQ(Editor()->m_blocks[0]->flags, 0x20000u);
            EXPECT_EQ(Editor()->m_blocks[1]->flags, 0x20000u);
            record();
        });

    // F3 on the enemy, the second block added, F4.
    MoveToWorld(440, 320).Click().Key(SDL_SCANCODE_F3);
    MoveToWorld(330, 150).Click();
    m_run.Then([] { EXPECT_EQ(Editor()->m_blockIndexBox->m_caption, L"1"); })
        .ClickOn([] { return Editor()->m_entityBlocksAddButton; });
    Shot("s05_entity_blocks").Key(SDL_SCANCODE_F4).Then(
        [&]
        {
            ASSERT_EQ(Editor()->m_entities[0]->attachedBlocks.size(), 1u);
            EXPECT_EQ(Editor()->m_entities[0]->attachedBlocks[0], Editor()->m_blocks[1].get());
            record();
        });

    std::string saved;
    int compared = 0;
    SaveUndoAllAndReopen(m_run, m_script, byStep, 12, L"maps/select.gmf", saved, compared);
    m_run.Then(
        []
        {
            CGameEditor* editor = Editor();
            ASSERT_EQ(editor->m_blocks.size(), 2u);
            EXPECT_EQ(editor->m_entities[0]->params["name"], "guard1");
            ASSERT_EQ(editor->m_entities[0]->attachedBlocks.size(), 1u);
            EXPECT_EQ(editor->m_entities[0]->attachedBlocks[0], editor->m_blocks[1].get());
            EXPECT_EQ(editor->m_blocks[0]->flags, 0x20000u);
        });
    m_run.Run();
    EXPECT_GE(byStep.size(), 9u);
    EXPECT_GE(compared, static_cast<int>(byStep.size()) - 1) << "every recorded step below the last was shown";
}

// VtxEdit and TxcEdit as a level maker uses them, undone step by step, saved and read again.
TEST_F(EditorRunTest, ALevelMakerReshapesABlockAndItsTextureAndUndoesIt)
{
    std::map<int32_t, std::string> byStep; // the document at each undo step
    auto record = [&byStep] { byStep[Editor()->m_undoIndex] = DocumentText(); };
    auto ctrlClickAt = [this](float x, float y)
    {
        MoveToWorld(x, y);
        m_run.KeyDown(SDL_SCANCODE_LCTRL).Click().KeyUp(SDL_SCANCODE_LCTRL);
    };
    OpenEditor().Then([this] { m_script.files.push_back(L"textures/level/brick.mat"); });
    m_run.ClickOn([] { return Editor()->m_textureButton; }).Then(record);
    ChooseMode(kModeBlockAdd);
    MoveToWorld(100, 100).Press(SDL_BUTTON_RIGHT);
    MoveToWorld(200, 200).Release(SDL_BUTTON_RIGHT).Then(record);
    MoveToWorld(280, 120).Press(SDL_BUTTON_RIGHT);
    MoveToWorld(420, 180).Release(SDL_BUTTON_RIGHT).Then(record);
    ChooseMode(kModeSelect);
    MoveToWorld(330, 150).Click();
    // VtxEdit on the second block: a vertex inserted on its right edge, then dragged out.
    ChooseMode(kModeVtxEdit);
    MoveToWorld(420, 120).Click();
    ctrlClickAt(420, 180);
    m_run.Key(SDL_SCANCODE_RETURN).Then(
        [&]
        {
            const SEditorBlock& b = *Editor()->m_blocks[1];
            ASSERT_EQ(b.vertexCount, 5u);
            EXPECT_NEAR(b.vertices[2].x, 426.0f, 0.01f);
            EXPECT_NEAR(b.vertices[2].y, 150.0f, 0.01f);
            record();
        });
    MoveToWorld(426, 150).Click();
    MoveToWorld(426, 150).Press(SDL_BUTTON_MIDDLE);
    MoveToWorld(440, 150).Release(SDL_BUTTON_MIDDLE);
    Shot("s06_vertex").Then(
        [&]
        {
            EXPECT_NEAR(Editor()->m_blocks[1]->vertices[2].x, 440.0f, 0.01f);
            record();
        });

    // TxcEdit: "pos X" typed, "Apply", then J.
    ChooseMode(kModeTxcEdit)
        .ClickOn([] { return Editor()->m_texCoordBoxes[0]; })
        .Key(SDL_SCANCODE_BACKSPACE)
        .Type("0.5")
        .ClickOn([] { return Editor()->m_applyButton; })
        .Then(
            [&]
            {
                EXPECT_EQ(Editor()->m_blocks[1]->texPosX, 0.5f);
                EXPECT_EQ(Editor()->m_blocks[1]->texScaleX, 1.0f);
                record();
            })
        .Key(SDL_SCANCODE_J);
    MoveToWorld(480, 400);
    Shot("s07_texcoord").Then([] { EXPECT_NE(Editor()->m_blocks[1]->texPosX, 0.5f) << "aligned"; });

    std::string saved;
    int compared = 0;
    SaveUndoAllAndReopen(m_run, m_script, byStep, 8, L"maps/shape.gmf", saved, compared);
    m_run.Then(
        []
        {
            ASSERT_EQ(Editor()->m_blocks.size(), 2u);
            EXPECT_EQ(Editor()->m_blocks[1]->vertexCount, 5u);
        });
    m_run.Run();
    EXPECT_GE(byStep.size(), 5u);
    EXPECT_GE(compared, static_cast<int>(byStep.size()) - 1) << "every recorded step below the last was shown";
}

// The Options menu opens at its button and reaches over the map. A click on one of its items, in the
// real menu and at a person's pace, is no drag of BlockAdd or EntityAdd: nothing is added, and while
// the item is held no drag rectangle shows behind the menu from the corners of the last one. The
// menu's frames count as the game's steps (1/30 s): the hand waits 0.2 s after the menu shows and
// after the cursor arrives, and holds the button 0.1 s.
TEST_F(EditorRunTest, AClickOnAnOptionsMenuItemOverTheMapAddsNothing)
{
    // The menu is 304 pixels wide, held on the screen at x = 336; "Save LEV File" is its second row,
    // y 42 to 62, over the work area.
    constexpr int kItemX = 400;
    constexpr int kItemY = 52;

    struct SHands
    {
        int frame = 0;
        std::vector<uint32_t> before;
        std::vector<uint32_t> held;
    };

    struct Case
    {
        int mode;
        int probeX, probeY; ///< between the last drags' corners and the item, clear of the menu and the items
    };

    const Case cases[] = {{kModeBlockAdd, 320, 200}, {kModeEntityAdd, 305, 305}};
    SHands hands;
    const auto readFrame = [](std::vector<uint32_t>& pixels)
    {
        g_Renderer->FlushStates();
        g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
    };
    SetGuiDialogFrameHook(
        [&]
        {
            // Frame 7 moves the cursor, which arrives at frame 9; the button goes down at frame 15 and
            // up at frame 18, read by the frames after.
            ++hands.frame;
            if (hands.frame == 7)
            {
                m_run.PushMotionNow(kItemX - static_cast<int>(m_run.ScriptCursorX()),
                                    kItemY - static_cast<int>(m_run.ScriptCursorY()));
            }
            else if (hands.frame == 15)
            {
                readFrame(hands.before);
                m_run.PushButtonNow(SDL_BUTTON_LEFT, true);
            }
            else if (hands.frame == 18)
            {
                readFrame(hands.held);
                m_run.PushButtonNow(SDL_BUTTON_LEFT, false);
            }
        });

    OpenEditor().Then([this] { m_script.files.push_back(L"textures/level/brick.mat"); });
    ChooseMode(kModeBlockAdd).Wait(6);
    MoveToWorld(100.0f, 100.0f).Wait(6).Press(SDL_BUTTON_LEFT).Wait(3);
    MoveToWorld(200.0f, 200.0f).Wait(3).Release(SDL_BUTTON_LEFT).Wait(6);
    ChooseMode(kModeEntityAdd).Wait(6).Then([this] { m_script.popupChoices.push_back(L"enemy"); });
    MoveToWorld(300.0f, 300.0f).Wait(6).Press(SDL_BUTTON_LEFT).Wait(3);
    MoveToWorld(350.0f, 350.0f).Wait(3).Release(SDL_BUTTON_LEFT).Wait(6);
    m_run.Then(
        []
        {
            ASSERT_EQ(Editor()->m_blocks.size(), 1u);
            ASSERT_EQ(Editor()->m_entities.size(), 1u);
        });
    for (const Case& c : cases)
    {
        ChooseMode(c.mode).Wait(6);
        // The menu of the engine, clicked by hand; its item asks for a file name, cancelled.
        m_run.Then(
            [this, &hands]
            {
                plat::SetPopupMenuHandler({});
                hands = {};
                m_script.files.push_back(L"");
            });
        m_run.ClickOn([] { return Editor()->m_optionsButton; }).Wait(6);
        m_run.Then(
            [this, &hands, c]
            {
                SCOPED_TRACE(c.mode == kModeBlockAdd ? "BlockAdd" : "EntityAdd");
                EXPECT_EQ(hands.frame, 18) << "the menu closed at the release on its item";
                ASSERT_EQ(m_script.fileDialogsShown.size(), static_cast<size_t>(c.mode == kModeBlockAdd ? 2 : 3));
                EXPECT_EQ(m_script.fileDialogsShown.back().kind, plat::FileDialogKind::Save);
                EXPECT_EQ(Editor()->m_blocks.size(), 1u);
                EXPECT_EQ(Editor()->m_entities.size(), 1u);
                ASSERT_EQ(hands.before.size(), 640u * 480u);
                ASSERT_EQ(hands.held.size(), 640u * 480u);
                const size_t probe = static_cast<size_t>(c.probeY) * 640 + static_cast<size_t>(c.probeX);
                EXPECT_TRUE(IsGrey(hands.before[probe])) << std::hex << hands.before[probe];
                EXPECT_TRUE(IsGrey(hands.held[probe]))
                    << "behind the menu while its item is held: " << std::hex << hands.held[probe];
            });
    }
    // Back in the map, the next drag adds as ever.
    ChooseMode(kModeBlockAdd).Wait(6);
    MoveToWorld(100.0f, 300.0f).Wait(6).Press(SDL_BUTTON_LEFT).Wait(3);
    MoveToWorld(200.0f, 400.0f).Wait(3).Release(SDL_BUTTON_LEFT).Wait(6);
    m_run.Then([] { EXPECT_EQ(Editor()->m_blocks.size(), 2u); });
    m_run.Run();
    SetGuiDialogFrameHook({});
}
