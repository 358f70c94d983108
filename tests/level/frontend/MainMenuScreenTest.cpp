// What each page of the main menu puts on the screen, read back from GL in the real program: the
// backgrounds, the page fills over them, the selection colours and the cursor over the widgets.
#include "level/frontend/MainMenu.h"

#include "core/app/Config.h"
#include "core/entity/EntityManager.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiSlider.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/render/Font.h"
#include "core/render/FontResource.h"
#include "core/render/Renderer.h"
#include "geometry/Rect.h"
#include "platform/Png.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using menu_test::CMenuRun;
using menu_test::Menu;

namespace
{
// 0xFFRRGGBB of a PNG's pixel.
uint32_t ImagePixel(const std::string& path, int x, int y)
{
    plat::PngImage image;
    const std::string bytes = testing_support::ReadFileText(path);
    if (!plat::DecodePng(bytes.data(), bytes.size(), image) || x >= static_cast<int>(image.width) ||
        y >= static_cast<int>(image.height))
    {
        ADD_FAILURE() << "cannot read " << path;
        return 0;
    }
    const size_t at = (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
    return 0xFF000000u | (uint32_t{image.bgra[at + 2]} << 16) | (uint32_t{image.bgra[at + 1]} << 8) | image.bgra[at];
}

// A colour with alpha painted over an opaque one.
uint32_t Over(uint32_t src, uint32_t dst)
{
    const uint32_t a = src >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
    {
        const uint32_t s = (src >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

int Channel(uint32_t c, int shift)
{
    return static_cast<int>((c >> shift) & 0xFF);
}

bool Near(uint32_t a, uint32_t b, int tolerance = 4)
{
    for (int shift : {0, 8, 16})
    {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
        {
            return false;
        }
    }
    return true;
}

int Brightness(uint32_t c)
{
    return Channel(c, 0) + Channel(c, 8) + Channel(c, 16);
}

struct SExpect
{
    const char* what;
    int x;
    int y;
    uint32_t colour;
};

void ExpectPixels(const std::vector<SExpect>& expected)
{
    ASSERT_EQ(CMenuRun::Pixels().size(), 640u * 480u);
    for (const SExpect& e : expected)
    {
        const uint32_t got = CMenuRun::Pixel(e.x, e.y);
        EXPECT_TRUE(Near(got, e.colour)) << e.what << " at " << e.x << "," << e.y << ": " << std::hex << got
                                         << " expected " << e.colour;
    }
}

const char* const kMenuBackground = "gui/logo_menu.png";
const char* const kPlayBackground = "gui/logo_play.png";

class MainMenuScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { menu_test::PrepareGameFolder(); }

    static uint32_t Back(int x, int y) { return ImagePixel(kMenuBackground, x, y); }
    // The options page's right-hand pages over the background.
    static uint32_t Page(int x, int y) { return Over(kMenuPageFill, Back(x, y)); }

    testing_support::ScopedTempDir m_dir;
    CMenuRun m_run;
};
} // namespace

TEST_F(MainMenuScreenTest, MainPageShowsTheBackgroundTheButtonsAndTheCursorOverThem)
{
    // The cursor's point rests on the "Quit" button's top-left area: the arrow is drawn over it.
    m_run.MoveTo(250.0f, 355.0f).Wait(1).Screenshot().Wait(1);
    m_run.Run();
    ExpectPixels({
        {"background", 20, 20, Back(20, 20)},
        {"background", 600, 200, Back(600, 200)},
    });
    // The buttons' faces stand out from the dark background.
    for (const auto& [x, y] : {std::pair{320, 286}, std::pair{320, 336}})
    {
        EXPECT_GT(Brightness(CMenuRun::Pixel(x, y)), Brightness(Back(x, y)) + 150) << x << "," << y;
    }
    // The arrow's white body lies below and right of its point, with a dark outline at its left edge.
    const uint32_t body = CMenuRun::Pixel(252, 362);
    EXPECT_GT(Channel(body, 0), 230);
    EXPECT_GT(Channel(body, 16), 230);
    EXPECT_LT(Brightness(CMenuRun::Pixel(250, 366)), 150);
}

TEST_F(MainMenuScreenTest, GraphicsPageShowsTheOptionsColumnAndTheChoices)
{
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .MoveTo(100.0f, 460.0f)
        .Screenshot()
        .Wait(1);
    m_run.Run();
    ExpectPixels({
        {"options column", 20, 20, Over(kMenuOptionsFill, Back(20, 20))},
        {"graphics page", 630, 460, Page(630, 460)},
        {"chosen world lighting", 502, 141, kMenuSelected},
        {"other world lighting", 242, 141, kMenuNormal},
        {"picture label", 242, 161, Over(0x7F7F7F7Fu, Page(242, 161))},
    });
}

TEST_F(MainMenuScreenTest, SoundPageShowsItsLabels)
{
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).SoundButton(); })
        .MoveTo(100.0f, 460.0f)
        .Screenshot()
        .Wait(1);
    m_run.Run();
    ExpectPixels({
        {"sound page", 630, 460, Page(630, 460)},
        {"graphics page's choice is gone", 502, 141, Page(502, 141)},
        {"master volume label", 302, 141, Over(kMenuLabelFill, Page(302, 141))},
        {"voice volume label", 302, 321, Over(kMenuLabelFill, Page(302, 321))},
    });
}

TEST_F(MainMenuScreenTest, ControlsPageIsCoveredByTheKeyPromptWhileAKeyIsCaptured)
{
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).ControlsButton(); })
        .Screenshot()
        .ClickOn([] { return CMainMenuTestAccess(Menu()).KeyButtons()[0]; })
        .Wait(32);
    std::vector<uint32_t> before;
    m_run.Then([&before] { before = CMenuRun::Pixels(); }).Screenshot().Wait(1);
    m_run.Run();
    const uint32_t prompt = 0x7F000000u | 0x7F899Au;
    const uint32_t label = Over(kMenuLabelFill, Page(252, 61));
    ExpectPixels({
        {"prompt over the page", 630, 5, Over(prompt, Page(630, 5))},
        {"prompt over an action label", 252, 61, Over(prompt, label)},
        {"prompt over the options column", 20, 20, Over(prompt, Over(kMenuOptionsFill, Back(20, 20)))},
    });
    ASSERT_EQ(before.size(), 640u * 480u);
    EXPECT_TRUE(Near(before[61 * 640 + 252], label));
}

// The key prompt veils the page: its words are drawn where no action label or key button lies, so the
// list reads through the veil as it was. After a key is captured, the arrow resting on the key's button
// leaves nothing above itself: at a mouse speed that puts it between whole pixels (as a scaled full
// screen does) an arrow running to its picture's edge showed a stroke there, read as "S_" beside the
// key above.
TEST_F(MainMenuScreenTest, KeyPromptStandsClearOfTheListAndTheArrowLeavesNoStroke)
{
    ASSERT_TRUE(ConfigWriteString(L"Controls", L"MouseSpeed", L"1.25"));
    size_t jump = 0;
    std::vector<uint32_t> page;
    std::vector<uint32_t> prompted;
    std::vector<uint32_t> captured;
    std::vector<CRectI> widgets; // every action label and key button but the captured one
    CRectI capturedButton;
    CVec2 point;
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .ClickOn([] { return CMainMenuTestAccess(Menu()).ControlsButton(); })
        .MoveTo(100.0f, 460.0f)
        .Screenshot()
        .Wait(1)
        .Then(
            [&]
            {
                page = CMenuRun::Pixels();
                const CMainMenuTestAccess access(Menu());
                const std::vector<SActionBinding>& bindings = *g_Input->GetBindings();
                for (size_t i = 0; i < bindings.size(); ++i)
                {
                    if (std::string(bindings[i].name) == "$ACT_JUMP")
                    {
                        jump = i;
                    }
                }
                for (size_t i = 0; i < access.KeyButtons().size(); ++i)
                {
                    for (const CGuiWidget* w : {access.ActionLabels()[i], access.KeyButtons()[i]})
                    {
                        const CRectI rect(w->m_x, w->m_y, w->m_x + w->m_width, w->m_y + w->m_height);
                        if (w == access.KeyButtons()[jump])
                        {
                            capturedButton = rect;
                        }
                        else
                        {
                            widgets.push_back(rect);
                        }
                    }
                }
            })
        .ClickOn([&jump] { return CMainMenuTestAccess(Menu()).KeyButtons()[jump]; })
        .Wait(32)
        .Screenshot()
        .Wait(1)
        .Then(
            [&]
            {
                prompted = CMenuRun::Pixels();
                point = g_Input->GetVirtualCursor();
            })
        .KeyDown(SDL_SCANCODE_S)
        .Wait(4)
        .KeyUp(SDL_SCANCODE_S)
        .Wait(40)
        .Screenshot()
        .Wait(1)
        .Then([&] { captured = CMenuRun::Pixels(); });
    m_run.Run();
    ASSERT_EQ(page.size(), 640u * 480u);
    ASSERT_EQ(prompted.size(), 640u * 480u);
    ASSERT_EQ(captured.size(), 640u * 480u);
    // The arrow between whole pixels, as the test means it to be.
    ASSERT_NE(point.y, std::floor(point.y));

    const uint32_t veil = 0x7F000000u | 0x7F899Au;
    const auto inside = [](const CRectI& r, int x, int y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; };
    const CRectI arrow(static_cast<int>(point.x) - 17, static_cast<int>(point.y) - 17, static_cast<int>(point.x) + 18,
                       static_cast<int>(point.y) + 18);
    const CRectI pageArrow(100 - 17, 460 - 17, 100 + 18, 460 + 18); // where it rested for the page's picture
    int words = 0;
    int overLabels = 0;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            if (inside(arrow, x, y) || inside(pageArrow, x, y) || inside(capturedButton, x, y) ||
                Near(prompted[at], Over(veil, page[at]), 6))
            {
                continue;
            }
            ++words;
            for (const CRectI& widget : widgets)
            {
                overLabels += inside(widget, x, y) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(words, 300) << "the prompt's words are drawn";
    EXPECT_EQ(overLabels, 0) << "pixels of the prompt over the list";

    // Above the arrow's point, where its picture starts, the key page shows as it did without it.
    int stroke = 0;
    for (int y = arrow.y1; y < static_cast<int>(point.y) - 12; ++y)
    {
        for (int x = arrow.x1; x < arrow.x2; ++x)
        {
            const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            stroke += Near(captured[at], page[at], 6) ? 0 : 1;
        }
    }
    EXPECT_EQ(stroke, 0) << "pixels of the arrow above its point";
}

TEST_F(MainMenuScreenTest, GamePageShowsTheMissionMapAndTheLists)
{
    std::filesystem::copy(testing_support::DataDir() / "mpacks", "mpacks", std::filesystem::copy_options::recursive);
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); }).MoveTo(600.0f, 460.0f).Screenshot().Wait(1);
    m_run.Run();
    const auto play = [](int x, int y) { return ImagePixel(kPlayBackground, x, y); };
    ExpectPixels({
        {"mission map", 20, 20, play(20, 20)},
        {"mission map", 600, 100, play(600, 100)},
        {"pack heading", 102, 201, Over(kMenuHeadingFill, play(102, 201))},
        {"default pack, selected", 102, 221, kMenuSelected},
        {"next mission", 282, 221, kMenuSelected},
        {"locked mission", 282, 241, kMenuLocked},
        // The list's frame and its content panel, both in the panels' own grey.
        {"empty list", 102, 400, Over(0x7F7F7F7Fu, Over(0x7F7F7F7Fu, play(102, 400)))},
    });
}

// A pack whose saved game is there but cannot be loaded shows no "Load last save": a line under the
// lists says why. It is drawn whole, word for word, clear of the lists and the buttons.
TEST_F(MainMenuScreenTest, GamePageSaysWhyTheLastSaveIsNotOffered)
{
    menu_test::WritePack("default.txt", "Pack\n\"M0\" \"maps/m0.gcm\"\n");
    testing_support::WriteFileText("profile/default.gsf", "not a saved game\n");
    const std::wstring why = L"The saved game is damaged and was not loaded:\nprofile/default.gsf";
    CRectI line;
    std::vector<CRectI> others;
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
        .MoveTo(600.0f, 460.0f)
        .Screenshot()
        .Wait(1)
        .Then(
            [&]
            {
                const CMainMenuTestAccess access(Menu());
                const CGuiWidget* problem = access.SaveProblem();
                ASSERT_TRUE(problem->m_visible);
                EXPECT_FALSE(access.LoadButton()->m_visible);
                EXPECT_EQ(problem->m_caption, why);
                const auto rect = [](const CGuiWidget* w)
                { return CRectI(w->m_x, w->m_y, w->m_x + w->m_width, w->m_y + w->m_height); };
                line = rect(problem);
                const CGuiWidget* const placed[] = {access.StartButton(),          access.TutorialButton(),
                                                    access.GameBackButton(),       Menu()->PackList().Frame(),
                                                    Menu()->MissionList().Frame(), Menu()->PackList().Slider(),
                                                    Menu()->MissionList().Slider()};
                for (const CGuiWidget* w : placed)
                {
                    others.push_back(rect(w));
                }
                // The words as the font lays them out in the line: every one, none cut off.
                auto* resource = static_cast<CFontResource*>(g_Renderer->GetDefaultFont());
                const CFont* font = resource->GetFont();
                std::wstring layout;
                int32_t lines = 0;
                ASSERT_TRUE(font->LayoutText(problem->m_caption, kFontWordWrap, static_cast<float>(problem->m_width),
                                             static_cast<float>(problem->m_height), problem->m_textScale, layout,
                                             lines));
                EXPECT_EQ(layout, why);
                EXPECT_LE(static_cast<float>(lines) * kFontLineUnits * font->GetScale() * problem->m_textScale,
                          static_cast<float>(problem->m_height));
                // The line holds the words of every other reason as whole.
                using EProblem = CEntityManager::ESavedGameProblem;
                for (const EProblem reason :
                     {EProblem::CannotOpen, EProblem::OtherVersion, EProblem::TooLarge, EProblem::Busy})
                {
                    const std::wstring text = SavedGameRefusalText(L"profile/default.gsf", reason);
                    ASSERT_TRUE(font->LayoutText(text, kFontWordWrap, static_cast<float>(problem->m_width),
                                                 static_cast<float>(problem->m_height), problem->m_textScale, layout,
                                                 lines));
                    EXPECT_EQ(layout, text);
                }
            });
    m_run.Run();
    ASSERT_EQ(CMenuRun::Pixels().size(), 640u * 480u);
    ASSERT_TRUE(line.x2 <= 640 && line.y2 <= 480);
    for (const CRectI& other : others)
    {
        EXPECT_TRUE(line.x2 <= other.x1 || other.x2 <= line.x1 || line.y2 <= other.y1 || other.y2 <= line.y1)
            << other.x1 << "," << other.y1;
    }
    int ink = 0;
    for (int y = line.y1; y < line.y2; ++y)
    {
        for (int x = line.x1; x < line.x2; ++x)
        {
            ink += Brightness(CMenuRun::Pixel(x, y)) < 120 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 200) << "the words are drawn";
}

TEST_F(MainMenuScreenTest, ScrolledMissionListsShowEveryRowAtTheBottomAndBack)
{
    // The last mission is the one to play (dark); every earlier one is done (light). The frame shows
    // ten 20-pixel rows from y = 220; its slider's knob runs from y = 225 to 415 at x = 425.
    constexpr int kX = 282;
    const auto rowTop = [](int slot) { return 220 + 20 * slot + 1; };
    for (const int count : {1, 13, 14, 40})
    {
        SCOPED_TRACE(count);
        std::string pack = "Many\n";
        for (int i = 0; i < count; ++i)
        {
            pack += "\"M" + std::to_string(i) + "\" \"maps/m" + std::to_string(i) + ".gcm\"\n";
        }
        menu_test::WritePack("default.txt", pack);
        testing_support::WriteFileText("profile/default", std::to_string(count - 1));
        const bool scrolls = count > 10;
        const uint32_t first = count == 1 ? kMenuSelected : kMenuNormal;
        // At the top: the first rows from the frame's top; the last row in its own slot when it fits.
        const std::vector<SExpect> top = {
            {"first row at the top", kX, rowTop(0), first},
            {"last visible row", kX, rowTop(std::min(count, 10) - 1), scrolls ? kMenuNormal : kMenuSelected},
        };
        // At the bottom: the last row fills the frame's last slot, the one before it the slot above.
        const std::vector<SExpect> bottom = scrolls ? std::vector<SExpect>{{"last row at the bottom", kX, rowTop(9), kMenuSelected},
                                                                           {"row before the last", kX, rowTop(8), kMenuNormal},
                                                                           {"a middle row at the top", kX, rowTop(0), kMenuNormal}}
                                                    : top;
        std::vector<uint32_t> shots[3];
        CMenuRun run;
        run.ClickOn([] { return CMainMenuTestAccess(Menu()).GameButton(); })
            .MoveTo(600.0f, 460.0f)
            .Screenshot()
            .Wait(1)
            .Then([&] { shots[0] = CMenuRun::Pixels(); })
            .Drag(425.0f, 225.0f, 425.0f, 479.0f)
            .MoveTo(600.0f, 460.0f)
            .Screenshot()
            .Wait(1)
            .Then([&] { shots[1] = CMenuRun::Pixels(); })
            .Drag(425.0f, 415.0f, 425.0f, 0.0f)
            .MoveTo(600.0f, 460.0f)
            .Screenshot()
            .Wait(1)
            .Then([&] { shots[2] = CMenuRun::Pixels(); });
        run.Run();
        const std::vector<SExpect>* wanted[3] = {&top, &bottom, &top};
        const char* const names[3] = {"before scrolling", "scrolled to the bottom", "scrolled back"};
        for (int shot = 0; shot < 3; ++shot)
        {
            SCOPED_TRACE(names[shot]);
            ASSERT_EQ(shots[shot].size(), 640u * 480u);
            for (const SExpect& e : *wanted[shot])
            {
                const uint32_t got = shots[shot][static_cast<size_t>(e.y) * 640 + static_cast<size_t>(e.x)];
                EXPECT_TRUE(Near(got, e.colour)) << e.what << ": " << std::hex << got << " expected " << e.colour;
            }
        }
    }
}

TEST_F(MainMenuScreenTest, TheCustomMapDialogDrawsOneCursor)
{
    // "Custom map" is clicked left of where the dialog opens, so the menu's arrow, were it drawn,
    // would show over the "Map editor" button below; the dialog's own arrow then moves to the bottom
    // right. "Animation editor", one row lower, shows what the button looks like without an arrow.
    constexpr int kPointX = 60;
    constexpr int kPointY = 250;
    int dialogFrame = 0;
    std::vector<uint32_t> pixels;
    SetGuiDialogFrameHook(
        [&]
        {
            ++dialogFrame;
            if (dialogFrame == 1)
            {
                m_run.PushMotionNow(560 - kPointX, 440 - kPointY);
            }
            else if (dialogFrame == 4)
            {
                g_Renderer->FlushStates();
                g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
                m_run.PushKeyNow(SDL_SCANCODE_ESCAPE, true);
                m_run.PushKeyNow(SDL_SCANCODE_ESCAPE, false);
            }
        });
    m_run.ClickOn([] { return CMainMenuTestAccess(Menu()).OptionsButton(); })
        .ClickAt(static_cast<float>(kPointX), static_cast<float>(kPointY))
        .Wait(2);
    m_run.Run();
    SetGuiDialogFrameHook({});
    ASSERT_EQ(pixels.size(), 640u * 480u);
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
    // The dialog's arrow is white where the pointer now is.
    EXPECT_GT(Brightness(at(560 + 2, 440 + 7)), 690) << std::hex << at(562, 447);
    // Where the menu's arrow would stand, the button looks as the one below it does.
    for (const auto& [dx, dy] : {std::pair{2, 11}, std::pair{3, 13}})
    {
        const int x = kPointX + dx;
        const int y = kPointY + dy;
        EXPECT_TRUE(Near(at(x, y), at(x, y + 20))) << x << "," << y << ": " << std::hex << at(x, y) << " vs "
                                                   << at(x, y + 20);
    }
}
