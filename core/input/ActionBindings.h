#pragma once
// The twenty player actions and the key bound to each. The table is built from config.cfg's
// "Controls" section, refreshed by the input service once per fixed step, and read by the player
// through the action index globals.

#include <cstdint>
#include <vector>

/// One player action.
struct SActionBinding
{
    const char* name;   ///< text key of the caption, also the action's key in "Controls"
    int32_t defaultKey; ///< built-in key code
    int32_t key;        ///< key code in use; a code outside 0-255 is never down
    bool down;          ///< the key was down at the last input update
    bool wasDown;       ///< the key was down at the update before
};

/// The action table, built by InitActionBindings; null before and after FreeActionBindings.
extern std::vector<SActionBinding>* g_ActionBindings;

/// Index of each action in g_ActionBindings; code outside the table names actions only by these.
extern int32_t g_ActMoveLf;
extern int32_t g_ActMoveRt;
extern int32_t g_ActMoveUp;
extern int32_t g_ActMoveDn;
extern int32_t g_ActCrouch;
extern int32_t g_ActJump;
extern int32_t g_ActShootDodge;
extern int32_t g_ActInteract;
extern int32_t g_ActAttack1;
extern int32_t g_ActAttack2;
extern int32_t g_ActHolster;
extern int32_t g_ActWpNext;
extern int32_t g_ActWpPrev;
extern int32_t g_ActWpPrevSel;
extern int32_t g_ActReload;
extern int32_t g_ActChooseWp1;
extern int32_t g_ActChooseWp2;
extern int32_t g_ActChooseWp3;
extern int32_t g_ActChooseWp4;
extern int32_t g_ActChooseWp5;

/// Builds the twenty actions with their default keys, sets the index globals, then takes each
/// action's key from "Controls" in config.cfg; a missing entry or "-1" gets the default written
/// back. A table built before is freed first.
void InitActionBindings();

/// Frees the table and detaches it from the input service. Safe to call when there is none.
void FreeActionBindings();

/// The action's key is down now / went down in the last update / went up in the last update.
inline bool IsActionDown(const SActionBinding& action)
{
    return action.down;
}

inline bool IsActionPressed(const SActionBinding& action)
{
    return action.down && !action.wasDown;
}

inline bool IsActionReleased(const SActionBinding& action)
{
    return action.wasDown && !action.down;
}
