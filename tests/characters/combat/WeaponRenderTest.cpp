// Weapons on screen, read back from real GL: the pistol's sprite (unlit without a level), its bullet
// in flight, the sparks where the bullet strikes a wall, and a bullet at rest.
#include "characters/combat/BulletPool.h"
#include "characters/combat/MaterialStore.h"
#include "characters/combat/Pistol.h"
#include "characters/combat/ThrownGrenade.h"
#include "characters/combat/WeaponDef.h"
#include "tests/characters/combat/CombatTestScene.h"
#include "tests/core/render/RenderTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>

using combat_test::CCombatScene;
using render_test::RenderFixture;

namespace
{
constexpr uint32_t kBlack = 0xFF000000;

int Red(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

int Brightness(uint32_t c)
{
    return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
}

class WeaponRender : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_scene = std::make_unique<CCombatScene>();
        CreateRenderer(320, 240);
    }

    void TearDown() override
    {
        m_scene.reset();
        RenderFixture::TearDown();
        g_Renderer = nullptr;
    }

    // World pixels x 70..230, y 40..160 fill the 320 x 240 screen: two screen pixels per world pixel.
    void BeginFrame()
    {
        SCamera camera;
        camera.centreX = 150;
        camera.centreY = 100;
        camera.viewWidth = 160;
        camera.viewHeight = 120;
        R().SetCamera(camera);
        R().Clear(kBlack);
    }

    static int ScreenX(float worldX) { return static_cast<int>((worldX - 70.0f) * 2.0f); }

    static int ScreenY(float worldY) { return static_cast<int>((worldY - 40.0f) * 2.0f); }

    // The brightest pixel of the screen square of the given half size around a world point.
    int BrightestAround(float worldX, float worldY, int half, uint32_t* colour = nullptr)
    {
        int best = 0;
        for (int y = ScreenY(worldY) - half; y <= ScreenY(worldY) + half; ++y)
        {
            for (int x = ScreenX(worldX) - half; x <= ScreenX(worldX) + half; ++x)
            {
                const uint32_t c = Pixel(x, y);
                if (Brightness(c) > best)
                {
                    best = Brightness(c);
                    if (colour)
                    {
                        *colour = c;
                    }
                }
            }
        }
        return best;
    }

    std::unique_ptr<CCombatScene> m_scene;
};
} // namespace

TEST_F(WeaponRender, APistolShotFliesAndSparksAtTheWall)
{
    m_scene->manager.Create("_ssys", nullptr);
    auto* store = static_cast<CMaterialStore*>(m_scene->manager.Create("_mstor", nullptr));
    ASSERT_NE(store, nullptr);
    m_scene->AddBox(b2Vec2(10.5f, 5.0f), 0.5f, 3.0f, kMaterialConcrete); // its face at x = 200 pixels
    std::unique_ptr<CWeapon> pistol = FindWeaponDef("pistol")->factory();
    pistol->position = CVec2(100, 100);
    pistol->aim = CVec2(1, 0);
    pistol->facingRight = 1;
    pistol->SetTotalAmmo(15);
    pistol->Update();

    // The sprite at rest, unlit without a level: the texture's own grey metal, 10 x 10 pixels.
    BeginFrame();
    pistol->Draw();
    const uint32_t slide = Pixel(ScreenX(110), ScreenY(98.6f));
    EXPECT_GT(Brightness(slide), 3 * 50) << std::hex << slide;
    EXPECT_LT(Brightness(slide), 3 * 160) << std::hex << slide;
    EXPECT_NEAR(Red(slide), static_cast<int>(slide & 0xFF), 16); // grey, not tinted
    EXPECT_EQ(Pixel(ScreenX(110), ScreenY(110)), kBlack);        // below the gun

    // The shot: after one step the bullet is 1000 / 30 pixels past the muzzle (118, 97.9).
    pistol->Fire();
    pistol->Update();
    BeginFrame();
    pistol->Draw();
    store->Draw();
    const float bulletX = 118.0f + 1000.0f / 30.0f;
    EXPECT_GT(BrightestAround(bulletX, 97.9f, 2), 3 * 180);
    EXPECT_LT(BrightestAround(200.0f, 97.9f, 8), 30); // nothing at the wall yet

    // Two more steps: it strikes the wall and the sparks fly from there.
    pistol->Update();
    pistol->Update();
    store->Update();
    EXPECT_EQ(pistol->IsIdle(), 1);
    BeginFrame();
    pistol->Draw();
    store->Draw();
    uint32_t spark = 0;
    EXPECT_GT(BrightestAround(199.0f, 97.9f, 10, &spark), 3 * 90);
    EXPECT_GT(Red(spark), 120) << std::hex << spark;
    EXPECT_LT(BrightestAround(bulletX + 2000.0f / 30.0f, 97.9f, 2), 30); // it did not fly on
}

TEST_F(WeaponRender, ABulletAtRestIsDrawnAsASquare)
{
    CBulletPool pool(L"textures/weapons/bullet.png", 9, kBulletKindFirearm);
    pool.Spawn(CVec2(7.5f, 5.0f), CVec2(0, 0), 1.0f, nullptr, 1.0f); // (150, 100) pixels
    BeginFrame();
    pool.Draw();
    EXPECT_GT(Brightness(Pixel(ScreenX(150), ScreenY(100))), 3 * 180);
    EXPECT_EQ(Pixel(ScreenX(153), ScreenY(100)), kBlack);
}

TEST_F(WeaponRender, GrenadesInHandInFlightAndExploding)
{
    // In hand: 5 x 5 pixels, 11.25 pixels along the aim and 1 across it from the grip.
    std::unique_ptr<CWeapon> grenades = FindWeaponDef("grenade_he")->factory();
    grenades->position = CVec2(100, 100);
    grenades->aim = CVec2(1, 0);
    grenades->facingRight = 1;
    grenades->Update();
    BeginFrame();
    grenades->Draw();
    uint32_t body = 0;
    EXPECT_GT(BrightestAround(111.25f, 99.5f, 1, &body), 60);
    EXPECT_GT((body >> 8) & 0xFF, body & 0xFF) << std::hex << body; // olive: more green than blue
    EXPECT_EQ(Pixel(ScreenX(111.25f), ScreenY(104)), kBlack);
    EXPECT_EQ(Pixel(ScreenX(100), ScreenY(100)), kBlack); // not at the grip

    // In flight: the sprite at its body; after the blast, fire where it was and no sprite.
    auto* thrown = static_cast<CThrownGrenade*>(m_scene->manager.Create("grenade_exp", nullptr));
    ASSERT_NE(thrown, nullptr);
    thrown->Launch(CVec2(150, 100), CVec2(0, 0));
    thrown->Update();
    BeginFrame();
    thrown->Draw();
    EXPECT_GT(BrightestAround(150, 100, 2), 60);
    EXPECT_EQ(Pixel(ScreenX(150), ScreenY(104)), kBlack);
    thrown->Explode();
    thrown->Update();
    BeginFrame();
    thrown->Draw();
    EXPECT_GT(BrightestAround(150, 100, 4), 3 * 150);
    for (int i = 0; i < 80; ++i) // 2.7 s: the smoke has gone too
    {
        thrown->Update();
    }
    BeginFrame();
    thrown->Draw();
    EXPECT_LT(BrightestAround(150, 100, 6), 10);
}
