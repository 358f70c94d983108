// The compile in the running program: the progress panel over the last frame (read back from real
// GL), the file written, and a failure shown.
#include "core/app/GameApp.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiDialogs.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Renderer.h"
#include "level/map/CompiledMap.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kBackdrop = 0xFF203060u;
constexpr uint32_t kPanelFill = 0xFFD8DEE6u;
constexpr uint32_t kBarBack = 0xFF404850u;
constexpr uint32_t kBarFill = 0xFF30A040u;

// Steps of 1/30 s with no input; the window closes when they run out.
class CSteppedFrames : public CFrameClock, public CWindowEventSource
{
public:
    double GetTimeSeconds() override { return m_now; }

    void Sleep(double seconds) override { m_now += seconds; }

    void PumpMessages() override
    {
        m_now += 1.0 / 30.0;
        m_log.clear();
        if (++m_pumps > 4)
        {
            WindowMessageRecord close;
            close.message = kMsgClose;
            m_log.push_back(close);
        }
    }

    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

private:
    double m_now = 0.0;
    int m_pumps = 0;
    std::vector<WindowMessageRecord> m_log;
};

// What the stand-in for the editor does in its first step.
std::function<void()> g_firstStep;

// Stands in for the editor entity: draws a backdrop and runs the test's step once.
class CCompileProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Update() override
    {
        if (g_firstStep)
        {
            auto step = std::move(g_firstStep);
            g_firstStep = nullptr;
            step();
        }
    }

    void Draw() override { DrawFilledBox({320.0f, 240.0f}, {320.0f, 240.0f}, kBackdrop); }
};

REGISTER_ENTITY_TYPE(CCompileProbe, "test_compile_probe")

// Runs the program with the probe as its first entity in a copy of the fixture's game folder.
void RunProgram(const std::function<void()>& firstStep)
{
    g_firstStep = firstStep;
    CSteppedFrames frames;
    SGameAppSetup setup;
    setup.clock = &frames;
    setup.events = &frames;
    setup.firstEntity = "test_compile_probe";
    CGameApp app(nullptr, setup);
    app.Run();
}

// The fixture map in a document, as the editor opens it (the scratch folder is the game folder).
void OpenFixtureMap(CEditorDocument& document)
{
    ASSERT_TRUE(document.LoadDeclarations(document.m_declarations));
    ASSERT_TRUE(document.LoadLightData());
    ASSERT_TRUE(document.LoadMap(L"small.gmf"));
}

// The whole back buffer, rows from the top.
std::vector<uint32_t> ReadFrame()
{
    std::vector<uint32_t> pixels;
    g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
    return pixels;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 3)
        {
            return false;
        }
    }
    return true;
}

size_t CountColour(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    return static_cast<size_t>(
        std::count_if(pixels.begin(), pixels.end(), [colour](uint32_t p) { return Near(p, colour); }));
}

class CompilePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::copy(compiler_test::CompilerFixtures(), m_dir.Path(), fs::copy_options::recursive);
        std::error_code error;
        fs::copy(testing_support::DataDir() / "engine", m_dir.Path() / "engine", fs::copy_options::recursive, error);
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
        SetGuiDialogFrameHook([this] { m_frames.push_back(ReadFrame()); });
    }

    void TearDown() override
    {
        SetGuiDialogFrameHook({});
        plat::SetMessageBoxHook({});
    }

    testing_support::ScopedTempDir m_dir;
    std::vector<plat::MessageBoxRequest> m_boxes;
    std::vector<std::vector<uint32_t>> m_frames;
};
} // namespace

TEST_F(CompilePanel, CompileMapShowsThePanelOverTheLastFrameAndWrites)
{
    bool written = false;
    RunProgram(
        [&]
        {
            CEditorDocument document;
            OpenFixtureMap(document);
            written = document.CompileMap(L"out.gcm", false, true);
        });
    EXPECT_TRUE(written);
    EXPECT_TRUE(m_boxes.empty());
    SMapData map;
    EXPECT_TRUE(ReadCompiledMap(L"out.gcm", map));
    map.Free();
    // The panel showed at once: the backdrop around it, its body and the empty bar.
    ASSERT_FALSE(m_frames.empty());
    const std::vector<uint32_t>& first = m_frames.front();
    EXPECT_TRUE(Near(first[10 * 640 + 10], kBackdrop)) << std::hex << first[10 * 640 + 10];
    EXPECT_GT(CountColour(first, kPanelFill), 10000u);
    EXPECT_GT(CountColour(first, kBarBack), 4000u);
}

TEST_F(CompilePanel, TheBarShowsTheShareDone)
{
    RunProgram(
        [&]
        {
            SProgressPanelView view;
            view.title = L"Compiling";
            view.stage = L"Baking the lightmap";
            int polls = 0;
            g_Gui->RunProgressPanel(view,
                                    [&](SProgressPanelView& shown)
                                    {
                                        shown.fraction = 0.5f;
                                        return ++polls == 3;
                                    });
        });
    ASSERT_EQ(m_frames.size(), 3u);
    // First empty, then half full: as many fill texels as background ones, within the rounding.
    EXPECT_EQ(CountColour(m_frames[0], kBarFill), 0u);
    const size_t fill = CountColour(m_frames[1], kBarFill);
    const size_t back = CountColour(m_frames[1], kBarBack);
    EXPECT_GT(fill, 2000u);
    EXPECT_NEAR(static_cast<double>(fill), static_cast<double>(back), 0.1 * static_cast<double>(fill));
}

TEST_F(CompilePanel, AFailedWriteIsShown)
{
    bool written = true;
    RunProgram(
        [&]
        {
            CEditorDocument document;
            OpenFixtureMap(document);
            written = document.CompileMap(L"no/such/folder/out.gcm", false, true);
        });
    EXPECT_FALSE(written);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"The compiled map could not be written to no/such/folder/out.gcm");
    EXPECT_FALSE(m_frames.empty());
}
