// The selection overlay and the vertex squares as drawn by real GL and read back, at two zooms.
#include "core/render/Camera.h"
#include "platform/MessageBox.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorRun.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/GameEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
using editor_run::Over;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

class EditorOverlayTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        // The engine font draws the block numbers.
        std::filesystem::copy(testing_support::DataDir() / "engine", "engine", std::filesystem::copy_options::recursive);
        CreateRenderer(640, 480);
        plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
        m_editor = std::make_unique<CGameEditor>();
        m_editor->m_declarations = editor_test::MakeDeclarations();
    }

    void TearDown() override
    {
        m_editor.reset();
        plat::SetMessageBoxHook({});
        RenderFixture::TearDown();
        m_dir.reset();
    }

    // The overlay of the mode over a white page, with the editor camera on (cx, cy), view width w.
    void DrawOverlay(float cx, float cy, float w)
    {
        m_editor->m_editorCamera.centreX = cx;
        m_editor->m_editorCamera.centreY = cy;
        m_editor->m_editorCamera.viewWidth = w;
        m_editor->m_editorCamera.viewHeight = w * 0.75f;
        R().Clear(kWhite);
        R().SetCamera(m_editor->m_editorCamera);
        m_editor->DrawModeOverlay();
        R().SetCamera(SCamera());
    }

    // The screen pixel of a world point under the last camera.
    uint32_t At(float x, float y)
    {
        const SCamera& c = m_editor->m_editorCamera;
        const int sx = static_cast<int>(std::floor((x - c.centreX) * 640.0f / c.viewWidth + 320.0f));
        const int sy = static_cast<int>(std::floor((y - c.centreY) * 480.0f / c.viewHeight + 240.0f));
        return Pixel(sx, sy) | 0xFF000000u;
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::unique_ptr<CGameEditor> m_editor;
};
} // namespace

TEST_F(EditorOverlayTest, FillsBoundsAndHandlesKeepTheirColoursAndScreenSizeAtTwoZooms)
{
    CGameEditor& e = *m_editor;
    e.m_blocks.push_back(editor_test::MakeBlock({{100, 100}, {160, 100}, {160, 160}, {100, 160}}));
    e.m_blocks.push_back(editor_test::MakeBlock({{180, 100}, {240, 100}, {240, 160}, {180, 160}}));
    e.m_blocks.push_back(editor_test::MakeBlock({{100, 200}, {160, 200}, {160, 260}, {100, 260}}));
    e.m_blocks.push_back(editor_test::MakeBlock({{300, 200}, {360, 200}, {360, 260}, {300, 260}}));
    SEditorBlock* selected = e.m_blocks[0].get();
    SEditorBlock* hoveredSelected = e.m_blocks[1].get();
    SEditorBlock* attached = e.m_blocks[2].get();
    SEditorBlock* hovered = e.m_blocks[3].get();
    e.m_entities.push_back(editor_test::MakeEntity(e.m_declarations[0], {420, 120}));
    e.m_entities.push_back(editor_test::MakeEntity(e.m_declarations[0], {480, 120}));
    e.m_selectedEntity = e.m_entities[0].get();
    e.m_selectedEntity->attachedBlocks = {attached};
    e.m_hoveredEntity = e.m_entities[1].get();
    e.m_selectedBlocks = {selected, hoveredSelected};
    e.m_hoveredBlock = hovered;
    e.UpdateSelectionBounds(); // (100, 100) to (240, 160)

    constexpr uint32_t kBoundsFill = 0x7F0024C0u;
    struct Zoom
    {
        float cx, cy, w;
    };
    for (const Zoom& zoom : {Zoom{320, 240, 640}, Zoom{250, 170, 320}})
    {
        SCOPED_TRACE(zoom.w);
        const float s = zoom.w / 640.0f;
        DrawOverlay(zoom.cx, zoom.cy, zoom.w);
        struct Probe
        {
            CVec2 world;
            uint32_t expected;
            const char* what;
        };
        const Probe probes[] = {
            {{130, 130}, Over(Over(kWhite, 0x7FFF0000u), kBoundsFill), "selected, under the bounds"},
            {{330, 230}, Over(kWhite, 0x7F0000FFu), "hovered"},
            {{130, 230}, Over(kWhite, 0x7F00FF00u), "attached to the selected entity"},
            {{420, 120}, Over(kWhite, 0x7FFF0000u), "the selected entity"},
            {{480, 120}, Over(kWhite, 0x7F0000FFu), "the hovered entity"},
            {{170, 130}, Over(kWhite, kBoundsFill), "the bounds between the blocks"},
            {{240 + 3.5f * s, 160 + 3.5f * s}, Over(kWhite, 0xA385C30Cu), "a corner handle"},
            {{100 - 3.5f * s, 100 - 3.5f * s}, Over(kWhite, 0xA385C30Cu), "the opposite corner"},
            {{170, 100 - 1.5f * s}, Over(kWhite, 0x5AC0357Cu), "the top edge's handle"},
            {{240 + 1.5f * s, 130}, Over(kWhite, 0x5AC0357Cu), "the right edge's handle"},
            {{170, 100 - 6.0f * s}, kWhite, "beyond the handles"},
        };
        for (const Probe& p : probes)
        {
            const SCamera& c = m_editor->m_editorCamera;
            if (std::abs(p.world.x - c.centreX) > c.viewWidth * 0.5f - 2.0f ||
                std::abs(p.world.y - c.centreY) > c.viewHeight * 0.5f - 2.0f)
            {
                continue; // out of this view
            }
            const uint32_t seen = At(p.world.x, p.world.y);
            EXPECT_TRUE(render_test::Near(seen, p.expected, 4)) << p.what << ": " << std::hex << seen << " not "
                                                                << p.expected;
        }
    }

    // A hovered block that is selected shows both fills: red, then blue over it.
    e.m_hoveredBlock = hoveredSelected;
    DrawOverlay(320, 240, 640);
    const uint32_t both = Over(Over(Over(kWhite, 0x7FFF0000u), 0x7F0000FFu), kBoundsFill);
    EXPECT_TRUE(render_test::Near(At(230, 110), both, 4)) << std::hex << At(230, 110);
    EXPECT_TRUE(render_test::Near(At(330, 230), kWhite, 0)) << "no longer hovered";
}

TEST_F(EditorOverlayTest, BlockNumbersShowWhileTheTimerRunsAndVerticesAsSquares)
{
    CGameEditor& e = *m_editor;
    e.m_blocks.push_back(editor_test::MakeBlock({{100, 100}, {400, 100}, {400, 300}, {100, 300}}));
    SEditorBlock* block = e.m_blocks[0].get();
    e.m_selectedBlocks = {block};
    e.UpdateSelectionBounds();
    // The number is drawn before the bounds go over it: it shows as pixels that differ from the
    // plain fill around the centroid (250, 200).
    auto region = [this]
    {
        std::vector<uint32_t> pixels;
        for (int y = 190; y <= 210; ++y)
        {
            for (int x = 240; x <= 260; ++x)
            {
                pixels.push_back(Pixel(x, y) | 0xFF000000u);
            }
        }
        return pixels;
    };
    DrawOverlay(320, 240, 640);
    const std::vector<uint32_t> plain = region();
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [&](uint32_t c) { return render_test::Near(c, plain[0], 2); }))
        << "no number while the timer is out";
    e.m_orderDisplayTimer = 3.0f;
    DrawOverlay(320, 240, 640);
    const std::vector<uint32_t> numbered = region();
    const auto changed = std::count_if(numbered.begin(), numbered.end(),
                                       [&](uint32_t c) { return !render_test::Near(c, plain[0], 8); });
    EXPECT_GT(changed, 5) << "the block's number at its centroid";

    // VtxEdit: a blue square of 5 screen pixels either side of each selected vertex and the hovered one.
    e.m_orderDisplayTimer = 0.0f;
    e.SetMode(kModeVtxEdit);
    e.m_selectedVertices = {0};
    e.m_hoveredVertex = 2;
    DrawOverlay(320, 240, 640);
    // Under every corner: the red fill, the bounds and the corner handle; a square adds blue.
    const uint32_t corner = Over(Over(Over(kWhite, 0x7FFF0000u), 0x7F0024C0u), 0xA385C30Cu);
    const uint32_t square = Over(corner, 0x7F0000FFu);
    struct Probe
    {
        CVec2 world;
        uint32_t expected;
        const char* what;
    };
    const Probe probes[] = {
        {{103, 103}, square, "the selected vertex"},
        {{397, 297}, square, "the hovered vertex"},
        {{397, 103}, corner, "a vertex neither selected nor hovered"},
        {{108, 200}, Over(Over(kWhite, 0x7FFF0000u), 0x7F0024C0u), "away from the vertices"},
    };
    for (const Probe& p : probes)
    {
        EXPECT_TRUE(render_test::Near(At(p.world.x, p.world.y), p.expected, 5))
            << p.what << ": " << std::hex << At(p.world.x, p.world.y) << " not " << p.expected;
    }
}

TEST_F(EditorOverlayTest, UndoThatCannotBeWrittenIsToldBelowTheWorkArea)
{
    // Pixels of the strip below the work area that differ from the page: the notice's text.
    auto inkBelowWorkArea = [this]
    {
        R().SetCamera(SCamera());
        R().Clear(0xFF000000u);
        m_editor->DrawOverlay();
        int ink = 0;
        for (int y = 444; y < 478; ++y)
        {
            for (int x = 0; x < 536; ++x)
            {
                ink += (Pixel(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_EQ(inkBelowWorkArea(), 0) << "undo works: nothing to tell";

    // A file where the undo folder should be: no step can be written from the start.
    m_editor.reset();
    std::filesystem::remove_all("editor/undo");
    testing_support::WriteFileText("editor/undo", "not a folder");
    m_editor = std::make_unique<CGameEditor>();
    EXPECT_GT(inkBelowWorkArea(), 50) << "the editor says that undo is off";

    // The folder back: the next step is written and the notice goes; it fails again later: told again.
    std::filesystem::remove("editor/undo");
    m_editor->m_blocks.push_back(editor_test::MakeBlock({{0, 0}, {10, 0}, {10, 10}}));
    m_editor->InitUndoRing();
    EXPECT_EQ(inkBelowWorkArea(), 0);
    std::filesystem::remove_all("editor/undo");
    testing_support::WriteFileText("editor/undo", "not a folder");
    m_editor->m_blocks.push_back(editor_test::MakeBlock({{20, 0}, {30, 0}, {30, 10}}));
    m_editor->PushUndo();
    EXPECT_GT(inkBelowWorkArea(), 50);
}
