// Routes: their reader and their play through the real program's input.
#include "tests/level/frontend/RouteRun.h"

#include "characters/actors/Character.h"
#include "characters/anim/AnimCharObject.h"
#include "core/entity/EntityManager.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "level/map/GameMap.h"
#include "platform/KeyCodes.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/level/frontend/MenuRun.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace route_test
{
namespace
{
constexpr float kFrameSeconds = 2.0f / 30.0f;

// The words a route holds and the action each one holds.
struct SActionWord
{
    const char* word;
    const int32_t* action;
};

const SActionWord kActionWords[] = {
    {"left", &g_ActMoveLf},  {"right", &g_ActMoveRt}, {"up", &g_ActMoveUp},     {"down", &g_ActMoveDn},
    {"crouch", &g_ActCrouch}, {"jump", &g_ActJump},   {"use", &g_ActInteract}, {"fire", &g_ActAttack1},
    {"weapon1", &g_ActChooseWp1}, {"weapon2", &g_ActChooseWp2}, {"weapon3", &g_ActChooseWp3},
    {"weapon4", &g_ActChooseWp4}, {"weapon5", &g_ActChooseWp5},
};

// The action of a word; -1 for none.
int32_t ActionOf(const std::string& word)
{
    for (const SActionWord& entry : kActionWords)
    {
        if (word == entry.word)
        {
            return *entry.action;
        }
    }
    return -1;
}

bool IsActionWord(const std::string& word)
{
    for (const SActionWord& entry : kActionWords)
    {
        if (word == entry.word)
        {
            return true;
        }
    }
    return false;
}

bool ReadNumber(std::istringstream& in, float& out)
{
    std::string token;
    if (!(in >> token))
    {
        return false;
    }
    char* end = nullptr;
    out = std::strtof(token.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

CHCharacter* Player()
{
    return g_EntityManager ? dynamic_cast<CHCharacter*>(g_EntityManager->FindByType("player")) : nullptr;
}

CGameMap* Map()
{
    return g_EntityManager ? static_cast<CGameMap*>(g_EntityManager->FindByType("game_map")) : nullptr;
}

// The player's position in world pixels; (0, 0) without a player.
CVec2 PlayerPixels()
{
    const CHCharacter* player = Player();
    return player ? player->position * kPixelsPerMetre : CVec2();
}

bool Holds(const SRouteStep& step)
{
    const CVec2 p = PlayerPixels();
    switch (step.condition)
    {
    case ERouteCondition::XAbove:
        return Player() && p.x > step.value;
    case ERouteCondition::XBelow:
        return Player() && p.x < step.value;
    case ERouteCondition::YAbove:
        return Player() && p.y > step.value;
    case ERouteCondition::YBelow:
        return Player() && p.y < step.value;
    case ERouteCondition::OnLadder:
    {
        const CHCharacter* player = Player();
        return player && player->model && (player->model->m_stateFlags & ANIMSTATE_LADDER) != 0;
    }
    case ERouteCondition::Mission:
        return Map() && Map()->missionState == static_cast<int32_t>(step.value);
    case ERouteCondition::Time:
        return false;
    }
    return false;
}

// What a route run keeps between frames.
struct SRouteRunState
{
    std::vector<SRouteStep> steps;
    std::set<int> keysDown;    ///< SDL scancodes held
    std::set<int> buttonsDown; ///< SDL mouse buttons held
    bool started = false;
};

// Sets the keys and buttons of the held actions: what is no longer held goes up, what is newly held
// goes down, each through the binding config.cfg gave it.
void ApplyHeld(menu_test::CMenuRun& run, SRouteRunState& state, const std::vector<std::string>& hold)
{
    std::set<int> keys;
    std::set<int> buttons;
    for (const std::string& word : hold)
    {
        const int32_t action = ActionOf(word);
        if (action < 0 || !g_ActionBindings || static_cast<size_t>(action) >= g_ActionBindings->size())
        {
            continue;
        }
        const int32_t code = (*g_ActionBindings)[static_cast<size_t>(action)].key;
        if (code == kKeyMouseLeft || code == kKeyMouseRight || code == kKeyMouseMiddle)
        {
            buttons.insert(code == kKeyMouseLeft ? SDL_BUTTON_LEFT
                                                 : (code == kKeyMouseRight ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE));
        }
        else if (code >= 0 && code < 256)
        {
            keys.insert(static_cast<int>(plat::ScancodeFromKeyCode(code)));
        }
    }
    for (const int key : state.keysDown)
    {
        if (!keys.count(key))
        {
            run.PushKeyNow(key, false);
        }
    }
    for (const int key : keys)
    {
        if (!state.keysDown.count(key))
        {
            run.PushKeyNow(key, true);
        }
    }
    for (const int button : state.buttonsDown)
    {
        if (!buttons.count(button))
        {
            run.PushButtonNow(button, false);
        }
    }
    for (const int button : buttons)
    {
        if (!state.buttonsDown.count(button))
        {
            run.PushButtonNow(button, true);
        }
    }
    state.keysDown = keys;
    state.buttonsDown = buttons;
}

// Moves the virtual cursor so that the aim falls on the world point, under the camera in force.
void AimAt(menu_test::CMenuRun& run, CVec2 world)
{
    if (!g_Input || !g_Renderer)
    {
        return;
    }
    SCamera camera;
    g_Renderer->GetCamera(camera);
    const CVec2 target((world.x - camera.centreX) / g_CameraZoom + 320.0f,
                       (world.y - camera.centreY) / g_CameraZoom + 240.0f);
    const CVec2 cursor = g_Input->GetVirtualCursor();
    const int dx = static_cast<int>(std::lround(target.x - cursor.x));
    const int dy = static_cast<int>(std::lround(target.y - cursor.y));
    if (dx != 0 || dy != 0)
    {
        run.PushMotionNow(dx, dy);
    }
}
} // namespace

bool ParseRoute(std::string_view text, std::vector<SRouteStep>& steps, std::string& error)
{
    steps.clear();
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
        {
            line.erase(comment);
        }
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
        {
            continue; // blank or comment only
        }
        SRouteStep step;
        step.line = number;
        const auto refuse = [&](const std::string& why)
        {
            error = "line " + std::to_string(number) + ": " + why;
            steps.clear();
            return false;
        };
        // The held actions, up to "until".
        bool nothing = false;
        while (word != "until")
        {
            if (word == "nothing")
            {
                nothing = true;
            }
            else if (!IsActionWord(word))
            {
                return refuse("unknown action \"" + word + "\"");
            }
            else
            {
                step.hold.push_back(word);
                if (word == "fire" && (!ReadNumber(in, step.aim.x) || !ReadNumber(in, step.aim.y)))
                {
                    return refuse("\"fire\" needs the world point X Y");
                }
            }
            if (!(in >> word))
            {
                return refuse("no \"until\"");
            }
        }
        if (step.hold.empty() && !nothing)
        {
            return refuse("no action (\"nothing\" holds none)");
        }
        if (!(in >> word))
        {
            return refuse("no condition");
        }
        if (word == "x>" || word == "x<" || word == "y>" || word == "y<" || word == "mission")
        {
            step.condition = word == "x>"   ? ERouteCondition::XAbove
                             : word == "x<" ? ERouteCondition::XBelow
                             : word == "y>" ? ERouteCondition::YAbove
                             : word == "y<" ? ERouteCondition::YBelow
                                            : ERouteCondition::Mission;
            if (!ReadNumber(in, step.value))
            {
                return refuse("\"" + word + "\" needs a number");
            }
        }
        else if (word == "ladder")
        {
            step.condition = ERouteCondition::OnLadder;
        }
        else if (word == "time")
        {
            step.condition = ERouteCondition::Time;
        }
        else
        {
            return refuse("unknown condition \"" + word + "\"");
        }
        if (!(in >> word) || word != "within" || !ReadNumber(in, step.seconds) || step.seconds <= 0.0f)
        {
            return refuse("no \"within\" and a time in seconds above 0");
        }
        if (in >> word)
        {
            return refuse("\"" + word + "\" after the time");
        }
        steps.push_back(std::move(step));
    }
    if (steps.empty())
    {
        error = "no step";
        return false;
    }
    return true;
}

void AppendRoute(menu_test::CMenuRun& run, const std::string& mission, const std::vector<SRouteStep>& steps,
                 SRouteProgress& progress, const std::string& shotFolder)
{
    auto state = std::make_shared<SRouteRunState>();
    state->steps = steps;
    run.Until(
        [&run, &progress, state, mission]
        {
            if (progress.step >= state->steps.size())
            {
                ApplyHeld(run, *state, {});
                progress.finished = true;
                return true;
            }
            const SRouteStep& step = state->steps[progress.step];
            if (Holds(step) || (step.condition == ERouteCondition::Time && progress.elapsed >= step.seconds))
            {
                ++progress.step;
                progress.elapsed = 0.0f;
                return false; // the next step starts in the next frame
            }
            if (progress.elapsed >= step.seconds)
            {
                ApplyHeld(run, *state, {});
                const CVec2 p = PlayerPixels();
                char where[96];
                std::snprintf(where, sizeof where, "player at (%.0f, %.0f)%s", p.x, p.y, Player() ? "" : " (none)");
                progress.failure = mission + ": step " + std::to_string(progress.step + 1) + " (line " +
                                   std::to_string(step.line) + ") missed its " + std::to_string(step.seconds) +
                                   " s; " + where;
                return true;
            }
            ApplyHeld(run, *state, step.hold);
            for (const std::string& word : step.hold)
            {
                if (word == "fire")
                {
                    AimAt(run, step.aim);
                }
            }
            progress.elapsed += kFrameSeconds;
            return false;
        },
        INT_MAX);
    run.Screenshot().Then(
        [&progress, mission, shotFolder]
        {
            if (!progress.failure.empty())
            {
                const std::string path = shotFolder + "/" + mission + "_step" + std::to_string(progress.step + 1) + ".png";
                render_test::WriteImage(path, 640, 480, menu_test::CMenuRun::Pixels());
            }
        });
}
} // namespace route_test
