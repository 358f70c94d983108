// Lights: binding to a map light, toggling, switching and breaking, the saved record and the
// "light_switch" and "light_break" script functions.
#include "level/entities/Light.h"

#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "level/entities/ParamNumbers.h"
#include "level/map/GameMap.h"

REGISTER_ENTITY_TYPE(CLight, "light");
REGISTER_ENTITY_TYPE(CLightDir, "light_dir");

void CLight::SetParams(EntityParamMap* params)
{
    for (const auto& [key, value] : *params)
    {
        // The binding needs the light reference in the message, and without it the key is ignored.
        // A light whose initial state is off (a trigger came before the binding) zeroes its
        // owner's state at once.
        if (key == kMsgKeyLight && params->refs.light)
        {
            handle = params->refs.light;
            if (initialOn == 0 && handle->owner)
            {
                handle->owner->state = 0;
            }
        }
        else if (key == "name")
        {
            SetName(value.c_str());
        }
        else if (key == kMsgKeyTrigger)
        {
            // Bound, a trigger flips the state word even on a broken light, since only Switch
            // checks the broken flag. Unbound, it flips initialOn, so two triggers before binding
            // cancel out.
            if (int32_t* state = StateWord())
            {
                *state = *state == 0 ? 1 : 0;
            }
            else
            {
                initialOn = initialOn == 0 ? 1 : 0;
            }
        }
        else if (key == kMsgKeyEnum)
        {
            // A value that is not a number keeps the previous map index and is logged under
            // "LIGHT".
            ParseParamInt("LIGHT", key, value, mapIndex);
        }
    }
}

int32_t* CLight::StateWord() const
{
    // The handle lives as long as the map keeps the level; a light outliving it (the map deleted
    // first while every entity goes) must not reach it.
    const CGameMap* map = handle ? FindGameMap() : nullptr;
    return map ? map->FindLightState(handle) : nullptr;
}

bool CLight::IsLit() const
{
    const int32_t* state = StateWord();
    return state && *state != 0;
}

bool CLight::Switch(const bool* on)
{
    int32_t* state = StateWord();
    if (!state || broken)
    {
        return false;
    }
    *state = on ? (*on ? 1 : 0) : (*state == 0 ? 1 : 0);
    return true;
}

bool CLight::Break()
{
    int32_t* state = StateWord();
    if (!state)
    {
        return false;
    }
    *state = 0;
    broken = 1;
    return true;
}

void CLight::Save(CSaveStream* stream)
{
    uint32_t flag = broken ? 1u : 0u;
    // The record is the map index, then the 0 or 1 flag, the order in which Load and
    // CheckSavedRecord read it.
    TransferI32(stream, mapIndex);
    TransferU32(stream, flag);
}

void CLight::Load(CSaveStream* stream)
{
    uint32_t flag = 0;
    TransferI32(stream, mapIndex);
    // Without a running game map, or with no light at that index, the light stays unbound and its
    // StateWord is null.
    handle = nullptr;
    CGameMap* map = FindGameMap();
    if (map)
    {
        SEntityBlockSet set;
        map->GetEntityBlocks(set, mapIndex);
        handle = set.light;
    }
    TransferU32(stream, flag);
    // Any nonzero flag counts as broken here; only CheckSavedRecord rejects values above 1.
    broken = flag != 0 ? 1 : 0;
    if (map)
    {
        map->AddEntity(this);
    }
}

bool CLight::CheckSavedRecord(CSaveStream* stream)
{
    int32_t mapIndex = 0;
    uint32_t flag = 0;
    TransferI32(stream, mapIndex);
    TransferU32(stream, flag);
    if (stream->HasFailed() || flag > 1)
    {
        return false;
    }
    NoteSavedMapPosition(mapIndex);
    return true;
}

namespace
{
// The light a script names: the first entity of that name when it is a light.
CLight* FindNamedLight(const char* name)
{
    return name && g_EntityManager ? dynamic_cast<CLight*>(g_EntityManager->FindByName(name)) : nullptr;
}

// light_switch(name [, on])
int ScriptLightSwitch(lua_State* state)
{
    const int count = ScriptArgCount(state);
    if (count < 1)
    {
        return 0;
    }
    const char* name = ScriptArgText(state, 1);
    // light_switch("lamp") passes null and toggles; light_switch("lamp", false) passes a pointer
    // to false and darkens.
    const bool on = count >= 2 && ScriptArgBoolean(state, 2);
    if (CLight* light = FindNamedLight(name))
    {
        light->Switch(count >= 2 ? &on : nullptr);
    }
    return 0;
}

// light_break(name)
int ScriptLightBreak(lua_State* state)
{
    if (ScriptArgCount(state) < 1)
    {
        return 0;
    }
    if (CLight* light = FindNamedLight(ScriptArgText(state, 1)))
    {
        light->Break();
    }
    return 0;
}

const SScriptFunctionRegistration s_lightSwitch("light_switch", &ScriptLightSwitch);
const SScriptFunctionRegistration s_lightBreak("light_break", &ScriptLightBreak);
} // namespace
