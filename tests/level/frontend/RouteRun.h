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
// held actions: any of "left", "right", "up", "down", "crouch", "jump", "use", "dodge" (shoot dodge),
//   "weapon1" to "weapon5" (the keys that choose a weapon slot), "fire X Y" (the aim put on the world
//   point X Y, attack held), or "nothing".
// conditions: "x> N", "x< N", "y> N", "y< N" (the player's position, world pixels), "ladder" (the
//   player is on a ladder), "lying" (prone, as after a dive), "standing" (on his feet on the ground),
//   "mission N" (the game map's mission state: 1 completed, 2 failed), "time" (the step simply lasts
//   its seconds).
// A key held in one step and not in the next is let go between them.

#include "geometry/Vec2.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CGuiWidget;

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
    Lying,
    Standing,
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
    /// Runs in every frame of the route once the frame's keys are set (a watch on the level).
    std::function<void()> eachFrame;
};

/// Appends the route to the run: each frame (1/15 s: two steps) the held keys and buttons are set
/// through the bindings and the step's condition is checked. A missed time limit ends the run with a
/// failure that names the mission, the step and where the player stood, and writes the frame to
/// "<shotFolder>/<mission>_step<N>.png".
void AppendRoute(menu_test::CMenuRun& run, const std::string& mission, const std::vector<SRouteStep>& steps,
                 SRouteProgress& progress, const std::string& shotFolder);

/// The folder the frames of missed limits go to: "Testing/Temporary/play-through" in the build
/// folder, beside the log ctest writes there (LastTest.log), so that CI keeps them with the log.
std::string ShotFolder();

/// Fills the current folder with the game's content (PrepareGameFolder plus the maps, textures,
/// animations, player, sounds and mission packs), as the installed game has it.
void PrepareLevelFolder();

/// Writes a saved game's content, gzipped, where the current pack keeps its saved game.
void WritePackSavedGame(const std::vector<uint8_t>& content);

/// From the title screen (a key skips its splash) to the main menu's game page, two fixed steps a
/// drawn frame.
menu_test::CMenuRun& ToGamePage(menu_test::CMenuRun& run);

/// True while a cutscene of the level plays.
bool CutscenePlaying();

/// The first widget of the list whose caption is the text, or null.
const CGuiWidget* ByCaption(const std::vector<CGuiWidget*>& widgets, const std::wstring& caption);

/// A shipped level played from the title screen to its end.
struct SPlayThrough
{
    std::string name;            ///< names the level in failures and in the names of frame files
    std::string route;           ///< the route file; empty: tests/fixtures/routes/<name>.route
    std::wstring missionCaption; ///< the mission's caption in the main menu; empty: the Tutorial button
    int32_t index = -1;          ///< the mission's index in the pack; its progress file starts there
    std::wstring map;            ///< the map the choice loads ("maps/<name>.gcm")
    std::wstring nextMap;        ///< the map that loads after the fade; empty: the main menu comes back
    std::wstring packCaption = L"Main campaign";
    std::wstring pack = L"default";
    /// Checks that the level's goal was drawn whole inside the screen once its intro (if any) was over.
    bool checkGoal = true;
    /// Runs once when "mission complete" is seen, with the level still loaded (its fade has just
    /// begun): checks of how the route played the level (who saw the player, who fell).
    std::function<void()> atComplete;
    /// Runs in every frame of the route: a watch on what happens along the way.
    std::function<void()> eachFrame;
};

/// A mission of the default pack as a person plays it, by its route: 0 "Rooftops" (the Warehouse
/// follows), 1 "The Warehouse" (the last: the main menu follows).
SPlayThrough DefaultPackPlay(int32_t index);

/// What a run of plays keeps between its frames: what ended it, the frames counted, the goals read
/// and each play's route.
struct SPlayRun
{
    std::string failure;
    int frames = 0;         ///< frames the awaited thing has taken so far
    int frame = 0;          ///< frames awaited in all
    int completedFrame = 0; ///< the count when the mission was complete
    float fadeLeft = 0.0f;  ///< the part of the fade left then (1 at its start)
    int goalsRead = 0;      ///< goal lines read from the screen so far
    std::deque<SRouteProgress> routes;
    /// Saved games the levels wrote, each seen in the frame after it was written and checked as a load
    /// of it checks it ("Last save", a failed mission, the main menu): those checked, and why any was
    /// refused.
    int savesChecked = 0;
    std::string saveFailures;
    std::array<int64_t, 4> lastSave{}; ///< the last saved game seen: its inode, write time and size

    /// Every failure of the run, its routes and the saved games it checked; empty when none missed.
    std::string Failures() const;
};

/// Appends the play of one level to the run: from the main menu's game page, the pack, the mission and
/// "Start game" picked by caption (or the Tutorial button) when fromMenu is set, else from the load
/// that the mission before ends in; then the goal's line read back from the frame a second after the
/// intro (drawn, and whole inside the screen); the route to "mission complete"; the fade; and the
/// next map loaded as the next mission of the pack (or the main menu back). The play must outlive the
/// run. A missed limit ends the run with a failure in the state.
void AppendPlay(menu_test::CMenuRun& run, const SPlayThrough& play, bool fromMenu, const std::shared_ptr<SPlayRun>& state);

/// Plays the level as a person would, in a scratch game folder: the real program from its title
/// screen; the pack, the mission and "Start game" picked by caption (or the Tutorial button), with
/// "profile/<pack>" at the mission's index so that it is unlocked; the route to "mission complete";
/// the goal's line read back from the frame a second after the intro (drawn, and whole inside the
/// screen); the fade; then the next map loaded as the next mission of the pack (or the main menu back). Then
/// "profile/<pack>" holds index + 1; after the tutorial, "profile/" is as it was. Each missed limit
/// fails the test naming the level, what was awaited (the route's step and line) and the player's
/// position, writes the frame into ShotFolder() and ends the run.
void PlayThrough(const SPlayThrough& play);
} // namespace route_test
