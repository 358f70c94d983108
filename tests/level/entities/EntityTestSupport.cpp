// Shared pieces of the level entity tests.
#include "tests/level/entities/EntityTestSupport.h"

#include "characters/actors/Player.h"
#include "core/entity/EntityManager.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "level/map/GameMap.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace entity_test
{
namespace
{
// Appended to by RecordCall, emptied by StartRecordingScript and handed out by ScriptCalls. It
// lasts for the whole test run, so a test starts from an empty record only after
// StartRecordingScript.
std::vector<std::string> g_scriptCalls;

// test_record_call(name): what the recording script's functions report.
int RecordCall(lua_State* state)
{
    const char* name = ScriptArgText(state, 1);
    // When the first argument gives no text, the entry is "(none)", so the record never holds a
    // null pointer.
    g_scriptCalls.emplace_back(name ? name : "(none)");
    // No Lua results are pushed back to the script.
    return 0;
}

const SScriptFunctionRegistration s_recordCall("test_record_call", &RecordCall);
} // namespace

CEntityApp::CEntityApp(int worldShaderLevel) : CMapApp(worldShaderLevel)
{
    std::filesystem::create_directories("sound");
    // With default options, copy_file fails when the target already exists, so the working
    // directory must not already hold sound/breakable_hit.wav.
    std::filesystem::copy_file(testing_support::DataDir() / "sound/breakable_hit.wav", "sound/breakable_hit.wav");
}

CEntity* StartRecordingScript()
{
    g_scriptCalls.clear();
    std::string code;
    for (const char* name : {"OnEnter", "OnUse", "OnGlass"})
    {
        // For "OnEnter" this writes: function OnEnter() test_record_call('OnEnter') end
        code += std::string("function ") + name + "() test_record_call('" + name + "') end\n";
    }
    std::filesystem::create_directories("maps");
    testing_support::WriteFileText("maps/recorder.lua", code);
    // The relative path matches the file just written under the working directory.
    EntityParamMap params{{"script", "maps/recorder.lua"}};
    return g_EntityManager->Create("level_script", &params);
}

const std::vector<std::string>& ScriptCalls()
{
    return g_scriptCalls;
}

void PlacePlayer(const CVec2& position, const CRect& box, bool ragdoll)
{
    // An existing player is reused, so repeated calls move the same one; the cast assumes the
    // "player" type is a CHPlayer.
    auto* player = static_cast<CHPlayer*>(g_EntityManager->FindByType("player"));
    if (!player)
    {
        // A player that stays where the test puts it: it neither steps nor draws.
        player = static_cast<CHPlayer*>(g_EntityManager->Create("player", nullptr));
        player->m_updateEnabled = false;
        player->m_drawEnabled = false;
        // The map camera looks at the middle of the room.
        player->PlaceCamera(CVec2(320.0f, 240.0f), CVec2(320.0f, 240.0f));
    }
    // These three are overwritten on every call, for a new or a reused player alike.
    player->position = position;
    player->collisionBox = box;
    player->ragdoll = ragdoll;
}

CRect Metres(const CRect& pixels)
{
    // The scale is 0.05 metres per pixel (20 pixels a metre): (0, 400, 640, 480) becomes (0, 20,
    // 32, 24).
    return CRect(pixels.x1 * 0.05f, pixels.y1 * 0.05f, pixels.x2 * 0.05f, pixels.y2 * 0.05f);
}

map_test::CTestMap Room()
{
    map_test::CTestMap map(12, 4, 0xFF606060u);
    map.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    map.AddSurface(0, CRect(0, 0, 640, 480), map_test::kWhite);
    // In metres (see Metres) this floor starts at y 20.
    map.AddSolid(CRect(0, 400, 640, 480), kBlockSolid | kBlockConcrete);
    return map;
}

std::unique_ptr<CScriptEngine> RunLua(const std::string& code)
{
    auto engine = std::make_unique<CScriptEngine>();
    // The functions are registered only after the text has run, so its top-level code cannot call
    // them; only Run, called afterwards, can. On a failed run nothing is registered and Run is not
    // called.
    if (!engine->RunText(code, L"test.lua"))
    {
        return engine;
    }
    for (const auto& [name, handler] : g_ScriptFunctions->Entries())
    {
        engine->RegisterFunction(name.c_str(), handler);
    }
    // The result of calling Run is not checked.
    engine->CallFunction("Run");
    return engine;
}

double LuaNumber(const CScriptEngine& engine, const std::string& name)
{
    // The globals are collected anew on each lookup and searched in order.
    for (const SScriptGlobal& global : engine.CollectGlobals())
    {
        if (global.name == name && global.type == kScriptTypeNumber)
        {
            return global.number;
        }
    }
    // NaN never compares equal, so an absent or non-number global fails any equality expectation.
    return std::numeric_limits<double>::quiet_NaN();
}

bool LuaHasGlobal(const CScriptEngine& engine, const std::string& name)
{
    for (const SScriptGlobal& global : engine.CollectGlobals())
    {
        // The name alone decides; the global's type is not checked.
        if (global.name == name)
        {
            return true;
        }
    }
    return false;
}

b2Body* BlockBodyOf(CGameMap* map, int32_t entityIndex, size_t block)
{
    SEntityBlockSet set;
    map->GetEntityBlocks(set, entityIndex);
    // An index past the entity's bodies gives null instead of reading past the end; block 1 of an
    // entity with one body is null.
    return block < set.bodies.size() ? set.bodies[block] : nullptr;
}

int LogLinesWith(const std::string& text)
{
    std::istringstream log(map_test::CMapApp::Log());
    int count = 0;
    for (std::string line; std::getline(log, line);)
    {
        // A line counts once however often the text appears on it; an empty text matches every
        // line.
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}
} // namespace entity_test
