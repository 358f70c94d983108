// What each cutscene command does when its time comes, and the script function that starts a
// cutscene. "p_" commands act on the player, "c_" ones on a character and "e_" ones on an enemy found
// by name when the command runs; a command whose target is missing, or not of that kind, or that
// lacks a key it needs, does nothing.
#include "characters/actors/Character.h"
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "characters/anim/AnimCharObject.h"
#include "characters/anim/CharBody.h"
#include "characters/cutscene/Cutscene.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <cmath>
#include <string>

namespace
{
// Speech stays this long unless the command says (seconds).
constexpr const char* kDefaultSpeechTime = "5";

bool ParamInt(const std::string& params, const char* key, int32_t& value)
{
    std::string text;
    if (!GetCutsceneParam(params, key, text))
    {
        return false;
    }
    value = ParseInt(text);
    return true;
}

// A float key as atof reads it. A value that is not finite counts as missing (logged): it would put a
// body, the clock or a cursor nowhere.
bool ParamFloat(const std::string& params, const char* key, float& value)
{
    std::string text;
    if (!GetCutsceneParam(params, key, text))
    {
        return false;
    }
    if (!ParseFiniteFloat(text, value))
    {
        LogPrintf("CS: \"%s\" is not a finite number for %s, the command does nothing\n", text.c_str(), key);
        return false;
    }
    return true;
}

void PlayAnimation(CHCharacter* character, const std::string& name)
{
    if (character && character->model)
    {
        character->model->PlayByName(name);
    }
}

void SetDirection(CHCharacter* character, const std::string& params)
{
    int32_t dir = 0;
    if (!character || !ParamInt(params, "dir", dir))
    {
        return;
    }
    character->facingRight = dir != 0;
    if (CCharBody* body = character->GetBody())
    {
        body->SetFacing(character->facingRight);
    }
}

void SetHealth(CHCharacter* character, const std::string& params)
{
    float health = 0.0f;
    if (character && ParamFloat(params, "health", health))
    {
        character->health = health;
    }
}

void PushLimb(CHCharacter* character, const std::string& params)
{
    int32_t limb = 0;
    float vx = 0.0f;
    float vy = 0.0f;
    if (!character || !ParamInt(params, "limb", limb) || !ParamFloat(params, "vel_x", vx) ||
        !ParamFloat(params, "vel_y", vy) || limb < 0 || limb >= kLimbCount || !g_PhysicsWorld)
    {
        return;
    }
    CCharBody* body = character->GetBody();
    b2Body* limbBody = body && body->IsBuilt() ? body->GetLimb(limb) : nullptr;
    if (!limbBody)
    {
        return;
    }
    // Through the world's helpers: an animated limb is frozen and holds the push until it is freed.
    const b2Vec2 velocity = g_PhysicsWorld->GetBodyLinearVelocity(limbBody);
    g_PhysicsWorld->SetBodyLinearVelocity(limbBody, b2Vec2(velocity.x + vx, velocity.y + vy));
}

// The named enemy of an "e_" command, or null (its name missing, no such entity, or no enemy).
CHEnemy* CommandEnemy(const std::string& params)
{
    std::string name;
    if (!GetCutsceneParam(params, "name", name) || !g_EntityManager)
    {
        return nullptr;
    }
    return dynamic_cast<CHEnemy*>(g_EntityManager->FindByName(name.c_str()));
}

void SetFaceExpression(CHCharacter* character, const std::string& params)
{
    int32_t fex = 0;
    if (!character || !ParamInt(params, "fex", fex))
    {
        return;
    }
    if (CCharBody* body = character->GetBody())
    {
        body->SetFaceExpression(fex);
    }
}
} // namespace

void CCutscene::AddSpeech(const std::string& params, bool byPlayer, const std::string& speaker)
{
    std::string text;
    if (!GetCutsceneParam(params, "text", text))
    {
        return;
    }
    std::string timeText = kDefaultSpeechTime;
    GetCutsceneParam(params, "time", timeText);
    float time = 0.0f;
    if (!ParseFiniteFloat(timeText, time))
    {
        // It would never run out (or never be shown): the usual time instead.
        LogPrintf("CS: speech time \"%s\" is not a finite number, %s seconds instead\n", timeText.c_str(),
                  kDefaultSpeechTime);
        time = static_cast<float>(ParseDouble(kDefaultSpeechTime));
    }
    m_speech.push_back(SCutsceneSpeech{text, time, byPlayer, speaker});
}

// --- The clock and the level script ---

void CCutscene::CutsceneOp_time_set_speedup(const std::string& params)
{
    float scale = 0.0f;
    if (!ParamFloat(params, "time", scale))
    {
        return;
    }
    if (!(scale > 0.0f))
    {
        // At 0 the cutscene's clock would stop for good; below it, run backwards.
        LogPrintf("CS: time_set_speedup %g refused: the time scale must be above 0\n", static_cast<double>(scale));
        return;
    }
    if (scale > kCutsceneMaxSpeedup)
    {
        LogPrintf("CS: time_set_speedup %g capped at %g\n", static_cast<double>(scale),
                  static_cast<double>(kCutsceneMaxSpeedup));
        scale = kCutsceneMaxSpeedup;
    }
    SetGameTimeScale(scale);
}

void CCutscene::CutsceneOp_scr_call(const std::string& params)
{
    std::string name;
    if (!GetCutsceneParam(params, "name", name) || !g_EntityManager)
    {
        return;
    }
    if (CEntity* script = g_EntityManager->FindByType("level_script"))
    {
        EntityParamMap message{{kMsgKeyScriptFunc, name}};
        script->SetParams(&message);
    }
}

// --- Paths: compiled into keys, nothing to do when run ---

void CCutscene::CutsceneOp_cam_move(const std::string& /*params*/) {}

void CCutscene::CutsceneOp_p_move(const std::string& /*params*/) {}

void CCutscene::CutsceneOp_c_move(const std::string& /*params*/) {}

// --- Animation, facing, god mode, death, health ---

void CCutscene::CutsceneOp_p_set_anim(const std::string& params)
{
    std::string anim;
    CHCharacter* player = FindPlayer();
    if (!player || !player->model || !GetCutsceneParam(params, "anim_name", anim))
    {
        return;
    }
    int32_t forced = 0;
    if (ParamInt(params, "forced", forced) && forced != 0)
    {
        player->model->StopBaseOneShot();
        player->model->StopOverlayOneShot();
    }
    PlayAnimation(player, anim);
}

void CCutscene::CutsceneOp_c_set_anim(const std::string& params)
{
    std::string anim;
    if (GetCutsceneParam(params, "anim_name", anim))
    {
        PlayAnimation(CommandCharacter(params), anim);
    }
}

void CCutscene::CutsceneOp_p_set_dir(const std::string& params)
{
    SetDirection(FindPlayer(), params);
}

void CCutscene::CutsceneOp_c_set_dir(const std::string& params)
{
    SetDirection(CommandCharacter(params), params);
}

void CCutscene::CutsceneOp_p_set_god(const std::string& /*params*/)
{
    if (CHCharacter* player = FindPlayer())
    {
        player->godMode = true;
    }
}

void CCutscene::CutsceneOp_c_set_god(const std::string& params)
{
    if (CHCharacter* character = CommandCharacter(params))
    {
        character->godMode = true;
    }
}

void CCutscene::CutsceneOp_c_kill(const std::string& params)
{
    if (CHCharacter* character = CommandCharacter(params))
    {
        character->Die();
    }
}

void CCutscene::CutsceneOp_p_set_health(const std::string& params)
{
    SetHealth(FindPlayer(), params);
}

void CCutscene::CutsceneOp_c_set_health(const std::string& params)
{
    SetHealth(CommandCharacter(params), params);
}

// --- Ragdolls and pushes ---

void CCutscene::CutsceneOp_p_set_ff(const std::string& params)
{
    CHCharacter* player = FindPlayer();
    int32_t ff = 0;
    if (!player || !ParamInt(params, "ff", ff))
    {
        return;
    }
    if (ff != 0)
    {
        player->ragdoll = true;
    }
    else
    {
        PlayerGetUp();
        player->ragdoll = false;
    }
    player->UpdatePhysicsMode();
}

void CCutscene::CutsceneOp_c_set_ff(const std::string& params)
{
    CHCharacter* character = CommandCharacter(params);
    int32_t ff = 0;
    if (character && ParamInt(params, "ff", ff))
    {
        character->ragdoll = ff != 0;
        character->UpdatePhysicsMode();
    }
}

void CCutscene::CutsceneOp_p_push_limb(const std::string& params)
{
    PushLimb(FindPlayer(), params);
}

void CCutscene::CutsceneOp_c_push_limb(const std::string& params)
{
    PushLimb(CommandCharacter(params), params);
}

// --- Speech and faces ---

void CCutscene::CutsceneOp_p_speak(const std::string& params)
{
    if (FindPlayer())
    {
        AddSpeech(params, true, std::string());
    }
}

void CCutscene::CutsceneOp_c_speak(const std::string& params)
{
    std::string name;
    if (GetCutsceneParam(params, "name", name) && FindCharacter(name))
    {
        AddSpeech(params, false, name);
    }
}

void CCutscene::CutsceneOp_p_set_fex(const std::string& params)
{
    SetFaceExpression(FindPlayer(), params);
}

void CCutscene::CutsceneOp_c_set_fex(const std::string& params)
{
    SetFaceExpression(CommandCharacter(params), params);
}

// --- "cutscene_start" ---

namespace
{
int CutsceneStart(lua_State* state)
{
    const char* name = ScriptArgCount(state) >= 1 ? ScriptArgText(state, 1) : nullptr;
    CEntity* entity = name && g_EntityManager ? g_EntityManager->FindByName(name) : nullptr;
    auto* cutscene = dynamic_cast<CCutscene*>(entity);
    if (!cutscene)
    {
        LogPrintf("cutscene_start: entity not found\n");
        return 0;
    }
    cutscene->Start();
    return 0;
}

const SScriptFunctionRegistration s_cutsceneStart("cutscene_start", &CutsceneStart);
} // namespace

// --- The player's own state: its cursor, its weapons, getting up, its camera; the enemies' weapons ---

void CCutscene::CutsceneOp_p_set_wt(const std::string& params)
{
    CHPlayer* player = dynamic_cast<CHPlayer*>(FindPlayer());
    float x = 0.0f;
    float y = 0.0f;
    if (player && ParamFloat(params, "x", x) && ParamFloat(params, "y", y))
    {
        player->AimAt(CVec2(x, y));
    }
}

void CCutscene::CutsceneOp_p_wp_hol(const std::string& /*params*/)
{
    if (CHPlayer* player = dynamic_cast<CHPlayer*>(FindPlayer()))
    {
        player->HolsterWeapon();
    }
}

void CCutscene::CutsceneOp_p_wp_unhol(const std::string& /*params*/)
{
    if (CHPlayer* player = dynamic_cast<CHPlayer*>(FindPlayer()))
    {
        player->UnholsterWeapon();
    }
}

void CCutscene::CutsceneOp_e_wp_hol(const std::string& params)
{
    if (CHEnemy* enemy = CommandEnemy(params))
    {
        enemy->HolsterWeapon();
    }
}

void CCutscene::CutsceneOp_e_wp_unhol(const std::string& params)
{
    if (CHEnemy* enemy = CommandEnemy(params))
    {
        enemy->UnholsterWeapon();
    }
}

void CCutscene::PlayerGetUp()
{
    if (CHPlayer* player = dynamic_cast<CHPlayer*>(FindPlayer()))
    {
        player->GetUp();
    }
}

void CCutscene::ReleasePlayerCamera()
{
    if (CHPlayer* player = dynamic_cast<CHPlayer*>(FindPlayer()))
    {
        player->SnapCameraToTarget();
    }
}
