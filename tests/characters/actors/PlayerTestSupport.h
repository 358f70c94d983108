#pragma once
// What the player tests share: the character scene with the player's content, the player-action
// table driven by hand (each step the held actions become the keys that are down, as the input
// update would make them), an input service for the cursor and the G key, and the player's step
// followed by the game map's physics step.

#include "characters/actors/Player.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "tests/characters/actors/ActorTestSupport.h"

#include <filesystem>
#include <set>

namespace player_test
{
/// An input service without a window: its virtual cursor is set by the test; the key states of the
/// key-code space answer what the test says.
class CTestInput : public CInput
{
public:
    CTestInput() : CInput(0) {}

    int GetKeyState(int code) const override { return code >= 0 && code < 256 ? keyStates[code] : -1; }

    int keyStates[256] = {};
};

class CPlayerScene : public actor_test::CActorScene
{
public:
    CPlayerScene()
    {
        for (const char* folder : {"sound", "textures/fx", "textures/weapons"})
        {
            std::filesystem::create_directories(folder);
            std::filesystem::copy(testing_support::DataDir() / folder, folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        InitActionBindings();
        g_Input = &input;
    }

    ~CPlayerScene()
    {
        manager.Clear();
        g_TimeScale = 1.0f; // the player's slow motion sets it
        g_Input = nullptr;
        FreeActionBindings();
    }

    /// A player created as a map creates it, at (x, y) pixels.
    CHPlayer* CreatePlayer(float x, float y, bool facingRight = true)
    {
        EntityParamMap params{{"x", std::to_string(x)}, {"y", std::to_string(y)}, {"dir", facingRight ? "1" : "0"}};
        return static_cast<CHPlayer*>(manager.Create("player", &params));
    }

    /// The action is down from the next step on, until released.
    void Hold(int32_t action) { held.insert(action); }
    void Release(int32_t action) { held.erase(action); }
    void ReleaseAll() { held.clear(); }

    /// One step: the action table takes the held actions, the player updates, the physics steps.
    void Step(CHPlayer* player, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
        {
            for (size_t a = 0; a < g_ActionBindings->size(); ++a)
            {
                SActionBinding& binding = (*g_ActionBindings)[a];
                binding.wasDown = binding.down;
                binding.down = held.count(static_cast<int32_t>(a)) != 0;
            }
            player->Update();
            StepWorld();
        }
    }

    /// Steps until the player stands on the ground (at most the given number of steps).
    void Settle(CHPlayer* player, int steps = 30)
    {
        for (int i = 0; i < steps; ++i)
        {
            Step(player);
        }
    }

    CTestInput input;
    std::set<int32_t> held;
};
} // namespace player_test
