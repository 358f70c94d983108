// The info box: hints taken from parameters and from "hint_add", their queue order and timing on a
// stepped clock, and the panel with its text as read back from the screen.
#include "level/entities/InfoBox.h"

#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/render/Font.h"
#include "core/render/FontResource.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "tests/level/entities/HudTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using hud_test::CHudApp;
using map_test::PixelOf;

namespace
{
struct SStepClock
{
    explicit SStepClock(float step) : saved(g_DeltaTime) { g_DeltaTime = step; }

    ~SStepClock() { g_DeltaTime = saved; }

    float saved;
};

void Add(CInfoBox& box, const EntityParamMap& values)
{
    EntityParamMap params = values;
    box.SetParams(&params);
}

std::vector<std::string> Texts(const CInfoBox& box)
{
    std::vector<std::string> texts;
    for (const SInfoBoxEntry& entry : box.GetQueue())
    {
        texts.push_back(entry.text);
    }
    return texts;
}

// Steps until the front hint is no longer `text`; answers the number of steps it took.
int StepsWhileShowing(CInfoBox& box, const std::string& text, int limit = 10000)
{
    int steps = 0;
    while (!box.GetQueue().empty() && box.GetQueue().front().text == text && steps < limit)
    {
        box.Update();
        ++steps;
    }
    return steps;
}
} // namespace

TEST(CInfoBox, ParametersMakeOneHintOrAreRefused)
{
    testing_support::ScopedTempDir dir;
    LogOpen();

    struct Case
    {
        EntityParamMap params;
        bool queued;
        float time;
        uint32_t colour;
        bool logged;
    };

    const Case cases[] = {
        {{{"text", "Find the key"}, {"time", "4"}}, true, 4.0f, 0xFFFFFFFFu, false},
        // A negative time is a tenth of a second per character, times its magnitude.
        {{{"text", "abcdefghijklmnopqrstuvwxy"}, {"time", "-1"}}, true, 2.5f, 0xFFFFFFFFu, false},
        {{{"text", "abcde"}, {"time", "-2"}}, true, 1.0f, 0xFFFFFFFFu, false},
        {{{"text", "x"}, {"time", "3"}, {"color", "4294934528"}}, true, 3.0f, 0xFFFF8000u, false},
        // Colours read as unsigned decimal: a sign wraps, anything past 32 bits saturates.
        {{{"text", "x"}, {"time", "3"}, {"color", "-1"}}, true, 3.0f, 0xFFFFFFFFu, false},
        {{{"text", "x"}, {"time", "3"}, {"color", "99999999999"}}, true, 3.0f, 0xFFFFFFFFu, false},
        {{{"text", "x"}, {"time", "3"}, {"color", "red"}}, true, 3.0f, 0u, false},
        {{{"text", "only a text"}}, false, 0.0f, 0u, true},
        {{{"time", "5"}}, false, 0.0f, 0u, true},
        {{{"color", "5"}, {"i", "2"}}, false, 0.0f, 0u, false},
        {{}, false, 0.0f, 0u, false},
    };
    for (const Case& c : cases)
    {
        LogClose();
        LogOpen();
        CInfoBox box;
        Add(box, c.params);
        ASSERT_EQ(box.GetQueue().size(), c.queued ? 1u : 0u);
        if (c.queued)
        {
            EXPECT_NEAR(box.GetQueue().front().time, c.time, 1e-5f);
            EXPECT_EQ(box.GetQueue().front().colour, c.colour);
        }
        const std::string log = testing_support::ReadFileText("last_run.log");
        EXPECT_EQ(log.find("INFOBOX: Error - argument count too small\n") != std::string::npos, c.logged) << log;
    }
    LogClose();
}

TEST(CInfoBox, InsertionModesPlaceTheHint)
{
    struct Case
    {
        const char* mode;
        bool startEmpty;
        std::vector<std::string> order;
    };

    const Case cases[] = {
        {"0", false, {"a", "b", "new"}},
        {"", false, {"a", "b", "new"}},
        {"1", false, {"a", "new", "b"}},
        {"2", false, {"new", "a", "b"}},
        {"3", false, {"new", "b"}},
        {"7", false, {"a", "b", "new"}},
        {"1", true, {}},
        {"2", true, {"new"}},
        {"3", true, {"new"}},
    };
    for (const Case& c : cases)
    {
        CInfoBox box;
        if (!c.startEmpty)
        {
            Add(box, {{"text", "a"}, {"time", "5"}});
            Add(box, {{"text", "b"}, {"time", "5"}});
        }
        Add(box, {{"text", "new"}, {"time", "1"}, {"i", c.mode}});
        EXPECT_EQ(Texts(box), c.order) << "mode " << c.mode;
    }
}

TEST(CInfoBox, HintsShowForTheirTimeOneAfterAnother)
{
    // Steps of the game's length: two hints of 2 s and 3 s show for 2 s and then 3 s.
    {
        SStepClock clock(1.0f / 30.0f);
        CInfoBox box;
        Add(box, {{"text", "first"}, {"time", "2"}});
        Add(box, {{"text", "second"}, {"time", "3"}});
        EXPECT_NEAR(StepsWhileShowing(box, "first"), 60, 1);
        EXPECT_NEAR(StepsWhileShowing(box, "second"), 90, 1);
        EXPECT_TRUE(box.GetQueue().empty());
    }
    // Exact steps: a hint that ends exactly at 0 lets the next one lose a whole step with it, and
    // an overshoot is taken from the next one.
    {
        SStepClock clock(0.25f);
        CInfoBox box;
        Add(box, {{"text", "first"}, {"time", "2"}});
        Add(box, {{"text", "second"}, {"time", "3"}});
        EXPECT_EQ(StepsWhileShowing(box, "first"), 8);
        EXPECT_FLOAT_EQ(box.GetQueue().front().time, 2.75f);
        EXPECT_EQ(StepsWhileShowing(box, "second"), 11);

        Add(box, {{"text", "short"}, {"time", "0.1"}});
        Add(box, {{"text", "next"}, {"time", "1"}});
        box.Update();
        ASSERT_EQ(Texts(box), std::vector<std::string>{"next"});
        EXPECT_FLOAT_EQ(box.GetQueue().front().time, 0.85f);
    }
    // A hint put in front shows at once; the one it pushed back resumes with what it had left.
    {
        SStepClock clock(1.0f / 30.0f);
        CInfoBox box;
        Add(box, {{"text", "old"}, {"time", "4"}});
        for (int i = 0; i < 30; ++i)
        {
            box.Update();
        }
        Add(box, {{"text", "urgent"}, {"time", "1"}, {"i", "2"}});
        EXPECT_NEAR(StepsWhileShowing(box, "urgent"), 30, 1);
        EXPECT_NEAR(StepsWhileShowing(box, "old"), 90, 1);
    }
    // A stopped game keeps the hint up.
    {
        SStepClock clock(0.0f);
        CInfoBox box;
        Add(box, {{"text", "held"}, {"time", "1"}});
        for (int i = 0; i < 100; ++i)
        {
            box.Update();
        }
        EXPECT_EQ(Texts(box), std::vector<std::string>{"held"});
    }
}

TEST(CInfoBox, AnOverlongQueueIsCappedAndLogged)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    CInfoBox box;
    for (size_t i = 0; i < CInfoBox::kMaxQueue + 6; ++i)
    {
        Add(box, {{"text", "hint " + std::to_string(i)}, {"time", "1"}});
    }
    Add(box, {{"text", "in front"}, {"time", "1"}, {"i", "2"}});
    LogClose();
    ASSERT_EQ(box.GetQueue().size(), CInfoBox::kMaxQueue);
    EXPECT_EQ(box.GetQueue().front().text, "in front");
    EXPECT_EQ(box.GetQueue().back().text, "hint " + std::to_string(CInfoBox::kMaxQueue - 2));
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("INFOBOX: Queue full"), std::string::npos);
}

TEST(CInfoBox, HintAddFromAScriptReachesTheInfoBox)
{
    CHudApp app;
    auto* box = static_cast<CInfoBox*>(g_EntityManager->Create("_ibox", nullptr));
    ASSERT_NE(box, nullptr);
    testing_support::WriteFileText("hints.lua", "function plain() hint_add(\"Go\", 4) end\n"
                                                "function full() hint_add(\"Red\", -1, 4294901760, 2) end\n"
                                                "function alone() hint_add(\"Text only\") end\n"
                                                "function hole() hint_add(\"Hole\", nil, 5) end\n"
                                                "function none() hint_add() end\n"
                                                "function table() hint_add({}, 3) end\n");
    CScriptEngine engine;
    ASSERT_TRUE(engine.RunFile(L"hints.lua"));
    engine.RegisterFunction("hint_add", g_ScriptFunctions->Find("hint_add"));

    for (const char* function : {"plain", "full", "alone", "hole", "none", "table"})
    {
        EXPECT_TRUE(engine.CallFunction(function)) << function;
    }
    ASSERT_EQ(box->GetQueue().size(), 2u);
    EXPECT_EQ(box->GetQueue()[0].text, "Red");
    EXPECT_FLOAT_EQ(box->GetQueue()[0].time, 0.3f);
    EXPECT_EQ(box->GetQueue()[0].colour, 0xFFFF0000u);
    EXPECT_EQ(box->GetQueue()[1].text, "Go");
    EXPECT_FLOAT_EQ(box->GetQueue()[1].time, 4.0f);
    const std::string log = map_test::CMapApp::Log();
    size_t errors = 0;
    for (size_t at = log.find("INFOBOX: Error"); at != std::string::npos; at = log.find("INFOBOX: Error", at + 1))
    {
        ++errors;
    }
    EXPECT_EQ(errors, 3u) << log; // the text alone, the text with a hole, the table with a time

    // Without an info box (no level running) nothing happens.
    g_EntityManager->Delete(box);
    EXPECT_TRUE(engine.CallFunction("plain"));
}

TEST(CInfoBox, TheFrontHintIsDrawnInItsPanelAndClippedToItsBox)
{
    CHudApp app;
    auto* box = static_cast<CInfoBox*>(g_EntityManager->Create("_ibox", nullptr));
    ASSERT_NE(box, nullptr);

    // Nothing at all while the queue is empty.
    std::vector<uint32_t> frame = app.DrawFullFrame();
    EXPECT_EQ(PixelOf(frame, 70, 315), 0xFF000000u);

    EntityParamMap params{{"text", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}, {"time", "4"}};
    box->SetParams(&params);
    frame = app.DrawFullFrame();
    // The panel (10, 250)-(130, 380) in 0x3F20A354 over black.
    const uint32_t panel = frame[static_cast<size_t>(375) * 640 + 12];
    EXPECT_NEAR(hud_test::RedOf(panel), 0x20 * 63 / 255, 2);
    EXPECT_NEAR(hud_test::GreenOf(panel), 0xA3 * 63 / 255, 2);
    EXPECT_NEAR(hud_test::BlueOf(panel), 0x54 * 63 / 255, 2);
    EXPECT_EQ(PixelOf(frame, 8, 315), 0xFF000000u);
    EXPECT_EQ(PixelOf(frame, 132, 315), 0xFF000000u);

    // White text inside the box; nothing of the over-long line past its right edge.
    int inside = 0;
    int outside = 0;
    for (int y = 255; y < 380; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            if (hud_test::GreenOf(PixelOf(frame, x, y)) > 0xC0)
            {
                (x >= 20 && x < 120 ? inside : outside) += 1;
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    // A coloured hint in front takes the panel's text.
    EntityParamMap urgent{{"text", "MMMM"}, {"time", "4"}, {"color", "4294901760"}, {"i", "2"}};
    box->SetParams(&urgent);
    frame = app.DrawFullFrame();
    int red = 0;
    for (int y = 260; y < 370; ++y)
    {
        for (int x = 20; x < 120; ++x)
        {
            const uint32_t c = PixelOf(frame, x, y);
            red += hud_test::RedOf(c) > 0xC0 && hud_test::GreenOf(c) < 0x60 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 10);
}

TEST(CInfoBox, AHintLongerThanALineWrapsAtWordEndsInsideItsBox)
{
    CHudApp app;
    auto* box = static_cast<CInfoBox*>(g_EntityManager->Create("_ibox", nullptr));
    ASSERT_NE(box, nullptr);
    auto* fontResource = static_cast<CFontResource*>(g_Renderer->GetDefaultFont());
    ASSERT_NE(fontResource, nullptr);
    fontResource->EnsureLoaded(0);
    const CFont* font = fontResource->GetFont();
    ASSERT_TRUE(font && font->IsReady());

    // A word that fits the 100-unit box alone, while two of them with a space between do not.
    std::string word;
    float width = 0.0f;
    while (2.0f * width + font->GetAdvance(L' ') <= 100.0f)
    {
        word += 'M';
        width += font->GetAdvance(L'M');
    }
    ASSERT_LE(width, 100.0f);

    // Lit pixels of the front hint: inside the text box, and anywhere else on the screen.
    struct SInk
    {
        int inside = 0;
        int outside = 0;
        int lines = 0; // 15-unit line bands from the box's top that hold ink
    };
    const auto ink = [&app](const std::string& text)
    {
        auto* hint = static_cast<CInfoBox*>(g_EntityManager->FindByType("_ibox"));
        EntityParamMap params{{"text", text}, {"time", "4"}, {"i", "3"}};
        hint->SetParams(&params);
        const std::vector<uint32_t> frame = app.DrawFullFrame();
        SInk result;
        bool band[8] = {};
        for (int y = 0; y < 480; ++y)
        {
            for (int x = 0; x < 640; ++x)
            {
                if (hud_test::GreenOf(PixelOf(frame, x, y)) <= 0xC0)
                {
                    continue;
                }
                const bool inside = x >= 20 && x < 120 && y >= 260 && y < 370;
                (inside ? result.inside : result.outside) += 1;
                if (inside)
                {
                    band[(y - 260) / 15] = true;
                }
            }
        }
        for (bool b : band)
        {
            result.lines += b ? 1 : 0;
        }
        return result;
    };

    const SInk one = ink(word);
    ASSERT_GT(one.inside, 20);
    EXPECT_EQ(one.lines, 1);
    // Each word on its own line and drawn whole: three times the ink of one, nothing cut off.
    const SInk three = ink(word + " " + word + " " + word);
    EXPECT_EQ(three.lines, 3);
    EXPECT_EQ(three.inside, 3 * one.inside);
    EXPECT_EQ(three.outside, 0);
}
