#pragma once
// What the level entity tests share: the game map's test application and map builder, a player whose
// position and box the test sets, a level script whose functions record their calls, and
// Lua snippets run with every registered script function.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/script/ScriptEngine.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "tests/level/map/MapTestSupport.h"

#include <memory>
#include <string>
#include <vector>

class b2Body;

namespace entity_test
{
/// The game map's test application with the level entities' sounds in its game folder.
class CEntityApp : public map_test::CMapApp
{
public:
    explicit CEntityApp(int worldShaderLevel = -1);
};

/// Starts a level script whose functions "OnEnter", "OnUse" and "OnGlass" each record their own name
/// when the script is asked to call them; the record starts empty.
CEntity* StartRecordingScript();

/// The names the recording level script's functions recorded, in the order they were called.
const std::vector<std::string>& ScriptCalls();

/// Creates the player when there is none and places it: its physics position (metres), its
/// collision box relative to it and its ragdoll flag.
void PlacePlayer(const CVec2& position, const CRect& box = CRect(-0.6f, -1.65f, 0.55f, 0.35f), bool ragdoll = false);

/// A box in world pixels as a box in metres.
CRect Metres(const CRect& pixels);

/// A room 640 x 480 pixels lit 0xC0 (ambient 0x60), drawn white, with a floor at y 400 to 480.
map_test::CTestMap Room();

/// A Lua state with every registered script function as a global, running the code as its file.
std::unique_ptr<CScriptEngine> RunLua(const std::string& code);

/// The number a global holds after the script ran (NaN when it is not a number).
double LuaNumber(const CScriptEngine& engine, const std::string& name);

/// True when the global exists with a value Lua keeps across a saved game (boolean, number, string).
bool LuaHasGlobal(const CScriptEngine& engine, const std::string& name);

/// The first body of the entity's map blocks (by the map's entity list), or null.
b2Body* BlockBodyOf(CGameMap* map, int32_t entityIndex, size_t block = 0);

/// Lines of the log that contain the text.
int LogLinesWith(const std::string& text);
} // namespace entity_test
