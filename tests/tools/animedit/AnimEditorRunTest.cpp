// The real program run headless from the main menu's "Animation editor" button, with scripted
// keyboard and mouse input and dialog answers: an edit by keys and a right-button drag, the frame it
// draws, saving, and the ways back to the main menu.
#include "characters/anim/Animation.h"
#include "core/app/GameApp.h"
#include "core/app/Window.h"
#include "core/entity/EntityManager.h"
#include "level/frontend/MainMenu.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "tests/level/frontend/DialogHands.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"
#include "tools/animedit/AnimEditor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

using menu_test::CMenuRun;
using menu_test::Menu;

namespace
{
// Returns whatever entity the manager finds under the type name "anim_editor", cast to
// CAnimEditor, or null when no entity manager is set. Checks call it again each time they run,
// because the editor is created and destroyed while the script runs.
CAnimEditor* Editor()
{
    return g_EntityManager ? static_cast<CAnimEditor*>(g_EntityManager->FindByType("anim_editor")) : nullptr;
}

// Walks the manager's find cursor over every entity of the given type and counts them. The loop
// tests g_EntityManager on each pass, so with no manager the count is 0. Tests use it to prove
// exactly one main menu and no editor.
size_t Count(const char* type)
{
    size_t n = 0;
    SEntityFindCursor cursor;
    while (g_EntityManager && g_EntityManager->FindNextByType(type, &cursor))
    {
        ++n;
    }
    return n;
}

// The right mouse button as the window's events bring it.
void PushRightButton(bool down)
{
    // Zero-initialised, so the fields not set below, such as position and click count, go out as
    // zero.
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // The window id is the game window's own, so the event reads as coming from the window the
    // program runs in.
    e.button.windowID = g_GameApp->GetWindow()->GetNativeWindow().GetId();
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // ASSERT in a void helper only leaves this helper on failure; the step that called it still
    // runs on.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Each test copies the player data into the game folder, and the three-keyframe fixture as
// anim/three.anm. It replaces the file dialog, the popup menu and the message box with handlers
// that record every request and answer from queues the test fills.
class AnimEditorRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copies use relative paths while the dialog answers are built from m_dir.Path(). Both
        // name the same files only while the working folder is m_dir's.
        menu_test::PrepareGameFolder();
        std::filesystem::copy(testing_support::DataDir() / "player", "player",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories("anim");
        std::filesystem::copy_file(testing_support::FixtureDir() / "anim/three_keyframes.anm", "anim/three.anm");
        // Each request's kind is recorded, and the answer is the front of m_answers. An empty
        // queue returns nullopt, which the editor takes as a cancelled dialog. The cancel test
        // relies on this by opening the editor with no answer queued.
        plat::SetFileDialogHandler(
            [this](const plat::FileDialogRequest& request) -> std::optional<std::wstring>
            {
                m_dialogs.push_back(request.kind);
                if (m_answers.empty())
                {
                    return std::nullopt;
                }
                const std::wstring answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            });
        // Every Escape menu must offer exactly Save and Quit. Answers are item indices, 0 for Save
        // and 1 for Quit, and an empty queue gives kPopupMenuNoChoice.
        plat::SetPopupMenuHandler(
            [this](const plat::PopupMenuRequest& request)
            {
                EXPECT_EQ(request.items, (std::vector<std::wstring>{L"Save", L"Quit"}));
                const int answer = m_popupAnswers.empty() ? plat::kPopupMenuNoChoice : m_popupAnswers.front();
                if (!m_popupAnswers.empty())
                {
                    m_popupAnswers.pop_front();
                }
                return answer;
            });
        // The caption goes to m_messages for quick checks, and the whole request goes to m_boxes,
        // so tests can compare text and buttons.
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_messages.push_back(request.caption);
                m_boxes.push_back(request);
                if (m_boxAnswers.empty())
                {
                    return plat::MessageAnswer::Ok;
                }
                const plat::MessageAnswer answer = m_boxAnswers.front();
                m_boxAnswers.pop_front();
                return answer;
            });
    }

    // The handlers capture this, so they must be cleared before the fixture is destroyed;
    // otherwise a later call would reach a dead object.
    void TearDown() override
    {
        plat::SetFileDialogHandler({});
        plat::SetPopupMenuHandler({});
        plat::SetMessageBoxHook({});
    }

    /// From the main page to the tool button.
    void OpenEditor()
    {
        // The editor asks for its file as soon as it is created, so the answer must be in
        // m_answers before this click's step runs.
        m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
            .ClickOn([] { return CMainMenuTestAccess(Menu()).AnimEditorButton(); });
    }

    /// One main menu, on its main page, and no editor.
    void ExpectBackInTheMenu()
    {
        // Two frames pass first, so the menu's return has taken effect. Menu() is asserted
        // non-null before it is dereferenced.
        m_run.Wait(2).Then(
            []
            {
                EXPECT_EQ(Count("main_menu"), 1u);
                EXPECT_EQ(Count("anim_editor"), 0u);
                ASSERT_NE(Menu(), nullptr);
                EXPECT_FALSE(Menu()->m_removePending);
                EXPECT_TRUE(CMainMenuTestAccess(Menu()).MainPage()->m_visible);
            });
    }

    testing_support::ScopedTempDir m_dir;
    // The script of steps; nothing in it runs until Run().
    CMenuRun m_run;
    std::deque<std::wstring> m_answers;
    std::deque<int> m_popupAnswers;
    std::vector<plat::FileDialogKind> m_dialogs;
    std::vector<std::wstring> m_messages;
    std::vector<plat::MessageBoxRequest> m_boxes;
    std::deque<plat::MessageAnswer> m_boxAnswers; ///< then Ok
};

TEST_F(AnimEditorRunTest, EditsSavesAndQuitsFromTheMainMenu)
{
    // These are consumed in order: the open dialog gets three.anm, then the save dialog gets
    // saved.anm.
    m_answers = {(m_dir.Path() / "anim/three.anm").wstring(), (m_dir.Path() / "anim/saved.anm").wstring()};
    // The first Escape picks Save and the second picks Quit.
    m_popupAnswers = {0, 1};
    OpenEditor();
    m_run.Wait(2)
        .Then(
            [this]
            {
                ASSERT_NE(Editor(), nullptr);
                EXPECT_EQ(Count("main_menu"), 0u);
                // Only the open dialog has been shown so far.
                EXPECT_EQ(m_dialogs, std::vector<plat::FileDialogKind>{plat::FileDialogKind::Open});
                ASSERT_NE(Editor()->m_animation, nullptr);
                EXPECT_EQ(Editor()->m_animation->keyframes.size(), 3u);
            })
        // Keyframe 1, its xpos, dragged 10 px to the right with the right button held.
        .Key(SDL_SCANCODE_RIGHTBRACKET)
        .Key(SDL_SCANCODE_KP_PLUS)
        .Then([] { PushRightButton(true); })
        .Wait(2)
        .MoveTo(110.0f, 290.0f)
        .Then([] { PushRightButton(false); })
        .Wait(2)
        .MoveTo(130.0f, 290.0f)
        .Then(
            []
            {
                CAnimEditor* editor = Editor();
                ASSERT_NE(editor, nullptr);
                EXPECT_EQ(editor->m_keyframe, 1);
                EXPECT_EQ(editor->m_column, 1);
                // The expected 2.01 is the fixture's xpos of 2 plus 0.01, which matches a 10 px
                // drag. The later move to 130 comes after the button is released and must add
                // nothing.
                EXPECT_NEAR(editor->m_animation->keyframes[1].pose[kPoseXPos], 2.01f, 1e-6f);
                // The fields are keyframe, column, the selected value, then the two toggles.
                EXPECT_EQ(editor->StatusLine(), "1|1|2.010000|bmove_all:false|fmove_all:true");
            })
        .Screenshot()
        .Wait(1)
        .Then(
            []
            {
                // The editor's frame, with nothing of the menu left.
                EXPECT_EQ(CMenuRun::Pixel(10, 10) & 0xFFFFFFu, 0x888888u);
                EXPECT_EQ(CMenuRun::Pixel(630, 470) & 0xFFFFFFu, 0x888888u);
                EXPECT_EQ(CMenuRun::Pixel(242, 120) & 0xFFFFFFu, 0xFFFF00u);
                // Either of two adjacent rows is accepted, so a one-pixel shift in where the line
                // lands still passes.
                EXPECT_TRUE((CMenuRun::Pixel(100, 399) & 0xFFFFFFu) == 0xFF0000u ||
                            (CMenuRun::Pixel(100, 400) & 0xFFFFFFu) == 0xFF0000u);
            })
        // Escape, "Save", a name: the edited animation is written.
        .Key(SDL_SCANCODE_ESCAPE)
        .Then(
            [this]
            {
                ASSERT_NE(Editor(), nullptr);
                // Saving keeps the editor; only Quit removes it.
                EXPECT_FALSE(Editor()->m_removePending);
                // Two dialogs have been shown, the open and then the save.
                EXPECT_EQ(m_dialogs.size(), 2u);
                SAnimation saved;
                ASSERT_TRUE(ParseAnimation(testing_support::ReadFileText("anim/saved.anm"), saved).Ok());
                ASSERT_EQ(saved.keyframes.size(), 3u);
                EXPECT_NEAR(saved.keyframes[1].pose[kPoseXPos], 2.01f, 1e-6f);
                // The drag changed only xpos, so keyframe 1 keeps its time of 20.
                EXPECT_EQ(saved.keyframes[1].time, 20.0f);
            })
        // Escape, "Quit".
        .Key(SDL_SCANCODE_ESCAPE);
    // The second Escape answers Quit.
    ExpectBackInTheMenu();
    // Runs the whole queued script. The checks after it prove every scripted answer was used and
    // no message box appeared.
    m_run.Run();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_TRUE(m_popupAnswers.empty());
    EXPECT_TRUE(m_messages.empty());
}

// The ways out before editing: a cancelled dialog, and a file without keyframes (with a message);
// each leaves one main menu and no editor, and the menu's button works again.
TEST_F(AnimEditorRunTest, CancelledOrEmptyFileReturnsToTheMainMenu)
{
    // An empty file has no keyframes, so opening it must fail with a message.
    testing_support::WriteFileText("anim/empty.anm", "");
    // No answer is queued yet, so this first visit meets a cancelled dialog.
    OpenEditor();
    ExpectBackInTheMenu();
    // The answer is queued inside a step, so it is set only after the first round trip. That keeps
    // the first open dialog from consuming it.
    m_run.Then([this] { m_answers = {(m_dir.Path() / "anim/empty.anm").wstring()}; });
    OpenEditor();
    ExpectBackInTheMenu();
    m_run.Then(
        [this]
        {
            EXPECT_EQ(m_dialogs.size(), 2u);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0], L"Failed to open animation file");
            // The box gives only the caption; the reason is checked in the log.
            EXPECT_NE(testing_support::ReadFileText("last_run.log").find("AED: The animation has no keyframes"),
                      std::string::npos);
        });
    m_run.Run();
}

// The open dialog as an animator uses it, clicked and typed into at a person's pace: an animation
// typed with its full path outside the game folder is refused with a box that says why and the menu
// comes back; one picked in the game's anim/ is edited.
TEST_F(AnimEditorRunTest, AnAnimationOutsideTheGameFolderIsRefusedWithTheReason)
{
    namespace fs = std::filesystem;
    // With no handler set, the dialog is answered by the CDialogHands input typed and clicked
    // below rather than from a queue.
    plat::SetFileDialogHandler({});
    // Beside the game folder, named after it: other test processes use the same temporary folder.
    const fs::path outside = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_outside.anm");
    fs::copy_file("anim/three.anm", outside, fs::copy_options::overwrite_existing);
    menu_test::CDialogHands hands(m_run);
    // The actions are queued in the order the two dialogs appear: first the typed outside path,
    // then the pick inside anim/.
    hands.Type(outside.string()).Click(L"Open");
    hands.Click(L"anim/").Click(L"three.anm").Click(L"Open");
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).OptionsButton(); });
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).AnimEditorButton(); });
    ExpectBackInTheMenu();
    m_run.Then(
        [this, outside]
        {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].caption, L"Animation editor");
            // The box's text ends with the refused path.
            EXPECT_EQ(m_boxes[0].text, L"An animation file must lie inside the game folder, as the game reads "
                                       L"animations only from there:\n" +
                                           outside.wstring());
        });
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).OptionsButton(); });
    menu_test::ClickAtPace(m_run, [] { return CMainMenuTestAccess(Menu()).AnimEditorButton(); })
        .Then(
            [this, &hands]
            {
                // Every queued hand action was used, and the second visit raised no further box.
                EXPECT_TRUE(hands.Finished());
                ASSERT_NE(Editor(), nullptr);
                EXPECT_EQ(m_boxes.size(), 1u);
            });
    m_run.Run();
    // The copy lies beside m_dir rather than inside it, so it is removed by hand.
    fs::remove(outside);
}

// Leaving with an edit (P, or a dragged value) by "Quit", the window's close box or SDL's quit event:
// each asks "Save animation" first; Cancel keeps the editor and its edit, Yes saves it and then
// leaves. After a save nothing asks.
TEST_F(AnimEditorRunTest, LeavingWithAnEditAsksFirstByEveryWayOut)
{
    enum class EEdit
    {
        ResetPose,
        Drag,
    };
    enum class EWayOut
    {
        Quit,
        CloseBox,
        QuitEvent,
    };

    struct SCase
    {
        const char* name;
        EEdit edit;
        EWayOut way;
        bool savedFirst;
    };

    // In the four cases without a save, both Cancel and Yes are answered, giving two questions. In
    // the two saved first, no question may appear.
    const SCase cases[] = {
        {"P, Quit", EEdit::ResetPose, EWayOut::Quit, false},
        {"drag, Quit", EEdit::Drag, EWayOut::Quit, false},
        {"P, close box", EEdit::ResetPose, EWayOut::CloseBox, false},
        {"drag, quit event", EEdit::Drag, EWayOut::QuitEvent, false},
        {"P, saved, Quit", EEdit::ResetPose, EWayOut::Quit, true},
        {"drag, saved, close box", EEdit::Drag, EWayOut::CloseBox, true},
    };
    // Parsed once, so each case can prove keyframe 1 differs from the file.
    SAnimation original;
    ASSERT_TRUE(ParseAnimation(testing_support::ReadFileText("anim/three.anm"), original).Ok());
    for (const SCase& c : cases)
    {
        const std::string name = c.name;
        const std::wstring saved = (m_dir.Path() / "anim/saved.anm").wstring();
        // Removed so each case's checks on saved.anm start without an earlier case's file.
        std::filesystem::remove("anim/saved.anm");
        // A fresh run drops the previous case's script.
        m_run = CMenuRun();
        m_answers = {(m_dir.Path() / "anim/three.anm").wstring()};
        m_popupAnswers.clear();
        m_boxes.clear();
        m_boxAnswers.clear();
        // Set only by the last step. Closing the window ends the program before that step, so it
        // stays false for those ways out.
        bool ranOn = false;
        // Quit queues popup answer 1 within a step, then presses Escape. The other two close the
        // window, and the flag picks SDL's quit event over the close box.
        auto leave = [&]
        {
            if (c.way == EWayOut::Quit)
            {
                m_run.Then([this] { m_popupAnswers.push_back(1); }).Key(SDL_SCANCODE_ESCAPE);
            }
            else
            {
                m_run.CloseWindow(c.way == EWayOut::QuitEvent).Wait(2);
            }
        };
        OpenEditor();
        // Keyframe 1 is selected because all checks compare keyframes[1]. The column stays 0, so
        // the drag moves keyframe 1's time.
        m_run.Wait(2).Key(SDL_SCANCODE_RIGHTBRACKET);
        if (c.edit == EEdit::ResetPose)
        {
            m_run.Key(SDL_SCANCODE_P);
        }
        else
        {
            m_run.Then([] { PushRightButton(true); })
                .Wait(2)
                .MoveTo(110.0f, 290.0f)
                .Then([] { PushRightButton(false); });
        }
        m_run.Wait(2).Then(
            [&original, name]
            {
                ASSERT_NE(Editor(), nullptr) << name;
                EXPECT_NE(Editor()->m_animation->keyframes[1], original.keyframes[1]) << name << ": edited";
                EXPECT_TRUE(Editor()->IsModified()) << name;
            });
        if (c.savedFirst)
        {
            // The save path and the Save choice are queued in a step, so the Escape below uses
            // them.
            m_run
                .Then(
                    [this, saved]
                    {
                        m_answers.push_back(saved);
                        m_popupAnswers.push_back(0);
                    })
                .Key(SDL_SCANCODE_ESCAPE)
                .Then([name] { EXPECT_TRUE(std::filesystem::exists("anim/saved.anm")) << name; });
            // After the save, the edit no longer counts as unsaved, so this way out goes ahead
            // without a question.
            leave();
        }
        else
        {
            // Cancel: the editor stays with its edit.
            m_run.Then([this] { m_boxAnswers.push_back(plat::MessageAnswer::Cancel); });
            // The first attempt is answered Cancel.
            leave();
            m_run.Then(
                [this, &original, name]
                {
                    ASSERT_NE(Editor(), nullptr) << name << ": Cancel keeps the editor";
                    EXPECT_FALSE(Editor()->m_removePending) << name;
                    EXPECT_NE(Editor()->m_animation->keyframes[1], original.keyframes[1]) << name;
                    ASSERT_EQ(m_boxes.size(), 1u) << name << ": the question was asked";
                    EXPECT_EQ(m_boxes[0].caption, L"Save animation") << name;
                    EXPECT_EQ(m_boxes[0].text, L"Do you want to save the animation now?") << name;
                    EXPECT_EQ(m_boxes[0].buttons, plat::MessageButtons::YesNoCancel) << name;
                    EXPECT_FALSE(std::filesystem::exists("anim/saved.anm")) << name;
                });
            // Yes: the save dialog, the file, then the way out goes on.
            m_run.Then(
                [this, saved]
                {
                    // The second attempt is answered Yes. The save dialog then gets saved.anm, and
                    // the way out continues.
                    m_boxAnswers.push_back(plat::MessageAnswer::Yes);
                    m_answers.push_back(saved);
                });
            leave();
        }
        // Only Quit returns to the menu; the other ways end the program.
        if (c.way == EWayOut::Quit)
        {
            ExpectBackInTheMenu();
        }
        m_run.Wait(5).Then([&ranOn] { ranOn = true; });
        m_run.Run();
        EXPECT_EQ(ranOn, c.way == EWayOut::Quit) << name << ": closing the window ends the program";
        // Cancel and Yes each came from one question, so there are two boxes; saving first means
        // none.
        EXPECT_EQ(m_boxes.size(), c.savedFirst ? 0u : 2u) << name;
        SAnimation written;
        // Whether it was written by Save or by Yes, the file must hold the edit in every case.
        ASSERT_TRUE(ParseAnimation(testing_support::ReadFileText("anim/saved.anm"), written).Ok()) << name;
        ASSERT_EQ(written.keyframes.size(), 3u) << name;
        EXPECT_NE(written.keyframes[1], original.keyframes[1]) << name << ": the edit was saved";
        EXPECT_TRUE(m_answers.empty()) << name;
        EXPECT_TRUE(m_popupAnswers.empty()) << name;
    }
}
} // namespace
