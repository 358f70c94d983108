// Weapon definitions, the weapon interface, the pistols and the grenades, without drawing.
#include "characters/combat/FXExplosion.h"
#include "characters/combat/GrenadeExplosion.h"
#include "characters/combat/HEGrenade.h"
#include "characters/combat/Pistol.h"
#include "characters/combat/SilencedPistol.h"
#include "characters/combat/SoundEvents.h"
#include "characters/combat/WeaponDef.h"
#include "core/entity/EntityType.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "platform/MessageBox.h"
#include "tests/characters/combat/CombatTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using combat_test::CCombatScene;
using combat_test::kStep;

namespace
{
// Builds a weapon of the named kind the way the game does, through its definition's factory. It
// checks that the weapon points back at that definition and that its dynamic type is Weapon. It
// then hands ownership from the base-class pointer to a typed one.
template <class Weapon> std::unique_ptr<Weapon> Make(const char* kind)
{
    const SWeaponDef* def = FindWeaponDef(kind);
    EXPECT_NE(def, nullptr) << kind;
    std::unique_ptr<CWeapon> weapon = def->factory();
    EXPECT_EQ(weapon->definition, def);
    auto* typed = dynamic_cast<Weapon*>(weapon.get());
    EXPECT_NE(typed, nullptr) << kind;
    // The base pointer gives up the object before the typed pointer takes it, so exactly one
    // unique_ptr ever deletes it; typed is the same object as seen through the cast.
    weapon.release();
    return std::unique_ptr<Weapon>(typed);
}

// A real sound service on OpenAL's null device, published as the game's.
class CSoundScope
{
public:
    // Installs a message-box hook that answers Ok at once, so a dialog raised by the sound system
    // cannot block a test, and publishes the new system as g_SoundSystem for the code under test.
    CSoundScope()
    {
        plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
        system = std::make_unique<CSoundSystem>();
        g_SoundSystem = system.get();
    }

    ~CSoundScope()
    {
        // The global is cleared before the system is destroyed, so nothing reached through
        // g_SoundSystem can touch a freed object; the hook is removed last.
        g_SoundSystem = nullptr;
        system.reset();
        plat::SetMessageBoxHook({});
    }

    // Owns the sound system; g_SoundSystem only borrows this pointer for the scope's lifetime.
    std::unique_ptr<CSoundSystem> system;
};
} // namespace

// Lookup is exact and case-sensitive. A capital letter, a trailing blank, the empty string and the
// bare prefix "grenade" all miss, and a null name returns null rather than failing.
TEST(CWeaponDefs, KindsAreFoundByExactNameInTheirOrder)
{
    struct Case
    {
        const char* name;
        int index;
    };

    const Case cases[] = {{"pistol", 0},   {"pistol_s", 1}, {"grenade_he", 2}, {"Pistol", -1},
                          {"pistol ", -1}, {"", -1},        {"grenade", -1}};
    for (const Case& c : cases)
    {
        const SWeaponDef* def = FindWeaponDef(c.name);
        // The expected result is the address inside g_WeaponDefs, so a hit must return the table
        // entry itself, at the index given by its place in the table.
        EXPECT_EQ(def, c.index < 0 ? nullptr : &g_WeaponDefs[c.index]) << c.name;
    }
    EXPECT_EQ(FindWeaponDef(nullptr), nullptr);
    EXPECT_EQ(g_WeaponDefCount, 3);
    const SWeaponDef& silenced = g_WeaponDefs[1];
    EXPECT_EQ(silenced.size, CVec2(7, 3));
    EXPECT_EQ(std::wstring(silenced.iconPath), L"textures/weapons/sm_pistol_s.png");
    EXPECT_STREQ(silenced.textKey, "$W_PISTOL_S");
    EXPECT_EQ(silenced.classFlags, kWeaponClassFirearm);
    EXPECT_EQ(g_WeaponDefs[2].classFlags, kWeaponClassGrenade);
    EXPECT_EQ(g_WeaponDefs[2].size, CVec2(5, 5));
}

// Adding a fourth entry succeeds and returns its index, 3; a fifth is refused with -1. The refused
// one is not counted, cannot be found, and its name is written to the log.
TEST(CWeaponDefs, AFifthDefinitionIsRefused)
{
    testing_support::ScopedTempDir dir;
    // The log opened here is the file read back below as last_run.log, where the refused name must
    // appear.
    LogOpen();
    ASSERT_EQ(g_WeaponDefCount, 3);
    EXPECT_EQ(AddWeaponDef("extra", nullptr, CVec2(1, 1), L"x.png", "$X", 0), 3);
    EXPECT_EQ(AddWeaponDef("one_too_many", nullptr, CVec2(1, 1), L"x.png", "$X", 0), -1);
    EXPECT_EQ(g_WeaponDefCount, 4);
    EXPECT_EQ(FindWeaponDef("one_too_many"), nullptr);
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("one_too_many"), std::string::npos);
    // The table as the game has it again.
    g_WeaponDefs[3] = SWeaponDef{};
    // Clearing entry 3 and the count together leaves FindWeaponDef and every later test seeing
    // only the three built-in kinds, since the table is global.
    g_WeaponDefCount = 3;
    LogClose();
}

// Each factory-made weapon starts aiming along +x at the origin, facing left, with no owner, no
// reload in progress and idle. Grenades answer -1 for every clip and spare query and hold one
// grenade; a pistol starts empty.
TEST(CWeapon, NewWeaponsStartAtRestAndGrenadesHaveNoClip)
{
    CCombatScene scene;
    // The "_ssys" entity must exist before the factories run, because each new weapon is expected
    // to hold it as soundEvents.
    auto* noises = scene.manager.Create("_ssys", nullptr);
    for (const char* kind : {"pistol", "pistol_s", "grenade_he"})
    {
        std::unique_ptr<CWeapon> w = FindWeaponDef(kind)->factory();
        EXPECT_EQ(w->aim, CVec2(1, 0)) << kind;
        EXPECT_EQ(w->position, CVec2(0, 0)) << kind;
        EXPECT_EQ(w->owner, nullptr) << kind;
        EXPECT_EQ(w->facingRight, 0u) << kind;
        EXPECT_EQ(w->soundEvents, noises) << kind;
        // A reload progress of -1 means no reload is running.
        EXPECT_EQ(w->GetReloadProgress(), -1.0f) << kind;
        EXPECT_EQ(w->IsIdle(), 1) << kind;
    }
    auto grenade = Make<CHEGrenade>("grenade_he");
    EXPECT_EQ(grenade->GetClipAmmo(), -1);
    EXPECT_EQ(grenade->GetClipSize(), -1);
    EXPECT_EQ(grenade->GetSpareAmmo(), -1);
    EXPECT_EQ(grenade->GetMaxSpareAmmo(), -1);
    EXPECT_EQ(grenade->GetTotalAmmo(), 1);
    EXPECT_EQ(grenade->IsUsable(), 1);
    auto pistol = Make<CPistol>("pistol");
    EXPECT_EQ(pistol->GetClipSize(), 15);
    EXPECT_EQ(pistol->GetMaxSpareAmmo(), 90);
    EXPECT_EQ(pistol->GetTotalAmmo(), 0);
}

// The muzzle point is the grip plus the kind's offset, turned by the aim and mirrored across the
// aim when facing left.
TEST(CWeapon, MuzzleAndReleasePointsForBothFacings)
{
    struct Case
    {
        const char* kind;
        CVec2 aim;
        uint32_t facingRight;
        CVec2 expected;
    };

    // Grip at (100, 50). Pistol muzzle offset (18, -2.1), silenced (27, -2.1), grenade (4.5, -0.4).
    const Case cases[] = {
        {"pistol", CVec2(1, 0), 1, CVec2(118, 47.9f)},        {"pistol", CVec2(-1, 0), 0, CVec2(82, 47.9f)},
        {"pistol", CVec2(0, -1), 1, CVec2(97.9f, 32)},        {"pistol", CVec2(0, -1), 0, CVec2(102.1f, 32)},
        {"pistol_s", CVec2(1, 0), 1, CVec2(127, 47.9f)},      {"pistol_s", CVec2(-1, 0), 0, CVec2(73, 47.9f)},
        {"grenade_he", CVec2(1, 0), 1, CVec2(104.5f, 49.6f)}, {"grenade_he", CVec2(-1, 0), 0, CVec2(95.5f, 49.6f)},
    };
    CCombatScene scene;
    for (const Case& c : cases)
    {
        std::unique_ptr<CWeapon> w = FindWeaponDef(c.kind)->factory();
        w->position = CVec2(100, 50);
        w->aim = c.aim;
        w->facingRight = c.facingRight;
        // For example, pistol offset (18, -2.1) with aim (0, -1) facing right turns to (-2.1,
        // -18), giving (97.9, 32). Facing left, the offset is first mirrored to (18, 2.1), which
        // turns to (2.1, -18), giving (102.1, 32).
        const CVec2 m = w->GetMuzzlePoint();
        EXPECT_NEAR(m.x, c.expected.x, 1e-4f) << c.kind << " facing " << c.facingRight;
        EXPECT_NEAR(m.y, c.expected.y, 1e-4f) << c.kind << " facing " << c.facingRight;
    }
}

// The pistol holds 15 in its clip and 90 spare. AddAmmo fills the clip first, then spare, and
// returns what did not fit: clip 10 and spare 80 plus 30 take 5 and 10, and 15 are returned.
// SetTotalAmmo replaces the contents instead: 40 gives 15 + 25, 500 is capped at 15 + 90, and -1
// gives 0 + 0. Grenades are capped at 10, so 1 + 15 keeps 10 and returns 6.
TEST(CWeapon, AmmunitionFitsTheCapacities)
{
    CCombatScene scene;

    struct Case
    {
        const char* name;
        const char* kind;
        int32_t clip, spare; // before (a grenade weapon: clip is the count)
        int32_t add;         // AddAmmo, or SetTotalAmmo when setTotal
        bool setTotal;
        int32_t clipAfter, spareAfter, returned;
    };

    const Case cases[] = {
        {"fills clip then spare", "pistol", 10, 80, 30, false, 15, 90, 15},
        {"all fits", "pistol", 0, 0, 20, false, 15, 5, 0},
        {"zero adds nothing", "pistol", 3, 4, 0, false, 3, 4, 0},
        {"negative adds nothing", "pistol", 3, 4, -7, false, 3, 4, 0},
        {"silenced clip of 20", "pistol_s", 0, 0, 100, false, 20, 60, 20},
        {"exact total", "pistol", 9, 9, 40, true, 15, 25, 0},
        {"exact total above capacity", "pistol", 0, 0, 500, true, 15, 90, 0},
        {"exact total below zero", "pistol", 5, 5, -1, true, 0, 0, 0},
        {"grenades up to ten", "grenade_he", 1, 0, 15, false, 10, 0, 6},
        {"grenades: negative", "grenade_he", 1, 0, -2, false, 1, 0, 0},
        {"grenades: exact count, no first one on top", "grenade_he", 1, 0, 3, true, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CWeapon> w = FindWeaponDef(c.kind)->factory();
        int32_t returned = 0;
        // Guns keep a clip and a spare count, while grenade weapons keep one grenadeCount, so each
        // row is driven through whichever type the factory made.
        if (auto* gun = dynamic_cast<CGun*>(w.get()))
        {
            gun->clipAmmo = c.clip;
            gun->spareAmmo = c.spare;
            // The void cast gives both arms of the conditional the same type. For set-total rows
            // returned stays 0, which each such row expects.
            c.setTotal ? gun->SetTotalAmmo(c.add) : void(returned = gun->AddAmmo(c.add));
            EXPECT_EQ(gun->clipAmmo, c.clipAfter) << c.name;
            EXPECT_EQ(gun->spareAmmo, c.spareAfter) << c.name;
        }
        else
        {
            auto* grenades = dynamic_cast<CGrenadeWeapon*>(w.get());
            ASSERT_NE(grenades, nullptr);
            grenades->grenadeCount = c.clip;
            c.setTotal ? grenades->SetTotalAmmo(c.add) : void(returned = grenades->AddAmmo(c.add));
            EXPECT_EQ(grenades->grenadeCount, c.clipAfter) << c.name;
        }
        EXPECT_EQ(returned, c.returned) << c.name;
    }
}

// Firing with an empty clip only clicks: emptyClick is set and the 0.15 s fire timer starts, but
// there is no recoil and no bullet. A reload is refused until that timer runs out.
TEST(CPistol, ADryClickThenAReloadOfTheSpareRounds)
{
    CCombatScene scene;
    auto pistol = Make<CPistol>("pistol");
    pistol->spareAmmo = 10;
    pistol->Fire();
    EXPECT_EQ(pistol->emptyClick, 1u);
    EXPECT_FLOAT_EQ(pistol->fireTimer, 0.15f);
    EXPECT_EQ(pistol->GetRecoil(), 0.0f); // a click does not kick
    EXPECT_EQ(pistol->bulletPool->GetLiveCount(), 0);
    int waited = 0;
    // The cap of 20 makes a reload that is never accepted fail the count check below instead of
    // looping forever.
    while (pistol->Reload() == 0 && waited < 20)
    {
        pistol->Update();
        ++waited;
    }
    EXPECT_EQ(waited, 5); // 0.15 s of 1/30 s steps
    EXPECT_EQ(pistol->reloading, 1u);
    EXPECT_EQ(pistol->Reload(), 0); // one at a time
    for (int i = 0; i < 15; ++i)
    {
        pistol->Update();
    }
    // Half done after 15 updates, so this reload spans about 30 steps.
    EXPECT_NEAR(pistol->GetReloadProgress(), 0.5f, 1e-4f);
    for (int i = 0; i < 14; ++i)
    {
        pistol->Update();
    }
    EXPECT_EQ(pistol->clipAmmo, 0);
    pistol->Update();
    pistol->Update();
    // Only 10 spare rounds existed, so the clip ends at 10 and spare at 0, even though it holds
    // 15.
    EXPECT_EQ(pistol->clipAmmo, 10);
    EXPECT_EQ(pistol->spareAmmo, 0);
    EXPECT_EQ(pistol->GetReloadProgress(), -1.0f);
    // No spare rounds: a short pause, no reload; a full clip: nothing.
    pistol->clipAmmo = 3;
    EXPECT_EQ(pistol->Reload(), 0);
    EXPECT_FLOAT_EQ(pistol->reloadTimer, 0.15f);
    EXPECT_EQ(pistol->reloading, 0u);
    // The pause from the refused reload is cleared, so the full-clip case below is refused for the
    // full clip alone and not for the pending timer.
    pistol->reloadTimer = 0;
    pistol->clipAmmo = 15;
    pistol->spareAmmo = 5;
    EXPECT_EQ(pistol->Reload(), 0);
}

// With rounds in the clip, a shot cancels the reload, zeroes its timer and fires (clip 3 becomes
// 2, one bullet). With an empty clip, the reload continues and nothing is fired.
TEST(CPistol, AShotDuringAReloadAbandonsItUnlessTheClipIsEmpty)
{
    CCombatScene scene;
    for (const int32_t clip : {3, 0})
    {
        auto pistol = Make<CPistol>("pistol");
        pistol->clipAmmo = clip;
        pistol->spareAmmo = 20;
        ASSERT_EQ(pistol->Reload(), 1);
        pistol->Update();
        pistol->Fire();
        if (clip > 0)
        {
            EXPECT_EQ(pistol->reloading, 0u);
            EXPECT_EQ(pistol->reloadTimer, 0.0f);
            EXPECT_EQ(pistol->clipAmmo, 2);
            EXPECT_EQ(pistol->bulletPool->GetLiveCount(), 1);
        }
        else
        {
            EXPECT_EQ(pistol->reloading, 1u);
            EXPECT_EQ(pistol->bulletPool->GetLiveCount(), 0);
        }
    }
}

// One shot makes one sound event at the muzzle and one bullet. It also uses a round, sets recoil
// and makes the gun busy. The noise kind depends on whether the owner is of the player's entity
// type; the silenced pistol makes a radius of 50 instead of 800 and shows no flash particles.
TEST(CGun, AShotSpawnsABulletANoiseAndAFlash)
{
    struct Case
    {
        const char* kind;
        bool byPlayer;
        uint32_t noiseKind;
        float noiseRadius;
        float speed;
        float impulseFactor;
        float recoil;
        uint32_t flash;
    };

    const Case cases[] = {
        {"pistol", true, kNoiseShotByPlayer, 800, 50, 1.0f, (0.15f - kStep) * 5, 8},
        {"pistol", false, kNoiseShotByOther, 800, 50, 1.0f, (0.15f - kStep) * 5, 8},
        {"pistol_s", true, kNoiseShotByPlayer, 50, 40, 0.05f, (0.28f - kStep) * 5, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh scene for each row keeps the sound-event list and the bullet pool from carrying
        // events or bullets over from the previous row.
        CCombatScene scene;
        auto* noises = static_cast<CSoundEvents*>(scene.manager.Create("_ssys", nullptr));
        CEntity player; // an entity of the player's type
        player.m_type = FindEntityType("player");
        CEntity other;
        auto gun = Make<CHandgun>(c.kind);
        gun->owner = c.byPlayer ? static_cast<CEntity*>(&player) : &other;
        gun->position = CVec2(200, 100);
        gun->aim = CVec2(0.6f, -0.8f);
        gun->facingRight = 1;
        // Thirty rounds fill the clip (15 or 20), so after one shot the clip is exactly one below
        // its size.
        gun->SetTotalAmmo(30);
        gun->Fire();
        const CVec2 muzzle = gun->GetMuzzlePoint();
        ASSERT_EQ(noises->GetEvents().size(), 1u) << c.kind;
        const SSoundEvent& e = noises->GetEvents()[0];
        EXPECT_EQ(e.kind, c.noiseKind) << c.kind;
        EXPECT_EQ(e.radius, c.noiseRadius) << c.kind;
        EXPECT_EQ(e.timeLeft, 0.5f) << c.kind;
        EXPECT_NEAR(e.x, muzzle.x, 1e-4f) << c.kind;
        const SBullet& b = gun->bulletPool->GetBullets()[0];
        EXPECT_TRUE(b.alive) << c.kind;
        // Bullets live in physics units at 0.05 per pixel: a muzzle at x = 212 puts the bullet at
        // 10.6.
        EXPECT_NEAR(b.position.x, muzzle.x * 0.05f, 1e-5f) << c.kind;
        // The bullet's velocity is the aim times the kind's speed, e.g. 0.6 × 50 = 30 along x for
        // the pistol.
        EXPECT_NEAR(b.velocity.x, 0.6f * c.speed, 1e-4f) << c.kind;
        EXPECT_EQ(b.impulseFactor, c.impulseFactor) << c.kind;
        EXPECT_EQ(b.shooter, gun->owner) << c.kind;
        EXPECT_EQ(b.timeLeft, 1.0f) << c.kind;
        EXPECT_EQ(gun->clipAmmo, gun->GetClipSize() - 1) << c.kind;
        EXPECT_NEAR(gun->GetRecoil(), c.recoil, 1e-5f) << c.kind;
        EXPECT_EQ(gun->IsIdle(), 0) << c.kind;
        EXPECT_EQ(gun->muzzleFlash ? gun->muzzleFlash->GetEmitter().GetAliveCount() : 0u, c.flash) << c.kind;
        // The fire timer set by the first shot refuses this one, so the pool still holds a single
        // live bullet.
        gun->Fire(); // too soon
        EXPECT_EQ(gun->bulletPool->GetLiveCount(), 1) << c.kind;
    }
}

// A release with nothing held, or a Fire with no grenades left, changes nothing. Fire starts a
// hold whose recoil grows with updates, and a release shorter than the minimum keeps holding. A
// valid release spawns a "grenade_exp" entity, uses one grenade and resets the recoil.
TEST(CGrenadeWeapon, HoldingAndThrowing)
{
    CCombatScene scene;
    auto grenades = Make<CHEGrenade>("grenade_he");
    grenades->position = CVec2(100, 100);
    grenades->aim = CVec2(0, -2); // not of unit length: the throw uses its direction
    grenades->facingRight = 1;

    grenades->ReleaseTrigger(0.5f); // not holding
    EXPECT_EQ(scene.manager.FindByType("grenade_exp"), nullptr);
    grenades->grenadeCount = 0;
    grenades->Fire(); // none left
    EXPECT_EQ(grenades->holding, 0u);

    grenades->grenadeCount = 2;
    grenades->Fire();
    EXPECT_EQ(grenades->holding, 1u);
    for (int i = 0; i < 15; ++i)
    {
        grenades->Update();
    }
    EXPECT_NEAR(grenades->GetRecoil(), 0.5f, 1e-4f);
    grenades->ReleaseTrigger(0.05f); // too short: still held
    EXPECT_EQ(grenades->holding, 1u);
    grenades->ReleaseTrigger(0.5f);
    EXPECT_EQ(grenades->holding, 0u);
    EXPECT_EQ(grenades->grenadeCount, 1);
    EXPECT_EQ(grenades->GetRecoil(), 0.0f);
    auto* thrown = static_cast<CGrenadeExplosion*>(scene.manager.FindByType("grenade_exp"));
    ASSERT_NE(thrown, nullptr);
    ASSERT_NE(thrown->body, nullptr);
    // Half power: 25 pixels per second up, from the release point.
    const b2Vec2 v = thrown->body->GetLinearVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    // The aim (0, -2) counts only by its direction, (0, -1); at half power the speed is 25 pixels
    // per second upward, which is -1.25 in physics units.
    EXPECT_NEAR(v.y, -25.0f * 0.05f, 1e-5f);
    const CVec2 release = grenades->GetMuzzlePoint();
    EXPECT_NEAR(thrown->body->GetPosition().x, release.x * 0.05f, 1e-5f);
    EXPECT_EQ(thrown->fuse, 3.0f);
    EXPECT_EQ(GetShapeUserData(thrown->body->GetFixtureList()), 2u); // metal to bullets
    // In Box2D, fixtures sharing the same negative group index never collide with each other.
    EXPECT_EQ(thrown->body->GetFixtureList()->GetFilterData().groupIndex, -2);

    // A long hold throws at full power.
    grenades->Fire();
    // A three-second hold throws at the full 50 pixels per second and uses the last grenade.
    grenades->ReleaseTrigger(3.0f);
    EXPECT_EQ(grenades->grenadeCount, 0);
    CEntity* second = nullptr;
    // Keeps the last listed entity that is not the first grenade, which is taken to be the second
    // throw.
    for (CEntity* e : scene.manager.GetEntities())
    {
        second = e != thrown ? e : second;
    }
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(static_cast<CGrenadeExplosion*>(second)->body->GetLinearVelocity().y, -50.0f * 0.05f, 1e-5f);
}

// When the projectile cannot be created, the release throws nothing, keeps the grenade and keeps
// holding, so a later release can still throw it.
TEST(CGrenadeWeapon, AThrowThatCannotMakeItsProjectileKeepsTheGrenade)
{
    CCombatScene scene;
    auto grenades = Make<CHEGrenade>("grenade_he");
    grenades->Fire();
    g_EntityManager = nullptr; // as while a saved game loads: no entity can be made
    grenades->ReleaseTrigger(0.8f);
    // The manager is restored right after the failing call, so the second release and the scene's
    // teardown find it again.
    g_EntityManager = &scene.manager;
    EXPECT_EQ(grenades->grenadeCount, 1);
    EXPECT_EQ(grenades->holding, 1u);
    grenades->ReleaseTrigger(0.8f);
    EXPECT_EQ(grenades->grenadeCount, 0);
}

// An unlaunched grenade's fuse stays unlit however long the scene runs. After launch, it explodes
// about 3 s later, between 90 and 91 updates, destroying its physics body. It then stays until its
// entity is gone about 5 s after that, between 150 and 152 updates. A launch from a NaN position
// is refused and logged.
TEST(CThrownGrenade, ExplodesAfterThreeSecondsAndGoesFiveLater)
{
    CCombatScene scene;
    auto* grenade = static_cast<CGrenadeExplosion*>(scene.manager.Create("grenade_exp", nullptr));
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->m_drawOrder, 8000);
    // Not launched: the fuse does not burn.
    for (int i = 0; i < 200; ++i)
    {
        scene.manager.Update();
    }
    EXPECT_EQ(grenade->exploded, 0u);
    EXPECT_EQ(grenade->fuse, kUnlitFuse);

    grenade->Launch(CVec2(400, 200), CVec2(0, 0));
    // The count is taken after the launch, so it includes the grenade's own body, which the blast
    // must remove.
    const size_t bodies = static_cast<size_t>(scene.world.GetB2World()->GetBodyCount());
    int steps = 0;
    // The cap of 200 updates makes a grenade that never explodes fail the step checks instead of
    // hanging.
    while (!grenade->exploded && steps < 200)
    {
        scene.manager.Update();
        ++steps;
    }
    EXPECT_GE(steps, 90);
    EXPECT_LE(steps, 91);
    EXPECT_EQ(grenade->body, nullptr);
    EXPECT_EQ(static_cast<size_t>(scene.world.GetB2World()->GetBodyCount()), bodies - 1);
    // The blast at the grenade, at size 200.
    CFXExplosion& blast = grenade->GetExplosion();
    EXPECT_EQ(blast.GetFire1().GetAliveCount(), 10u);
    EXPECT_NEAR(blast.GetSmoke().spawnBoxMin.x, 400.0f - 4.0f, 1e-3f);
    EXPECT_NEAR(blast.GetFire2().startSizeRange.min, 75.0f * 4 / 3, 1e-3f);
    int after = 0;
    while (scene.manager.FindByType("grenade_exp") && after < 300)
    {
        scene.manager.Update();
        ++after;
    }
    EXPECT_GE(after, 150);
    EXPECT_LE(after, 152);

    // A launch from a place that is not a number is refused.
    auto* bad = static_cast<CGrenadeExplosion*>(scene.manager.Create("grenade_exp", nullptr));
    bad->Launch(CVec2(std::nanf(""), 0), CVec2(0, 0));
    EXPECT_EQ(bad->body, nullptr);
    EXPECT_EQ(bad->fuse, kUnlitFuse);
    EXPECT_NE(scene.Log().find("grenade_exp: launch refused"), std::string::npos);
}

// A grenade dropped onto a floor plays its bounce sound only above some impact speed, with a
// volume that grows with the speed and is capped. The expected volumes fit speed / 2 capped at 1:
// 1.2 gives 0.6, while 2.0 and 6.0 both give 1.0. The sounds play at the grenade's pixel position.
TEST(CThrownGrenade, BouncesAreHeardByTheirSpeedAtTheGrenade)
{
    struct Case
    {
        float speed; // m/s straight down onto the floor
        bool heard;
        float volume;
    };

    const Case cases[] = {{0.3f, false, 0}, {1.2f, true, 0.6f}, {2.0f, true, 1.0f}, {6.0f, true, 1.0f}};
    for (const Case& c : cases)
    {
        CSoundScope sound; // outlives the scene, whose grenade gives its sound back
        CCombatScene scene;
        scene.AddBox(b2Vec2(0, 1.0f), 5.0f, 0.5f, 1); // floor top at y = 0.5
        auto* grenade = static_cast<CGrenadeExplosion*>(scene.manager.Create("grenade_exp", nullptr));
        // Just above the floor (pixels), falling at the speed.
        grenade->Launch(CVec2(0, (0.5f - 0.13f) * 20), CVec2(0, c.speed * 20));
        // One physics step makes the contact, and the grenade's update then reacts to it with its
        // bounce sound.
        scene.world.Step(physics_test::kGameStep, 10, 10);
        grenade->Update();
        ASSERT_NE(grenade->touchSound, nullptr);
        EXPECT_EQ(grenade->touchSound->IsPlaying(), c.heard) << c.speed;
        if (c.heard)
        {
            EXPECT_NEAR(grenade->touchSound->GetOwnVolume(), c.volume, 0.1f) << c.speed;
            EXPECT_NEAR(grenade->touchSound->GetPositionX(), grenade->GetPositionPixels().x, 1e-3f);
            EXPECT_NEAR(grenade->touchSound->GetPositionY(), grenade->GetPositionPixels().y, 1e-3f);
        }
        // The blast is heard from the grenade too.
        const CVec2 at = grenade->GetPositionPixels();
        grenade->Explode();
        ASSERT_NE(grenade->explodeSound, nullptr);
        EXPECT_TRUE(grenade->explodeSound->IsPlaying());
        EXPECT_EQ(grenade->explodeSound->GetPositionX(), at.x);
        EXPECT_EQ(grenade->explodeSound->GetPositionY(), at.y);
    }
}
