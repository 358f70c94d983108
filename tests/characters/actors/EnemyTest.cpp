// "enemy" as an entity in a running level: the far-away rest, landing damage, the hit reaction by
// body zone and direction, the weapon dropped by a kill, the "en_" script functions and the record.
#include "characters/actors/Enemy.h"

#include "characters/anim/AnimChar.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/Gun.h"
#include "characters/combat/HitData.h"
#include "characters/combat/WeaponDef.h"
#include "core/app/Random.h"
#include "tests/characters/actors/ActorTestSupport.h"
#include "tests/characters/actors/EnemyTestSupport.h"
#include "tests/support/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using enemy_test::kStandY;
using enemy_test::LimbShape;
using enemy_test::PlaceEnemy;
using enemy_test::PlacePlayer;
using enemy_test::RunCall;
using enemy_test::StartLevel;
using map_test::CMapApp;
using testing_support::CMemoryStream;

namespace
{
// Lets every entity step until the characters stand still on the floor.
void Settle(CMapApp& app)
{
    // Each test that measures or moves a character calls this right after placing it, so what a
    // case reads afterwards starts from rest and not from the drop onto the floor.
    app.Step(20);
}
} // namespace

// Each case places a fresh player and enemy, makes the enemy alerted and guarding, steps ten
// frames and then deletes both. At 101 m the enemy keeps its x and its animation base time, and
// its alert, suspicion and state go back to calm patrol. At 99 m both its x and its animation time
// change.
TEST(Enemy, BeyondAHundredMetresItNeitherMovesNorAnimates)
{
    CMapApp app;
    StartLevel(app);
    struct Case
    {
        float distance;
        bool active;
    };
    // The two distances sit one metre on either side of 100 m, so the pair of cases pins the
    // cut-off between them.
    for (const Case c : {Case{101.0f, false}, Case{99.0f, true}})
    {
        SCOPED_TRACE(c.distance);
        // Facing the player: its patrol brings it no farther.
        CHCharacter* player = PlacePlayer(2.0f);
        CHEnemy* enemy = PlaceEnemy(2.0f + c.distance, false);
        Settle(app);
        // Alerted and guarding gives the enemy a reason to act. At 99 m a change in x shows it was
        // updated, and at 101 m the same setup shows the reset to calm.
        enemy->alert = 1;
        enemy->suspicion = 0.5f;
        enemy->aiState = kEnemyGuardDir;
        const CVec2 before = enemy->position;
        // An unchanged base time after ten steps means the animation was not advanced.
        const float animTime = enemy->model->GetAnimChar()->m_baseTime;
        app.Step(10);
        if (c.active)
        {
            EXPECT_NE(enemy->position.x, before.x);
            EXPECT_NE(enemy->model->GetAnimChar()->m_baseTime, animTime);
        }
        else
        {
            EXPECT_EQ(enemy->position.x, before.x);
            EXPECT_EQ(enemy->model->GetAnimChar()->m_baseTime, animTime);
            EXPECT_EQ(enemy->alert, 0);
            EXPECT_EQ(enemy->suspicion, 0.0f);
            EXPECT_EQ(enemy->aiState, kEnemyPatrol);
        }
        // Both are deleted so the next distance's case starts with no enemy named "guard" and no
        // player left over.
        g_EntityManager->Delete(enemy);
        g_EntityManager->Delete(player);
    }
}

// One Update on a touchdown frame applies the landing damage, and a second Update must add none.
// For example, 21 m/s costs (21 - 20) x 15 = 15, leaving 85. Speeds of 19 and 17 cost nothing and
// leave 100.
TEST(Enemy, LandingsHurtFromTwentyMetresPerSecond)
{
    CMapApp app;
    StartLevel(app);
    struct Case
    {
        float speed;
        float health;
    };
    // 18 to 20 m/s costs nothing but still clears the speed; 25 costs (25 - 20) x 15.
    for (const Case c : {Case{25.0f, 25.0f}, Case{19.0f, 100.0f}, Case{21.0f, 85.0f}, Case{17.0f, 100.0f}})
    {
        SCOPED_TRACE(c.speed);
        CHEnemy* enemy = PlaceEnemy(10.0f);
        Settle(app);
        // Airborne false with wasAirborne true is the touchdown frame that Update reacts to, and
        // landingSpeed is the speed it landed at.
        enemy->airborne = false;
        enemy->wasAirborne = true;
        enemy->landingSpeed = c.speed;
        enemy->Update();
        EXPECT_FLOAT_EQ(enemy->health, c.health);
        enemy->Update(); // standing on: no second damage
        EXPECT_FLOAT_EQ(enemy->health, c.health);
        g_EntityManager->Delete(enemy);
    }
}

// For each case a new enemy stands at x 10 facing right, and the player moves to the case's side.
// A hit is built and delivered through MakeHitMessage and SetParams, and then the health loss, the
// stop, effect and impulse flags written back into the hit, and the push are compared with the
// table.
TEST(Enemy, HitsHurtByZoneDirectionAndShooter)
{
    CMapApp app;
    StartLevel(app);

    // Which entity the hit names as shooter: the player behind at x 5, the player in front at x
    // 15, the second enemy, or no one.
    enum EShooter
    {
        kFromBehind,
        kInFront,
        kOtherEnemy,
        kNobody,
    };

    // In these cases kind 2 is a blow and kind 1 is a bullet. Speed is the size of the hit
    // velocity, and its sign comes from the shooter. Alert is set before the hit, and dead kills
    // the enemy first. The last five fields are what the hit must produce.
    struct Case
    {
        const char* name;
        EShooter shooter;
        uint32_t kind;
        int limb;
        float speed;
        int alert;
        bool dead;
        float damage;
        uint32_t stop;
        uint32_t showEffect;
        float impulseScale;
        bool pushed;
    };

    // A calm enemy struck from behind loses 50 on the torso and 500 on the head, with impulse
    // -0.05 and no push. A blow from the front, or on an alerted enemy, costs 1 and pushes.
    // Bullets cost 100 in the head, 10 in the torso, 6 in an arm, 6.5 in a leg and 5 in a foot.
    const Case cases[] = {
        {"a blow from behind on the torso of a calm enemy", kFromBehind, 2, kLimbTorso, 1, 0, false, 50, 1, 1, -0.05f, false},
        {"a blow from behind on the head", kFromBehind, 2, kLimbHead, 1, 0, false, 500, 1, 1, -0.05f, false},
        {"a blow from the front", kInFront, 2, kLimbTorso, 1, 0, false, 1, 1, 1, 1, true},
        {"a blow from behind on an alerted enemy", kFromBehind, 2, kLimbTorso, 1, 1, false, 1, 1, 1, 1, true},
        {"a blow without a shooter counts as from behind", kNobody, 2, kLimbTorso, 1, 0, false, 50, 1, 1, -0.05f, false},
        {"a bullet in the head", kInFront, 1, kLimbHead, 10, 0, false, 100, 1, 1, 1, false},
        {"a bullet in the torso", kInFront, 1, kLimbTorso, 10, 0, false, 10, 1, 1, 1, false},
        {"a bullet in the front arm", kInFront, 1, kLimbFrontLowerArm, 10, 0, false, 6, 1, 1, 1, false},
        {"a bullet in the back arm", kInFront, 1, kLimbBackUpperArm, 10, 0, false, 6, 1, 1, 1, false},
        {"a bullet in a leg", kInFront, 1, kLimbFrontLowerLeg, 10, 0, false, 6.5f, 1, 1, 1, false},
        {"a bullet in a foot", kInFront, 1, kLimbBackFoot, 10, 0, false, 5, 1, 1, 1, false},
        {"a bullet from behind hurts as from the front", kFromBehind, 1, kLimbTorso, 10, 0, false, 10, 1, 1, 1, false},
        {"another enemy's bullet passes without effect", kOtherEnemy, 1, kLimbHead, 10, 0, false, 0, 0, 0, 1, false},
        {"a corpse is pushed a tenth and lets the bullet pass", kInFront, 1, kLimbTorso, 10, 0, true, 0, 0, 1, 0.1f, false},
    };

    CHCharacter* player = PlacePlayer(5.0f);
    // The second enemy, named "other", stays for every case as the shooter of the bullet that must
    // pass without effect.
    CHEnemy* other = PlaceEnemy(30.0f, true, nullptr, "other");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Facing right, at x = 10: the player at 5 stands behind it, at 15 in front.
        player->position.x = 5.0f;
        CHEnemy* enemy = PlaceEnemy(10.0f, true);
        Settle(app);
        player->position.x = c.shooter == kFromBehind ? 5.0f : 15.0f;
        enemy->alert = c.alert;
        // A dead case zeroes health and steps once, so the enemy has handled its death before the
        // hit arrives.
        if (c.dead)
        {
            enemy->health = 0.0f;
            app.Step();
        }
        const float before = enemy->health;
        SHitData hit;
        hit.kind = c.kind;
        hit.shape = LimbShape(*enemy, c.limb);
        // The velocity is +speed only from behind. kNobody gets -speed like a shot from the front,
        // so its 50 damage shows that a missing shooter, not the velocity, selects the from-behind
        // rule.
        hit.velocity = CVec2(c.shooter == kFromBehind ? c.speed : -c.speed, 0.0f);
        hit.point = enemy->position;
        hit.shooter = c.shooter == kOtherEnemy ? static_cast<CEntity*>(other)
                      : c.shooter == kNobody   ? nullptr
                                               : static_cast<CEntity*>(player);
        // The hit travels as a message. The test then reads stop, showEffect and impulseScale from
        // this same SHitData, so SetParams is expected to write into it.
        EntityParamMap message = MakeHitMessage(&hit);
        enemy->SetParams(&message);
        EXPECT_NEAR(before - enemy->health, c.damage, 1e-3f);
        EXPECT_EQ(hit.stop, c.stop);
        EXPECT_EQ(hit.showEffect, c.showEffect);
        EXPECT_NEAR(hit.impulseScale, c.impulseScale, 1e-6f);
        EXPECT_EQ(enemy->push.Length() > 0.0f, c.pushed);
        // A bullet from another enemy and a hit on a corpse are left out, since neither is
        // expected to change the AI.
        if (c.shooter != kOtherEnemy && !c.dead)
        {
            // Every hit alerts it into suppressing fire back along the bullet's path.
            EXPECT_EQ(enemy->aiState, kEnemySuppress);
            EXPECT_EQ(enemy->alert, 1);
        }
        g_EntityManager->Delete(enemy);
    }
}

namespace
{
// Records the pickups asked for instead of making them; everything else is made as usual.
class CPickupRecorder : public CEntityManager
{
public:
    // Only the type name "weapon" is caught: its params are copied and nullptr is returned, so no
    // pickup entity exists. Every other type is made by the base manager.
    CEntity* Create(const char* typeName, EntityParamMap* params) override
    {
        if (std::string(typeName) == "weapon")
        {
            pickups.push_back(*params);
            return nullptr;
        }
        return CEntityManager::Create(typeName, params);
    }

    // Copies of the params of each weapon asked for, in order. The test clears it after every
    // kill.
    std::vector<EntityParamMap> pickups;
};
} // namespace

// The global manager is pointed at the recorder so the enemy's own drop request reaches it. At the
// end the recorder is cleared and the scene's manager is put back.
TEST(Enemy, AKillDropsItsWeaponAsOnePickup)
{
    actor_test::CActorScene scene;
    CPickupRecorder manager;
    g_EntityManager = &manager;
    std::set<std::string> ammo;
    // Forty seeds with dir alternating by parity, so both facings are checked and the random ammo
    // count has the chance to show every value from 2 to 7.
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        GameSeedRand(seed);
        EntityParamMap params{{"weapon", "pistol"}, {"x", "100"}, {"y", "-40"}, {"dir", seed % 2 ? "1" : "0"}};
        auto* enemy = static_cast<CHEnemy*>(manager.Create("enemy", &params));
        // A living enemy's Update must ask for no pickup.
        enemy->Update();
        ASSERT_TRUE(manager.pickups.empty());
        // Negative health is a kill. After two Updates exactly one pickup must have been asked
        // for, not one per Update.
        enemy->health = -5.0f;
        enemy->Update();
        enemy->Update();
        ASSERT_EQ(manager.pickups.size(), 1u);
        EntityParamMap& pickup = manager.pickups[0];
        EXPECT_EQ(pickup["wpname"], "pistol");
        EXPECT_EQ(pickup["fall"], "1");
        EXPECT_EQ(pickup["dir"], seed % 2 ? "1" : "0");
        // pos_x is in pixels: the enemy placed at x "100" is at 5 m, and 5 x 20 = 100, allowed
        // within 40 px.
        EXPECT_NEAR(std::stof(pickup["pos_x"]), enemy->position.x * 20.0f, 40.0f);
        const int rounds = std::stoi(pickup["ammo"]);
        EXPECT_GE(rounds, 2);
        EXPECT_LE(rounds, 7);
        ammo.insert(pickup["ammo"]);
        EXPECT_EQ(enemy->weapon, nullptr);
        EXPECT_EQ(enemy->holster, 1.0f);
        EXPECT_TRUE(enemy->ragdoll);
        manager.pickups.clear();
        manager.Delete(enemy);
    }
    EXPECT_EQ(ammo.size(), 6u); // every count from 2 to 7 comes up
    manager.Clear();
    g_EntityManager = &scene.manager;
}

// The rows run in order on one enemy, so each row's expected alert and state follow from the rows
// before it. An alert of 0.6 sets alert 1 and 0.4 sets 0. A missing or extra argument, a
// non-enemy, an unknown name, or a number as the state returns nothing and changes nothing.
TEST(Enemy, ScriptFunctionsActOnEnemiesByName)
{
    CMapApp app;
    StartLevel(app);
    CHEnemy* enemy = PlaceEnemy(10.0f, true, "pistol", "guard");
    // A character named "civ" exists but is not an enemy, so the en_ calls on it must return no
    // values.
    EntityParamMap civilian{{"name", "civ"}};
    g_EntityManager->Create("cschar", &civilian);

    struct Case
    {
        const char* call;
        int count;
        double number;
        const char* text;
        int alert;
        int state;
    };

    const Case cases[] = {
        {"en_get_alert('guard')", 1, 0, "", 0, kEnemyPatrol},
        {"en_set_alert('guard', 0.6)", 0, NAN, "", 1, kEnemyPatrol},
        {"en_get_alert('guard')", 1, 1, "", 1, kEnemyPatrol},
        {"en_set_alert('guard', 0.4)", 0, NAN, "", 0, kEnemyPatrol},
        {"en_set_state('guard', 'guarddir')", 0, NAN, "", 0, kEnemyGuardDir},
        {"en_get_state('guard')", 1, NAN, "guarddir", 0, kEnemyGuardDir},
        {"en_set_state('guard', 'GuardDir')", 0, NAN, "", 0, kEnemyGuardDir},
        {"en_set_state('guard', 'nonsense')", 0, NAN, "", 0, kEnemyGuardDir},
        {"en_set_state('guard', 'suppress')", 0, NAN, "", 0, kEnemySuppress},
        {"en_set_state('guard', 'unknown')", 0, NAN, "", 0, kEnemyUnknown},
        {"en_get_state('guard')", 1, NAN, "unknown", 0, kEnemyUnknown},
        {"en_set_state('guard')", 0, NAN, "", 0, kEnemyUnknown},
        {"en_get_alert('guard', 1)", 0, NAN, "", 0, kEnemyUnknown},
        {"en_set_alert('civ', 1)", 0, NAN, "", 0, kEnemyUnknown},
        {"en_get_alert('civ')", 0, NAN, "", 0, kEnemyUnknown},
        {"en_get_state('nobody')", 0, NAN, "", 0, kEnemyUnknown},
        {"en_set_state('guard', 7)", 0, NAN, "", 0, kEnemyUnknown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        const enemy_test::SScriptResult result = RunCall(c.call);
        EXPECT_EQ(result.count, c.count);
        // NAN marks a row that does not check the number. Text is checked on every row, with ""
        // for no string result.
        if (!std::isnan(c.number))
        {
            EXPECT_EQ(result.number, c.number);
        }
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(enemy->alert, c.alert);
        EXPECT_EQ(enemy->aiState, c.state);
    }
}

TEST(Enemy, TheRecordKeepsWeaponAndAmmunitionAndTheAiStartsCalm)
{
    CMapApp app;
    StartLevel(app);

    CHEnemy* saved = PlaceEnemy(10.0f, false, "pistol");
    EntityParamMap texture{{"texname", "textures/char/civ_default_tex.png"}};
    saved->SetParams(&texture);
    app.Step(5);
    // These values are set after the steps so the save records them. The load must keep the ammo
    // of 37, the health of 64 and the difficulty of 0.8, but start the AI at alert 0 and patrol.
    saved->weapon->SetTotalAmmo(37);
    saved->alert = 1;
    saved->aiState = kEnemySuppress;
    saved->health = 64.0f;
    saved->difficulty = 0.8f;
    CMemoryStream out;
    saved->Save(&out);
    const std::vector<uint8_t> record = out.Bytes();

    // The unarmed enemy is saved with the difficulty it was created with, 0.5.
    CHEnemy* unarmed = PlaceEnemy(20.0f, true, nullptr);
    CMemoryStream unarmedOut;
    unarmed->Save(&unarmedOut);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fails;
        bool armed;
        uint32_t version = kSavedGameFormatVersion;
        float difficulty = 0.8f;
    };

    // The weapon's kind name and total ammunition follow the 92-byte character record and the presence
    // byte; the difficulty ends the record.
    std::vector<uint8_t> unknownKind = record;
    // Counting back from the end: 4 bytes of difficulty, 4 bytes of total ammunition, then the
    // first byte of a 32-byte kind name. Writing 'x' there gives a name that is not registered.
    const size_t nameAt = record.size() - 4 - 4 - 32;
    unknownKind[nameAt] = 'x';
    std::vector<uint8_t> longPath = record;
    longPath[2] = 0x10; // a path of more than 260 units
    std::vector<uint8_t> noNumber = record;
    noNumber[noNumber.size() - 4] = 0x7F;
    noNumber[noNumber.size() - 3] = 0xC0; // a NaN
    // A record of format version 2 ends before the difficulty.
    const std::vector<uint8_t> version2(record.begin(), record.end() - 4);

    const Case cases[] = {
        {"armed", record, false, true},
        {"unarmed", unarmedOut.Bytes(), false, false, kSavedGameFormatVersion, 0.5f},
        {"a kind that is not registered leaves it unarmed", unknownKind, false, false},
        {"a path beyond 260 units is refused", longPath, true, false},
        {"a cut record is refused", std::vector<uint8_t>(record.begin(), record.end() - 3), true, false},
        {"a difficulty that is no number is refused", noNumber, true, true},
        {"a version-2 record takes the default difficulty", version2, false, true, 2, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record check answers as the load does.
        CMemoryStream checked(c.bytes);
        checked.SetFormatVersion(c.version);
        // The check passes only when it returns true, the stream has not failed and every byte was
        // read. A record cut short by three bytes must fail both the check and the load.
        EXPECT_EQ(CHEnemy::CheckSavedRecord(&checked) && !checked.HasFailed() && checked.Remaining() == 0, !c.fails);
        auto* loaded = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", nullptr));
        CMemoryStream in(c.bytes);
        in.SetFormatVersion(c.version);
        loaded->Load(&in);
        EXPECT_EQ(in.HasFailed(), c.fails);
        // A failed load is deleted at once, and its fields are not compared.
        if (c.fails)
        {
            g_EntityManager->Delete(loaded);
            continue;
        }
        // A good load reads the record to its last byte, so a version-2 record ending before the
        // difficulty is read whole at version 2.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(loaded->weapon != nullptr, c.armed);
        EXPECT_FLOAT_EQ(loaded->difficulty, c.difficulty);
        if (c.armed)
        {
            EXPECT_STREQ(loaded->weapon->definition->name, "pistol");
            EXPECT_EQ(loaded->weapon->GetTotalAmmo(), 37);
            EXPECT_EQ(loaded->weapon->owner, loaded);
            EXPECT_EQ(loaded->texturePath, L"textures/char/civ_default_tex.png");
            EXPECT_FLOAT_EQ(loaded->health, 64.0f);
            // The enemy was saved facing left, as PlaceEnemy(10.0f, false) made it.
            EXPECT_FALSE(loaded->facingRight);
            EXPECT_EQ(loaded->alert, 0);
            EXPECT_EQ(loaded->aiState, kEnemyPatrol);
            EXPECT_NE(loaded->model, nullptr);
        }
        g_EntityManager->Delete(loaded);
    }
}

// Parameters are given in pixels and divided by 20, so x 100 and y -30 become 5 and -1.5 m. The
// defaults are facing right and difficulty 0.5. An unregistered weapon, or "__hdata" given as a
// parameter, leaves the enemy unarmed and at full health. A weapon that is made starts with a full
// clip.
TEST(Enemy, ParametersAndAWeaponThatComesLoaded)
{
    actor_test::CActorScene scene;
    struct Case
    {
        const char* name;
        EntityParamMap params;
        CVec2 position;
        bool facingRight;
        float difficulty;
        const char* weapon;
    };
    const Case cases[] = {
        {"none", {}, CVec2(0, 0), true, 0.5f, nullptr},
        {"pixels to metres", {{"x", "100"}, {"y", "-30"}}, CVec2(5, -1.5f), true, 0.5f, nullptr},
        {"dir 0 faces left", {{"dir", "0"}}, CVec2(0, 0), false, 0.5f, nullptr},
        {"an empty dir changes nothing", {{"dir", ""}}, CVec2(0, 0), true, 0.5f, nullptr},
        {"dfc", {{"dfc", "0.9"}}, CVec2(0, 0), true, 0.9f, nullptr},
        {"a pistol", {{"weapon", "pistol"}}, CVec2(0, 0), true, 0.5f, "pistol"},
        {"a silenced pistol", {{"weapon", "pistol_s"}}, CVec2(0, 0), true, 0.5f, "pistol_s"},
        {"a kind that is not registered", {{"weapon", "rifle"}}, CVec2(0, 0), true, 0.5f, nullptr},
        {"a map cannot forge a hit", {{"__hdata", "12345"}}, CVec2(0, 0), true, 0.5f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EntityParamMap params = c.params;
        auto* enemy = static_cast<CHEnemy*>(scene.manager.Create("enemy", &params));
        EXPECT_EQ(enemy->position, c.position);
        EXPECT_EQ(enemy->facingRight, c.facingRight);
        EXPECT_FLOAT_EQ(enemy->difficulty, c.difficulty);
        EXPECT_EQ(enemy->health, 100.0f);
        EXPECT_EQ(enemy->aiState, kEnemyPatrol);
        EXPECT_EQ(enemy->m_updateOrder, -100);
        EXPECT_EQ(enemy->m_drawOrder, 1);
        ASSERT_EQ(enemy->weapon != nullptr, c.weapon != nullptr);
        if (c.weapon)
        {
            EXPECT_STREQ(enemy->weapon->definition->name, c.weapon);
            EXPECT_EQ(enemy->weapon->owner, enemy);
            EXPECT_EQ(enemy->weapon->GetClipAmmo(), enemy->weapon->GetClipSize());
        }
        scene.manager.Delete(enemy);
    }
}

TEST(EnemyContent, TheAnimationSetHoldsEveryNameTheEnemyPlays)
{
    std::vector<SAnimationSetEntry> entries;
    const std::string text = testing_support::ReadFileText(testing_support::DataDir() / "anim/enemy.anc");
    // ParseAnimationSet answers with an empty string when the file parses.
    EXPECT_EQ(ParseAnimationSet(text, entries), "");
    std::set<std::string> names;
    for (const SAnimationSetEntry& entry : entries)
    {
        names.emplace(entry.name);
        EXPECT_TRUE(std::filesystem::is_regular_file(testing_support::DataDir() / entry.path)) << entry.path;
    }
    // Chosen by the state flags an enemy sets, played as one-shots, and its draw.
    for (const char* name : {"stand", "run", "slow_walk", "crouch", "crouchrun", "listenclsr", "lookclsr", "hihit",
                             "lohit", "roll", "weaponchange"})
    {
        EXPECT_TRUE(names.count(name)) << name;
    }
    for (const char* path : {"sound/fleshimpact.wav", "textures/fx/crazy_em.png", "textures/fx/blood.png",
                             "textures/char/enemy_default_tex.png"})
    {
        EXPECT_TRUE(std::filesystem::is_regular_file(testing_support::DataDir() / path)) << path;
    }
}

// Each case builds its own app and a lit map with no solid shapes, then counts the red pixels of
// one drawn frame. Only a living enemy not under a script, standing in the dark, must show the red
// glow.
TEST(Enemy, InTheDarkALivingFreeEnemyGlowsDarkRed)
{
    struct Case
    {
        const char* name;
        uint32_t fill; // the level's light over the screen
        bool dead;
        bool scripted;
        bool glows;
    };

    const Case cases[] = {
        {"in the dark", 0xFF101010u, false, false, true},
        {"in bright light", 0xFFE0E0E0u, false, false, false},
        {"dead in the dark", 0xFF101010u, true, false, false},
        {"in a cutscene in the dark", 0xFF101010u, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapApp app;
        enemy_test::CopyEnemyContent();
        // One render block over the screen, lit evenly, with no surfaces: only the enemy shows.
        map_test::CTestMap map(12, 4, 0xFF000000u);
        map.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), c.fill);
        map.Write("maps/lit.gcm");
        ASSERT_TRUE(app.StartMap(L"maps/lit.gcm")->IsLoaded());
        EntityParamMap params{{"name", "guard"}, {"x", "320"}, {"y", "240"}, {"weapon", "pistol"}};
        auto* enemy = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", &params));
        // Gravity is off because the map has no floor, so the enemy stays at y 240 px where it was
        // put.
        enemy->gravityOff = true;
        enemy->aiState = kEnemyUnknown; // it stands where it was put
        enemy->scripted = c.scripted;
        app.Step(3);
        if (c.dead)
        {
            enemy->health = 0.0f; // as a kill leaves it, drawn before its next step
        }
        size_t red = 0;
        size_t drawn = 0;
        for (uint32_t p : app.DrawFrame())
        {
            // Pixels are read as 0xAARRGGBB. A pixel counts as red when r is at least 0x40 and g
            // and b are each under a third of r. For example, r 0x80 with g 0x20 counts, since
            // 0x20 x 3 = 0x60 < 0x80.
            const uint32_t r = (p >> 16) & 0xFF;
            const uint32_t g = (p >> 8) & 0xFF;
            const uint32_t b = p & 0xFF;
            drawn += (p & 0x00FFFFFFu) != 0 ? 1 : 0;
            red += r >= 0x40 && g * 3 < r && b * 3 < r ? 1 : 0;
        }
        // More than 300 pixels that are not black prove the enemy was drawn in every case, so a
        // low red count means no glow rather than nothing on screen.
        EXPECT_GT(drawn, 300u);
        if (c.glows)
        {
            EXPECT_GT(red, 60u); // a red rim around the dim body
        }
        else
        {
            EXPECT_LT(red, 20u);
        }
    }
}
