#pragma once
// How the player reads its actions: an action is down when its binding's key was down at the last
// input update, pressed when it is down now and was not at the update before, released the other way
// round. Without an action table (no input service) every action is up.

#include "core/input/ActionBindings.h"

#include <cstdint>

namespace player_actions
{
/// The binding of the action at index (one of the g_Act... globals), or null.
inline const SActionBinding* Find(int32_t index)
{
    if (!g_ActionBindings || index < 0 || static_cast<size_t>(index) >= g_ActionBindings->size())
    {
        return nullptr;
    }
    return &(*g_ActionBindings)[static_cast<size_t>(index)];
}

inline bool Down(int32_t index)
{
    const SActionBinding* action = Find(index);
    return action && IsActionDown(*action);
}

inline bool WasDown(int32_t index)
{
    const SActionBinding* action = Find(index);
    return action && action->wasDown;
}

inline bool Pressed(int32_t index)
{
    const SActionBinding* action = Find(index);
    return action && IsActionPressed(*action);
}

inline bool Released(int32_t index)
{
    const SActionBinding* action = Find(index);
    return action && IsActionReleased(*action);
}
} // namespace player_actions
