// The player-action table: its defaults, its synchronisation with config.cfg and its refresh by the
// input service.
#include "core/input/ActionBindings.h"

#include "core/app/Config.h"
#include "platform/KeyCodes.h"
#include "platform/StringUtil.h"
#include "tests/core/input/InputTestSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <string>

namespace
{
struct SExpectedAction
{
    const char* name;
    int32_t key;
    const int32_t* indexGlobal;
};

const SExpectedAction kExpected[] = {
    {"$ACT_MOVE_LF", 30, &g_ActMoveLf},      {"$ACT_MOVE_RT", 32, &g_ActMoveRt},
    {"$ACT_MOVE_UP", 17, &g_ActMoveUp},      {"$ACT_MOVE_DN", 31, &g_ActMoveDn},
    {"$ACT_CROUCH", 45, &g_ActCrouch},       {"$ACT_JUMP", 57, &g_ActJump},
    {"$ACT_SHOOT_DODGE", 42, &g_ActShootDodge}, {"$ACT_INTERACT", 18, &g_ActInteract},
    {"$ACT_ATTACK1", 240, &g_ActAttack1},    {"$ACT_ATTACK2", 241, &g_ActAttack2},
    {"$ACT_HOLSTER", 242, &g_ActHolster},    {"$ACT_WP_NEXT", 246, &g_ActWpNext},
    {"$ACT_WP_PREV", 245, &g_ActWpPrev},     {"$ACT_WP_PREVSEL", 16, &g_ActWpPrevSel},
    {"$ACT_RELOAD", 19, &g_ActReload},       {"$ACT_CHOOSE_WP1", 2, &g_ActChooseWp1},
    {"$ACT_CHOOSE_WP2", 3, &g_ActChooseWp2}, {"$ACT_CHOOSE_WP3", 4, &g_ActChooseWp3},
    {"$ACT_CHOOSE_WP4", 5, &g_ActChooseWp4}, {"$ACT_CHOOSE_WP5", 6, &g_ActChooseWp5},
};

std::wstring ReadControl(const wchar_t* key)
{
    return ConfigReadString(L"Controls", key, L"<missing>");
}

class ActionBindingsTest : public InputTest
{
protected:
    void TearDown() override
    {
        FreeActionBindings();
        InputTest::TearDown();
    }

    /// Builds the table and hands it to the input service, as the input-actions entity does.
    void InitAndAttach()
    {
        InitActionBindings();
        ASSERT_NE(g_ActionBindings, nullptr);
        m_input->SetBindings(g_ActionBindings);
    }

    const SActionBinding& Action(int32_t index) const { return (*g_ActionBindings)[static_cast<size_t>(index)]; }

    testing_support::ScopedTempDir m_dir;
};
} // namespace

TEST_F(ActionBindingsTest, MissingControlsSectionGetsEveryDefaultWritten)
{
    testing_support::WriteFileText("config.cfg", "[Renderer]\nWidth=800\n");
    InitAndAttach();

    ASSERT_EQ(g_ActionBindings->size(), std::size(kExpected));
    EXPECT_EQ(m_input->GetBindingCount(), 20);
    for (size_t i = 0; i < std::size(kExpected); ++i)
    {
        const SExpectedAction& e = kExpected[i];
        EXPECT_EQ(*e.indexGlobal, static_cast<int32_t>(i)) << e.name;
        const SActionBinding& a = (*g_ActionBindings)[i];
        EXPECT_STREQ(a.name, e.name);
        EXPECT_EQ(a.defaultKey, e.key) << e.name;
        EXPECT_EQ(a.key, e.key) << e.name;
        EXPECT_FALSE(a.down);
        EXPECT_FALSE(a.wasDown);
        EXPECT_EQ(ReadControl(NarrowToWide(e.name).c_str()), std::to_wstring(e.key)) << e.name;
    }
    EXPECT_EQ(ConfigReadString(L"Renderer", L"Width", L""), L"800");
}

TEST_F(ActionBindingsTest, StoredValuesBindOrFallBack)
{
    struct Case
    {
        const char* stored;
        int32_t key;         // the jump action's key afterwards
        const wchar_t* file; // the entry afterwards
    };
    const Case cases[] = {
        {"-1", 57, L"57"},   {"30", 30, L"30"},  {"abc", 0, L"abc"},
        {"999", 999, L"999"}, {" 44x", 44, L"44x"}, {"-7", -7, L"-7"},
    };
    for (const Case& c : cases)
    {
        testing_support::WriteFileText("config.cfg", std::string("[Controls]\n$ACT_JUMP=") + c.stored + "\n");
        InitActionBindings();
        EXPECT_EQ(Action(g_ActJump).key, c.key) << c.stored;
        EXPECT_EQ(Action(g_ActJump).defaultKey, 57);
        EXPECT_EQ(ReadControl(L"$ACT_JUMP"), c.file) << c.stored;
        EXPECT_EQ(ReadControl(L"$ACT_MOVE_LF"), L"30");
    }
}

// Each rebuild takes the keys the file holds at that moment: an edit that keeps the file's size, a
// return to an earlier text, and a write-back that failed once and is tried again at the next build.
TEST_F(ActionBindingsTest, RebuildsFollowTheFileAsItIsNow)
{
    auto fullFile = [](const char* jump) {
        std::string text = "[Controls]\n";
        for (const SExpectedAction& e : kExpected)
        {
            text += std::string(e.name) + "=" + (e.indexGlobal == &g_ActJump ? jump : std::to_string(e.key)) + "\n";
        }
        return text;
    };
    const std::string jump30 = fullFile("30");
    const std::string jump31 = fullFile("31");
    const std::string jumpOnly = "[Controls]\n$ACT_JUMP=30\n";
    struct Step
    {
        const std::string* write; // the file's new text, or null to leave it as it is
        bool blockWrites;         // the temporary file's name is taken, so a write-back fails
        int32_t jumpKey;
        bool fileKept; // the build left the file as it was
    };
    const Step steps[] = {
        {&jump30, false, 30, true},  {nullptr, false, 30, true},   {&jump31, false, 31, true},
        {nullptr, false, 31, true},  {&jump30, false, 30, true},   {&jumpOnly, true, 30, true},
        {nullptr, true, 30, true},   {nullptr, false, 30, false},  {nullptr, false, 30, true},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        if (step.write)
        {
            testing_support::WriteFileText("config.cfg", *step.write);
        }
        if (step.blockWrites)
        {
            std::filesystem::create_directories("config.cfg.tmp");
        }
        else
        {
            std::filesystem::remove("config.cfg.tmp");
        }
        const std::string before = testing_support::ReadFileText("config.cfg");
        InitActionBindings();
        EXPECT_EQ(Action(g_ActJump).key, step.jumpKey) << "step " << index;
        EXPECT_EQ(Action(g_ActMoveLf).key, 30) << "step " << index;
        EXPECT_EQ(Action(g_ActReload).key, 19) << "step " << index;
        EXPECT_EQ(testing_support::ReadFileText("config.cfg") == before, step.fileKept) << "step " << index;
        ++index;
    }
    // The failed write-back was made once the folder was gone: every action is in the file.
    EXPECT_EQ(ReadControl(L"$ACT_MOVE_LF"), L"30");
    EXPECT_EQ(ReadControl(L"$ACT_JUMP"), L"30");
}

TEST_F(ActionBindingsTest, ActionFollowsItsKeyThroughPressHoldRelease)
{
    testing_support::WriteFileText("config.cfg", "[Controls]\n$ACT_JUMP=30\n$ACT_RELOAD=999\n$ACT_INTERACT=abc\n");
    InitAndAttach();

    struct Expect
    {
        int keyDown; // -1 no change
        bool down;
        bool pressed;
        bool released;
    };
    const Expect steps[] = {
        {1, true, true, false},
        {-1, true, false, false},
        {-1, true, false, false},
        {0, false, false, true},
        {-1, false, false, false},
    };
    int index = 0;
    for (const Expect& s : steps)
    {
        if (s.keyDown >= 0)
        {
            Key(SDL_SCANCODE_A, s.keyDown == 1);
        }
        Key(SDL_SCANCODE_R, true); // the reload key's default: rebound away, so never the action
        Key(SDL_SCANCODE_E, true);
        Step();
        // Jump was rebound onto move-left's key: both fire together.
        for (int32_t action : {g_ActJump, g_ActMoveLf})
        {
            EXPECT_EQ(IsActionDown(Action(action)), s.down) << "step " << index;
            EXPECT_EQ(IsActionPressed(Action(action)), s.pressed) << "step " << index;
            EXPECT_EQ(IsActionReleased(Action(action)), s.released) << "step " << index;
        }
        EXPECT_FALSE(Action(g_ActReload).down);
        EXPECT_FALSE(Action(g_ActInteract).down);
        ++index;
    }
}

TEST_F(ActionBindingsTest, MouseAndWheelActions)
{
    testing_support::WriteFileText("config.cfg", "");
    InitAndAttach();
    Button(SDL_BUTTON_LEFT, true);
    Wheel(1);
    Step();
    EXPECT_TRUE(IsActionPressed(Action(g_ActAttack1)));
    EXPECT_TRUE(IsActionPressed(Action(g_ActWpNext)));
    EXPECT_FALSE(Action(g_ActWpPrev).down);
    Step();
    EXPECT_TRUE(Action(g_ActAttack1).down);
    EXPECT_TRUE(IsActionReleased(Action(g_ActWpNext)));
}

TEST_F(ActionBindingsTest, RebindingTakesEffectAtTheNextUpdate)
{
    testing_support::WriteFileText("config.cfg", "");
    InitAndAttach();
    Key(SDL_SCANCODE_SPACE, true);
    Step();
    ASSERT_TRUE(Action(g_ActJump).down);

    (*g_ActionBindings)[static_cast<size_t>(g_ActJump)].key = plat::kKeyZ;
    Step();
    EXPECT_FALSE(Action(g_ActJump).down);
    EXPECT_TRUE(Action(g_ActJump).wasDown); // the old key's state, for this one update
}

TEST_F(ActionBindingsTest, FreeingDetachesTheTableFromTheInputService)
{
    testing_support::WriteFileText("config.cfg", "");
    g_Input = m_input.get();
    InitAndAttach();
    FreeActionBindings();
    EXPECT_EQ(g_ActionBindings, nullptr);
    EXPECT_EQ(m_input->GetBindings(), nullptr);
    EXPECT_EQ(m_input->GetBindingCount(), 0);
    Key(SDL_SCANCODE_SPACE, true);
    Step(); // must not touch the freed records (the sanitizer build would stop here)
    FreeActionBindings();
    g_Input = nullptr;
}
