// The script functions that work on any character by its entity name: health and facing. A wrong
// argument count, or a name that no character has, does nothing and returns nothing.

#include "characters/actors/Character.h"
#include "characters/anim/CharBody.h"
#include "core/entity/EntityManager.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"

#include <algorithm>

#include <cfloat>
#include <cmath>

namespace
{
// The character named by argument 1 (a string, or a number as its text); null for another entity.
CHCharacter* FindCharacter(lua_State* state)
{
    const char* name = ScriptArgText(state, 1);
    if (!name || !g_EntityManager)
    {
        return nullptr;
    }
    return AsCharacter(g_EntityManager->FindByName(name));
}

// A script number as a health value that a save can hold: NaN is 0, the rest within the float range.
float HealthFromScript(double value)
{
    if (std::isnan(value))
    {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

int HeGetHealth(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        return 0;
    }
    const CHCharacter* character = FindCharacter(state);
    if (!character)
    {
        return 0;
    }
    ScriptPushNumber(state, character->health);
    return 1;
}

int HeSetHealth(lua_State* state)
{
    if (ScriptArgCount(state) != 2)
    {
        return 0;
    }
    CHCharacter* character = FindCharacter(state);
    if (!character)
    {
        return 0;
    }
    const double value = ScriptArgNumber(state, 2); // 0 for what is not a number
    character->health = HealthFromScript(value);
    character->ragdoll = !(value > 0.0);
    character->UpdatePhysicsMode();
    return 0;
}

int HeGetDir(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        return 0;
    }
    const CHCharacter* character = FindCharacter(state);
    if (!character)
    {
        return 0;
    }
    ScriptPushNumber(state, character->facingRight ? 1.0 : 0.0);
    return 1;
}

int HeSetDir(lua_State* state)
{
    if (ScriptArgCount(state) != 2)
    {
        return 0;
    }
    CHCharacter* character = FindCharacter(state);
    if (!character)
    {
        return 0;
    }
    character->facingRight = ScriptArgInteger(state, 2) != 0;
    // Before the model is built only the flag changes; the body takes it when it is built.
    if (CCharBody* body = character->GetBody())
    {
        body->SetFacing(character->facingRight);
    }
    return 0;
}

const SScriptFunctionRegistration s_heGetHealth("he_get_health", &HeGetHealth);
const SScriptFunctionRegistration s_heSetHealth("he_set_health", &HeSetHealth);
const SScriptFunctionRegistration s_heGetDir("he_get_dir", &HeGetDir);
const SScriptFunctionRegistration s_heSetDir("he_set_dir", &HeSetDir);
} // namespace
