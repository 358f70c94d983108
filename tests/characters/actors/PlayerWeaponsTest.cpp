// The player's weapons and its interaction list: choosing slots, drawing and the first shot, the
// list of usable areas and pickups with its keys, and what a pick-up does to the slots.
#include "characters/actors/Player.h"

#include "characters/anim/AnimChar.h"
#include "characters/anim/AnimCharObject.h"
#include "characters/anim/CharBody.h"
#include "characters/anim/Pose.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "characters/combat/WeaponPickup.h"
#include "core/app/Random.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "level/entities/Usable.h"
#include "level/map/GameMap.h"
#include "core/render/Renderer.h"
#include "level/map/GameMapLink.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/characters/actors/PlayerFixture.h"
#include "tests/characters/actors/PlayerTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using player_test::CPlayerScene;

namespace
{
struct SHeld
{
    int32_t index;
    const char* kind;
    int32_t ammo;
};

// A player standing on a floor whose top is at 300 pixels.
CHPlayer* StandingPlayer(CPlayerScene& scene)
{
    scene.AddBox(-50.0f, 15.0f, 50.0f, 16.0f);
    CHPlayer* player = scene.CreatePlayer(100.0f, 300.0f);
    scene.Settle(player);
    return player;
}

// A step with the action up, then one with it pressed.
void Press(CPlayerScene& scene, CHPlayer* player, int32_t action)
{
    scene.Release(action);
    scene.Step(player);
    scene.Hold(action);
    scene.Step(player);
    scene.Release(action);
}

std::vector<CWeaponPickup*> LivePickups(CEntityManager& manager)
{
    std::vector<CWeaponPickup*> pickups;
    SEntityFindCursor find;
    for (CEntity* entity = manager.FindNextByType("weapon", &find); entity;
         entity = manager.FindNextByType("weapon", &find))
    {
        if (!entity->m_removePending)
        {
            pickups.push_back(static_cast<CWeaponPickup*>(entity));
        }
    }
    return pickups;
}

CWeaponPickup* MakePickup(CPlayerScene& scene, const char* kind, int32_t ammo, const CVec2& at)
{
    EntityParamMap params{{"wpname", kind}, {"ammo", std::to_string(ammo)}};
    auto* pickup = static_cast<CWeaponPickup*>(scene.manager.Create("weapon", &params));
    pickup->position = pickup->previousPosition = at;
    return pickup;
}
} // namespace

TEST(PlayerWeapons, SlotChangesStepOverEmptySlotsAndEnd)
{
    struct Case
    {
        const char* name;
        std::vector<SHeld> held;
        int32_t start;
        const int32_t* action; // the binding's index is set when a scene makes the table
        int32_t slot;    // afterwards
        bool withWeapon; // afterwards
    };
    const Case cases[] = {
        {"empty slot 3 steps on to 5", {{0, "pistol", 30}, {4, "grenade_he", 2}}, 1, &g_ActChooseWp3, 5, true},
        {"no weapons at all", {}, 1, &g_ActChooseWp3, 3, false},
        {"the other group", {{1, "pistol", 30}, {3, "grenade_he", 2}}, 2, &g_ActWpPrevSel, 4, true},
        {"next goes down a slot", {{0, "pistol", 30}, {1, "pistol_s", 30}}, 2, &g_ActWpNext, 1, true},
        {"previous wraps past 5", {{0, "pistol", 30}, {4, "grenade_he", 1}}, 5, &g_ActWpPrev, 1, true},
        // Grenade weapons without grenades only: five slots visited, then the change stops.
        {"only empty grenade weapons", {{3, "grenade_he", 0}, {4, "grenade_he", 0}}, 1, &g_ActChooseWp4, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        CHPlayer* player = StandingPlayer(scene);
        for (const SHeld& held : c.held)
        {
            player->EquipWeaponSlot(held.index, held.kind, held.ammo);
            player->GetWeaponInSlot(held.index)->SetTotalAmmo(held.ammo);
        }
        player->TakeSlotInHand(c.start);
        Press(scene, player, *c.action);
        EXPECT_EQ(player->GetCurrentSlot(), c.slot);
        EXPECT_EQ(player->GetCurrentWeapon(), player->GetWeaponInSlot(c.slot - 1));
        EXPECT_EQ(player->GetCurrentWeapon() != nullptr, c.withWeapon);
    }
}

TEST(PlayerWeapons, HoldingAttackDrawsAndTheFirstShotNeedsANewPress)
{
    CPlayerScene scene;
    CHPlayer* player = StandingPlayer(scene);
    player->EquipWeaponSlot(0, "pistol", 30);
    player->TakeSlotInHand(1);
    ASSERT_EQ(player->GetWeaponAway(), 1.0f);
    const int32_t clip = player->GetCurrentWeapon()->GetClipAmmo();

    scene.Hold(g_ActAttack1);
    scene.Step(player, 40); // 0.5 s to come up, and more
    EXPECT_EQ(player->GetWeaponAway(), 0.0f);
    EXPECT_EQ(player->GetCurrentWeapon()->GetClipAmmo(), clip);
    scene.Release(g_ActAttack1);
    scene.Step(player);
    Press(scene, player, g_ActAttack1);
    EXPECT_EQ(player->GetCurrentWeapon()->GetClipAmmo(), clip - 1);

    // A change to another pistol in hand brings it up over half a second; it fires only once ready.
    player->EquipWeaponSlot(1, "pistol_s", 30);
    Press(scene, player, g_ActChooseWp2);
    EXPECT_EQ(player->GetCurrentSlot(), 2);
    EXPECT_TRUE(player->IsDrawingWeapon());
    EXPECT_GT(player->GetWeaponAway(), 0.9f);
    const int32_t second = player->GetCurrentWeapon()->GetClipAmmo();
    Press(scene, player, g_ActAttack1);
    EXPECT_EQ(player->GetCurrentWeapon()->GetClipAmmo(), second);
    scene.Step(player, 30);
    EXPECT_EQ(player->GetWeaponAway(), 0.0f);
}

TEST(PlayerInteractions, TheListOrdersAreasAndPickupsAndTheKeysWalkIt)
{
    CPlayerScene scene;
    CHPlayer* player = StandingPlayer(scene);
    const CVec2 here = player->position * 20.0f;

    // A usable area around the player, and one far away.
    auto addArea = [&](float x1, float x2, const char* name)
    {
        b2Fixture* shape = scene.AddBox(x1, 12.0f, x2, 15.0f);
        // A sensor in the characters' group: only the list looks at it, not the player's probes.
        shape->SetSensor(true);
        b2Filter filter = shape->GetFilterData();
        filter.groupIndex = -2;
        shape->SetFilterData(filter);
        SGameMapBlockInfo info;
        info.body = shape->GetBody();
        EntityParamMap params{{"aname", name}, {"target", "OnSwitch"}};
        CEntity* area = scene.manager.Create("usable", &params);
        EntityParamMap block = MakeBlockMessage(&info);
        area->SetParams(&block);
        return area;
    };
    CEntity* area = addArea(player->position.x - 1.0f, player->position.x + 1.0f, "$USE_SWITCH");
    addArea(player->position.x + 10.0f, player->position.x + 11.0f, "$FAR_AWAY");
    CWeaponPickup* far = MakePickup(scene, "pistol", 8, here + CVec2(30.0f, 0.0f));
    CWeaponPickup* near = MakePickup(scene, "pistol_s", 8, here + CVec2(-10.0f, 0.0f));
    MakePickup(scene, "pistol", 8, here + CVec2(41.0f, 0.0f));
    MakePickup(scene, "no_such_kind", 8, here); // never listed

    scene.Step(player);
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
    const std::vector<std::pair<int32_t, CEntity*>> expected = {{0, nullptr}, {7, area}, {8, near}, {8, far}};
    ASSERT_EQ(player->GetInteractions().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(player->GetInteractions()[i].action, expected[i].first) << i;
        EXPECT_EQ(player->GetInteractions()[i].entity, expected[i].second) << i;
    }
    EXPECT_EQ(player->GetInteractions()[0].text, "-");
    EXPECT_EQ(player->GetInteractions()[1].text, "$USE_SWITCH");
    EXPECT_EQ(player->GetInteractions()[2].text, FindWeaponDef("pistol_s")->textKey);

    // Open at the first real entry; up gives "-", up again the last.
    scene.Hold(g_ActInteract);
    scene.Step(player);
    EXPECT_EQ(player->GetInteractionIndex(), 1);
    Press(scene, player, g_ActMoveUp);
    EXPECT_EQ(player->GetInteractionIndex(), 0);
    Press(scene, player, g_ActMoveUp);
    EXPECT_EQ(player->GetInteractionIndex(), 3);
    Press(scene, player, g_ActMoveDn);
    EXPECT_EQ(player->GetInteractionIndex(), 0);

    // Released on "-": nothing is taken and the player moves freely at once.
    scene.Release(g_ActInteract);
    scene.Step(player);
    EXPECT_EQ(player->GetInteractionIndex(), -1);
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);

    // Released on the nearer pickup: the next step takes it into the first firearm slot.
    scene.Hold(g_ActInteract);
    scene.Step(player);
    Press(scene, player, g_ActMoveDn);
    EXPECT_EQ(player->GetInteractionIndex(), 2);
    scene.Release(g_ActInteract);
    scene.Step(player);
    EXPECT_EQ(player->GetSpecialState(), kPlayerStatePickUp);
    scene.Step(player);
    ASSERT_NE(player->GetWeaponInSlot(0), nullptr);
    EXPECT_STREQ(player->GetWeaponInSlot(0)->definition->name, "pistol_s");
    EXPECT_EQ(player->GetWeaponInSlot(0)->GetTotalAmmo(), 8);
    EXPECT_EQ(player->GetCurrentWeapon(), player->GetWeaponInSlot(0));
    EXPECT_EQ(LivePickups(scene.manager).size(), 3u);
}

TEST(PlayerInteractions, PickingUpMergesFillsOrSwaps)
{
    struct Case
    {
        const char* name;
        std::vector<SHeld> held;
        const char* kind;
        int32_t ammo;
        int32_t slot;           // 0-based slot that holds the taken kind afterwards, or -1
        int32_t totalInSlot;    // its ammunition afterwards
        size_t pickupsLeft;     // live pickups afterwards
        const char* droppedKind; // the kind of a new pickup, or null
    };
    const Case cases[] = {
        {"merge all", {{0, "pistol", 20}}, "pistol", 8, 0, 28, 0, nullptr},
        {"merge part", {{0, "pistol", 1000}}, "pistol", 8, 0, -1, 1, nullptr},
        {"a free slot", {{0, "pistol_s", 30}}, "pistol", 8, 1, 8, 0, nullptr},
        {"full slots: the last chosen is dropped",
         {{0, "pistol_s", 30}, {1, "pistol_s", 20}, {2, "pistol_s", 30}},
         "pistol",
         8,
         1,
         8,
         1,
         "pistol_s"},
        {"a grenade goes to slot 4", {}, "grenade_he", 2, 3, 2, 0, nullptr},
        {"an unknown kind", {}, "no_such_kind", 8, -1, 0, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        CHPlayer* player = StandingPlayer(scene);
        for (const SHeld& held : c.held)
        {
            player->EquipWeaponSlot(held.index, held.kind, held.ammo);
        }
        CPlayerFixture::SetLastChosenSlot(*player, 2);
        const int32_t before = player->GetWeaponInSlot(0) ? player->GetWeaponInSlot(0)->GetTotalAmmo() : 0;
        CWeaponPickup* pickup = MakePickup(scene, c.kind, c.ammo, player->position * 20.0f);
        player->BeginInteraction({kPlayerStatePickUp, pickup, "", 0.0f});
        scene.Step(player);
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);

        const std::vector<CWeaponPickup*> left = LivePickups(scene.manager);
        ASSERT_EQ(left.size(), c.pickupsLeft);
        if (c.slot >= 0)
        {
            CWeapon* weapon = player->GetWeaponInSlot(c.slot);
            ASSERT_NE(weapon, nullptr);
            EXPECT_STREQ(weapon->definition->name, c.kind);
            if (c.totalInSlot >= 0)
            {
                EXPECT_EQ(weapon->GetTotalAmmo(), c.totalInSlot);
            }
        }
        if (std::string(c.name) == "merge part")
        {
            EXPECT_EQ(player->GetWeaponInSlot(1), nullptr); // an empty slot is not filled
            EXPECT_EQ(left[0], pickup);
            EXPECT_EQ(pickup->ammo + player->GetWeaponInSlot(0)->GetTotalAmmo(), before + 8);
        }
        if (c.droppedKind)
        {
            EXPECT_STREQ(left[0]->weaponName, c.droppedKind);
            EXPECT_EQ(left[0]->ammo, 20);
            EXPECT_LT((left[0]->position - player->position * 20.0f).Length(), 2.0f); // where it stood
        }
        if (c.slot < 0)
        {
            for (int32_t index = 0; index < kPlayerSlotCount; ++index)
            {
                EXPECT_EQ(player->GetWeaponInSlot(index), nullptr) << index;
            }
        }
    }

    // A target that was deleted in between is not taken.
    CPlayerScene scene;
    CHPlayer* player = StandingPlayer(scene);
    CWeaponPickup* pickup = MakePickup(scene, "pistol", 8, player->position * 20.0f);
    player->BeginInteraction({kPlayerStatePickUp, pickup, "", 0.0f});
    scene.manager.Delete(pickup);
    scene.Step(player);
    EXPECT_EQ(player->GetWeaponInSlot(0), nullptr);
}

namespace
{
// The player's HUD alone, drawn on black in screen coordinates and read back.
class CHudScene
{
public:
    CHudScene()
    {
        for (const char* folder : {"textures/ui", "textures/weapons"})
        {
            std::filesystem::create_directories(folder);
            std::filesystem::copy(testing_support::DataDir() / folder, folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
        player->m_updateEnabled = false;
        player->m_drawEnabled = false;
        player->SetAimPoints(CVec2(320.0f, 400.0f), CVec2(320.0f, 400.0f));
    }

    std::vector<uint32_t> Overlay()
    {
        std::vector<uint32_t> pixels;
        g_Renderer->HandleFocus();
        g_Renderer->Clear(0xFF000000u);
        g_Renderer->SetCamera(SCamera());
        player->DrawOverlay();
        g_Renderer->FlushStates();
        g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
        g_Renderer->Present();
        return pixels;
    }

    map_test::CMapApp app;
    CHPlayer* player = nullptr;
};

uint32_t Rgb(const std::vector<uint32_t>& frame, int x, int y)
{
    return map_test::PixelOf(frame, x, y) & 0xFFFFFFu;
}
} // namespace

TEST(PlayerHud, HealthBarAndStripFollowTheHealth)
{
    CHudScene scene;
    struct Case
    {
        float health;
        uint32_t bar;   // inside the bar's place, below the corner picture
        bool stripLong; // the strip reaches y 185
    };
    const Case cases[] = {
        {100.0f, 0x143618u, false}, // (20, 54, 24)
        {150.0f, 0x143618u, false}, // shown as full
        {10.0f, 0u, true},          // no bar; the strip 10 pixels longer at each end of its box
    };
    const std::vector<uint32_t> full = [&]
    {
        scene.player->health = 100.0f;
        return scene.Overlay();
    }();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.health);
        scene.player->health = c.health;
        const std::vector<uint32_t> frame = scene.Overlay();
        if (c.bar != 0u)
        {
            EXPECT_EQ(Rgb(frame, 48, 120), c.bar);
            EXPECT_EQ(Rgb(frame, 48, 160), c.bar);
            EXPECT_NE(Rgb(frame, 60, 120), c.bar); // 17.4 wide from x 40
            EXPECT_EQ(frame, full);
        }
        else
        {
            EXPECT_NE(Rgb(frame, 48, 120), 0x143618u);
            EXPECT_EQ(Rgb(frame, 48, 120), Rgb(frame, 48, 180)); // the strip only
        }
        EXPECT_EQ(Rgb(frame, 48, 185) != 0u, c.stripLong);
    }
}

// The use box, closed and open with three rows, covers neither the health corner with its gauge
// nor the weapon panel: every pixel it changes lies clear of both.
TEST(PlayerHud, TheUseBoxKeepsClearOfTheHealthGaugeAndTheWeaponPanel)
{
    CHudScene scene;
    const std::vector<uint32_t> bare = scene.Overlay();
    const CRect panels[] = {CRect(10, 10, 110, 190), CRect(380, 5, 634, 118)};
    for (const int32_t index : {-1, 1})
    {
        SCOPED_TRACE(index);
        CPlayerFixture::ShowInteractions(*scene.player,
                                         {{0, nullptr, "-", 0.0f},
                                          {7, nullptr, "$USE_SWITCH", 0.0f},
                                          {8, nullptr, "$W_PISTOL", 10.0f}},
                                         index);
        const std::vector<uint32_t> frame = scene.Overlay();
        int changed = 0;
        int covered = 0;
        for (int y = 0; y < 480; ++y)
        {
            for (int x = 0; x < 640; ++x)
            {
                if (Rgb(frame, x, y) == Rgb(bare, x, y))
                {
                    continue;
                }
                ++changed;
                const CVec2 p(static_cast<float>(x), static_cast<float>(y));
                for (const CRect& panel : panels)
                {
                    covered += p.x >= panel.x1 && p.x < panel.x2 && p.y >= panel.y1 && p.y < panel.y2 ? 1 : 0;
                }
            }
        }
        EXPECT_GT(changed, 500) << "the box is drawn";
        EXPECT_EQ(covered, 0);
    }
    CPlayerFixture::ShowInteractions(*scene.player, {}, -1);
}

// The panels the HUD names as its own (what a hint in the level must stay clear of) hold all it draws
// but the cross-hair, and each holds some of it: at full, half and low health, with the use box
// closed and open.
TEST(PlayerHud, ItsPanelsHoldAllItDrawsButTheCrossHair)
{
    CHudScene scene;
    struct Case
    {
        float health;
        int32_t index; // the use box: -2 none, -1 closed, else open on that row
    };
    const Case cases[] = {{100.0f, -2}, {55.0f, -2}, {10.0f, -2}, {100.0f, -1}, {30.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.health) + " " + std::to_string(c.index));
        scene.player->health = c.health;
        if (c.index == -2)
        {
            CPlayerFixture::ShowInteractions(*scene.player, {}, -1);
        }
        else
        {
            CPlayerFixture::ShowInteractions(*scene.player,
                                             {{0, nullptr, "-", 0.0f},
                                              {7, nullptr, "$USE_SWITCH", 0.0f},
                                              {8, nullptr, "$W_PISTOL", 10.0f}},
                                             c.index);
        }
        const std::vector<uint32_t> frame = scene.Overlay();
        const std::vector<CRect> panels = scene.player->GetHudPanels();
        ASSERT_EQ(panels.size(), c.index == -2 ? 3u : 4u);
        std::vector<int> held(panels.size(), 0);
        int loose = 0;
        for (int y = 0; y < 480; ++y)
        {
            for (int x = 0; x < 640; ++x)
            {
                // The cross-hair stands at the aim point (320, 400), 32 pixels across.
                if (Rgb(frame, x, y) == 0 || (std::abs(x - 320) <= 17 && std::abs(y - 400) <= 17))
                {
                    continue;
                }
                bool inside = false;
                for (size_t i = 0; i < panels.size(); ++i)
                {
                    const CRect& panel = panels[i];
                    if (x >= panel.x1 - 1.0f && x < panel.x2 + 1.0f && y >= panel.y1 - 1.0f && y < panel.y2 + 1.0f)
                    {
                        ++held[i];
                        inside = true;
                    }
                }
                loose += inside ? 0 : 1;
            }
        }
        EXPECT_EQ(loose, 0) << "pixels drawn outside every panel";
        for (size_t i = 0; i < panels.size(); ++i)
        {
            EXPECT_GT(held[i], 20) << "panel " << i << " holds nothing drawn";
        }
    }
    CPlayerFixture::ShowInteractions(*scene.player, {}, -1);
}

TEST(PlayerHud, AmmunitionRowsShowTheWeaponInHand)
{
    CHudScene scene;
    struct Case
    {
        const char* kind;
        int32_t ammo;
        uint32_t at515; // x 515, y 45: inside a bar of 17.2 pixels
        uint32_t at580; // x 580: beyond it, inside a full one
    };
    const Case cases[] = {
        {"pistol", 3, 0xF02B0Cu, 0x13723Fu},  // 3 of 15: red, the back beyond
        {"pistol", 15, 0x0C2B0Cu, 0x0C2B0Cu}, // 15 of 15: dark, all along
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ammo);
        scene.player->EquipWeaponSlot(0, c.kind, c.ammo);
        scene.player->TakeSlotInHand(1);
        ASSERT_EQ(scene.player->GetCurrentWeapon()->GetClipAmmo(), c.ammo);
        const std::vector<uint32_t> frame = scene.Overlay();
        EXPECT_EQ(Rgb(frame, 515, 45), c.at515);
        EXPECT_EQ(Rgb(frame, 580, 45), c.at580);
    }

    // A grenade weapon shows no rows: the panel shows through.
    scene.player->EmptyWeaponSlot(0);
    const std::vector<uint32_t> bare = scene.Overlay();
    scene.player->EquipWeaponSlot(3, "grenade_he", 2);
    scene.player->TakeSlotInHand(4);
    const std::vector<uint32_t> grenade = scene.Overlay();
    for (int x : {515, 580})
    {
        for (int y : {45, 65})
        {
            EXPECT_EQ(Rgb(grenade, x, y), Rgb(bare, x, y)) << x << ", " << y;
        }
    }
}

// Draws the weapon in slot 1 by holding attack, then lets go.
namespace
{
void DrawFirstSlot(CPlayerScene& scene, CHPlayer* player)
{
    player->TakeSlotInHand(1);
    scene.Hold(g_ActAttack1);
    scene.Step(player, 40);
    scene.Release(g_ActAttack1);
    scene.Step(player);
    ASSERT_EQ(player->GetWeaponAway(), 0.0f);
}
} // namespace

TEST(PlayerWeapons, AnEmptyPistolIsThrownAwayAndTheFallbackComesPutAway)
{
    CPlayerScene scene;
    CHPlayer* player = StandingPlayer(scene);
    player->EquipWeaponSlot(0, "pistol", 1);
    player->EquipWeaponSlot(1, "pistol_s", 30);
    DrawFirstSlot(scene, player);
    Press(scene, player, g_ActAttack1);
    ASSERT_NE(player->GetWeaponInSlot(0), nullptr); // still held while it recoils
    EXPECT_EQ(player->GetWeaponInSlot(0)->GetTotalAmmo(), 0);
    scene.Step(player, 30);
    EXPECT_EQ(player->GetWeaponInSlot(0), nullptr);
    EXPECT_EQ(player->GetCurrentSlot(), 2);
    ASSERT_NE(player->GetWeaponInSlot(1), nullptr);
    EXPECT_EQ(player->GetCurrentWeapon(), player->GetWeaponInSlot(1));
    EXPECT_EQ(player->GetWeaponInSlot(1)->GetTotalAmmo(), 30);
    EXPECT_EQ(player->GetWeaponAway(), 1.0f);
    // It stays away until the player draws it.
    scene.Step(player, 30);
    EXPECT_EQ(player->GetWeaponAway(), 1.0f);
}

TEST(PlayerWeapons, AnEmptyClipReloadsByItself)
{
    CPlayerScene scene;
    CHPlayer* player = StandingPlayer(scene);
    player->EquipWeaponSlot(0, "pistol", 20);
    DrawFirstSlot(scene, player);
    CWeapon* pistol = player->GetCurrentWeapon();
    ASSERT_EQ(pistol->GetClipAmmo(), 15);
    for (int shot = 0; shot < 40 && pistol->GetClipAmmo() > 1; ++shot)
    {
        Press(scene, player, g_ActAttack1);
        scene.Step(player, 10);
    }
    ASSERT_EQ(pistol->GetClipAmmo(), 1);
    scene.Step(player, 30);
    AnimChar* anim = player->model->GetAnimChar();
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(anim->IsOverlayFinished());
    EXPECT_LT(pistol->GetReloadProgress(), 0.0f);

    // The last round: the weapon reloads once it is ready again, with the reload overlay.
    Press(scene, player, g_ActAttack1);
    EXPECT_EQ(pistol->GetClipAmmo(), 0);
    for (int i = 0; i < 30 && pistol->GetReloadProgress() < 0.0f; ++i)
    {
        scene.Step(player);
    }
    EXPECT_GE(pistol->GetReloadProgress(), 0.0f);
    EXPECT_FALSE(anim->IsOverlayFinished());
    scene.Step(player, 90);
    EXPECT_EQ(pistol->GetClipAmmo(), 5);
    EXPECT_EQ(pistol->GetSpareAmmo(), 0);
    EXPECT_EQ(player->GetCurrentWeapon(), pistol);
}

namespace
{
// The front shoulder in world pixels.
CVec2 Shoulder(const CHPlayer* player)
{
    const b2Vec2 p = player->GetBody()->GetJoint(kJointFrontShoulder)->GetAnchorA();
    return CVec2(p.x, p.y) * 20.0f;
}

// Puts the virtual cursor where the aim point comes out at the world point.
void AimAt(CPlayerScene& scene, const CHPlayer* player, const CVec2& world)
{
    scene.input.SetVirtualCursor((world - player->GetDrawPosition()) / GetMapZoom() + CVec2(320.0f, 240.0f));
}
} // namespace

TEST(PlayerWeapons, TheArmFoldsAtAWallAndTheAimOnTheShoulderStaysFinite)
{
    struct Case
    {
        float wallAhead; // metres from the shoulder; 0: no wall
        bool folded;
    };
    const Case cases[] = {{0.0f, false}, {0.5f, true}, {2.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wallAhead);
        CPlayerScene scene;
        CHPlayer* player = StandingPlayer(scene);
        player->EquipWeaponSlot(0, "pistol", 30);
        DrawFirstSlot(scene, player);
        if (c.wallAhead > 0.0f)
        {
            const float x = Shoulder(player).x / 20.0f + c.wallAhead;
            scene.AddBox(x, 5.0f, x + 1.0f, 15.0f);
        }
        for (int i = 0; i < 10; ++i)
        {
            AimAt(scene, player, Shoulder(player) + CVec2(300.0f, 0.0f));
            scene.Step(player);
        }
        const float lowerArm = player->GetBody()->m_targetPose[kPoseFrontLowerArm];
        if (c.folded)
        {
            EXPECT_LT(lowerArm, -1.5f);
        }
        else
        {
            EXPECT_NEAR(lowerArm, 0.0f, 1e-6f);
        }
    }

    // The cursor on the shoulder itself: no direction, and nothing turns into NaN.
    CPlayerScene scene;
    CHPlayer* player = StandingPlayer(scene);
    player->EquipWeaponSlot(0, "pistol", 30);
    DrawFirstSlot(scene, player);
    for (int i = 0; i < 10; ++i)
    {
        AimAt(scene, player, Shoulder(player));
        scene.Step(player);
        for (float value : player->GetBody()->m_targetPose.values)
        {
            ASSERT_TRUE(std::isfinite(value) || value == kPoseKeepBase) << i;
        }
        ASSERT_TRUE(std::isfinite(player->GetCurrentWeapon()->aim.x) &&
                    std::isfinite(player->GetCurrentWeapon()->aim.y));
        ASSERT_TRUE(std::isfinite(player->GetHeadLook().x) && std::isfinite(player->GetHeadLook().y));
    }
}

TEST(PlayerWeapons, AStrikeLeavesOneRecordAtThePressThenOnePerTenthOfASecond)
{
    // The same number of records however fast the game runs.
    int atFullSpeed = -1;
    for (float scale : {1.0f, 0.25f})
    {
        SCOPED_TRACE(scale);
        CPlayerScene scene;
        CHPlayer* player = StandingPlayer(scene);
        g_DeltaTime = actor_test::kStep * scale;
        // A record spawned in this step still has its whole life; the pool ages the others first.
        int records = 0;
        const auto count = [&]
        {
            for (const SBullet& b : player->GetMeleePool().GetBullets())
            {
                records += b.alive && b.timeLeft == 1.0f / 15.0f ? 1 : 0;
            }
        };
        scene.Release(g_ActAttack2);
        scene.Step(player);
        scene.Hold(g_ActAttack2);
        scene.Step(player);
        count();
        EXPECT_EQ(records, 1);
        scene.Release(g_ActAttack2);
        for (int i = 0; i < 200; ++i)
        {
            scene.Step(player);
            count();
        }
        // At the press, then one for each tenth of the 0.4 s swing (the last falls on its very end).
        EXPECT_GE(records, 4);
        EXPECT_LE(records, 5);
        if (atFullSpeed < 0)
        {
            atFullSpeed = records;
        }
        EXPECT_EQ(records, atFullSpeed);
        EXPECT_LE(player->GetMeleeTime(), 0.0f);
        g_DeltaTime = actor_test::kStep;
    }
}

TEST(PlayerWeapons, TheKickOnALadderIsThreeTimesLarger)
{
    // The cursor's jump in the step of the shot, with the same random numbers, for the same distance
    // to the aim point.
    CVec2 jumps[2];
    for (int onLadder = 0; onLadder < 2; ++onLadder)
    {
        SCOPED_TRACE(onLadder);
        CPlayerScene scene;
        CHPlayer* player = StandingPlayer(scene);
        player->EquipWeaponSlot(0, "pistol", 30);
        DrawFirstSlot(scene, player);
        if (onLadder != 0)
        {
            b2BodyDef def;
            def.position.Set(5.5f, 11.5f);
            b2Body* body = scene.world.GetB2World()->CreateBody(&def);
            b2PolygonShape shape;
            shape.SetAsBox(0.5f, 3.5f);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.filter.categoryBits = 2; // the ladders' category
            fixture.filter.groupIndex = -2;
            body->CreateFixture(&fixture);
            scene.Hold(g_ActMoveUp);
            scene.Step(player);
            scene.Release(g_ActMoveUp);
            scene.Step(player, 3);
            ASSERT_EQ(player->GetSpecialState(), kPlayerStateLadder);
        }
        ASSERT_EQ(player->GetWeaponAway(), 0.0f);
        scene.Release(g_ActAttack1);
        for (int i = 0; i < 4; ++i) // the player turns to the aim
        {
            AimAt(scene, player, player->position * 20.0f + CVec2(300.0f, -40.0f));
            scene.Step(player);
        }
        AimAt(scene, player, player->position * 20.0f + CVec2(300.0f, -40.0f));
        const CVec2 before = scene.input.GetVirtualCursor();
        const int32_t clip = player->GetCurrentWeapon()->GetClipAmmo();
        GameSeedRand(7);
        scene.Hold(g_ActAttack1);
        scene.Step(player);
        scene.Release(g_ActAttack1);
        ASSERT_EQ(player->GetCurrentWeapon()->GetClipAmmo(), clip - 1);
        // The kick grows with the distance to the aim point, which the ladder's placement can change.
        const float distance = (player->GetWorldAimPoint() - player->position * 20.0f).Length();
        ASSERT_GT(distance, 100.0f);
        jumps[onLadder] = (scene.input.GetVirtualCursor() - before) * (300.0f / distance);
    }
    ASSERT_GT(jumps[0].Length(), 0.01f);
    EXPECT_NEAR(jumps[1].x, jumps[0].x * 3.0f, std::fabs(jumps[0].x) * 0.02f + 1e-4f);
    EXPECT_NEAR(jumps[1].y, jumps[0].y * 3.0f, std::fabs(jumps[0].y) * 0.02f + 1e-4f);
}
