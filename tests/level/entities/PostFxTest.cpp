// Post-processing: the quad's colours and size from the injury, alert and time scale, the flash
// after an injury on a stepped clock, the level picture put on the screen through the effect and
// read back, and the fades and mission banners of the overlay pass.
#include "level/entities/PostFx.h"

#include "characters/actors/Enemy.h"
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/map/GameMap.h"
#include "characters/actors/Player.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/entities/HudTestSupport.h"
#include "tests/support/GameMapAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using hud_test::BlueOf;
using hud_test::CHudApp;
using hud_test::GreenOf;
using hud_test::RedOf;
using map_test::PixelOf;

namespace
{
uint32_t RedByte(uint32_t specular)
{
    return specular >> 24;
}

// A running level without a map file: the game map (which makes "_pfx" and "_pfxb"), a player and
// an enemy whose suspicion sets the alert level.
struct SLevel
{
    SLevel()
    {
        map = static_cast<CGameMap*>(g_EntityManager->Create("game_map", nullptr));
        // A player whose health the test sets: it neither steps nor draws.
        player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
        player->m_updateEnabled = false;
        player->m_drawEnabled = false;
        // The enemy holds the suspicion the test gives it.
        enemy = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", nullptr));
        enemy->m_updateEnabled = false;
        postFx = static_cast<CPostFx*>(g_EntityManager->FindByType("_pfx"));
    }

    CGameMap* map = nullptr;
    CHPlayer* player = nullptr;
    CHEnemy* enemy = nullptr;
    CPostFx* postFx = nullptr;
};

void SetTimeScale(float scale)
{
    g_GameApp->SetTimeScale(scale);
}

// The first column along the row that is lit (green above 60): where the dark left part of the
// level picture ends.
int EdgeAlongRow(const std::vector<uint32_t>& frame, int y)
{
    for (int x = 0; x < 640; ++x)
    {
        if (GreenOf(PixelOf(frame, x, y)) > 60)
        {
            return x;
        }
    }
    return -1;
}
} // namespace

TEST(CPostFx, QuadColoursFollowInjuryAlertAndTimeScale)
{
    // Unhurt at normal speed: no tint, no wobble, the quad exactly over the screen.
    SPostFxQuad quad = ComputePostFxQuad(0.0f, 0.0f, 3.7f, 0.0f, 1.0f);
    EXPECT_EQ(quad.diffuse, 0xFAFFFFFFu);
    EXPECT_EQ(quad.specular, 0u);
    EXPECT_FLOAT_EQ(quad.margin, 0.0f);
    EXPECT_FLOAT_EQ(quad.offset.x, 0.0f);
    EXPECT_FLOAT_EQ(quad.offset.y, 0.0f);

    struct ScaleCase
    {
        float timeScale;
        uint32_t alpha;
    };

    for (const ScaleCase& c :
         {ScaleCase{0.5f, 150}, ScaleCase{1.0f, 250}, ScaleCase{2.0f, 250}, ScaleCase{0.0f, 50}, ScaleCase{0.25f, 100}})
    {
        EXPECT_EQ(ComputePostFxQuad(0.0f, 0.0f, 0.0f, 0.0f, c.timeScale).diffuse, (c.alpha << 24) | 0xFFFFFFu)
            << c.timeScale;
    }

    struct AlertCase
    {
        float alert;
        uint32_t g;
    };

    for (const AlertCase& c : {AlertCase{0.49f, 0}, AlertCase{0.5f, 5}, AlertCase{1.0f, 10}, AlertCase{0.0f, 0}})
    {
        EXPECT_EQ(ComputePostFxQuad(0.0f, c.alert, 0.0f, 0.0f, 1.0f).specular, ((c.g / 2) << 8) | c.g) << c.alert;
    }

    // No health: the injury byte pulses between 160 and 200 four times a second.
    for (float timer = 0.0f; timer < 2.0f; timer += 0.01f)
    {
        const SPostFxQuad hurt = ComputePostFxQuad(1.0f, 0.0f, timer, 0.0f, 1.0f);
        const bool beat = std::sin(4.0f * 3.14159265f * timer) > 0.9f;
        const uint32_t r = RedByte(hurt.specular - (beat ? 0x11112288u : 0u));
        EXPECT_GE(r, 160u) << timer;
        EXPECT_LE(r, 200u) << timer;
        const uint32_t plain = (r << 24) | (r << 16) | (r << 8) | r;
        EXPECT_EQ(hurt.specular, plain + (beat ? 0x11112288u : 0u)) << timer;
        EXPECT_NEAR(std::hypot(hurt.offset.x, hurt.offset.y), 4.0f, 1e-4f);
    }
    // The heartbeat at its peak (sin = 1 at a timer of 1/8 s): 180 plus the pulse, carries included.
    EXPECT_EQ(ComputePostFxQuad(1.0f, 0.0f, 0.125f, 0.0f, 1.0f).specular, 0xB4B4B4B4u + 0x11112288u);
    // The heartbeat needs an injury above 0.6.
    EXPECT_EQ(ComputePostFxQuad(0.6f, 0.0f, 0.125f, 0.0f, 1.0f).specular, 0x6C6C6C6Cu);

    // A flash widens the quad by 45 pixels.
    EXPECT_FLOAT_EQ(ComputePostFxQuad(0.5f, 0.0f, 0.0f, 1.0f, 1.0f).margin, 47.0f);
}

TEST(CPostFx, InjuryAndFadeValues)
{
    struct HurtCase
    {
        float health;
        float hurt;
    };

    // Health beyond full counts as unhurt, below nothing as dead.
    for (const HurtCase& c : {HurtCase{100.0f, 0.0f}, HurtCase{90.0f, 0.15849f}, HurtCase{0.0f, 1.0f},
                              HurtCase{-40.0f, 1.0f}, HurtCase{250.0f, 0.0f}, HurtCase{50.0f, 0.57435f}})
    {
        EXPECT_NEAR(PostFxHurt(c.health), c.hurt, 1e-4f) << c.health;
    }

    struct FadeCase
    {
        float value;
        uint32_t colour;
    };

    for (const FadeCase& c : {FadeCase{1.5f, 0x7F000000u}, FadeCase{2.0f, 0u}, FadeCase{1.0f, 0xFF000000u},
                              FadeCase{0.5f, 0xFF000000u}, FadeCase{-1.0f, 0u}})
    {
        EXPECT_EQ(ReloadFadeColour(c.value), c.colour) << c.value;
    }
    for (const FadeCase& c : {FadeCase{0.25f, 0xBF3F3F3Fu}, FadeCase{1.0f, 0x00FFFFFFu}, FadeCase{0.0f, 0xFF000000u},
                              FadeCase{-0.2f, 0xFF000000u}})
    {
        EXPECT_EQ(MissionFadeColour(c.value), c.colour) << c.value;
    }
}

TEST(CPostFx, AnInjuryFlashesForTwoStepsAndSlowMotionNeverStopsIt)
{
    CHudApp app;
    SLevel level;
    ASSERT_NE(level.postFx, nullptr);
    ASSERT_NE(g_EntityManager->FindByType("_pfxb"), nullptr);
    EXPECT_FLOAT_EQ(level.postFx->hurt, 1.0f);

    // The first update at full health: unhurt, without a flash.
    app.Step();
    EXPECT_FLOAT_EQ(level.postFx->hurt, 0.0f);
    EXPECT_FLOAT_EQ(level.postFx->flash.Get(), 0.0f);

    struct StepCase
    {
        float health;
        float flash;
    };

    // 100 to 90: the flash holds through the next update and is gone in the one after.
    const StepCase steps[] = {{90.0f, 1.0f}, {90.0f, 1.0f}, {90.0f, 0.0f}, {95.0f, 0.0f},
                              {80.0f, 1.0f}, {80.0f, 1.0f}, {80.0f, 0.0f}};
    for (const StepCase& s : steps)
    {
        level.player->health = s.health;
        app.Step();
        EXPECT_FLOAT_EQ(level.postFx->flash.Get(), s.flash) << s.health;
    }
    EXPECT_NEAR(level.postFx->hurt, PostFxHurt(80.0f), 1e-6f);

    // A stopped game: the timer stands, the flash still falls in real steps, nothing turns NaN.
    SetTimeScale(0.0f);
    const float timer = level.postFx->timer;
    level.player->health = 10.0f;
    app.Step(3);
    EXPECT_FLOAT_EQ(level.postFx->flash.Get(), 0.0f);
    EXPECT_FLOAT_EQ(level.postFx->timer, timer);
    EXPECT_FALSE(std::isnan(level.postFx->hurt));
    SetTimeScale(1.0f);

    // The alert level is the game map's, a step later; the timer wraps at 16 s.
    level.enemy->suspicion = 0.7f;
    app.Step(2);
    EXPECT_FLOAT_EQ(level.postFx->alertLevel, 0.7f);
    app.Step(16 * 30);
    EXPECT_LT(level.postFx->timer, 16.0f);

    // Without a player the injury keeps its value.
    g_EntityManager->Delete(level.player);
    const float hurt = level.postFx->hurt;
    app.Step();
    EXPECT_FLOAT_EQ(level.postFx->hurt, hurt);
    SetTimeScale(1.0f);
}

TEST(CPostFx, TheLevelPictureIsPutOnTheScreenThroughTheEffect)
{
    CHudApp app;
    SLevel level;
    // The level: black left of x = 100, white from there on.
    hud_test::PaintSplit(100.0f, 0xFF000000u, 0xFFFFFFFFu);
    app.Step();

    // Unhurt at normal speed the picture is the level's, in place (the quad's alpha is 250).
    std::vector<uint32_t> frame = app.DrawFullFrame();
    EXPECT_EQ(EdgeAlongRow(frame, 240), 100);
    for (const uint32_t seen : {PixelOf(frame, 320, 240), PixelOf(frame, 630, 470)})
    {
        EXPECT_NEAR(RedOf(seen), 0xFA, 2);
        EXPECT_NEAR(GreenOf(seen), 0xFA, 2);
        EXPECT_NEAR(BlueOf(seen), 0xFA, 2);
    }

    // Hurt: the picture grows by the flash's margin, wobbles, and reddens toward the edges.
    level.player->health = 20.0f;
    app.Step();
    frame = app.DrawFullFrame();
    const SPostFxQuad quad =
        ComputePostFxQuad(level.postFx->hurt, 0.0f, level.postFx->timer, level.postFx->flash.Get(), 1.0f);
    ASSERT_GT(quad.margin, 45.0f);
    const float expected = -quad.margin + 100.0f * (640.0f + 2.0f * quad.margin) / 640.0f + quad.offset.x;
    EXPECT_NEAR(EdgeAlongRow(frame, 240), expected, 1.5f);
    const uint32_t hurtCentre = PixelOf(frame, 320, 240);
    EXPECT_NEAR(RedOf(hurtCentre), 0xFA, 3);
    EXPECT_LT(GreenOf(hurtCentre), 0xFA - 40);
    EXPECT_NEAR(BlueOf(hurtCentre), GreenOf(hurtCentre), 2);
    const uint32_t hurtCorner = PixelOf(frame, 630, 470);
    EXPECT_GT(RedOf(hurtCorner), GreenOf(hurtCorner) + 60);

    // Once the flash has gone only the small wobble of the injury is left.
    app.Step(2);
    frame = app.DrawFullFrame();
    EXPECT_NEAR(EdgeAlongRow(frame, 240), 100, 5);

    // Alert enemies warm the edges of an unhurt picture; the middle stays as it is.
    level.player->health = 100.0f;
    level.enemy->suspicion = 1.0f;
    app.Step(3);
    frame = app.DrawFullFrame();
    const uint32_t alertCorner = PixelOf(frame, 636, 476);
    EXPECT_GT(RedOf(alertCorner), BlueOf(alertCorner) + 20);
    EXPECT_NEAR(GreenOf(PixelOf(frame, 320, 240)), 0xFA, 2);
}

TEST(CPostFx, SlowMotionDrainsTheColourAndLeavesTrails)
{
    CHudApp app;
    SLevel level;
    hud_test::CPainter* painter = hud_test::PaintSplit(320.0f, 0xFF00C000u, 0xFF00C000u);
    app.Step();
    std::vector<uint32_t> frame = app.DrawFullFrame();
    const uint32_t normal = PixelOf(frame, 320, 240);
    EXPECT_LT(RedOf(normal), 8);
    EXPECT_NEAR(GreenOf(normal), 0xBC, 3);

    // A quarter of the speed: the quad's alpha is 100, over the black of the cleared back buffer.
    SetTimeScale(0.25f);
    app.Step();
    frame = app.DrawFullFrame();
    const uint32_t slow = PixelOf(frame, 320, 240);
    EXPECT_GT(RedOf(slow), 15);
    EXPECT_GT(BlueOf(slow), RedOf(slow));
    EXPECT_LT(GreenOf(slow), 0x70);

    // What was on the screen before shows through: over white the same picture is much brighter.
    frame = app.DrawFullFrame(0xFFFFFFFFu);
    EXPECT_GT(RedOf(PixelOf(frame, 320, 240)), RedOf(slow) + 100);
    SetTimeScale(1.0f);
    (void)painter;
}

TEST(CPostFx, FadesAndMissionBannersAreDrawnOverTheScreen)
{
    CHudApp app;
    SLevel level;
    hud_test::PaintSplit(320.0f, 0xFFFFFFFFu, 0xFFFFFFFFu);
    app.Step();

    struct Case
    {
        float reloadCountdown;
        int missionState;
        float fade;
        int grey;              ///< the screen's corner, where no banner is
        uint32_t bannerColour; ///< 0: no banner
    };

    const int white = 0xFA * 255 / 255;
    const Case cases[] = {
        {-1.0f, 0, 0.0f, white, 0},
        {1.5f, 0, 0.0f, white * 128 / 255, 0},
        {1.0f, 0, 0.0f, 0, 0},
        {-1.0f, 1, 0.25f, (white * 64 + 0x3F * 191) / 255, 0xFF22BB33u},
        {-1.0f, 2, 1.0f, white, 0xFFDD2211u},
        {-1.0f, 2, 0.0f, 0, 0xFFDD2211u},
        {-1.0f, 5, 0.5f, (white * 128 + 0x7F * 127) / 255, 0},
    };
    for (const Case& c : cases)
    {
        CGameMapTestAccess(level.map).SetReloadCountdown(c.reloadCountdown);
        CGameMapTestAccess(level.map).SetMissionState(c.missionState);
        CGameMapTestAccess(level.map).SetFade(c.fade);
        const std::vector<uint32_t> frame = app.DrawFullFrame();
        EXPECT_NEAR(GreenOf(PixelOf(frame, 600, 450)), c.grey, 3)
            << c.reloadCountdown << " " << c.missionState << " " << c.fade;
        if (!c.bannerColour)
        {
            continue;
        }
        int banner = 0;
        for (int y = 200; y < 280; ++y)
        {
            for (int x = 160; x < 480; ++x)
            {
                banner += render_test::Near(PixelOf(frame, x, y), c.bannerColour, 6) ? 1 : 0;
            }
        }
        EXPECT_GT(banner, 50) << c.missionState;
    }
    CGameMapTestAccess(level.map).SetMissionState(0);
    CGameMapTestAccess(level.map).SetReloadCountdown(-1.0f);
}

TEST(CPostFx, WithoutItsBeginningTheLevelIsDrawnStraightAndTheTargetFollowsTheBackBuffer)
{
    CHudApp app;
    SLevel level;
    hud_test::PaintSplit(100.0f, 0xFF00C000u, 0xFF808080u);
    level.player->health = 0.0f;
    app.Step(3);

    // A screen size change makes the target again at the new size.
    g_Renderer->m_pendingPresentation.backBufferWidth = 800;
    g_Renderer->m_pendingPresentation.backBufferHeight = 600;
    g_Renderer->SetFullscreen();
    app.DrawFullFrame();
    auto* target = static_cast<CTextureResource*>(level.postFx->renderTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetTextureDesc().width, 800u);
    EXPECT_EQ(target->GetTextureDesc().height, 600u);
    g_Renderer->m_pendingPresentation.backBufferWidth = 640;
    g_Renderer->m_pendingPresentation.backBufferHeight = 480;
    g_Renderer->SetFullscreen();

    // No "_pfxb": the level goes to the back buffer untouched, with no stale picture over it.
    g_EntityManager->Delete(g_EntityManager->FindByType("_pfxb"));
    const std::vector<uint32_t> frame = app.DrawFullFrame();
    EXPECT_EQ(PixelOf(frame, 320, 240), 0xFF808080u);
    EXPECT_EQ(PixelOf(frame, 50, 240), 0xFF00C000u);

    // Deleting "_pfx" takes its beginning with it.
    g_EntityManager->Create("_pfxb", nullptr);
    g_EntityManager->Delete(level.postFx);
    EXPECT_EQ(g_EntityManager->FindByType("_pfxb"), nullptr);
}
