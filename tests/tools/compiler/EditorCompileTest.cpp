// "Compile map" in the map editor as a level maker uses it: the map opened, the compile chosen from
// the options menu, the progress panel drawn over the editor (read back from real GL), the compiled
// map written for the game, and a compile that cannot write shown in a message box.
#include "core/gui/GuiDialogs.h"
#include "core/render/Renderer.h"
#include "level/map/CompiledMap.h"
#include "platform/StringUtil.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tests/tools/editor/EditorRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kPanelFill = 0xFFD8DEE6u;
constexpr uint32_t kBarBack = 0xFF404850u;

class EditorCompileRun : public editor_run::EditorRunTest
{
protected:
    void SetUp() override
    {
        EditorRunTest::SetUp();
        fs::copy(compiler_test::CompilerFixtures() / "textures", "textures", fs::copy_options::recursive);
        fs::copy_file(compiler_test::CompilerFixtures() / "small.gmf", "maps/small.gmf");
        SetGuiDialogFrameHook(
            [this]
            {
                std::vector<uint32_t> pixels;
                g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
                m_panelFrames.push_back(std::move(pixels));
            });
    }

    void TearDown() override
    {
        SetGuiDialogFrameHook({});
        EditorRunTest::TearDown();
    }

    std::vector<std::vector<uint32_t>> m_panelFrames;
};

size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    return static_cast<size_t>(
        std::count_if(pixels.begin(), pixels.end(), [colour](uint32_t p) { return editor_run::Near(p, colour, 3); }));
}
} // namespace

TEST_F(EditorCompileRun, CompileMapShowsItsPanelOverTheEditorAndWritesTheMap)
{
    const fs::path folder = fs::current_path();
    OpenEditor().Then([this, folder] { m_script.files.push_back((folder / "maps/small.gmf").wstring()); });
    ChooseOption(L"Open LEV File")
        .Then(
            [this, folder]
            {
                ASSERT_EQ(editor_run::Editor()->m_blocks.size(), 8u);
                m_script.files.push_back((folder / "maps/small.gcm").wstring());
            });
    ChooseOption(L"Compile map")
        .Then(
            [this, folder]
            {
                SMapData map;
                EXPECT_TRUE(ReadCompiledMap(L"maps/small.gcm", map));
                EXPECT_EQ(map.renderBlocks.size(), 2u);
                map.Free();
                // The same bytes as the compile without the editor.
                EXPECT_TRUE(compiler_test::Gunzip("maps/small.gcm") ==
                            compiler_test::Gunzip(compiler_test::CompilerFixtures() / "golden.gcm"));
                ASSERT_FALSE(m_panelFrames.empty());
                const std::vector<uint32_t>& frame = m_panelFrames.front();
                EXPECT_GT(CountNear(frame, kPanelFill), 10000u);
                EXPECT_GT(CountNear(frame, kBarBack), 4000u);
                // Around the panel the editor's last frame: its tool column's black frame line.
                const uint32_t line = frame[200 * 640 + 540] & 0xFFFFFFu;
                const uint32_t beside = frame[200 * 640 + 539] & 0xFFFFFFu;
                EXPECT_TRUE(line == 0 || beside == 0);
                EXPECT_TRUE(m_script.boxesShown.empty()) << "nothing to save before opening, nothing to tell";
                m_script.files.push_back((folder / "no/such/folder/small.gcm").wstring());
            });
    ChooseOption(L"Compile map with LQ lightmap")
        .Then(
            [this]
            {
                ASSERT_EQ(m_script.boxesShown.size(), 1u);
                EXPECT_EQ(m_script.boxesShown.back().caption, L"Compile map");
                EXPECT_NE(m_script.boxesShown.back().text.find(L"The compiled map could not be written to"),
                          std::wstring::npos);
                EXPECT_NE(editor_run::Editor(), nullptr) << "the editor goes on";
            });
    m_run.Run();
}
