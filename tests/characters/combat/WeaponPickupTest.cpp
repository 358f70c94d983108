// Weapon pickups in a real physics world: the fall and the rest, what the player takes from them,
// their record, and their icon read back from real GL.
#include "characters/combat/WeaponEquip.h"
#include "characters/combat/WeaponPickup.h"

#include "characters/combat/Gun.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "core/entity/EntityType.h"
#include "core/render/Renderer.h"
#include "tests/characters/combat/CombatTestScene.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/MemoryStream.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using combat_test::CCombatScene;
using testing_support::CMemoryStream;

namespace
{
// Creates the pickup through the scene's entity manager under the "weapon" type. The cast relies
// on that type's factory making a CWeaponPickup. The params live only until this returns.
CWeaponPickup* MakePickup(CCombatScene& scene, EntityParamMap params)
{
    return static_cast<CWeaponPickup*>(scene.manager.Create("weapon", &params));
}

// A static box (metres) with the given material value and collision group.
b2Fixture* AddBox(CCombatScene& scene, float x1, float y1, float x2, float y2, uintptr_t material = 1,
                  int16_t group = 0)
{
    // A default body definition gives a static body, so the box never moves under gravity.
    b2BodyDef def;
    def.position.Set((x1 + x2) / 2.0f, (y1 + y2) / 2.0f);
    b2Body* body = scene.world.GetB2World()->CreateBody(&def);
    b2PolygonShape shape;
    // SetAsBox takes half extents. The box from y 2 to 3 metres is 1 metre tall and centred at
    // 2.5.
    shape.SetAsBox((x2 - x1) / 2.0f, (y2 - y1) / 2.0f);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.filter.groupIndex = group;
    b2Fixture* made = body->CreateFixture(&fixture);
    // The material travels in the fixture's user data. The cases below depend on this value
    // deciding whether the box holds a pickup.
    made->GetUserData().pointer = material;
    return made;
}

} // namespace

TEST(CWeaponPickup, FallsUntilAPolygonBelowHoldsIt)
{
    struct Case
    {
        const char* name;
        uintptr_t material;
        int16_t group;
        bool rests;
    };
    // Only plain material 1 with group 0 holds the pickup. Material 4, or a negative collision
    // group with the default material, lets it fall through.
    const Case cases[] = {
        {"on concrete", 1, 0, true},
        {"on flesh", 4, 0, false},
        {"on a character's limb", 1, -2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCombatScene scene;
        // The top is at 2 metres and shows as 40 pixels, so one metre is 20 pixels.
        AddBox(scene, -5.0f, 2.0f, 5.0f, 3.0f, c.material, c.group); // top at 40 pixels
        CWeaponPickup* pickup = MakePickup(scene, {{"wpname", "pistol"}});
        EXPECT_EQ(pickup->position, CVec2(0.0f, 0.0f));
        EXPECT_EQ(pickup->fall, 1);
        // A fresh pistol pickup is 5 by 3 pixels, with fall on by default and placed at the
        // origin.
        EXPECT_EQ(pickup->size, CVec2(5.0f, 3.0f));
        for (int i = 0; i < 60; ++i)
        {
            pickup->Update();
        }
        if (c.rests)
        {
            // Its box (3 pixels half size, the smaller of the icon's) rests on the top: a box that only
            // touches is not in contact, so it sinks by one step of gravity and is pushed back.
            EXPECT_GE(pickup->position.y, 40.0f - 3.0f - 0.01f);
            EXPECT_LT(pickup->position.y, 40.0f - 3.0f + 2.0f);
            // In contact, it is pushed out and does not integrate its velocity.
            pickup->position.y = 40.0f - 3.0f + 0.5f;
            pickup->velocity = CVec2(0.0f, 50.0f);
            pickup->Update();
            EXPECT_NEAR(pickup->position.y, 40.0f - 3.0f, 0.01f);
            EXPECT_EQ(pickup->position.x, 0.0f);
            EXPECT_LT(pickup->velocity.y, 0.0f); // bounced back at three tenths
            EXPECT_NEAR(pickup->velocity.y, -15.0f, 0.01f);
        }
        else
        {
            // After 60 steps with nothing holding it, it has fallen past 100 pixels, well below
            // the box top at 40.
            EXPECT_GT(pickup->position.y, 100.0f);
        }
    }

    // Resting on a box on the floor; "fall" 0 keeps it where it was placed.
    CCombatScene scene;
    AddBox(scene, -5.0f, 2.0f, 5.0f, 3.0f);
    // This box spans 20 to 40 pixels on both axes, so its top is at 20 pixels. A pickup at x 30
    // lands there at 20 - 3 = 17.
    AddBox(scene, 1.0f, 1.0f, 2.0f, 2.0f);
    CWeaponPickup* onBox = MakePickup(scene, {{"wpname", "pistol"}, {"pos_x", "30"}, {"pos_y", "0"}});
    // At x -50 it is over the wide floor. With fall 0 it moves too slowly to reach the floor
    // within these steps.
    CWeaponPickup* hanging = MakePickup(scene, {{"wpname", "grenade_he"}, {"pos_x", "-50"}, {"fall", "0"}});
    for (int i = 0; i < 60; ++i)
    {
        onBox->Update();
        hanging->Update();
    }
    EXPECT_GE(onBox->position.y, 20.0f - 3.0f - 0.01f);
    EXPECT_LT(onBox->position.y, 20.0f - 3.0f + 2.0f);
    EXPECT_NEAR(onBox->position.x, 30.0f, 0.01f);
    // Without its fall the pickup keeps no speed: it drifts down by one step of gravity per step.
    const float before = hanging->position.y;
    hanging->Update();
    const float step = hanging->position.y - before;
    EXPECT_GT(step, 0.0f);
    // A constant step from y 0 means 60 steps put it at 60 × step. Any kept speed would make the
    // distance grow faster.
    EXPECT_NEAR(before, 60.0f * step, 0.01f);
    EXPECT_EQ(hanging->position.x, -50.0f);
}

TEST(CWeaponPickup, GivesAmmunitionOrAWeaponOfItsKind)
{
    CCombatScene scene;
    CWeaponPickup* pickup = MakePickup(scene, {{"wpname", "pistol"}, {"ammo", "8"}});
    std::unique_ptr<CWeapon> pistol = FindWeaponDef("pistol")->factory();
    std::unique_ptr<CWeapon> silenced = FindWeaponDef("pistol_s")->factory();
    // A total of 100 fills the 15-round clip and leaves 85 spare.
    pistol->SetTotalAmmo(15 + 85);
    ASSERT_EQ(pistol->GetClipAmmo(), 15);
    ASSERT_EQ(pistol->GetSpareAmmo(), 85);
    // A weapon of another kind gets nothing: the call returns 0 and the pickup keeps its 8 rounds.
    EXPECT_EQ(pickup->GiveAmmoTo(*silenced), 0);
    EXPECT_EQ(pickup->ammo, 8);
    // Returns 1 when some rounds are left over. Spare ammo stops at 90, so 5 of the 8 are taken
    // and 3 remain.
    EXPECT_EQ(pickup->GiveAmmoTo(*pistol), 1);
    EXPECT_EQ(pistol->GetSpareAmmo(), 90);
    EXPECT_EQ(pickup->ammo, 3);
    pistol->SetTotalAmmo(15);
    // With no spare ammo, all 3 remaining rounds fit. It returns 2 once the pickup is emptied.
    EXPECT_EQ(pickup->GiveAmmoTo(*pistol), 2);
    EXPECT_EQ(pickup->ammo, 0);

    CEntity owner;
    pickup->ammo = 12;
    // TakeWeapon builds a weapon of the pickup's kind, gives it the owner and the pickup's ammo as
    // its total, and leaves the pickup's count unchanged.
    std::unique_ptr<CWeapon> taken = pickup->TakeWeapon(&owner);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->definition->name, "pistol");
    EXPECT_EQ(taken->owner, &owner);
    EXPECT_EQ(taken->GetTotalAmmo(), 12);
    EXPECT_EQ(pickup->ammo, 12);

    // A name with no weapon definition gives neither a weapon nor an icon, and the failure is
    // logged.
    CWeaponPickup* unknown = MakePickup(scene, {{"wpname", "rocket"}, {"ammo", "3"}});
    EXPECT_EQ(unknown->TakeWeapon(&owner), nullptr);
    EXPECT_EQ(unknown->icon, nullptr);
    EXPECT_NE(scene.Log().find("CWeaponPickup entity: UNKNOWN WEAPON!"), std::string::npos);
}

TEST(CWeaponPickup, RecordOfSixtyBytesNameFirst)
{
    CCombatScene scene;
    // A negative ammo count is saved and loaded back unchanged.
    CWeaponPickup* pickup = MakePickup(scene, {{"wpname", "pistol_s"}, {"ammo", "-4"}, {"dir", "1"},
                                               {"pos_x", "12.5"}, {"pos_y", "-3"}, {"vel_x", "7"}});
    CMemoryStream out;
    pickup->Save(&out);
    ASSERT_EQ(out.Bytes().size(), kPickupRecordSize);
    // The record starts with the name as a terminated string. Byte 31 being zero shows the name
    // field is 32 bytes long.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Bytes().data())), "pistol_s");
    EXPECT_EQ(out.Bytes()[31], 0);

    struct Case
    {
        const char* name;
        bool fullName;    // 32 name bytes without a terminator
        bool notFinite;   // a position that is not a number
        bool truncated;   // the record ends early
        bool loads;
    };
    const Case cases[] = {
        {"as saved", false, false, false, true},
        {"a name without terminator", true, false, false, true},
        {"a position that is not a number", false, true, false, false},
        {"cut short", false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = out.Bytes();
        if (c.fullName)
        {
            std::memset(bytes.data(), 'p', 32);
        }
        if (c.notFinite)
        {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            uint32_t bits;
            std::memcpy(&bits, &nan, sizeof bits);
            for (int i = 0; i < 4; ++i)
            {
                // Writes the NaN into bytes 44 to 47, most significant byte first, matching how
                // the record stores that position float.
                bytes[44 + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (24 - 8 * i));
            }
        }
        if (c.truncated)
        {
            // Fifty bytes is shorter than the record, so the load must run out of input.
            bytes.resize(50);
        }
        CMemoryStream in(bytes);
        // Made straight from the type's factory rather than the scene manager, so the unique_ptr
        // owns it.
        std::unique_ptr<CEntity> loaded(FindEntityType("weapon")->m_factory());
        auto* copy = static_cast<CWeaponPickup*>(loaded.get());
        copy->Load(&in);
        EXPECT_EQ(!in.HasFailed(), c.loads);
        if (!c.loads)
        {
            // A rejected record leaves the default position in place rather than a partly read
            // one.
            EXPECT_EQ(copy->position, CVec2(0.0f, 0.0f));
            continue;
        }
        EXPECT_EQ(copy->ammo, -4);
        EXPECT_EQ(copy->dir, 1);
        EXPECT_EQ(copy->fall, 1);
        EXPECT_EQ(copy->position, CVec2(12.5f, -3.0f));
        // Loading sets the previous position to the loaded one, so the first step starts with no
        // apparent motion.
        EXPECT_EQ(copy->previousPosition, copy->position);
        EXPECT_EQ(copy->velocity, CVec2(7.0f, 0.0f));
        // A 32-byte name without a terminator is cut to 31 characters.
        EXPECT_EQ(std::strlen(copy->weaponName), c.fullName ? 31u : 8u);
        // No weapon has that cut name, so the size stays 0 by 0. The pistol_s icon is 7 by 3.
        EXPECT_EQ(copy->size, c.fullName ? CVec2(0.0f, 0.0f) : CVec2(7.0f, 3.0f));
    }
}

class CWeaponPickupDraw : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The scene is built before the renderer, and TearDown releases it first, so nothing in
        // the scene outlives the renderer.
        m_scene = std::make_unique<CCombatScene>();
        CreateRenderer(320, 240);
    }

    void TearDown() override
    {
        m_scene.reset();
        RenderFixture::TearDown();
        // Clears the global renderer pointer after the fixture's teardown, so later tests do not
        // reach a renderer that has been torn down.
        g_Renderer = nullptr;
    }

    std::unique_ptr<CCombatScene> m_scene;
};

TEST_F(CWeaponPickupDraw, TheIconIsTwiceItsSizeAndMirroredWhenFacingLeft)
{
    // One world pixel is one screen pixel: the camera's view is the screen.
    std::vector<uint32_t> drawn[2];
    // The right-facing icon is drawn first. The drawn array is indexed by dir, so index 0 holds
    // the left-facing one.
    for (const int dir : {1, 0})
    {
        SCOPED_TRACE(dir);
        EntityParamMap params{{"wpname", "pistol"}, {"pos_x", "160"}, {"pos_y", "120"}, {"fall", "0"},
                              {"dir", std::to_string(dir)}};
        auto* pickup = static_cast<CWeaponPickup*>(m_scene->manager.Create("weapon", &params));
        SCamera camera;
        camera.centreX = 160;
        camera.centreY = 120;
        camera.viewWidth = 320;
        camera.viewHeight = 240;
        R().SetCamera(camera);
        R().Clear(0xFF000000u);
        pickup->Draw();
        R().FlushStates();
        int left = 320;
        int right = -1;
        int top = 240;
        int bottom = -1;
        // Searches a 40 by 40 window around the pickup for any pixel that is not black.
        for (int y = 100; y < 140; ++y)
        {
            for (int x = 140; x < 180; ++x)
            {
                if ((Pixel(x, y) & 0xFFFFFFu) != 0)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // The lit box is 10 by 6 pixels, twice the 5 by 3 size, centred on (160, 120): from 160 -
        // 5 to 160 + 5 - 1.
        EXPECT_EQ(left, 155);
        EXPECT_EQ(right, 164);
        EXPECT_EQ(top, 117);
        EXPECT_EQ(bottom, 122);
        for (int y = 117; y <= 122; ++y)
        {
            for (int x = 155; x <= 164; ++x)
            {
                drawn[dir].push_back(Pixel(x, y));
            }
        }
        // Deleted so the next pass draws only the new pickup.
        m_scene->manager.Delete(pickup);
    }
    // Facing left (dir 0) the icon is the mirror image of the one facing right.
    size_t mirrored = 0;
    size_t differing = 0;
    for (size_t row = 0; row < 6; ++row)
    {
        for (size_t column = 0; column < 10; ++column)
        {
            const uint32_t leftFacing = drawn[0][row * 10 + column];
            // Compares each column with column 9 minus that column of the right-facing icon,
            // allowing a difference of 8 per channel.
            mirrored += render_test::Near(leftFacing, drawn[1][row * 10 + 9 - column], 8) ? 1 : 0;
            differing += leftFacing != drawn[1][row * 10 + column] ? 1 : 0;
        }
    }
    EXPECT_GE(mirrored, 58u);
    // More than 5 pixels must differ without mirroring. Otherwise a symmetric icon would pass the
    // mirror check without being flipped.
    EXPECT_GT(differing, 5u);
}
