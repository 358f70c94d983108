// The renderer's device, frame, camera and gamma on real GL.
#include "RenderTestSupport.h"

#include "core/app/Log.h"
#include "core/render/DrawHelpers.h"
#include "platform/DisplayModes.h"
#include "platform/NativeWindow.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>

#include <cmath>
#include <limits>

using render_test::Near;
using render_test::RenderFixture;

namespace
{
// One vertex as DrawPrimitiveUP reads it in the culling test: a position followed by a packed
// 0xAARRGGBB colour.
struct SColourVertex
{
    float x, y, z;
    uint32_t colour;
};

// Fills the virtual rectangle through the global renderer, so the box goes through the current
// camera's scaling; the tests pass virtual coordinates and check the scaled pixels.
void FillBox(float x0, float y0, float x1, float y1, uint32_t colour)
{
    const CRect rect(x0, y0, x1, y1);
    g_Renderer->FillRect(colour, &rect);
}
} // namespace

class CRendererFrame : public RenderFixture
{
};

TEST_F(CRendererFrame, DefaultCameraStretchesTheVirtualScreenOver1280x720)
{
    CreateRenderer(1280, 720);
    // With a 1280 x 720 buffer the horizontal scale is 1280 / 640 = 2 and the vertical one 720 /
    // 480 = 1.5, so the default camera covers a 640 x 480 virtual screen and stretches it
    // unevenly.
    EXPECT_FLOAT_EQ(R().GetViewScale(), 2.0f);
    EXPECT_FLOAT_EQ(R().GetViewScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(R().GetViewScaleY(), 1.5f);
    R().Clear(0xFF000000);
    FillBox(100, 100, 110, 120, 0xFFFFFFFF);
    // Virtual (100, 100)-(110, 120) lands on pixels (200, 150)-(220, 180).
    EXPECT_EQ(Pixel(201, 151), 0xFFFFFFFFu);
    // Pixels just inside the box's corners must be white; the four probes that follow sit one or
    // two pixels past each edge, where the clear colour must remain, so a scale or rounding error
    // of one pixel fails here.
    EXPECT_EQ(Pixel(219, 179), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(198, 151), 0xFF000000u);
    EXPECT_EQ(Pixel(201, 148), 0xFF000000u);
    EXPECT_EQ(Pixel(221, 179), 0xFF000000u);
    EXPECT_EQ(Pixel(219, 181), 0xFF000000u);
}

TEST_F(CRendererFrame, ClockwiseQuadIsDrawnAndItsMirrorCulled)
{
    CreateRenderer(640, 480);
    R().Clear(0xFF000000);
    R().UnbindAllTextures();
    // In screen coordinates with y growing downwards, this order turns clockwise; the mirrored
    // quad visits the same kind of corners in the opposite order.
    const SColourVertex clockwise[4] = {
        {10, 10, 0, 0xFFFF0000}, {50, 10, 0, 0xFFFF0000}, {50, 50, 0, 0xFFFF0000}, {10, 50, 0, 0xFFFF0000}};
    const SColourVertex mirrored[4] = {
        {110, 10, 0, 0xFF00FF00}, {110, 50, 0, 0xFF00FF00}, {150, 50, 0, 0xFF00FF00}, {150, 10, 0, 0xFF00FF00}};
    // A fan of four vertices makes two triangles, the primitive count passed here.
    R().DrawPrimitiveUP(kPrimitiveTriangleFan, clockwise, 2, 0x03);
    R().DrawPrimitiveUP(kPrimitiveTriangleFan, mirrored, 2, 0x03);
    // Only the clockwise quad reaches the buffer; the spot inside the mirrored quad keeps the
    // clear colour because that winding is culled.
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(130, 30), 0xFF000000u);
}

TEST_F(CRendererFrame, MinimisedWindowCannotDrawUntilRestored)
{
    CreateRenderer(640, 480);
    // A new renderer can draw; each later m_messages assignment is followed by a HandleFocus call
    // whose result is checked, so a minimise turns drawing off until a restore, and losing focus
    // does the same until focus returns.
    EXPECT_TRUE(R().HandleFocus());
    WindowMessageRecord minimised;
    minimised.message = kMsgSize;
    minimised.wParam = kSizeMinimized;
    m_messages = {minimised};
    EXPECT_FALSE(R().HandleFocus());
    EXPECT_FALSE(R().HandleFocus()); // stays so while the log is empty
    m_messages.clear();
    EXPECT_FALSE(R().HandleFocus());
    WindowMessageRecord restored;
    restored.message = kMsgSize;
    restored.wParam = kSizeRestored;
    m_messages = {restored};
    EXPECT_TRUE(R().HandleFocus());
    WindowMessageRecord lostFocus;
    lostFocus.message = kMsgKillFocus;
    WindowMessageRecord gotFocus;
    gotFocus.message = kMsgSetFocus;
    m_messages = {lostFocus};
    EXPECT_FALSE(R().HandleFocus());
    m_messages = {gotFocus};
    EXPECT_TRUE(R().HandleFocus());
}

TEST_F(CRendererFrame, EndFramePresentsAndBeginsTheNextFrame)
{
    CreateRenderer(640, 480);
    ASSERT_TRUE(R().HandleFocus());
    R().Clear(0xFF204060);
    R().EndFrame();
    EXPECT_TRUE(R().CanDraw());
    // The back buffer survives the present (nothing clears it behind the game's back).
    EXPECT_EQ(Pixel(5, 5), 0xFF204060u);
}

TEST_F(CRendererFrame, SetFullscreenResetsTheCameraAndAppliesTheSize)
{
    CreateRenderer(640, 480);
    SCamera camera;
    camera.centreX = 1000;
    camera.viewWidth = 100;
    R().SetCamera(camera);
    // The width the renderer reports comes from the pending presentation at once, before
    // SetFullscreen applies it.
    R().m_pendingPresentation.backBufferWidth = 800;
    R().m_pendingPresentation.backBufferHeight = 600;
    EXPECT_EQ(R().GetWidth(), 800u);
    R().SetFullscreen();
    SCamera after;
    R().GetCamera(after);
    // The custom camera is dropped: centre 320 and width 640 are the default camera over the 640 x
    // 480 virtual screen.
    EXPECT_FLOAT_EQ(after.centreX, 320);
    EXPECT_FLOAT_EQ(after.viewWidth, 640);
    EXPECT_EQ(R().GetActivePresentation().backBufferWidth, 800u);
    R().Clear(0xFF000000);
    FillBox(0, 0, 640, 480, 0xFF00FF00);
    // A virtual box over the whole 640 x 480 screen reaches the last pixel of the new 800 x 600
    // buffer, so the default camera now stretches onto the applied size.
    EXPECT_EQ(Pixel(799, 599), 0xFF00FF00u);
}

TEST_F(CRendererFrame, FullscreenAtAModeTheDisplayLacksFillsTheDesktopWithBars)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    // 640 x 400 is no mode of the offscreen display: the switch cannot happen.
    CreateRenderer(640, 400);
    SDL_DisplayMode desktop{};
    // The desktop's size is what the window must take once full screen at the missing mode falls
    // back.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    for (const plat::DisplayMode& mode : plat::ListDisplayModes())
    {
        ASSERT_FALSE(mode.width == 640 && mode.height == 400) << "the display offers the mode";
    }
    R().m_pendingPresentation.windowed = 0;
    R().SetFullscreen();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);

    LogClose();
    const std::string log = testing_support::ReadFileText("last_run.log");
    EXPECT_NE(log.find("R: Fullscreen at 640x400 is not available (the display offers no 640x400 mode): using the desktop's " +
                       std::to_string(width) + "x" + std::to_string(height)),
              std::string::npos)
        << log;

    // Back to a window: the frame's own size again.
    R().m_pendingPresentation.windowed = 1;
    R().SetFullscreen();
    SDL_GetWindowSize(m_window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    // Ends the first renderer and its window so a second one, with a window at the desktop's size,
    // can be made inside the same test.
    TearDown();

    // The offscreen driver keeps a window's GL surface at the size it was made with: the frame is read
    // back from a window made at the desktop's size, which full screen keeps.
    CreateRenderer(640, 400, desktop.w, desktop.h);
    R().m_pendingPresentation.windowed = 0;
    R().SetFullscreen();
    SDL_GetWindowSize(m_window, &width, &height);
    // The frame fills the desktop's width or height and keeps its shape; the rest is black bars.
    const plat::ScreenRect frame = plat::FitFrame(width, height, 640, 400);
    ASSERT_TRUE(frame.x > 0 || frame.y > 0) << "the desktop has the frame's shape";
    std::vector<uint32_t> row;
    std::vector<uint32_t> column;
    // The pixels are read in the hook, before the swap, because in GL the back buffer's contents
    // are undefined after a swap.
    R().GetDevice().SetBeforeSwapHook(
        [&]
        {
            // The window's own pixels, rows from the bottom.
            R().GetDevice().ReadPixels(0, height / 2, width, 1, row);
            R().GetDevice().ReadPixels(width / 2, 0, 1, height, column);
        });
    R().Clear(0xFFC04020u);
    R().Present();
    R().GetDevice().SetBeforeSwapHook({});
    ASSERT_EQ(row.size(), static_cast<size_t>(width));
    ASSERT_EQ(column.size(), static_cast<size_t>(height));
    const auto at = [&](const std::vector<uint32_t>& line, int i) { return line[static_cast<size_t>(i)]; };
    // ReadPixels counts rows from the bottom while the frame's y counts from the top: with height
    // 1080, frame.y 60 and frame.height 960, the frame's lowest row is 1080 - 60 - 960 = 60.
    const int low = height - frame.y - frame.height; // the frame's lowest row, counted from the bottom
    // Inside the frame the probes sit one texel in from each edge and allow the small per-channel
    // difference Near accepts; the bars outside are probed two pixels out and must be exactly
    // black.
    EXPECT_TRUE(Near(at(column, low + 1), 0xFFC04020u));
    EXPECT_TRUE(Near(at(column, low + frame.height - 2), 0xFFC04020u));
    EXPECT_TRUE(Near(at(row, frame.x + 1), 0xFFC04020u));
    EXPECT_TRUE(Near(at(row, frame.x + frame.width - 2), 0xFFC04020u));
    if (frame.y > 0)
    {
        EXPECT_EQ(at(column, low - 2), 0xFF000000u);
        EXPECT_EQ(at(column, low + frame.height + 1), 0xFF000000u);
    }
    if (frame.x > 0)
    {
        EXPECT_EQ(at(row, frame.x - 2), 0xFF000000u);
        EXPECT_EQ(at(row, frame.x + frame.width + 1), 0xFF000000u);
    }
}

TEST_F(CRendererFrame, SizesFromSettingsAreClamped)
{
    CreateRenderer(640, 480);
    R().m_pendingPresentation.backBufferWidth = 0;
    // Zero and a side of over a billion stand for a width below and a height above what the
    // renderer takes.
    R().m_pendingPresentation.backBufferHeight = 1u << 30;
    R().SetFullscreen();
    // The applied presentation, not the pending one, holds the clamped sides.
    EXPECT_EQ(R().GetActivePresentation().backBufferWidth, kMinBackBufferSide);
    EXPECT_EQ(R().GetActivePresentation().backBufferHeight, kMaxBackBufferSide);
}

TEST_F(CRendererFrame, GammaRampTable)
{
    CreateRenderer(640, 480);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float brightness, contrast, gamma;
        uint16_t at0, at1, at128, at255;
        const char* what;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 257, 32896, 65535, "identity"},
        {0, 0, 1, 32767, 32767, 32767, 32767, "contrast 0 is flat"},
        {1, 1, 1, 65535, 65535, 65535, 65535, "brightness 1 saturates"},
        {0, 1, 0, 0, 257, 32896, 65535, "gamma 0 taken as 1"},
        {0, 1, nan, 0, 257, 32896, 65535, "gamma NaN taken as 1"},
        {0, 1, -2, 0, 257, 32896, 65535, "negative gamma taken as 1"},
        {nan, nan, 1, 0, 257, 32896, 65535, "NaN brightness and contrast"},
    };
    for (const Case& c : cases)
    {
        R().m_brightness = c.brightness;
        R().m_contrast = c.contrast;
        R().m_gamma = c.gamma;
        R().ApplyGammaRamp();
        const auto& ramp = R().GetGammaRamp();
        EXPECT_EQ(ramp[0], c.at0) << c.what;
        EXPECT_EQ(ramp[1], c.at1) << c.what;
        EXPECT_EQ(ramp[128], c.at128) << c.what;
        EXPECT_EQ(ramp[255], c.at255) << c.what;
    }
}

TEST_F(CRendererFrame, ShutdownReportsUnreleasedResources)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    CreateRenderer(640, 480);
    CResource* a = nullptr;
    CResource* b = nullptr;
    R().LoadTexture(L"a.png", a);
    R().LoadTexture(L"b.png", b);
    // Destroying the renderer while both textures are still held makes its shutdown count them;
    // the log is closed after that so the report is in the file read next.
    m_renderer.reset();
    LogClose();
    const std::string log = testing_support::ReadFileText("last_run.log");
    EXPECT_NE(log.find("R: Renderer initialized, loading engine resources...\n"), std::string::npos);
    EXPECT_NE(log.find("There were 2 unfreed resources\n"), std::string::npos) << log;
}
