// The character base on real content and a real physics world: the "he_" script functions through a
// real script engine, the save record and what a load refuses, the switch between animated body and
// ragdoll, box queries and probes, and one-shot animations by name.
#include "characters/actors/Character.h"

#include "characters/actors/CsChar.h"
#include "characters/anim/CharBody.h"
#include "core/entity/EntityType.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "tests/characters/actors/ActorTestSupport.h"
#include "tests/support/MemoryStream.h"

#include <algorithm>
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using actor_test::CActorScene;
using actor_test::CBareCharacter;
using actor_test::RunCall;
using actor_test::ReadU32;
using actor_test::WriteU32;
using actor_test::Bits;
using testing_support::CMemoryStream;

namespace
{
// Size of the base record: 23 values of 4 bytes.
constexpr size_t kBaseRecordSize = 92;

// Makes a "cschar" through the scene's entity manager at the origin. When build is false, the
// model stays null until the first Update; the "unbuilt" case at the end of the script test relies
// on this. The cast is not checked, so "cschar" must produce a CHCsChar.
CHCsChar* CreateCsChar(CActorScene& scene, const char* name, bool build)
{
    // The name is what the "he_" script functions look characters up by, for example 'civ' or 42.
    EntityParamMap params{{"name", name}, {"x", "0"}, {"y", "0"}};
    auto* character = static_cast<CHCsChar*>(scene.manager.Create("cschar", &params));
    if (build)
    {
        character->BuildChar();
    }
    return character;
}

// A fresh "cschar" as a load makes it: from its type's factory, before its record is read.
std::unique_ptr<CHCsChar> FreshCsChar()
{
    // The factory is called directly, not through the manager, so the unique_ptr owns the result
    // and frees it. The FindEntityType result is used unchecked, so the "cschar" type must be
    // registered.
    return std::unique_ptr<CHCsChar>(static_cast<CHCsChar*>(FindEntityType("cschar")->m_factory()));
}

// Reads only the first fixture in the limb's list, so each limb needs at least one fixture.
uint16_t Category(const CCharBody& body, int limb)
{
    return body.GetLimb(limb)->GetFixtureList()->GetFilterData().categoryBits;
}

uint16_t Mask(const CCharBody& body, int limb)
{
    return body.GetLimb(limb)->GetFixtureList()->GetFilterData().maskBits;
}

} // namespace

// One civilian goes through a chain of script calls. After each call the test checks health,
// ragdoll, facing, and every limb's collision filter and motion.
TEST(CharacterScript, FunctionsActOnCharactersByName)
{
    CActorScene scene;
    CHCsChar* civ = CreateCsChar(scene, "civ", true);
    // The "unbuilt" character has no model until it updates, which the checks after the loop use.
    CHCsChar* unbuilt = CreateCsChar(scene, "unbuilt", false);
    // Named "42" so that a numeric argument, he_get_health(42), still finds a character by name
    // and returns its 7.
    CreateCsChar(scene, "42", false)->health = 7.0f;
    // A non-character entity with a name, so that lookups which find an entity of the wrong type
    // return nothing.
    scene.manager.Create("_ssys", nullptr)->SetName("notchar");
    CCharBody& body = *civ->GetBody();
    ASSERT_TRUE(body.IsBuilt());

    // Worked rows: health 0 ragdolls and 50 restores the animated body. A non-number such as
    // 'much', or NaN from 0/0, stores 0 and ragdolls. A direction below 0.5 (0.4 or 0) faces left,
    // and one at 0.6 or 2 faces right.
    struct Case
    {
        const char* call;
        int results;
        double result; // the first result, when there is one
        float health;  // of "civ" afterwards
        bool ragdoll;
        bool facingRight;
    };

    // In order: each row starts from the state the row before left.
    const Case cases[] = {
        {"he_get_health('civ')", 1, 100.0, 100.0f, false, true},
        {"he_get_dir('civ')", 1, 1.0, 100.0f, false, true},
        {"he_get_health(42)", 1, 7.0, 100.0f, false, true},
        {"he_set_health('civ', 0)", 0, NAN, 0.0f, true, true},
        {"he_set_health('civ', 50)", 0, NAN, 50.0f, false, true},
        {"he_set_health('civ', 'much')", 0, NAN, 0.0f, true, true},
        {"he_set_health('civ', 100)", 0, NAN, 100.0f, false, true},
        {"he_set_health('civ', 0/0)", 0, NAN, 0.0f, true, true},
        {"he_set_health('civ', 100)", 0, NAN, 100.0f, false, true},
        {"he_set_dir('civ', 0.4)", 0, NAN, 100.0f, false, false},
        {"he_get_dir('civ')", 1, 0.0, 100.0f, false, false},
        {"he_set_dir('civ', 0.6)", 0, NAN, 100.0f, false, true},
        {"he_set_dir('civ', 0)", 0, NAN, 100.0f, false, false},
        {"he_set_dir('civ', 2)", 0, NAN, 100.0f, false, true},
        // Wrong counts, unknown names and entities that are no characters: nothing, no results.
        {"he_get_health('civ', 1)", 0, NAN, 100.0f, false, true},
        {"he_get_health()", 0, NAN, 100.0f, false, true},
        {"he_get_dir('civ', 'civ')", 0, NAN, 100.0f, false, true},
        {"he_set_health('civ')", 0, NAN, 100.0f, false, true},
        {"he_set_health('civ', 0, 1)", 0, NAN, 100.0f, false, true},
        {"he_set_dir('civ', 0, 0)", 0, NAN, 100.0f, false, true},
        {"he_set_health('nobody', 0)", 0, NAN, 100.0f, false, true},
        {"he_get_health('nobody')", 0, NAN, 100.0f, false, true},
        {"he_get_health('notchar')", 0, NAN, 100.0f, false, true},
        {"he_set_health('notchar', 0)", 0, NAN, 100.0f, false, true},
        {"he_set_dir('notchar', 0)", 0, NAN, 100.0f, false, true},
        {"he_get_dir({})", 0, NAN, 100.0f, false, true},
        {"he_set_health(nil, 0)", 0, NAN, 100.0f, false, true},
    };
    // State carries from row to row, so reordering or deleting a row changes what the later rows
    // expect.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Pushing the ragdoll's limbs and stepping the world first means the zero-velocity checks
        // below only pass if switching back to animated actually stops the limbs.
        if (civ->ragdoll)
        {
            // A falling ragdoll: its limbs move when it is brought back.
            for (int limb = 0; limb < kLimbCount; ++limb)
            {
                scene.world.SetBodyLinearVelocity(body.GetLimb(limb), b2Vec2(1.0f, -2.0f));
                scene.world.SetBodyAngularVelocity(body.GetLimb(limb), 3.0f);
            }
            scene.StepWorld();
        }
        // RunCall returns the number of results and the first result as a double.
        const auto [count, result] = RunCall(c.call);
        EXPECT_EQ(count, c.results);
        if (c.results > 0)
        {
            // Exact comparison works because every expected result is a whole number.
            EXPECT_EQ(result, c.result);
        }
        // Health is compared exactly: non-numbers and NaN must end up as exactly 0.
        EXPECT_EQ(civ->health, c.health);
        EXPECT_EQ(civ->ragdoll, c.ragdoll);
        EXPECT_EQ(civ->facingRight, c.facingRight);
        EXPECT_EQ(body.IsFacingRight(), c.facingRight);
        EXPECT_EQ(body.IsAnimated(), !c.ragdoll);
        for (int limb = 0; limb < kLimbCount; ++limb)
        {
            // The expected filters differ by mode, category 0x0004 with mask 0xFFF9 when ragdolled
            // and 0x2000 with 0x4000 when animated. The group is -2 in both modes.
            EXPECT_EQ(Category(body, limb), c.ragdoll ? 0x0004 : 0x2000) << limb;
            EXPECT_EQ(Mask(body, limb), c.ragdoll ? 0xFFF9 : 0x4000) << limb;
            EXPECT_EQ(body.GetLimb(limb)->GetFixtureList()->GetFilterData().groupIndex, -2);
            // Frozen state and zero velocity are required only of the animated body.
            if (!c.ragdoll)
            {
                // An animated body's limbs are frozen and stopped, also what they hold.
                EXPECT_TRUE(scene.world.IsBodyFrozen(body.GetLimb(limb)));
                EXPECT_EQ(scene.world.GetBodyLinearVelocity(body.GetLimb(limb)), b2Vec2(0.0f, 0.0f));
                EXPECT_EQ(scene.world.GetBodyAngularVelocity(body.GetLimb(limb)), 0.0f);
            }
        }
    }

    // Facing set before the model exists changes the flag; the body takes it when it is built.
    EXPECT_EQ(RunCall("he_set_dir('unbuilt', 0)").first, 0);
    // The flag changes even though no model exists yet.
    EXPECT_FALSE(unbuilt->facingRight);
    EXPECT_EQ(unbuilt->model, nullptr);
    // The first Update builds the body, and the body takes the stored left facing.
    unbuilt->Update();
    EXPECT_FALSE(unbuilt->GetBody()->IsFacingRight());
    // Negative health is stored unclamped and ragdolls the character, just as 0 does.
    EXPECT_EQ(RunCall("he_set_health('unbuilt', -5)").first, 0);
    EXPECT_EQ(unbuilt->health, -5.0f);
    EXPECT_TRUE(unbuilt->ragdoll);
}

// Two characters get the same run-up: one standing and one lying. Each is then switched to
// ragdoll, and the torso's horizontal speed right after the switch is the launch being measured.
TEST(CharacterPhysicsMode, ALyingCharacterFallsWithATenthOfItsLaunch)
{
    CActorScene scene;
    float launch[2] = {};
    for (int lying = 0; lying < 2; ++lying)
    {
        CHCsChar* c = CreateCsChar(scene, lying ? "lying" : "standing", true);
        c->position = CVec2(10.0f * static_cast<float>(lying), 0.0f);
        // With gravity off, only the horizontal run-up reaches the launch.
        c->gravityOff = true;
        for (int step = 0; step < 5; ++step)
        {
            // Velocity is set again before every Update, so all five steps run at 6 whatever
            // Update does to it.
            c->velocity = CVec2(6.0f, 0.0f);
            c->Update();
        }
        // The pose flags are set only after the run-up, so the run-up is the same for both
        // characters.
        c->lying = lying != 0;
        c->ragdoll = true;
        c->UpdatePhysicsMode();
        EXPECT_FALSE(c->GetBody()->IsAnimated());
        EXPECT_EQ(c->GetBody()->m_launchFactor, 0.0f); // used once
        launch[lying] = scene.world.GetBodyLinearVelocity(c->GetBody()->GetLimb(kLimbTorso)).x;
    }
    // Requiring the standing launch to exceed 1 keeps the ratio check meaningful. For example, a
    // standing launch of 5 needs a lying launch between 0.45 and 0.55.
    EXPECT_GT(launch[0], 1.0f);
    EXPECT_NEAR(launch[1], 0.1f * launch[0], 0.01f * launch[0]);
}

// A character without a model: each body-facing call must return without effect, and the facing
// sign still follows the flag.
TEST(CharacterPhysicsMode, WithoutAModelNothingHappens)
{
    CActorScene scene;
    CBareCharacter character;
    character.ragdoll = true;
    character.UpdatePhysicsMode();
    character.SetLimbCategory();
    character.SetLimbMask(0x1234);
    character.ResetRagdollParts();
    character.SetTexture(L"textures/char/civ_default_tex.png");
    EXPECT_EQ(character.GetBody(), nullptr);
    // GetDirSign gives 1 when facing right and -1 when facing left.
    EXPECT_EQ(character.GetDirSign(), 1.0f);
    character.facingRight = false;
    EXPECT_EQ(character.GetDirSign(), -1.0f);
}

// Saves a character with every field set, checks the bytes at fixed offsets, loads them into a
// fresh entity, and saves again. This runs once animated and once ragdolled.
TEST(CharacterRecord, RoundTripKeepsTheStateAndClearsScripted)
{
    for (bool ragdoll : {false, true})
    {
        SCOPED_TRACE(ragdoll ? "ragdoll" : "animated");
        CActorScene scene;
        scene.AddBox(-20.0f, 3.0f, 20.0f, 4.0f);
        CHCsChar* saved = CreateCsChar(scene, "civ", true);
        // Update runs before the fields are set, so nothing it changes leaks into the saved
        // values. That is why facingRight is set again afterwards.
        saved->facingRight = false;
        saved->Update();
        saved->position = CVec2(3.0f, -2.0f);
        saved->velocity = CVec2(1.0f, 2.0f);
        saved->facingRight = false;
        saved->airborne = false;
        saved->lying = true;
        saved->crouching = 1;
        saved->health = 42.5f;
        saved->godMode = true;
        saved->previousVelocityX = 0.25f;
        saved->landingSpeed = 7.0f;
        saved->gravityOff = true;
        saved->groundStep.target = 0.3f;
        saved->groundStep.current = 0.1f;
        saved->moveMode = 5;
        saved->actionTime = 1.5f;
        saved->collisionBox = g_CharBoxWide;
        saved->scripted = true;
        if (ragdoll)
        {
            saved->ragdoll = true;
            saved->UpdatePhysicsMode();
            // Ten steps with the pose read back move the limbs away from the animated pose, so the
            // ragdoll load must restore real limb positions.
            for (int step = 0; step < 10; ++step)
            {
                scene.StepWorld();
                saved->GetBody()->ReadBackPose();
            }
        }
        CMemoryStream out;
        saved->Save(&out);
        const std::vector<uint8_t>& bytes = out.Bytes();

        // The layout: the atlas path in UTF-16, then the base record, values most significant byte first.
        const std::wstring path = kCsCharDefaultTexture;
        // Four bytes of length, then two bytes per UTF-16 unit. For example, a 30-character path
        // puts the base record at byte 64.
        const size_t base = 4 + 2 * path.size();
        ASSERT_EQ(bytes.size(), base + kBaseRecordSize + (ragdoll ? kCharBodyRecordSize : 0));
        // The length counts characters, not bytes.
        EXPECT_EQ(ReadU32(bytes, 0), path.size());
        // Big-endian UTF-16: the first unit's high byte is 0 and its low byte is the path's first
        // letter.
        EXPECT_EQ(bytes[4], 0);
        EXPECT_EQ(bytes[5], 't');

        struct Field
        {
            size_t offset;
            uint32_t value;
        };

        // Offsets are from the start of the base record. Booleans take a full 4-byte 0 or 1. The
        // value at 88 follows the ragdoll flag, and the size check above shows the body record
        // follows only in the ragdoll case.
        const Field fields[] = {
            {0, 1},
            {4, Bits(3.0f)},
            {8, Bits(-2.0f)},
            {12, Bits(1.0f)},
            {16, Bits(2.0f)},
            {20, 0},
            {24, 0},
            {28, 1},
            {32, 1},
            {36, Bits(42.5f)},
            {40, 1},
            {44, Bits(0.25f)},
            {52, 1},
            {56, Bits(0.3f)},
            {60, Bits(0.1f)},
            {64, 5},
            {68, Bits(1.5f)},
            {72, Bits(-1.6f)},
            {80, Bits(1.6f)},
            {84, Bits(1.55f)},
            {88, ragdoll ? 1u : 0u},
        };
        for (const Field& f : fields)
        {
            EXPECT_EQ(ReadU32(bytes, base + f.offset), f.value) << "at " << f.offset;
        }

        // Limb positions are taken before the saved entity is deleted, so the loaded ragdoll can
        // be compared against them.
        std::array<b2Vec2, kLimbCount> limbs{};
        for (int limb = 0; limb < kLimbCount; ++limb)
        {
            limbs[static_cast<size_t>(limb)] = saved->GetBody()->GetLimb(limb)->GetPosition();
        }
        scene.manager.Delete(saved);

        std::unique_ptr<CHCsChar> loaded = FreshCsChar();
        CMemoryStream in(bytes);
        // Load also builds the model, because model is checked non-null without any Update.
        loaded->Load(&in);
        ASSERT_FALSE(in.HasFailed());
        EXPECT_FALSE(loaded->scripted);
        EXPECT_EQ(loaded->position, CVec2(3.0f, -2.0f));
        EXPECT_EQ(loaded->velocity, CVec2(1.0f, 2.0f));
        EXPECT_FALSE(loaded->facingRight);
        EXPECT_FALSE(loaded->airborne);
        EXPECT_TRUE(loaded->lying);
        EXPECT_EQ(loaded->crouching, 1);
        EXPECT_EQ(loaded->health, 42.5f);
        EXPECT_TRUE(loaded->godMode);
        EXPECT_EQ(loaded->previousVelocityX, 0.25f);
        EXPECT_EQ(loaded->landingSpeed, 7.0f);
        EXPECT_TRUE(loaded->gravityOff);
        EXPECT_EQ(loaded->groundStep.target, 0.3f);
        EXPECT_EQ(loaded->groundStep.current, 0.1f);
        EXPECT_EQ(loaded->moveMode, 5);
        EXPECT_EQ(loaded->actionTime, 1.5f);
        EXPECT_EQ(loaded->collisionBox.x1, g_CharBoxWide.x1);
        EXPECT_EQ(loaded->collisionBox.y2, g_CharBoxWide.y2);
        EXPECT_EQ(loaded->ragdoll, ragdoll);
        EXPECT_EQ(loaded->texturePath, path);
        ASSERT_NE(loaded->model, nullptr);
        CCharBody& body = *loaded->GetBody();
        EXPECT_EQ(body.IsAnimated(), !ragdoll);
        EXPECT_EQ(Category(body, kLimbHead), ragdoll ? 0x0004 : 0x2000);
        if (ragdoll)
        {
            EXPECT_FALSE(body.IsFacingRight());
            for (int limb = 0; limb < kLimbCount; ++limb)
            {
                const b2Vec2 p = body.GetLimb(limb)->GetPosition();
                EXPECT_NEAR(p.x, limbs[static_cast<size_t>(limb)].x, 1e-5f) << limb;
                EXPECT_NEAR(p.y, limbs[static_cast<size_t>(limb)].y, 1e-5f) << limb;
            }
        }
        // Written again, the record is the same.
        CMemoryStream again;
        // Load cleared scripted, so it is set back to the saved value before writing again. Only
        // the path and base record are compared byte for byte; the body record is compared by size
        // alone.
        loaded->scripted = true;
        loaded->Save(&again);
        EXPECT_EQ(again.Bytes().size(), bytes.size());
        EXPECT_TRUE(std::equal(again.Bytes().begin(), again.Bytes().begin() + static_cast<long>(base + kBaseRecordSize),
                               bytes.begin()));
    }
}

// Every cut or corrupted record must mark the stream failed. Damage before the body record must
// also leave the fresh entity exactly as the factory made it.
TEST(CharacterRecord, DamagedRecordsAreRefused)
{
    CActorScene scene;
    CHCsChar* saved = CreateCsChar(scene, "civ", true);
    saved->position = CVec2(1.0f, 2.0f);
    saved->health = 60.0f;
    saved->ragdoll = true;
    saved->UpdatePhysicsMode();
    CMemoryStream out;
    saved->Save(&out);
    const std::vector<uint8_t> good = out.Bytes();
    const size_t base = 4 + 2 * std::wstring(kCsCharDefaultTexture).size();

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        bool stateUntouched; // refused before any field changed
    };

    std::vector<Case> cases;
    // Cuts go every 3 bytes up to the end of the base record, so most fall inside a 4-byte value,
    // and every 37 bytes after that. Cut 0 tries an empty stream.
    for (size_t cut = 0; cut < good.size(); cut += (cut < base + kBaseRecordSize ? 3 : 37))
    {
        cases.push_back({"cut at " + std::to_string(cut),
                         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)),
                         cut < base + kBaseRecordSize});
    }
    const uint32_t nan = Bits(std::numeric_limits<float>::quiet_NaN());
    const uint32_t inf = Bits(std::numeric_limits<float>::infinity());
    // Offsets are again relative to the base record. Only the limb-state case lies beyond it, so
    // it is the only one allowed to have changed fields before the refusal.
    for (const auto& [name, offset, value] : std::vector<std::tuple<const char*, size_t, uint32_t>>{
             {"position x NaN", 4, nan},
             {"velocity y infinite", 16, inf},
             {"health NaN", 36, nan},
             {"ground step NaN", 60, nan},
             {"action time infinite", 68, inf},
             {"box y2 NaN", 84, nan},
             {"box inverted in x", 72, Bits(2.0f)},
             {"box inverted in y", 76, Bits(0.8f)},
             {"limb state NaN", kBaseRecordSize + 20, nan},
         })
    {
        std::vector<uint8_t> bytes = good;
        WriteU32(bytes, base + offset, value);
        cases.push_back({name, bytes, offset < kBaseRecordSize});
    }
    std::vector<uint8_t> longPath = good;
    // A length past the cap must be refused from the length alone, before any path bytes are read.
    WriteU32(longPath, 0, kCsCharMaxSavedPath + 1);
    cases.push_back({"path longer than its cap", longPath, true});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CHCsChar> loaded = FreshCsChar();
        CMemoryStream in(c.bytes);
        loaded->Load(&in);
        EXPECT_TRUE(in.HasFailed());
        // Position 0, health 100, animated and modelless are what FreshCsChar leaves, so any field
        // written before the refusal would show here.
        if (c.stateUntouched)
        {
            EXPECT_EQ(loaded->position, CVec2(0.0f, 0.0f));
            EXPECT_EQ(loaded->health, 100.0f);
            EXPECT_FALSE(loaded->ragdoll);
            EXPECT_EQ(loaded->model, nullptr);
        }
    }
    // At least one refusal must have been logged with the word "refused".
    EXPECT_NE(scene.Log().find("refused"), std::string::npos);
}

// QueryBox collects the fixtures around the character into a buffer. Probe ray-casts only against
// that buffer, skipping flesh and fixtures in group -2.
TEST(CharacterQueries, QueryBoxAndProbe)
{
    CActorScene scene;
    CBareCharacter character;
    character.position = CVec2(0.0f, 0.0f);
    // Before any query the buffer is empty, so the probe reports the full length, 1.
    EXPECT_EQ(character.Probe(CVec2(-5.0f, 0.0f), CVec2(5.0f, 0.0f)), 1.0f); // nothing queried yet

    scene.AddBox(1.0f, -1.0f, 2.0f, 1.0f);                      // a wall 1 m to the right
    b2Fixture* flesh = scene.AddBox(-2.0f, -1.0f, -1.0f, 1.0f); // flesh on the left
    flesh->GetUserData().pointer = kMaterialFlesh;
    b2Fixture* limb = scene.AddBox(-0.5f, 2.0f, 0.5f, 3.0f); // a limb below
    b2Filter filter = limb->GetFilterData();
    // Group -2 matches the character's own limbs (see the script test), so the probe ignores this
    // box.
    filter.groupIndex = -2;
    limb->SetFilterData(filter);
    scene.AddBox(10.0f, -1.0f, 11.0f, 1.0f); // outside the query

    // 60 and 80 become 3 m and 4 m half extents, so the box at x 10 stays outside.
    character.QueryBox(60.0f, 80.0f); // 3 m by 4 m half extents
    // The wall, the flesh and the limb: three fixtures.
    EXPECT_EQ(character.queryCount, 3);

    struct Case
    {
        const char* name;
        CVec2 a;
        CVec2 b;
        float fraction;
    };

    const Case cases[] = {
        {"the wall at a quarter", CVec2(0.0f, 0.0f), CVec2(4.0f, 0.0f), 0.25f},
        {"flesh is skipped", CVec2(0.0f, 0.0f), CVec2(-4.0f, 0.0f), 1.0f},
        {"limbs are skipped", CVec2(0.0f, 0.0f), CVec2(0.0f, 4.0f), 1.0f},
        {"short of the wall", CVec2(0.0f, 0.0f), CVec2(0.5f, 0.0f), 1.0f},
        {"a start inside a shape", CVec2(1.5f, 0.0f), CVec2(4.0f, 0.0f), -1.0f},
        {"a shape outside the query is not seen", CVec2(8.0f, 0.0f), CVec2(12.0f, 0.0f), 1.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(character.Probe(c.a, c.b), c.fraction, 1e-5f) << c.name;
    }

    // The buffer keeps the first hundred.
    for (int i = 0; i < 150; ++i)
    {
        // i from 0 to 149 gives x from -2 to 0.98, so all 150 boxes lie inside the 3 m half width.
        const float x = -2.0f + 0.02f * static_cast<float>(i);
        scene.AddBox(x, 1.5f, x + 0.01f, 1.6f);
    }
    character.QueryBox(60.0f, 80.0f);
    // The count stops at the capacity rather than reaching 150.
    EXPECT_EQ(character.queryCount, kCharQueryCapacity);
}

// One-shots by name. A lower-body call replaces the base animation, and an upper-body call sets
// the overlay without touching the base.
TEST(CharacterAnimation, PlayCharAnimStartsAOneShotByName)
{
    CActorScene scene;
    CHCsChar* c = CreateCsChar(scene, "civ", true);
    AnimCharObject& model = *c->model;

    struct Case
    {
        const char* name;
        bool upper;
        uint32_t flags; // state flags afterwards
        const char* base;
        const char* overlay;
    };

    // Rows accumulate. The unknown name leaves the default "stand" and no flags. "hihit" then
    // stays as the base while "lohit" and "roll" each replace only the overlay.
    const Case cases[] = {
        {"no_such_name", false, 0, "stand", nullptr},
        {"hihit", false, ANIMSTATE_BASEONESHOT, "hihit", nullptr},
        {"lohit", true, ANIMSTATE_BASEONESHOT | ANIMSTATE_OVERLAYONESHOT, "hihit", "lohit"},
        {"roll", true, ANIMSTATE_BASEONESHOT | ANIMSTATE_OVERLAYONESHOT, "hihit", "roll"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        PlayCharAnim(&model, test.name, test.upper);
        EXPECT_EQ(model.m_stateFlags, test.flags);
        EXPECT_EQ(model.GetAnimChar()->m_baseIndex, model.FindAnimation(test.base));
        EXPECT_EQ(model.GetAnimChar()->m_overlayIndex, test.overlay ? model.FindAnimation(test.overlay) : -1);
    }
    // A null model must be accepted, and the test only needs the call to return.
    PlayCharAnim(nullptr, "hihit", false);
}
