// The "fx_" script functions through a real script engine on a real renderer: argument checks,
// handles a script cannot forge, bursts placed from script values, effects freed with their state,
// and an explosion a script moves and draws, read back from the screen.
#include "characters/combat/FXScriptFunctions.h"

#include "characters/combat/FXBulletHit.h"
#include "characters/combat/FXExplosion.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using render_test::RenderFixture;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace
{
// Set only by Capture() and cleared in SetUp, so a test whose script never calls capture() fails
// its ASSERT_NE instead of reaching a state left over from an earlier test.
lua_State* g_capturedState = nullptr;

// capture(): lets the test reach the effects of the state the script runs on.
int Capture(lua_State* state)
{
    // Returning 0 gives the script no return values; the state is kept only so the test can look
    // up that state's effects by handle.
    g_capturedState = state;
    return 0;
}

// The search restarts one character past each match, so overlapping matches count: "aaa" holds
// "aa" twice.
size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    {
        ++count;
    }
    return count;
}

class FXScriptTest : public RenderFixture
{
protected:
    // The fx textures are copied into the scratch folder so the effects can load them by relative
    // path. g_DeltaTime is saved and fixed at 1/30 s so every fx_move is one known step; TearDown
    // restores it.
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        std::filesystem::create_directories("textures");
        std::filesystem::copy(testing_support::DataDir() / "textures/fx", "textures/fx");
        LogOpen();
        CreateRenderer(320, 240);
        m_savedDelta = g_DeltaTime;
        g_DeltaTime = 1.0f / 30.0f;
        g_capturedState = nullptr;
    }

    void TearDown() override
    {
        // The engine goes first, while the renderer still exists: closing its state frees every
        // effect, and with them their textures and buffers.
        m_engine.reset();
        g_DeltaTime = m_savedDelta;
        RenderFixture::TearDown();
        g_Renderer = nullptr;
        // The log is closed before the scratch folder holding it is removed.
        LogClose();
        m_dir.reset();
    }

    // Runs the code's main chunk in a fresh engine and gives the state every registered function, as
    // a level script gets them, plus capture().
    CScriptEngine& Load(const std::string& code)
    {
        WriteFileText("s.lua", code);
        // Replacing the engine destroys the previous one, and with it any effects it still held.
        m_engine = std::make_unique<CScriptEngine>();
        // The main chunk runs before any function is registered, so top-level code can only define
        // functions. fx_ calls belong inside them and run later through CallFunction.
        EXPECT_TRUE(m_engine->RunFile(L"s.lua")) << ReadFileText("last_run.log");
        for (const auto& [name, handler] : g_ScriptFunctions->Entries())
        {
            m_engine->RegisterFunction(name.c_str(), handler);
        }
        m_engine->RegisterFunction("capture", &Capture);
        return *m_engine;
    }

    // Keyed by name; if a name came twice, the later entry would win.
    std::map<std::string, SScriptGlobal> Globals() const
    {
        std::map<std::string, SScriptGlobal> byName;
        for (const SScriptGlobal& global : m_engine->CollectGlobals())
        {
            byName[global.name] = global;
        }
        return byName;
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::unique_ptr<CScriptEngine> m_engine;
    float m_savedDelta = 0.0f;
};
} // namespace

TEST_F(FXScriptTest, EveryFunctionIsRegistered)
{
    for (const char* name :
         {"fx_move", "fx_draw", "fx_destroy", "fx_bullethit_create", "fx_muzzleflash_create", "fx_bloodsplat_create",
          "fx_smokepuff_create", "fx_explosion_create", "fx_create_instance"})
    {
        // Each name must be in the registry that Load copies into every engine.
        EXPECT_NE(g_ScriptFunctions->Find(name), nullptr) << name;
    }
}

TEST_F(FXScriptTest, WrongCountsAndForgedHandlesDoNothing)
{
    CScriptEngine& engine = Load(R"(
        function Test()
            capture()
            h = fx_bullethit_create(1, 2, 3)   -- arguments of a create are ignored
            fx_create_instance(h, 1, 2, 3, 4)
            fx_create_instance(h, 1, 2, 3, 4, 5, 6)
            fx_move(h, 1)
            fx_draw()
            fx_destroy(h, h)
            local list = {0, -1, 999, 2^40, 0.4, "abc", 1e300}
            for i = 1, #list do
                local forged = list[i]
                fx_move(forged)
                fx_draw(forged)
                fx_create_instance(forged, 1, 2, 3, 4, 5)
                fx_destroy(forged)
            end
            fx_move(nil)
            fx_destroy({})
            g = fx_smokepuff_create()
            fx_destroy(g)
            fx_move(g)
            fx_draw(g)
            fx_create_instance(g, 1, 2, 3, 4, 5)
            fx_destroy(g)
            k = fx_muzzleflash_create()
        end)");
    // Only log lines written during Test are counted, not anything the main chunk or earlier tests
    // wrote.
    const size_t logBefore = ReadFileText("last_run.log").size();
    ASSERT_TRUE(engine.CallFunction("Test"));
    const std::string log = ReadFileText("last_run.log").substr(logBefore);
    // Exactly two: the 4- and 6-argument calls. The forged-handle calls use the right count and so
    // add no such line.
    EXPECT_EQ(CountOf(log, "FX_CREATE_INSTANCE: wrong argument count\n"), 2u);
    const auto globals = Globals();
    // Handles are handed out 1, 2, 3 in creation order.
    EXPECT_EQ(globals.at("h").number, 1.0);
    EXPECT_EQ(globals.at("g").number, 2.0);
    EXPECT_EQ(globals.at("k").number, 3.0); // a destroyed handle is never given out again
    ASSERT_NE(g_capturedState, nullptr);
    // Only h and k remain. Destroying g twice and destroying forged handles removed nothing else.
    EXPECT_EQ(CountScriptEffects(g_capturedState), 2u);
    auto* hit = dynamic_cast<CFXBulletHit*>(FindScriptEffect(g_capturedState, 1));
    ASSERT_NE(hit, nullptr); // the wrong counts left it alone, and nothing was fired
    // No particle is alive, so neither wrong-count call fired h.
    EXPECT_EQ(hit->GetSparks().GetAliveCount(), 0u);
    EXPECT_EQ(FindScriptEffect(g_capturedState, 2), nullptr);
}

TEST_F(FXScriptTest, ABurstTakesItsPlaceFromTheArguments)
{
    // Odd reads the global h, so it only works after Test has run in the same state.
    CScriptEngine& engine = Load(R"(
        function Test()
            capture()
            h = fx_bullethit_create()
            fx_create_instance(h, 100, 200, 0, 0, 150)
            e = fx_explosion_create()
            fx_create_instance(e, "40", "50.5", 0, 0, 75)
        end
        function Odd()
            fx_create_instance(h, nil, {}, true, false, nil)
        end)");
    ASSERT_TRUE(engine.CallFunction("Test"));
    ASSERT_NE(g_capturedState, nullptr);
    const auto globals = Globals();
    // Handles come back as Lua numbers and are cast to the integer key of the effect lookup.
    auto* hit =
        dynamic_cast<CFXBulletHit*>(FindScriptEffect(g_capturedState, static_cast<int32_t>(globals.at("h").number)));
    auto* blast =
        dynamic_cast<CFXExplosion*>(FindScriptEffect(g_capturedState, static_cast<int32_t>(globals.at("e").number)));
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(blast, nullptr);

    // A zero direction: sparks spread +-55 degrees around +x, the puff drifts at 0 to 1 pixel/s.
    EXPECT_EQ(hit->GetSparks().spawnBoxMin, CVec2(97, 197));
    // A box of +-3 pixels around the point (100, 200) given by the script.
    EXPECT_EQ(hit->GetSparks().spawnBoxMax, CVec2(103, 203));
    // 0.9599311 rad is 55 x pi / 180.
    EXPECT_NEAR(hit->GetSparks().velocityAngle.min, -0.9599311f, 1e-6f);
    EXPECT_NEAR(hit->GetSparks().velocityAngle.max, 0.9599311f, 1e-6f);
    // One burst fires 10 sparks.
    EXPECT_EQ(hit->GetSparks().GetAliveCount(), 10u);
    EXPECT_EQ(hit->GetPuff().GetEmitter().speedRange.min, 0.0f);
    EXPECT_EQ(hit->GetPuff().GetEmitter().speedRange.max, 1.0f);

    // Strings are read as numbers; "sz" 75 halves the explosion.
    EXPECT_EQ(blast->GetSmoke().spawnBoxMin, CVec2(38.5f, 49.0f));
    // Half of the unscaled 75 (fire start size) and 165 (smoke end size), since 75 / 150 = 0.5.
    // The smoke box shrinks the same way, to +-1.5, so its corner is (40 - 1.5, 50.5 - 1.5).
    EXPECT_NEAR(blast->GetFire2().startSizeRange.min, 37.5f, 1e-4f);
    EXPECT_NEAR(blast->GetSmoke().endSizeRange.max, 82.5f, 1e-4f);

    // nil, a table and booleans count as 0.
    ASSERT_TRUE(engine.CallFunction("Odd"));
    EXPECT_EQ(hit->GetSparks().spawnBoxMin, CVec2(-3, -3));
    // No update ran in between, so the first 10 sparks are still alive next to the 10 new ones.
    EXPECT_EQ(hit->GetSparks().GetAliveCount(), 20u);
}

TEST_F(FXScriptTest, ClosingTheStateFreesEveryEffect)
{
    // Taken before any engine exists, so each case must return to exactly this count.
    const size_t baseline = R().GetResourceCount();
    const std::string code = R"(
        function Make()
            for i = 1, 3 do
                fx_bullethit_create(); fx_muzzleflash_create(); fx_bloodsplat_create()
                fx_smokepuff_create(); fx_explosion_create()
            end
            -- one effect destroyed by the script itself
            fx_destroy(fx_explosion_create())
        end)";

    struct Case
    {
        const char* name;
        void (*close)(std::unique_ptr<CScriptEngine>&);
    };

    const Case cases[] = {
        {"Close", [](std::unique_ptr<CScriptEngine>& e) { e->Close(); }},
        {"a new script in the same engine",
         [](std::unique_ptr<CScriptEngine>& e)
         {
             WriteFileText("t.lua", "x = 1");
             e->RunFile(L"t.lua");
         }},
        {"deleting the engine", [](std::unique_ptr<CScriptEngine>& e) { e.reset(); }},
        {"an error in the script", [](std::unique_ptr<CScriptEngine>& e) { e->CallFunction("Broken"); }},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a new engine; Load destroys the one the previous case left behind.
        // Broken raises a Lua error when called.
        CScriptEngine& engine = Load(code + "\nfunction Broken() error('stop') end");
        ASSERT_TRUE(engine.CallFunction("Make")) << c.name;
        // Make leaves 15 effects alive, which must hold resources, or the check after closing
        // would prove nothing.
        EXPECT_GT(R().GetResourceCount(), baseline) << c.name;
        // For "deleting the engine" m_engine becomes null here, and the next Load builds a new
        // one.
        c.close(m_engine);
        // Every emitter gave back its texture and its vertex buffer.
        EXPECT_EQ(R().GetResourceCount(), baseline) << c.name;
    }
}

TEST_F(FXScriptTest, AScriptedExplosionLightsTheCentreUntilItHasBurntOut)
{
    // (320, 240) is the centre of the virtual 640 x 480 screen, which the 320 x 240 target shows
    // at half scale, so the blast lands on pixel (160, 120).
    CScriptEngine& engine = Load(R"(
        function OnInit()
            blast = fx_explosion_create()
            fx_create_instance(blast, 320, 240, 0, 0, 150)
        end
        function OnFrameMove() fx_move(blast) end
        function OnFrameDraw() fx_draw(blast) end)");
    ASSERT_TRUE(engine.CallFunction("OnInit"));
    constexpr uint32_t kDark = 0xFF101820;
    // Sum of the three low colour bytes, 0 to 765; the top byte is left out.
    auto brightness = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    int brightSteps = 0;
    uint32_t centre = 0;
    for (int step = 1; step <= 75; ++step) // 2.5 s of fixed steps
    {
        ASSERT_TRUE(engine.CallFunction("OnFrameMove"));
        R().SetCamera(SCamera()); // the default camera shows the virtual 640 x 480 screen
        R().Clear(kDark);
        ASSERT_TRUE(engine.CallFunction("OnFrameDraw"));
        // Starts at -1, so a read that did not write the value would fail the check below.
        int32_t additive = -1;
        R().GetRenderMode(2, additive);
        EXPECT_EQ(additive, 0); // the fire's additive blending is switched off again
        centre = Pixel(160, 120);
        // The first 10 steps are the first third of a second.
        if (step <= 10)
        {
            // While the fire lives the centre is far brighter than the dark screen.
            EXPECT_GT(brightness(centre), brightness(kDark) + 150) << "step " << step << std::hex << " " << centre;
        }
        // Counts every step on which the centre is still visibly lit, by a lower margin of 30.
        brightSteps += brightness(centre) > brightness(kDark) + 30 ? 1 : 0;
    }
    EXPECT_GE(brightSteps, 10);
    // After 2.5 s the centre must equal the clear colour exactly, not merely be close to it.
    EXPECT_EQ(centre, kDark); // everything has burnt out and drifted away
}
