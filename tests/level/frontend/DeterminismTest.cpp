// The same game at any frame rate: every shipped level, from one saved game and one seed of the
// random numbers, played with the same keys at the same steps, gives the same world (every body's and
// character's position and velocity, health and state) step for step, whether the real program draws a
// frame after each fixed step or after every second one.
#include "characters/actors/Character.h"
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "core/app/Random.h"
#include "core/entity/EntityManager.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "level/campaign/MissionPack.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/KeyCodes.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using menu_test::CMenuRun;

constexpr int kSteps = 320;
constexpr uint32_t kSeed = 20261215u;

CGameMap* Map()
{
    return FindGameMap();
}

// A digest of the world: FNV-1a over the bits of every body's and character's numbers.
class CDigest
{
public:
    void Add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            m_value = (m_value ^ bytes[i]) * 1099511628211ull;
        }
    }

    void Add(float value) { Add(&value, sizeof value); }

    void Add(int32_t value) { Add(&value, sizeof value); }

    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value = 14695981039346656037ull;
};

uint64_t WorldDigest()
{
    CDigest digest;
    if (g_B2World)
    {
        for (const b2Body* body = g_B2World->GetBodyList(); body; body = body->GetNext())
        {
            const b2Vec2& p = body->GetPosition();
            const b2Vec2& v = body->GetLinearVelocity();
            for (float value : {p.x, p.y, body->GetAngle(), v.x, v.y, body->GetAngularVelocity()})
            {
                digest.Add(value);
            }
        }
    }
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        if (const auto* character = dynamic_cast<const CHCharacter*>(entity))
        {
            for (float value : {character->position.x, character->position.y, character->velocity.x,
                                character->velocity.y, character->health, character->actionTime})
            {
                digest.Add(value);
            }
            digest.Add(character->ragdoll ? 1 : 0);
        }
        if (const auto* enemy = dynamic_cast<const CHEnemy*>(entity))
        {
            digest.Add(enemy->GetAlert());
            digest.Add(enemy->GetSuspicion());
        }
        if (const auto* player = dynamic_cast<const CHPlayer*>(entity))
        {
            digest.Add(player->GetSpecialState());
            digest.Add(player->GetCurrentSlot());
            digest.Add(player->GetWeaponAway());
        }
    }
    return digest.Value();
}

// A key or button of an action going down or up before a step (an even step: a frame of two steps
// begins there).
struct SPress
{
    int step;
    const int32_t* action;
    bool down;
};

// Runs, draws the pistol, fires at the ground ahead, jumps, dives and turns back.
const SPress kPresses[] = {
    {2, &g_ActMoveRt, true},       {60, &g_ActMoveRt, false},    {62, &g_ActChooseWp1, true},
    {66, &g_ActChooseWp1, false},  {70, &g_ActAttack1, true},     {110, &g_ActAttack1, false},
    {120, &g_ActAttack1, true},    {124, &g_ActAttack1, false},   {130, &g_ActAttack1, true},
    {134, &g_ActAttack1, false},   {140, &g_ActMoveRt, true},     {150, &g_ActJump, true},
    {156, &g_ActJump, false},      {200, &g_ActShootDodge, true}, {204, &g_ActShootDodge, false},
    {230, &g_ActMoveRt, false},    {240, &g_ActAttack1, true},    {244, &g_ActAttack1, false},
    {260, &g_ActMoveLf, true},     {270, &g_ActAttack1, true},    {274, &g_ActAttack1, false},
    {300, &g_ActAttack1, true},    {304, &g_ActAttack1, false},   {330, &g_ActMoveLf, false},
    {310, &g_ActAttack1, true},    {316, &g_ActAttack1, false},
};

void Push(CMenuRun& run, const SPress& press)
{
    const int32_t code = (*g_ActionBindings)[static_cast<size_t>(*press.action)].key;
    if (code == kKeyMouseLeft || code == kKeyMouseRight)
    {
        run.PushButtonNow(code == kKeyMouseLeft ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, press.down);
    }
    else
    {
        run.PushKeyNow(static_cast<int>(plat::ScancodeFromKeyCode(code)), press.down);
    }
}

// Plays the level from the saved game at the steps per frame; answers the digest after every second
// step. An empty saved game is taken (saved) once the level has started. Keys pushed in a frame's
// action are read when the next frame begins: a press for step p is pushed in the frame whose steps
// end at step p.
std::vector<uint64_t> Play(const std::wstring& caption, int stepsPerFrame, std::vector<uint8_t>& saved)
{
    std::vector<uint64_t> digests;
    int step = -1; // steps since the load; -1 before it
    size_t next = 0;
    CMenuRun run;
    route_test::ToGamePage(run)
        .ClickOn([] { return route_test::ByCaption(menu_test::Menu()->m_packRows, L"Same game"); })
        .ClickOn([&caption] { return route_test::ByCaption(menu_test::Menu()->m_missionRows, caption); })
        .ClickOn([] { return menu_test::Menu()->m_startButton; })
        .Until([] { return Map() && Map()->loaded == 1 && FindPlayer(); })
        .Wait(2)
        .Then([&run, stepsPerFrame] { run.SetStepsPerFrame(stepsPerFrame); })
        .Until(
            [&]
            {
                if (step < 0)
                {
                    if (saved.empty())
                    {
                        EXPECT_TRUE(g_EntityManager->SaveStateToMemory(saved));
                    }
                    EXPECT_TRUE(g_EntityManager->LoadStateFromMemory(saved, L"start"));
                    GameSeedRand(kSeed);
                    step = 0;
                }
                else if (step % 2 == 0)
                {
                    digests.push_back(WorldDigest());
                }
                if (step >= kSteps)
                {
                    return true;
                }
                while (next < std::size(kPresses) && kPresses[next].step <= step + stepsPerFrame)
                {
                    Push(run, kPresses[next++]);
                }
                step += stepsPerFrame;
                return false;
            },
            kSteps + 10);
    run.Run();
    return digests;
}
// Plays the level at two steps per frame, then at one, and compares the worlds step by step.
void CheckSameGame(const wchar_t* caption)
{
    testing_support::ScopedTempDir dir;
    route_test::PrepareLevelFolder();
    menu_test::WritePack("same.txt", "Same game\n"
                                     "\"Tutorial\" \"maps/tutorial.gcm\"\n"
                                     "\"Rooftops\" \"maps/mission1.gcm\"\n"
                                     "\"The Warehouse\" \"maps/mission2.gcm\"\n");
    std::filesystem::create_directories("profile");
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"same")), "2");
    std::vector<uint8_t> saved;
    const std::vector<uint64_t> two = Play(caption, 2, saved);
    const std::vector<uint64_t> one = Play(caption, 1, saved);
    ASSERT_EQ(two.size(), static_cast<size_t>(kSteps / 2));
    ASSERT_EQ(one.size(), two.size());
    for (size_t i = 0; i < two.size(); ++i)
    {
        if (one[i] != two[i])
        {
            ADD_FAILURE() << "the world differs from step " << 2 * (i + 1);
            break;
        }
    }
    ClearCampaign();
}
} // namespace

TEST(Determinism, TheTutorialPlaysTheSameAtOneAndAtTwoStepsPerDrawnFrame)
{
    CheckSameGame(L"Tutorial");
}

TEST(Determinism, RooftopsPlaysTheSameAtOneAndAtTwoStepsPerDrawnFrame)
{
    CheckSameGame(L"Rooftops");
}

TEST(Determinism, TheWarehousePlaysTheSameAtOneAndAtTwoStepsPerDrawnFrame)
{
    CheckSameGame(L"The Warehouse");
}
