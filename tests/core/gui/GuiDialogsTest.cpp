// The in-engine dialogs driven through their real widgets by scripted frames of cursor positions and
// window messages, and answered through the platform's dialog calls.
#include "core/gui/GuiDialogs.h"

#include "core/app/Log.h"
#include "core/gui/Gui.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/core/gui/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

namespace
{
class GuiDialogsTest : public ::testing::Test
{
protected:
    GuiDialogsTest() : m_input(0), m_script(m_input), m_gui(nullptr, &m_input, &m_script)
    {
        m_gui.InstallDialogs({});
    }

    CInput m_input;
    CScriptedFrames m_script;
    CGui m_gui;
};
} // namespace

TEST_F(GuiDialogsTest, PopupMenuAnswersTheClickedItemOrNoChoice)
{
    // The menu opens at the cursor; item i spans y = 102 + 20 i to 122 + 20 i.
    m_input.SetVirtualCursor({100, 100});
    m_script.Click(110, 130);
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Save", L"Quit"}), 1);
    EXPECT_TRUE(m_script.Finished());

    m_input.SetVirtualCursor({100, 100});
    m_script.At(110, 110, {Char(27)});
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Save", L"Quit"}), plat::kPopupMenuNoChoice);

    m_input.SetVirtualCursor({100, 100});
    m_script.At(400, 400, {Down()});
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Save", L"Quit"}), plat::kPopupMenuNoChoice);

    // Closing the window ends the menu without a choice.
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Save"}), plat::kPopupMenuNoChoice);

    // Near the screen's corner the menu moves back onto the screen.
    m_input.SetVirtualCursor({630, 470});
    m_script.Click(600, 465); // the menu now spans (544, 436) to (640, 480)
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"One", L"Two"}), 1);
}

TEST_F(GuiDialogsTest, AMenuTallerThanTheScreenShowsEveryItemInColumns)
{
    // 24 rows of 20 pixels do not fit 480: two columns of 12, each as wide as the longest item needs
    // (16 characters: 148 pixels). Opened at (300, 300) the menu moves up to y = 236.
    std::vector<std::wstring> items;
    for (int i = 0; i < 23; ++i)
    {
        items.push_back(L"type_" + std::to_wstring(i));
    }
    items[5] = L"trigger_scr_once";
    items.push_back(L"[cancel]");
    struct Case
    {
        float x, y;
        int expected;
    };
    const Case cases[] = {
        {378, 248, 0}, {378, 468, 11}, {530, 248, 12}, {530, 468, 23}, {378, 230, plat::kPopupMenuNoChoice},
    };
    for (const Case& c : cases)
    {
        m_input.SetVirtualCursor({300, 300});
        if (c.expected >= 0)
        {
            m_script.Click(c.x, c.y);
        }
        else
        {
            m_script.At(c.x, c.y, {Down()});
        }
        EXPECT_EQ(plat::ShowPopupMenuEx(nullptr, items), c.expected) << c.x << ", " << c.y;
        EXPECT_TRUE(m_script.Finished());
    }
}

TEST_F(GuiDialogsTest, TestHandlerTakesPrecedenceOverTheEngineDialogs)
{
    plat::SetPopupMenuHandler([](const plat::PopupMenuRequest&) { return 0; });
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"A", L"B"}), 0);
    plat::SetPopupMenuHandler({});
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"A", L"B"}), plat::kPopupMenuNoChoice); // the engine's, closed
}

TEST_F(GuiDialogsTest, OpenDialogBrowsesIntoAFolderAndPicksAFile)
{
    testing_support::ScopedTempDir dir;
    // The game folder and a folder beside it.
    std::filesystem::create_directories("game/maps");
    std::filesystem::create_directories("away");
    testing_support::WriteFileText("away/b.gcm", "x");
    std::filesystem::current_path("game");
    const auto home = std::filesystem::current_path();
    testing_support::WriteFileText("maps/a.gcm", "x");
    testing_support::WriteFileText("maps/b.txt", "x");
    testing_support::WriteFileText("top.gcm", "x");

    // Rows start at y = 102, 18 pixels each: "..", "maps/", "top.gcm"; inside maps/: "..", "a.gcm".
    m_script.Click(200, 129);
    m_script.Click(200, 129);
    m_script.Click(398, 366); // Open
    EXPECT_EQ(plat::OpenFileDialog({{L"Map File", L"*.gcm"}}), (home / "maps/a.gcm").wstring());
    EXPECT_TRUE(m_script.Finished());
    EXPECT_EQ(std::filesystem::current_path(), home);

    // A second click on the chosen file confirms it; ".." goes back up.
    m_script.Click(200, 129);
    m_script.Click(200, 111);
    m_script.Click(200, 147);
    m_script.Click(200, 147);
    EXPECT_EQ(plat::OpenFileDialog({{L"Map File", L"*.gcm"}}), (home / "top.gcm").wstring());

    // ".." also steps up out of the game folder, whose parent lists "..", "away/", "game/".
    m_script.Click(200, 111);
    m_script.Click(200, 129);
    m_script.Click(200, 129);
    m_script.Click(200, 129);
    EXPECT_EQ(plat::OpenFileDialog({{L"Map File", L"*.gcm"}}), (home.parent_path() / "away/b.gcm").wstring());
    EXPECT_TRUE(m_script.Finished());
    EXPECT_EQ(std::filesystem::current_path(), home);
}

TEST_F(GuiDialogsTest, FileDialogsTakeTypedNamesInTheFolderShownAndFullPathsAnywhere)
{
    testing_support::ScopedTempDir dir;
    std::filesystem::create_directories("game");
    testing_support::WriteFileText("outside.gmf", "x");
    std::filesystem::current_path("game");
    const auto home = std::filesystem::current_path();
    const auto above = home.parent_path();
    testing_support::WriteFileText("old.gmf", "x");

    struct Case
    {
        bool save;
        std::vector<std::wstring> typed; ///< each ended by Enter
        std::filesystem::path answer;    ///< empty: refused, the dialog stays open until Escape
    };

    const Case cases[] = {
        {true, {L"new.gmf"}, home / "new.gmf"},
        {true, {L"../x.gmf"}, above / "x.gmf"},
        {true, {L"a/../../x.gmf"}, above / "x.gmf"},
        {true, {(above / "y.gmf").wstring()}, above / "y.gmf"},
        {false, {L"old.gmf"}, home / "old.gmf"},
        {false, {(above / "outside.gmf").wstring()}, above / "outside.gmf"},
        // A folder's name opens it; the next name is taken there.
        {false, {L"..", L"outside.gmf"}, above / "outside.gmf"},
        {false, {above.wstring(), L"game/old.gmf"}, home / "old.gmf"},
        {false, {L"missing.gmf"}, {}},
        {false, {(above / "missing.gmf").wstring()}, {}},
        {false, {L""}, {}},
    };
    for (const Case& c : cases)
    {
        const std::wstring name = c.typed.back();
        for (const std::wstring& typed : c.typed)
        {
            m_script.Type(typed);
            m_script.Type(L"\r");
        }
        if (c.answer.empty())
        {
            m_script.Type(L"\x1b");
        }
        const std::wstring got = c.save ? plat::SaveFileDialog({}) : plat::OpenFileDialog({});
        EXPECT_EQ(got, c.answer.wstring()) << WideToNarrow(name);
        EXPECT_TRUE(m_script.Finished()) << WideToNarrow(name);
        EXPECT_EQ(std::filesystem::current_path(), home);
    }
}

TEST_F(GuiDialogsTest, ColorChooserSetsComponentsWithItsSliders)
{
    plat::ColorDialogCustomColors() = {};
    uint32_t color = 0x80FF0000u;
    // Window client at (174, 146); the red slider spans x 230-380 at y 152, its track 238-372.
    m_script.At(372, 160);
    m_script.At(372, 160, {Down()});
    m_script.At(238, 160);
    m_script.At(238, 160, {Up()});
    m_script.At(238, 186);
    m_script.At(238, 186, {Down()});
    m_script.At(372, 186);
    m_script.At(372, 186, {Up()});
    m_script.Click(255, 268); // add to the custom colours
    m_script.Click(357, 318); // OK
    EXPECT_TRUE(plat::ChooseColorDialog(color));
    EXPECT_EQ(color, 0xFF00FF00u);
    EXPECT_EQ(plat::ColorDialogCustomColors()[0], 0x0000FF00u);

    // Cancelled: the colour stays.
    m_script.At(238, 160, {Char(27)});
    EXPECT_FALSE(plat::ChooseColorDialog(color));
    EXPECT_EQ(color, 0xFF00FF00u);

    // A custom colour picked and confirmed with Enter.
    plat::ColorDialogCustomColors()[1] = 0x00123456u;
    m_script.Click(180 + 18 + 8, 232 + 8);
    m_script.At(0, 0, {Char(13)});
    EXPECT_TRUE(plat::ChooseColorDialog(color));
    EXPECT_EQ(color, 0xFF123456u);
}

TEST_F(GuiDialogsTest, AFailedSystemMessageBoxAsksInTheEnginesOwnBox)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    int systemTries = 0;
    plat::SetSystemMessageBox(
        [&](const plat::MessageBoxRequest&, std::string& failure) -> std::optional<plat::MessageAnswer>
        {
            ++systemTries;
            failure = "no fonts";
            return std::nullopt;
        });
    // The box is centred: with three buttons their centres lie at x = 216, 320, 424, y = 284; with
    // two at x = 268, 372.
    struct SCase
    {
        plat::MessageButtons buttons;
        std::vector<SScriptFrame> frames;
        plat::MessageAnswer answer;
    };
    const SCase cases[] = {
        {plat::MessageButtons::YesNoCancel, {{500, 420, {Down(), Up()}}, {320, 284, {}}, {320, 284, {Down(), Up()}}}, plat::MessageAnswer::No},
        {plat::MessageButtons::YesNoCancel, {{216, 284, {}}, {216, 284, {Down(), Up()}}}, plat::MessageAnswer::Yes},
        {plat::MessageButtons::YesNo, {{372, 284, {}}, {372, 284, {Down(), Up()}}}, plat::MessageAnswer::No},
        {plat::MessageButtons::YesNo, {{100, 100, {Char(13)}}}, plat::MessageAnswer::Yes},
        {plat::MessageButtons::YesNoCancel, {{100, 100, {Char(27)}}}, plat::MessageAnswer::Cancel},
        {plat::MessageButtons::Ok, {{100, 100, {Char(13)}}}, plat::MessageAnswer::Ok},
    };
    for (const SCase& c : cases)
    {
        for (const SScriptFrame& frame : c.frames)
        {
            m_script.At(frame.x, frame.y, frame.log);
        }
        // Clicks away from the buttons answer nothing: the box waits for the player.
        EXPECT_EQ(plat::ShowMessageBox(L"Save the map first?", L"Exit", plat::MessageIcon::Warning, c.buttons), c.answer);
        EXPECT_TRUE(m_script.Finished());
    }
    EXPECT_EQ(systemTries, 6);
    plat::SetSystemMessageBox({});
    LogClose();
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("the system message box failed (no fonts)"),
              std::string::npos);
}

TEST(GuiDialogs, FilePatterns)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* patterns;
        bool match;
    };
    const Case cases[] = {
        {L"a.gcm", L"*.gcm", true},      {L"A.GCM", L"*.gcm", true},    {L"a.gcm.bak", L"*.gcm", false},
        {L"readme", L"*.*", true},       {L"x.png", L"*.jpg;*.png", true}, {L"x.png", L"*.jpg; *.tga", false},
        {L"map1.gmf", L"map?.gmf", true}, {L"map10.gmf", L"map?.gmf", false}, {L"a", L"", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MatchesFilePattern(c.name, c.patterns), c.match) << c.name << " " << c.patterns;
    }
}
