// Renderer resources: sharing, reference counts, paths, failures, locks, effects and the cache.
#include "RenderTestSupport.h"
#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/render/ShaderResource.h"
#include "core/render/TextureResource.h"
#include "core/render/VertexBufferResource.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/PngEncode.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using render_test::RenderFixture;
using render_test::WriteImage;
using render_test::WriteText;

namespace
{
std::vector<uint32_t> Solid(uint32_t count, uint32_t colour)
{
    // A pixel list of count copies of one colour, for images of a single colour.
    return std::vector<uint32_t>(count, colour);
}

// An effect whose techniques each draw their texture (when named) or a fixed colour.
std::string EffectWithTechniques(const std::vector<std::pair<std::string, uint32_t>>& techniques)
{
    std::string text = "// test effect\n";
    for (const auto& [name, colour] : techniques)
    {
        char fragment[160];
        // Turns the colour's red, green and blue bytes into 0..1 floats for the GLSL literal, e.g.
        // 0xFF00FF00 gives vec4(0, 1, 0, 1.0); the colour's alpha byte is not used.
        std::snprintf(fragment, sizeof(fragment), "void main() { outColour = vec4(%g, %g, %g, 1.0); }\n",
                      ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
        // Each technique is written as an @technique line naming it, an @vertex section, an
        // @fragment section and a closing @end.
        text += "@technique " + name +
                "\n@vertex\nvoid main() { gl_Position = engineTransform * vec4(inPosition, 1.0); }\n"
                "@fragment\n" +
                std::string(fragment) + "@end\n";
    }
    return text;
}

// A PNG file of any simplified-API format (palette included), written by libpng itself.
void WritePngKind(const std::string& path, png_uint_32 format, uint32_t width, uint32_t height, const void* pixels,
                  const void* colormap = nullptr, int colormapEntries = 0)
{
    // The bytes come from libpng's encoder, so the file is a valid PNG of that exact format and
    // pixel layout.
    const std::vector<uint8_t> bytes =
        test_support::EncodePng(format, width, height, pixels, colormap, colormapEntries);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Texel (x, y) of the next smaller level, worked out on its own: the rounded mean of the texels of
// the level above inside the box it covers.
uint32_t BoxMean(const std::vector<uint32_t>& above, uint32_t width, uint32_t height, uint32_t x, uint32_t y)
{
    // The level below has half the sides, rounded down and never under 1, as its width and height.
    const uint32_t halfWidth = std::max(1u, width / 2);
    const uint32_t halfHeight = std::max(1u, height / 2);
    double sum[4] = {0, 0, 0, 0};
    int count = 0;
    // Box rows run from y * height / half to (y + 1) * height / half: for height 3 and half 1,
    // texel 0 covers rows 0 to 2.
    for (uint32_t sy = y * height / halfHeight; sy < (y + 1) * height / halfHeight; ++sy)
    {
        // For width 5 and half 2, texel 0 covers columns 0 and 1, and texel 1 covers columns 2, 3
        // and 4, so with an odd side the last box takes the extra column; count gains one per
        // texel taken.
        for (uint32_t sx = x * width / halfWidth; sx < (x + 1) * width / halfWidth; ++sx, ++count)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Channel c sits at bits 8c, so the four sums are blue, green, red and alpha of
                // the 0xAARRGGBB texels.
                sum[c] += (above[sy * width + sx] >> (8 * c)) & 0xFF;
            }
        }
    }
    uint32_t texel = 0;
    for (int c = 0; c < 4; ++c)
    {
        // lround rounds halves away from zero, so a box mean of 127.5 gives 128.
        texel |= static_cast<uint32_t>(std::lround(sum[c] / count)) << (8 * c);
    }
    return texel;
}
} // namespace

class CRendererResources : public RenderFixture
{
protected:
    void SetUp() override
    {
        // The renderer's setup runs first, then the temporary folder and the log are opened, so
        // last_run.log is written inside that folder.
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        LogOpen();
    }

    void TearDown() override
    {
        // The renderer is torn down before the log is closed, so its shutdown messages reach the
        // file, and the folder is removed last.
        RenderFixture::TearDown();
        LogClose();
        m_dir.reset();
    }

    // Reads the whole log as it stands, so each call sees every message written so far.
    std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    // An effect loaded at once, as a level loads its shaders; its load state tells how that went.
    CResource* LoadEffect(const std::wstring& path)
    {
        SEffectDesc desc;
        // loadNow makes the load happen inside CreateResource, so the returned resource's state
        // already shows how compiling went.
        desc.loadNow = 1;
        desc.path = path;
        CResource* effect = nullptr;
        R().CreateResource(desc, kResourceEffect, effect);
        return effect;
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
};

TEST_F(CRendererResources, TexturesAreSharedByExactPath)
{
    CreateRenderer(640, 480);
    WriteImage("t.png", 2, 2, Solid(4, 0xFFFFFFFF));
    // The renderer already holds resources of its own, so counts are taken relative to this value.
    const size_t before = R().GetResourceCount();
    CResource* a = nullptr;
    CResource* b = nullptr;
    CResource* c = nullptr;
    CResource* d = nullptr;
    R().LoadTexture(L"t.png", a);
    R().LoadTexture(L"t.png", b);
    R().LoadTexture(L"T.png", c);
    // After backslashes become '/', this path is "./t.png", which is not the same text as "t.png",
    // so it is a separate texture.
    R().LoadTexture(L".\\t.png", d); // backslashes become '/'
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // Two requests got the same texture; the differently cased path and the "./" path each made a
    // new one.
    EXPECT_EQ(a->GetReferences(), 2);
    EXPECT_EQ(static_cast<CTextureResource*>(d)->GetPath(), L"./t.png");
    EXPECT_FALSE(a->IsLoaded()); // image textures load on first use
    EXPECT_EQ(R().GetResourceCount(), before + 3);

    CResource* first = a;
    // Releasing clears the caller's pointer; with b still holding the texture, the count stays the
    // same and the texture stays usable.
    R().ReleaseResource(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(R().GetResourceCount(), before + 3);
    first->EnsureLoaded(0);
    EXPECT_TRUE(first->IsLoaded());
    // The last reference to the shared texture goes, so one resource leaves the renderer.
    R().ReleaseResource(b);
    EXPECT_EQ(R().GetResourceCount(), before + 2);
    R().ReleaseResource(c);
    R().ReleaseResource(d);
    EXPECT_EQ(R().GetResourceCount(), before);
}

TEST_F(CRendererResources, PathTable)
{
    CreateRenderer(640, 480);

    struct Case
    {
        std::wstring path;
        bool accepted;
        const char* message;
    };

    const Case cases[] = {
        {std::wstring(260, L'a'), true, nullptr},
        {std::wstring(261, L'a'), false, "Path too long, '"},
        {L"C:x.png", false, "Only local paths are supported, not 'C:x.png'"},
        {L"/etc/passwd", false, "Only local paths are supported, not '/etc/passwd'"},
        {L"//server/x.png", false, "Only local paths are supported"},
        {L"textures/../../x.png", false, "Only local paths are supported"},
        {L"..\\x.png", false, "Only local paths are supported"},
        {L"", false, "Only local paths are supported"},
        {L"textures/..x.png", true, nullptr},
    };
    for (const Case& c : cases)
    {
        // A non-null placeholder proves that a refusal writes nullptr rather than leaving the
        // pointer as it was.
        CResource* out = reinterpret_cast<CResource*>(uintptr_t{1});
        R().LoadTexture(c.path, out);
        if (c.accepted)
        {
            EXPECT_NE(out, nullptr) << WideToNarrow(c.path);
            R().ReleaseResource(out);
        }
        else
        {
            EXPECT_EQ(out, nullptr) << WideToNarrow(c.path);
            // The log keeps all earlier messages, so each refusal's text is looked for anywhere in
            // it.
            EXPECT_NE(Log().find(c.message), std::string::npos) << c.message;
        }
    }
}

TEST_F(CRendererResources, MissingOrCorruptImageStaysFailedAndDrawsNothing)
{
    CreateRenderer(640, 480);
    // The file starts with the PNG signature and then holds bytes no decoder accepts, so it fails
    // at decoding rather than at opening.
    WriteText("corrupt.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage that is not a PNG stream");
    for (const wchar_t* path : {L"missing.png", L"corrupt.png"})
    {
        CResource* texture = nullptr;
        R().LoadTexture(path, texture);
        ASSERT_NE(texture, nullptr);
        R().Clear(0xFF000000);
        const CRect rect(0, 0, 640, 480);
        // Drawing is the first use, which tries the load; the texture fails, nothing is drawn and
        // the clear colour remains.
        R().DrawTexturedRect(texture, &rect);
        EXPECT_TRUE(texture->HasFailed());
        EXPECT_FALSE(texture->IsLoaded());
        EXPECT_EQ(Pixel(320, 240), 0xFF000000u);
        R().DrawTexturedRect(texture, &rect); // each use tries again, still failing
        EXPECT_FALSE(texture->IsLoaded());
        R().ReleaseResource(texture);
    }
}

// An image file's size is checked against the renderer's limit before it is decoded: a file of a few
// bytes may declare a picture of gigabytes. An image at the limit still loads.
TEST_F(CRendererResources, ImagesPastTheTextureLimitAreRefusedBeforeDecoding)
{
    CreateRenderer(640, 480);
    // The side limit comes from the device; the cases are built from it so the edge and
    // one-past-the-edge sizes follow it.
    const uint32_t limit = ImageTextureSideLimit(R().GetDevice());
    ASSERT_EQ(limit, kMaxImageTextureSide); // the test device takes textures of that size
    std::vector<std::wstring> decoded;
    // The observer records each path that reaches decoding, so the test can tell a refusal from
    // the header apart from a failed decode.
    SetTextureDecodeObserver([&decoded](const std::wstring& path) { decoded.push_back(path); });

    // A header declaring 16384 x 16384 with a sound checksum, and the start of a stream.
    std::vector<uint8_t> huge = test_support::EncodePng(PNG_FORMAT_GRAY, 1, 1, "\x7f");
    const uint8_t side[4] = {0x00, 0x00, 0x40, 0x00};
    // In a PNG, bytes 16 and 20 hold the IHDR width and height, big-endian; both are replaced with
    // the side given above.
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    // The IHDR CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12; it is
    // stored big-endian at byte 29 so the header still checks.
    const uLong crc = crc32(0, &huge[12], 17);
    for (int i = 0; i < 4; ++i)
    {
        huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    WriteText("huge.png", std::string(huge.begin(), huge.end()));

    struct Case
    {
        const wchar_t* path;
        uint32_t width;
        uint32_t height;
        bool loads;
        std::string refusal;
    };
    const std::string limitText = std::to_string(limit) + " x " + std::to_string(limit);
    const Case cases[] = {
        {L"edge.png", limit, 1, true, ""},
        {L"wide.png", limit + 1, 1, false, std::to_string(limit + 1) + " x 1"},
        {L"tall.png", 1, limit + 1, false, "1 x " + std::to_string(limit + 1)},
        {L"huge.png", 0, 0, false, "16384 x 16384"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WideToNarrow(c.path));
        // A width of 0 marks the hand-made huge.png, which is already written.
        if (c.width > 0)
        {
            const std::vector<uint8_t> grey(static_cast<size_t>(c.width) * c.height, 0x40);
            WritePngKind(WideToNarrow(c.path), PNG_FORMAT_GRAY, c.width, c.height, grey.data());
        }
        CResource* texture = nullptr;
        R().LoadTexture(c.path, texture);
        ASSERT_NE(texture, nullptr);
        texture->EnsureLoaded(0);
        EXPECT_EQ(texture->IsLoaded(), c.loads);
        // A texture that loads must have been decoded and a refused one must never have been, so
        // the size check comes before decoding.
        EXPECT_EQ(std::find(decoded.begin(), decoded.end(), c.path) != decoded.end(), c.loads);
        if (!c.loads)
        {
            EXPECT_NE(Log().find("RM: Cannot decode texture, " + WideToNarrow(c.path) + " (" + c.refusal +
                                 " is larger than the renderer's limit of " + limitText + ")\n"),
                      std::string::npos)
                << Log();
        }
        R().ReleaseResource(texture);
    }
    SetTextureDecodeObserver({});
}

TEST_F(CRendererResources, LockLoadsFirstAndFailsCleanly)
{
    CreateRenderer(640, 480);
    CResource* missing = nullptr;
    R().LoadTexture(L"missing.png", missing);
    STextureLock lock;
    lock.level = 0;
    // Locking a texture whose file is missing fails: level -1 and no bits mark the failure.
    static_cast<CTextureResource*>(missing)->Lock(lock);
    EXPECT_EQ(lock.level, -1);
    EXPECT_EQ(lock.bits, nullptr);

    WriteImage("lockme.png", 4, 2, Solid(8, 0xFF0000FF));
    CResource* texture = nullptr;
    R().LoadTexture(L"lockme.png", texture);
    auto* t = static_cast<CTextureResource*>(texture);
    EXPECT_FALSE(t->IsLoaded());
    lock = STextureLock{};
    // The texture is not loaded yet; Lock loads it first and then hands out level 0 at the file's
    // 4 x 2 size.
    t->Lock(lock);
    ASSERT_EQ(lock.level, 0);
    ASSERT_NE(lock.bits, nullptr);
    EXPECT_EQ(lock.width, 4u);
    EXPECT_EQ(lock.height, 2u);
    EXPECT_EQ(lock.formatCode, kTextureFormatA8R8G8B8);
    auto* texels = static_cast<uint32_t*>(lock.bits);
    EXPECT_EQ(texels[0], 0xFF0000FFu); // the current texels come with the lock
    for (int i = 0; i < 8; ++i)
    {
        texels[i] = 0xFF00FF00;
    }
    // Unlocking level 0 sends the changed texels to the GL texture, so the draw below shows green.
    t->Unlock(0);
    R().Clear(0xFF000000);
    const CRect rect(0, 0, 640, 480);
    R().DrawTexturedRect(texture, &rect);
    EXPECT_EQ(Pixel(320, 240), 0xFF00FF00u);

    // A locked texture is never handed out again.
    CResource* again = nullptr;
    // The same path, asked for while the texture was locked and changed, gives a fresh texture
    // instead of the changed one.
    R().LoadTexture(L"lockme.png", again);
    EXPECT_NE(again, texture);
    R().ReleaseResource(again);
    R().ReleaseResource(texture);
    R().ReleaseResource(missing);
}

// Every PNG kind a texture file may be: level 0 holds exactly the file's pixels as 0xAARRGGBB (no
// alpha: 255), and each smaller level the box mean of the one above, odd sides included.
TEST_F(CRendererResources, TexturesHoldEveryPngKindsPixelsAndBoxMeanMipLevels)
{
    CreateRenderer(640, 480);
    constexpr uint32_t kWidth = 5;
    constexpr uint32_t kHeight = 3;
    auto value = [](uint32_t x, uint32_t y, uint32_t channel)
    { return static_cast<uint8_t>((x * 53 + y * 97 + channel * 71 + x * y * 13) & 0xFF); };
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> grey;
    std::vector<uint8_t> greyAlpha;
    std::vector<uint8_t> indices;
    const uint8_t palette[16] = {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0xFF,
                                 0x77, 0x88, 0x99, 0x80, 0xAA, 0xBB, 0xCC, 0x10}; // RGBA entries
    std::vector<uint32_t> expectRgba, expectRgb, expectGrey, expectGreyAlpha, expectPalette;
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const uint8_t r = value(x, y, 0), g = value(x, y, 1), b = value(x, y, 2), a = value(x, y, 3);
            rgba.insert(rgba.end(), {r, g, b, a});
            rgb.insert(rgb.end(), {r, g, b});
            grey.push_back(g);
            greyAlpha.insert(greyAlpha.end(), {g, a});
            // Palette indices cycle 0 to 3 along a row, shifted by two per row, so all four
            // entries are used.
            const uint8_t index = static_cast<uint8_t>((x + 2 * y) % 4);
            indices.push_back(index);
            const uint8_t* entry = palette + index * 4;
            expectRgba.push_back(uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
            expectRgb.push_back(0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
            // A grey sample g fills red, green and blue alike: multiplying by 0x010101 gives
            // 0x404040 for g = 0x40, with alpha 255 for formats that have none.
            expectGrey.push_back(0xFF000000u | uint32_t{g} * 0x010101u);
            expectGreyAlpha.push_back(uint32_t{a} << 24 | uint32_t{g} * 0x010101u);
            expectPalette.push_back(uint32_t{entry[3]} << 24 | uint32_t{entry[0]} << 16 | uint32_t{entry[1]} << 8 |
                                    entry[2]);
        }
    }
    WritePngKind("rgba.png", PNG_FORMAT_RGBA, kWidth, kHeight, rgba.data());
    WritePngKind("rgb.png", PNG_FORMAT_RGB, kWidth, kHeight, rgb.data());
    WritePngKind("grey.png", PNG_FORMAT_GRAY, kWidth, kHeight, grey.data());
    WritePngKind("grey_alpha.png", PNG_FORMAT_GA, kWidth, kHeight, greyAlpha.data());
    WritePngKind("palette.png", PNG_FORMAT_RGBA_COLORMAP, kWidth, kHeight, indices.data(), palette, 4);

    struct Case
    {
        const wchar_t* path;
        const std::vector<uint32_t>& expected;
    };

    const Case cases[] = {{L"rgba.png", expectRgba},
                          {L"rgb.png", expectRgb},
                          {L"grey.png", expectGrey},
                          {L"grey_alpha.png", expectGreyAlpha},
                          {L"palette.png", expectPalette}};
    for (const Case& c : cases)
    {
        const std::string what = WideToNarrow(c.path);
        CResource* resource = nullptr;
        R().LoadTexture(c.path, resource);
        ASSERT_NE(resource, nullptr) << what;
        resource->EnsureLoaded(0);
        auto* texture = static_cast<CTextureResource*>(resource);
        ASSERT_TRUE(texture->IsLoaded()) << what;
        const plat::GlTexture& gl = *texture->GetTexture();
        // A 5 x 3 image halves to 2 x 1 and then 1 x 1, so three levels in all.
        ASSERT_EQ(gl.Levels(), 3u) << what; // 5 x 3, 2 x 1, 1 x 1
        std::vector<uint32_t> level(kWidth * kHeight);
        gl.Download(0, level.data());
        EXPECT_EQ(level, c.expected) << what;
        for (uint32_t n = 1; n < gl.Levels(); ++n)
        {
            const uint32_t aboveWidth = gl.LevelWidth(n - 1);
            const uint32_t aboveHeight = gl.LevelHeight(n - 1);
            std::vector<uint32_t> expected;
            for (uint32_t y = 0; y < gl.LevelHeight(n); ++y)
            {
                for (uint32_t x = 0; x < gl.LevelWidth(n); ++x)
                {
                    // Each smaller level is checked against box means of the level read back from
                    // GL above it, not of the original pixels.
                    expected.push_back(BoxMean(level, aboveWidth, aboveHeight, x, y));
                }
            }
            std::vector<uint32_t> smaller(expected.size());
            gl.Download(n, smaller.data());
            EXPECT_EQ(smaller, expected) << what << " level " << n;
            // The level just checked becomes the source for the next one.
            level = smaller;
        }
        R().ReleaseResource(resource);
    }
}

TEST_F(CRendererResources, ReleasingATextureBoundOnTwoStagesLeavesNoStaleBinding)
{
    CreateRenderer(640, 480);
    WriteImage("two.png", 1, 1, Solid(1, 0xFFFFFFFF));
    CResource* texture = nullptr;
    R().LoadTexture(L"two.png", texture);
    texture->EnsureLoaded(0);
    ASSERT_TRUE(texture->Bind(0));
    ASSERT_TRUE(texture->Bind(3));
    // Flushing sends the wanted bindings to GL, so the applied slots hold the texture on stages 0
    // and 3 before the release.
    R().FlushStates();
    CRenderStateCache& cache = R().GetStateCache();
    const plat::GlTexture* gl = static_cast<CTextureResource*>(texture)->GetTexture();
    ASSERT_EQ(cache.m_appliedTextures[3], gl);
    R().ReleaseResource(texture);
    // The release must clear the texture from both the wanted and applied slots of all eight
    // stages, not only from the first one found.
    for (size_t stage = 0; stage < 8; ++stage)
    {
        EXPECT_EQ(cache.m_wantedTextures[stage], nullptr) << stage;
        EXPECT_EQ(cache.m_appliedTextures[stage], nullptr) << stage;
    }
    // A new texture that may reuse the GL name is bound again, not skipped.
    WriteImage("red.png", 1, 1, Solid(1, 0xFFFF0000));
    CResource* red = nullptr;
    R().LoadTexture(L"red.png", red);
    R().Clear(0xFF000000);
    const CRect rect(0, 0, 640, 480);
    // If a stale applied slot still held the old pointer and the new texture reused it, the bind
    // could be skipped; a red pixel shows it was made.
    R().DrawTexturedRect(red, &rect);
    EXPECT_EQ(Pixel(100, 100), 0xFFFF0000u);
    R().ReleaseResource(red);
}

TEST_F(CRendererResources, ReleasingTheBoundRenderTargetRestoresTheBackBuffer)
{
    CreateRenderer(640, 480);
    STextureDesc desc;
    desc.loadNow = 1;
    desc.keep = 1;
    desc.textureFlags = kTextureRenderTarget;
    desc.width = 64;
    desc.height = 64;
    desc.formatCode = kTextureFormatX8R8G8B8;
    desc.mipLevels = 1;
    CResource* target = nullptr;
    R().CreateResource(desc, kResourceTexture, target);
    ASSERT_TRUE(target && target->IsLoaded());
    // Binding at stage -1 makes the texture the render target; the flush applies it to the device.
    ASSERT_TRUE(target->Bind(-1));
    R().FlushStates();
    EXPECT_EQ(R().GetDevice().RenderTarget(), static_cast<CTextureResource*>(target)->GetSurface());
    R().ReleaseResource(target);
    // Releasing the target that is in use sets the device and the cache's wanted target back to
    // the back buffer.
    EXPECT_EQ(R().GetDevice().RenderTarget(), R().GetDevice().BackBuffer());
    EXPECT_EQ(R().GetStateCache().m_wantedRenderTarget, R().GetDevice().BackBuffer());
}

TEST_F(CRendererResources, RenderTargetKeepsRowZeroAtTheTop)
{
    CreateRenderer(640, 480);
    STextureDesc desc;
    desc.loadNow = 1;
    desc.textureFlags = kTextureRenderTarget;
    desc.width = 640;
    desc.height = 480;
    desc.formatCode = kTextureFormatX8R8G8B8;
    desc.mipLevels = 1;
    CResource* target = nullptr;
    R().CreateResource(desc, kResourceTexture, target);
    ASSERT_TRUE(target->Bind(-1));
    R().FlushStates();
    R().Clear(0xFF000000);
    const CRect top(0, 0, 640, 100);
    // The band is drawn into the target's top rows; drawing the target over the whole back buffer
    // must put it at the top, so its rows are not flipped.
    R().FillRect(0xFFFF0000, &top); // red band at the top of the target
    R().ResetRenderTarget();
    R().FlushStates(); // Clear works on the target the device has, like every device call
    R().Clear(0xFF000000);
    const CRect whole(0, 0, 640, 480);
    R().DrawTexturedRect(target, &whole);
    EXPECT_EQ(Pixel(320, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(320, 400), 0xFF000000u);
    R().ReleaseResource(target);
}

TEST_F(CRendererResources, EffectTechniqueByShaderLevel)
{
    CreateRenderer(640, 480);
    WriteText("two.fx", EffectWithTechniques({{"T11", 0xFF0000FF}, {"T20", 0xFF00FF00}, {"Tx1", 0xFFFF0000}}));
    CResource* effect = LoadEffect(L"two.fx");
    ASSERT_TRUE(effect && effect->IsLoaded());
    auto* shader = static_cast<CShaderResource*>(effect);
    // Tx1 is left out, so only the two techniques with level names count.
    EXPECT_EQ(shader->GetTechniques().size(), 2u);
    // The device's level is 30; a device of level 20 is the case of the content's table.
    R().GetStateCache().m_pixelShaderLevel = 20;

    struct Case
    {
        int level;
        uint32_t colour;
    };

    // Levels of 20 and above draw T20's green; levels below 20 draw T11's blue.
    const Case cases[] = {{30, 0xFF00FF00}, {20, 0xFF00FF00}, {19, 0xFF0000FF}, {11, 0xFF0000FF}};
    const CRect rect(0, 0, 640, 480);
    for (const Case& c : cases)
    {
        ASSERT_TRUE(effect->Bind(c.level));
        R().Clear(0xFF000000);
        // The fill's white is replaced by the bound technique's fixed colour.
        R().FillRect(0xFFFFFFFF, &rect);
        EXPECT_EQ(Pixel(320, 240), c.colour) << c.level;
    }
    R().ClearEffect();
    // A second request for the same path shares it.
    CResource* again = nullptr;
    SEffectDesc same;
    same.path = L"two.fx";
    // Without loadNow, the desc for the same path returns the already loaded effect.
    R().CreateResource(same, kResourceEffect, again);
    EXPECT_EQ(again, effect);
    R().ReleaseResource(again);
    R().ReleaseResource(effect);
}

TEST_F(CRendererResources, LoadingAnEffectBetweenDrawsLeavesTheNextDrawAlone)
{
    CreateRenderer(640, 480);
    WriteText("late.fx", EffectWithTechniques({{"T20", 0xFF0000FF}}));
    const CRect rect(0, 0, 640, 480);
    // The fixed-function drawing is in use before and after the load, into the back buffer and
    // into a render target alike.
    CResource* target = nullptr;
    STextureDesc targetDesc;
    targetDesc.loadNow = 1;
    targetDesc.textureFlags = kTextureRenderTarget;
    targetDesc.width = 64;
    targetDesc.height = 64;
    targetDesc.formatCode = kTextureFormatX8R8G8B8;
    targetDesc.mipLevels = 1;
    R().CreateResource(targetDesc, kResourceTexture, target);
    ASSERT_NE(target, nullptr);
    // A fixed-function draw and a flush come before the load, so its state is already applied when
    // the effect is compiled.
    R().FillRect(0xFF808080, &rect);
    R().FlushStates();
    CResource* effect = LoadEffect(L"late.fx");
    ASSERT_TRUE(effect && effect->IsLoaded());
    R().Clear(0xFF000000);
    R().FillRect(0xFF808080, &rect);
    // The fill's own grey, not the effect's blue, shows that loading the effect left no program
    // bound for the next draw.
    EXPECT_EQ(Pixel(320, 240), 0xFF808080u);

    ASSERT_TRUE(target->Bind(-1));
    R().FlushStates();
    R().Clear(0xFF000000);
    R().FillRect(0xFF00C000, &rect);
    // The same holds for a draw into the render target.
    EXPECT_EQ(Pixel(32, 32), 0xFF00C000u);
    R().ResetRenderTarget();
    R().ReleaseResource(target);
    R().ReleaseResource(effect);
}

// The shader files that do not compile, each with the way it fails: at the compiler, at the linker,
// in the effect format, or as bytes that are no text at all.
const std::pair<const char*, std::string> kUncompiledEffects[] = {
    {"bad.fx", "@technique T20\n@vertex\nvoid main() { gl_Position = nonsense; }\n@fragment\n"
               "void main() { outColour = vec4(1.0); }\n@end\n"},
    {"unlinked.fx", "@technique T20\n@vertex\nvoid main() { gl_Position = vec4(inPosition, 1.0); }\n@fragment\n"
                    "vec4 NeverDefined();\nvoid main() { outColour = NeverDefined(); }\n@end\n"},
    {"malformed.fx", "@technique T20\n@vertex\nvoid main() {}\n"},
    {"garbage.fx", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe@technique\n\x01\x02", 28)},
};

// A file that does not compile is logged with its name and the compiler's words, and holds no
// technique; a file that is not there fails to load and binds nothing.
TEST_F(CRendererResources, EffectsThatDoNotCompileAreLoggedWithTheirFile)
{
    CreateRenderer(640, 480);
    for (const auto& [path, text] : kUncompiledEffects)
    {
        SCOPED_TRACE(path);
        WriteText(path, text);
        CResource* effect = LoadEffect(NarrowToWide(path));
        ASSERT_NE(effect, nullptr);
        // A file that does not compile still counts as loaded, but it holds no effect and no
        // technique.
        EXPECT_TRUE(effect->IsLoaded());
        EXPECT_EQ(static_cast<CShaderResource*>(effect)->GetEffect(), nullptr);
        EXPECT_TRUE(static_cast<CShaderResource*>(effect)->GetTechniques().empty());
        // Each compile error is logged as the file's name followed by the compiler's text on the
        // next line.
        EXPECT_NE(Log().find(std::string("RM: Shader compilation error, ") + path + ": \n "), std::string::npos)
            << Log();
        R().ReleaseResource(effect);
    }
    // For a vertex section that fails to compile, the message names the technique and the stage.
    EXPECT_NE(Log().find("RM: Shader compilation error, bad.fx: \n technique T20: vertex:"), std::string::npos)
        << Log();
    CResource* effect = LoadEffect(L"absent.fx");
    ASSERT_NE(effect, nullptr);
    // A missing file fails, unlike one that does not compile.
    EXPECT_TRUE(effect->HasFailed());
    EXPECT_FALSE(effect->Bind(20)); // not loaded: nothing bound, no fatal message
    R().ReleaseResource(effect);
}

TEST_F(CRendererResources, EffectWithoutATechniqueForTheLevelEndsTheProcess)
{
    // The threadsafe style runs the death test in a freshly started copy of the test binary rather
    // than a plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CreateRenderer(640, 480);
    WriteText("t20.fx", EffectWithTechniques({{"T20", 0xFF00FF00}}));
    CResource* effect = LoadEffect(L"t20.fx");
    ASSERT_TRUE(effect && effect->IsLoaded());
    // Only T20 exists, so a request at level 11 finds no technique and ends the process; the exit
    // code is masked to the low byte the process's exit status keeps.
    EXPECT_EXIT(effect->Bind(11), testing::ExitedWithCode(kExitShaderModel & 0xFF),
                "This PC does not support shader model 1.1, which is required to run the game!");
    R().ReleaseResource(effect);
}

// A shader file that holds no technique the game can use, because it has none or because it does not
// compile, is damaged: the message that ends the game names that file instead of blaming the PC's
// shader model.
TEST_F(CRendererResources, DamagedEffectEndsTheProcessNamingTheFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CreateRenderer(640, 480);
    std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty.fx", ""},
        {"cut.fx", "// the comments at the top of a file whose techniques were cut off\n//\n"},
        {"renamed.fx", EffectWithTechniques({{"T3", 0xFF00FF00}, {"X20", 0xFF00FF00}})},
    };
    damaged.insert(damaged.end(), std::begin(kUncompiledEffects), std::end(kUncompiledEffects));
    for (const auto& [path, text] : damaged)
    {
        SCOPED_TRACE(path);
        WriteText(path, text);
        CResource* effect = LoadEffect(NarrowToWide(path));
        ASSERT_TRUE(effect && effect->IsLoaded());
        // At level 30 the process ends with the message that names the damaged file, not the
        // shader-model message.
        EXPECT_EXIT(effect->Bind(30), testing::ExitedWithCode(kExitShaderModel & 0xFF),
                    std::string("The shader file ") + path +
                        " is damaged:\nit holds no technique the game can use.\nThe game cannot run without it.");
        R().ReleaseResource(effect);
    }
}

TEST_F(CRendererResources, VertexBuffersAreNeverSharedAndReportBadFormats)
{
    CreateRenderer(640, 480);
    SVertexBufferDesc desc;
    desc.loadNow = 1;
    // Equal descs still give separate buffers, since vertex buffers are never shared.
    desc.format = 0x13;
    desc.dynamic = 1;
    desc.writeOnly = 1;
    desc.vertexCount = 6;
    CResource* a = nullptr;
    CResource* b = nullptr;
    R().CreateResource(desc, kResourceVertexBuffer, a);
    R().CreateResource(desc, kResourceVertexBuffer, b);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(static_cast<CVertexBufferResource*>(a)->GetVertexSize(), 24u);

    SVertexBufferDesc bad = desc;
    bad.format = 0x12; // no position
    CResource* c = nullptr;
    R().CreateResource(bad, kResourceVertexBuffer, c);
    // A format without a position is refused; the log lists the field counts read from the format.
    EXPECT_TRUE(c->HasFailed());
    EXPECT_NE(Log().find("RM: VB(VFErr): P:0 TC:1 C1:2 C2:0\n"), std::string::npos);

    // A static buffer refuses a discarding lock.
    SVertexBufferDesc still = desc;
    still.dynamic = 0;
    CResource* s = nullptr;
    R().CreateResource(still, kResourceVertexBuffer, s);
    void* data = nullptr;
    // The static buffer refuses a discarding lock, while a plain lock and unlock succeed.
    EXPECT_FALSE(static_cast<CVertexBufferResource*>(s)->Lock(&data, true));
    EXPECT_TRUE(static_cast<CVertexBufferResource*>(s)->Lock(&data, false));
    EXPECT_TRUE(static_cast<CVertexBufferResource*>(s)->Unlock());
    for (CResource* r : {a, b, c, s})
    {
        // ReleaseResource clears the pointer it is given, so each one is released through a copy
        // of the loop value.
        CResource* p = r;
        R().ReleaseResource(p);
    }
}

TEST_F(CRendererResources, KindZeroDoesNothingAndMismatchedKindsAreRefused)
{
    CreateRenderer(640, 480);
    STextureDesc desc;
    desc.path = L"x.png";
    // kResourceNone must leave the output as it was, so a non-null placeholder is checked to
    // survive.
    CResource* untouched = reinterpret_cast<CResource*>(uintptr_t{8});
    R().CreateResource(desc, kResourceNone, untouched);
    EXPECT_EQ(untouched, reinterpret_cast<CResource*>(uintptr_t{8}));
    CResource* out = nullptr;
    // A texture desc with the effect kind, or an unknown kind such as 4, gives no resource.
    R().CreateResource(desc, kResourceEffect, out);
    EXPECT_EQ(out, nullptr);
    R().CreateResource(desc, 4, out);
    EXPECT_EQ(out, nullptr);
}

TEST_F(CRendererResources, FontsShareByPathsAndScale)
{
    CreateRenderer(640, 480);
    const size_t before = R().GetResourceCount();
    SFontDesc desc;
    desc.imagePath = L"engine/e_font.png";
    desc.metricsPath = L"engine/e_font.dat";
    desc.scale = 1.0f;
    CResource* same = nullptr;
    R().CreateResource(desc, kResourceFont, same);
    // At scale 1 with these paths the request returns the renderer's own default font.
    EXPECT_EQ(same, R().GetDefaultFont());
    desc.scale = 2.0f;
    CResource* bigger = nullptr;
    R().CreateResource(desc, kResourceFont, bigger);
    EXPECT_NE(bigger, R().GetDefaultFont());
    // Only the scale-2 font is new: fonts share when paths and scale both match.
    EXPECT_EQ(R().GetResourceCount(), before + 1);
    R().ReleaseResource(same);
    R().ReleaseResource(bigger);
}

TEST_F(CRendererResources, ResetUnloadsAndReloadsEveryResource)
{
    CreateRenderer(640, 480);
    WriteImage("kept.png", 1, 1, Solid(1, 0xFF00FF00));
    CResource* kept = nullptr;
    R().LoadTexture(L"kept.png", kept);
    kept->EnsureLoaded(0);
    const plat::GlTexture* before = static_cast<CTextureResource*>(kept)->GetTexture();
    // SetFullscreen resets the device; afterwards the texture must still be loaded, still use the
    // same GL texture object and draw its green.
    R().SetFullscreen();
    EXPECT_TRUE(kept->IsLoaded());
    EXPECT_EQ(static_cast<CTextureResource*>(kept)->GetTexture(), before);
    R().Clear(0xFF000000);
    const CRect rect(0, 0, 640, 480);
    R().DrawTexturedRect(kept, &rect);
    EXPECT_EQ(Pixel(320, 240), 0xFF00FF00u);
    R().ReleaseResource(kept);
}

TEST(CResourceLoader, StartsQueuesAndStops)
{
    // A loader made with null arguments can start, wake and stop with nothing queued.
    CResourceLoader loader(nullptr, nullptr);
    loader.Start();
    EXPECT_FALSE(loader.HasPending());
    loader.Wake();
    loader.Stop();
    loader.Stop(); // stopping twice is harmless
}

// Every shader file the game ships compiles: one that did not would end the game at its first use.
TEST_F(CRendererResources, EveryShippedEffectCompiles)
{
    // The current folder becomes the data folder so shipped paths resolve; the log stays in the
    // temporary folder and is read by its full path.
    std::filesystem::current_path(testing_support::DataDir());
    CreateRenderer(640, 480);
    std::vector<std::wstring> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".fx")
        {
            paths.push_back(entry.path().lexically_relative(".").generic_wstring());
        }
    }
    // Sorting gives the files a fixed order, so a failure shows up at the same file on every run.
    std::sort(paths.begin(), paths.end());
    EXPECT_GE(paths.size(), 6u); // the three level effects, the post effect, the default, the editor's cursor
    for (const std::wstring& path : paths)
    {
        CResource* effect = LoadEffect(path);
        ASSERT_TRUE(effect && effect->IsLoaded()) << WideToNarrow(path);
        EXPECT_NE(static_cast<CShaderResource*>(effect)->GetEffect(), nullptr) << WideToNarrow(path);
        EXPECT_FALSE(static_cast<CShaderResource*>(effect)->GetTechniques().empty()) << WideToNarrow(path);
        R().ReleaseResource(effect);
    }
    const std::string log = testing_support::ReadFileText(m_dir->Path() / "last_run.log");
    EXPECT_NE(log.find("R: Renderer initialized"), std::string::npos) << log;
    // No file logged a compile error.
    EXPECT_EQ(log.find("RM: Shader compilation error"), std::string::npos) << log;
}

TEST_F(CRendererResources, ShippedEffectsCompileAndDraw)
{
    std::filesystem::current_path(testing_support::DataDir());
    CreateRenderer(640, 480);
    for (const wchar_t* path : {L"shaders/default.fx", L"engine/test_shader.fx"})
    {
        CResource* effect = LoadEffect(path);
        ASSERT_TRUE(effect && effect->IsLoaded()) << WideToNarrow(path);
        ASSERT_NE(static_cast<CShaderResource*>(effect)->GetEffect(), nullptr) << WideToNarrow(path);
        // The light parameters are set before the bind.
        static_cast<CShaderResource*>(effect)->SetVector("LightParams", 320, 240, -50, 300);
        ASSERT_TRUE(effect->Bind(30));
        R().Clear(0xFF000000);
        const CRect rect(0, 0, 640, 480);
        R().FillRect(0xFFFFFFFF, &rect); // no texture: stage 0 reads white
        // Any colour other than black shows the shader drew something.
        EXPECT_NE(Pixel(320, 240) & 0x00FFFFFF, 0u) << WideToNarrow(path);
        R().ClearEffect();
        R().ReleaseResource(effect);
    }
}
