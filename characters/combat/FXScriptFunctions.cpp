// The "fx_" script functions and the per-state table of the effects scripts create. A handle is a
// small integer checked against the table on every use, never an address, so a script cannot name
// memory; the table belongs to the Lua state and goes with it.
#include "characters/combat/FXScriptFunctions.h"

#include "characters/combat/FXBloodSplat.h"
#include "characters/combat/FXBulletHit.h"
#include "characters/combat/FXExplosion.h"
#include "characters/combat/FXMuzzleFlash.h"
#include "characters/combat/FXSmokePuff.h"
#include "core/app/Log.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/script/ScriptStateData.h"

#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace
{
class CScriptEffects : public CScriptStateData
{
public:
    std::map<int32_t, std::unique_ptr<CFX>> live;
    int32_t nextHandle = 1;
};

// The tag under which the table hangs on a Lua state.
const char kEffectsKey = 0;

CScriptEffects* FindTable(lua_State* state)
{
    return static_cast<CScriptEffects*>(FindScriptStateData(state, &kEffectsKey));
}

// Takes the effect into the state's table; answers its handle, or 0 (the effect is then deleted).
int32_t AddEffect(lua_State* state, std::unique_ptr<CFX> effect)
{
    CScriptEffects* table = FindTable(state);
    if (!table)
    {
        table = static_cast<CScriptEffects*>(
            AttachScriptStateData(state, &kEffectsKey, std::make_unique<CScriptEffects>()));
    }
    if (table->live.size() >= kMaxScriptEffects || table->nextHandle == INT32_MAX)
    {
        LogPrintf("FX: a script holds too many effects (%zu); create refused\n", table->live.size());
        return 0;
    }
    const int32_t handle = table->nextHandle++;
    table->live.emplace(handle, std::move(effect));
    return handle;
}

// The effect named by argument 1 when the call has exactly one argument; null otherwise.
CFX* EffectOfSoleArgument(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        return nullptr;
    }
    return FindScriptEffect(state, ScriptArgInteger(state, 1));
}

int FxMove(lua_State* state)
{
    if (CFX* effect = EffectOfSoleArgument(state))
    {
        effect->Update();
    }
    return 0;
}

int FxDraw(lua_State* state)
{
    if (CFX* effect = EffectOfSoleArgument(state))
    {
        effect->Draw();
    }
    return 0;
}

int FxDestroy(lua_State* state)
{
    if (ScriptArgCount(state) != 1)
    {
        return 0;
    }
    const int32_t handle = ScriptArgInteger(state, 1);
    if (CScriptEffects* table = FindTable(state))
    {
        table->live.erase(handle);
    }
    return 0;
}

// Creates an effect of the kind and pushes its handle (0 when it could not be made or kept).
template <class Effect> int FxCreate(lua_State* state)
{
    int32_t handle = 0;
    try
    {
        handle = AddEffect(state, std::make_unique<Effect>());
    }
    catch (const std::bad_alloc&)
    {
        LogPrintf("FX: out of memory creating an effect\n");
        handle = 0;
    }
    ScriptPushNumber(state, handle);
    return 1;
}

int FxCreateInstance(lua_State* state)
{
    if (ScriptArgCount(state) != 6)
    {
        LogPrintf("FX_CREATE_INSTANCE: wrong argument count\n");
        return 0;
    }
    // Every argument is read before anything with a destructor exists (see ScriptArgs.h).
    const int32_t handle = ScriptArgInteger(state, 1);
    const char* texts[5] = {};
    size_t lengths[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        texts[i] = ScriptArgText(state, i + 2, &lengths[i]);
    }
    CFX* effect = FindScriptEffect(state, handle);
    if (!effect)
    {
        return 0;
    }
    static const char* const kKeys[5] = {"x", "y", "nx", "ny", "sz"};
    EntityParamMap params;
    for (int i = 0; i < 5; ++i)
    {
        // A value that is neither a string nor a number (nil, a table, a boolean) counts as 0.
        params[kKeys[i]] = texts[i] ? std::string(texts[i], lengths[i]) : std::string("0");
    }
    effect->CreateInstance(params);
    return 0;
}

const SScriptFunctionRegistration s_fxMove("fx_move", &FxMove);
const SScriptFunctionRegistration s_fxDraw("fx_draw", &FxDraw);
const SScriptFunctionRegistration s_fxDestroy("fx_destroy", &FxDestroy);
const SScriptFunctionRegistration s_fxBulletHitCreate("fx_bullethit_create", &FxCreate<CFXBulletHit>);
const SScriptFunctionRegistration s_fxMuzzleFlashCreate("fx_muzzleflash_create", &FxCreate<CFXMuzzleFlash>);
const SScriptFunctionRegistration s_fxBloodSplatCreate("fx_bloodsplat_create", &FxCreate<CFXBloodSplat>);
const SScriptFunctionRegistration s_fxSmokePuffCreate("fx_smokepuff_create", &FxCreate<CFXSmokePuff>);
const SScriptFunctionRegistration s_fxExplosionCreate("fx_explosion_create", &FxCreate<CFXExplosion>);
const SScriptFunctionRegistration s_fxCreateInstance("fx_create_instance", &FxCreateInstance);
} // namespace

CFX* FindScriptEffect(lua_State* state, int32_t handle)
{
    CScriptEffects* table = FindTable(state);
    if (!table)
    {
        return nullptr;
    }
    const auto found = table->live.find(handle);
    return found == table->live.end() ? nullptr : found->second.get();
}

size_t CountScriptEffects(lua_State* state)
{
    const CScriptEffects* table = FindTable(state);
    return table ? table->live.size() : 0;
}
