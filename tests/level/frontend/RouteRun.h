#pragma once
// Play-throughs of the shipped levels as a person plays them: the real program, headless, started at
// its title screen, the mission chosen in the main menu by caption, then a route played with keys
// and the mouse through the bindings of config.cfg, one step after another, each until a condition
// holds or its time runs out.
//
// A route is a text file, tests/fixtures/routes/<name>.route, one step a line ('#' starts a comment):
//
//   <held actions> until <condition> within <seconds>
//
// held actions: any of "left", "right", "up", "down", "crouch", "jump", "use", "weapon1" to "weapon5"
//   (the keys that choose a weapon slot), "fire X Y" (the aim put on the world point X Y, attack
//   held), or "nothing".
// conditions: "x> N", "x< N", "y> N", "y< N" (the player's position, world pixels), "ladder" (the
//   player is on a ladder), "mission N" (the game map's mission state: 1 completed, 2 failed),
//   "time" (the step simply lasts its seconds).
// A key held in one step and not in the next is let go between them.

#include "geometry/Vec2.h"

#include <string>
#include <string_view>
#include <vector>

namespace menu_test
{
class CMenuRun;
}

namespace route_test
{
enum class ERouteCondition
{
    XAbove,
    XBelow,
    YAbove,
    YBelow,
    OnLadder,
    Mission,
    Time,
};

struct SRouteStep
{
    std::vector<std::string> hold; ///< action words, "fire" for the attack
    CVec2 aim;                     ///< world point to aim at while "fire" is held
    ERouteCondition condition = ERouteCondition::Time;
    float value = 0.0f;
    float seconds = 0.0f;
    int line = 0; ///< line of the route file
};

/// Reads a route. False, with the line and what is wrong in error, on a line that does not read.
bool ParseRoute(std::string_view text, std::vector<SRouteStep>& steps, std::string& error);

/// Where a route run got to.
struct SRouteProgress
{
    size_t step = 0;      ///< the step being played
    float elapsed = 0.0f; ///< seconds of it so far
    bool finished = false;
    std::string failure; ///< the missed step, with the mission and the player's position
};

/// Appends the route to the run: each frame (1/15 s: two steps) the held keys and buttons are set
/// through the bindings and the step's condition is checked. A missed time limit ends the route with
/// a failure that names the mission, the step and where the player stood, and writes the frame to
/// "<shotFolder>/<mission>_step<N>.png".
void AppendRoute(menu_test::CMenuRun& run, const std::string& mission, const std::vector<SRouteStep>& steps,
                 SRouteProgress& progress, const std::string& shotFolder);
} // namespace route_test
