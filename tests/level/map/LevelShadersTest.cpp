// The level effect slots (users, technique choice) and what each shipped level effect draws.
#include "level/map/LevelShaders.h"

#include "core/app/Log.h"
#include "core/render/ShaderResource.h"
#include "core/render/TextureResource.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using render_test::RenderFixture;
using render_test::WriteImage;

namespace
{
// One level vertex: position, surface coordinate, lightmap coordinate (vertex format 0x21).
struct SQuadVertex
{
    float x, y, z, u, v, lu, lv;
};

// A 4 x 4 texture whose left two columns hold `left` and right two columns `right`.
std::vector<uint32_t> Halves(uint32_t left, uint32_t right)
{
    std::vector<uint32_t> pixels(16);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        pixels[i] = (i % 4) < 2 ? left : right;
    }
    return pixels;
}

int Red(uint32_t argb)
{
    return static_cast<int>((argb >> 16) & 0xFF);
}
} // namespace

class LevelShadersTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        LogOpen();
    }

    void TearDown() override
    {
        while (GetLevelShaderUsers() > 0)
        {
            ReleaseLevelShaders();
        }
        for (CResource*& texture : m_textures)
        {
            R().ReleaseResource(texture);
        }
        RenderFixture::TearDown();
        LogClose();
        m_dir.reset();
    }

    void CopyShippedShaders()
    {
        std::filesystem::create_directories("shaders");
        for (const wchar_t* path : kLevelShaderPaths)
        {
            std::filesystem::copy_file(testing_support::DataDir() / std::filesystem::path(path), path);
        }
    }

    CResource* Texture(const char* path, const std::vector<uint32_t>& pixels)
    {
        WriteImage(path, 4, 4, pixels);
        CResource* texture = nullptr;
        R().LoadTexture(std::wstring(path, path + std::strlen(path)), texture);
        texture->EnsureLoaded(0);
        m_textures.push_back(texture);
        return texture;
    }

    size_t EffectCount()
    {
        size_t count = 0;
        for (size_t i = 0; i < R().GetResourceCount(); ++i)
        {
            count += R().GetResource(i)->GetKind() == kResourceEffect ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::vector<CResource*> m_textures;
};

TEST_F(LevelShadersTest, SlotsLiveWhileAnyUserHoldsThem)
{
    CopyShippedShaders();
    CreateRenderer(64, 64);
    EXPECT_EQ(GetLevelShader(1), nullptr);

    LoadLevelShaders();
    CResource* first[3] = {GetLevelShader(1), GetLevelShader(2), GetLevelShader(3)};
    EXPECT_EQ(EffectCount(), 3u);
    LoadLevelShaders(); // a second user (the map editor beside a running map) creates nothing new
    for (int level = 1; level <= 3; ++level)
    {
        ASSERT_NE(GetLevelShader(level), nullptr);
        EXPECT_EQ(GetLevelShader(level), first[level - 1]);
        EXPECT_EQ(GetLevelShader(level)->GetReferences(), 1);
        EXPECT_EQ(static_cast<CShaderResource*>(GetLevelShader(level))->GetPath(), kLevelShaderPaths[level - 1]);
    }
    EXPECT_EQ(EffectCount(), 3u);
    EXPECT_EQ(GetLevelShader(0), nullptr);
    EXPECT_EQ(GetLevelShader(4), nullptr);

    ReleaseLevelShaders(); // the first user leaves: the other one still draws with them
    EXPECT_EQ(GetLevelShader(2), first[1]);
    ReleaseLevelShaders();
    for (int level = 1; level <= 3; ++level)
    {
        EXPECT_EQ(GetLevelShader(level), nullptr);
    }
    EXPECT_EQ(EffectCount(), 0u);
    ReleaseLevelShaders(); // one release too many changes nothing
    EXPECT_EQ(GetLevelShaderUsers(), 0);
}

TEST_F(LevelShadersTest, BeginChoosesTheEffectOfTheLevel)
{
    CopyShippedShaders();
    CreateRenderer(64, 64);
    CRenderStateCache& cache = R().GetStateCache();

    // Empty slots draw without a level effect.
    ASSERT_TRUE(BeginLevelShader(1));
    EXPECT_EQ(cache.m_wantedEffect, nullptr);

    LoadLevelShaders();

    struct Case
    {
        int level;
        int slot; // 0: no level effect
    };

    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {4, 0}, {-1, 0}, {2, 2}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(BeginLevelShader(3)); // something in force before each call
        ASSERT_TRUE(BeginLevelShader(c.level)) << c.level;
        if (c.slot == 0)
        {
            EXPECT_EQ(cache.m_wantedEffect, nullptr) << c.level;
            EXPECT_EQ(cache.m_wantedTechnique, kNoTechnique) << c.level;
            continue;
        }
        auto* effect = static_cast<CShaderResource*>(GetLevelShader(c.slot));
        ASSERT_TRUE(effect->IsLoaded()) << c.level;
        EXPECT_EQ(cache.m_wantedEffect, effect->GetEffect()) << c.level;
        ASSERT_GE(cache.m_wantedTechnique, 0);
        EXPECT_EQ(effect->GetEffect()->Technique(static_cast<size_t>(cache.m_wantedTechnique)).name, "T20") << c.level;
    }
    // A device limited to shader model 2.0 still runs every level effect.
    cache.m_pixelShaderLevel = 20;
    for (int level = 1; level <= 3; ++level)
    {
        EXPECT_TRUE(BeginLevelShader(level)) << level;
    }
    R().ClearEffect();
}

TEST_F(LevelShadersTest, MissingEffectFileFailsTheBegin)
{
    CreateRenderer(64, 64); // no shaders/ folder here
    LoadLevelShaders();
    EXPECT_FALSE(BeginLevelShader(2));
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("lev_diff_bump.fx"), std::string::npos);
}

// A level draws with its effect at every frame: a missing effect file is logged once however many frames
// draw, and is still taken when it is put back.
TEST_F(LevelShadersTest, MissingEffectFileIsLoggedOnceAndTakenWhenPutBack)
{
    CreateRenderer(64, 64); // no shaders/ folder here
    LoadLevelShaders();
    for (int frame = 0; frame < 30; ++frame)
    {
        EXPECT_FALSE(BeginLevelShader(2));
    }
    const std::string log = testing_support::ReadFileText("last_run.log");
    const std::string line = "RM: Shader file cannot be read, shaders/lev_diff_bump.fx\n";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;

    CopyShippedShaders();
    EXPECT_TRUE(BeginLevelShader(2));
    EXPECT_TRUE(GetLevelShader(2)->IsLoaded());
    R().ClearEffect();
}

// A level effect whose file does not compile ends the game at the level's first drawing, with the
// box naming the file, instead of drawing the level unlit.
TEST_F(LevelShadersTest, LevelEffectThatDoesNotCompileEndsTheGameNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CopyShippedShaders();
    std::filesystem::remove("shaders/lev_diff_bump.fx");
    testing_support::WriteFileText("shaders/lev_diff_bump.fx", "@technique T20\n@vertex\nnot glsl at all\n@fragment\n"
                                                               "void main() { outColour = vec4(1.0); }\n@end\n");
    CreateRenderer(64, 64);
    LoadLevelShaders();
    EXPECT_TRUE(BeginLevelShader(1));
    EXPECT_EXIT(BeginLevelShader(2), testing::ExitedWithCode(kExitShaderModel & 0xFF),
                "The shader file shaders/lev_diff_bump.fx is damaged:\nit holds no technique the game can use.");
    R().ClearEffect();
}

// Each level effect draws the surface texture lit by the colour lightmap; the bump levels shade by
// the normal map against the light-vector lightmap, the specular level adds a highlight from the
// direct light (the lightmap above the ambient colour) where the normal map's alpha is glossy.
TEST_F(LevelShadersTest, LevelEffectsShadeByTheLightmaps)
{
    CopyShippedShaders();
    CreateRenderer(64, 64);
    std::filesystem::create_directories("textures");
    SCamera camera;
    camera.centreX = 32.0f;
    camera.centreY = 32.0f;
    camera.viewWidth = 64.0f;
    camera.viewHeight = 64.0f;
    BuildCameraMatrices(camera);
    R().SetCamera(camera);

    CResource* surface = Texture("textures/surface.png", std::vector<uint32_t>(16, 0xFF808080));
    // Left half fully lit, right half at a quarter.
    CResource* lightmap = Texture("textures/lightmap.png", Halves(0xFFFFFFFF, 0xFF404040));
    // Light from the right (+x) on the left half, from the left on the right half; 45 degrees up.
    CResource* lightVectors = Texture("textures/lightvec.png", Halves(0xFFDA80DA, 0xFF2580DA));
    CResource* flat = Texture("textures/flat_n.png", std::vector<uint32_t>(16, 0xFF8080FF));
    CResource* tiltedGlossy = Texture("textures/tilt_n.png", std::vector<uint32_t>(16, 0xFFDA80DA));
    CResource* tiltedMatt = Texture("textures/tilt_matt_n.png", std::vector<uint32_t>(16, 0x01DA80DA));

    LoadLevelShaders();
    const SQuadVertex quad[4] = {
        {0, 0, 0, 0, 0, 0, 0}, {64, 0, 0, 1, 0, 1, 0}, {64, 64, 0, 1, 1, 1, 1}, {0, 64, 0, 0, 1, 0, 1}};

    struct SDrawn
    {
        int left;
        int right;
    };

    auto draw = [&](int level, CResource* normals, float ambient) -> SDrawn
    {
        auto* effect = static_cast<CShaderResource*>(GetLevelShader(level));
        effect->EnsureLoaded(0);
        effect->SetMatrix("mat", camera.viewProjection);
        effect->SetVector("viewpoint", camera.centreX, camera.centreY, 80.0f, 0.0f);
        effect->SetVector("ambcolor", ambient, ambient, ambient, 0.0f);
        EXPECT_TRUE(BeginLevelShader(level));
        R().Clear(0xFF000000);
        surface->Bind(0);
        lightmap->Bind(1);
        normals->Bind(2);
        lightVectors->Bind(3);
        R().DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x21);
        const SDrawn drawn{Red(Pixel(8, 32)), Red(Pixel(56, 32))};
        R().ClearEffect();
        R().UnbindAllTextures();
        return drawn;
    };

    // Plain lightmap: 0x80 at full light, a quarter of it on the right.
    const SDrawn plain = draw(1, flat, 0.0f);
    EXPECT_NEAR(plain.left, 0x80, 3);
    EXPECT_NEAR(plain.right, 0x20, 3);

    // A flat normal map gives the plain lightmap.
    const SDrawn bumpFlat = draw(2, flat, 0.0f);
    EXPECT_NEAR(bumpFlat.left, plain.left, 4);
    EXPECT_NEAR(bumpFlat.right, plain.right, 4);

    // Tilted toward +x: brighter where the light comes from +x, dark where it comes from -x.
    const SDrawn bumpTilted = draw(2, tiltedGlossy, 0.0f);
    EXPECT_NEAR(bumpTilted.left, 181, 8);
    EXPECT_LE(bumpTilted.right, 3);

    // Specular: a glossy surface gains a highlight over a matt one; with the ambient colour as
    // bright as the lightmap there is no direct light and so no highlight.
    const SDrawn specMatt = draw(3, tiltedMatt, 0.0f);
    const SDrawn specGlossy = draw(3, tiltedGlossy, 0.0f);
    const SDrawn specAmbient = draw(3, tiltedGlossy, 1.0f);
    EXPECT_NEAR(specMatt.left, bumpTilted.left, 4);
    EXPECT_GE(specGlossy.left, specMatt.left + 40);
    EXPECT_NEAR(specAmbient.left, specMatt.left, 4);
    EXPECT_LE(specGlossy.right, 3);
}
