#pragma once
// What the enemy and spawner tests share: the real application started headless on a generated
// level (a long floor, the left part lit white and the rest black, optional blocks), the player
// stood in as a passive character of type "player", enemies placed on the floor, and a level
// script's call of the registered script functions.

#include "characters/actors/CsChar.h"
#include "characters/actors/Enemy.h"
#include "characters/anim/CharBody.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "level/map/GameMap.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace enemy_test
{
/// The level's floor top (pixels) and a character's position standing on it (metres).
constexpr float kFloorY = 400.0f;
constexpr float kStandY = kFloorY / 20.0f - kCharFootOffset;
/// The floor runs from 0 to kLevelWidth pixels; light falls on x below kLitWidth.
constexpr float kLevelWidth = 3000.0f;
constexpr float kLitWidth = 1000.0f;

inline void CopyEnemyContent()
{
    for (const char* folder : {"anim", "textures", "sound"})
    {
        std::filesystem::copy(testing_support::DataDir() / folder, folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

/// Writes and starts the level: the floor, the lit and the black part, and further solid blocks
/// (pixels).
inline CGameMap* StartLevel(map_test::CMapApp& app, const std::vector<CRect>& solids = {})
{
    CopyEnemyContent();
    map_test::CTestMap map(16, 4, 0xFF000000u);
    map.AddBlock(CRect(0, 0, kLitWidth, 800), CRectI(2, 0, 8, 4), 0xFFFFFFFFu);
    map.AddBlock(CRect(kLitWidth, 0, kLevelWidth, 800), CRectI(8, 0, 16, 4), 0xFF000000u);
    map.AddSolid(CRect(0, kFloorY, kLevelWidth, kFloorY + 40), 0);
    for (const CRect& solid : solids)
    {
        map.AddSolid(solid, 0);
    }
    map.Write("maps/enemy_level.gcm");
    CGameMap* level = app.StartMap(L"maps/enemy_level.gcm");
    EXPECT_NE(level, nullptr);
    EXPECT_EQ(level ? level->loaded : 0, 1);
    return level;
}

/// The type "player": the game's own when the program has one, else one registered here, whose
/// entities are characters without a controller (and without the level's player interface).
inline CEntityType* PlayerType()
{
    if (CEntityType* type = FindEntityType("player"))
    {
        return type;
    }
    static CEntityType* passive = new CEntityType("player",
                                                  []() -> CEntity*
                                                  {
                                                      CEntity* player = CHCsChar::Create();
                                                      player->m_type = FindEntityType("player");
                                                      return player;
                                                  });
    return passive;
}

/// The player: a character without a controller, of the type "player", standing at x (metres)
/// unless it floats.
inline CHCharacter* PlacePlayer(float x, float y = kStandY, bool floats = false)
{
    EntityParamMap params{{"name", "the_player"}};
    auto* player = static_cast<CHCharacter*>(g_EntityManager->Create("cschar", &params));
    g_EntityManager->SetEntityType(player, PlayerType());
    player->position = CVec2(x, y);
    player->previousPosition = player->position;
    player->gravityOff = floats;
    player->collisionBox = g_CharBoxStand;
    return player;
}

/// An enemy standing at x (metres), armed with a pistol unless told otherwise.
inline CHEnemy* PlaceEnemy(float x, bool facingRight = true, const char* weapon = "pistol", const char* name = "guard")
{
    EntityParamMap params{{"name", name}, {"dir", facingRight ? "1" : "0"}};
    if (weapon)
    {
        params["weapon"] = weapon;
    }
    auto* enemy = static_cast<CHEnemy*>(g_EntityManager->Create("enemy", &params));
    enemy->position = CVec2(x, kStandY);
    enemy->previousPosition = enemy->position;
    return enemy;
}

/// The fixture of a limb of the character's body.
inline b2Fixture* LimbShape(const CHCharacter& character, int limb)
{
    return character.GetBody()->GetLimb(limb)->GetFixtureList();
}

struct SScriptResult
{
    int count = -1;                                              ///< values returned
    double number = std::numeric_limits<double>::quiet_NaN();    ///< the first, when a number
    std::string text;                                            ///< the first, when a string
};

/// Runs `call` as a level script's function would, with every registered function.
inline SScriptResult RunCall(const std::string& call)
{
    CScriptEngine engine;
    const std::string code = "function Test()\n  local results = {" + call +
                             "}\n  count = #results\n  result = results[1]\nend\n";
    EXPECT_TRUE(engine.RunText(code, L"test.lua"));
    for (const auto& [name, handler] : g_ScriptFunctions->Entries())
    {
        engine.RegisterFunction(name.c_str(), handler);
    }
    EXPECT_TRUE(engine.CallFunction("Test")) << call;
    SScriptResult result;
    for (const SScriptGlobal& global : engine.CollectGlobals())
    {
        if (global.name == "count")
        {
            result.count = static_cast<int>(global.number);
        }
        else if (global.name == "result" && global.type == kScriptTypeNumber)
        {
            result.number = global.number;
        }
        else if (global.name == "result" && global.type == kScriptTypeString)
        {
            result.text = global.text;
        }
    }
    return result;
}
} // namespace enemy_test
