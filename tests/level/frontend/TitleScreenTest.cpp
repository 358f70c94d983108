#include "level/frontend/TitleScreen.h"

#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr float kStep = 1.0f / 30.0f;

// The input service with "some key went down" under the test's control.
class CKeyInput : public CInput
{
public:
    CKeyInput() : CInput(0) {}
    bool AnyKeyPressed() const override { return m_pressed; }
    bool m_pressed = false;
};

class TitleScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogOpen();
        g_EntityManager = &m_manager;
        g_Input = &m_input;
        g_DeltaTime = kStep;
        m_title = static_cast<CTitleScreen*>(m_manager.Create("title_scr", nullptr));
        ASSERT_NE(m_title, nullptr);
    }

    void TearDown() override
    {
        m_manager.Clear();
        g_EntityManager = nullptr;
        g_Input = nullptr;
        LogClose();
    }

    // Runs update passes until the title screen is gone; answers the step count, or -1 after 400.
    int StepsUntilGone(int pressAtStep = -1)
    {
        for (int step = 1; step <= 400; ++step)
        {
            m_input.m_pressed = step == pressAtStep;
            m_manager.Update();
            if (!m_manager.FindByType("title_scr"))
            {
                return step;
            }
        }
        return -1;
    }

    testing_support::ScopedTempDir m_dir;
    CEntityManager m_manager;
    CKeyInput m_input;
    CTitleScreen* m_title = nullptr;
};
} // namespace

TEST_F(TitleScreenTest, HandsOverToTheMainMenuAfterFiveSecondsOrAKey)
{
    // 5 s of 1/30 s steps: the timer reaches 0 (within float rounding) at step 150 or 151.
    const int plain = StepsUntilGone();
    EXPECT_GE(plain, 150);
    EXPECT_LE(plain, 151);
    // The main menu is created in that same update.
    EXPECT_NE(m_manager.FindByType("main_menu"), nullptr);
}

TEST_F(TitleScreenTest, KeyAtThreeSecondsCutsToTheFadeOut)
{
    // Timer 3.0 after 60 steps: the key at step 60 sets it to 1.0, so 30 more steps end it.
    const int steps = StepsUntilGone(60);
    EXPECT_GE(steps, 89);
    EXPECT_LE(steps, 91);
}

TEST_F(TitleScreenTest, KeyDuringTheFadeOutChangesNothing)
{
    // At step 135 the timer is 0.5: the key must not lengthen or shorten the image.
    const int steps = StepsUntilGone(135);
    EXPECT_GE(steps, 150);
    EXPECT_LE(steps, 151);
}

TEST(CTitleScreen, OpacityRisesHoldsAndFalls)
{
    struct Case
    {
        float timer;
        int alpha;
    };
    const Case cases[] = {{5.0f, 0}, {4.5f, 127}, {4.0f, 255}, {2.0f, 255}, {1.0f, 255}, {0.5f, 127}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(static_cast<int>(CTitleScreen::OpacityAt(c.timer) * 255.0f), c.alpha) << c.timer;
    }
}

namespace
{
class TitleScreenDrawTest : public render_test::RenderFixture
{
protected:
    void TearDown() override
    {
        m_title.reset();
        RenderFixture::TearDown();
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<CTitleScreen> m_title;
};
} // namespace

TEST_F(TitleScreenDrawTest, SplashFadesAgainstBlack)
{
    std::filesystem::create_directories("gui");
    render_test::WriteImage("gui/splash.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    CreateRenderer(640, 480);
    m_title = std::make_unique<CTitleScreen>();
    struct Case
    {
        float timer;
        uint32_t pixel;
    };
    const Case cases[] = {{4.5f, 0xFF7F7F7F}, {2.0f, 0xFFFFFFFF}, {0.5f, 0xFF7F7F7F}, {4.999f, 0xFF000000}};
    for (const auto& c : cases)
    {
        m_title->m_timer = c.timer;
        m_title->Draw();
        // Colour only: the back buffer's alpha is not part of what is shown.
        EXPECT_TRUE(render_test::Near(Pixel(320, 240) | 0xFF000000, c.pixel, 2)) << c.timer;
        EXPECT_TRUE(render_test::Near(Pixel(1, 478) | 0xFF000000, c.pixel, 2)) << c.timer;
    }
}
