// The player drawn on real GL and read back: the blue glow that shows it in the dark, and the front
// arm drawn over the weapon in hand.
#include "characters/actors/Player.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/Weapon.h"
#include "core/render/Renderer.h"
#include "level/map/GameMapLink.h"
#include "tests/characters/actors/PlayerFixture.h"
#include "tests/characters/actors/PlayerTestSupport.h"
#include "tests/core/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using player_test::CPlayerScene;

namespace
{
class PlayerDrawTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_scene = std::make_unique<CPlayerScene>();
        CreateRenderer(128, 128);
        g_InterpolationFactor = 1.0f;
    }

    void TearDown() override
    {
        m_scene.reset();
        RenderFixture::TearDown();
        g_Renderer = nullptr;
    }

    // The frame with the camera on the player (96 x 96 world pixels over 128 x 128).
    std::vector<uint32_t> Frame(CHPlayer* player)
    {
        return Frame([&] { player->Draw(); }, player);
    }

    std::vector<uint32_t> Frame(const std::function<void()>& draw, const CHPlayer* player,
                                uint32_t background = 0xFF000000u)
    {
        SCamera camera;
        camera.centreX = player->position.x * 20.0f;
        camera.centreY = player->position.y * 20.0f;
        camera.viewWidth = 96.0f;
        camera.viewHeight = 96.0f;
        R().Clear(background);
        R().SetCamera(camera);
        draw();
        std::vector<uint32_t> out;
        R().FlushStates();
        R().GetDevice().ReadPixels(0, 0, 128, 128, out);
        return out;
    }

    std::unique_ptr<CPlayerScene> m_scene;
};
} // namespace

TEST_F(PlayerDrawTest, InFullDarknessABlueGlowSurroundsTheBody)
{
    m_scene->AddBox(-50.0f, 15.0f, 50.0f, 16.0f);
    CHPlayer* player = m_scene->CreatePlayer(100.0f, 300.0f);
    m_scene->Settle(player);

    CPlayerFixture::SetDarkness(*player, 0.0f);
    const std::vector<uint32_t> lit = Frame(player);
    CPlayerFixture::SetDarkness(*player, 1.0f);
    const std::vector<uint32_t> dark = Frame(player);
    ASSERT_EQ(lit.size(), dark.size());

    // Where the lit frame is black the dark one shows the glow alone, blue-grey everywhere; at half
    // darkness it is fainter.
    CPlayerFixture::SetDarkness(*player, 0.5f);
    const std::vector<uint32_t> dusk = Frame(player);
    size_t glowing = 0;
    uint32_t brightest = 0;
    uint32_t brightestAtDusk = 0;
    for (size_t i = 0; i < lit.size(); ++i)
    {
        if ((lit[i] & 0xFFFFFFu) != 0u || (dark[i] & 0xFFu) < 16u) // faint fringes round to grey
        {
            continue;
        }
        ++glowing;
        const uint32_t r = (dark[i] >> 16) & 0xFFu;
        const uint32_t g = (dark[i] >> 8) & 0xFFu;
        const uint32_t b = dark[i] & 0xFFu;
        EXPECT_LT(r, g);
        EXPECT_LE(g, b + 1u);
        brightest = std::max(brightest, b);
        brightestAtDusk = std::max(brightestAtDusk, dusk[i] & 0xFFu);
    }
    EXPECT_GT(glowing, 20u);
    EXPECT_GE(brightest, 153u);
    EXPECT_LT(brightestAtDusk, brightest * 3u / 4u);
}

TEST_F(PlayerDrawTest, TheFrontArmLiesOverTheWeaponInHand)
{
    m_scene->AddBox(-50.0f, 15.0f, 50.0f, 16.0f);
    CHPlayer* player = m_scene->CreatePlayer(100.0f, 300.0f);
    m_scene->Settle(player);
    player->EquipWeaponSlot(0, "pistol", 30);
    player->TakeSlotInHand(1);
    m_scene->Hold(g_ActAttack1);
    m_scene->Step(player, 40);
    m_scene->Release(g_ActAttack1);
    m_scene->Step(player);
    ASSERT_EQ(player->GetWeaponAway(), 0.0f);
    CPlayerFixture::SetDarkness(*player, 0.0f);

    const uint32_t colour = SpriteLightAt(player->position * 20.0f).ToARGB();
    const std::vector<uint32_t> whole = Frame(player);
    const std::vector<uint32_t> weapon = Frame([&] { player->GetCurrentWeapon()->Draw(); }, player);
    const std::vector<uint32_t> arm = Frame([&] { player->GetBody()->DrawFrontArm(colour); }, player);
    const std::vector<uint32_t> armOnWhite =
        Frame([&] { player->GetBody()->DrawFrontArm(colour); }, player, 0xFFFFFFFFu);
    size_t overlap = 0;
    size_t bad = 0;
    for (size_t i = 0; i < whole.size(); ++i)
    {
        // Where the weapon shows and the arm is opaque (the same over black and over white).
        if ((weapon[i] & 0xFFFFFFu) != 0u && (arm[i] & 0xFFFFFFu) != 0u && arm[i] == armOnWhite[i])
        {
            ++overlap;
            bad += render_test::Near(whole[i], arm[i], 2) ? 0 : 1;
        }
    }
    EXPECT_GT(overlap, 0u);
    EXPECT_EQ(bad, 0u) << overlap;
}
