// What a playing cutscene draws, read back from a real GL back buffer: the level's camera on its
// path, the speech above its speaker's head for as long as it lasts, and the two black bars.
#include "characters/anim/CharBody.h"
#include "characters/cutscene/Cutscene.h"
#include "core/app/GameApp.h"
#include "tests/characters/cutscene/CutsceneTestSupport.h"
#include "tests/core/render/RenderTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using cutscene_test::CCutsceneScene;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kBackground = 0xFF404040u;

struct SBounds
{
    int left = kWidth;
    int top = kHeight;
    int right = -1;
    int bottom = -1;
    int count = 0;
};

class CutsceneDrawTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_scene = std::make_unique<CCutsceneScene>();
        // The renderer's default font, the game's own.
        std::filesystem::create_directories("engine");
        for (const char* name : {"engine/e_font.png", "engine/e_font.dat"})
        {
            std::filesystem::copy_file(testing_support::DataDir() / name, name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        CreateRenderer(kWidth, kHeight);
        g_InterpolationFactor = 1.0f;
        g_DeltaTime = 0.25f;
    }

    void TearDown() override
    {
        m_scene.reset();
        RenderFixture::TearDown();
        g_Renderer = nullptr;
    }

    // The cutscene's draw and overlay passes over a grey level.
    std::vector<uint32_t> Frame(CCutscene* cutscene)
    {
        R().Clear(kBackground);
        R().SetCamera(SCamera());
        cutscene->Draw();
        R().GetCamera(m_drawnCamera);
        cutscene->DrawOverlay();
        std::vector<uint32_t> out;
        R().FlushStates();
        R().GetDevice().ReadPixels(0, 0, kWidth, kHeight, out);
        return out;
    }

    // Pixels other than the level's grey between the rows top and bottom (inclusive).
    static SBounds Drawn(const std::vector<uint32_t>& frame, int top, int bottom)
    {
        SBounds b;
        for (int y = top; y <= bottom; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                if (frame[static_cast<size_t>(y * kWidth + x)] != kBackground)
                {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                    ++b.count;
                }
            }
        }
        return b;
    }

    static int CountColour(const std::vector<uint32_t>& frame, uint32_t colour, int tolerance)
    {
        int n = 0;
        for (uint32_t p : frame)
        {
            n += render_test::Near(p, colour, tolerance) ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<CCutsceneScene> m_scene;
    SCamera m_drawnCamera;
};
} // namespace

TEST_F(CutsceneDrawTest, BarsCameraAndSpeechAboveTheSpeakersHead)
{
    CHCsChar* civilian = m_scene->AddCivilian("civ", 200);
    // The camera glides 100 pixels to the right in two seconds; the civilian speaks for one.
    CCutscene* cutscene = m_scene->AddCutscene("4\n-1 cam_move pos_x#300#pos_y#200#size_x#640#size_y#480#\n"
                                               "2 cam_move pos_x#400#pos_y#200#size_x#640#size_y#480#\n"
                                               "0 c_speak name#civ#text#Hello there#time#1#\n");
    cutscene->Start();
    m_scene->Step(); // time 0: the speech begins

    std::vector<uint32_t> frame = Frame(cutscene);
    // The level is drawn through the path's first camera.
    EXPECT_FLOAT_EQ(m_drawnCamera.centreX, 300.0f);
    EXPECT_FLOAT_EQ(m_drawnCamera.centreY, 200.0f);
    // Two opaque black bars of 60 rows over the top and the bottom, the level between them.
    for (int y : {0, 30, 59, 420, 450, 479})
    {
        for (int x = 0; x < kWidth; x += 7)
        {
            ASSERT_EQ(frame[static_cast<size_t>(y * kWidth + x)], 0xFF000000u) << x << "," << y;
        }
    }
    EXPECT_EQ(frame[static_cast<size_t>(60 * kWidth + 5)], kBackground);
    EXPECT_EQ(frame[static_cast<size_t>(419 * kWidth + 5)], kBackground);

    // The speech: its colour, centred over the head and ending just above it.
    const b2Vec2 head = civilian->GetBody()->GetLimb(kLimbHead)->GetPosition();
    const float headX = head.x * 20.0f - 300.0f + 320.0f;
    const float headY = head.y * 20.0f - 200.0f + 240.0f;
    const SBounds speech = Drawn(frame, 60, 419);
    ASSERT_GT(speech.count, 100);
    EXPECT_GT(CountColour(frame, kCutsceneSpeechColour, 6), 20);
    EXPECT_NEAR((speech.left + speech.right) * 0.5f, headX, 6.0f);
    EXPECT_LE(speech.bottom, headY - 8.0f + 1.0f);
    EXPECT_GE(speech.bottom, headY - 8.0f - 16.0f);
    EXPECT_LT(speech.right - speech.left, 200);

    // Halfway along its path the camera is halfway; the speech has run out after its second.
    m_scene->Step(4); // the last update placed the camera at time 1
    frame = Frame(cutscene);
    EXPECT_FLOAT_EQ(m_drawnCamera.centreX, 350.0f);
    EXPECT_EQ(Drawn(frame, 60, 419).count, 0);
    EXPECT_EQ(frame[static_cast<size_t>(10 * kWidth + 320)], 0xFF000000u);

    // Ended: nothing of the cutscene is drawn, the camera is the level's own.
    m_scene->Step(20);
    ASSERT_FALSE(cutscene->IsPlaying());
    frame = Frame(cutscene);
    EXPECT_FLOAT_EQ(m_drawnCamera.centreX, 320.0f);
    EXPECT_EQ(Drawn(frame, 0, kHeight - 1).count, 0);
}
