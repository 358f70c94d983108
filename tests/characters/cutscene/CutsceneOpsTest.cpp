// The cutscene commands on real characters: one table of command, parameters and the change it makes
// (or does not make), each row run on a fresh scene.
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "characters/anim/CharBody.h"
#include "characters/cutscene/Cutscene.h"
#include "core/app/GameApp.h"
#include "core/physics/PhysicsWorld.h"
#include "core/script/ScriptEngine.h"
#include "level/entities/LevelScript.h"
#include "tests/characters/actors/PlayerFixture.h"
#include "tests/characters/cutscene/CutsceneTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using cutscene_test::CCutsceneScene;

namespace
{
// The characters a row works on.
struct SCast
{
    CCutsceneScene& scene;
    CHCsChar* civ;
    // Left null when the cast is built and set in the loop, because the cutscene under test is
    // added after the civilian.
    CCutscene* cutscene;
};

// A limb's linear velocity as the physics world holds it (also for a frozen, animated limb).
b2Vec2 LimbVelocity(const CHCharacter* character, int limb)
{
    return g_PhysicsWorld->GetBodyLinearVelocity(character->GetBody()->GetLimb(limb));
}

// The face's texture cell (the head sprite's UV rectangle), which the face expression chooses.
constexpr size_t kFaceUVRect = 5;

// The face's UV cell is copied, so it can be compared after the expression has been changed again.
SUVQuad HeadCell(const CHCharacter* character)
{
    return (*character->GetBody()->m_activeUVs)[kFaceUVRect];
}

// A level script whose function Hit counts its calls in the global "hits".
void AddLevelScript(SCast&)
{
    testing_support::WriteFileText("maps/count.lua", "hits = 0\nfunction Hit() hits = hits + 1 end\n");
    EntityParamMap params{{"script", "maps/count.lua"}};
    // An ASSERT inside this void helper only leaves the helper; the row's check then shows the
    // missing script.
    ASSERT_NE(g_EntityManager->Create("level_script", &params), nullptr);
}

// Reads the Lua global "hits" through the script engine's list of globals, and gives -1 when no
// such global exists, so a check for 0 or 1 then fails.
double LevelScriptHits()
{
    auto* script = static_cast<CLevelScript*>(g_EntityManager->FindByType("level_script"));
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        if (global.name == "hits")
        {
            return global.number;
        }
    }
    return -1.0;
}

// An armed enemy "guard" standing on the floor; its model built.
CHEnemy* AddGuard(bool drawn)
{
    EntityParamMap params{{"name", "guard"}, {"x", "300"}, {"y", "268"}, {"weapon", "pistol"}};
    auto* guard = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", &params));
    // The model is built so that weapon drawing and holstering have a body to act on.
    guard->BuildChar();
    if (drawn)
    {
        // A holster of 0 marks the weapon as out, which is the start the put-away row needs.
        guard->holster = 0.0f;
    }
    return guard;
}

CHEnemy* Guard()
{
    // Null if no entity is named "guard" or if it is not an enemy.
    return dynamic_cast<CHEnemy*>(g_EntityManager->FindByName("guard"));
}

bool SameCell(const SUVQuad& a, const SUVQuad& b)
{
    // The cells are compared byte for byte, so any change in any coordinate counts as a different
    // cell.
    return std::memcmp(&a, &b, sizeof(SUVQuad)) == 0;
}
} // namespace

// Each row runs one command on a fresh scene, then checks its target. "unchanged" is the
// civilian's starting state: full health, facing right, no god mode, no ragdoll and no speech. The
// rows with a missing value, NaN, an unknown name or no name must leave that state as it was. A
// push adds to the limb's velocity: (1, 1) plus (2, -3) gives (3, -2). Limbs -1 and 12 and an
// infinite speed change nothing. Speech defaults to 5 s, also for an infinite time. The time scale
// is capped at 10, and 0, negative, infinite or missing values give 1.
TEST(CutsceneOps, EachCommandChangesItsTargetAndNothingElse)
{
    struct Case
    {
        const char* line; // run as a command of the cutscene
        std::function<void(SCast&)> before;
        std::function<void(SCast&)> check;
    };

    const auto unchanged = [](SCast& cast)
    {
        EXPECT_FLOAT_EQ(cast.civ->health, 100.0f);
        EXPECT_TRUE(cast.civ->facingRight);
        EXPECT_FALSE(cast.civ->godMode);
        EXPECT_FALSE(cast.civ->ragdoll);
        EXPECT_TRUE(cast.cutscene->GetSpeech().empty());
    };
    const Case cases[] = {
        // Health, god mode, death.
        {"c_set_health name#civ#health#42.5#", nullptr,
         [](SCast& cast)
         {
             EXPECT_FLOAT_EQ(cast.civ->health, 42.5f);
             EXPECT_FALSE(cast.civ->ragdoll);
         }},
        {"c_set_health name#civ#", nullptr, unchanged},                      // the value missing
        {"c_set_health name#civ#health#nan#", nullptr, unchanged},           // not a number a save holds
        {"c_set_health name#not_a_character#health#1#", nullptr, unchanged}, // no character: nothing
        {"c_set_health health#1#", nullptr, unchanged},                      // no name
        {"c_set_god name#civ#", nullptr, [](SCast& cast) { EXPECT_TRUE(cast.civ->godMode); }},
        {"c_kill name#nobody#", nullptr, unchanged},
        {"c_kill name#civ#", nullptr, unchanged}, // a civilian does not die
        // Facing.
        {"c_set_dir name#civ#dir#0#", nullptr,
         [](SCast& cast)
         {
             EXPECT_FALSE(cast.civ->facingRight);
             EXPECT_FALSE(cast.civ->GetBody()->IsFacingRight());
         }},
        {"c_set_dir name#civ#dir#7#", [](SCast& cast) { cast.civ->facingRight = false; },
         [](SCast& cast)
         {
             EXPECT_TRUE(cast.civ->facingRight);
             EXPECT_TRUE(cast.civ->GetBody()->IsFacingRight());
         }},
        // Ragdoll.
        {"c_set_ff name#civ#ff#1#", nullptr,
         [](SCast& cast)
         {
             EXPECT_TRUE(cast.civ->ragdoll);
             EXPECT_FALSE(cast.civ->GetBody()->IsAnimated());
         }},
        {"c_set_ff name#civ#ff#0#",
         [](SCast& cast)
         {
             cast.civ->ragdoll = true;
             cast.civ->UpdatePhysicsMode();
         },
         [](SCast& cast)
         {
             EXPECT_FALSE(cast.civ->ragdoll);
             EXPECT_TRUE(cast.civ->GetBody()->IsAnimated());
         }},
        // Pushes: held by an animated limb, added to what it had.
        {"c_push_limb name#civ#limb#1#vel_x#2#vel_y#-3#",
         [](SCast& cast) { g_PhysicsWorld->SetBodyLinearVelocity(cast.civ->GetBody()->GetLimb(1), b2Vec2(1, 1)); },
         [](SCast& cast)
         {
             EXPECT_FLOAT_EQ(LimbVelocity(cast.civ, 1).x, 3.0f);
             EXPECT_FLOAT_EQ(LimbVelocity(cast.civ, 1).y, -2.0f);
         }},
        {"c_push_limb name#civ#limb#11#vel_x#0.5#vel_y#0#", nullptr,
         [](SCast& cast) { EXPECT_FLOAT_EQ(LimbVelocity(cast.civ, 11).x, 0.5f); }},
        {"c_push_limb name#civ#limb#12#vel_x#2#vel_y#2#", nullptr,
         [](SCast& cast)
         {
             for (int limb = 0; limb < kLimbCount; ++limb)
             {
                 EXPECT_FLOAT_EQ(LimbVelocity(cast.civ, limb).x, 0.0f) << limb;
             }
         }},
        {"c_push_limb name#civ#limb#-1#vel_x#2#vel_y#2#", nullptr,
         [](SCast& cast) { EXPECT_FLOAT_EQ(LimbVelocity(cast.civ, 0).x, 0.0f); }},
        {"c_push_limb name#civ#limb#0#vel_x#inf#vel_y#0#", nullptr,
         [](SCast& cast) { EXPECT_FLOAT_EQ(LimbVelocity(cast.civ, 0).x, 0.0f); }},
        // Face and animation.
        {"c_set_fex name#civ#fex#3#", nullptr,
         [](SCast& cast)
         {
             const SUVQuad chosen = HeadCell(cast.civ);
             EXPECT_EQ(cast.civ->GetBody()->m_faceExpression, 3);
             cast.civ->GetBody()->SetFaceExpression(0); // the cell it starts with
             EXPECT_FALSE(SameCell(chosen, HeadCell(cast.civ)));
         }},
        {"c_set_anim name#civ#anim_name#run#", nullptr,
         [](SCast& cast)
         {
             ASSERT_GE(cast.civ->model->FindAnimation("run"), 0);
             EXPECT_EQ(cast.civ->model->m_animChar->m_baseIndex, cast.civ->model->FindAnimation("run"));
         }},
        {"c_set_anim name#civ#anim_name#no_such_animation#",
         [](SCast& cast) { cast.civ->model->PlayByName("stand"); },
         [](SCast& cast)
         { EXPECT_EQ(cast.civ->model->m_animChar->m_baseIndex, cast.civ->model->FindAnimation("stand")); }},
        // Speech.
        {"c_speak name#civ#text#Hello#", nullptr,
         [](SCast& cast)
         {
             ASSERT_EQ(cast.cutscene->GetSpeech().size(), 1u);
             const SCutsceneSpeech& speech = cast.cutscene->GetSpeech()[0];
             EXPECT_EQ(speech.text, "Hello");
             EXPECT_FLOAT_EQ(speech.timeLeft, 5.0f);
             EXPECT_FALSE(speech.byPlayer);
             EXPECT_EQ(speech.speaker, "civ");
         }},
        {"c_speak name#civ#text#$KEY and more#time#1.5#", nullptr,
         [](SCast& cast)
         {
             ASSERT_EQ(cast.cutscene->GetSpeech().size(), 1u);
             EXPECT_EQ(cast.cutscene->GetSpeech()[0].text, "$KEY and more"); // expanded when drawn
             EXPECT_FLOAT_EQ(cast.cutscene->GetSpeech()[0].timeLeft, 1.5f);
         }},
        {"c_speak name#civ#text#Hi#time#inf#", nullptr,
         [](SCast& cast)
         {
             ASSERT_EQ(cast.cutscene->GetSpeech().size(), 1u);
             EXPECT_FLOAT_EQ(cast.cutscene->GetSpeech()[0].timeLeft, 5.0f);
         }},
        {"c_speak name#nobody#text#Hi#", nullptr, unchanged},
        {"c_speak name#civ#", nullptr, unchanged},
        // The clock.
        {"time_set_speedup time#2#", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 2.0f); }},
        {"time_set_speedup time#0.25#", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 0.25f); }},
        {"time_set_speedup time#50#", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 10.0f); }},
        {"time_set_speedup time#0#", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 1.0f); }},
        {"time_set_speedup time#-1#", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 1.0f); }},
        {"time_set_speedup time#inf#", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 1.0f); }},
        {"time_set_speedup", nullptr, [](SCast&) { EXPECT_FLOAT_EQ(g_TimeScale, 1.0f); }},
        // Enemies: death, and the weapon drawn and put away; a civilian has no weapon to draw.
        {"c_kill name#guard#", [](SCast&) { AddGuard(false); },
         [](SCast&)
         {
             EXPECT_LE(Guard()->health, 0.0f);
             EXPECT_TRUE(Guard()->ragdoll);
         }},
        {"e_wp_unhol name#guard#", [](SCast&) { AddGuard(false); },
         [](SCast&)
         {
             EXPECT_EQ(Guard()->drawing, 1);
             EXPECT_EQ(Guard()->holstering, 0);
         }},
        {"e_wp_hol name#guard#", [](SCast&) { AddGuard(true); },
         [](SCast&)
         {
             EXPECT_EQ(Guard()->holstering, 1);
             EXPECT_EQ(Guard()->drawing, 0);
         }},
        {"e_wp_hol name#civ#", [](SCast&) { AddGuard(true); },
         [unchanged](SCast& cast)
         {
             EXPECT_EQ(Guard()->holstering, 0);
             unchanged(cast);
         }},
        {"e_wp_unhol", [](SCast&) { AddGuard(false); }, [](SCast&) { EXPECT_EQ(Guard()->drawing, 0); }},
        // Paths run as nothing; a level-script call without a level script does nothing.
        {"c_move name#civ#pos_x#0#pos_y#0#", nullptr, unchanged},
        {"cam_move pos_x#0#", nullptr, unchanged},
        {"scr_call name#OnAnything#", nullptr, unchanged},
        {"scr_call name#Hit#", AddLevelScript, [](SCast&) { EXPECT_EQ(LevelScriptHits(), 1.0); }},
        {"scr_call name#Nothing#", AddLevelScript, [](SCast&) { EXPECT_EQ(LevelScriptHits(), 0.0); }},
        {"scr_call", AddLevelScript, [](SCast&) { EXPECT_EQ(LevelScriptHits(), 0.0); }},
    };
    // Every row gets a new scene, so a ragdoll, speech or entity left by one row cannot leak into
    // the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        CCutsceneScene scene;
        // g_TimeScale is global, so it is reset before and after each row; otherwise a speed-up
        // row would carry into the rows and tests that follow.
        g_TimeScale = 1.0f;
        SCast cast{scene, scene.AddCivilian("civ", 200), nullptr};
        scene.AddCutscene("1\n", "other.csc", "not_a_character");
        // The cutscene under test is the second one added, so the command must act on the cutscene
        // it runs on and not on the scene's first.
        cast.cutscene = scene.AddCutscene("1\n");
        if (c.before)
        {
            c.before(cast);
        }
        SCutsceneCommand command;
        const std::string line = c.line;
        // The opcode word is everything before the first blank and the parameters are the rest.
        // With no blank, as in "scr_call", the parameters are empty; "c_kill name#civ#" splits
        // into "c_kill" and "name#civ#".
        const size_t blank = line.find(' ');
        command.opcodeWord = line.substr(0, blank);
        command.params = blank == std::string::npos ? "" : line.substr(blank + 1);
        const SCutsceneOpcodeInfo* info = LookupCutsceneOpcode(command.opcodeWord);
        // Stops the row before a null entry would be dereferenced if a word in the table were
        // unknown.
        ASSERT_NE(info, nullptr);
        command.opcode = info->opcode;
        cast.cutscene->RunCommand(command);
        c.check(cast);
        // The scene's capture must hold no boxes after any row, malformed ones included.
        EXPECT_TRUE(scene.capture.boxes.empty());
        g_TimeScale = 1.0f;
    }
}

// The p_ commands act on the player without a name parameter. The aim point is set only when both
// x and y are given. The god command takes any parameter. Speech is marked as the player's. The
// ragdoll can be switched on and back off. Pushes follow the same limb range as for characters. A
// push at the largest finite float is capped at kMaxBodySpeed, and the limbs stay finite through
// ten physics steps.
TEST(CutsceneOps, PlayerCommandsChangeThePlayer)
{
    struct Case
    {
        std::vector<const char*> lines; // run in order
        std::function<void(CHPlayer&, CCutscene&)> check;
    };

    const Case cases[] = {
        {{"p_set_wt x#420#y#240#"},
         [](CHPlayer& p, CCutscene&)
         {
             EXPECT_FLOAT_EQ(p.GetAimPoint().x, 420.0f);
             EXPECT_FLOAT_EQ(p.GetAimPoint().y, 240.0f);
         }},
        {{"p_set_wt x#420#"}, [](CHPlayer& p, CCutscene&) { EXPECT_FLOAT_EQ(p.GetAimPoint().x, 1.0f); }},
        {{"p_set_god anything#1#"}, [](CHPlayer& p, CCutscene&) { EXPECT_TRUE(p.godMode); }},
        {{"p_set_health health#80#"},
         [](CHPlayer& p, CCutscene&)
         {
             EXPECT_FLOAT_EQ(p.health, 80.0f);
             EXPECT_FALSE(p.ragdoll);
         }},
        {{"p_set_dir dir#0#"},
         [](CHPlayer& p, CCutscene&)
         {
             EXPECT_FALSE(p.facingRight);
             EXPECT_FALSE(p.GetBody()->IsFacingRight());
         }},
        {{"p_speak text#Hello#"},
         [](CHPlayer&, CCutscene& c)
         {
             ASSERT_EQ(c.GetSpeech().size(), 1u);
             EXPECT_EQ(c.GetSpeech()[0].text, "Hello");
             EXPECT_FLOAT_EQ(c.GetSpeech()[0].timeLeft, 5.0f);
             EXPECT_TRUE(c.GetSpeech()[0].byPlayer);
         }},
        {{"p_set_ff ff#1#"},
         [](CHPlayer& p, CCutscene&)
         {
             EXPECT_TRUE(p.ragdoll);
             EXPECT_FALSE(p.GetBody()->IsAnimated());
         }},
        {{"p_set_ff ff#1#", "p_set_ff ff#0#"},
         [](CHPlayer& p, CCutscene&)
         {
             EXPECT_FALSE(p.ragdoll);
             EXPECT_TRUE(p.GetBody()->IsAnimated());
         }},
        {{"p_push_limb limb#12#vel_x#2#vel_y#2#", "p_push_limb limb#-1#vel_x#2#vel_y#2#"},
         [](CHPlayer& p, CCutscene&)
         {
             for (int limb = 0; limb < kLimbCount; ++limb)
             {
                 EXPECT_FLOAT_EQ(LimbVelocity(&p, limb).x, 0.0f) << limb;
             }
         }},
        {{"p_push_limb limb#1#vel_x#2#vel_y#-3#"},
         [](CHPlayer& p, CCutscene&) { EXPECT_FLOAT_EQ(LimbVelocity(&p, 1).y, -3.0f); }},
        // The largest finite speed is capped, and the ragdoll it flings stays at numbers.
        {{"p_set_ff ff#1#", "p_push_limb limb#1#vel_x#3.4e38#vel_y#3.4e38#"},
         [](CHPlayer& p, CCutscene&)
         {
             const b2Vec2 v = LimbVelocity(&p, 1);
             EXPECT_LE(v.Length(), kMaxBodySpeed * 1.001f);
             EXPECT_GT(v.x, 0.0f);
             for (int step = 0; step < 10; ++step)
             {
                 g_PhysicsWorld->Step(actor_test::kPhysicsStep, 10, 10);
             }
             for (int limb = 0; limb < kLimbCount; ++limb)
             {
                 const b2Vec2 at = p.GetBody()->GetLimb(limb)->GetPosition();
                 EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << limb;
             }
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines.front());
        CCutsceneScene scene;
        EntityParamMap params{{"x", "100"}, {"y", "268"}};
        auto* player = static_cast<CHPlayer*>(scene.manager.Create("player", &params));
        ASSERT_NE(player, nullptr);
        player->BuildChar();
        // The known aim point (1, 1) lets the row with only x given show that nothing changed: x
        // stays 1 rather than becoming 420.
        player->AimAt(CVec2(1.0f, 1.0f));
        CCutscene* cutscene = scene.AddCutscene("1\n");
        for (const char* text : c.lines)
        {
            SCutsceneCommand command;
            const std::string line = text;
            const size_t blank = line.find(' ');
            command.opcodeWord = line.substr(0, blank);
            command.params = blank == std::string::npos ? "" : line.substr(blank + 1);
            command.opcode = LookupCutsceneOpcode(command.opcodeWord)->opcode;
            cutscene->RunCommand(command);
        }
        c.check(*player, *cutscene);
    }

    // The player is held while the cutscene plays; at its end its camera starts at its target.
    CCutsceneScene scene;
    // With 0.25 s steps, the third update passes the cutscene's 0.5 s length.
    g_DeltaTime = 0.25f;
    EntityParamMap params{{"x", "100"}, {"y", "268"}};
    auto* player = static_cast<CHPlayer*>(scene.manager.Create("player", &params));
    CCutscene* cutscene = scene.AddCutscene("0.5\n");
    cutscene->Start();
    EXPECT_TRUE(player->scripted);
    CPlayerFixture::SetCameraTarget(*player, CVec2(150.0f, 90.0f));
    // The camera is first placed at the previous draw position, so the values checked after the
    // end can only come from the cutscene putting the camera at its target.
    player->PlaceCamera(player->GetPreviousDrawPosition(), CVec2(0.0f, 0.0f));
    cutscene->Update();
    cutscene->Update();
    cutscene->Update();
    ASSERT_FALSE(cutscene->IsPlaying());
    EXPECT_FALSE(player->scripted);
    EXPECT_FLOAT_EQ(player->GetDrawPosition().x, 150.0f);
    // At the end, both the current and the previous draw positions take the target (150, 90), so
    // interpolation between them starts at the target.
    EXPECT_FLOAT_EQ(player->GetPreviousDrawPosition().y, 90.0f);
}
