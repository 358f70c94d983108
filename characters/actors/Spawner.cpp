// "spawner": noise and script activations, the spawn cycle, the shaking figure, the record and the
// "sp_" script functions.

#include "characters/actors/Spawner.h"

#include "characters/actors/Enemy.h"
#include "characters/combat/SoundEvents.h"
#include "characters/combat/WeaponDef.h"
#include "core/app/FloatText.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "level/map/GameMap.h"
#include "level/map/MapData.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>

REGISTER_ENTITY_TYPE(CSpawner, "spawner")

namespace
{
float ParseFloat(const std::string& text, float fallback)
{
    float value = fallback;
    // value starts as the fallback, so the fallback is returned unless ParseFiniteFloat writes a
    // value.
    ParseFiniteFloat(text, value);
    return value;
}

// A text parameter kept only when a save can hold it.
void ReadText(const char* key, const std::string& value, std::string& field)
{
    // The limit is the same one Save and Load pass to TransferString. A longer value is logged,
    // and the field keeps what it held before.
    if (value.size() > kSpawnerMaxText)
    {
        LogPrintf("CSpawner: %s longer than %u bytes ignored\n", key, kSpawnerMaxText);
        return;
    }
    field = value;
}

// The spawned enemy of that name, when it lives as an "enemy".
bool IsLivingEnemy(const std::string& name)
{
    // An unknown name, a non-enemy entity, or a dead enemy all count as not living.
    const CHEnemy* enemy = g_EntityManager ? AsEnemy(g_EntityManager->FindByName(name.c_str())) : nullptr;
    return enemy && enemy->health > 0.0f;
}
} // namespace

CSpawner::CSpawner()
{
    m_drawOrder = 1200;
    m_updateOrder = 0;
    if (g_Renderer)
    {
        // The icon loaded here is released in the destructor.
        g_Renderer->LoadTexture(kSpawnerIcon, icon);
    }
}

CSpawner::~CSpawner()
{
    if (icon && g_Renderer)
    {
        g_Renderer->ReleaseResource(icon);
    }
}

void CSpawner::Precache()
{
    if (icon)
    {
        icon->EnsureLoaded(0);
    }
}

void CSpawner::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    for (const auto& [key, value] : *params)
    {
        if (key == "name")
        {
            SetName(value.c_str());
        }
        else if (key == "texname")
        {
            ReadText("texname", value, texname);
        }
        else if (key == "weapon")
        {
            ReadText("weapon", value, weapon);
        }
        else if (key == "dfc")
        {
            // One that is not a finite number is not passed on, as an enemy would not take it either.
            hasDfc = ParseFiniteFloat(value, dfc) || hasDfc;
        }
        else if (key == "minsndlev")
        {
            // An empty or unparsable value leaves the default of 2.
            minSoundLevel = value.empty() ? 2.0f : ParseFloat(value, 2.0f);
        }
        else if (key == "spawntime")
        {
            spawnTime = value.empty() ? 2.0f : ParseFloat(value, 2.0f);
        }
        else if (key == "amount")
        {
            amount = ParseInt(value);
        }
        else if (key == "when")
        {
            when = ParseInt(value);
        }
        else if (key == kMsgKeyEnum)
        {
            // mapIndex names the spawned enemies and finds the block again when a save is loaded.
            mapIndex = ParseInt(value);
        }
        else if (key == kMsgKeyBlock && params->refs.block && !block.Body())
        {
            // Only the first block reference is kept; later ones are ignored.
            block = params->refs.block->ref;
        }
    }
}

std::string CSpawner::EnemyName(uint32_t n) const
{
    std::string name = std::to_string(mapIndex);
    // For example, index 42 with n = 3 gives "42____3", and index 1234567 gives "123456" followed
    // by n.
    name.resize(6, '_'); // a longer index loses its digits from the seventh on
    return name + std::to_string(n);
}

float CSpawner::BlockX() const
{
    const b2Body* body = block.Body();
    // The position is in pixels, or 0 when the block has no body.
    return body ? body->GetPosition().x * kPixelsPerMetre : 0.0f;
}

float CSpawner::BlockY() const
{
    const b2Body* body = block.Body();
    return body ? body->GetPosition().y * kPixelsPerMetre : 0.0f;
}

void CSpawner::ComputeBlockTop()
{
    // With no body, blockTop keeps FLT_MAX, so Activate and Draw try again later.
    const b2Body* blockBody = block.Body();
    if (!blockBody)
    {
        return;
    }
    const b2Fixture* fixture = blockBody->GetFixtureList();
    // Only the first fixture is inspected. A non-polygon uses the block centre instead.
    if (!fixture || fixture->GetType() != b2Shape::e_polygon)
    {
        blockTop = BlockY();
        return;
    }
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    int32_t top = 0;
    for (int32_t i = 1; i < polygon->m_count; ++i)
    {
        if (polygon->m_vertices[i].y < polygon->m_vertices[top].y)
        {
            top = i;
        }
    }
    // The vertex with the smallest local y, transformed to world coordinates, becomes the top.
    blockTop = b2Mul(blockBody->GetTransform(), polygon->m_vertices[top]).y * kPixelsPerMetre;
}

void CSpawner::SetBlockHidden(bool hidden)
{
    uint32_t* blockState = block.Flags();
    if (!blockState)
    {
        return;
    }
    if (hidden)
    {
        *blockState |= kBlockInvisible;
    }
    else
    {
        *blockState &= ~kBlockInvisible;
    }
}

void CSpawner::Activate(float t)
{
    // FLT_MAX marks a top that has not been computed yet.
    if (blockTop == FLT_MAX)
    {
        ComputeBlockTop();
    }
    spawnMoment = 0.5f;
    cycleLength = t;
    // spawnMoment 0.5 and timer t + 0.5 make Update spawn once t seconds have passed and show the
    // block again 0.5 s after that. With t = 2, the spawn comes near 2 s and the block reappears
    // near 2.5 s.
    timer = t + 0.5f;
    SetBlockHidden(true);
}

int32_t CSpawner::RepeatMode() const
{
    // Values of 0 or below give 0, values 1 to 3 stay as they are, and anything above 3 gives 2;
    // for example, when = 7 gives 2.
    return when > 3 ? 2 : std::max(when, 0);
}

uint16_t CSpawner::CountLivingEnemies() const
{
    uint16_t count = 0;
    // Names 0 through spawnCount inclusive are checked. The 32-bit counter cannot wrap against the
    // 16-bit spawnCount.
    for (uint32_t i = 0; i <= spawnCount; ++i)
    {
        if (IsLivingEnemy(EnemyName(i)))
        {
            ++count;
        }
    }
    return count;
}

void CSpawner::Update()
{
    if (amount > 0)
    {
        // Noise only wakes an idle spawner once its timer has run out. Noise-started cycles (state
        // 2 or 3) then repeat in every mode while amount stays positive.
        if (state == 0 && timer <= 0.0f && block.Body() && g_EntityManager)
        {
            const auto* noises = dynamic_cast<const CSoundEvents*>(g_EntityManager->FindByType("_ssys"));
            if (noises && noises->LevelAt(BlockX(), BlockY()) > minSoundLevel)
            {
                Activate(spawnTime);
                state = 2;
            }
        }
        const int32_t mode = RepeatMode();
        // A script start (state 1) repeats only in modes 2 and 3.
        if (((state == 1 && mode > 1) || state >= 2) && timer <= 0.0f)
        {
            // Modes 1 and 3 wait for the last enemy to die or go.
            if (!((mode == 1 || mode == 3) && IsLivingEnemy(NextEnemyName())))
            {
                Activate(spawnTime);
                state = 3;
            }
        }
    }
    if (timer > 0.0f)
    {
        timer -= g_DeltaTime;
    }
    if (timer <= 0.0f)
    {
        SetBlockHidden(false);
    }
    // Spawn sets spawnMoment to -1000, so this fires once per cycle.
    if (timer < spawnMoment)
    {
        Spawn();
    }
}

void CSpawner::Spawn()
{
    // spawnMoment is cleared before the checks, so a failed spawn is not retried every frame.
    spawnMoment = -1000.0f;
    if (!block.Body() || !g_EntityManager)
    {
        return; // no place to bring an enemy in
    }
    EntityParamMap params{{"x", FloatToTrimmedString(BlockX())},
                          {"y", FloatToTrimmedString(BlockY())},
                          {"texname", texname},
                          {"weapon", weapon}};
    if (hasDfc)
    {
        params["dfc"] = FloatToTrimmedString(dfc);
    }
    CEntity* enemy = g_EntityManager->Create("enemy", &params);
    if (!enemy)
    {
        return;
    }
    ++spawnCount;
    enemy->SetName(NextEnemyName().c_str());
    if (CGameMap* map = FindGameMap())
    {
        map->AddEntity(enemy);
    }
    // Only activated cycles use up amount. A script cycle clamps it at 0, while noise cycles can
    // leave it negative, which stops further repeats.
    if (state != 0)
    {
        --amount;
        if (state == 1 && amount < 0)
        {
            amount = 0;
        }
    }
}

void CSpawner::Draw()
{
    if (!icon || !g_Renderer)
    {
        return;
    }
    icon->EnsureLoaded(0);
    // The figure shows only between activation and the spawn, while 0 < spawnMoment < timer.
    if (!(spawnMoment > 0.0f && spawnMoment < timer) || !icon->IsLoaded() || !block.Body())
    {
        return;
    }
    if (blockTop == FLT_MAX)
    {
        ComputeBlockTop();
    }
    // a rises from 0 at activation to 1 at the spawn, so the shake grows: up to 7 pixels across
    // and 6 down. With cycleLength 2 and timer 1.5, a is 0.5.
    const float a = 1.0f - std::max(timer - spawnMoment, 0.0f) / std::max(cycleLength, 0.001f);
    const float x = BlockX() + std::sin(50.0f * timer) * 7.0f * a;
    const float y = blockTop - 10.0f + std::sin(60.0f * timer) * 6.0f * a;
    // The figure is a 20 by 40 pixel quad centred 10 pixels above the block top, with texture
    // coordinates in the last two columns.
    const float vertices[4][5] = {
        {x - 10.0f, y - 20.0f, 0.0f, 0.0f, 0.0f},
        {x + 10.0f, y - 20.0f, 0.0f, 1.0f, 0.0f},
        {x + 10.0f, y + 20.0f, 0.0f, 1.0f, 1.0f},
        {x - 10.0f, y + 20.0f, 0.0f, 0.0f, 1.0f},
    };
    icon->Bind(0);
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, 0x11);
}

void CSpawner::Save(CSaveStream* stream)
{
    // ReadSpawnerRecord reads these fields in this exact order. state and cycleLength are not
    // saved.
    TransferI32(stream, mapIndex);
    TransferString(stream, texname, kSpawnerMaxText);
    TransferString(stream, weapon, kSpawnerMaxText);
    TransferFloat(stream, spawnMoment);
    TransferFloat(stream, minSoundLevel);
    TransferFloat(stream, spawnTime);
    TransferI32(stream, amount);
    TransferI32(stream, when);
    TransferU16(stream, spawnCount);
    TransferFloat(stream, timer);
    TransferBool(stream, hasDfc);
    TransferFloat(stream, dfc);
}

namespace
{
// The saved record, as read.
struct SSpawnerRecord
{
    int32_t index = 0;
    std::string texname;
    std::string weapon;
    float moment = 0.0f;
    float threshold = 0.0f;
    float time = 0.0f;
    int32_t amount = 0;
    int32_t when = 0;
    uint16_t spawned = 0;
    float timer = 0.0f;
    bool hasDfc = false; ///< saved from format version 3 on, with dfc
    float dfc = 0.0f;
};

// False (the stream failed) when the record is cut short or holds a number that is not finite.
bool ReadSpawnerRecord(CSaveStream* stream, SSpawnerRecord& record)
{
    TransferI32(stream, record.index);
    TransferString(stream, record.texname, kSpawnerMaxText);
    TransferString(stream, record.weapon, kSpawnerMaxText);
    TransferFloat(stream, record.moment);
    TransferFloat(stream, record.threshold);
    TransferFloat(stream, record.time);
    TransferI32(stream, record.amount);
    TransferI32(stream, record.when);
    TransferU16(stream, record.spawned);
    TransferFloat(stream, record.timer);
    // Older formats leave hasDfc false and dfc 0.
    if (stream->FormatVersion() >= 3)
    {
        TransferBool(stream, record.hasDfc);
        TransferFloat(stream, record.dfc);
    }
    // Any failure marks the stream as failed, so a caller that ignores the result still sees it.
    if (stream->HasFailed() || !std::isfinite(record.moment) || !std::isfinite(record.threshold) ||
        !std::isfinite(record.time) || !std::isfinite(record.timer) || !std::isfinite(record.dfc))
    {
        stream->Fail();
        return false;
    }
    return true;
}
} // namespace

bool CSpawner::CheckSavedRecord(CSaveStream* stream)
{
    SSpawnerRecord record;
    // The record is checked without being applied to this spawner.
    if (!ReadSpawnerRecord(stream, record))
    {
        return false;
    }
    // No weapon: its enemies come unarmed. One the game does not have would do the same unasked.
    if (!record.weapon.empty() && !FindWeaponDef(record.weapon.c_str()))
    {
        NoteSavedGivenName(record.weapon, {"weapon"}, kSpawnerMaxText,
                           "its enemies' weapon \"" + record.weapon + "\" is no weapon of the game");
    }
    // The index is passed on for checking against the map's positions.
    NoteSavedMapPosition(record.index);
    return true;
}

void CSpawner::Load(CSaveStream* stream)
{
    SSpawnerRecord record;
    if (!ReadSpawnerRecord(stream, record))
    {
        // A refused record leaves every field as it was.
        LogPrintf("CSpawner: record of %s refused\n", LogName().c_str());
        return;
    }
    mapIndex = record.index;
    texname = std::move(record.texname);
    weapon = std::move(record.weapon);
    spawnMoment = record.moment;
    minSoundLevel = record.threshold;
    spawnTime = record.time;
    amount = record.amount;
    when = record.when;
    spawnCount = record.spawned;
    timer = record.timer;
    hasDfc = record.hasDfc; // a game saved before difficulties were saved: the enemies take their default
    dfc = record.dfc;
    // state 0 lets a restored timer still finish its spawn. Repeats then restart only through
    // noise or sp_spawn.
    state = 0;
    cycleLength = std::max(spawnTime, 0.001f); // a restored cycle's figure needs some length

    if (CGameMap* gameMap = FindGameMap())
    {
        SEntityBlockSet blocks;
        gameMap->GetEntityBlocks(blocks, mapIndex);
        // The block reference is the first one the map holds for this index, and the spawner is
        // added to the map again.
        block = blocks.refs[0];
        gameMap->AddEntity(this);
    }
}

namespace
{
CSpawner* FindSpawner(lua_State* state)
{
    // The first script argument names the spawner. Any other type of entity yields null through
    // the dynamic cast.
    const char* name = ScriptArgText(state, 1);
    if (!name || !g_EntityManager)
    {
        return nullptr;
    }
    return dynamic_cast<CSpawner*>(g_EntityManager->FindByName(name));
}

int SpSpawn(lua_State* state)
{
    // The optional second argument is the delay. A missing or non-finite delay becomes 0.
    const double delay = ScriptArgIsNumber(state, 2) ? ScriptArgNumber(state, 2) : 0.0;
    CSpawner* spawner = FindSpawner(state);
    if (!spawner)
    {
        return 0;
    }
    spawner->Activate(std::isfinite(delay) ? static_cast<float>(delay) : 0.0f);
    // State 1 marks a script start. It repeats only in modes 2 and 3, and its spawns clamp amount
    // at 0.
    spawner->state = 1;
    return 0;
}

int SpGetCount(lua_State* state)
{
    const CSpawner* spawner = FindSpawner(state);
    if (!spawner)
    {
        return 0;
    }
    // The result is the spawns still to come plus the living enemies, as one number. No value is
    // pushed when the spawner is not found.
    ScriptPushNumber(state, static_cast<double>(spawner->amount) + spawner->CountLivingEnemies());
    return 1;
}

const SScriptFunctionRegistration s_spSpawn("sp_spawn", &SpSpawn);
const SScriptFunctionRegistration s_spGetCount("sp_getcount", &SpGetCount);
} // namespace
