// The game's animation sets: every name the characters use resolves to a sound animation, the timing
// the characters rely on holds, and planted feet meet the ground where the footsteps sound.
#include "characters/anim/AnimCharObject.h"

#include "core/app/FileSystem.h"
#include "platform/MessageBox.h"
#include "tests/characters/anim/AnimTestSupport.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using anim_test::CScopedPhysics;

namespace
{
// Animation names that both the player set and the enemy set must provide. The test appends each
// set's own extra names to this list.
const std::vector<std::string> kBaseNames = {
    "stand",  "run",    "slow_walk", "crouch", "crouchrun", "stealthwalk", "stealthcrouch", "standshoot",
    "crouchshoot", "fly", "airrun",  "crawl",  "lie",       "sslide",      "hangon",        "hangrtj",
    "ldr_st", "ldr_up", "ldr_dn",    "grb_st", "grb_wk",    "gbd_st",      "gbd_wk"};
// Names only the player set must provide. "roll" and "weaponchange" also appear among the enemy
// names, so both sets are checked for them.
const std::vector<std::string> kPlayerNames = {"jump",    "jump_up", "jump_lean", "jumpend", "runend",
                                               "roll",    "airroll", "lie_bf",    "crawl_b", "getup_b",
                                               "getup_f", "climb",   "hangbeg",   "weaponchange", "weaponreload"};
const std::vector<std::string> kEnemyNames = {"hihit", "lohit", "lookclsr", "roll", "listenclsr", "weaponchange"};

// Only these two names count as overlays in the keep-base check. Every other animation must never
// hold kPoseKeepBase in any value.
bool IsOverlay(const std::string& name)
{
    return name == "weaponchange" || name == "weaponreload";
}

// Treats every pose index from kPoseBackUpperArm through kPoseFrontLowerArm as an arm value, so it
// depends on the arm indices being contiguous in the pose.
bool IsArm(size_t value)
{
    return value >= kPoseBackUpperArm && value <= kPoseFrontLowerArm;
}

class AnimContentTest : public ::testing::Test
{
protected:
    // The working directory moves to the data directory so that the relative paths given to Load
    // resolve. The global file system is swapped for one reading from disk. The hook records each
    // message box's text and answers Ok, so a load error lands in m_boxes instead of blocking the
    // run.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(testing_support::DataDir());
        m_files.AddSource(std::make_unique<CDiskFileSource>());
        m_previousFiles = g_FileSystem;
        g_FileSystem = &m_files;
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_boxes.push_back(request.text);
                return plat::MessageAnswer::Ok;
            });
    }

    // Undoes SetUp's changes in reverse: the hook, then the file system, then the working
    // directory.
    void TearDown() override
    {
        plat::SetMessageBoxHook({});
        g_FileSystem = m_previousFiles;
        std::filesystem::current_path(m_previous);
    }

    // Both sets load with the player's texture. Only the animation set path differs between calls.
    std::unique_ptr<AnimCharObject> Load(const wchar_t* set)
    {
        const CVec2 position(0.0f, 0.0f);
        return std::make_unique<AnimCharObject>(&position, L"textures/char/player_default_tex.png", set, nullptr);
    }

    /// The lowest point of the feet (metres) when the body at the origin shows the animation at time t.
    static float LowestSole(AnimCharObject& model, const std::string& name, float t)
    {
        // Samples with wrapping, so a time past the animation's length still gives a pose.
        AnimChar* player = model.GetAnimChar();
        const SAnimation* animation = player->GetAnimation(model.FindAnimation(name));
        SPose pose;
        Animation::SampleLooping(*animation, t, pose);
        CCharBody* body = player->GetBody();
        // The base is set before the target pose, and ReadBackPose then places the limb bodies at
        // that pose, so the foot vertices read below are in world space for this frame.
        body->SetBase(CVec2(0.0f, 0.0f));
        body->SetTargetPose(pose);
        body->ReadBackPose();
        // Larger y is lower here, so the lowest sole is the maximum y over both feet's polygon
        // vertices. Starting at -1e9 lets any vertex win.
        float lowest = -1e9f;
        for (int slot : {kLimbBackFoot, kLimbFrontFoot})
        {
            const b2Body* foot = body->GetLimb(slot);
            // Reads only the first fixture of each foot and treats it as a polygon.
            const auto* shape = static_cast<const b2PolygonShape*>(foot->GetFixtureList()->GetShape());
            for (int i = 0; i < shape->m_count; ++i)
            {
                lowest = std::max(lowest, foot->GetWorldPoint(shape->m_vertices[i]).y);
            }
        }
        return lowest;
    }

    // Declared first, so the physics world is published before any model the tests create and
    // outlives the models, which are locals of each test body.
    CScopedPhysics m_physics;
    CFileSystem m_files;
    CFileSystem* m_previousFiles = nullptr;
    std::filesystem::path m_previous;
    // Text of every message box raised since SetUp. It accumulates across both sets in a test.
    std::vector<std::wstring> m_boxes;
};
} // namespace

TEST_F(AnimContentTest, EveryNameOfBothSetsResolvesToASoundAnimation)
{
    struct Set
    {
        const wchar_t* path;
        const std::vector<std::string>* extra;
    };
    // Each set is paired with the list of extra names it must provide on top of kBaseNames.
    for (const Set& set : {Set{L"anim/default_char.anc", &kPlayerNames}, Set{L"anim/enemy.anc", &kEnemyNames}})
    {
        const auto model = Load(set.path);
        // m_boxes is never cleared, so on the second set this check covers both loads.
        EXPECT_TRUE(m_boxes.empty());
        const AnimChar* player = model->GetAnimChar();
        EXPECT_EQ(player->m_animations.size(), static_cast<size_t>(model->m_animationCount));
        std::vector<std::string> names = kBaseNames;
        names.insert(names.end(), set.extra->begin(), set.extra->end());
        for (const std::string& name : names)
        {
            const SAnimation* animation = player->GetAnimation(model->FindAnimation(name));
            ASSERT_NE(animation, nullptr) << name;
            // A zero count would leave the front and back calls below reading an empty vector, so
            // ASSERT stops here first.
            ASSERT_GT(animation->count, 0u) << name;
            EXPECT_EQ(animation->count, animation->keyframes.size()) << name;
            EXPECT_EQ(animation->keyframes.front().time, 0.0f) << name;
            EXPECT_GE(animation->length, animation->keyframes.back().time) << name;
            EXPECT_GT(animation->length, 0.0f) << name;
            for (size_t k = 0; k < animation->keyframes.size(); ++k)
            {
                const SAnimKeyframe& key = animation->keyframes[k];
                if (k > 0)
                {
                    // Keyframe times must rise strictly. Together with the first time being 0 and
                    // the length reaching the last time, this gives the sampler ordered stretches.
                    EXPECT_GT(key.time, animation->keyframes[k - 1].time) << name;
                }
                for (size_t i = 0; i < kPoseValueCount; ++i)
                {
                    EXPECT_TRUE(std::isfinite(key.pose[i])) << name;
                    // Overlays hold 64 exactly where they leave the pose to the base, and only there.
                    EXPECT_EQ(key.pose[i] == kPoseKeepBase, IsOverlay(name) && !IsArm(i)) << name << " value " << i;
                }
            }
        }
    }
}

TEST_F(AnimContentTest, LengthsFitTheTimersThatPlayThem)
{
    const auto player = Load(L"anim/default_char.anc");
    const auto enemy = Load(L"anim/enemy.anc");
    struct Case
    {
        const AnimCharObject* model;
        const char* name;
        float min;
        float max;
    };
    // Bounds are inclusive, so equal min and max demand an exact length, for example 42 for the
    // player's roll.
    const Case cases[] = {
        {player.get(), "run", 38, 42},          {player.get(), "crouchrun", 58, 62},
        {player.get(), "roll", 42, 42},         {player.get(), "airroll", 42, 42},
        {player.get(), "weaponchange", 1, 30},  {player.get(), "weaponreload", 1, 60},
        {enemy.get(), "roll", 30, 30},          {enemy.get(), "hihit", 12, 18},
        {enemy.get(), "lohit", 12, 18},         {enemy.get(), "lookclsr", 60, 120},
        {enemy.get(), "weaponchange", 1, 30},
    };
    for (const Case& c : cases)
    {
        const SAnimation* animation = c.model->GetAnimChar()->GetAnimation(c.model->FindAnimation(c.name));
        // An unknown name fails here rather than dereferencing a null animation below.
        ASSERT_NE(animation, nullptr) << c.name;
        EXPECT_GE(animation->length, c.min) << c.name;
        EXPECT_LE(animation->length, c.max) << c.name;
    }
    // Standing puts the torso about 2.9 pixels below the straight-legged pose.
    const SAnimation* stand = player->GetAnimChar()->GetAnimation(player->FindAnimation("stand"));
    EXPECT_NEAR(stand->keyframes.front().pose[kPoseYPos], 2.9f, 1.0f);
}

TEST_F(AnimContentTest, FeetMeetTheGroundWhereStepsSound)
{
    const auto player = Load(L"anim/default_char.anc");
    const auto enemy = Load(L"anim/enemy.anc");
    struct Case
    {
        AnimCharObject* model;
        const char* name;
        float time;
    };
    // Times are in the same units as the animation lengths above. For example, run at 20 lies
    // halfway through a player run of about 40.
    const Case cases[] = {
        {player.get(), "stand", 0.0f},      {player.get(), "crouch", 0.0f},   {player.get(), "run", 0.5f},
        {player.get(), "run", 20.0f},       {player.get(), "crouchrun", 0.5f}, {player.get(), "crouchrun", 30.0f},
        {player.get(), "standshoot", 0.0f}, {enemy.get(), "run", 0.0f},        {enemy.get(), "run", 30.0f},
        {enemy.get(), "slow_walk", 60.0f},  {enemy.get(), "lookclsr", 60.0f},
    };
    for (const Case& c : cases)
    {
        // The ground lies 1.55 m below the character's position.
        EXPECT_NEAR(LowestSole(*c.model, c.name, c.time), 1.55f, 0.06f) << c.name << " at " << c.time;
    }
}
