// The particle emitter: emission, ageing, the random sequence, the quad builders, and drawing read
// back from real GL.
#include "characters/combat/ParticleEmitter.h"

#include "core/app/GameApp.h"
#include "core/app/Random.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using render_test::Near;
using render_test::RenderFixture;

namespace
{
constexpr float kStep = 1.0f / 30.0f;

// Emitters built without a renderer: no texture and no buffer, but all the particle logic.
class ParticleLogic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDelta = g_DeltaTime;
        g_DeltaTime = kStep;
        // A fixed seed makes every random draw repeat from run to run.
        GameSeedRand(1);
    }

    void TearDown() override { g_DeltaTime = m_savedDelta; }

    float m_savedDelta = 0.0f;
};

// Counts the alive flags directly, as a check on the emitter's own count.
uint32_t CountAlive(const CParticleEmitter& e)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < e.GetCapacity(); ++i)
    {
        n += e.GetParticles()[i].alive ? 1 : 0;
    }
    return n;
}

// Places one particle exactly: position, velocity, full size, white and opaque.
void SetExactParticle(CParticleEmitter& e, CVec2 position, CVec2 velocity, float size)
{
    // Minimum and maximum are equal for each range, so no random draw can move the value.
    e.spawnBoxMin = e.spawnBoxMax = position;
    e.velocityBoxMin = e.velocityBoxMax = velocity;
    e.startSizeRange = e.endSizeRange = {size, size};
    // 10 s of life: longer than any test here runs, so nothing dies unless a test shortens it.
    e.lifeRange = {10.0f, 10.0f};
}

void ExpectVertex(const SParticleVertex& v, float x, float y, float u, float tv, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-3f) << what;
    EXPECT_NEAR(v.y, y, 1e-3f) << what;
    EXPECT_EQ(v.z, 0.0f) << what;
    // Texture coordinates are only ever 0 or 1, so they are compared exactly.
    EXPECT_EQ(v.u, u) << what;
    EXPECT_EQ(v.v, tv) << what;
}
} // namespace

TEST_F(ParticleLogic, EmissionAndAgeingFollowTheRules)
{
    struct Case
    {
        const char* name;
        std::function<void(CParticleEmitter&)> run;
        uint32_t alive;
    };

    const Case cases[] = {
        {"period 0 never emits by itself",
         [](CParticleEmitter& e)
         {
             e.emitPeriod = 0.0f;
             for (int i = 0; i < 90; ++i)
             {
                 e.Update();
             }
         },
         0},
        {"defaults emit one in the first update",
         [](CParticleEmitter& e)
         {
             e.lifeRange = {100.0f, 100.0f};
             e.Update();
         },
         1},
        {"defaults: still one after half a second",
         [](CParticleEmitter& e)
         {
             e.lifeRange = {100.0f, 100.0f};
             for (int i = 0; i < 15; ++i)
             {
                 e.Update();
             }
         },
         1},
        {"defaults: then one per second",
         [](CParticleEmitter& e)
         {
             e.lifeRange = {100.0f, 100.0f};
             // 75 steps are 2.5 s. Three particles fit one emission at the first update and then
             // one each second.
             for (int i = 0; i < 75; ++i)
             {
                 e.Update();
             }
         },
         3},
        {"a count of 2.5 per period emits 2",
         [](CParticleEmitter& e)
         {
             e.lifeRange = {100.0f, 100.0f};
             // The fraction is dropped: 2.5 becomes 2.
             e.emitCount = 2.5f;
             e.Update();
         },
         2},
        {"a negative count emits nothing",
         [](CParticleEmitter& e)
         {
             e.emitCount = -3.0f;
             e.Update();
         },
         0},
        {"five asked into three free slots add three",
         [](CParticleEmitter& e)
         {
             e.Emit(2);
             // Only 3 of the 5 slots are left after the first 2, so 3 are added and the rest are
             // dropped.
             e.Emit(5);
         },
         5},
        {"emit 0 does nothing", [](CParticleEmitter& e) { e.Emit(0); }, 0},
        {"default life of 1 s ends after 30 steps",
         [](CParticleEmitter& e)
         {
             e.emitPeriod = 0.0f;
             e.Emit(3);
             // 31 updates: one more than the 30 that make up 1 s at 1/30 s each.
             for (int i = 0; i < 31; ++i)
             {
                 e.Update();
             }
         },
         0},
    };
    for (const Case& c : cases)
    {
        // No renderer exists here, so this path never loads; only the particle logic runs.
        CParticleEmitter e(L"textures/none.png", 5);
        c.run(e);
        EXPECT_EQ(e.GetAliveCount(), c.alive) << c.name;
        EXPECT_EQ(CountAlive(e), e.GetAliveCount()) << c.name;
    }
}

TEST_F(ParticleLogic, SlotsCycleFromTheCursorAndAFullEmitterDrawsNoRandomValues)
{
    CParticleEmitter e(L"textures/none.png", 4);
    e.emitPeriod = 0.0f;
    e.Emit(1);
    // The cursor moves on before a slot is taken, so a new emitter, with its cursor at 0, fills
    // slot 1 first.
    EXPECT_TRUE(e.GetParticles()[1].alive); // a new emitter's first particle takes slot 1
    EXPECT_EQ(e.GetCursor(), 1u);
    e.Emit(3); // slots 2, 3, then wrapping to 0
    EXPECT_EQ(e.GetCursor(), 0u);
    EXPECT_EQ(e.GetAliveCount(), 4u);
    GameSeedRand(77);
    // The emitter is full, so all 1000 are dropped.
    e.Emit(1000); // everything is dropped
    const int next = GameRand();
    GameSeedRand(77);
    // The next value equals the first one after reseeding, so Emit drew nothing from the sequence.
    EXPECT_EQ(next, GameRand());
}

TEST_F(ParticleLogic, ParticleValuesComeFromTheSequenceInOrder)
{
    CParticleEmitter e(L"textures/none.png", 8);
    e.startColorMin = {0.1f, 0.2f, 0.3f, 0.4f};
    e.startColorMax = {0.5f, 0.6f, 0.7f, 0.8f};
    e.endColorMin = {0.0f, 0.1f, 0.0f, 0.2f};
    e.endColorMax = {0.9f, 0.8f, 0.7f, 0.6f};
    e.lifeRange = {2.0f, 3.0f};
    e.spawnAngle = {-1.0f, 1.0f};
    e.spawnRadius = {4.0f, 9.0f};
    e.spawnBoxMin = CVec2(10.0f, 20.0f);
    e.spawnBoxMax = CVec2(30.0f, 60.0f);
    e.velocityAngle = {0.5f, 2.5f};
    e.speedRange = {100.0f, 150.0f};
    e.velocityBoxMin = CVec2(-7.0f, -3.0f);
    e.velocityBoxMax = CVec2(7.0f, 9.0f);
    e.startSizeRange = {4.0f, 6.0f};
    e.endSizeRange = {10.0f, 20.0f};

    GameSeedRand(12345);
    e.Emit(1);
    const SParticle& p = e.GetParticles()[1];

    GameSeedRand(12345);
    // The test's model of one draw: min + (max - min) x GameRand() / 32767.
    const float k = 1.0f / 32767.0f;
    auto next = [k](float min, float max) { return min + (max - min) * (static_cast<float>(GameRand()) * k); };
    // Draw order: four start channels, four end channels, life, offset angle, offset length.
    const float sr = next(0.1f, 0.5f), sg = next(0.2f, 0.6f), sb = next(0.3f, 0.7f), sa = next(0.4f, 0.8f);
    const float er = next(0.0f, 0.9f), eg = next(0.1f, 0.8f), eb = next(0.0f, 0.7f), ea = next(0.2f, 0.6f);
    const float life = next(2.0f, 3.0f);
    const float offsetAngle = next(-1.0f, 1.0f);
    const float offsetLength = next(4.0f, 9.0f);
    // The spawn box is drawn y before x, and so is the velocity box below.
    const float py = next(20.0f, 60.0f);
    const float px = next(10.0f, 30.0f);
    const float direction = next(0.5f, 2.5f);
    const float speed = next(100.0f, 150.0f);
    const float vy = next(-3.0f, 9.0f);
    const float vx = next(-7.0f, 7.0f);
    const float startSize = next(4.0f, 6.0f);
    const float endSize = next(10.0f, 20.0f);

    EXPECT_FLOAT_EQ(p.startColor.r, sr);
    EXPECT_FLOAT_EQ(p.startColor.g, sg);
    EXPECT_FLOAT_EQ(p.startColor.b, sb);
    EXPECT_FLOAT_EQ(p.startColor.a, sa);
    EXPECT_FLOAT_EQ(p.endColor.r, er);
    EXPECT_FLOAT_EQ(p.endColor.g, eg);
    EXPECT_FLOAT_EQ(p.endColor.b, eb);
    EXPECT_FLOAT_EQ(p.endColor.a, ea);
    EXPECT_FLOAT_EQ(p.lifeTotal, life);
    EXPECT_FLOAT_EQ(p.lifeLeft, life);
    // The position is the box point plus a polar offset of the drawn angle and length.
    EXPECT_FLOAT_EQ(p.position.x, px + std::cos(offsetAngle) * offsetLength);
    EXPECT_FLOAT_EQ(p.position.y, py + std::sin(offsetAngle) * offsetLength);
    EXPECT_FLOAT_EQ(p.velocity.x, vx + std::cos(direction) * speed);
    EXPECT_FLOAT_EQ(p.velocity.y, vy + std::sin(direction) * speed);
    // Sizes are kept as halves of the drawn full size.
    EXPECT_FLOAT_EQ(p.startHalfSize, startSize / 2);
    EXPECT_FLOAT_EQ(p.endHalfSize, endSize / 2);
}

TEST_F(ParticleLogic, MotionAccelerationDampingAndDeath)
{
    g_DeltaTime = 0.25f;
    CParticleEmitter e(L"textures/none.png", 2);
    e.emitPeriod = 0.0f;
    SetExactParticle(e, CVec2(0, 0), CVec2(8, 0), 1.0f);
    // 0.5 s of life at 0.25 s steps reaches exactly 0 on the second update.
    e.lifeRange = {0.5f, 0.5f};
    e.acceleration = CVec2(0, 4);
    e.damping = 2.0f;
    e.Emit(1);
    e.Update();
    const SParticle& p = e.GetParticles()[1];
    // v = (8, 0) + (0, 4) x 0.25 = (8, 1); then v -= v x 2 x 0.25 = (4, 0.5); x += v x 0.25.
    EXPECT_FLOAT_EQ(p.velocity.x, 4.0f);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.5f);
    // x = 4 x 0.25 = 1 and y = 0.5 x 0.25 = 0.125, using the velocity after acceleration and
    // damping.
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    EXPECT_FLOAT_EQ(p.position.y, 0.125f);
    // The life reaches exactly 0 in the second step: the particle dies there and does not move.
    e.Update();
    EXPECT_FALSE(p.alive);
    EXPECT_EQ(e.GetAliveCount(), 0u);
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    // A step of length 0 (time scale 0) ages and moves nothing.
    g_DeltaTime = 0.0f;
    // With capacity 2 and the cursor at 1, the cursor wraps and this particle takes slot 0.
    e.Emit(1);
    const SParticle& q = e.GetParticles()[0];
    const CVec2 before = q.position;
    e.Update();
    EXPECT_TRUE(q.alive);
    // Checked against the slot's position right after emission, so any movement would show.
    EXPECT_EQ(q.position, before);
}

TEST_F(ParticleLogic, ColourBytesAndTheAgeOfAParticleNeverUpdated)
{
    struct Case
    {
        float channel;
        uint32_t byte;
    };

    // The channel is scaled by 255, rounded and clamped: 0.5 x 255 = 127.5 gives 128, and 0.2 x
    // 255 = 51. Values out of range clamp, and NaN gives 0.
    const Case cases[] = {{1.0f, 255},
                          {0.5f, 128},
                          {0.0f, 0},
                          {-0.3f, 0},
                          {1.7f, 255},
                          {0.2f, 51},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(CParticleEmitter::ChannelToByte(c.channel), c.byte) << c.channel;
    }

    // A particle with no life at all (drawn before any update) is drawn as at its death: the end
    // colour and the end size, no NaN.
    CParticleEmitter e(L"textures/none.png", 2);
    e.emitPeriod = 0.0f;
    SetExactParticle(e, CVec2(50, 50), CVec2(0, 0), 4.0f);
    e.endSizeRange = {10.0f, 10.0f};
    e.lifeRange = {0.0f, 0.0f};
    e.startColorMin = e.startColorMax = {1.0f, 1.0f, 1.0f, 1.0f};
    e.endColorMin = e.endColorMax = {0.0f, 0.5f, 1.0f, 0.5f};
    e.Emit(1);
    // Six vertices per particle: two triangles.
    std::vector<SParticleVertex> v(6);
    CParticleEmitter::BuildQuads(v.data(), e);
    // The bytes run alpha, red, green, blue from the top: 0.5 gives 0x80, 0 gives 0x00, 0.5 gives
    // 0x80, 1 gives 0xFF.
    EXPECT_EQ(v[0].colour, 0x800080FFu);
    // End size 10 means a half size of 5, so the top-left corner is 50 - 5 = 45.
    ExpectVertex(v[0], 45, 45, 0, 0, "top left at the end size");
}

TEST_F(ParticleLogic, SquareQuadsHaveTheFullSizeAsEdge)
{
    CParticleEmitter e(L"textures/none.png", 4);
    e.emitPeriod = 0.0f;
    SetExactParticle(e, CVec2(100, 60), CVec2(0, 0), 8.0f);
    e.startColorMin = e.startColorMax = {1.0f, 0.0f, 0.5f, 1.0f};
    e.endColorMin = e.endColorMax = e.startColorMin;
    e.Emit(1);
    std::vector<SParticleVertex> v(6);
    CParticleEmitter::BuildQuads(v.data(), e);
    // Half size 4 around (100, 60) gives the corners 96..104 by 56..64.
    ExpectVertex(v[0], 96, 56, 0, 0, "0");
    ExpectVertex(v[1], 104, 56, 1, 0, "1");
    ExpectVertex(v[2], 104, 64, 1, 1, "2");
    // The two triangles share the bottom-right and top-left corners, which is why both appear
    // twice.
    ExpectVertex(v[3], 104, 64, 1, 1, "3");
    ExpectVertex(v[4], 96, 64, 0, 1, "4");
    ExpectVertex(v[5], 96, 56, 0, 0, "5");
    for (const SParticleVertex& vertex : v)
    {
        // (1, 0, 0.5, 1) gives the bytes FF, FF, 00, 80 in alpha, red, green, blue order.
        EXPECT_EQ(vertex.colour, 0xFFFF0080u);
    }
}

TEST_F(ParticleLogic, StreakQuadsOfAWorkedExample)
{
    // P (100, 50), v (30, 40) (direction (0.6, 0.8)), h 5, streak factor 0.1: the corner offset is
    // the direction turned back by 45 degrees, times h: (4.94975, 0.70711).
    struct Case
    {
        int32_t mode;
        float corners[4][2]; // F1, F2, R1, R2
    };

    // The velocity times the streak factor is (3, 4). Trailing keeps the front corners at P +
    // offset and P + offset turned by 90 degrees, and pushes the rear corners back by (3, 4):
    // 95.05025 - 3 = 92.05025. Leading pushes the front corners forward by (3, 4) instead and
    // keeps the rear at P.
    const Case cases[] = {
        {kQuadStreakTrailing,
         {{104.94975f, 50.70711f}, {99.29289f, 54.94975f}, {92.05025f, 45.29289f}, {97.70711f, 41.05025f}}},
        {kQuadStreakLeading,
         {{107.94975f, 54.70711f}, {102.29289f, 58.94975f}, {95.05025f, 49.29289f}, {100.70711f, 45.05025f}}},
    };
    for (const Case& c : cases)
    {
        CParticleEmitter e(L"textures/none.png", 2);
        e.emitPeriod = 0.0f;
        e.streakFactor = 0.1f;
        e.quadMode = c.mode;
        SetExactParticle(e, CVec2(100, 50), CVec2(30, 40), 10.0f);
        e.Emit(1);
        std::vector<SParticleVertex> v(6);
        if (c.mode == kQuadStreakTrailing)
        {
            CParticleEmitter::BuildQuadsRotated(v.data(), e);
        }
        else
        {
            CParticleEmitter::BuildQuadsRotated2(v.data(), e);
        }
        const float(*k)[2] = c.corners;
        ExpectVertex(v[0], k[0][0], k[0][1], 0, 0, "F1");
        ExpectVertex(v[1], k[1][0], k[1][1], 1, 0, "F2");
        ExpectVertex(v[2], k[2][0], k[2][1], 1, 1, "R1");
        ExpectVertex(v[3], k[2][0], k[2][1], 1, 1, "R1 again");
        ExpectVertex(v[4], k[3][0], k[3][1], 0, 1, "R2");
        ExpectVertex(v[5], k[0][0], k[0][1], 0, 0, "F1 again");
    }

    // At rest a streak points along +x and is a square of diagonal 2h, whatever the streak factor.
    for (const int32_t mode : {kQuadStreakTrailing, kQuadStreakLeading})
    {
        CParticleEmitter e(L"textures/none.png", 2);
        e.emitPeriod = 0.0f;
        // The velocity is zero, so even a factor of 25 stretches nothing.
        e.streakFactor = 25.0f;
        SetExactParticle(e, CVec2(0, 0), CVec2(0, 0), 10.0f);
        e.Emit(1);
        std::vector<SParticleVertex> v(6);
        (mode == kQuadStreakTrailing ? CParticleEmitter::BuildQuadsRotated
                                     : CParticleEmitter::BuildQuadsRotated2)(v.data(), e);
        // The +x direction turned back by 45 degrees times h = 5 gives (d, -d). Opposite corners
        // are then sqrt(8 d^2) = 10 = 2h apart.
        const float d = 5.0f * std::sqrt(0.5f);
        ExpectVertex(v[0], d, -d, 0, 0, "F1 at rest");
        ExpectVertex(v[1], d, d, 1, 0, "F2 at rest");
        ExpectVertex(v[2], -d, d, 1, 1, "R1 at rest");
        ExpectVertex(v[4], -d, -d, 0, 1, "R2 at rest");
    }
}

TEST_F(ParticleLogic, ResizeKeepsParticlesAndShrinkingStaysInside)
{
    CParticleEmitter e(L"textures/none.png", 0); // a capacity of 0 becomes 1
    EXPECT_EQ(e.GetCapacity(), 1u);
    e.Resize(10);
    e.emitPeriod = 0.0f;
    e.lifeRange = {100.0f, 100.0f};
    // The cursor starts at 0, so 9 particles take slots 1..9, leaving slot 0 free.
    e.Emit(9); // slots 1..9; the cursor ends at 9
    ASSERT_EQ(e.GetCursor(), 9u);
    const CVec2 kept = e.GetParticles()[2].position;
    e.Resize(4);
    EXPECT_EQ(e.GetCapacity(), 4u);
    // Shrinking to 4 keeps slots 0..3 and pulls the cursor back to the last slot, 3.
    EXPECT_EQ(e.GetCursor(), 3u);
    EXPECT_EQ(e.GetAliveCount(), 3u); // slots 1..3 survived
    EXPECT_EQ(e.GetParticles()[2].position, kept);
    // Slot 0 is the only free slot; the other 4 asked for are dropped.
    e.Emit(5); // one free slot (0) is found within the smaller array
    EXPECT_EQ(e.GetAliveCount(), 4u);
    EXPECT_TRUE(e.GetParticles()[0].alive);
    e.Update();
    EXPECT_EQ(e.GetAliveCount(), 4u);
    e.Resize(6); // growing keeps every particle and adds free slots
    EXPECT_EQ(e.GetAliveCount(), 4u);
    EXPECT_TRUE(e.GetParticles()[3].alive);
    EXPECT_FALSE(e.GetParticles()[5].alive);
    // Growing to 6 adds free slots 4 and 5, and the cursor stops at 5.
    e.Emit(5); // only slots 4 and 5 are free
    EXPECT_EQ(e.GetAliveCount(), 6u);
    EXPECT_EQ(e.GetCursor(), 5u);
}

namespace
{
constexpr uint32_t kBlack = 0xFF000000;

// Emitters on a real renderer over a 4 x 4 white texture written into a scratch folder.
class ParticleDraw : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        std::filesystem::create_directories("textures");
        // A plain white texture, so a particle's pixels show its tint alone.
        render_test::WriteImage("textures/white.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
        CreateRenderer(320, 240);
        m_savedDelta = g_DeltaTime;
        g_DeltaTime = kStep;
        SCamera camera;
        camera.centreX = 160;
        camera.centreY = 120;
        camera.viewWidth = 320;
        camera.viewHeight = 240;
        // A 320 x 240 view centred on (160, 120), drawn to a 320 x 240 target, puts world point
        // (x, y) on pixel (x, y), as the draw tests read it.
        R().SetCamera(camera);
    }

    void TearDown() override
    {
        g_DeltaTime = m_savedDelta;
        RenderFixture::TearDown();
        g_Renderer = nullptr;
        m_dir.reset();
    }

    std::unique_ptr<CParticleEmitter> MakeEmitter(const wchar_t* texture = L"textures/white.png")
    {
        auto e = std::make_unique<CParticleEmitter>(texture, 16);
        // Period 0, so only explicit Emit calls add particles.
        e->emitPeriod = 0.0f;
        return e;
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    float m_savedDelta = 0.0f;
};
} // namespace

TEST_F(ParticleDraw, AParticleShowsAsItsTintedSquare)
{
    auto e = MakeEmitter();
    SetExactParticle(*e, CVec2(100, 80), CVec2(0, 0), 8.0f);
    e->startColorMin = e->startColorMax = {1.0f, 0.0f, 0.0f, 1.0f};
    e->endColorMin = e->endColorMax = e->startColorMin;
    e->Emit(1);
    R().Clear(kBlack);
    e->Draw();
    EXPECT_TRUE(Near(Pixel(100, 80), 0xFFFF0000, 3));
    // The 8 x 8 square around (100, 80) spans 96..104, so (97, 77) lies inside and (105, 80) and
    // (100, 85) lie outside.
    EXPECT_TRUE(Near(Pixel(97, 77), 0xFFFF0000, 3)); // inside the 8 x 8 square
    EXPECT_EQ(Pixel(105, 80), kBlack);
    EXPECT_EQ(Pixel(100, 85), kBlack);

    // Without updates the particles stay where they are and still draw.
    R().Clear(kBlack);
    e->Draw();
    EXPECT_TRUE(Near(Pixel(100, 80), 0xFFFF0000, 3));
}

TEST_F(ParticleDraw, NothingIsDrawnWithoutParticlesTextureOrBuilder)
{
    struct Case
    {
        const char* name;
        const wchar_t* texture;
        int32_t mode;
        uint32_t emit;
    };

    const Case cases[] = {
        {"no living particle", L"textures/white.png", kQuadSquare, 0},
        {"a texture that does not load", L"textures/missing.png", kQuadSquare, 1},
        {"a quad mode without a builder", L"textures/white.png", 2, 1},
    };
    for (const Case& c : cases)
    {
        auto e = MakeEmitter(c.texture);
        SetExactParticle(*e, CVec2(100, 80), CVec2(5, 0), 8.0f);
        e->quadMode = c.mode;
        e->Emit(c.emit);
        R().Clear(kBlack);
        // The draw-call counter is read before and after Draw; it must not change in any case.
        const uint64_t draws = R().GetDevice().stats.glDrawCalls;
        e->Draw();
        EXPECT_EQ(R().GetDevice().stats.glDrawCalls, draws) << c.name;
        EXPECT_EQ(Pixel(100, 80), kBlack) << c.name;
        e->Update(); // the particles still move
        // Life is 10 s, so every emitted particle is still alive after the update.
        EXPECT_EQ(e->GetAliveCount(), c.emit) << c.name;
    }
}

TEST_F(ParticleDraw, ReleasesItsTextureAndBufferWhenDeleted)
{
    const size_t before = R().GetResourceCount();
    {
        auto e = MakeEmitter();
        // Two resources per emitter: its texture and its vertex buffer.
        EXPECT_EQ(R().GetResourceCount(), before + 2);
        ASSERT_NE(e->GetTexture(), nullptr);
        EXPECT_TRUE(e->GetTexture()->IsLoaded()); // loaded at once
        // Resizing swaps the buffer, so the count stays the same.
        e->Resize(40);                            // a new buffer in place of the old one
        EXPECT_EQ(R().GetResourceCount(), before + 2);
    }
    // Leaving the scope destroys the emitter, which gives back both resources.
    EXPECT_EQ(R().GetResourceCount(), before);
}
