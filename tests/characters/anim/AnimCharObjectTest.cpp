// The animated model: the ".anc" set, the selection from the state flags, and one-shot animations.
#include "characters/anim/AnimCharObject.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/characters/anim/AnimTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using anim_test::CScopedPhysics;
using anim_test::MakeAnimation;

namespace
{
// Selection names, one animation each in WriteSet, in the same order as the rows tried in
// FlagsChooseTheFirstMatchingRow. Entry i lasts 10 (i + 1) frames, so "stand", the last of the 23
// names, lasts 230 frames. The animation count of a model built from WriteSet must equal the size
// of this array.
const char* const kSetNames[] = {"hangrtj",     "hangon",        "ldr_up",    "ldr_dn",    "ldr_st",     "lie",
                                 "crawl",       "grb_wk",        "gbd_wk",    "airrun",    "stealthwalk", "stealthcrouch",
                                 "crouchrun",   "slow_walk",     "sslide",    "run",       "grb_st",     "gbd_st",
                                 "fly",         "crouchshoot",   "crouch",    "standshoot", "stand"};

// Fixture for the model tests: a file system that reads from the disk replaces the global one,
// message boxes are recorded instead of shown, and physics stays in scope for the whole test.
// Members are destroyed in reverse order, so m_model goes before m_physics and the temporary
// directory goes last.
class AnimCharObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The only source reads from the disk, so relative names written by WriteFileText resolve
        // through it.
        m_fileSystem.AddSource(std::make_unique<CDiskFileSource>());
        // Kept so TearDown can put the global back, including after tests that set g_FileSystem to
        // nullptr to read straight from the disk.
        m_previousFileSystem = g_FileSystem;
        g_FileSystem = &m_fileSystem;
        // The hook captures this, so TearDown clears it before the fixture goes away. Answering Ok
        // to every request lets a test check the text and caption without anything waiting on a
        // dialog.
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
    }

    void TearDown() override
    {
        // The model is destroyed while the test's file system and message hook are still
        // installed, before either is undone below.
        m_model.reset();
        plat::SetMessageBoxHook({});
        g_FileSystem = m_previousFileSystem;
    }

    /// A set with one animation per selection name (entry i lasts 10 (i + 1) frames), plus extras.
    void WriteSet(const std::vector<std::pair<std::string, float>>& extras = {})
    {
        // Accumulates lines of the form "name.anm name"; entries counts them so the header matches
        // the lines that follow.
        std::string set;
        int entries = 0;
        auto add = [&](const std::string& name, float length)
        {
            // Each entry gets keyframes at 0 and at half its length. For example "run", at index
            // 15, gets keyframes 0 and 80 with length 160.
            const std::string file = name + ".anm";
            testing_support::WriteFileText(file, FormatAnimation(MakeAnimation({0, length / 2}, length)));
            set += file + " " + name + "\n";
            ++entries;
        };
        for (size_t i = 0; i < std::size(kSetNames); ++i)
        {
            add(kSetNames[i], 10.0f * static_cast<float>(i + 1));
        }
        for (const auto& [name, length] : extras)
        {
            add(name, length);
        }
        // The set text is the entry count on its own line followed by the entries, the format that
        // ParseAnimationSet reads in SetTextsAreReadWithinTheirLimits.
        testing_support::WriteFileText("set.anc", std::to_string(entries) + "\n" + set);
    }

    AnimCharObject& Model(const wchar_t* set = L"set.anc")
    {
        // The model is built on first use, so a test can write its files first. The set argument
        // only counts on the first call after a reset; later calls return the existing model
        // whatever they pass.
        if (!m_model)
        {
            const CVec2 position(0.0f, 0.0f);
            m_model = std::make_unique<AnimCharObject>(&position, L"none.png", set, nullptr);
        }
        return *m_model;
    }

    /// One character step as the characters run it.
    void Step()
    {
        // Selection reads the state flags before the player advances, and the model's own Update
        // runs after the player's. The one-shot test counts its steps against this order.
        Model().SelectAnimation();
        Model().GetAnimChar()->Update();
        Model().Update();
    }

    std::string BaseName()
    {
        // Reverse lookup from the base index to its name. This returns "" when no name maps to the
        // index, for example when the set failed to load.
        for (const auto& [name, index] : Model().m_animationNames)
        {
            if (index == Model().GetAnimChar()->m_baseIndex)
            {
                return name;
            }
        }
        return "";
    }

    testing_support::ScopedTempDir m_dir;
    CScopedPhysics m_physics;
    CFileSystem m_fileSystem;
    CFileSystem* m_previousFileSystem = nullptr;
    std::vector<plat::MessageBoxRequest> m_boxes;
    std::unique_ptr<AnimCharObject> m_model;
};
} // namespace

// Selection is a priority list: the first row whose conditions hold wins, so flags that belong to
// later rows are ignored. For example, MOVING|STEALTH|CROUCH gives "stealthcrouch", while
// STEALTH|CROUCH without MOVING falls through to "crouch". HANGRTJ alone gives "stand", so that
// row also needs HANG.
TEST(AnimationSelection, FlagsChooseTheFirstMatchingRow)
{
    struct Case
    {
        uint32_t flags;
        const char* name;
    };
    const Case cases[] = {
        {0, "stand"},
        {ANIMSTATE_HANG | ANIMSTATE_HANGRTJ | ANIMSTATE_LADDER | ANIMSTATE_MOVING, "hangrtj"},
        {ANIMSTATE_HANG | ANIMSTATE_PRONE | ANIMSTATE_AIR | ANIMSTATE_MOVING | ANIMSTATE_CROUCH, "hangon"},
        {ANIMSTATE_HANGRTJ, "stand"},
        {ANIMSTATE_LADDER | ANIMSTATE_MOVING | ANIMSTATE_LADDERUP | ANIMSTATE_PRONE | ANIMSTATE_AIR, "ldr_up"},
        {ANIMSTATE_LADDER | ANIMSTATE_MOVING | ANIMSTATE_PRONE, "ldr_dn"},
        {ANIMSTATE_LADDER | ANIMSTATE_LADDERUP | ANIMSTATE_PRONE | ANIMSTATE_AIR, "ldr_st"},
        {ANIMSTATE_PRONE | ANIMSTATE_LIE | ANIMSTATE_MOVING, "lie"},
        {ANIMSTATE_PRONE | ANIMSTATE_LIE, "lie"},
        {ANIMSTATE_PRONE | ANIMSTATE_MOVING | ANIMSTATE_AIR, "crawl"},
        {ANIMSTATE_PRONE, "crawl"},
        {ANIMSTATE_MOVING | ANIMSTATE_GRB | ANIMSTATE_GBD, "grb_wk"},
        {ANIMSTATE_MOVING | ANIMSTATE_GBD | ANIMSTATE_AIR, "gbd_wk"},
        {ANIMSTATE_MOVING | ANIMSTATE_AIR | ANIMSTATE_STEALTH, "airrun"},
        {ANIMSTATE_MOVING | ANIMSTATE_STEALTH, "stealthwalk"},
        {ANIMSTATE_MOVING | ANIMSTATE_STEALTH | ANIMSTATE_CROUCH, "stealthcrouch"},
        {ANIMSTATE_STEALTH | ANIMSTATE_CROUCH, "crouch"},
        {ANIMSTATE_MOVING | ANIMSTATE_CROUCH | ANIMSTATE_SLOWWALK, "crouchrun"},
        {ANIMSTATE_MOVING | ANIMSTATE_SLOWWALK | ANIMSTATE_SLIDE, "slow_walk"},
        {ANIMSTATE_MOVING | ANIMSTATE_SLIDE, "sslide"},
        {ANIMSTATE_MOVING | ANIMSTATE_SHOOT, "run"},
        {ANIMSTATE_GRB | ANIMSTATE_AIR, "grb_st"},
        {ANIMSTATE_GBD | ANIMSTATE_SHOOT, "gbd_st"},
        {ANIMSTATE_AIR | ANIMSTATE_CROUCH, "fly"},
        {ANIMSTATE_CROUCH | ANIMSTATE_SHOOT, "crouchshoot"},
        {ANIMSTATE_CROUCH | ANIMSTATE_SLIDE, "crouch"},
        {ANIMSTATE_SHOOT | ANIMSTATE_SLOWWALK, "standshoot"},
        {ANIMSTATE_SLIDE | ANIMSTATE_SLOWWALK | ANIMSTATE_LIE | ANIMSTATE_LADDERUP, "stand"},
    };
    for (const Case& c : cases)
    {
        // Flags are printed in hex on failure, so the bits that were set can be read off directly.
        EXPECT_STREQ(SelectAnimationName(c.flags), c.name) << std::hex << c.flags;
    }
}

// ParseAnimationSet returns a problem text, empty on success, and keeps the entries it managed to
// read even when it fails. "ends early" keeps its two complete entries. A negative count reads
// nothing yet reports no problem.
TEST(AnimationSelection, SetTextsAreReadWithinTheirLimits)
{
    // Used for both the path and the name, so the length cap is checked on each token separately.
    const std::string longToken(300, 'a');
    struct Case
    {
        const char* name;
        std::string text;
        size_t entries;
        bool ok;
    };
    const Case cases[] = {
        {"two entries", "2\nanim/a.anm stand\r\nanim/b.anm run\n", 2, true},
        {"ends early", "3\na.anm stand\nb.anm", 2, false},
        {"no count", "", 0, false},
        {"count not a number", "x\na.anm stand", 0, false},
        {"negative count", "-4\na.anm stand", 0, true},
        {"long tokens are cut", "1\n" + longToken + " " + longToken, 1, true},
        {"count beyond the cap", "5000\n" + std::string(2000 * 6, ' ') + [] {
             std::string s;
             // More entries follow than the cap lets through. The expected size is
             // kMaxAnimationSetEntries with a problem reported, so reading stops at the cap rather
             // than at the stated count of 5000.
             for (int i = 0; i < 1100; ++i)
             {
                 s += "p n\n";
             }
             return s;
         }(),
         static_cast<size_t>(kMaxAnimationSetEntries), false},
    };
    for (const Case& c : cases)
    {
        std::vector<SAnimationSetEntry> entries;
        const std::string problem = ParseAnimationSet(c.text, entries);
        EXPECT_EQ(entries.size(), c.entries) << c.name;
        EXPECT_EQ(problem.empty(), c.ok) << c.name << ": " << problem;
        for (const SAnimationSetEntry& entry : entries)
        {
            // Over-long tokens are cut to kMaxAnimationSetToken instead of rejecting the entry, as
            // the "long tokens are cut" case shows with its single entry and no problem.
            EXPECT_LE(entry.path.size(), kMaxAnimationSetToken) << c.name;
            EXPECT_LE(entry.name.size(), kMaxAnimationSetToken) << c.name;
        }
    }
}

TEST_F(AnimCharObjectTest, StateFlagsSelectTheNamedAnimationsOfTheSet)
{
    WriteSet();
    // All 23 names loaded, one index each.
    ASSERT_EQ(Model().m_animationCount, static_cast<int32_t>(std::size(kSetNames)));
    struct Case
    {
        uint32_t flags;
        const char* name;
    };
    const Case cases[] = {
        {ANIMSTATE_MOVING | ANIMSTATE_STEALTH | ANIMSTATE_CROUCH, "stealthcrouch"},
        {ANIMSTATE_STEALTH | ANIMSTATE_CROUCH, "crouch"},
        {ANIMSTATE_MOVING | ANIMSTATE_SHOOT, "run"},
        {ANIMSTATE_HANG | ANIMSTATE_LADDER, "hangon"},
        {ANIMSTATE_HOLD | ANIMSTATE_AIR, "hangon"}, // held: the animation stays
        {0, "stand"},
    };
    for (const Case& c : cases)
    {
        // Flags are set directly and one Step selects from them. Rows run in order, and the HOLD
        // row relies on the row before it having left "hangon" playing.
        Model().m_stateFlags = c.flags;
        Step();
        EXPECT_EQ(BaseName(), c.name) << std::hex << c.flags;
    }
    // A name that plays already starts no new blend.
    Step();
    Step();
    Step();
    Step();
    const float weight = Model().GetAnimChar()->m_blendWeight;
    Model().PlayByName("stand");
    EXPECT_EQ(Model().GetAnimChar()->m_blendWeight, weight);
    // An unknown name leaves the current base animation in place.
    Model().PlayByName("no such name");
    EXPECT_EQ(BaseName(), "stand");
}

TEST_F(AnimCharObjectTest, BaseOneShotBlocksSelectionUntilItEndsAndOverlayWaitsWithIt)
{
    // The extras are added after the 23 selection names. The roll lasts 6 frames and the reload 4.
    WriteSet({{"roll", 6.0f}, {"reload", 4.0f}});
    AnimCharObject& model = Model();
    // At speed 1 a step of 1/60 s advances each layer's time by one frame.
    g_DeltaTime = 1.0f / 60.0f; // one frame per step
    // The third argument picks the layer: true starts the reload as the overlay, false starts the
    // roll as the base. Each call sets its own one-shot flag.
    model.StartAnimation(model.FindAnimation("reload"), true, true);
    model.StartAnimation(model.FindAnimation("roll"), true, false);
    EXPECT_EQ(model.m_stateFlags, ANIMSTATE_BASEONESHOT | ANIMSTATE_OVERLAYONESHOT);
    // Without the base one-shot, MOVING would select "run".
    model.m_stateFlags |= ANIMSTATE_MOVING;

    // Frames 1..6: the roll runs; moving selects nothing, and the finished reload waits for the roll.
    for (int frame = 1; frame <= 6; ++frame)
    {
        // The reload reaches its 4 frames at step 4 but stays as the overlay until the roll ends.
        Step();
        EXPECT_EQ(BaseName(), "roll") << frame;
        EXPECT_EQ(model.GetAnimChar()->m_overlayIndex, model.FindAnimation("reload")) << frame;
    }
    // The step that finds the roll finished already selects the run and drops the overlay.
    Step();
    EXPECT_EQ(BaseName(), "run");
    // Both one-shot flags are cleared, and only the flag set by the test remains.
    EXPECT_EQ(model.m_stateFlags, ANIMSTATE_MOVING);
    EXPECT_EQ(model.GetAnimChar()->m_overlayIndex, -1);
    EXPECT_FALSE(model.GetAnimChar()->m_baseOneShot);

    // A second overlay one-shot while one runs takes the new index without restarting its time.
    model.StartAnimation(model.FindAnimation("reload"), true, true);
    // Two steps put the reload's overlay time at 2 frames, still short of its 4.
    Step();
    Step();
    // Replacing a running overlay one-shot swaps the index but keeps the time at 2.
    model.StartAnimation(model.FindAnimation("stand"), true, true);
    EXPECT_EQ(model.GetAnimChar()->m_overlayIndex, model.FindAnimation("stand"));
    EXPECT_FLOAT_EQ(model.GetAnimChar()->m_overlayTime, 2.0f);

    // A base one-shot started again restarts at time 0.
    model.StartAnimation(model.FindAnimation("roll"), true, false);
    Step();
    model.StartAnimation(model.FindAnimation("roll"), true, false);
    EXPECT_EQ(model.GetAnimChar()->m_baseTime, 0.0f);

    // Indices outside the set do nothing.
    const uint32_t flags = model.m_stateFlags;
    model.StartAnimation(999, true, false);
    model.StartAnimation(-1, true, true);
    EXPECT_EQ(model.m_stateFlags, flags);
}

TEST_F(AnimCharObjectTest, RepeatedNamesKeepTheLaterEntryAndEveryEntryItsIndex)
{
    testing_support::WriteFileText("a.anm", FormatAnimation(MakeAnimation({0}, 10)));
    testing_support::WriteFileText("b.anm", FormatAnimation(MakeAnimation({0}, 20)));
    // Three entries use two files, with "stand" named twice.
    testing_support::WriteFileText("set.anc", "3\na.anm stand\nb.anm stand\na.anm run\n");
    EXPECT_EQ(Model().m_animationCount, 3);
    // Every entry loads its own animation, so there are three even though only two files exist.
    EXPECT_EQ(Model().GetAnimChar()->m_animations.size(), 3u);
    // The later "stand" entry wins the name, while the earlier one keeps its index 0 under no
    // name.
    EXPECT_EQ(Model().FindAnimation("stand"), 1);
    EXPECT_EQ(Model().FindAnimation("run"), 2);
    // Nothing failed, so no message box was raised.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AnimCharObjectTest, EveryEntryOfAFileNamedAgainGetsThatFileAndItsOwnLogLine)
{
    const std::string good = FormatAnimation(MakeAnimation({0, 5, 9}, 12));
    const std::string other = FormatAnimation(MakeAnimation({0}, 30));
    const std::string broken = "3 20\n0 1 2\n"; // states three keyframes, holds a part of one
    testing_support::WriteFileText("good.anm", good);
    testing_support::WriteFileText("other.anm", other);
    testing_support::WriteFileText("broken.anm", broken);
    // Nine entries, each with its own name e0 to e8. Each of good, broken, missing and other
    // appears more than once, and "./good.anm" names good.anm by another path.
    testing_support::WriteFileText("set.anc", "9\ngood.anm e0\nbroken.anm e1\nmissing.anm e2\nother.anm e3\n"
                                              "good.anm e4\nmissing.anm e5\nbroken.anm e6\n./good.anm e7\n"
                                              "other.anm e8\n");
    // The log is opened only around the construction, so last_run.log holds just the loading
    // lines.
    LogOpen();
    Model();
    LogClose();
    // What each entry's own file reads as.
    auto parsed = [](const std::string& text)
    {
        SAnimation animation;
        ParseAnimation(text, animation);
        return FormatAnimation(animation);
    };
    const std::string expected[] = {parsed(good),   parsed(broken), FormatAnimation(SAnimation()),
                                    parsed(other),  parsed(good),   FormatAnimation(SAnimation()),
                                    parsed(broken), parsed(good),   parsed(other)};
    const std::vector<SAnimation>& animations = Model().GetAnimChar()->m_animations;
    ASSERT_EQ(animations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(FormatAnimation(animations[i]), expected[i]) << "entry " << i;
        EXPECT_EQ(Model().FindAnimation("e" + std::to_string(i)), static_cast<int32_t>(i));
    }
    // good and other format differently, so the comparisons above can tell which file an entry
    // actually received.
    EXPECT_NE(FormatAnimation(animations[0]), FormatAnimation(animations[3]));
    // One line per entry whose file could not be read or was malformed, as each entry loads its file.
    const std::string log = testing_support::ReadFileText("last_run.log");
    auto count = [&](const std::string& line)
    {
        size_t n = 0;
        // Searching again from at + 1 counts every occurrence of the line.
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        {
            ++n;
        }
        return n;
    };
    // Each entry that names the missing file logs its own line: two entries, two lines, not one
    // per file.
    EXPECT_EQ(count("AnimChar: cannot read animation missing.anm: it is missing\n"), 2u) << log;
    EXPECT_EQ(count("AnimChar: animation broken.anm: "), 2u) << log;
    EXPECT_EQ(count("AnimChar: animation good.anm"), 0u) << log;
    // Two missing and two broken entries make four lines; the good file logs nothing under either
    // of its paths.
    EXPECT_EQ(count("AnimChar: "), 4u) << log;
}

TEST_F(AnimCharObjectTest, AFileNamedAgainIsLoggedUnderTheSamePathWhateverCameBetween)
{
    // A long path beyond ASCII, one not UTF-8 (its byte read as Latin-1), a short one, then each again.
    const std::string longPath = "anim/caf\xC3\xA9/\xE2\x82\xAC" + std::string(40, 'x') + ".anm";
    // Its single byte 0xE9 is not valid UTF-8. The expected log line shows it written as the
    // two-byte UTF-8 form of that Latin-1 character.
    const std::string latinPath = "anim/\xE9t\xE9.anm";
    testing_support::WriteFileText("set.anc", "5\n" + longPath + " a\n" + latinPath + " b\nm.anm c\n" + longPath +
                                                  " d\n" + latinPath + " e\n");
    LogOpen();
    Model();
    LogClose();
    // All five files are missing, yet each entry still takes an index.
    EXPECT_EQ(Model().GetAnimChar()->m_animations.size(), 5u);
    // The player's lines in their order (the file sources log their own misses too).
    const std::string log = testing_support::ReadFileText("last_run.log");
    std::vector<std::string> lines;
    // Only the lines starting with "AnimChar: " are collected, in log order; lines from the file
    // sources are skipped.
    for (size_t at = log.find("AnimChar: "); at != std::string::npos; at = log.find("AnimChar: ", at + 1))
    {
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    }
    const std::string longLine = "AnimChar: cannot read animation " + longPath + ": it is missing";
    const std::string latinLine = "AnimChar: cannot read animation anim/\xC3\xA9t\xC3\xA9.anm: it is missing";
    const std::vector<std::string> expected = {
        longLine, latinLine, "AnimChar: cannot read animation m.anm: it is missing", longLine, latinLine};
    // A path seen again logs exactly as it did the first time, whatever paths were logged in
    // between.
    EXPECT_EQ(lines, expected) << log;
}

TEST_F(AnimCharObjectTest, MissingSetIsShownAndTheModelRunsWithoutAnimations)
{
    Model(L"anim/nowhere.anc");
    // A missing set raises exactly one box, with the path and the reason on separate lines.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"anim/nowhere.anc\nIt is missing.");
    EXPECT_EQ(m_boxes[0].caption, L"Failed to open animation map file");
    EXPECT_EQ(Model().m_animationCount, 0);
    // With no animations, flags and a start at index 0 have nothing to play. Two steps leave the
    // output at the default pose.
    Model().m_stateFlags = ANIMSTATE_MOVING;
    Model().StartAnimation(0, true, false);
    Step();
    Step();
    EXPECT_EQ(Model().GetAnimChar()->m_outputPose, SPose());
}

// A set, or an animation it names, that is no file (a device without end, a pipe no one writes, a
// folder) is neither waited on nor read, through the file sources or straight from the disk: the set
// is shown as not opened, an animation as not read, and the model runs without them.
TEST_F(AnimCharObjectTest, ASetOrAnAnimationThatIsNoFileIsRefusedAtOnce)
{
    const std::string good = FormatAnimation(MakeAnimation({0, 5, 9}, 12));
    testing_support::WriteFileText("good.anm", good);
    // Every kind of non-file is tried both through the file sources and with no global file
    // system, where loading reads the disk directly.
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        for (const bool throughSources : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (throughSources ? ", through the file sources" : ", from the disk"));
            g_FileSystem = throughSources ? &m_fileSystem : nullptr;
            // Both names are created as this kind of non-file: the set itself and an animation the
            // set names.
            c.make("thing.anc");
            c.make("thing.anm");
            // A full path reaches the same non-file by another route, as full paths are read from
            // the disk rather than through the sources.
            const std::string full = (std::filesystem::current_path() / "thing.anm").string();
            testing_support::WriteFileText("set.anc", "3\ngood.anm a\nthing.anm b\n" + full + " c\n");
            m_boxes.clear();
            LogOpen();
            {
                testing_support::ScopedHangGuard guard(std::string("a set and animations of ") + c.name, 10);
                // Model only builds once, so each construction needs a reset first; the first
                // model loads set.anc and the second loads the non-file set.
                m_model.reset();
                Model(L"set.anc");
                m_model.reset();
                Model(L"thing.anc");
            }
            LogClose();
            const std::string log = testing_support::ReadFileText("last_run.log");
            const std::string type = WideToNarrow(c.typeName);
            // Only the non-file set raises a box; non-file animations are only logged.
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].caption, L"Failed to open animation map file");
            EXPECT_EQ(m_boxes[0].text, L"thing.anc\nIt is " + std::wstring(c.typeName) + L", not an animation set.");
            EXPECT_EQ(Model().m_animationCount, 0);
            for (const std::string& path : {std::string("thing.anm"), full})
            {
                EXPECT_NE(
                    log.find("AnimChar: cannot read animation " + path + ": it is " + type + ", not an animation\n"),
                    std::string::npos)
                    << log;
            }
            EXPECT_NE(log.find("AnimCharObject: thing.anc is " + type + ", not an animation set: it is not read\n"),
                      std::string::npos)
                << log;
            // remove_all also removes a non-file that is a folder.
            std::filesystem::remove_all("thing.anc");
            std::filesystem::remove_all("thing.anm");
        }
    }
}

// A set or an animation larger than its kind of file takes is not read, and says so with its size and
// the cap, through the file sources as straight from the disk; a set that is missing says that.
TEST_F(AnimCharObjectTest, ASetOrAnAnimationThatIsNotReadSaysWhatWasFound)
{
    // The set is its own header plus kMaxAnimationSetFileBytes newlines, so it exceeds that cap by
    // the header's length.
    const std::string bigSet = "1\nbig.anm a\n" + std::string(kMaxAnimationSetFileBytes, '\n');
    testing_support::WriteFileText("big.anc", bigSet);
    // 4 MiB plus one byte, which gives the 4194305 against the 4194304 cap in the expected line.
    testing_support::WriteFileText("big.anm", std::string((4u << 20) + 1, ' '));
    // This set is small and names the oversized animation, so that case checks the animation's log
    // line and expects no box.
    testing_support::WriteFileText("set.anc", "1\nbig.anm a\n");
    const std::wstring bigSetWords =
        L"is " + std::to_wstring(bigSet.size()) + L" bytes, more than the 1048576 of an animation set";

    struct Case
    {
        const wchar_t* set;
        std::wstring box; ///< empty: none
        std::string logLine;
    };

    const Case cases[] = {
        {L"set.anc", L"",
         "AnimChar: cannot read animation big.anm: it is 4194305 bytes, more than the 4194304 of an animation\n"},
        {L"big.anc", L"big.anc\nIt " + bigSetWords + L".",
         "AnimCharObject: big.anc " + WideToNarrow(bigSetWords) + ": it is not read\n"},
        {L"none.anc", L"none.anc\nIt is missing.", "AnimCharObject: none.anc is missing: it is not read\n"},
    };
    for (const bool throughSources : {true, false})
    {
        g_FileSystem = throughSources ? &m_fileSystem : nullptr;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(WideToNarrow(c.set) + (throughSources ? ", through the file sources" : ", from the disk"));
            m_boxes.clear();
            LogOpen();
            // Each case builds a new model from its own set.
            m_model.reset();
            Model(c.set);
            LogClose();
            const std::string log = testing_support::ReadFileText("last_run.log");
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
            // An empty box text in a case means no box is expected.
            ASSERT_EQ(m_boxes.size(), c.box.empty() ? 0u : 1u);
            if (!c.box.empty())
            {
                EXPECT_EQ(m_boxes[0].caption, L"Failed to open animation map file");
                EXPECT_EQ(m_boxes[0].text, c.box);
            }
        }
    }
}
