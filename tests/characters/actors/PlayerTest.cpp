// The player entity on real content in a real physics world: its content, the reaction to hits, the
// saved record with the weapons, equipping, and the script functions "p_set_pos" and "player_kill".
#include "characters/actors/Player.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/HitData.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "tests/characters/actors/PlayerFixture.h"
#include "tests/characters/actors/PlayerTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MemoryStream.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using actor_test::Bits;
using actor_test::ReadU32;
using actor_test::RunCall;
using actor_test::WriteU32;
using player_test::CPlayerScene;
using testing_support::CMemoryStream;

namespace
{
// A floor whose top lies at y = 10 m; a player placed on it stands with its position 1.55 above.
constexpr float kFloorTop = 10.0f;
constexpr float kStandingY = kFloorTop - kCharFootOffset;

// Adds a floor box from x -60 to 60 m and y 10 to 12 m, then creates the player in pixels (metres
// times 20). It starts 4 pixels above standing height, so it drops onto the floor, and 20 steps
// settle it there before the caller's checks.
CHPlayer* PlayerOnFloor(CPlayerScene& scene, float x = 0.0f, bool facingRight = true)
{
    scene.AddBox(-60.0f, kFloorTop, 60.0f, kFloorTop + 2.0f);
    CHPlayer* player = scene.CreatePlayer(x * 20.0f, kStandingY * 20.0f - 4.0f, facingRight);
    scene.Settle(player, 20);
    return player;
}

// Builds a bare player from the registered type's factory, not through the scene's manager and
// without placement params, so Load alone fills it; the unique_ptr owns it and deletes it when the
// test ends.
std::unique_ptr<CHPlayer> FreshPlayer()
{
    return std::unique_ptr<CHPlayer>(static_cast<CHPlayer*>(FindEntityType("player")->m_factory()));
}

// Bytes of a saved player after the character record and the slots: the pending change, the camera,
// the slot, the two group slots and whether the weapon is put away.
constexpr size_t kTailSize = 28;
// The special state after it: the state, the climb's target and flag, the hang's facing and the ladder.
constexpr size_t kStateRecordSize = 28;
// The character record of a player that is no ragdoll.
constexpr size_t kBaseRecordSize = 92;
} // namespace

// Every player sound must be loaded with its looping and positional flags and the effect category,
// and every animation the player names must exist; the second half drives the run and crouch walk
// and counts the footstep frames passed.
TEST(PlayerContent, SoundsLoadAsTheyArePlayedAndTheAnimationsHaveEveryName)
{
    CPlayerScene scene;
    CSoundSystem sound;
    // The sound system is installed globally before the player is created, because the sounds are
    // checked as loaded right after creation; the inner block clears the manager while it is still
    // installed, and the global is reset before the footstep cases, which run without sound.
    g_SoundSystem = &sound;
    {
        CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f);
        struct Case
        {
            CSound* sound;
            bool loop;
            bool positional;
        };
        const SPlayerSounds& s = player->GetSounds();
        const Case cases[] = {
            {s.heartbeat, true, false}, {s.breatheOut, false, false}, {s.breatheIn, false, false},
            {s.swish, false, true},     {s.weaponSwitch, false, true}, {s.stepLeft, false, true},
            {s.stepRight, false, true}, {s.pain[0], false, false},    {s.pain[1], false, false},
            {s.jump, false, true},      {s.palmHit, false, true},     {s.climbSlide, false, true},
            {s.roll, false, true},
        };
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(i);
            const Case& c = cases[i];
            ASSERT_NE(c.sound, nullptr);
            EXPECT_TRUE(c.sound->IsLoaded());
            EXPECT_EQ(c.sound->IsLooping(), c.loop);
            EXPECT_EQ(c.sound->IsPositional(), c.positional);
            EXPECT_EQ(c.sound->GetCategory(), kSoundCategoryEffect);
        }
        // At full health the heartbeat loop starts silent.
        EXPECT_EQ(sound.GetVolume(player->GetSounds().heartbeat), 0.0f);

        // Every animation the player plays by name or reaches through its state flags.
        const AnimCharObject& model = *player->model;
        for (const char* name : {"runend", "jumpend", "jump", "jump_lean", "lie_bf", "crawl_b", "airroll", "roll",
                                 "getup_b", "getup_f", "climb", "hangbeg", "jump_up", "weaponchange", "weaponreload",
                                 "stand", "run", "crouch", "crouchrun", "fly", "airrun", "crawl", "lie", "sslide",
                                 "hangon", "hangrtj", "ldr_st", "ldr_up", "ldr_dn", "standshoot", "crouchshoot"})
        {
            EXPECT_GE(model.FindAnimation(name), 0) << name;
        }
        // The footsteps fall on frames 20 and 0.5 of the run, 30 and 0.5 of the crouch walk.
        for (const auto& [name, frame] : {std::pair{"run", 20.0f}, std::pair{"crouchrun", 30.0f}})
        {
            const SAnimation* animation = model.GetAnimChar()->GetAnimation(model.FindAnimation(name));
            ASSERT_NE(animation, nullptr) << name;
            // A footstep frame at or past the animation's length could never be passed, so each
            // animation must be longer than its second footstep frame.
            EXPECT_GT(animation->length, frame) << name;
        }
        scene.manager.Clear();
    }
    g_SoundSystem = nullptr;

    // Running and crouch-walking, the base layer passes both footstep frames of each cycle.
    struct Case
    {
        const char* name;
        int32_t crouching;
        float otherFrame;
    };
    for (const Case& c : {Case{"run", 0, 20.0f}, Case{"crouchrun", 1, 30.0f}})
    {
        SCOPED_TRACE(c.name);
        CPlayerScene runScene;
        CHPlayer* player = PlayerOnFloor(runScene);
        // Crouching is forced together with the matching collision box, so holding right plays the
        // crouch walk without a crouch input.
        player->crouching = c.crouching;
        player->collisionBox = c.crouching ? g_CharBoxCrouch : g_CharBoxStand;
        runScene.Hold(g_ActMoveRt);
        int first = 0;
        int other = 0;
        for (int i = 0; i < 90; ++i)
        {
            runScene.Step(player);
            // Each of the 90 steps must keep the expected base animation, so no count can come
            // from another animation.
            ASSERT_EQ(player->model->GetAnimChar()->m_baseIndex, player->model->FindAnimation(c.name));
            first += player->PassedFrame(0.5f) ? 1 : 0;
            other += player->PassedFrame(c.otherFrame) ? 1 : 0;
        }
        EXPECT_GE(first, 2);
        EXPECT_GE(other, 2);
        EXPECT_LE(std::abs(first - other), 1); // once each per cycle
    }
}

// Each case sets health, stagger and velocity, delivers one hit through the hit message, then
// checks damage, knock-back, ragdoll and the fields the player writes back into the hit data.
TEST(PlayerHits, DamageFollowsDirectionStaggerHealthAndSpeed)
{
    struct Case
    {
        const char* name;
        float health;
        float stagger;
        CVec2 bullet;
        float playerVx;
        uint32_t kind;
        bool ownStrike;
        float expectedHealth;
        float expectedVx;
        bool expectedRagdoll;
        uint32_t expectedStop;
        float expectedImpulse;
    };
    const float front = 100.0f - 10.0f;
    // Worked numbers: a frontal bullet takes 10; from behind 10/1.3 ≈ 7.69; with stagger already
    // at 1.9 only 1 is taken; moving at 3 m/s into or with the bullet divides again by 1.1 and
    // cuts vx to 0.9; a blow (kind 2) takes 5, ragdolls and sets impulseScale to 0.06; at 5 health
    // the loss is 10 × (0.3 × 1.9 × 1.833 + 0.1) ≈ 11.45, ending near -6.45.
    const Case cases[] = {
        {"from the front", 100, 0, {-15, 0}, 0, 1, false, front, 0, false, 1, 1.0f},
        {"from behind", 100, 0, {15, 0}, 0, 1, false, 100.0f - 10.0f / 1.3f, 0, false, 1, 1.0f},
        {"a second hit", 100, 1.9f, {-15, 0}, 0, 1, false, 99.0f, 0, false, 1, 1.0f},
        {"at 25 health", 25, 0, {-15, 0}, 0, 1, false, 25.0f - 7.65f, 0, false, 1, 1.0f},
        {"moving against it", 100, 0, {-15, 0}, 3, 1, false, 100.0f - 10.0f / 1.1f / 1.1f, 0.9f, false, 1, 1.0f},
        {"moving with it", 100, 0, {15, 0}, 3, 1, false, 100.0f - 10.0f / 1.3f / 1.1f, 0.9f, false, 1, 1.0f},
        {"a blow", 100, 0, {-15, 0}, 0, 2, false, 95.0f, 0, true, 1, 0.06f},
        {"a killing hit", 5, 0, {-15, 0}, 0, 1, false, 5.0f - 10.0f * (0.3f * 1.9f * (1.0f + 25.0f / 30.0f) + 0.1f), 0,
         true, 1, 1.0f},
        {"its own strike", 100, 0, {-15, 0}, 0, 2, true, 100.0f, 0, false, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        CHPlayer* player = PlayerOnFloor(scene);
        ASSERT_FALSE(player->airborne);
        player->health = c.health;
        // The stagger from an earlier hit is set before this one because it scales the damage, as
        // the second-hit case shows.
        CPlayerFixture::SetHitStagger(*player, c.stagger);
        player->velocity = CVec2(c.playerVx, 0.0f);

        // The hit data lives on the stack and is passed by pointer inside the message; the player
        // writes stop, showEffect and impulseScale back into it.
        SHitData hit;
        hit.velocity = c.bullet;
        hit.point = player->position;
        hit.kind = c.kind;
        // A hit whose shooter is the player itself is its own strike: no damage, stop stays 0 and
        // no effect is shown.
        hit.shooter = c.ownStrike ? player : nullptr;
        EntityParamMap message = MakeHitMessage(&hit);
        player->SetParams(&message);

        EXPECT_NEAR(player->health, c.expectedHealth, 0.01f);
        EXPECT_NEAR(player->velocity.x, c.expectedVx, 1e-4f);
        EXPECT_EQ(player->ragdoll, c.expectedRagdoll);
        EXPECT_EQ(player->GetBody()->IsAnimated(), !c.expectedRagdoll);
        EXPECT_EQ(hit.stop, c.expectedStop);
        EXPECT_EQ(hit.showEffect, c.ownStrike ? 0u : 1u);
        EXPECT_NEAR(hit.impulseScale, c.expectedImpulse, 1e-6f);
        if (!c.ownStrike)
        {
            // The stagger left by a hit is 1.9 above 30 health and grows as health falls: at 25 it
            // is 1.9 × (1 + 5/30) ≈ 2.22, at 5 about 3.48.
            const float f = c.health > 30.0f ? 1.9f : 1.9f * (1.0f + (30.0f - c.health) / 30.0f);
            EXPECT_NEAR(player->GetHitStagger(), f, 1e-5f);
        }
    }
}

// An __hdata entry whose value is the hit's address as text, whether set directly or decoded from
// the parameter string, leaves health at 100 and the hit's stop at 0.
TEST(PlayerHits, TextNeverDeliversAHit)
{
    CPlayerScene scene;
    CHPlayer* player = PlayerOnFloor(scene);
    SHitData hit;
    hit.velocity = CVec2(-15.0f, 0.0f);
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(&hit));
    EntityParamMap forged{{"__hdata", address}};
    player->SetParams(&forged);
    EntityParamMap decoded;
    ASSERT_TRUE(DecodeEntityParams("##__hdata#" + address + "##", decoded));
    player->SetParams(&decoded);
    EXPECT_EQ(player->health, 100.0f);
    EXPECT_EQ(hit.stop, 0u);
}

// Saves an armed player, loads the bytes into a fresh one and checks slots, ammunition, owners,
// camera and group slots; a weaponAway of 0.3 loads as 0 and 0.7 loads as 1.
TEST(PlayerRecord, WeaponsSlotsCameraAndTheWeaponInHandComeBack)
{
    struct Case
    {
        float weaponAway;
        float loadedAway;
    };
    for (const Case& c : {Case{0.3f, 0.0f}, Case{0.7f, 1.0f}})
    {
        SCOPED_TRACE(c.weaponAway);
        CPlayerScene scene;
        CHPlayer* player = PlayerOnFloor(scene);
        player->EquipWeaponSlot(0, "pistol", 30);
        player->EquipWeaponSlot(1, "pistol", 20);
        player->EquipWeaponSlot(3, "grenade_he", 3); // one to start with and three more
        player->RequestSlot(2);
        player->Update();
        // GetCurrentSlot counts from 1, while GetWeaponInSlot takes a 0-based index, so current
        // slot 2 holds the weapon at index 1.
        ASSERT_EQ(player->GetCurrentSlot(), 2);
        ASSERT_EQ(player->GetWeaponInSlot(3)->GetTotalAmmo(), 4);
        CPlayerFixture::SetWeaponAway(*player, c.weaponAway);
        // The camera moves from its previous draw position to (123.5, -45.25); after loading, both
        // draw positions equal the new point.
        player->PlaceCamera(player->GetPreviousDrawPosition(), CVec2(123.5f, -45.25f));
        // Last chosen slot 5 comes back as the last grenade slot, while the last firearm slot is
        // the current slot 2.
        CPlayerFixture::SetLastChosenSlot(*player, 5);
        player->health = 40.0f;

        CMemoryStream out;
        player->Save(&out);
        CMemoryStream in(out.Bytes());
        std::unique_ptr<CHPlayer> loaded = FreshPlayer();
        loaded->Load(&in);
        ASSERT_FALSE(in.HasFailed());

        EXPECT_EQ(loaded->GetCurrentSlot(), 2);
        ASSERT_NE(loaded->GetWeaponInSlot(1), nullptr);
        EXPECT_EQ(loaded->GetCurrentWeapon(), loaded->GetWeaponInSlot(1));
        // Expected totals per 0-based index; -1 marks an empty slot, whose name compares as "-".
        const int32_t totals[5] = {30, 20, -1, 4, -1};
        for (size_t slot = 0; slot < 5; ++slot)
        {
            const CWeapon* weapon = loaded->GetWeaponInSlot(slot);
            EXPECT_EQ(weapon ? weapon->definition->name : std::string("-"),
                      player->GetWeaponInSlot(slot) ? player->GetWeaponInSlot(slot)->definition->name
                                                    : std::string("-"));
            if (totals[slot] >= 0)
            {
                ASSERT_NE(weapon, nullptr) << slot;
                EXPECT_EQ(loaded->GetWeaponInSlot(slot)->GetTotalAmmo(), totals[slot]) << slot;
                EXPECT_EQ(weapon->owner, loaded.get());
            }
        }
        EXPECT_EQ(loaded->GetWeaponAway(), c.loadedAway);
        EXPECT_EQ(loaded->GetDrawPosition(), CVec2(123.5f, -45.25f));
        EXPECT_EQ(loaded->GetPreviousDrawPosition(), loaded->GetDrawPosition());
        EXPECT_EQ(loaded->GetLastFirearmSlot(), 2);
        EXPECT_EQ(loaded->GetLastGrenadeSlot(), 5);
        EXPECT_EQ(loaded->health, 100.0f); // a loaded player always has full health
        EXPECT_FALSE(loaded->ragdoll);

        // A second round trip keeps the grenades too.
        CMemoryStream again;
        // A second save and load must keep 4 grenades rather than adding the extra one again.
        loaded->Save(&again);
        CMemoryStream againIn(again.Bytes());
        std::unique_ptr<CHPlayer> twice = FreshPlayer();
        twice->Load(&againIn);
        EXPECT_EQ(twice->GetWeaponInSlot(3)->GetTotalAmmo(), 4);
        scene.manager.Clear();
    }
}

TEST(PlayerRecord, SlotNumbersOutOfRangeAndUnknownKindsAreMended)
{
    CPlayerScene scene;
    CHPlayer* player = PlayerOnFloor(scene);
    player->EquipWeaponSlot(0, "pistol", 30);
    player->EquipWeaponSlot(2, "pistol_s", 12);
    CMemoryStream out;
    player->Save(&out);
    std::vector<uint8_t> bytes = out.Bytes();
    // Tail layout from its start, 4 bytes each: pending change at 0, camera x and y at 4 and 8,
    // slot at 12, firearm slot at 16, grenade slot at 20 and weapon away at 24; the 28-byte state
    // record follows.
    const size_t tail = bytes.size() - kStateRecordSize - kTailSize;
    WriteU32(bytes, tail, static_cast<uint32_t>(-100)); // pending change
    WriteU32(bytes, tail + 12, 9);                      // slot
    WriteU32(bytes, tail + 16, 0);                      // firearm slot
    WriteU32(bytes, tail + 20, 7);                      // grenade slot
    WriteU32(bytes, tail + 24, Bits(std::nanf("")));    // weapon away
    // The kind name of slot 3: after the character record, slot 1 (1 + 32 + 4 bytes), slot 2 (1) and
    // slot 3's presence byte.
    const size_t slot3Name = kBaseRecordSize + 37 + 1 + 1;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[slot3Name])), "pistol_s");
    // Filling the whole 32-byte name field leaves no terminator, so the load must stop at the
    // field's end; the unreadable kind leaves index 2 empty and is logged.
    std::memset(&bytes[slot3Name], 'x', 32); // no terminator either

    CMemoryStream in(bytes);
    std::unique_ptr<CHPlayer> loaded = FreshPlayer();
    loaded->Load(&in);
    ASSERT_FALSE(in.HasFailed());
    // Mended values: pending change -100 becomes -4, slot 9 becomes 5, firearm slot 0 becomes 1,
    // grenade slot 7 becomes 5 and a NaN weapon away becomes 1; slot 5 holds nothing, so no weapon
    // is in hand.
    EXPECT_EQ(loaded->GetPendingSlotChange(), -4);
    EXPECT_EQ(loaded->GetCurrentSlot(), 5);
    EXPECT_EQ(loaded->GetCurrentWeapon(), nullptr);
    EXPECT_EQ(loaded->GetLastFirearmSlot(), 1);
    EXPECT_EQ(loaded->GetLastGrenadeSlot(), 5);
    EXPECT_EQ(loaded->GetWeaponAway(), 1.0f);
    ASSERT_NE(loaded->GetWeaponInSlot(0), nullptr);
    EXPECT_EQ(loaded->GetWeaponInSlot(0)->GetTotalAmmo(), 30);
    EXPECT_EQ(loaded->GetWeaponInSlot(2), nullptr);
    const std::string log = scene.Log();
    EXPECT_NE(log.find("CHPlayer: saved slot 9"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown kind"), std::string::npos) << log;

    // A pending change that survives a load is applied by the next weapon update without leaving 1-5.
    CPlayerFixture::SetPendingSlotChange(*loaded, -4);
    CPlayerFixture::SetCurrentSlot(*loaded, 2);
    // After the load only slot 1 holds a weapon, because index 2's kind was refused.
    loaded->UpdateWeapon();
    EXPECT_EQ(loaded->GetCurrentSlot(), 1);
}

// A damaged record is refused by the record check and by the load alike, and the log names the
// player, who has no name of his own, by his type.
TEST(PlayerRecord, DamagedRecordsAreRefusedAndTheLogNamesThePlayer)
{
    CPlayerScene scene;
    CHPlayer* player = PlayerOnFloor(scene);
    player->EquipWeaponSlot(0, "pistol", 30);
    CMemoryStream out;
    player->Save(&out);
    const std::vector<uint8_t> record = out.Bytes();
    // The state record starts 28 bytes before the end; its first 4 bytes, the special state,
    // become 99.
    std::vector<uint8_t> badState = record;
    WriteU32(badState, record.size() - kStateRecordSize, 99); // no such special state

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logLine;
    };
    // A cut at byte 50 falls inside the 92-byte character record, so the character's loader logs
    // the refusal; cuts at byte 102 and one byte short of the end fall in the player's part.
    const Case cases[] = {
        {"cut inside the character record", std::vector<uint8_t>(record.begin(), record.begin() + 50),
         "CHCharacter: record of unnamed \"player\" refused (it ends early)"},
        {"cut inside the weapon slots", std::vector<uint8_t>(record.begin(), record.begin() + kBaseRecordSize + 10),
         "CHPlayer: record of unnamed \"player\" refused (it ends early)"},
        {"cut before the last byte", std::vector<uint8_t>(record.begin(), record.end() - 1),
         "CHPlayer: record of unnamed \"player\" refused (it ends early)"},
        {"a special state out of range", badState,
         "CHPlayer: record of unnamed \"player\" refused (its special state or the state's numbers are out of range)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMemoryStream checked(c.bytes);
        // The static check reads a record without a player; both it and Load must refuse every
        // case, and Load marks the stream failed.
        EXPECT_FALSE(CHPlayer::CheckSavedRecord(&checked));
        CMemoryStream in(c.bytes);
        std::unique_ptr<CHPlayer> loaded = FreshPlayer();
        loaded->Load(&in);
        EXPECT_TRUE(in.HasFailed());
        EXPECT_NE(scene.Log().find(c.logLine), std::string::npos) << scene.Log();
    }
    CMemoryStream sound(record);
    EXPECT_TRUE(CHPlayer::CheckSavedRecord(&sound));
    // An intact record passes, and the check reads it to its last byte.
    EXPECT_EQ(sound.Remaining(), 0u);
    // No refusal printed an empty name, which would show as two spaces after "of".
    EXPECT_EQ(scene.Log().find("record of  "), std::string::npos);
}

// Slot 0's pistol becomes the weapon in hand, owned by the player; a second equip in the same slot
// replaces it, while equipping slot 4 later leaves the hand as it was.
TEST(PlayerWeapons, EquipReplacesAndRefusesWhatItCannotDo)
{
    CPlayerScene scene;
    CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f);
    player->EquipWeaponSlot(0, "pistol", 10);
    ASSERT_NE(player->GetCurrentWeapon(), nullptr);
    EXPECT_EQ(player->GetCurrentWeapon(), player->GetWeaponInSlot(0));
    EXPECT_EQ(player->GetCurrentWeapon()->owner, player);
    EXPECT_EQ(player->GetCurrentWeapon()->GetTotalAmmo(), 10);
    player->EquipWeaponSlot(0, "pistol_s", 5); // the pistol goes (ASan sees a leak otherwise)
    EXPECT_EQ(player->GetCurrentWeapon(), player->GetWeaponInSlot(0));
    EXPECT_STREQ(player->GetCurrentWeapon()->definition->name, "pistol_s");
    player->EquipWeaponSlot(4, "grenade_he", 2);
    // Two grenades equipped count 3 in total, one more than given, just as three counted 4 in the
    // record test.
    EXPECT_EQ(player->GetWeaponInSlot(4)->GetTotalAmmo(), 3);
    EXPECT_EQ(player->GetCurrentWeapon(), player->GetWeaponInSlot(0));

    // An unknown kind and the indexes 5 and -1 are refused: index 1 stays empty, and the first two
    // refusals are logged.
    player->EquipWeaponSlot(1, "rocket", 5);
    player->EquipWeaponSlot(5, "pistol", 5);
    player->EquipWeaponSlot(-1, "pistol", 5);
    EXPECT_EQ(player->GetWeaponInSlot(1), nullptr);
    const std::string log = scene.Log();
    EXPECT_NE(log.find("unknown weapon rocket"), std::string::npos);
    EXPECT_NE(log.find("no slot at index 5"), std::string::npos);

    // Drawn by a cutscene's order only with a weapon; put away without looking.
    player->UnholsterWeapon();
    EXPECT_TRUE(player->IsDrawingWeapon());
    CPlayerFixture::SetWeaponAway(*player, 0.5f);
    // Holstering starts the put-away and ends the draw begun by UnholsterWeapon, whatever
    // weaponAway held.
    player->HolsterWeapon();
    EXPECT_TRUE(player->IsHolsteringWeapon());
    EXPECT_FALSE(player->IsDrawingWeapon());
    EXPECT_EQ(player->GetWeaponAway(), 0.0f);
}

// p_set_pos takes pixels: with one argument nothing moves, (100, 40) puts the player at (5, 2)
// metres, a NaN coordinate is refused, and for a ragdoll the pose moves while the player's own
// position stays.
TEST(PlayerScript, SetPosMovesThePlayerOrItsRagdoll)
{
    CPlayerScene scene;
    CHPlayer* player = PlayerOnFloor(scene);
    EXPECT_EQ(RunCall("p_set_pos(100)").first, 0);
    EXPECT_NEAR(player->position.x, 0.0f, 1e-4f);
    RunCall("p_set_pos(100, 40)");
    EXPECT_EQ(player->position, CVec2(5.0f, 2.0f));
    RunCall("p_set_pos(0/0, 40)");
    EXPECT_EQ(player->position, CVec2(5.0f, 2.0f));

    player->ragdoll = true;
    player->UpdatePhysicsMode();
    RunCall("p_set_pos(100, 40)");
    SPose pose;
    player->GetBody()->ComputePose(pose);
    // The ragdoll's pose position reads (100, 40), the arguments as given, while position keeps
    // the earlier metres.
    EXPECT_NEAR(pose[kPoseXPos], 100.0f, 0.01f);
    EXPECT_NEAR(pose[kPoseYPos], 40.0f, 0.01f);
    EXPECT_EQ(player->position, CVec2(5.0f, 2.0f));
}

TEST(PlayerScript, KillMakesARagdollWithNoHealth)
{
    CPlayerScene scene;
    EXPECT_EQ(RunCall("player_kill()").first, 0); // no player: nothing
    CHPlayer* player = PlayerOnFloor(scene);
    // Extra arguments do not stop the kill: health drops to 0 and the body leaves animation for
    // the ragdoll.
    RunCall("player_kill(1, 2)");
    EXPECT_EQ(player->health, 0.0f);
    EXPECT_TRUE(player->ragdoll);
    EXPECT_FALSE(player->GetBody()->IsAnimated());
}

// The first kill fails a running mission and starts the fade at 1; a completed or failed mission
// keeps its state with fade 0. A second kill leaves the fade at 0.4 and the state unchanged, yet
// still sets health to 0.
TEST(PlayerScript, KillFailsTheMissionOnceAndAlwaysKills)
{
    struct Case
    {
        const char* name;
        int32_t missionState; // before the first call
    };
    for (const Case& c : {Case{"running", kMissionRunning}, Case{"completed", 1}, Case{"failed", kMissionFailed}})
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        // The map is made through the manager, and its mission state is set through the test
        // access before the first kill.
        auto* map = static_cast<CGameMap*>(scene.manager.Create("game_map", nullptr));
        ASSERT_NE(map, nullptr);
        CGameMapTestAccess(map).SetMissionState(c.missionState);
        CHPlayer* player = PlayerOnFloor(scene);
        RunCall("player_kill()");
        EXPECT_EQ(player->health, 0.0f);
        EXPECT_TRUE(player->ragdoll);
        const bool wasRunning = c.missionState == kMissionRunning;
        EXPECT_EQ(map->GetMissionState(), wasRunning ? kMissionFailed : c.missionState);
        EXPECT_EQ(map->GetFade(), wasRunning ? 1.0f : 0.0f); // the failure's fade starts, once

        // Called again while the fade runs: the failure does not start over; the player has no health.
        CGameMapTestAccess(map).SetFade(0.4f);
        player->health = 30.0f;
        RunCall("player_kill()");
        EXPECT_EQ(map->GetFade(), 0.4f);
        EXPECT_EQ(map->GetMissionState(), wasRunning ? kMissionFailed : c.missionState);
        EXPECT_EQ(player->health, 0.0f);
        scene.manager.Clear();
    }
}

// A map unload lets go of a held ledge, clearing the state, the ledge and the hang flag, but
// leaves the ladder state and its gravity switch as they were.
TEST(PlayerParams, AMapUnloadLetsGoOfTheLedgeOnly)
{
    for (const bool hanging : {true, false})
    {
        SCOPED_TRACE(hanging ? "hanging" : "on a ladder");
        CPlayerScene scene;
        b2Fixture* ledge = scene.AddBox(2.0f, 5.0f, 6.0f, 8.0f);
        // The player is made at x 1.43 m, in pixels, just left of the ledge box that spans x 2 to
        // 6.
        CHPlayer* player = scene.CreatePlayer(1.43f * 20.0f, 0.0f);
        if (hanging)
        {
            // Downward is +y, as the fall check below shows; moving down at 3 m/s beside the
            // ledge, one step must catch it.
            player->position = CVec2(1.43f, 6.55f);
            player->velocity = CVec2(0.0f, 3.0f);
            scene.Step(player);
            ASSERT_EQ(player->GetSpecialState(), kPlayerStateHanging);
        }
        else
        {
            player->EnterLadder(player->position.x, 0.0f, 10.0f);
            player->gravityOff = true;
        }
        EntityParamMap unload{{"__mapunload", ""}};
        player->SetParams(&unload);
        if (hanging)
        {
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
            EXPECT_EQ(player->GetHeldLedge(), nullptr);
            EXPECT_FALSE(player->model->m_stateFlags & ANIMSTATE_HANG);
            // Then the level's bodies go; the player falls.
            scene.world.GetB2World()->DestroyBody(ledge->GetBody());
            scene.Step(player, 5);
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
            EXPECT_GT(player->velocity.y, 0.0f);
        }
        else
        {
            EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder);
            EXPECT_TRUE(player->gravityOff);
        }
    }
}

// Placement params turn a ragdoll on a ladder with hang flags into an animated player with no
// special state. x 60 pixels gives 3 m, while draw position and camera target take 60 directly;
// dir 0 faces left; y 1e30 is refused and logged, leaving y at standing height.
TEST(PlayerParams, PlacementStandsThePlayerUp)
{
    CPlayerScene scene;
    CHPlayer* player = PlayerOnFloor(scene);
    player->ragdoll = true;
    player->UpdatePhysicsMode();
    player->EnterLadder(player->position.x, 0.0f, 10.0f);
    player->model->m_stateFlags |= ANIMSTATE_LADDER | ANIMSTATE_HANG;
    EntityParamMap params{{"x", "60"}, {"dir", "0"}, {"y", "1e30"}};
    player->SetParams(&params);
    EXPECT_FALSE(player->ragdoll);
    EXPECT_TRUE(player->GetBody()->IsAnimated());
    EXPECT_EQ(player->GetSpecialState(), kPlayerStateNone);
    EXPECT_EQ(player->model->m_stateFlags & (ANIMSTATE_LADDER | ANIMSTATE_HANG), 0u);
    EXPECT_EQ(player->position.x, 3.0f);
    EXPECT_EQ(player->GetDrawPosition().x, 60.0f);
    EXPECT_EQ(player->GetCameraTarget().x, 60.0f);
    EXPECT_NEAR(player->position.y, kStandingY, 0.01f); // the out-of-range y is refused
    EXPECT_FALSE(player->facingRight);
    EXPECT_NE(scene.Log().find("parameter y out of range"), std::string::npos);
}

// A wpequip order with no name removes itself on its first update. A named one waits until a
// player exists, then equips on its next update, with slot param 1 meaning index 1, and removes
// itself. Slot 5 is past index 4 and equips nothing.
TEST(PlayerWeapons, AnEquipOrderWaitsForThePlayerAndRemovesItself)
{
    struct Case
    {
        const char* name;
        EntityParamMap params;
        const char* equipped; // the kind in slot 2 afterwards, or null
    };
    const Case cases[] = {
        {"a pistol in slot 2", {{"name", "pistol"}, {"slot", "1"}, {"ammo", "24"}}, "pistol"},
        {"no name", {{"slot", "1"}, {"ammo", "24"}}, nullptr},
        {"a slot beyond the five", {{"name", "pistol"}, {"slot", "5"}}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerScene scene;
        EntityParamMap params = c.params;
        CEntity* order = scene.manager.Create("wpequip", &params);
        ASSERT_NE(order, nullptr);
        order->Update();
        const bool named = c.params.count("name") != 0;
        EXPECT_EQ(order->m_removePending, !named); // a named order waits for a player
        CHPlayer* player = scene.CreatePlayer(0.0f, 0.0f);
        if (named)
        {
            order->Update();
            EXPECT_TRUE(order->m_removePending);
        }
        if (c.equipped)
        {
            ASSERT_NE(player->GetWeaponInSlot(1), nullptr);
            EXPECT_STREQ(player->GetWeaponInSlot(1)->definition->name, c.equipped);
            EXPECT_EQ(player->GetWeaponInSlot(1)->GetTotalAmmo(), 24);
            EXPECT_EQ(player->GetWeaponInSlot(1)->owner, player);
        }
        for (int32_t index = 0; index < kPlayerSlotCount; ++index)
        {
            // Only index 1 may hold a weapon, and only in the case that equips one.
            EXPECT_EQ(player->GetWeaponInSlot(index) != nullptr, c.equipped != nullptr && index == 1) << index;
        }
    }
    CPlayerScene scene;
    EntityParamMap params{{"name", "pistol"}, {"slot", "7"}};
    scene.CreatePlayer(0.0f, 0.0f);
    // Slot 7 with a player present is logged with the order's kind and slot.
    scene.manager.Create("wpequip", &params)->Update();
    EXPECT_NE(scene.Log().find("CWeaponEquip: slot 7 of pistol is beyond the five slots"), std::string::npos);
}
