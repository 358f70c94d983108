// Hint labels: their parameters, their pulsing colour, the panels and text read back from the
// screen in the level's camera, and their saved record.
#include "level/entities/HLText.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "tests/level/entities/HudTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using hud_test::CHudApp;
using map_test::PixelOf;

namespace
{
CHLText* MakeLabel(const EntityParamMap& values)
{
    // The map is copied because Create takes a non-const pointer.
    EntityParamMap params = values;
    return static_cast<CHLText*>(g_EntityManager->Create("hltext", &params));
}
} // namespace

TEST(CHLText, ColourPulsesFromOffWhiteToGreenAndBack)
{
    struct Case
    {
        float age;
        uint32_t colour;
    };

    const float pi = std::numbers::pi_v<float>;
    // Expected colours a quarter turn of age apart: off-white at 0 and pi, green at pi/2 and
    // 3pi/2.
    const Case cases[] = {
        {0.0f, 0xFFEAE2E0u},
        {pi / 2.0f, 0xFF4FEA49u},
        {pi, 0xFFEAE2E0u},
        {3.0f * pi / 2.0f, 0xFF4FEA49u},
    };
    for (const Case& c : cases)
    {
        const uint32_t colour = CHLText::PulseColour(c.age);
        // Each of the four bytes, alpha included, is compared on its own within 1, so rounding in
        // the blend still passes.
        for (int shift : {0, 8, 16, 24})
        {
            EXPECT_NEAR(static_cast<int>((colour >> shift) & 0xFF), static_cast<int>((c.colour >> shift) & 0xFF), 1)
                << "age " << c.age;
        }
    }
}

TEST(CHLText, PanelsAndTextAreDrawnAtItsWorldPlace)
{
    CHudApp app;
    CHLText* label = MakeLabel({{"x", "100"}, {"y", "200"}, {"text", "MM"}});
    ASSERT_NE(label, nullptr);
    // Without ext_x or ext_y the label's half-extents are 32.
    EXPECT_FLOAT_EQ(label->extX, 32.0f);
    EXPECT_FLOAT_EQ(label->extY, 32.0f);

    // Panels over white: the outer one (63, 163)-(137, 237) darkens by 0x33, the inner one
    // (68, 168)-(132, 232) by 0x55 more.
    std::vector<uint32_t> frame = app.DrawFullFrame(0xFFFFFFFFu);
    // outer = 255 * 204 / 255 = 204; inner = 204 * 170 / 255 = 136.
    const int outer = 255 * (255 - 0x33) / 255;
    const int inner = outer * (255 - 0x55) / 255;

    struct Probe
    {
        int x, y, grey;
    };

    // The first four probes sit just inside the panel corners. The last four sit one pixel outside
    // the outer panel on each side and must stay white.
    const Probe probes[] = {{64, 164, outer}, {136, 236, outer}, {69, 169, inner}, {131, 231, inner},
                            {62, 200, 255},   {138, 200, 255},   {100, 162, 255},  {100, 238, 255}};
    for (const Probe& p : probes)
    {
        // The green channel serves as the grey level.
        EXPECT_NEAR(hud_test::GreenOf(PixelOf(frame, p.x, p.y)), p.grey, 2) << p.x << "," << p.y;
    }

    // The text is centred in the box in the pulse colour (off-white at age 0, over black).
    frame = app.DrawFullFrame();
    int brightest = 0;
    int minX = 640;
    int maxX = 0;
    for (int y = 168; y < 232; ++y)
    {
        for (int x = 68; x < 132; ++x)
        {
            const int green = hud_test::GreenOf(PixelOf(frame, x, y));
            brightest = std::max(brightest, green);
            // Pixels brighter than 0x80 are counted as text ink; their leftmost and rightmost
            // columns give the text's horizontal span.
            if (green > 0x80)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    // 0xE2 is the green byte of off-white 0xFFEAE2E0, the pulse colour at age 0.
    EXPECT_NEAR(brightest, 0xE2, 3);
    EXPECT_NEAR((minX + maxX) / 2, 100, 3);

    // In the level's camera the label stays at its world place: with the view centred on (100, 200)
    // and 320 x 240 wide, it sits in the middle of the screen at twice the size.
    SCamera camera;
    camera.centreX = 100.0f;
    camera.centreY = 200.0f;
    // A 320 x 240 view on the 640 x 480 frame doubles every size, and the label at the view's
    // centre lands at screen (320, 240).
    camera.viewWidth = 320.0f;
    camera.viewHeight = 240.0f;
    BuildCameraMatrices(camera);
    // The painter only switches to the level camera. Putting it at draw order -5 and re-sorting
    // the list lets the label draw under that camera.
    auto* painter = static_cast<hud_test::CPainter*>(g_EntityManager->Create("test_painter", nullptr));
    painter->m_drawOrder = -5;
    g_EntityManager->SortDrawList();
    painter->paint = [camera] { g_Renderer->SetCamera(camera); };
    frame = app.DrawFullFrame(0xFFFFFFFFu);
    // Doubled, the outer half-width 37 becomes 74 and the inner 32 becomes 64. x 248 is 72 from
    // centre, in the outer band only; x 244 at 76 is outside both. (260, 180) is 60 from centre
    // each way, inside the inner panel.
    EXPECT_NEAR(hud_test::GreenOf(PixelOf(frame, 320 - 72, 240)), outer, 2);
    EXPECT_NEAR(hud_test::GreenOf(PixelOf(frame, 320 - 60, 240 - 60)), inner, 2);
    EXPECT_NEAR(hud_test::GreenOf(PixelOf(frame, 320 - 76, 240)), 255, 2);
}

TEST(CHLText, ALongTextIsClippedToItsBox)
{
    CHudApp app;
    // Half-extents 40 and 10 about (320, 240) give the box x 280 to 360, y 230 to 250, which the
    // loop below tests.
    MakeLabel({{"x", "320"},
               {"y", "240"},
               {"ext_x", "40"},
               {"ext_y", "10"},
               {"text", "AVERYLONGWORDTHATCANNOTBEWRAPPEDANYWHERE SECONDLINE THIRDLINE FOURTHLINE"}});
    const std::vector<uint32_t> frame = app.DrawFullFrame();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            if (hud_test::GreenOf(PixelOf(frame, x, y)) > 0x80)
            {
                (x >= 280 && x < 360 && y >= 230 && y < 250 ? inside : outside) += 1;
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(CHLText, AgesWithTheStepsAndSavesItsRecord)
{
    CHudApp app;
    CHLText* label = MakeLabel({{"x", "10.5"}, {"y", "-20"}, {"ext_x", "50"}, {"ext_y", "12"}, {"text", "$TUT_MOVE"}});
    // Age 0.5 after 15 steps means each step adds 1/30 s.
    app.Step(15);
    EXPECT_NEAR(label->age, 0.5f, 1e-4f);

    std::vector<uint8_t> bytes;
    {
        CSaveStreamMemoryWriter writer(bytes);
        writer.m_saving = 1;
        label->Save(&writer);
    }
    // The record is five 4-byte values, a 4-byte text length and the 9 characters of "$TUT_MOVE".
    // The length starts at byte 20; 0 there and 9 at byte 23 show it is written most significant
    // byte first.
    ASSERT_EQ(bytes.size(), 5u * 4u + 4u + 9u);
    EXPECT_EQ(bytes[20], 0u);
    EXPECT_EQ(bytes[23], 9u);

    CHLText copy;
    CSaveStreamMemoryReader reader(bytes.data(), bytes.size());
    reader.m_loading = 1;
    copy.Load(&reader);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_FLOAT_EQ(copy.age, label->age);
    EXPECT_FLOAT_EQ(copy.x, 10.5f);
    EXPECT_FLOAT_EQ(copy.y, -20.0f);
    EXPECT_FLOAT_EQ(copy.extX, 50.0f);
    EXPECT_FLOAT_EQ(copy.extY, 12.0f);
    EXPECT_EQ(copy.text, "$TUT_MOVE");

    // A text length beyond the cap is a damaged saved game.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + 20);
    for (uint8_t b : {0x7Fu, 0xFFu, 0xFFu, 0xFFu})
    {
        damaged.push_back(b);
    }
    CHLText broken;
    CSaveStreamMemoryReader bad(damaged.data(), damaged.size());
    bad.m_loading = 1;
    broken.Load(&bad);
    EXPECT_TRUE(bad.HasFailed());
    EXPECT_TRUE(broken.text.empty());
}
