#include "core/render/Font.h"

#include "core/render/FontResource.h"
#include "platform/StringUtil.h"
#include "platform/TextWrap.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using render_test::RenderFixture;

namespace
{
// A metrics file: a 512 x 512 image of 32 x 32 cells, first code 0, every width 32 unless given.
std::string Metrics(int32_t a = 512, int32_t b = 512, int32_t c = 32, int32_t d = 32, int8_t width = 32)
{
    std::string out;
    for (int32_t v : {a, b, c, d})
    {
        for (int i = 0; i < 4; ++i)
        {
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        }
    }
    out.push_back(0);
    out.append(256, static_cast<char>(width));
    return out;
}

class FontTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The generated engine font, plus a square font whose every glyph is a whole cell wide.
        std::filesystem::create_directories("engine");
        for (const char* name : {"engine/e_font.png", "engine/e_font.dat"})
        {
            std::filesystem::copy_file(testing_support::DataDir() / name, name);
        }
        testing_support::WriteFileText("square.dat", Metrics());
        CreateRenderer(640, 480);
    }

    void TearDown() override
    {
        // The font's texture lives in the renderer's context: give it back first.
        m_square.reset();
        RenderFixture::TearDown();
    }

    CFont& Square()
    {
        if (!m_square)
        {
            m_square = std::make_unique<CFont>();
            m_square->Create(&R().GetStateCache(), L"engine/e_font.png", L"square.dat", 1.0f);
        }
        return *m_square;
    }

    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> out;
        R().FlushStates();
        R().GetDevice().ReadPixels(0, 0, 640, 480, out);
        return out;
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<CFont> m_square;
};
} // namespace

TEST_F(FontTest, MetricsGiveAdvancesAndBadFilesLeaveTheFontNotReady)
{
    ASSERT_TRUE(Square().IsReady());
    EXPECT_FLOAT_EQ(Square().GetAdvance(L'A'), 15.0f);
    EXPECT_FLOAT_EQ(Square().GetAdvance(static_cast<wchar_t>(0x20AC)), Square().GetAdvance(L'?'));

    struct Case
    {
        const char* name;
        std::string metrics;
    };
    const Case cases[] = {
        {"short", Metrics().substr(0, 200)},
        {"zero cell", Metrics(512, 512, 0, 32)},
        {"zero image", Metrics(0, 512, 32, 32)},
        {"negative", Metrics(512, 512, 32, -32)},
    };
    for (const auto& c : cases)
    {
        testing_support::WriteFileText("bad.dat", c.metrics);
        CFont font;
        font.Create(&R().GetStateCache(), L"engine/e_font.png", L"bad.dat", 1.0f);
        EXPECT_FALSE(font.IsReady()) << c.name;
        EXPECT_EQ(font.DrawTextFormatted(L"text", 0xFFFFFFFF, 0, 0, 100, 0, 100, 1.0f), -1) << c.name;
    }
    CFont missingImage;
    missingImage.Create(&R().GetStateCache(), L"engine/none.png", L"square.dat", 1.0f);
    EXPECT_FALSE(missingImage.IsReady());
}

TEST_F(FontTest, LayoutFlags)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        uint32_t flags;
        float width, height;
        bool drawn;
        std::wstring layout;
        int32_t lines;
    };
    // Every glyph of the square font is 15 units wide and a line is 15 units tall.
    const Case cases[] = {
        {"single line stops at a line feed", L"ab\ncd", kFontSingleLine, 200, 200, true, L"ab\n", 2},
        {"line feeds break lines", L"ab\ncd", 0, 200, 200, true, L"ab\ncd", 2},
        {"box lower than a line, wrap", L"ab", kFontWordWrap, 200, 10, false, L"", 0},
        {"box lower than a line, no wrap", L"ab", 0, 200, 10, true, L"ab", 1},
        {"wrap moves a word that fits an empty line", L"aa bb", kFontWordWrap, 50, 200, true, L"aa \nbb", 2},
        {"no wrap keeps the overflowing word", L"aa bb", 0, 50, 200, true, L"aa bb", 1},
        {"wrap drops the space a full line ends at", L"aa bb cc", kFontWordWrap, 75, 200, true, L"aa bb\ncc", 2},
        {"no wrap breaks once placed words overflow", L"aa bb", 0, 40, 200, true, L"aa \nbb", 2},
        {"cut at the line limit ends with a line feed", L"a\nb\nc", 0, 200, 30, true, L"a\nb\n", 3},
        {"empty text", L"", 0, 200, 200, false, L"", 0},
    };
    for (const auto& c : cases)
    {
        std::wstring layout;
        int32_t lines = -1;
        EXPECT_EQ(Square().LayoutText(c.text, c.flags, c.width, c.height, 1.0f, layout, lines), c.drawn) << c.name;
        EXPECT_EQ(layout, c.layout) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    std::wstring layout;
    int32_t lines = 0;
    for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EXPECT_FALSE(Square().LayoutText(L"ab", 0, 200, 200, scale, layout, lines)) << scale;
        EXPECT_EQ(Square().DrawTextFormatted(L"ab", 0xFFFFFFFF, 0, 0, 200, 0, 200, scale), 0) << scale;
    }
}

// The font's boxes and the message boxes break a text by one rule: laid out by the font with word wrap,
// and wrapped for a message box by the font's own measure of text, a text breaks at the same places
// (the spaces that end a wrapped line aside, which show nothing): a word that no longer fits moves on,
// a word wider than the box is cut (a path after a '/'), a line after a line feed or a break at a space
// counts only its own words, and a word as wide as the box fits on a line of its own.
TEST_F(FontTest, TheFontAndTheMessageBoxesBreakATextAlike)
{
    struct Case
    {
        const wchar_t* text;
        float width; // in glyphs of the square font
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {L"the map was compiled with warnings", 12, {L"the map was", L"compiled", L"with", L"warnings"}},
        {L"see maps/levels/tutorial.gmf now", 12, {L"see", L"maps/levels/", L"tutorial.gmf", L"now"}},
        {L"abcdefghijklmnopqrstuvwxyz", 10, {L"abcdefghij", L"klmnopqrst", L"uvwxyz"}},
        {L"missing:\nab cd ef gh", 8, {L"missing:", L"ab cd ef", L"gh"}},
        {L"aaaaa bb cc", 5, {L"aaaaa", L"bb cc"}},
        {L"aaaa bbb c", 8, {L"aaaa bbb", L"c"}},
        {L"a bbbbbb c", 6, {L"a", L"bbbbbb", L"c"}},
        {L"two\n\nbreaks  kept", 40, {L"two", L"", L"breaks  kept"}},
    };
    const auto trimmed = [](std::wstring line)
    {
        while (!line.empty() && line.back() == L' ')
        {
            line.pop_back();
        }
        return line;
    };
    // The square font and the engine's own font, each at two scales.
    CFont* engineFont = static_cast<CFontResource*>(R().GetDefaultFont())->GetFont();
    ASSERT_TRUE(engineFont && engineFont->IsReady());
    for (CFont* font : {&Square(), engineFont})
    {
        for (const float scale : {1.0f, 2.0f})
        {
            // The font's own measure of a line, glyph by glyph.
            const auto measure = [font, scale](std::wstring_view text)
            {
                float advance = 0.0f;
                for (const wchar_t c : text)
                {
                    advance += font->GetAdvance(c) * font->GetScale() * scale;
                }
                return advance;
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(WideToNarrow(c.text) + " at scale " + std::to_string(scale));
                const float width = c.width * 15.0f * scale;
                std::wstring layout;
                int32_t count = 0;
                ASSERT_TRUE(font->LayoutText(c.text, kFontWordWrap, width, 1e4f, scale, layout, count));
                std::vector<std::wstring> laidOut;
                for (std::wstring_view rest = layout;;)
                {
                    const size_t end = std::min(rest.find(L'\n'), rest.size());
                    laidOut.push_back(trimmed(std::wstring(rest.substr(0, end))));
                    if (end == rest.size())
                    {
                        break;
                    }
                    rest.remove_prefix(end + 1);
                }
                EXPECT_EQ(static_cast<size_t>(count), laidOut.size());
                std::vector<std::wstring> wrapped = plat::WrapTextLines(c.text, width, measure);
                for (std::wstring& line : wrapped)
                {
                    line = trimmed(line);
                }
                EXPECT_EQ(laidOut, wrapped);
                if (font == &Square())
                {
                    EXPECT_EQ(wrapped, c.lines);
                }
            }
        }
    }
}

// The observer is told each line as it is drawn: a formatted draw's lines as its layout placed them,
// sharing one draw number, and a single-line draw's line with the next number; nothing once it is
// taken away.
TEST_F(FontTest, TheDrawObserverIsToldEachLineWhereItIsDrawn)
{
    std::vector<STextLineDrawn> lines;
    SetTextDrawObserver([&lines](const STextLineDrawn& line) { lines.push_back(line); });
    // Glyphs of the square font are 15 wide: "aa " is 45, so "bb" moves to the next line.
    EXPECT_EQ(Square().DrawTextFormatted(L"aa bb", 0xFFFFFFFF, kFontWordWrap | kFontCentreX, 100, 150, 20, 80, 1.0f), 0);
    Square().DrawText(L"cd", 0xFFFFFFFF, 10.0f, 200.0f, 2.0f);
    SetTextDrawObserver({});
    Square().DrawText(L"unseen", 0xFFFFFFFF, 10.0f, 300.0f, 1.0f);

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, L"aa ");
    EXPECT_EQ(lines[1].text, L"bb");
    EXPECT_EQ(lines[2].text, L"cd");
    EXPECT_EQ(lines[0].draw, lines[1].draw);
    EXPECT_EQ(lines[2].draw, lines[1].draw + 1);
    // Centred across the 50 wide box, one line under the other from its top.
    EXPECT_FLOAT_EQ(lines[0].left, 102.5f);
    EXPECT_FLOAT_EQ(lines[0].right, 147.5f);
    EXPECT_FLOAT_EQ(lines[0].top, 20.0f);
    EXPECT_FLOAT_EQ(lines[1].left, 110.0f);
    EXPECT_FLOAT_EQ(lines[1].right, 140.0f);
    EXPECT_FLOAT_EQ(lines[1].top, 35.0f);
    EXPECT_FLOAT_EQ(lines[1].bottom, 50.0f);
    // A single line at scale 2 stands 30 tall around its y.
    EXPECT_FLOAT_EQ(lines[2].left, 10.0f);
    EXPECT_FLOAT_EQ(lines[2].right, 70.0f);
    EXPECT_FLOAT_EQ(lines[2].top, 185.0f);
    EXPECT_FLOAT_EQ(lines[2].bottom, 215.0f);
}

TEST_F(FontTest, DrawnTextHasInkOnlyInsideItsLineBox)
{
    R().Clear(0xFF000000);
    R().DrawText(nullptr, L"Hello", 100.0f, 100.0f, 0xFFFFFFFF, 2.0f);
    auto* font = static_cast<CFontResource*>(R().GetDefaultFont())->GetFont();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->IsReady());
    float width = 0.0f;
    for (wchar_t c : std::wstring(L"Hello"))
    {
        width += font->GetAdvance(c) * 2.0f;
    }
    const auto frame = Frame();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            if ((frame[static_cast<size_t>(y) * 640 + x] & 0x00FFFFFF) == 0)
            {
                continue;
            }
            // Scale 2 around y = 100: the line box spans 85 to 115.
            const bool inBox = x >= 100 && x <= 100 + width && y >= 85 && y <= 115;
            (inBox ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(FontTest, LongTextDrawsInBatchesLikeSeparateDraws)
{
    std::wstring text;
    for (int i = 0; i < 500; ++i)
    {
        text.push_back(static_cast<wchar_t>(L'a' + i % 26));
    }
    auto* font = static_cast<CFontResource*>(R().GetDefaultFont())->GetFont();
    ASSERT_NE(font, nullptr);
    const float scale = 0.5f;

    R().Clear(0xFF000000);
    R().DrawText(nullptr, text, 4.0f, 200.0f, 0xFFFFFFFF, scale);
    const auto whole = Frame();

    R().Clear(0xFF000000);
    float x = 4.0f;
    for (size_t start = 0; start < text.size(); start += 100)
    {
        const std::wstring piece = text.substr(start, 100);
        R().DrawText(nullptr, piece, x, 200.0f, 0xFFFFFFFF, scale);
        for (wchar_t c : piece)
        {
            x += font->GetAdvance(c) * scale;
        }
    }
    const auto pieces = Frame();
    int differing = 0;
    for (size_t i = 0; i < whole.size(); ++i)
    {
        differing += render_test::Near(whole[i], pieces[i], 8) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

// The dots of i and j stand apart from their stems where the game draws the font smallest (scale 1
// on a 640 x 480 frame: the hints and the in-game menu's warning): under each dot a row of background
// before the stem, wherever the line falls between pixel rows.
TEST_F(FontTest, TheDotsOfIAndJStandClearAtTheSmallestSize)
{
    auto* font = static_cast<CFontResource*>(R().GetDefaultFont())->GetFont();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->IsReady());
    constexpr int kSteps = 8; // the line's y at eighths of a pixel
    R().Clear(0xFF000000);
    for (int step = 0; step < kSteps; ++step)
    {
        const float y = 40.0f + 30.0f * static_cast<float>(step) + static_cast<float>(step) / kSteps;
        R().DrawText(nullptr, L"i j", 100.0f, y, 0xFFFFFFFF, 1.0f);
    }
    const auto frame = Frame();
    for (int step = 0; step < kSteps; ++step)
    {
        const float y = 40.0f + 30.0f * static_cast<float>(step) + static_cast<float>(step) / kSteps;
        float left = 100.0f;
        for (const wchar_t letter : std::wstring(L"i j"))
        {
            const float right = left + font->GetAdvance(letter);
            if (letter == L' ')
            {
                left = right;
                continue;
            }
            // The brightest pixel of each row of the glyph's cell, from its top down.
            std::string rows;
            std::vector<int> brightest;
            for (int row = static_cast<int>(y - 8.0f); row <= static_cast<int>(y + 8.0f); ++row)
            {
                int most = 0;
                for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x)
                {
                    most = std::max(most, static_cast<int>(frame[static_cast<size_t>(row) * 640 + x] & 0xFF));
                }
                brightest.push_back(most);
                rows += std::to_string(most) + " ";
            }
            // Ink of the dot, then a row of background, then ink of the stem.
            size_t at = 0;
            while (at < brightest.size() && brightest[at] < 0x60)
            {
                ++at;
            }
            const bool dot = at < brightest.size();
            while (at < brightest.size() && brightest[at] > 0x10)
            {
                ++at;
            }
            const bool gap = at < brightest.size();
            while (at < brightest.size() && brightest[at] < 0x60)
            {
                ++at;
            }
            const bool stem = at < brightest.size();
            EXPECT_TRUE(dot && gap && stem)
                << static_cast<char>(letter) << " at y " << y << ", brightest of each row from the top: " << rows;
            left = right;
        }
    }
}
