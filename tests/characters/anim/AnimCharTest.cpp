// The animation player: base and overlay layers, blending, one-shots, files, and ragdolls standing still.
#include "characters/anim/AnimChar.h"

#include "core/app/FileSystem.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "platform/StringUtil.h"
#include "tests/characters/anim/AnimTestSupport.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

using anim_test::CScopedPhysics;
using anim_test::MakeAnimation;
using anim_test::PoseOf;

namespace
{
class AnimCharTest : public ::testing::Test
{
protected:
    AnimChar& Player()
    {
        if (!m_player)
        {
            const CVec2 position(0.0f, 0.0f);
            // The player is built on first use, after the test has had a chance to change globals
            // such as g_DeltaTime.
            m_player = std::make_unique<AnimChar>(&position, 3.1f, L"none.png", -2, nullptr);
        }
        return *m_player;
    }

    /// Steps of `frames` frames each at speed 1.
    void SetFramesPerStep(float frames) { g_DeltaTime = frames / 60.0f; }

    testing_support::ScopedTempDir m_dir;
    CScopedPhysics m_physics;
    std::unique_ptr<AnimChar> m_player;
};
} // namespace

// Length 20 at 3 frames per step: the times run 3 to 18, then 21 (one step past the length), then
// stay at 21. The pose holds the last keyframe, x = 20.
TEST_F(AnimCharTest, OneShotBaseStopsOneStepBeyondItsLengthAndHoldsTheEnd)
{
    Player().m_animations.push_back(MakeAnimation({0, 10, 20}, 20));
    Player().m_baseOneShot = true;
    SetFramesPerStep(3.0f);
    const float expected[] = {3, 6, 9, 12, 15, 18, 21, 21, 21};
    for (float t : expected)
    {
        Player().Update();
        EXPECT_FLOAT_EQ(Player().m_baseTime, t);
    }
    EXPECT_FLOAT_EQ(Player().m_basePose[kPoseXPos], 20.0f);
    EXPECT_TRUE(Player().IsBaseFinished());
}

// Ten steps of 3 frames land exactly on the length of 30, which is kept instead of wrapped. The
// pose there equals keyframe 0. The next step wraps to 33 − 30 = 3.
TEST_F(AnimCharTest, LoopingBaseKeepsATimeEqualToTheLengthThenWraps)
{
    Player().m_animations.push_back(MakeAnimation({0, 10, 20}, 30));
    SetFramesPerStep(3.0f);
    for (int i = 0; i < 10; ++i)
    {
        Player().Update();
    }
    EXPECT_FLOAT_EQ(Player().m_baseTime, 30.0f);
    EXPECT_FLOAT_EQ(Player().m_basePose[kPoseXPos], 0.0f); // back at keyframe 0
    Player().Update();
    EXPECT_FLOAT_EQ(Player().m_baseTime, 3.0f);

    // A length of 0 holds the time at 0 instead of wrapping for ever.
    Player().m_animations[0].length = 0.0f;
    Player().Update();
    EXPECT_EQ(Player().m_baseTime, 0.0f);
}

// Overlay values equal to kPoseKeepBase take the base's value; every other overlay value replaces
// the base's. Here only the front upper arm is replaced.
TEST_F(AnimCharTest, OverlayReplacesOnlyTheValuesItDoesNotLeaveToTheBase)
{
    SAnimation base = MakeAnimation({0}, 60);
    base.keyframes[0].pose = PoseOf(4.0f, 0.5f);
    SAnimation overlay = MakeAnimation({0}, 60);
    overlay.keyframes[0].pose.values.fill(kPoseKeepBase);
    overlay.keyframes[0].pose[kPoseFrontUpperArm] = -1.0f;
    Player().m_animations = {base, overlay};
    Player().m_overlayIndex = 1;
    Player().Update();
    SPose expected = base.keyframes[0].pose;
    expected[kPoseFrontUpperArm] = -1.0f;
    EXPECT_EQ(Player().m_outputPose, expected);
    // The blended pose is also what the body receives as its target.
    EXPECT_EQ(Player().GetBody()->m_targetPose, expected);

    // Without an overlay the base shows alone again.
    Player().m_overlayIndex = -1;
    Player().Update();
    EXPECT_EQ(Player().m_outputPose, base.keyframes[0].pose);
}

TEST_F(AnimCharTest, BaseChangeCrossFadesFromTheOldPoseAndRepeatingItChangesNothing)
{
    SAnimation still = MakeAnimation({0}, 60);
    SAnimation away = MakeAnimation({0}, 60);
    away.keyframes[0].pose = PoseOf(90.0f);
    Player().m_animations = {still, away};
    Player().Update();

    // A new base starts with weight 1, all on the pose captured before the change.
    Player().SetBaseAnimation(1);
    EXPECT_EQ(Player().m_blendWeight, 1.0f);
    Player().Update(); // weight 1 - 10 / 30
    // With one third of the way toward the new pose, x reads 90 × 1/3 = 30.
    EXPECT_NEAR(Player().m_outputPose[kPoseXPos], 90.0f * (1.0f / 3.0f), 1e-3f);
    const float weight = Player().m_blendWeight;
    // Repeating the current base keeps both the weight and the captured pose, so the fade is not
    // restarted.
    Player().SetBaseAnimation(1);
    EXPECT_EQ(Player().m_blendWeight, weight);
    EXPECT_EQ(Player().m_snapshotPose, still.keyframes[0].pose);

    // The fade lasts 0.1 s at speed 1: three steps, then the new pose stands alone.
    Player().Update();
    Player().Update();
    Player().Update();
    EXPECT_NEAR(Player().m_outputPose[kPoseXPos], 90.0f, 1e-3f);
    // The weight reaches 0 and stops there; the output is then the new animation alone.
    EXPECT_EQ(Player().m_blendWeight, 0.0f);

    // An index that is not loaded changes nothing.
    Player().SetBaseAnimation(7);
    EXPECT_EQ(Player().m_baseIndex, 1);
}

// A paused player and a base speed of 0 both hold the base time at the 5 set by the test and the
// blend weight at its starting 1.
TEST_F(AnimCharTest, PausedOrAtSpeedZeroTimesAndBlendStandStill)
{
    for (const bool paused : {true, false})
    {
        m_player.reset();
        Player().m_animations = {MakeAnimation({0, 10}, 20), MakeAnimation({0}, 20)};
        Player().Update();
        Player().SetBaseAnimation(1);
        Player().m_baseTime = 5.0f;
        if (paused)
        {
            Player().m_playing = false;
        }
        else
        {
            Player().SetBaseSpeed(0.0f);
        }
        Player().Update();
        Player().Update();
        EXPECT_EQ(Player().m_baseTime, 5.0f) << paused;
        EXPECT_EQ(Player().m_blendWeight, 1.0f) << paused;
    }
}

// Once the body is a ragdoll, the animation times stop advancing, but the same output pose is
// still handed to the body as its target and previous pose.
TEST_F(AnimCharTest, RagdollKeepsItsTimesButStillHandsThePoseOn)
{
    Player().m_animations = {MakeAnimation({0, 10}, 20)};
    Player().Update();
    const float time = Player().m_baseTime;
    const SPose pose = Player().m_outputPose;
    Player().GetBody()->SetAnimated(false);
    Player().Update();
    Player().Update();
    EXPECT_EQ(Player().m_baseTime, time);
    EXPECT_EQ(Player().GetBody()->m_targetPose, pose);
    EXPECT_EQ(Player().GetBody()->m_previousPose, pose);
}

TEST_F(AnimCharTest, MissingOrBrokenFilesStillTakeTheirIndex)
{
    SAnimation good = MakeAnimation({0, 10}, 20);
    testing_support::WriteFileText("good.anm", FormatAnimation(good));
    testing_support::WriteFileText("broken.anm", "5 20\n0 1 2 3");
    // Each LoadAnimation call appends one entry, even when it fails, so indices keep matching the
    // order of the loads.
    Player().LoadAnimation(L"missing.anm");
    Player().LoadAnimation(L"broken.anm");
    Player().LoadAnimation(L"good.anm");
    std::filesystem::create_directory("folder.anm");
    Player().LoadAnimation(L"folder.anm");
    Player().LoadAnimation(L"/dev/zero"); // never ends: not read at all
    ASSERT_EQ(Player().m_animations.size(), 5u);
    EXPECT_EQ(Player().m_animations[3].count, 0u);
    EXPECT_EQ(Player().m_animations[4].count, 0u);
    EXPECT_EQ(Player().m_animations[0].count, 0u);
    EXPECT_EQ(Player().m_animations[1].count, 0u);
    // The broken file keeps the length stated in its header but no keyframes.
    EXPECT_EQ(Player().m_animations[1].length, 20.0f);
    EXPECT_EQ(Player().m_animations[2].count, 2u);

    // An empty base animation neither hangs nor disturbs the pose; its one-shot ends at once.
    Player().Update();
    EXPECT_EQ(Player().m_outputPose, SPose());
    Player().m_baseOneShot = true;
    EXPECT_TRUE(Player().IsBaseFinished());
    EXPECT_TRUE(Player().IsOverlayFinished()); // no overlay at all
}

namespace
{
// A file source that answers every path, even a full one, with the same animation text.
class CEveryPathSource : public CFileSource
{
public:
    explicit CEveryPathSource(std::string text) : m_text(std::move(text)) {}
    bool Exists(std::wstring_view) override { return true; }
    uint32_t GetSize(std::wstring_view) override { return static_cast<uint32_t>(m_text.size()); }
    // Copies the smallest of the bytes left after offset, the destination size and count. For
    // example, a 50-byte text with offset 40 and count 100 gives 10 bytes. An offset at or past
    // the end gives 0.
    uint32_t Read(std::wstring_view, std::span<uint8_t> destination, uint32_t offset, uint32_t count) override
    {
        if (offset >= m_text.size())
        {
            return 0;
        }
        const size_t got = std::min<size_t>({m_text.size() - offset, destination.size(), count});
        std::copy_n(m_text.begin() + offset, got, destination.begin());
        return static_cast<uint32_t>(got);
    }
    int32_t Priority() const override { return 0; }

private:
    std::string m_text;
};
} // namespace

TEST_F(AnimCharTest, RelativePathsComeThroughTheFileChainAndFullPathsFromDisk)
{
    // The chain serves a one-keyframe animation for any name; the disk holds a three-keyframe one.
    CFileSystem chain;
    // Every name asked of the chain gets a one-keyframe animation, so a count of 1 shows that a
    // load went through the chain.
    chain.AddSource(std::make_unique<CEveryPathSource>(FormatAnimation(MakeAnimation({0}, 5))));
    CFileSystem* const previous = g_FileSystem;
    g_FileSystem = &chain;
    testing_support::WriteFileText("disk.anm", FormatAnimation(MakeAnimation({0, 10, 20}, 30)));
    const std::wstring full = (std::filesystem::current_path() / "disk.anm").wstring();
    struct Case
    {
        std::wstring path;
        uint32_t keyframes;
    };
    const Case cases[] = {
        {L"disk.anm", 1u},          // relative: the chain's file, though the disk has one too
        {L"./disk.anm", 1u},
        {L"anim/é.anm", 1u},   // relative, not ASCII
        {L"C:\\disk.anm", 1u},     // a drive letter is no root here
        {full, 3u},                 // full: read from disk, never from the chain
        {L"/no/such/file.anm", 0u}, // full and missing: nothing, though the chain would answer
    };
    for (const Case& test : cases)
    {
        Player().LoadAnimation(test.path);
        EXPECT_EQ(Player().m_animations.back().count, test.keyframes) << WideToNarrow(test.path);
    }
    // The previous global is restored only here, at the end of the test.
    g_FileSystem = previous;
}

TEST_F(AnimCharTest, SaveWritesAnimationZeroAndReportsFailure)
{
    // With no animation 0 there is nothing to write: the call fails and no file is created.
    EXPECT_FALSE(Player().SaveAnimation(L"nothing.anm"));
    EXPECT_FALSE(std::filesystem::exists("nothing.anm"));

    Player().m_animations.push_back(MakeAnimation({0, 10, 20}, 30));
    Player().m_animations[0].count = 9; // more than it holds: only the three are written
    ASSERT_TRUE(Player().SaveAnimation(L"out.anm"));
    // Reading the saved file back gives three keyframes, the same as were held, not the stated
    // count of 9.
    Player().LoadAnimation(L"out.anm");
    ASSERT_EQ(Player().m_animations.size(), 2u);
    EXPECT_EQ(Player().m_animations[1].count, 3u);
    EXPECT_EQ(Player().m_animations[1].keyframes[2].pose, Player().m_animations[0].keyframes[2].pose);

    std::filesystem::create_directory("folder.anm");
    // A folder, or a path whose folders do not exist, makes the save report failure.
    EXPECT_FALSE(Player().SaveAnimation(L"folder.anm"));
    EXPECT_FALSE(Player().SaveAnimation(L"no/such/folder/x.anm"));
}

namespace
{
// A ragdoll without gravity under a wide ceiling just above its head, with the game's body sounds.
class ContactSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sounds are loaded relative to the data folder, so the working folder is switched
        // there and restored in TearDown.
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(testing_support::DataDir());
        m_sound = std::make_unique<CSoundSystem>();
        g_SoundSystem = m_sound.get();
        // With no gravity, only the velocities set by Hit move the limbs.
        m_physics.World().GetB2World()->SetGravity(b2Vec2(0.0f, 0.0f));
        const CVec2 origin(0.0f, 0.0f);
        m_player = std::make_unique<AnimChar>(&origin, kCharacterScale, L"none.png", -2, nullptr);
        ASSERT_TRUE(m_player->m_hitSound && m_player->m_hitSound->IsLoaded());
        ASSERT_TRUE(m_player->m_dragSound && m_player->m_dragSound->IsLoaded());
        CCharBody* body = m_player->GetBody();
        SetRagdollCollisionGroup(body, true);
        body->SetAnimated(false);
        const float headTop = body->GetLimb(kLimbHead)->GetPosition().y - 0.2325f;
        b2BodyDef def;
        // The box spans from headTop − 0.12 to headTop − 0.02, leaving a gap of 0.02 before the
        // head's top. Its half-width of 20 keeps it over the head even under sideways velocity.
        def.position.Set(0.0f, headTop - 0.07f);
        b2PolygonShape shape;
        shape.SetAsBox(20.0f, 0.05f);
        m_physics.World().GetB2World()->CreateBody(&def)->CreateFixture(&shape, 0.0f);
    }

    void TearDown() override
    {
        // The player goes before the sound system that its sounds were loaded into.
        m_player.reset();
        g_SoundSystem = nullptr;
        m_sound.reset();
        std::filesystem::current_path(m_previousFolder);
    }

    /// Every limb moving at v, one physics step (the head meets the ceiling), one animation step.
    void Hit(b2Vec2 v)
    {
        // Every limb gets the same velocity, so the whole body moves toward the ceiling as one.
        for (int i = 0; i < kLimbCount; ++i)
        {
            m_player->GetBody()->GetLimb(i)->SetLinearVelocity(v);
        }
        m_physics.Step();
        m_player->Update();
    }

    std::filesystem::path m_previousFolder;
    CScopedPhysics m_physics;
    std::unique_ptr<CSoundSystem> m_sound;
    std::unique_ptr<AnimChar> m_player;
};
} // namespace

TEST_F(ContactSoundTest, AHeadOnContactPlaysTheImpactAtItsStrength)
{
    // The velocity is straight into the ceiling, which sits at smaller y than the head.
    Hit(b2Vec2(0.0f, -2.0f));
    EXPECT_TRUE(m_player->m_hitSound->IsPlaying());
    EXPECT_NEAR(g_SoundSystem->GetVolume(m_player->m_hitSound), 0.8f, 0.02f); // min(0.4 x 2, 1) x k, k ~ 1
    EXPECT_FALSE(m_player->m_dragSound->IsPlaying());
}

TEST_F(ContactSoundTest, AGrazingContactDragsThenRestsForASecond)
{
    // The movement is mostly along the ceiling with little speed into it. That plays the drag
    // sound at 0.5 and no impact.
    Hit(b2Vec2(5.0f, -0.3f));
    EXPECT_FALSE(m_player->m_hitSound->IsPlaying());
    ASSERT_TRUE(m_player->m_dragSound->IsPlaying());
    EXPECT_NEAR(g_SoundSystem->GetVolume(m_player->m_dragSound), 0.5f, 1e-4f);

    // The contact stays recorded; for a second no new drag sound starts.
    m_player->m_dragSound->Stop();
    int played = 0;
    for (int step = 0; step < 40 && !played; ++step)
    {
        m_player->Update();
        played = m_player->m_dragSound->IsPlaying() ? step + 1 : 0;
    }
    EXPECT_EQ(played, 30);
}

TEST_F(ContactSoundTest, ASlowContactStopsTheDragSound)
{
    m_player->m_dragSound->Play();
    // A slow contact stops a drag sound already playing, and it is too slow to play the impact.
    Hit(b2Vec2(0.0f, -0.8f));
    EXPECT_FALSE(m_player->m_dragSound->IsPlaying());
    EXPECT_FALSE(m_player->m_hitSound->IsPlaying());
}
