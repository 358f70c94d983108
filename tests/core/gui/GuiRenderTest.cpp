// What the widgets draw, read back from a real GL back buffer with the generated skins and font.
#include "core/gui/Gui.h"
#include "core/gui/GuiCheckbox.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiPanel.h"
#include "core/gui/GuiSlider.h"
#include "core/gui/GuiWindow.h"
#include "core/render/Font.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "platform/TextWrap.h"
#include "tests/core/gui/GuiTestSupport.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/core/text/ShownText.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace
{
// Sums the red, green and blue bytes and ignores alpha, so the result runs from 0 to 765; the
// tests' thresholds written as 3 * N mean an average channel of N, e.g. 0xFF808080 gives 3 * 128 =
// 384.
int Brightness(uint32_t c)
{
    return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
}

// Only the colour bytes are compared, so a pixel with any alpha but zero red, green and blue still
// counts as black.
bool IsBlack(uint32_t c)
{
    return (c & 0x00FFFFFFu) == 0;
}

// Each test gets a 640x480 renderer, a fresh input and a GUI whose window messages come from
// m_messages, so the tests set the messages frame by frame.
class GuiRenderTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The working folder is saved here and restored last in TearDown, because the renderer and
        // GUI are built while the test data folder is current.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(testing_support::DataDir());
        CreateRenderer(640, 480);
        m_input = std::make_unique<CInput>(0);
        m_gui = std::make_unique<CGui>(m_renderer.get(), m_input.get(), &m_messages);
    }

    // The GUI goes first since it holds the input pointer, and both go before the renderer fixture
    // tears down; the folder is put back only after everything that used it is gone.
    void TearDown() override
    {
        m_gui.reset();
        m_input.reset();
        RenderFixture::TearDown();
        std::filesystem::current_path(m_previous);
    }

    /// One GUI frame with the cursor at (x, y), then the widgets drawn over black.
    void Draw(float x, float y, std::vector<WindowMessageRecord> log = {})
    {
        m_input->SetVirtualCursor({x, y});
        m_messages.Set(std::move(log));
        // Events are cleared before Update, so a test's HasEvent checks only see what this one
        // frame raised.
        m_gui->ClearEvents();
        m_gui->Update();
        // Clearing to opaque black makes every pixel the widgets leave untouched pass IsBlack.
        R().Clear(0xFF000000u);
        R().SetCamera(SCamera());
        m_gui->Render();
    }

    /// Whether the engine font draws yet: white text on black leaves some light pixel.
    bool FontDraws()
    {
        // "MMMM" drawn at (10, 10) is searched for in the box x 10 to 39, y 0 to 19; the tests
        // only check captions when this finds a lit pixel.
        R().Clear(0xFF000000u);
        R().SetCamera(SCamera());
        R().DrawText(nullptr, L"MMMM", 10.0f, 10.0f, 0xFFFFFFFFu, 1.0f);
        for (int y = 0; y < 20; ++y)
        {
            for (int x = 10; x < 40; ++x)
            {
                if (!IsBlack(Pixel(x, y)))
                {
                    return true;
                }
            }
        }
        return false;
    }

    /// True when some pixel of the box is darker than the threshold (text drawn in black).
    bool HasDarkPixel(int x1, int y1, int x2, int y2, int threshold)
    {
        // The box is half-open, [x1, x2) by [y1, y2), and the threshold is against the
        // three-channel sum, so 200 means an average channel below about 67.
        for (int y = y1; y < y2; ++y)
        {
            for (int x = x1; x < x2; ++x)
            {
                if (Brightness(Pixel(x, y)) < threshold)
                {
                    return true;
                }
            }
        }
        return false;
    }

    std::filesystem::path m_previous;
    CScriptedMessages m_messages;
    std::unique_ptr<CInput> m_input;
    std::unique_ptr<CGui> m_gui;
};
} // namespace

TEST_F(GuiRenderTest, ButtonSkinsFollowHoverAndPressWithTheCaptionInside)
{
    const bool fontDraws = FontDraws();
    m_gui->CreateWidget(kGuiTypeButton, 100, 100, 120, 40, L"OK", nullptr, 1);
    // The cursor at (400, 400) is off the button, which spans x 100 to 219 and y 100 to 139, so
    // this frame shows the normal skin; x 98 and 222 lie just outside it and x 100 is its outline.
    Draw(400, 400);
    const uint32_t normal = Pixel(110, 130);
    EXPECT_GT(Brightness(normal), 3 * 170) << std::hex << normal;
    EXPECT_TRUE(IsBlack(Pixel(98, 120)));
    EXPECT_TRUE(IsBlack(Pixel(222, 120)));
    EXPECT_LT(Brightness(Pixel(100, 120)), 3 * 80) << "dark outline";
    if (fontDraws)
    {
        EXPECT_TRUE(HasDarkPixel(145, 110, 175, 130, 200)) << "caption";
    }

    // With the cursor now on the face, the outline pixel is expected bluer than red, which is what
    // sets the hover skin apart from the dark normal outline.
    Draw(110, 130);
    const uint32_t hoverEdge = Pixel(100, 120);
    EXPECT_GT(hoverEdge & 0xFF, (hoverEdge >> 16) & 0xFF) << "accent outline while hovered: " << std::hex << hoverEdge;

    // The press arrives while the cursor is over the button, so this frame draws the pressed skin.
    Draw(110, 130, {Down()});
    EXPECT_LT(Brightness(Pixel(110, 130)), Brightness(normal)) << "the pressed face is darker";
}

TEST_F(GuiRenderTest, WindowDrawsTitleFrameAndClientWithClippedChildren)
{
    const bool fontDraws = FontDraws();
    // The window covers x 100 to 299 and y 100 to 249; the title bar is the top 16 pixels, so the
    // title check at y = 107 and the caption box at y 102 to 114 lie inside it.
    CGuiWidget* window = m_gui->CreateWidget(kGuiTypeWindow, 100, 100, 200, 150, L"Block flags", nullptr, 1);
    window->m_fillColor = 0xFF204060u;
    // Children are offset by the frame and title (4, 16), so this panel lands at x 254 to 353 and
    // y 166 to 205, crossing the client's right edge at x 296.
    CGuiWidget* panel = m_gui->CreateWidget(kGuiTypePanel, 150, 50, 100, 40, L"", window, 1);
    panel->m_fillColor = 0xFFFF0000u;
    Draw(0, 0);
    // (150, 200) is in the client area away from the panel, so it must show the window's own fill
    // colour.
    EXPECT_TRUE(render_test::Near(Pixel(150, 200), 0xFF204060u)) << std::hex << Pixel(150, 200);
    const uint32_t title = Pixel(200, 107);
    EXPECT_GT(Brightness(title), 3 * 150) << std::hex << title;
    if (fontDraws)
    {
        EXPECT_TRUE(HasDarkPixel(108, 102, 160, 114, 200)) << "caption";
    }
    EXPECT_LT(Brightness(Pixel(100, 200)), 3 * 100) << "left frame outline";
    EXPECT_LT(Brightness(Pixel(299, 200)), 3 * 100) << "right frame outline";
    EXPECT_LT(Brightness(Pixel(200, 249)), 3 * 100) << "bottom frame outline";
    EXPECT_GT(Brightness(Pixel(102, 200)), 3 * 150) << "frame face";
    EXPECT_FALSE(IsBlack(Pixel(102, 248))) << "bottom-left corner";
    EXPECT_FALSE(IsBlack(Pixel(297, 248))) << "bottom-right corner";
    // The child reaches past the client area's right edge (x 296) and is cut there.
    EXPECT_EQ(Pixel(290, 170), 0xFFFF0000u);
    // x 297 is the right frame and x 320 is outside the window: the panel must not colour either,
    // though its rectangle covers both.
    EXPECT_NE(Pixel(297, 170), 0xFFFF0000u);
    EXPECT_NE(Pixel(320, 170), 0xFFFF0000u);
}

TEST_F(GuiRenderTest, CheckboxPanelEditBoxAndSlider)
{
    const bool fontDraws = FontDraws();
    auto* box = static_cast<CGuiCheckbox*>(m_gui->CreateWidget(kGuiTypeCheckbox, 10, 10, 32, 32, L"", nullptr, 1));
    auto* panel = static_cast<CGuiPanel*>(m_gui->CreateWidget(kGuiTypePanel, 300, 10, 100, 30, L"", nullptr, 1));
    panel->m_fillColor = 0xFF00FF00u;
    CGuiWidget* edit = m_gui->CreateWidget(kGuiTypeEditBox, 10, 100, 200, 24, L"name", nullptr, 1);
    // All widgets are created focused, so the edit box is drawn with its focused skin until
    // m_focused is cleared below.
    auto* slider = static_cast<CGuiSlider*>(m_gui->CreateWidget(kGuiTypeSlider, 10, 200, 200, 20, L"", nullptr, 1));
    // With the track from x 20 to 200, a value of 0.5 puts the knob at 20 + 0.5 * 180 = 110.
    slider->m_value = 0.5f;

    Draw(600, 400);
    const uint32_t unchecked = Pixel(24, 28);
    EXPECT_EQ(Pixel(350, 25), 0xFF00FF00u);
    if (fontDraws)
    {
        EXPECT_TRUE(HasDarkPixel(14, 104, 60, 120, 200)) << "edit box text";
    }
    // Saved while the edit box is still focused, to compare with the unfocused skin at the end.
    const uint32_t focusedEdge = Pixel(110, 100);
    // The track runs from x = 20 to 200 and the knob sits at x = 110: its face is light; the groove
    // beside it is darker, and the end caps continue the groove.
    EXPECT_GT(Brightness(Pixel(110, 210)), 3 * 170) << std::hex << Pixel(110, 210);
    EXPECT_LT(Brightness(Pixel(50, 210)), Brightness(Pixel(110, 210)));
    EXPECT_TRUE(IsBlack(Pixel(50, 202))) << "the track is a groove, clear above";
    EXPECT_GT(Brightness(Pixel(205, 210)), 3 * 50) << std::hex << Pixel(205, 210);
    EXPECT_TRUE(render_test::Near(Pixel(15, 210), Pixel(50, 210), 40)) << std::hex << Pixel(15, 210);
    EXPECT_TRUE(IsBlack(Pixel(205, 202)));

    box->m_checked = true;
    // A value of 0 moves the knob to the track's start at x = 20, so x = 110 becomes groove and x
    // = 20 becomes knob face.
    slider->m_value = 0.0f;
    Draw(600, 400);
    EXPECT_NE(Pixel(24, 28), unchecked) << "check mark";
    EXPECT_LT(Brightness(Pixel(110, 210)), 3 * 170) << "the knob left x = 110";
    EXPECT_GT(Brightness(Pixel(20, 210)), 3 * 170) << "the knob is at the start";

    edit->m_focused = false;
    Draw(600, 400);
    EXPECT_NE(Pixel(110, 100), focusedEdge) << "focused and normal edit skins differ";
}

TEST_F(GuiRenderTest, PopupMenuIsDrawnOverTheGamesFrame)
{
    // A separate GUI is driven by scripted frames so the popup's modal loop reads the scripted
    // cursor and messages; the backdrop callback counts each frame the dialog draws.
    CScriptedFrames script(*m_input);
    CGui gui(m_renderer.get(), m_input.get(), &script);
    int backdrops = 0;
    gui.InstallDialogs(
        [&]
        {
            ++backdrops;
            R().FillScreen(0xFFFF0000u);
        });
    m_input->SetVirtualCursor({100, 100});
    script.At(300, 300);
    script.At(300, 300);
    // The two scripted frames leave the cursor at (300, 300) with no press on an item, so the menu
    // answers no choice.
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Save", L"Quit"}), plat::kPopupMenuNoChoice);
    // One backdrop per scripted frame: the game's frame is drawn under the menu every time.
    EXPECT_EQ(backdrops, 2);
    // The last drawn frame: the game's frame, the menu at (100, 100) and the dialog's cursor.
    EXPECT_EQ(Pixel(50, 50), 0xFFFF0000u);
    // This pixel inside the menu is expected in exactly 0xFF283040, and (108, 112) is on an item's
    // button.
    EXPECT_EQ(Pixel(195, 110), 0xFF283040u);
    EXPECT_GT(Brightness(Pixel(108, 112)), 3 * 170) << "an item's button";
    EXPECT_EQ(Pixel(301, 305), 0xFFFFFFFFu) << "the cursor arrow";
}

// The engine's own box, standing in for a system box that cannot open, with the long texts the map
// editor shows: the box is wrapped to the screen and as tall as its lines, and every line it lays out
// is drawn inside it, read back from the frame it drew.
TEST_F(GuiRenderTest, TheEnginesMessageBoxDrawsEveryLineOfALongTextOnTheScreen)
{
    // Unlike the other tests this one reads the drawn text, so it stops when the font does not
    // draw.
    ASSERT_TRUE(FontDraws());
    const std::wstring texts[] = {
        L"textures/level/brick.png\nis not a material file. A material file is text that names the block's texture "
        L"and its normal map, such as textures/level/brick.mat.",
        L"The map was compiled with 4 warnings:\nleft out of readme_room.gmf, line 19: entity 2 (ufo): its type is "
        L"not declared\ntextures/level/a_long_folder_name/another_long_folder_name/and_one_more/ghost.png is missing "
        L"(named by textures/level/ghost.mat): its blocks will not show in the game\nthe map has no ambient light (an "
        L"entity of type light_ambient): lamps do not light Solid blocks, so its 3 Solid blocks would be black in the "
        L"game\nthe map has no player start (an entity of type player): the game would show only a black screen\n",
        L"/home/maker/levels/my_first_level/with_a_long_folder/room.gmf\nheld parts that were left out when it was "
        L"opened. Saving over it removes them from the file for good. Save anyway?",
    };
    CResource* font = R().GetDefaultFont();
    // Text the font cannot measure counts as width 0.
    const auto measure = [font](std::wstring_view text) { return FontTextWidth(font, text).value_or(0.0f); };
    // The system box always fails with "headless", so ShowMessageBox falls back to the engine's
    // own box drawn by this GUI.
    plat::SetSystemMessageBox(
        [](const plat::MessageBoxRequest&, std::string& failure) -> std::optional<plat::MessageAnswer>
        {
            failure = "headless";
            return std::nullopt;
        });
    CScriptedFrames script(*m_input);
    CGui gui(m_renderer.get(), m_input.get(), &script);
    // A black backdrop lets the checks around the box use IsBlack.
    gui.InstallDialogs([&] { R().FillScreen(0xFF000000u); });
    for (const std::wstring& text : texts)
    {
        SCOPED_TRACE(WideToNarrow(text.substr(0, 40)));
        // The layout is computed here with the same font measure the box uses, so the expected
        // line positions can be derived from it.
        const SMessageBoxLayout layout = LayoutMessageBox(text, measure);
        // Comparing only the printed characters lets wrapping change spaces and line breaks but
        // nothing else.
        EXPECT_EQ(testing_support::PrintedCharacters(plat::JoinLines(layout.lines)),
                  testing_support::PrintedCharacters(text))
            << "every word, in order";
        EXPECT_GE(layout.x, 0);
        EXPECT_GE(layout.y, 0);
        EXPECT_LE(layout.x + layout.width, 640);
        EXPECT_LE(layout.y + layout.height, 480);

        // The cursor rests at the bottom right corner, off the box; Enter closes the box once the text
        // has stood a fifth of a second (the dialog's frames are 1/30 s).
        for (int frame = 0; frame < 7; ++frame)
        {
            // Seven idle frames of 1/30 s are about 0.233 s, past the fifth of a second, so the
            // Enter in the eighth frame closes the box.
            script.At(639, 479);
        }
        script.At(639, 479, {Char(13)});
        // The words a person reads in the box's text area, at every frame it is drawn.
        shown_text::CShownText shown;
        std::vector<std::vector<std::wstring>> framesRead;
        // The hook runs once per drawn dialog frame: it keeps the recorded lines that fall inside
        // the text area, with half a pixel of slack, and clears the record so each frame is read
        // on its own.
        SetGuiDialogFrameHook(
            [&]
            {
                // The text area starts at the box's corner plus the window frame and title, then
                // the message box's own text offset.
                const float left = static_cast<float>(layout.x + CGuiWindow::kFrameWidth + kMessageBoxTextX);
                const float top = static_cast<float>(layout.y + CGuiWindow::kTitleHeight + kMessageBoxTextY);
                const CRect area(left, top, left + static_cast<float>(layout.textWidth),
                                 top + static_cast<float>(layout.textHeight));
                std::vector<std::wstring> read;
                for (const shown_text::SShownBlock& block : shown.Blocks())
                {
                    for (const STextLineDrawn& line : block.lines)
                    {
                        const CRect at = shown_text::ToScreen(block.camera,
                                                              CRect(line.left, line.top, line.right, line.bottom));
                        if (at.x1 >= area.x1 - 0.5f && at.y1 >= area.y1 - 0.5f && at.x2 <= area.x2 + 0.5f &&
                            at.y2 <= area.y2 + 0.5f)
                        {
                            const std::vector<std::wstring> words = shown_text::Words(line.text);
                            read.insert(read.end(), words.begin(), words.end());
                        }
                    }
                }
                framesRead.push_back(std::move(read));
                shown.Clear();
            });
        EXPECT_EQ(plat::ShowMessageBox(text, L"Compile map", plat::MessageIcon::Warning), plat::MessageAnswer::Ok);
        SetGuiDialogFrameHook({});
        EXPECT_TRUE(script.Finished());
        // At least the seven idle frames must have been drawn and read.
        ASSERT_GE(framesRead.size(), 7u);
        for (const std::vector<std::wstring>& read : framesRead)
        {
            // Each frame must show all the words, in order, with none cut off or outside the text
            // area.
            EXPECT_EQ(shown_text::Joined(read), shown_text::Joined(shown_text::Words(text)))
                << "the box's text, word for word";
        }

        // Around the box the backdrop; inside it the dialog's face.
        EXPECT_TRUE(IsBlack(Pixel(layout.x - 1, layout.y + layout.height / 2)));
        // One pixel past the right edge and the bottom edge must already be backdrop.
        EXPECT_TRUE(IsBlack(Pixel(layout.x + layout.width, layout.y + layout.height / 2)));
        EXPECT_TRUE(IsBlack(Pixel(layout.x + layout.width / 2, layout.y + layout.height)));
        const int textLeft = layout.x + CGuiWindow::kFrameWidth + kMessageBoxTextX;
        const int textTop = layout.y + CGuiWindow::kTitleHeight + kMessageBoxTextY;
        // Line k spans floor(k * lineHeight) to floor((k + 1) * lineHeight) below the text top,
        // and its width is the measured width rounded up.
        const float lineHeight = kFontLineUnits * layout.textScale;
        for (size_t k = 0; k < layout.lines.size(); ++k)
        {
            const int top = textTop + static_cast<int>(std::floor(lineHeight * static_cast<float>(k)));
            const int bottom = textTop + static_cast<int>(std::floor(lineHeight * static_cast<float>(k + 1)));
            const int width = static_cast<int>(std::ceil(measure(layout.lines[k]) * layout.textScale));
            if (width > 0)
            {
                // One extra pixel covers a glyph's anti-aliased edge; the next check starts one
                // pixel further on and runs to the inside of the right frame.
                EXPECT_TRUE(HasDarkPixel(textLeft, top, textLeft + width + 1, bottom, 200))
                    << "line " << k << " is drawn: " << WideToNarrow(layout.lines[k]);
            }
            // Nothing of it beyond its measured end, up to the box's right frame.
            EXPECT_FALSE(HasDarkPixel(textLeft + width + 2, top, layout.x + layout.width - CGuiWindow::kFrameWidth - 1,
                                      bottom, 200))
                << "line " << k << " ends where it was measured: " << WideToNarrow(layout.lines[k]);
        }
    }
    // Restores the default system box so later tests do not inherit the failing one.
    plat::SetSystemMessageBox({});
}
