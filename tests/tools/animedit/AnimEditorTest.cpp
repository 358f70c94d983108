// The animation editor driven step by step with scripted keys, mouse motion and dialog answers:
// selection, the drag on each kind of value, the reference pose, the frozen preview, saving, and
// the way back to the main menu for files it cannot edit.
#include "tools/animedit/AnimEditor.h"

#include "characters/anim/AnimChar.h"
#include "characters/anim/Animation.h"
#include "characters/anim/CharBody.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/MessageBox.h"
#include "tests/characters/anim/AnimTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using anim_test::CScopedPhysics;

constexpr int kMouseRight = 241;

// The input service with the key states and the mouse motion of the last update under the test's
// control.
class CTestInput : public CInput
{
public:
    CTestInput() : CInput(0) {}

    int GetKeyState(int code) const override
    {
        const auto it = m_states.find(code);
        return it == m_states.end() ? 0 : it->second;
    }

    SIntPoint GetMouseDelta() const override { return m_delta; }

    std::map<int, int> m_states;
    SIntPoint m_delta;
};

// The three keyframes of tests/fixtures/anim/three_keyframes.anm as the editor reads them.
SAnimation ThreeKeyframes()
{
    SAnimation animation;
    EXPECT_TRUE(
        ParseAnimation(testing_support::ReadFileText(testing_support::FixtureDir() / "anim/three_keyframes.anm"),
                       animation)
            .Ok());
    return animation;
}

float& ValueOf(SAnimation& animation, int keyframe, int column)
{
    SAnimKeyframe& k = animation.keyframes[static_cast<size_t>(keyframe)];
    return column == 0 ? k.time : k.pose[static_cast<size_t>(column - 1)];
}

class AnimEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogOpen();
        g_EntityManager = &m_manager;
        g_Input = &m_input;
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_messages.push_back(request.caption);
                m_texts.push_back(request.text);
                return plat::MessageAnswer::Ok;
            });
        plat::SetFileDialogHandler(
            [this](const plat::FileDialogRequest& request) -> std::optional<std::wstring>
            {
                m_requests.push_back(request);
                if (m_answers.empty())
                {
                    return std::nullopt;
                }
                std::wstring answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            });
        plat::SetPopupMenuHandler(
            [this](const plat::PopupMenuRequest& request)
            {
                m_popups.push_back(request.items);
                return m_popupAnswer;
            });
    }

    void TearDown() override
    {
        m_manager.Clear();
        plat::SetMessageBoxHook({});
        plat::SetFileDialogHandler({});
        plat::SetPopupMenuHandler({});
        g_Input = nullptr;
        g_EntityManager = nullptr;
        LogClose();
    }

    /// Copies a fixture into the game folder and opens it through the editor's open dialog.
    CAnimEditor* Open(const std::string& fixture)
    {
        std::filesystem::create_directories("anim");
        std::filesystem::copy_file(testing_support::FixtureDir() / "anim" / fixture, "anim/" + fixture,
                                   std::filesystem::copy_options::overwrite_existing);
        m_answers.push_back((m_dir.Path() / "anim" / fixture).wstring());
        return static_cast<CAnimEditor*>(m_manager.Create("anim_editor", nullptr));
    }

    /// One step of the editor with one key pressed in it (0: none) and the mouse moved by dx.
    void Step(CAnimEditor* editor, int key, int dx = 0, int rightButton = 0)
    {
        m_input.m_states.clear();
        if (key != 0)
        {
            m_input.m_states[key] = 1;
        }
        m_input.m_states[kMouseRight] = rightButton;
        m_input.m_delta = SIntPoint{dx, 0};
        editor->Update();
    }

    static std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    size_t Count(const char* type)
    {
        size_t n = 0;
        SEntityFindCursor cursor;
        while (m_manager.FindNextByType(type, &cursor))
        {
            ++n;
        }
        return n;
    }

    testing_support::ScopedTempDir m_dir;
    CScopedPhysics m_physics;
    CTestInput m_input;
    CEntityManager m_manager;
    std::deque<std::wstring> m_answers;
    std::vector<plat::FileDialogRequest> m_requests;
    std::vector<std::vector<std::wstring>> m_popups;
    std::vector<std::wstring> m_messages;
    std::vector<std::wstring> m_texts; ///< the boxes' texts, as m_messages their captions
    int m_popupAnswer = plat::kPopupMenuNoChoice;
};

TEST_F(AnimEditorTest, OpensTheChosenAnimationOnThePreview)
{
    CAnimEditor* editor = Open("three_keyframes.anm");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].kind, plat::FileDialogKind::Open);
    ASSERT_EQ(m_requests[0].filters.size(), 1u);
    EXPECT_EQ(m_requests[0].filters[0].description, L"ANM files") << "the dialog adds the pattern to the description";
    EXPECT_EQ(m_requests[0].filters[0].pattern, L"*.anm");

    EXPECT_FALSE(editor->m_removePending);
    EXPECT_EQ(Count("main_menu"), 0u);
    ASSERT_NE(editor->m_animation, nullptr);
    EXPECT_EQ(editor->m_animation, editor->m_preview->GetFirstAnimation());
    EXPECT_EQ(editor->m_animation->keyframes.size(), 3u);
    EXPECT_EQ(editor->m_keyframe, 0);
    EXPECT_EQ(editor->m_column, 0);
    EXPECT_FALSE(editor->m_bmoveAll);
    EXPECT_TRUE(editor->m_fmoveAll);
    EXPECT_EQ(editor->m_referencePose, SPose());
    EXPECT_EQ(editor->StatusLine(), "0|0|0.000000|bmove_all:false|fmove_all:true");

    // The preview: animated and out of the ragdoll category, at (16, 12) m, larger than a character.
    CCharBody* body = editor->m_preview->GetBody();
    ASSERT_TRUE(body->IsBuilt());
    EXPECT_TRUE(body->IsAnimated());
    EXPECT_EQ(body->GetLimb(kLimbTorso)->GetFixtureList()->GetFilterData().categoryBits, 0);
    EXPECT_EQ(body->GetLimb(kLimbTorso)->GetFixtureList()->GetFilterData().groupIndex, -123);
    Step(editor, 0);
    Step(editor, 0);
    EXPECT_FLOAT_EQ(body->m_base.x, 16.0f + body->m_baseOffset.x);
    EXPECT_FLOAT_EQ(body->m_base.y, 12.0f + body->m_baseOffset.y);
    EXPECT_TRUE(editor->m_preview->m_playing);
    EXPECT_GT(editor->m_preview->m_baseTime, 0.0f);
}

// Each row selects a keyframe and a column, runs steps of keys and drags, and names the selection
// and every value of the animation that must have changed; all other values must stay.
TEST_F(AnimEditorTest, KeysAndDragsEditOnlyTheSelectedValue)
{
    struct SInput
    {
        int key;
        int dx;
        int rightButton;
        int repeat;
    };

    struct SChange
    {
        int keyframe;
        int column;
        float value;
    };

    struct Case
    {
        const char* name;
        int keyframe;
        int column;
        std::vector<SInput> inputs;
        int wantKeyframe;
        int wantColumn;
        std::vector<SChange> changes;
    };

    using plat::kKeyLeftBracket;
    using plat::kKeyP;
    using plat::kKeyPadMinus;
    using plat::kKeyPadPlus;
    using plat::kKeyRightBracket;
    const Case cases[] = {
        {"] steps on", 0, 0, {{kKeyRightBracket, 0, 0, 1}}, 1, 0, {}},
        {"] on the last keyframe gives 0", 2, 0, {{kKeyRightBracket, 0, 0, 1}}, 0, 0, {}},
        {"[ on keyframe 0 gives the last", 0, 0, {{kKeyLeftBracket, 0, 0, 1}}, 2, 0, {}},
        {"keypad + stops at 14", 0, 12, {{kKeyPadPlus, 0, 0, 5}}, 0, 14, {}},
        {"keypad - stops at 0", 0, 2, {{kKeyPadMinus, 0, 0, 5}}, 0, 0, {}},
        {"a drag of 10 px", 1, 1, {{0, 10, 2, 1}}, 1, 1, {{1, 1, 2.01f}}},
        {"a drag of -10 px", 1, 1, {{0, -10, 2, 1}}, 1, 1, {{1, 1, 1.99f}}},
        {"a drag of 1 px", 1, 5, {{0, 1, 2, 1}}, 1, 5, {{1, 5, -0.2999f}}},
        {"the button pressed in the step drags", 2, 14, {{0, 10, 1, 1}}, 2, 14, {{2, 14, 0.13f}}},
        {"the button released in the step drags", 2, 14, {{0, 10, 3, 1}}, 2, 14, {{2, 14, 0.13f}}},
        {"no drag with the button up", 1, 1, {{0, 10, 0, 1}}, 1, 1, {}},
        {"an inner time moves", 1, 0, {{0, 10, 2, 1}}, 1, 0, {{1, 0, 20.01f}}},
        {"the first time stays", 0, 0, {{0, 10, 2, 1}, {0, -10, 2, 1}}, 0, 0, {}},
        {"the last time stays", 2, 0, {{0, 10, 2, 1}, {0, -10, 2, 1}}, 2, 0, {}},
        {"an inner time cannot pass a neighbour", 1, 0, {{0, 500, 2, 1}, {0, -500, 2, 1}}, 1, 0, {}},
        // Nineteen drags of +1 reach 39; the twentieth would reach 40, the next keyframe's time.
        {"an inner time cannot reach a neighbour", 1, 0, {{0, 100, 2, 25}}, 1, 0, {{1, 0, 39.0f}}},
        {"the drag follows the selection",
         0,
         3,
         {{kKeyRightBracket, 0, 0, 1}, {kKeyPadPlus, 0, 0, 1}, {0, 10, 2, 1}},
         1,
         4,
         {{1, 4, -0.19f}}},
        {"P zeros the pose and keeps the time",
         1,
         7,
         {{kKeyP, 0, 0, 1}},
         1,
         7,
         {{1, 1, 0.0f},
          {1, 2, 0.0f},
          {1, 3, 0.0f},
          {1, 4, 0.0f},
          {1, 5, 0.0f},
          {1, 6, 0.0f},
          {1, 7, 0.0f},
          {1, 8, 0.0f},
          {1, 9, 0.0f},
          {1, 10, 0.0f},
          {1, 11, 0.0f},
          {1, 12, 0.0f},
          {1, 13, 0.0f},
          {1, 14, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAnimEditor* editor = Open("three_keyframes.anm");
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->m_animation, nullptr);
        editor->m_keyframe = c.keyframe;
        editor->m_column = c.column;
        for (const SInput& input : c.inputs)
        {
            for (int i = 0; i < input.repeat; ++i)
            {
                Step(editor, input.key, input.dx, input.rightButton);
            }
        }
        EXPECT_EQ(editor->m_keyframe, c.wantKeyframe);
        EXPECT_EQ(editor->m_column, c.wantColumn);
        SAnimation want = ThreeKeyframes();
        for (const SChange& change : c.changes)
        {
            ValueOf(want, change.keyframe, change.column) = change.value;
        }
        for (int k = 0; k < 3; ++k)
        {
            for (int column = 0; column < kAnimEditorColumnCount; ++column)
            {
                EXPECT_NEAR(ValueOf(*editor->m_animation, k, column), ValueOf(want, k, column), 2e-5f)
                    << "keyframe " << k << " column " << column;
            }
        }
        EXPECT_LT(editor->m_animation->keyframes[1].time, 40.0f);
        EXPECT_EQ(editor->m_animation->keyframes.size(), 3u);
        EXPECT_EQ(editor->m_animation->count, 3u);
        m_manager.Delete(editor);
    }
}

TEST_F(AnimEditorTest, StatusLineAndTogglesShowTheSelection)
{
    CAnimEditor* editor = Open("three_keyframes.anm");
    ASSERT_NE(editor, nullptr);
    Step(editor, plat::kKeyRightBracket);
    Step(editor, plat::kKeyPadPlus);
    Step(editor, plat::kKeyM);
    EXPECT_EQ(editor->StatusLine(), "1|1|2.000000|bmove_all:true|fmove_all:true");
    EXPECT_STREQ(g_AnimEditorColumnNames[editor->m_column], "xpos");
    Step(editor, plat::kKeyF);
    Step(editor, plat::kKeyM);
    EXPECT_EQ(editor->StatusLine(), "1|1|2.000000|bmove_all:false|fmove_all:false");
    editor->m_column = 0;
    EXPECT_EQ(editor->StatusLine(), "1|0|20.000000|bmove_all:false|fmove_all:false");
    const char* const names[kAnimEditorColumnCount] = {"time",  "xpos",  "ypos",  "head",  "torso",
                                                       "buarm", "fuarm", "blarm", "flarm", "buleg",
                                                       "fuleg", "blleg", "flleg", "bfoot", "ffoot"};
    for (int i = 0; i < kAnimEditorColumnCount; ++i)
    {
        EXPECT_STREQ(g_AnimEditorColumnNames[i], names[i]);
    }
}

// F freezes the preview on the selected keyframe, and the frozen preview follows the selection;
// F again plays on from there.
TEST_F(AnimEditorTest, FrozenPreviewShowsTheSelectedKeyframe)
{
    CAnimEditor* editor = Open("three_keyframes.anm");
    ASSERT_NE(editor, nullptr);
    CCharBody* body = editor->m_preview->GetBody();
    const SAnimation want = ThreeKeyframes();
    Step(editor, plat::kKeyF);
    EXPECT_FALSE(editor->m_fmoveAll);
    EXPECT_FALSE(editor->m_preview->m_playing);
    for (const int keyframe : {0, 1, 2, 0})
    {
        SCOPED_TRACE(keyframe);
        if (keyframe != editor->m_keyframe)
        {
            Step(editor, plat::kKeyRightBracket);
        }
        ASSERT_EQ(editor->m_keyframe, keyframe);
        Step(editor, 0);
        Step(editor, 0);
        // The pose handed to the body, and the limbs standing in it.
        SPose shown;
        body->ComputePose(shown);
        for (size_t i = 0; i < kPoseValueCount; ++i)
        {
            EXPECT_NEAR(body->m_targetPose[i], want.keyframes[static_cast<size_t>(keyframe)].pose[i], 1e-6f) << i;
            EXPECT_NEAR(shown[i], want.keyframes[static_cast<size_t>(keyframe)].pose[i], 1e-3f) << i;
        }
    }
    Step(editor, plat::kKeyF);
    Step(editor, 0);
    EXPECT_TRUE(editor->m_preview->m_playing);
    EXPECT_GT(editor->m_preview->m_baseTime, 0.0f);
    EXPECT_NE(body->m_targetPose, want.keyframes[0].pose);
}

// Escape offers "Save" and "Quit"; Save writes animation 0 in the ".anm" layout under the path the
// save dialog gives, inside the game folder only.
TEST_F(AnimEditorTest, SaveWritesTheEditedAnimation)
{
    CAnimEditor* editor = Open("three_keyframes.anm");
    ASSERT_NE(editor, nullptr);

    // Unedited, the file comes back byte for byte.
    m_popupAnswer = 0;
    m_answers.push_back((m_dir.Path() / "anim/same.anm").wstring());
    Step(editor, plat::kKeyEscape);
    ASSERT_EQ(m_popups.size(), 1u);
    EXPECT_EQ(m_popups[0], (std::vector<std::wstring>{L"Save", L"Quit"}));
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1].kind, plat::FileDialogKind::Save);
    EXPECT_EQ(m_requests[1].filters[0].description, L"ANM files");
    EXPECT_EQ(m_requests[1].filters[0].pattern, L"*.anm");
    EXPECT_EQ(testing_support::ReadFileText("anim/same.anm"),
              testing_support::ReadFileText(testing_support::FixtureDir() / "anim/three_keyframes.anm"));

    // Keyframe 1: xpos + 0.01 and its time + 0.01 three times; then P on keyframe 2.
    Step(editor, plat::kKeyRightBracket);
    Step(editor, plat::kKeyPadPlus);
    Step(editor, 0, 10, 2);
    Step(editor, plat::kKeyPadMinus);
    Step(editor, 0, 10, 2);
    Step(editor, 0, 10, 2);
    Step(editor, 0, 10, 2);
    Step(editor, plat::kKeyRightBracket);
    Step(editor, plat::kKeyP);
    m_answers.push_back((m_dir.Path() / "edited.anm").wstring());
    Step(editor, plat::kKeyEscape);
    EXPECT_EQ(testing_support::ReadFileText("edited.anm"),
              "3 60\n\n"
              "0\n0\n0\n0.1\n0.2\n0.3\n0.4\n0.5\n0.6\n0.7\n0.8\n0.9\n1\n1.1\n1.2\n\n"
              "20.03\n2.01\n-1\n-0.1\n-0.2\n-0.3\n-0.4\n-0.5\n-0.6\n-0.7\n-0.8\n-0.9\n-1\n-1.1\n-1.2\n\n"
              "40\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n\n");

    // A cancelled dialog or a dismissed menu writes nothing; a path outside the game folder is
    // refused with a message; nothing quits.
    const auto before = std::filesystem::last_write_time("edited.anm");
    Step(editor, plat::kKeyEscape);
    m_popupAnswer = plat::kPopupMenuNoChoice;
    Step(editor, plat::kKeyEscape);
    m_popupAnswer = 0;
    const std::filesystem::path outside = m_dir.Path().parent_path() / "anim_editor_outside.anm";
    m_answers.push_back(outside.wstring());
    Step(editor, plat::kKeyEscape);
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(std::filesystem::last_write_time("edited.anm"), before);
    EXPECT_NE(Log().find("AED: An animation file must lie inside the game folder"), std::string::npos);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(editor->m_removePending);

    // A file that cannot be written is logged and shown; the editor goes on.
    std::filesystem::create_directories("locked/dir.anm");
    m_answers.push_back((m_dir.Path() / "locked/dir.anm/x/y.anm").wstring());
    Step(editor, plat::kKeyEscape);
    EXPECT_NE(Log().find("AED: Cannot save the animation as locked/dir.anm/x/y.anm"), std::string::npos);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], L"Failed to save animation file");
    EXPECT_FALSE(editor->m_removePending);

    // Quit: the main menu comes back and the editor goes.
    m_popupAnswer = 1;
    Step(editor, plat::kKeyEscape);
    EXPECT_TRUE(editor->m_removePending);
    EXPECT_EQ(Count("main_menu"), 1u);
}

// What the editor cannot edit sends the user back to the main menu: a cancelled dialog, a file
// outside the game folder, animations without keyframes, and a file that cannot be read, whose box
// says what was found. A truncated file is edited with the keyframes it holds.
TEST_F(AnimEditorTest, FilesItCannotEditLeadBackToTheMenu)
{
    struct Case
    {
        const char* name;
        const char* file;                // null: the dialog is cancelled
        std::optional<std::string> text; // the file's text; none: the fixture of that name
        bool outside;
        const char* logLine;
        size_t messages;
        std::wstring box = L""; // the box's text; empty: not looked at
    };

    const Case cases[] = {
        {"cancelled", nullptr, std::nullopt, false, nullptr, 0},
        {"outside the game folder", "three_keyframes.anm", std::nullopt, true,
         "AED: An animation file must lie inside the game folder", 1},
        {"empty", "empty.anm", std::nullopt, false, "AED: The animation has no keyframes: anim/empty.anm", 1,
         L"The animation has no keyframes: anim/empty.anm"},
        {"not an animation", "text.anm", "GMEF\n<variables>\n", false,
         "AED: The animation has no keyframes: anim/text.anm", 1},
        {"too large", "big.anm", std::string((4u << 20) + 1, '\n'), false,
         "AED: The animation cannot be read: anim/big.anm: it is 4194305 bytes, more than the 4194304 of an "
         "animation\n",
         1, L"The animation cannot be read: anim/big.anm\nIt is 4194305 bytes, more than the 4194304 of an animation."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        m_texts.clear();
        m_manager.Clear();
        CAnimEditor* editor = nullptr;
        if (!c.file)
        {
            editor = static_cast<CAnimEditor*>(m_manager.Create("anim_editor", nullptr));
        }
        else if (c.outside)
        {
            const std::filesystem::path outside = m_dir.Path().parent_path() / "anim_editor_outside_open.anm";
            std::filesystem::copy_file(testing_support::FixtureDir() / "anim" / c.file, outside,
                                       std::filesystem::copy_options::overwrite_existing);
            m_answers.push_back(outside.wstring());
            editor = static_cast<CAnimEditor*>(m_manager.Create("anim_editor", nullptr));
            std::filesystem::remove(outside);
        }
        else if (c.text)
        {
            std::filesystem::create_directories("anim");
            testing_support::WriteFileText(std::filesystem::path("anim") / c.file, *c.text);
            m_answers.push_back((m_dir.Path() / "anim" / c.file).wstring());
            editor = static_cast<CAnimEditor*>(m_manager.Create("anim_editor", nullptr));
        }
        else
        {
            editor = Open(c.file);
        }
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->m_removePending);
        EXPECT_EQ(editor->m_animation, nullptr);
        EXPECT_EQ(Count("main_menu"), 1u);
        if (c.logLine)
        {
            EXPECT_NE(Log().find(c.logLine), std::string::npos);
        }
        EXPECT_EQ(m_messages.size(), c.messages);
        if (!c.box.empty())
        {
            ASSERT_FALSE(m_texts.empty());
            EXPECT_EQ(m_messages.back(), L"Failed to open animation file");
            EXPECT_EQ(m_texts.back(), c.box);
        }
        // Its last step before it goes does nothing.
        Step(editor, plat::kKeyP, 10, 2);
        Step(editor, plat::kKeyRightBracket);
        EXPECT_EQ(editor->StatusLine(), "");
        m_manager.Update();
        EXPECT_EQ(Count("anim_editor"), 0u);
        EXPECT_EQ(Count("main_menu"), 1u);
    }
}

// A file cut off in its second keyframe (stating three) is edited with the one keyframe it holds,
// and saved with that count.
TEST_F(AnimEditorTest, TruncatedFileEditsTheKeyframesItHolds)
{
    CAnimEditor* editor = Open("truncated.anm");
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->m_animation, nullptr);
    EXPECT_FALSE(editor->m_removePending);
    ASSERT_EQ(editor->m_animation->keyframes.size(), 1u);
    for (const int key : {plat::kKeyRightBracket, plat::kKeyLeftBracket, plat::kKeyP})
    {
        Step(editor, key);
        EXPECT_EQ(editor->m_keyframe, 0);
    }
    Step(editor, 0, 100, 2);
    EXPECT_EQ(editor->m_animation->keyframes[0].time, 0.0f);
    m_popupAnswer = 0;
    m_answers.push_back((m_dir.Path() / "anim/fixed.anm").wstring());
    Step(editor, plat::kKeyEscape);
    EXPECT_EQ(testing_support::ReadFileText("anim/fixed.anm"),
              "1 60\n\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n\n");
}
} // namespace
