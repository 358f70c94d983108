// The tutorial's first hints as a person reads them on a screen of any shape: the real program in a
// window of 640 x 480, 1280 x 1024, 1280 x 720, 1920 x 1080 and 1680 x 1050, the world hint and the
// info box read word for word, and every glyph of theirs with its ink on the back buffer. The ink
// a glyph should have is where the same lines, drawn alone and unclipped, put it; the ink it has is
// where the frame differs from the next one drawn without the hints' texts. A glyph that the clip
// cuts leaves the frame there as it is without the text.
#include "characters/actors/Player.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/render/Font.h"
#include "core/render/FontResource.h"
#include "core/render/Renderer.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/HLText.h"
#include "level/entities/InfoBox.h"
#include "level/map/GameMap.h"
#include "tests/core/text/ShownText.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hints_on_screen
{
using menu_test::CMenuRun;
using menu_test::Menu;

// A pixel where the lines drawn alone have at least this much ink must show the text.
constexpr int kInked = 0x80;
// The text shows at a pixel where the frame differs from the one without it by this much.
constexpr int kShown = 0x20;

/// One line to check and the camera it was drawn in.
struct SCheckedLine
{
    STextLineDrawn line;
    SCamera camera;
    std::string what; ///< the hint it belongs to, for failure messages
};

/// What the probe reads back, as 0xAARRGGBB rows from the top of the back buffer.
struct SFrames
{
    enum class EWant
    {
        Nothing,
        Frame,       ///< the frame as drawn
        BlankAndInk, ///< the frame without the texts, then the lines alone
    };

    EWant want = EWant::Nothing;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> frame;
    std::vector<uint32_t> blank;
    std::vector<uint32_t> ink;
    std::vector<SCheckedLine> lines;
};

SFrames g_frames;

// Drawn last in the overlay pass: reads back the whole back buffer, and for the ink draws the lines
// alone in white over black, each in its camera, with no clip.
class CHintFramesProbe : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CHintFramesProbe()
    {
        m_drawOrder = INT_MAX;
        m_updateEnabled = false;
    }

    void DrawOverlay() override
    {
        if (g_frames.want == SFrames::EWant::Nothing || !g_Renderer)
        {
            return;
        }
        const SFrames::EWant want = g_frames.want;
        g_frames.want = SFrames::EWant::Nothing;
        g_frames.width = static_cast<int>(g_Renderer->GetWidth());
        g_frames.height = static_cast<int>(g_Renderer->GetHeight());
        g_Renderer->FlushStates();
        if (want == SFrames::EWant::Frame)
        {
            g_Renderer->GetDevice().ReadPixels(0, 0, g_frames.width, g_frames.height, g_frames.frame);
            return;
        }
        g_Renderer->GetDevice().ReadPixels(0, 0, g_frames.width, g_frames.height, g_frames.blank);
        SCamera saved;
        g_Renderer->GetCamera(saved);
        g_Renderer->DisableScissor();
        g_Renderer->FlushStates();
        g_Renderer->Clear(0xFF000000u);
        for (const SCheckedLine& checked : g_frames.lines)
        {
            g_Renderer->SetCamera(checked.camera);
            const float scale = (checked.line.bottom - checked.line.top) / kFontLineUnits;
            g_Renderer->DrawText(nullptr, checked.line.text, checked.line.left,
                                 checked.line.top + kFontLineUnits * scale / 2.0f, 0xFFFFFFFFu, scale);
        }
        g_Renderer->FlushStates();
        g_Renderer->GetDevice().ReadPixels(0, 0, g_frames.width, g_frames.height, g_frames.ink);
        g_Renderer->SetCamera(saved);
    }
};

REGISTER_ENTITY_TYPE(CHintFramesProbe, "test_hint_frames");

int Channel(uint32_t colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFF);
}

int Difference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (const int shift : {0, 8, 16})
    {
        most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    }
    return most;
}

bool Within(const CRect& inner, const CRect& outer)
{
    constexpr float kSlack = 0.5f;
    return inner.x1 >= outer.x1 - kSlack && inner.x2 <= outer.x2 + kSlack && inner.y1 >= outer.y1 - kSlack &&
           inner.y2 <= outer.y2 + kSlack;
}

std::vector<CHLText*> WorldHints()
{
    std::vector<CHLText*> hints;
    SEntityFindCursor cursor{};
    while (CEntity* entity = g_EntityManager->FindNextByType("hltext", &cursor))
    {
        hints.push_back(static_cast<CHLText*>(entity));
    }
    return hints;
}

const CInfoBox* InfoBox()
{
    return g_EntityManager ? static_cast<const CInfoBox*>(g_EntityManager->FindByType("_ibox")) : nullptr;
}

// The front hint of the info box, or "" when it shows none.
std::string InfoBoxText()
{
    const CInfoBox* box = InfoBox();
    return box && !box->GetQueue().empty() ? box->GetQueue().front().text : std::string();
}

// The glyphs of a line that lost ink on the back buffer: each glyph whose pixels, inked where the line
// is drawn alone, do not show the text in the frame.
std::string CutGlyphs(const SCheckedLine& checked)
{
    const SFrames& f = g_frames;
    const CFont* font = static_cast<CFontResource*>(g_Renderer->GetDefaultFont())->GetFont();
    const float scale = (checked.line.bottom - checked.line.top) / kFontLineUnits;
    const float sx = static_cast<float>(f.width) / 640.0f;
    const float sy = static_cast<float>(f.height) / 480.0f;
    std::string cut;
    float left = checked.line.left;
    for (const wchar_t c : checked.line.text)
    {
        const float right = left + font->GetAdvance(c) * scale;
        const CRect glyph =
            shown_text::ToScreen(checked.camera, CRect(left, checked.line.top, right, checked.line.bottom));
        left = right;
        const int x0 = std::max(0, static_cast<int>(std::floor(glyph.x1 * sx)));
        const int x1 = std::min(f.width, static_cast<int>(std::ceil(glyph.x2 * sx)));
        const int y0 = std::max(0, static_cast<int>(std::floor(glyph.y1 * sy)));
        const int y1 = std::min(f.height, static_cast<int>(std::ceil(glyph.y2 * sy)));
        int inked = 0;
        int lost = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x);
                if (Channel(f.ink[at], 8) < kInked)
                {
                    continue;
                }
                ++inked;
                lost += Difference(f.frame[at], f.blank[at]) < kShown ? 1 : 0;
            }
        }
        if (lost > 0)
        {
            cut += "'" + std::string(1, static_cast<char>(c)) + "' (" + std::to_string(lost) + " of " +
                   std::to_string(inked) + " inked pixels) ";
        }
    }
    return cut;
}

class HintsOnScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearCampaign(); }

    void TearDown() override
    {
        ClearCampaign();
        g_frames = SFrames();
    }

    testing_support::ScopedTempDir m_dir;
};

// Reads the hints of the next frame: its lines caught and its pixels read back; then the frame after
// it drawn without the hints' texts, and the caught lines alone. Checks that each world hint wholly on
// the screen and the info box read as their texts say, and that none of their glyphs lost ink.
void AppendHintCheck(CMenuRun& run, const std::string& moment, const std::shared_ptr<int>& checkedHints)
{
    auto shown = std::make_shared<std::unique_ptr<shown_text::CShownText>>();
    auto texts = std::make_shared<std::vector<std::pair<CHLText*, std::string>>>();
    auto box = std::make_shared<SInfoBoxEntry>();
    run.Then(
           [shown]
           {
               *shown = std::make_unique<shown_text::CShownText>();
               g_frames.want = SFrames::EWant::Frame;
           })
        .Then(
            [shown, texts, box, moment, checkedHints]
            {
                ASSERT_FALSE(g_frames.frame.empty()) << moment << ": the frame was not read";
                const std::vector<shown_text::SShownBlock> blocks = (*shown)->Blocks();
                shown->reset();
                const auto mapTexts = shown_text::ReadMapTexts(".", "tutorial");
                g_frames.lines.clear();

                // The info box's front hint.
                const CInfoBox* infoBox = InfoBox();
                ASSERT_NE(infoBox, nullptr);
                ASSERT_FALSE(infoBox->GetQueue().empty()) << moment << ": the info box shows nothing";
                *box = infoBox->GetQueue().front();
                const CRect boxText(CInfoBox::kTextLeft, CInfoBox::kTextTop, CInfoBox::kTextRight,
                                    CInfoBox::kTextBottom);
                std::vector<std::wstring> read;
                for (const shown_text::SShownBlock& block : blocks)
                {
                    if (block.OnOverlay() && Within(block.bounds, boxText))
                    {
                        const std::vector<std::wstring> words = block.Words();
                        read.insert(read.end(), words.begin(), words.end());
                        for (const STextLineDrawn& line : block.lines)
                        {
                            g_frames.lines.push_back({line, block.camera, "the info box's \"" + box->text + "\""});
                        }
                    }
                }
                EXPECT_EQ(shown_text::Joined(read), shown_text::Joined(shown_text::ExpectedWords(box->text, mapTexts)))
                    << moment << ": the info box's \"" << box->text << "\"";

                // Every world hint wholly on the screen.
                const CRect screen(0.0f, 0.0f, 640.0f, 480.0f);
                for (CHLText* hint : WorldHints())
                {
                    const CRect area(hint->x - hint->extX, hint->y - hint->extY, hint->x + hint->extX,
                                     hint->y + hint->extY);
                    std::vector<std::wstring> hintRead;
                    bool onScreen = false;
                    for (const shown_text::SShownBlock& block : blocks)
                    {
                        if (block.OnOverlay() || !Within(block.bounds, area) ||
                            !Within(shown_text::ToScreen(block.camera, area), screen))
                        {
                            continue;
                        }
                        onScreen = true;
                        const std::vector<std::wstring> words = block.Words();
                        hintRead.insert(hintRead.end(), words.begin(), words.end());
                        for (const STextLineDrawn& line : block.lines)
                        {
                            g_frames.lines.push_back({line, block.camera, "the world hint \"" + hint->text + "\""});
                        }
                    }
                    if (!onScreen)
                    {
                        continue;
                    }
                    ++*checkedHints;
                    EXPECT_EQ(shown_text::Joined(hintRead),
                              shown_text::Joined(shown_text::ExpectedWords(hint->text, mapTexts)))
                        << moment << ": the world hint \"" << hint->text << "\"";
                    texts->emplace_back(hint, hint->text);
                    hint->text.clear();
                }
                // The info box's hint in place, its text not drawn.
                EntityParamMap params = {
                    {"text", box->text}, {"time", std::to_string(box->time)}, {"color", "0"}, {"i", "3"}};
                g_EntityManager->FindByType("_ibox")->SetParams(&params);
                g_frames.want = SFrames::EWant::BlankAndInk;
            })
        .Then(
            [texts, box, moment]
            {
                for (auto& [hint, text] : *texts)
                {
                    hint->text = text;
                }
                EntityParamMap params = {{"text", box->text},
                                         {"time", std::to_string(box->time)},
                                         {"color", std::to_string(box->colour)},
                                         {"i", "3"}};
                g_EntityManager->FindByType("_ibox")->SetParams(&params);
                ASSERT_EQ(g_frames.blank.size(), g_frames.frame.size()) << moment;
                ASSERT_EQ(g_frames.ink.size(), g_frames.frame.size()) << moment;
                ASSERT_FALSE(g_frames.lines.empty()) << moment;
                for (const SCheckedLine& checked : g_frames.lines)
                {
                    std::string line;
                    for (const wchar_t c : checked.line.text)
                    {
                        line.push_back(static_cast<char>(c));
                    }
                    EXPECT_EQ(CutGlyphs(checked), "")
                        << moment << ": " << checked.what << ", its line \"" << line << "\" lost ink";
                }
            });
}
} // namespace hints_on_screen

using hints_on_screen::HintsOnScreenTest;
using menu_test::Menu;

// At each size the tutorial is started from the main menu; while its goal shows, the info box (the
// goal) and the world hint by the start (how to move) are read.
TEST_F(HintsOnScreenTest, TheTutorialsFirstHintsReadWholeOnEveryShapeOfWindow)
{
    route_test::PrepareLevelFolder();

    struct SSize
    {
        int width;
        int height;
    };

    const SSize sizes[] = {{640, 480}, {1280, 1024}, {1280, 720}, {1920, 1080}, {1680, 1050}};
    for (const SSize& size : sizes)
    {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        auto checkedHints = std::make_shared<int>(0);
        menu_test::CMenuRun run;
        // SDL's offscreen display lists no mode beyond 1024 x 768, so the game refuses these sizes in
        // config.cfg: the frame is given its size as the settings give it (the pending presentation,
        // then SetFullscreen) before the title screen goes on.
        run.Then(
            [&size]
            {
                g_Renderer->m_pendingPresentation.backBufferWidth = static_cast<uint32_t>(size.width);
                g_Renderer->m_pendingPresentation.backBufferHeight = static_cast<uint32_t>(size.height);
                g_Renderer->SetFullscreen();
            });
        route_test::ToGamePage(run)
            .ClickOn([] { return CMainMenuTestAccess(Menu()).TutorialButton(); })
            .Until(
                [] {
                    return FindGameMap() && FindGameMap()->IsLoaded() && FindPlayer() &&
                           !hints_on_screen::InfoBoxText().empty();
                },
                30 * 60)
            .Wait(10)
            .Then(
                [&size]
                {
                    ASSERT_EQ(g_Renderer->GetActivePresentation().backBufferWidth, static_cast<uint32_t>(size.width));
                    ASSERT_EQ(g_Renderer->GetActivePresentation().backBufferHeight, static_cast<uint32_t>(size.height));
                    ASSERT_NE(g_EntityManager->Create("test_hint_frames", nullptr), nullptr);
                });
        hints_on_screen::AppendHintCheck(run, name, checkedHints);
        EXPECT_GT(run.Run(), 0);
        EXPECT_GE(*checkedHints, 1) << "no world hint stood wholly on the screen";
        ClearCampaign();
    }
}
