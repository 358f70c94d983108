// The renderer's drawing operations, render modes, scissor and state cache, read back from real GL.
#include "RenderTestSupport.h"
#include "core/render/Camera.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Matrix.h"
#include "core/render/ShaderResource.h"
#include "core/render/TextureResource.h"
#include "core/render/VertexBufferResource.h"
#include "tests/support/TestSupport.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using render_test::Near;
using render_test::RenderFixture;
using render_test::WriteImage;
using render_test::WriteText;

namespace
{
// Colours are 0xAARRGGBB, the same packing that BGRA with 8_8_8_8_REV reads back into a uint32_t,
// so each constant compares directly against read pixels.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Linear filtering blends a little of the next texel in at the probes.
constexpr int kFilterTolerance = 8;

// 3 floats plus a packed colour make 16 bytes, the size VertexFormatSize gives for format 0x03,
// the format this layout is drawn with.
struct SColourVertex
{
    float x, y, z;
    uint32_t colour;
};

// Position, colour and one UV pair make 24 bytes, the size listed for format 0x13, which the
// render-mode quads use.
struct SFullVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
} // namespace

// Adds a per-test temporary directory for the image and effect files, and a list of loaded
// textures the test must release itself through ReleaseTextures.
class CRendererDraw : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
    }

    void TearDown() override
    {
        // The renderer is torn down before the temporary directory is removed.
        RenderFixture::TearDown();
        m_dir.reset();
    }

    // A 4 x 1 texture: red, green, blue, white from left to right.
    CResource* Strip()
    {
        // Each call rewrites the file and loads another texture, and every handle is recorded so
        // ReleaseTextures can free all of them.
        WriteImage("strip.png", 4, 1, {kRed, kGreen, kBlue, kWhite});
        CResource* texture = nullptr;
        R().LoadTexture(L"strip.png", texture);
        m_textures.push_back(texture);
        return texture;
    }

    void ReleaseTextures()
    {
        // Iterated by reference because ReleaseResource takes the stored pointer itself; the list
        // is emptied afterwards so a second call releases nothing.
        for (CResource*& texture : m_textures)
        {
            R().ReleaseResource(texture);
        }
        m_textures.clear();
    }

    std::vector<uint32_t> Row(int y)
    {
        std::vector<uint32_t> out;
        // Pending cached state is applied before the readback so the row reflects what was asked
        // for.
        R().FlushStates();
        // The width is fixed at 640, so this helper only fits tests that create a 640-wide
        // renderer.
        R().GetDevice().ReadPixels(0, y, 640, 1, out);
        return out;
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::vector<CResource*> m_textures;
};

TEST_F(CRendererDraw, PrimitiveTable)
{
    CreateRenderer(640, 480);
    CResource* strip = Strip();

    struct Probe
    {
        int x, y;
        uint32_t colour;
    };

    struct Case
    {
        const char* what;
        std::function<void()> draw;
        std::vector<Probe> probes;
    };

    const CRect rect(0, 0, 160, 40); // each texel 40 pixels wide; texel centres at x 20, 60, 100, 140
    // Each case clears to black, draws, then checks its probe pixels within the filter tolerance;
    // failing messages name the case and print the pixel in hex.
    const std::vector<Case> cases = {
        {"textured rectangle",
         [&] { R().DrawTexturedRect(strip, &rect); },
         {{20, 20, kRed}, {60, 20, kGreen}, {100, 20, kBlue}, {140, 20, kWhite}, {200, 20, kBlack}}},
        {"UV rectangle, right half",
         [&]
         {
             // The right half of the texture covers u 0.5 to 1.0, so blue and white each stretch
             // over 80 pixels, with centres at x 40 and 120.
             const CRect uv(0.5f, 0.0f, 1.0f, 1.0f);
             R().DrawTexturedRectUV(strip, &rect, &uv);
         },
         {{40, 20, kBlue}, {120, 20, kWhite}}},
        {"frame 3 of a strip of width 0.25 (u 0.75-1.0)",
         [&]
         {
             // Frame 3 of width 0.25 starts at u = 3 × 0.25 = 0.75, so the whole rectangle shows
             // only the white texel.
             const CRect frames(0.0f, 0.0f, 0.25f, 1.0f);
             R().DrawTexturedRectFrame(strip, &rect, &frames, 3);
         },
         {{80, 20, kWhite}}},
        {"nine-cell frame with border 20 and texture border 0.25",
         [&]
         {
             // A border of 20 pixels takes a texture border of 0.25, one texel, so the left 20
             // columns show red, the right 20 (380 to 400) white, and the top-left corner red.
             const CRect box(0, 0, 400, 200);
             R().DrawNinePatch(strip, &box, 20, 0.25f);
         },
         {{10, 100, kRed}, {390, 100, kWhite}, {10, 10, kRed}}},
        {"rotated by 90 degrees about its left end",
         [&]
         {
             const CRect bar(100, 100, 260, 120);
             // The 160 × 20 bar turns 90 degrees about the middle of its left end (100, 110), so
             // it runs down from y 110 to 270: red near y 130, white near y 250, and its unrotated
             // spot at (200, 110) stays black.
             R().DrawTexturedRectRotated(strip, &bar, 100, 110, 90.0f, false);
         },
         {{100, 130, kRed}, {100, 250, kWhite}, {200, 110, kBlack}}},
        {"rotated and mirrored",
         [&]
         {
             const CRect bar(100, 100, 260, 120);
             // Mirroring reverses the texel order along the bar, so white now lies at the pivot
             // end and red at the far end.
             R().DrawTexturedRectRotated(strip, &bar, 100, 110, 90.0f, true);
         },
         {{100, 130, kWhite}, {100, 250, kRed}}},
        {"filled pentagon",
         [&]
         {
             // (300, 180) lies inside the five points; (210, 110) is left of the edge from (300,
             // 100) to (200, 150) and so outside.
             const CVec2 points[5] = {{300, 100}, {400, 150}, {380, 250}, {220, 250}, {200, 150}};
             R().DrawPolygon(points, 5, kGreen);
         },
         {{300, 180, kGreen}, {210, 110, kBlack}}},
        {"box with negative half extents",
         [&] { DrawFilledBox(CVec2(320, 240), CVec2(-50, -20), kBlue); },
         {{320, 240, kBlue}, {275, 225, kBlue}, {365, 255, kBlue}, {320, 270, kBlack}}},
        {"box with zero half extents",
         [&] { DrawFilledBox(CVec2(320, 240), CVec2(0, 0), kBlue); },
         {{320, 240, kBlack}}},
        {"box with one negative half extent is mirrored and culled",
         [&] { DrawFilledBox(CVec2(320, 240), CVec2(-50, 20), kBlue); },
         {{320, 240, kBlack}}},
        {"filled rectangle",
         [&]
         {
             const CRect r(10, 10, 30, 30);
             // The fill covers x and y 10 to 30, so x 35 on the same row is outside.
             R().FillRect(kRed, &r);
         },
         {{20, 20, kRed}, {35, 20, kBlack}}},
        {"line list and line strip",
         [&]
         {
             // Unbinds whatever the textured cases left on the stages before drawing coloured
             // lines in format 0x03, which carries no UVs.
             R().UnbindAllTextures();
             // The half-pixel y places the line on the centres of row 100, so it rasterises into
             // that one row.
             const SColourVertex line[2] = {{10, 100.5f, 0, kRed}, {200, 100.5f, 0, kRed}};
             // The count is the number of primitives: 1 line from 2 vertices.
             R().DrawPrimitiveUP(kPrimitiveLineList, line, 1, 0x03);
             // Three vertices in a strip give 2 segments: down column 300 from y 10 to 200, then
             // right along row 200 to x 500.
             const SColourVertex strip3[3] = {
                 {300.5f, 10, 0, kGreen}, {300.5f, 200, 0, kGreen}, {500, 200.5f, 0, kGreen}};
             R().DrawPrimitiveUP(kPrimitiveLineStrip, strip3, 2, 0x03);
         },
         {{100, 100, kRed}, {300, 100, kGreen}, {400, 200, kGreen}, {100, 110, kBlack}}},
    };
    for (const Case& c : cases)
    {
        // Cleared per case so probes see only that case's drawing.
        R().Clear(kBlack);
        c.draw();
        for (const Probe& p : c.probes)
        {
            EXPECT_TRUE(Near(Pixel(p.x, p.y), p.colour, kFilterTolerance))
                << c.what << " at " << p.x << "," << p.y << ": " << std::hex << Pixel(p.x, p.y);
        }
    }
    // Textures from Strip are released by the test itself, before the fixture's teardown.
    ReleaseTextures();
}

// A nine-cell frame with zero screen and texture borders must match a plain textured rectangle
// pixel for pixel along the sampled row.
TEST_F(CRendererDraw, NineCellFrameWithNoBorderIsTheWholeTexture)
{
    CreateRenderer(640, 480);
    CResource* strip = Strip();
    const CRect rect(0, 0, 640, 40);
    R().Clear(kBlack);
    R().DrawTexturedRect(strip, &rect);
    // Row 20 is the middle of the 40-pixel-high strip.
    const std::vector<uint32_t> whole = Row(20);
    R().Clear(kBlack);
    R().DrawNinePatch(strip, &rect, 0.0f, 0.0f);
    EXPECT_EQ(Row(20), whole);
    ReleaseTextures();
}

TEST_F(CRendererDraw, CirclesFadeToTheRimAndAddUp)
{
    CreateRenderer(640, 480);
    R().Clear(kBlack);
    // A disc of radius 100 at the screen centre; only its blue channel, the low byte, is checked.
    DrawCircle(CVec2(320, 240), 100);
    const uint32_t once = Pixel(320, 240);
    EXPECT_GT(once & 0xFF, 0u);
    // One disc adds only a faint amount at its centre, more than 0 and less than 8.
    EXPECT_LT(once & 0xFF, 8u);
    // y 345 lies 105 pixels below the centre, outside the radius, and must stay untouched.
    EXPECT_EQ(Pixel(320, 345), kBlack);
    for (int i = 0; i < 20; ++i)
    {
        // Twenty more discs on the same spot must push the centre above 20, which shows each disc
        // adds to what is already there.
        DrawCircle(CVec2(320, 240), 100);
    }
    EXPECT_GT(Pixel(320, 240) & 0xFF, 20u);
    // (318, 330) is about 90 pixels out, near the rim, and must stay dimmer than the centre.
    EXPECT_LT(Pixel(318, 330) & 0xFF, Pixel(320, 240) & 0xFF);
}

// Discs that cannot change a pixel issue no draw and leave the frame as it was; any other disc is
// drawn, however faint, and changes the dark pixels under its middle.
TEST_F(CRendererDraw, DiscsThatCannotChangeAPixelAreNotDrawn)
{
    CreateRenderer(640, 480);
    // Moving only the centre shifts the view to about x 4680 to 5320, so a disc at (320, 240) lies
    // far outside it.
    SCamera far;
    far.centreX = 5000.0f;
    far.centreY = 5000.0f;
    BuildCameraMatrices(far);
    // A view ten times the screen's size shrinks everything tenfold, so a radius of 30 covers
    // about 3 pixels.
    SCamera zoomedOut;
    zoomedOut.viewWidth = 6400.0f;
    zoomedOut.viewHeight = 4800.0f;
    BuildCameraMatrices(zoomedOut);
    struct Case
    {
        const char* what;
        SCamera camera;
        CVec2 centre;
        float radius;
        bool drawn;
    };
    const SCamera screen;
    // The rim cases follow from the outer eighth of a radius changing nothing: centre -95 with
    // radius 100 reaches only 5 pixels onto the screen, less than 12.5, while centre -80 reaches
    // 20 and is drawn; centre y 575 likewise reaches 5 pixels above the bottom edge at 480.
    const Case cases[] = {
        {"in the middle", screen, CVec2(320, 240), 100, true},
        {"the largest noise", screen, CVec2(320, 240), 800, true},
        {"centre off screen, middle on it", screen, CVec2(-80, 240), 100, true},
        {"only the rim on screen, left", screen, CVec2(-95, 240), 100, false},
        {"only the rim on screen, bottom", screen, CVec2(320, 575), 100, false},
        {"left of the screen", screen, CVec2(-300, 240), 100, false},
        {"right of the screen", screen, CVec2(1000, 240), 100, false},
        {"above the screen", screen, CVec2(320, -500), 100, false},
        {"no radius", screen, CVec2(320, 240), 0, false},
        {"negative radius", screen, CVec2(320, 240), -50, false},
        {"not a number", screen, CVec2(std::nanf(""), 240), 100, false},
        {"infinite radius", screen, CVec2(320, 240), INFINITY, false},
        {"under a camera that looks elsewhere", far, CVec2(320, 240), 100, false},
        {"where that camera looks", far, CVec2(5000, 5000), 100, true},
        {"a few pixels when zoomed out", zoomedOut, CVec2(3200, 2400), 30, true},
        {"beside the zoomed-out view", zoomedOut, CVec2(6500, 2400), 200, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        R().SetCamera(c.camera);
        R().Clear(kBlack);
        std::vector<uint32_t> before;
        R().GetDevice().ReadPixels(0, 0, 640, 480, before);
        // stats is read before and after, so only this disc's draw calls are counted.
        const uint64_t draws = R().GetDevice().stats.glDrawCalls;
        DrawCircle(c.centre, c.radius);
        // Flushed so any draw the disc issued has reached the device count before the comparison.
        R().GetDevice().Flush();
        // A disc is one draw call or none at all.
        EXPECT_EQ(R().GetDevice().stats.glDrawCalls - draws, c.drawn ? 1u : 0u);
        // The predicate must agree with what DrawCircle actually did for every case.
        EXPECT_EQ(DiscCanChangePixels(c.centre, c.radius), c.drawn);
        std::vector<uint32_t> after;
        R().GetDevice().ReadPixels(0, 0, 640, 480, after);
        if (!c.drawn)
        {
            // An undrawn disc leaves every pixel of the frame identical.
            EXPECT_EQ(after, before);
        }
        else if (c.centre.x >= 0.0f)
        {
            // The middle of the disc, under the camera, lights the black pixel faintly.
            float clip[3];
            // The centre goes through the camera to clip space and then to a pixel: x = (clipX +
            // 1) × 320, y = (1 − clipY) × 240; under the far camera (5000, 5000) maps to clip (0,
            // 0) and so to pixel (320, 240).
            MatrixTransformPoint(c.camera.viewProjection, c.centre.x, c.centre.y, 0.0f, clip);
            const int x = static_cast<int>((clip[0] + 1.0f) * 320.0f);
            const int y = static_cast<int>((1.0f - clip[1]) * 240.0f);
            const uint32_t middle = Pixel(x, y);
            // Only drawn discs whose centre is on screen reach this branch; their middle pixel
            // must show the same faint blue as in the single-disc test.
            EXPECT_GT(middle & 0xFF, 0u) << std::hex << middle;
            EXPECT_LT(middle & 0xFF, 8u) << std::hex << middle;
        }
    }
    // The default camera is restored for whatever draws next.
    R().SetCamera(SCamera());
}

// What lets a disc go undrawn: over the outer eighth of its radius it changes no pixel, on any
// background and under either blend, while inside that it changes the dark ones.
TEST_F(CRendererDraw, TheFaintRimOfADiscChangesNoPixel)
{
    CreateRenderer(640, 480);
    // With radius 200, the outer eighth starts at 175 units and half the radius is 100, the two
    // limits checked below.
    const float radius = 200.0f;
    for (const int additive : {0, 1})
    {
        // The last background has RGB 0 but alpha 0, so it counts as dark along with black.
        for (const uint32_t background : {kBlack, kWhite, 0xFF808080u, 0x00000000u})
        {
            SCOPED_TRACE(testing::Message() << "additive " << additive << " background " << std::hex << background);
            // Mode 2 turns additive blending on and off, as RenderModes checks; the inner loop
            // runs under both.
            R().SetRenderMode(2, additive);
            R().Clear(background);
            DrawCircle(CVec2(320, 240), radius);
            std::vector<uint32_t> frame;
            R().GetDevice().ReadPixels(0, 0, 640, 480, frame);
            float farthestChange = -1.0f;
            for (int y = 0; y < 480; ++y)
            {
                for (int x = 0; x < 640; ++x)
                {
                    if (frame[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] != background)
                    {
                        // Measured from the pixel's centre, so the distance is what the rasteriser
                        // sees.
                        farthestChange = std::max(farthestChange, std::hypot(x + 0.5f - 320.0f, y + 0.5f - 240.0f));
                    }
                }
            }
            // No pixel changes 175 or more units out, on any background and under either blend.
            EXPECT_LT(farthestChange, radius * 0.875f);
            if ((background & 0xFFFFFF) == 0)
            {
                // On the dark backgrounds, changes must also reach beyond 100 units, so the disc
                // is not simply left undrawn.
                EXPECT_GT(farthestChange, radius * 0.5f);
            }
        }
    }
    // Additive blending off again.
    R().SetRenderMode(2, 0);
}

TEST_F(CRendererDraw, PolygonsOfAnySizeFromThreePoints)
{
    CreateRenderer(640, 480);
    std::vector<CVec2> circle;
    // 200 points around a circle of radius 100 test that the polygon has no small limit on its
    // point count.
    for (int i = 0; i < 200; ++i)
    {
        const float a = static_cast<float>(i) * 6.2831853f / 200.0f;
        circle.emplace_back(320 + 100 * std::cos(a), 240 + 100 * std::sin(a));
    }
    R().Clear(kBlack);
    R().DrawPolygon(circle.data(), static_cast<int32_t>(circle.size()), kRed);
    EXPECT_EQ(Pixel(320, 240), kRed);
    // (410, 240) is 90 units from the centre, inside the ring of points.
    EXPECT_EQ(Pixel(410, 240), kRed);
    R().Clear(kBlack);
    // Two points, zero points, and a null array each draw nothing.
    R().DrawPolygon(circle.data(), 2, kRed);
    R().DrawPolygon(circle.data(), 0, kRed);
    R().DrawPolygon(nullptr, 5, kRed);
    EXPECT_EQ(Pixel(320, 240), kBlack);
}

TEST_F(CRendererDraw, VertexFormatSizes)
{
    struct Case
    {
        uint8_t format;
        uint32_t size;
        uint32_t fvf;
    };

    // Unsupported formats such as 0x12 and 0x00 report size 0 and FVF 0; 0x03 and 0x13 give the 16
    // and 24 bytes of the vertex structs above.
    const Case cases[] = {{0x03, 16, 0x042}, {0x11, 20, 0x102}, {0x13, 24, 0x142}, {0x17, 28, 0x1C2},
                          {0x21, 28, 0x202}, {0x12, 0, 0},      {0x00, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(VertexFormatSize(c.format), c.size) << int(c.format);
        EXPECT_EQ(VertexFormatToFVF(c.format), c.fvf) << int(c.format);
    }
}

// A picture whose opaque part runs to its texture's bottom edge, drawn a quarter pixel off the pixel
// grid in each direction (a mouse speed or a scaled screen puts a sprite there): the rows and columns
// at its top and left show nothing of its bottom or right edge. A level material drawn the same way
// repeats: its top row blends in its bottom one.
TEST_F(CRendererDraw, APictureBetweenWholePixelsShowsNothingOfItsOppositeEdge)
{
    CreateRenderer(640, 480);
    constexpr uint32_t kSide = 16;
    // Starts fully transparent; only the last four rows and columns are made opaque white below.
    std::vector<uint32_t> pixels(kSide * kSide, 0x00000000u);
    for (uint32_t y = 0; y < kSide; ++y)
    {
        for (uint32_t x = 0; x < kSide; ++x)
        {
            // The bottom rows and the right columns opaque white, like an arrow's tail cut at its edges.
            if (y >= kSide - 4 || x >= kSide - 4)
            {
                pixels[y * kSide + x] = kWhite;
            }
        }
    }
    WriteImage("edge.png", kSide, kSide, pixels);
    CResource* picture = nullptr;
    R().LoadTexture(L"edge.png", picture);
    m_textures.push_back(picture);
    ASSERT_NE(picture, nullptr);
    // Loaded at once so the draws below sample a ready texture.
    picture->EnsureLoaded(0);

    const float side = static_cast<float>(kSide);
    // Offsetting by a quarter pixel puts the centre of screen pixel 100, at 100.5, a quarter texel
    // inside the picture's left and top edges, where filtering reaches for a neighbour across the
    // edge.
    const CRect place(100.25f, 100.25f, 100.25f + side, 100.25f + side);
    const auto drawn = [&]
    {
        R().Clear(kBlack);
        R().DrawTexturedRect(picture, &place);
        // Applies pending state before the readback.
        R().FlushStates();
        std::vector<uint32_t> out;
        R().GetDevice().ReadPixels(0, 0, 640, 480, out);
        return out;
    };
    // The first row and column of pixels inside the picture sample a quarter texel from its edge.
    const auto edgeLit = [](const std::vector<uint32_t>& frame)
    {
        int lit = 0;
        // Columns and rows 101 to 111 stay clear of the white band, which begins at 100.25 + 12 =
        // 112.25, so 11 pixels from each side give up to 22.
        for (int k = 101; k < 112; ++k)
        {
            // The low byte is blue, which white raises; above 8 is more than filtering noise.
            lit += (frame[100 * 640 + k] & 0xFFu) > 8 ? 1 : 0; // the top row, left of the white columns
            lit += (frame[k * 640 + 100] & 0xFFu) > 8 ? 1 : 0; // the left column, above the white rows
        }
        return lit;
    };
    const std::vector<uint32_t> frame = drawn();
    EXPECT_EQ(edgeLit(frame), 0) << "the picture's bottom and right edges bled round to its top and left";
    // (115, 110) lies in the white columns and (105, 115) in the white rows, so the picture is
    // drawn where it is opaque.
    EXPECT_TRUE(Near(frame[110 * 640 + 115], kWhite, kFilterTolerance)) << std::hex << frame[110 * 640 + 115];
    EXPECT_TRUE(Near(frame[115 * 640 + 105], kWhite, kFilterTolerance)) << std::hex << frame[115 * 640 + 105];

    // The same image as a material tiled over level geometry keeps repeating.
    static_cast<CTextureResource*>(picture)->SetTiles(true);
    // The state cache skips a texture it already has bound, as SameTextureTwiceBindsOnce shows, so
    // unbinding and flushing makes the next draw set the texture on the device again.
    R().UnbindAllTextures();
    R().FlushStates();
    // With repeating, all 11 top-row and 11 left-column pixels pick up the opposite white edge:
    // 22.
    EXPECT_EQ(edgeLit(drawn()), 22);
    ReleaseTextures();
}

TEST_F(CRendererDraw, SameTextureTwiceBindsOnce)
{
    CreateRenderer(640, 480);
    CResource* strip = Strip();
    const CRect rect(0, 0, 10, 10);
    R().DrawTexturedRect(strip, &rect);
    // Counted after the first draw, so the two repeats of the same texture must add no sets.
    const uint64_t before = R().GetDevice().stats.textureSets;
    R().DrawTexturedRect(strip, &rect);
    R().DrawTexturedRect(strip, &rect);
    EXPECT_EQ(R().GetDevice().stats.textureSets, before);
    R().UnbindAllTextures();
    R().FlushStates();
    // Clearing the bound stage is itself the one extra set.
    EXPECT_EQ(R().GetDevice().stats.textureSets, before + 1);
    ReleaseTextures();
}

TEST_F(CRendererDraw, EffectsBeginOncePerChangeAndLeavingThemRestoresTheStages)
{
    CreateRenderer(640, 480);
    CResource* strip = Strip();
    // An effect that reads stage 0 only and draws its texture in blue only.
    WriteText("fx.fx", "@technique T20\n@vertex\nout vec2 vTex;\n"
                       "void main() { gl_Position = engineTransform * vec4(inPosition, 1.0); vTex = inTex0; }\n"
                       "@fragment\nuniform sampler2D Tex0;\nin vec2 vTex;\n"
                       "void main() { outColour = vec4(0.0, 0.0, texture(Tex0, vTex).r, 1.0); }\n@end\n");
    SEffectDesc desc;
    desc.loadNow = 1;
    desc.path = L"fx.fx";
    CResource* effect = nullptr;
    R().CreateResource(desc, kResourceEffect, effect);
    ASSERT_TRUE(effect && effect->IsLoaded());
    // Held by reference, so each read below sees the live counters.
    plat::GlDeviceStats& stats = R().GetDevice().stats;
    const CRect rect(0, 0, 160, 40);

    R().Clear(kBlack);
    // Binding the effect a second time while it is active must not begin it again.
    ASSERT_TRUE(effect->Bind(30));
    R().DrawTexturedRect(strip, &rect);
    ASSERT_TRUE(effect->Bind(30));
    R().DrawTexturedRect(strip, &rect);
    EXPECT_EQ(stats.effectBegins, 1u);
    // Under the effect, red texels come out as blue.
    EXPECT_TRUE(Near(Pixel(20, 20), kBlue, kFilterTolerance)); // the effect drew red texels as blue

    // Stage 1 wanted while the effect does not read it: it stays pending at every apply.
    CResource* second = nullptr;
    WriteImage("second.png", 1, 1, {kGreen});
    R().LoadTexture(L"second.png", second);
    second->EnsureLoaded(0);
    // Asks for stage 1, which the effect never reads; two flushes still leave the wanted texture
    // unapplied.
    second->Bind(1);
    R().FlushStates();
    R().FlushStates();
    EXPECT_NE(R().GetStateCache().m_appliedTextures[1], R().GetStateCache().m_wantedTextures[1]);

    // Leaving the effect ends it once and sets the unchanged stages on the device again.
    const uint64_t setsBefore = stats.textureSets;
    // Ending the effect and drawing once must end it exactly once and set both stages: stage 0
    // again, and stage 1 for the first time.
    R().ClearEffect();
    R().DrawTexturedRect(strip, &rect);
    EXPECT_EQ(stats.effectEnds, 1u);
    EXPECT_GE(stats.textureSets, setsBefore + 2); // stage 0 re-set, stage 1 applied at last
    // Without the effect, the texel is red again.
    EXPECT_TRUE(Near(Pixel(20, 20), kRed, kFilterTolerance));
    R().ReleaseResource(second);
    R().ReleaseResource(effect);
    ReleaseTextures();
}

TEST_F(CRendererDraw, ScissorTableOn1280x720)
{
    CreateRenderer(1280, 720);

    struct Case
    {
        const char* what;
        std::function<void()> set;
        SScissorRect expected;
    };

    // The 640 × 480 virtual screen scales by 1280 / 640 = 2 across and 720 / 480 = 1.5 down, so
    // (10, 10) becomes (20, 15); negatives clamp to 0, and 700 × 2 or 500 × 1.5 clamp to 1280 and
    // 720; virtual rectangles round their left and top down, so 10.2 × 1.5 = 15.3 gives 15.
    const std::vector<Case> cases = {
        {"per axis: x by 2, y by 1.5", [&] { R().SetScissorRect(CRectI(10, 10, 100, 100)); }, {20, 15, 200, 150}},
        {"per axis, clamped at both edges", [&] { R().SetScissorRect(CRectI(-10, -10, 700, 500)); }, {0, 0, 1280, 720}},
        {"virtual: per axis too", [&] { R().SetScissorRectVirtual(CRect(10, 10, 100, 100)); }, {20, 15, 200, 150}},
        {"virtual: left of the screen becomes 0, rounded outwards",
         [&] { R().SetScissorRectVirtual(CRect(-5.5f, 10.2f, 100.1f, 200)); },
         {0, 15, 202, 300}},
        {"virtual: beyond the back buffer",
         [&] { R().SetScissorRectVirtual(CRect(600, 400, 900, 900)); },
         {1200, 600, 1280, 720}},
    };
    for (const Case& c : cases)
    {
        c.set();
        EXPECT_TRUE(R().GetStateCache().m_wantedScissorOn) << c.what;
        EXPECT_EQ(R().GetStateCache().m_wantedScissor, c.expected) << c.what;
    }
    // A world rectangle through the camera whose top-left corner is (100, 50).
    SCamera camera;
    camera.centreX = 420;
    camera.centreY = 290;
    R().SetCamera(camera);
    // The world corner (110, 60), minus the view's top-left (100, 50), is virtual (10, 10) and so
    // back-buffer (20, 15).
    R().SetScissorRectWorld(CRect(110, 60, 120.5f, 70));
    EXPECT_EQ(R().GetStateCache().m_wantedScissor, (SScissorRect{20, 15, 42, 30}));
    // Switching the scissor off clears only the flag; the stored rectangle stays as it was.
    R().DisableScissor();
    EXPECT_FALSE(R().GetStateCache().m_wantedScissorOn);
    EXPECT_EQ(R().GetStateCache().m_wantedScissor, (SScissorRect{20, 15, 42, 30}));

    // The scissor clips what is drawn, rows counted from the top.
    R().SetCamera(SCamera());
    R().Clear(kBlack);
    // Virtual (0, 0) to (320, 100) becomes back-buffer (0, 0) to (640, 150), so (639, 149) is kept
    // while (641, 10) and (10, 151) are cut.
    R().SetScissorRect(CRectI(0, 0, 320, 100));
    const CRect all(0, 0, 640, 480);
    R().FillRect(kRed, &all);
    EXPECT_EQ(Pixel(10, 10), kRed);
    EXPECT_EQ(Pixel(639, 149), kRed);
    EXPECT_EQ(Pixel(641, 10), kBlack);
    EXPECT_EQ(Pixel(10, 151), kBlack);
    R().DisableScissor();
}

// The virtual and the world scissor clip where the frame draws the same rectangle, on back buffers
// of every shape: what a scissored fill of the whole view leaves is the rectangle filled without a
// scissor, give or take the pixel that the scissor's outward rounding adds at an edge.
TEST_F(CRendererDraw, TheScissorClipsWhereTheFrameDrawsOnEveryShape)
{
    struct Size
    {
        uint32_t width, height;
    };

    // Sizes whose aspect ratio differs from 4:3 make the two axes scale differently.
    const Size sizes[] = {{640, 480}, {1280, 1024}, {1280, 720}, {1920, 1080}, {1680, 1050}};
    // The level's camera: zoomed in to 480 x 360 around a point far from the origin.
    SCamera level;
    // The view's top-left is (1700 − 240, 560 − 180) = (1460, 380); the level's virtual rectangle
    // is the world one minus that corner: 1540 − 1460 = 80, 470 − 380 = 90.
    level.centreX = 1700;
    level.centreY = 560;
    level.viewWidth = 480;
    level.viewHeight = 360;

    struct Case
    {
        const char* what;
        SCamera camera;
        CRect filled; ///< in the camera's units
        std::function<void()> clip;
    };

    const std::vector<Case> cases = {
        {"virtual, screen", SCamera(), CRect(112, 203, 305, 257),
         [&] { R().SetScissorRectVirtual(CRect(112, 203, 305, 257)); }},
        {"virtual, level", level, CRect(1540, 470, 1700, 520),
         [&] { R().SetScissorRectVirtual(CRect(80, 90, 240, 140)); }},
        {"world, level", level, CRect(1540, 470, 1700, 520),
         [&] { R().SetScissorRectWorld(CRect(1540, 470, 1700, 520)); }},
    };
    for (const Size& size : sizes)
    {
        // Calls the base teardown directly, so the fixture's temporary directory survives across
        // sizes.
        RenderFixture::TearDown(); // the renderer and window of the size before
        CreateRenderer(size.width, size.height);
        for (const Case& c : cases)
        {
            const std::string where =
                std::string(c.what) + " on " + std::to_string(size.width) + "x" + std::to_string(size.height);
            SCamera camera = c.camera;
            R().SetCamera(camera);
            // 2000 units each way around the camera covers the whole view for every camera here.
            const CRect everything(camera.centreX - 2000, camera.centreY - 2000, camera.centreX + 2000,
                                   camera.centreY + 2000);
            std::vector<uint32_t> filled;
            std::vector<uint32_t> clipped;
            R().Clear(kBlack);
            // The reference frame: the rectangle filled with no scissor.
            R().FillRect(kGreen, &c.filled);
            R().FlushStates();
            R().GetDevice().ReadPixels(0, 0, size.width, size.height, filled);
            R().Clear(kBlack);
            c.clip();
            // The clipped frame: everything filled, with the scissor limiting what is kept.
            R().FillRect(kGreen, &everything);
            R().DisableScissor();
            R().FlushStates();
            R().GetDevice().ReadPixels(0, 0, size.width, size.height, clipped);
            ASSERT_EQ(filled.size(), clipped.size()) << where;

            // Bounds of the green in each frame.
            auto bounds = [&size](const std::vector<uint32_t>& frame)
            {
                // Starting inverted means a frame with no green keeps right below left, which the
                // report prints as "nothing".
                int box[4] = {INT32_MAX, INT32_MAX, -1, -1};
                for (uint32_t y = 0; y < size.height; ++y)
                {
                    for (uint32_t x = 0; x < size.width; ++x)
                    {
                        if (frame[static_cast<size_t>(y) * size.width + x] == kGreen)
                        {
                            box[0] = std::min(box[0], static_cast<int>(x));
                            box[1] = std::min(box[1], static_cast<int>(y));
                            box[2] = std::max(box[2], static_cast<int>(x));
                            box[3] = std::max(box[3], static_cast<int>(y));
                        }
                    }
                }
                return std::vector<int>(box, box + 4);
            };
            const std::vector<int> drawn = bounds(filled);
            const std::vector<int> kept = bounds(clipped);
            ASSERT_GE(drawn[2], drawn[0]) << where << ": the rectangle was not drawn";
            bool same = true;
            for (int k = 0; k < 4; ++k)
            {
                // Each edge may differ by at most one pixel, from the scissor's outward rounding.
                same = same && std::abs(kept[k] - drawn[k]) <= 1;
            }
            auto text = [](const std::vector<int>& box)
            {
                return "(" + std::to_string(box[0]) + ", " + std::to_string(box[1]) + ")-(" + std::to_string(box[2]) +
                       ", " + std::to_string(box[3]) + ")";
            };
            EXPECT_TRUE(same) << where << ": the rectangle fills " << text(drawn) << ", the clip keeps "
                              << (kept[2] < kept[0] ? std::string("nothing") : text(kept));
        }
    }
}

TEST_F(CRendererDraw, RenderModes)
{
    CreateRenderer(640, 480);
    int32_t value = 99;
    for (int mode = 1; mode <= 4; ++mode)
    {
        // All four modes start at 0.
        EXPECT_TRUE(R().GetRenderMode(mode, value));
        EXPECT_EQ(value, 0) << mode;
    }
    value = 99;
    // An unknown mode is refused and leaves the output untouched; setting one does nothing.
    EXPECT_FALSE(R().GetRenderMode(5, value));
    EXPECT_EQ(value, 99);
    R().SetRenderMode(5, 1); // nothing

    const CRect rect(0, 0, 100, 100);
    // Mode 2: additive blending, off again restores the usual blend.
    R().Clear(0xFF404040);
    R().SetRenderMode(2, 7);
    EXPECT_TRUE(R().GetRenderMode(2, value));
    // The mode keeps the exact value given, not just on or off.
    EXPECT_EQ(value, 7);
    R().FillRect(0xFF404040, &rect);
    // Additive: 0x40 + 0x40 = 0x80 in each channel.
    EXPECT_TRUE(Near(Pixel(50, 50), 0xFF808080));
    R().SetRenderMode(2, 0);
    R().FillRect(0x80FF0000, &rect);
    // Alpha blends too: 0.5 x 0.5 + 1 x 0.5.
    EXPECT_TRUE(Near(Pixel(50, 50), 0xBFBF4040)) << std::hex << Pixel(50, 50);

    // Mode 3: a grey of 0x7F leaves the texture as it is.
    CResource* strip = Strip();
    // Repeating addressing lets the shifted UVs further down wrap until mode 4 stops that.
    static_cast<CTextureResource*>(strip)->SetTiles(true); // repeats like a level material, for mode 4
    R().Clear(kBlack);
    R().SetRenderMode(3, 1);
    // A 160 × 40 quad with UVs 0 to 1 is drawn as a fan of 2 triangles in format 0x13, which
    // matches SFullVertex.
    SFullVertex quad[4] = {{0, 0, 0, 0xFF7F7F7F, 0, 0},
                           {160, 0, 0, 0xFF7F7F7F, 1, 0},
                           {160, 40, 0, 0xFF7F7F7F, 1, 1},
                           {0, 40, 0, 0xFF7F7F7F, 0, 1}};
    strip->EnsureLoaded(0);
    strip->Bind(0);
    R().DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x13);
    EXPECT_TRUE(Near(Pixel(20, 20), kRed, kFilterTolerance)) << std::hex << Pixel(20, 20);
    // The vertex grey is doubled: 0x7F × 2 = 0xFE, so a white texel comes out 0xFEFEFE and red
    // stays red.
    EXPECT_TRUE(Near(Pixel(140, 20), 0xFFFEFEFE, kFilterTolerance)) << std::hex << Pixel(140, 20);
    R().SetRenderMode(3, 0);

    // Mode 4: u beyond 1 reads the transparent border instead of wrapping.
    for (SFullVertex& v : quad)
    {
        v.colour = kWhite;
        // u now runs 2 to 3, the same texels again when repeating.
        v.u += 2.0f;
    }
    R().Clear(kBlack);
    R().DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x13);
    EXPECT_TRUE(Near(Pixel(20, 20), kRed, kFilterTolerance)); // wrapped
    R().SetRenderMode(4, 1);
    R().Clear(kBlack);
    R().DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x13);
    EXPECT_EQ(Pixel(20, 20), kBlack);
    R().SetRenderMode(4, 0);

    // Mode 1: wireframe leaves the inside of a filled rectangle empty.
    R().Clear(kBlack);
    // In wireframe, a filled rectangle draws only its triangles' edges.
    R().SetRenderMode(1, 1);
    const CRect box(100, 100, 200, 200);
    R().FillRect(kWhite, &box);
    EXPECT_EQ(Pixel(170, 130), kBlack); // off the diagonal edge between the two triangles
    // The top edge at y 100 may land in row 99 or 100, so either row is accepted.
    EXPECT_TRUE(Pixel(150, 99) == kWhite || Pixel(150, 100) == kWhite); // the top edge
    R().SetRenderMode(1, 0);
    R().FillRect(kWhite, &box);
    EXPECT_EQ(Pixel(170, 130), kWhite);
    ReleaseTextures();
}

TEST_F(CRendererDraw, FillScreenGoesThroughTheCache)
{
    CreateRenderer(640, 480);
    CResource* strip = Strip();
    const CRect rect(0, 0, 160, 40);
    SCamera zoomed;
    zoomed.viewWidth = 100;
    zoomed.viewHeight = 100;
    R().SetCamera(zoomed);
    R().Clear(kBlack);
    // Covers both corners of the back buffer, even under a camera zoomed to 100 × 100.
    R().FillScreen(kGreen);
    EXPECT_EQ(Pixel(0, 0), kGreen);
    EXPECT_EQ(Pixel(639, 479), kGreen);
    R().SetCamera(SCamera());
    R().DrawTexturedRect(strip, &rect); // must come out textured, in the textured layout
    EXPECT_TRUE(Near(Pixel(20, 20), kRed, kFilterTolerance));
    EXPECT_TRUE(Near(Pixel(140, 20), kWhite, kFilterTolerance));
    // The textured draw touched only its own rectangle, and the fill around it remains.
    EXPECT_EQ(Pixel(200, 20), kGreen);
    ReleaseTextures();
}

TEST_F(CRendererDraw, DrawHelpersLeaveNoTextureOrEffect)
{
    CreateRenderer(640, 480);
    CResource* strip = Strip();
    WriteText("fx.fx",
              "@technique T20\n@vertex\nvoid main() { gl_Position = engineTransform * vec4(inPosition, 1.0); }\n"
              "@fragment\nvoid main() { outColour = vec4(1.0, 0.0, 1.0, 1.0); }\n@end\n");
    SEffectDesc desc;
    desc.loadNow = 1;
    desc.path = L"fx.fx";
    CResource* effect = nullptr;
    R().CreateResource(desc, kResourceEffect, effect);
    const CRect rect(0, 0, 160, 40);
    effect->Bind(30);
    R().DrawTexturedRect(strip, &rect);
    R().Clear(kBlack);
    // The helper draws in its own green, not the effect's magenta, and leaves the wanted effect
    // and every texture stage cleared.
    DrawFilledBox(CVec2(320, 240), CVec2(10, 10), kGreen);
    EXPECT_EQ(Pixel(320, 240), kGreen);
    EXPECT_EQ(R().GetStateCache().m_wantedEffect, nullptr);
    for (const plat::GlTexture* texture : R().GetStateCache().m_wantedTextures)
    {
        EXPECT_EQ(texture, nullptr);
    }
    // The next textured draw must set its texture again itself.
    R().DrawTexturedRect(strip, &rect); // binds its texture again
    EXPECT_TRUE(Near(Pixel(20, 20), kRed, kFilterTolerance));
    R().ReleaseResource(effect);
    ReleaseTextures();
}

TEST_F(CRendererDraw, DrawPrimitiveFromAVertexBuffer)
{
    CreateRenderer(640, 480);
    SVertexBufferDesc desc;
    desc.loadNow = 1;
    // Four vertices in format 0x03 take 4 × 16 = 64 bytes, which is what the memcpy copies.
    desc.format = 0x03;
    desc.dynamic = 1;
    desc.writeOnly = 1;
    desc.vertexCount = 4;
    CResource* buffer = nullptr;
    R().CreateResource(desc, kResourceVertexBuffer, buffer);
    auto* vb = static_cast<CVertexBufferResource*>(buffer);
    void* data = nullptr;
    ASSERT_TRUE(vb->Lock(&data, true));
    const SColourVertex quad[4] = {{10, 10, 0, kBlue}, {60, 10, 0, kBlue}, {60, 60, 0, kBlue}, {10, 60, 0, kBlue}};
    std::memcpy(data, quad, sizeof(quad));
    ASSERT_TRUE(vb->Unlock());
    R().UnbindAllTextures();
    ASSERT_TRUE(buffer->Bind(0));
    R().Clear(kBlack);
    // Starting at vertex 0, two fan triangles use vertices 0 to 3, the whole buffer.
    R().DrawPrimitive(kPrimitiveTriangleFan, 0, 2);
    EXPECT_EQ(Pixel(30, 30), kBlue);
    // Starting at vertex 2, two triangles would need vertices 2 to 5, past the 4 stored.
    R().DrawPrimitive(kPrimitiveTriangleFan, 2, 2); // would read past the buffer: nothing drawn
    const uint64_t streams = R().GetDevice().stats.streamSourceSets;
    R().DrawPrimitive(kPrimitiveTriangleFan, 0, 2);
    // Drawing from the same buffer again does not set the stream source again.
    EXPECT_EQ(R().GetDevice().stats.streamSourceSets, streams); // the same buffer stays bound
    // Draws from memory after a stream draw use their own layout again.
    const CRect r(100, 100, 120, 120);
    // A draw from memory right after a stream draw must still come out correct.
    R().FillRect(kRed, &r);
    EXPECT_EQ(Pixel(110, 110), kRed);
    R().ReleaseResource(buffer);
}

// What the window shows after the present: the picture through the gamma ramp, and with a ramp that
// changes no level the picture itself, copied without the correction pass.
TEST_F(CRendererDraw, PresentCorrectsThroughTheRampAndSkipsAnIdentityOne)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    CreateRenderer(kWidth, kHeight);
    // Eight stripes, 80 pixels wide and the full height, cover levels from 0 to 255 in every
    // channel.
    const uint32_t stripes[] = {0xFF000000, 0xFF010203, 0xFF102030, 0xFF7F8081,
                                0xFFFEFDFC, 0xFFFFFFFF, 0xFF3C9A05, 0xFFC0C0C0};

    struct Case
    {
        float brightness, contrast, gamma;
        bool corrected;
    };

    // Brightness 0, contrast 1 and gamma 1 give the identity ramp, which skips the correction
    // pass; the other two cases each need one.
    const Case cases[] = {{0.0f, 1.0f, 1.0f, false}, {0.0f, 1.0f, 2.2f, true}, {0.1f, 0.8f, 1.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gamma);
        R().m_brightness = c.brightness;
        R().m_contrast = c.contrast;
        R().m_gamma = c.gamma;
        R().ApplyGammaRamp();
        const auto& ramp = R().GetGammaRamp();
        R().Clear(kBlack);
        for (int i = 0; i < 8; ++i)
        {
            DrawFilledBox(CVec2(40.0f + 80.0f * static_cast<float>(i), 240.0f), CVec2(40.0f, 240.0f), stripes[i]);
        }
        std::vector<uint32_t> picture;
        R().FlushStates();
        R().GetDevice().ReadPixels(0, 0, kWidth, kHeight, picture);
        // Counted around Present, so only that frame's correction pass is measured.
        const uint64_t passes = R().GetDevice().stats.gammaPasses;
        R().Present();
        EXPECT_EQ(R().GetDevice().stats.gammaPasses - passes, c.corrected ? 1u : 0u);

        std::vector<uint32_t> shown(static_cast<size_t>(kWidth) * kHeight);
        GLint target = 0;
        // The current read framebuffer is saved so it can be restored after reading the window's
        // back buffer.
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &target);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Reads the default framebuffer, the window, not the renderer's own target.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, shown.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(target));

        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                const uint32_t source = picture[static_cast<size_t>(y) * kWidth + x];
                uint32_t expected = 0xFF000000u;
                for (int shift : {0, 8, 16})
                {
                    const uint32_t level = ramp[(source >> shift) & 0xFFu];
                    // The 16-bit ramp level is scaled to 8 bits with rounding: the identity entry
                    // 32896 gives (32896 × 255 + 32767) / 65535 = 128.
                    expected |= ((level * 255u + 32767u) / 65535u) << shift;
                }
                // The window's rows run the other way round from the picture's.
                const uint32_t seen = shown[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
                // One step of difference per channel is allowed for rounding in the pass.
                wrong += Near(seen, expected, 1) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
