// Leaving the map editor in the real program, by every way out: with unsaved work each asks the save
// question first, Cancel keeps the work and Yes saves it; after a save nothing asks.
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/tools/editor/EditorRun.h"
#include "tools/editor/GameEditor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using editor_run::Editor;
using editor_run::EditorRunTest;

namespace
{
constexpr const char* kEmptyMap = "GMEF\n<variables>\n<blocks> 0\n<entities> 0\n";

// The number of blocks a saved map source holds, -1 when it cannot be read.
int SavedBlockCount(const std::string& path)
{
    if (!std::filesystem::exists(path))
    {
        return -1;
    }
    const std::string text = testing_support::ReadFileText(path);
    const size_t at = text.find("<blocks> ");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 9));
}

// The backups in maps/ whose names start with the map's name: each name up to its time stamp
// ("-%y-%m-%d-%H-%M-%S.gmf.bku"), which must follow.
std::vector<std::string> BackupsOf(const std::string& map)
{
    const std::regex stamp(R"(-\d\d-\d\d-\d\d-\d\d-\d\d-\d\d\.gmf\.bku$)");
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator("maps"))
    {
        const std::string file = entry.path().filename().string();
        std::smatch found;
        if (file.starts_with(map) && file.ends_with(".bku"))
        {
            backups.push_back(std::regex_search(file, found, stamp)
                                  ? file.substr(0, static_cast<size_t>(found.position(0)) + 1)
                                  : file);
        }
    }
    return backups;
}

enum class EWayOut
{
    Exit,
    Open,
    CloseBox,
    QuitEvent,
};

struct SWayOut
{
    const char* name;
    EWayOut way;
};

const SWayOut kWaysOut[] = {
    {"exit", EWayOut::Exit},
    {"open", EWayOut::Open},
    {"close_box", EWayOut::CloseBox},
    {"quit_event", EWayOut::QuitEvent},
};

bool EndsTheProgram(EWayOut way)
{
    return way == EWayOut::CloseBox || way == EWayOut::QuitEvent;
}

class EditorLeaveTest : public EditorRunTest
{
protected:
    void SetUp() override
    {
        EditorRunTest::SetUp();
        testing_support::WriteFileText("maps/other.gmf", kEmptyMap);
    }

    /// A fresh run of the program; the game folder stays.
    void NewRun()
    {
        m_run = menu_test::CMenuRun();
        m_script = editor_run::SDialogScript();
    }

    /// The work: a block drawn in BlockAdd (the first asks for its material).
    void DrawBlock()
    {
        m_run.Then([this] { m_script.files.push_back(L"textures/level/brick.mat"); });
        ChooseMode(kModeBlockAdd);
        MoveToWorld(100.0f, 100.0f).Press(SDL_BUTTON_LEFT);
        MoveToWorld(200.0f, 200.0f).Release(SDL_BUTTON_LEFT);
        m_run.Then([] { ASSERT_EQ(Editor()->m_blocks.size(), 1u); });
    }

    /// Leaves by the way; "Open LEV File" opens maps/other.gmf once the question lets it go on.
    void Leave(EWayOut way, bool opens)
    {
        switch (way)
        {
        case EWayOut::Exit:
            ChooseOption(L"Exit to Main Menu");
            break;
        case EWayOut::Open:
            if (opens)
            {
                m_run.Then([this] { m_script.files.push_back(L"maps/other.gmf"); });
            }
            ChooseOption(L"Open LEV File");
            break;
        case EWayOut::CloseBox:
            m_run.CloseWindow(false).Wait(2);
            break;
        case EWayOut::QuitEvent:
            m_run.CloseWindow(true).Wait(2);
            break;
        }
    }

    /// After a way out that went through: the editor is gone (or shows the other map).
    void ExpectLeft(EWayOut way, const std::string& name)
    {
        m_run.Then(
            [way, name]
            {
                if (way == EWayOut::Open)
                {
                    ASSERT_NE(Editor(), nullptr) << name;
                    EXPECT_TRUE(Editor()->m_currentPath.ends_with(L"maps/other.gmf")) << name;
                    EXPECT_TRUE(Editor()->m_blocks.empty()) << name;
                }
                else
                {
                    EXPECT_EQ(Editor(), nullptr) << name;
                    EXPECT_NE(menu_test::Menu(), nullptr) << name;
                }
            });
    }
};

TEST_F(EditorLeaveTest, EveryWayOutAsksBeforeUnsavedWorkIsLostAndCancelKeepsIt)
{
    for (const SWayOut& out : kWaysOut)
    {
        const std::string name = out.name;
        const std::string saved = "maps/kept_" + name + ".gmf";
        bool ranOn = false;
        NewRun();
        OpenEditor();
        DrawBlock();
        // Cancel: the editor stays with its work.
        m_run.Then([this] { m_script.boxAnswers.push_back(plat::MessageAnswer::Cancel); });
        Leave(out.way, false);
        m_run.Then(
            [this, name]
            {
                ASSERT_NE(Editor(), nullptr) << name << ": Cancel keeps the editor";
                EXPECT_EQ(Editor()->m_blocks.size(), 1u) << name;
                ASSERT_EQ(m_script.boxesShown.size(), 1u) << name << ": the question was asked";
                EXPECT_EQ(m_script.boxesShown[0].caption, L"Save level") << name;
                EXPECT_EQ(m_script.boxesShown[0].text, L"Do you want to save the data now?") << name;
                EXPECT_EQ(m_script.boxesShown[0].buttons, plat::MessageButtons::YesNoCancel) << name;
                // The question came before any file dialog of the way out.
                EXPECT_EQ(m_script.fileDialogsShown.size(), 1u) << name;
            });
        // Yes: the work is saved under the name chosen, then the way out goes on.
        m_run.Then(
            [this, saved]
            {
                m_script.boxAnswers.push_back(plat::MessageAnswer::Yes);
                m_script.files.push_back(NarrowToWide(saved));
            });
        Leave(out.way, true);
        if (!EndsTheProgram(out.way))
        {
            ExpectLeft(out.way, name);
        }
        m_run.Wait(5).Then([&ranOn] { ranOn = true; });
        m_run.Run();
        EXPECT_EQ(ranOn, !EndsTheProgram(out.way)) << name << ": closing the window after Yes ends the program";
        EXPECT_EQ(SavedBlockCount(saved), 1) << name << ": Yes saved the block";
        EXPECT_EQ(m_script.boxesShown.size(), 2u) << name;
        // Its backup is named as "Save LEV File" names one: the map's name without ".gmf", the time.
        EXPECT_EQ(BackupsOf("kept_" + name), std::vector<std::string>{"kept_" + name + "-"}) << name;
    }
}

TEST_F(EditorLeaveTest, AfterASaveOrRightAfterOpeningNoWayOutAsks)
{
    for (const SWayOut& out : kWaysOut)
    {
        const std::string name = out.name;
        bool ranOn = false;
        NewRun();
        OpenEditor();
        DrawBlock();
        m_run.Then([this, name] { m_script.files.push_back(NarrowToWide("maps/saved_" + name + ".gmf")); });
        CtrlKey(SDL_SCANCODE_S).Then([name] { EXPECT_EQ(SavedBlockCount("maps/saved_" + name + ".gmf"), 1) << name; });
        if (out.way == EWayOut::Open)
        {
            // Opened and not changed: leaving again asks nothing either.
            Leave(out.way, true);
            ExpectLeft(out.way, name);
        }
        Leave(out.way, true);
        if (!EndsTheProgram(out.way))
        {
            ExpectLeft(out.way, name);
        }
        m_run.Wait(5).Then([&ranOn] { ranOn = true; });
        m_run.Run();
        EXPECT_TRUE(m_script.boxesShown.empty()) << name << ": " << m_script.boxesShown.size() << " boxes";
        EXPECT_EQ(ranOn, !EndsTheProgram(out.way)) << name;
    }
}
} // namespace
