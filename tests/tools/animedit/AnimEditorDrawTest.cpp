// The animation editor's frame read back from a real GL back buffer of 640 x 480: the grey
// background, the standing box and the ground line magnified five times, the preview figure over
// them, and the status lines.
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "platform/Dialogs.h"
#include "tests/characters/anim/AnimTestSupport.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/animedit/AnimEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace
{
constexpr uint32_t kGrey = 0x888888u;
constexpr uint32_t kYellow = 0xFFFF00u;
constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kOrange = 0xFF7F00u;
constexpr uint32_t kBlue = 0x3F7FBFu;

bool Near(uint32_t pixel, uint32_t rgb, int tolerance = 2)
{
    return render_test::Near(pixel | 0xFF000000u, rgb | 0xFF000000u, tolerance);
}

class AnimEditorDrawTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        for (const char* folder : {"engine", "player"})
        {
            std::filesystem::copy(testing_support::DataDir() / folder, folder,
                                  std::filesystem::copy_options::recursive);
        }
        std::filesystem::create_directories("anim");
        std::filesystem::copy_file(testing_support::DataDir() / "anim/stand.anm", "anim/stand.anm");
        CreateRenderer(640, 480);
        m_physics = std::make_unique<anim_test::CScopedPhysics>();
        g_EntityManager = &m_manager;
        plat::SetFileDialogHandler([this](const plat::FileDialogRequest&) -> std::optional<std::wstring>
                                   { return (m_dir->Path() / "anim/stand.anm").wstring(); });
    }

    void TearDown() override
    {
        m_manager.Clear();
        g_EntityManager = nullptr;
        plat::SetFileDialogHandler({});
        m_physics.reset();
        RenderFixture::TearDown();
        m_dir.reset();
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::unique_ptr<anim_test::CScopedPhysics> m_physics;
    CEntityManager m_manager;
};

TEST_F(AnimEditorDrawTest, FrameShowsTheMagnifiedPreviewOverItsBoxAndGround)
{
    auto* editor = static_cast<CAnimEditor*>(m_manager.Create("anim_editor", nullptr));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->m_animation, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        m_manager.Update();
    }
    g_InterpolationFactor = 1.0f;
    // The camera the frame starts with, as the main loop sets it.
    R().SetCamera(SCamera());
    R().Clear(0xFF000000u);
    editor->Draw();
    R().SetCamera(SCamera());
    editor->DrawOverlay();
    std::vector<uint32_t> frame;
    R().FlushStates();
    R().GetDevice().ReadPixels(0, 0, 640, 480, frame);
    ASSERT_EQ(frame.size(), 640u * 480u);
    auto at = [&frame](int x, int y) { return frame[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };

    // The world from (256, 192) to (384, 288) fills the screen: the box (304, 208)-(336, 272) lies at
    // (240, 80)-(400, 400), the ground at y 272 on row 400.
    size_t yellowInBox = 0;
    size_t figureInBox = 0;
    size_t figureOutside = 0;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const uint32_t p = at(x, y);
            const bool inBox = x >= 240 && x < 400 && y >= 80 && y < 400;
            const bool text = x < 300 && y >= 308 && y < 352;
            if (text || (y >= 398 && y <= 401))
            {
                continue;
            }
            if (Near(p, kYellow))
            {
                EXPECT_TRUE(inBox) << x << ", " << y;
                ++yellowInBox;
            }
            else if (!Near(p, kGrey))
            {
                ++(inBox ? figureInBox : figureOutside);
            }
        }
    }
    const size_t boxArea = 160u * 320u;
    EXPECT_GT(yellowInBox, boxArea / 3);
    // The figure stands over the box, about as large as it.
    EXPECT_GT(figureInBox, boxArea / 5);
    EXPECT_LT(figureOutside, figureInBox / 4);
    for (const auto& [x, y] :
         {std::pair{10, 10}, {630, 10}, {630, 470}, {10, 470}, {238, 200}, {402, 200}, {250, 78}, {390, 78}})
    {
        EXPECT_TRUE(Near(at(x, y), kGrey)) << x << ", " << y << std::hex << " " << at(x, y);
    }
    for (const auto& [x, y] : {std::pair{241, 120}, {398, 120}, {250, 81}, {390, 81}})
    {
        EXPECT_TRUE(Near(at(x, y), kYellow)) << x << ", " << y << std::hex << " " << at(x, y);
    }
    // The ground line crosses the whole screen on row 400 (399 or 400 as the line rasterises).
    for (const int x : {5, 100, 500, 635})
    {
        EXPECT_TRUE(Near(at(x, 399), kRed) || Near(at(x, 400), kRed)) << x;
        EXPECT_TRUE(Near(at(x, 396), kGrey)) << x;
        EXPECT_TRUE(Near(at(x, 403), kGrey)) << x;
    }

    // The status line at y 320 in orange, the column name "time" at y 340 in blue.
    size_t orange = 0;
    size_t blue = 0;
    for (int y = 308; y < 352; ++y)
    {
        for (int x = 0; x < 230; ++x)
        {
            const uint32_t p = at(x, y);
            orange += Near(p, kOrange, 24) && y < 330 ? 1 : 0;
            blue += Near(p, kBlue, 24) && y >= 330 ? 1 : 0;
        }
    }
    EXPECT_GT(orange, 100u);
    EXPECT_GT(blue, 20u);
}
} // namespace
