// Saved games of every shipped level, tried at many moments: the real program plays the level's route
// and saves the game at each moment it reaches (on a ladder, hanging, climbing, in the air, lying after
// a dive, in a cutscene, at a usable area, by a breakable, with an enemy alerted...). Then, in a fresh
// run of the level, each saved game is loaded through the in-game menu's "last save", as a player does,
// and the level plays on for 150 steps: nothing becomes NaN, the player is in a whole state and can
// move, every usable area has its text, every breakable holds the block it held and a cutscene that
// played has run its end. Each saved game also comes back whole as bytes: saved again after its load,
// then loaded and saved once more, the two are the same, entity by entity.
#include "characters/actors/Character.h"
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "characters/cutscene/Cutscene.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "core/gui/GuiWidget.h"
#include "core/input/ActionBindings.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/BreakableBody.h"
#include "level/entities/Usable.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "platform/KeyCodes.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/level/frontend/RouteRun.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using menu_test::CMenuRun;
using route_test::ByCaption;

// The shipped levels as the missions of one pack, so that each saves as a campaign mission does.
const char* const kPackText = "Load soundness\n"
                              "\"Tutorial\" \"maps/tutorial.gcm\"\n"
                              "\"Rooftops\" \"maps/mission1.gcm\"\n"
                              "\"The Warehouse\" \"maps/mission2.gcm\"\n";

struct SLevel
{
    std::string name; ///< the route's name
    std::wstring caption;
    int32_t index;
    std::wstring map;
};

// One moment of a level: the saved game and what the load must give back.
struct SMoment
{
    std::string name;
    std::vector<uint8_t> content;         ///< the saved game, uncompressed
    std::map<std::string, int32_t> bound; ///< each breakable's held block
    bool cutscene = false;                ///< a cutscene was playing
};

CGameMap* Map()
{
    return FindGameMap();
}

template <class T> std::vector<T*> All(const char* type)
{
    std::vector<T*> found;
    if (!g_EntityManager)
    {
        return found;
    }
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        if (std::string(entity->m_type->m_name) == type)
        {
            if (auto* typed = dynamic_cast<T*>(entity))
            {
                found.push_back(typed);
            }
        }
    }
    return found;
}

bool CutscenePlaying()
{
    for (const CCutscene* cutscene : All<CCutscene>("cutscene"))
    {
        if (cutscene->IsPlaying())
        {
            return true;
        }
    }
    return false;
}

CRect BoxOf(const CHPlayer& player)
{
    return CRect(player.position.x + player.collisionBox.x1, player.position.y + player.collisionBox.y1,
                 player.position.x + player.collisionBox.x2, player.position.y + player.collisionBox.y2);
}

// The moments looked for, in the order they are checked each frame.
const std::vector<std::pair<std::string, std::function<bool(const CHPlayer&)>>>& Moments()
{
    static const std::vector<std::pair<std::string, std::function<bool(const CHPlayer&)>>> moments = {
        {"at the start", [](const CHPlayer&) { return true; }},
        {"in a cutscene", [](const CHPlayer&) { return CutscenePlaying(); }},
        {"on a ladder", [](const CHPlayer& p) { return p.GetSpecialState() == kPlayerStateLadder && p.gravityOff; }},
        {"hanging", [](const CHPlayer& p) { return p.GetSpecialState() == kPlayerStateHanging; }},
        {"climbing", [](const CHPlayer& p) { return p.GetSpecialState() == kPlayerStateClimbing; }},
        {"in the air",
         [](const CHPlayer& p) {
             return p.airborne && !p.lying && p.GetSpecialState() == kPlayerStateNone && std::fabs(p.velocity.y) > 2.0f;
         }},
        {"lying", [](const CHPlayer& p) { return p.lying; }},
        {"running", [](const CHPlayer& p) { return !p.airborne && std::fabs(p.velocity.x) > 4.0f; }},
        {"crouching", [](const CHPlayer& p) { return !p.airborne && p.crouching != 0; }},
        {"weapon in hand", [](const CHPlayer& p) { return p.GetCurrentWeapon() && p.GetWeaponAway() < 0.05f; }},
        {"at a usable area",
         [](const CHPlayer& p)
         {
             for (const CUsable* usable : All<CUsable>("usable"))
             {
                 if (usable->CanUse(BoxOf(p)))
                 {
                     return true;
                 }
             }
             return false;
         }},
        {"by a breakable",
         [](const CHPlayer& p)
         {
             for (const CBreakableBody* breakable : All<CBreakableBody>("brkbl_body"))
             {
                 if (const b2Body* body = breakable->GetBody())
                 {
                     const b2Vec2 at = body->GetPosition();
                     if ((CVec2(at.x, at.y) - p.position).Length() < 8.0f)
                     {
                         return true;
                     }
                 }
             }
             return false;
         }},
        {"an enemy alerted",
         [](const CHPlayer&)
         {
             for (const CHEnemy* enemy : All<CHEnemy>("enemy"))
             {
                 if (enemy->GetAlert() != 0)
                 {
                     return true;
                 }
             }
             return false;
         }},
    };
    return moments;
}

// The running game saved as the game saves it (the same entity set, in memory), with what a load
// must give back.
SMoment Capture(const std::string& name)
{
    SMoment moment;
    moment.name = name;
    EXPECT_TRUE(g_EntityManager->SaveStateToMemory(moment.content)) << name;
    for (const CBreakableBody* breakable : All<CBreakableBody>("brkbl_body"))
    {
        moment.bound[breakable->m_name] = breakable->BoundBlockSlot();
    }
    moment.cutscene = CutscenePlaying();
    return moment;
}

// Captures each moment the first time it holds.
void Watch(std::vector<SMoment>& moments)
{
    const CHPlayer* player = FindPlayer();
    if (!player || !Map() || Map()->GetMissionState() != 0)
    {
        return;
    }
    for (const auto& [name, holds] : Moments())
    {
        const bool taken = std::any_of(moments.begin(), moments.end(), [&](const SMoment& m) { return m.name == name; });
        if (!taken && holds(*player))
        {
            moments.push_back(Capture(name));
        }
    }
}

// Each entity's record, with its type: what a saved game holds of it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Records()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> records;
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        std::vector<uint8_t> bytes;
        CSaveStreamMemoryWriter stream(bytes);
        entity->Save(&stream);
        records.emplace_back(entity->m_type->m_name, std::move(bytes));
    }
    return records;
}

int ScancodeOf(int32_t action)
{
    return static_cast<int>(plat::ScancodeFromKeyCode((*g_ActionBindings)[static_cast<size_t>(action)].key));
}

// The longest timer each special state keeps.
float LongestTime(int32_t state)
{
    switch (state)
    {
    case kPlayerStateNone:
        return kPlayerLongestPause;
    case kPlayerStateLandingRoll:
    case kPlayerStateDiveRoll:
        return 1.0f;
    case kPlayerStateGettingUp:
        return 0.3f;
    case kPlayerStateClimbing:
        return 2.5f;
    case kPlayerStateHanging:
        return 1.0f;
    case kPlayerStateLadder:
        return kLadderActionTime;
    default:
        return 1e6f; // a use or a pickup, chosen in this step, is taken in the next
    }
}

// What holds in every step of a loaded game.
void CheckWhole(const std::string& where)
{
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        if (const auto* character = dynamic_cast<const CHCharacter*>(entity))
        {
            EXPECT_TRUE(std::isfinite(character->position.x) && std::isfinite(character->position.y) &&
                        std::isfinite(character->velocity.x) && std::isfinite(character->velocity.y))
                << where << ": " << character->m_name;
        }
    }
    const CHPlayer* player = FindPlayer();
    ASSERT_NE(player, nullptr) << where;
    if (player->gravityOff)
    {
        EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder) << where << ": gravity off outside a ladder";
    }
    EXPECT_LE(player->actionTime, LongestTime(player->GetSpecialState()))
        << where << ": special state " << player->GetSpecialState();
}

// What a run keeps of one load.
struct SLoadRun
{
    int frame = 0;
    float lowestX = 1e9f;
    float highestX = -1e9f;
    bool free = true;  ///< the player was in no special state while he was asked to move
    bool gotUp = true; ///< false while a player lying has been asked to get up
};

// Loads the moment through the in-game menu, plays 150 steps and checks them.
void AppendLoad(CMenuRun& run, const std::string& level, const std::shared_ptr<std::vector<SMoment>>& moments,
                size_t index)
{
    auto state = std::make_shared<SLoadRun>();
    const auto moment = [moments, index]() -> const SMoment* { return index < moments->size() ? &(*moments)[index] : nullptr; };
    run.Then(
        [moment, level]
        {
            const SMoment* m = moment();
            if (!m)
            {
                return;
            }
            SCOPED_TRACE(level + ", " + m->name);
            // The bytes: loaded and saved again, then loaded and saved once more, the same.
            ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(m->content, L"first"));
            const auto first = Records();
            std::vector<uint8_t> again;
            ASSERT_TRUE(g_EntityManager->SaveStateToMemory(again));
            ASSERT_TRUE(g_EntityManager->LoadStateFromMemory(again, L"second"));
            const auto second = Records();
            ASSERT_EQ(first.size(), second.size());
            for (size_t i = 0; i < first.size(); ++i)
            {
                EXPECT_EQ(first[i].first, second[i].first) << i;
                EXPECT_EQ(first[i].second, second[i].second) << "the record of a \"" << first[i].first << "\"";
            }
            route_test::WritePackSavedGame(m->content);
        });
    // The level moved the cursor as it aimed: the click starts from where the game has it.
    run.Key(SDL_SCANCODE_ESCAPE).FollowGameCursor().ClickOn([] { return CGameMapTestAccess(Map()).LastSaveButton(); });
    run.Then(
        [moment, level]
        {
            const SMoment* m = moment();
            if (!m)
            {
                return;
            }
            const std::string where = level + ", loaded " + m->name;
            ASSERT_NE(Map(), nullptr) << where;
            EXPECT_FALSE(Map()->IsMenuShown()) << where;
            for (const CUsable* usable : All<CUsable>("usable"))
            {
                EXPECT_FALSE(usable->GetActionName().empty()) << where << ": usable " << usable->m_name;
            }
            for (const CBreakableBody* breakable : All<CBreakableBody>("brkbl_body"))
            {
                const auto saved = m->bound.find(breakable->m_name);
                ASSERT_NE(saved, m->bound.end()) << where << ": breakable " << breakable->m_name;
                EXPECT_EQ(breakable->BoundBlockSlot(), saved->second) << where << ": breakable " << breakable->m_name;
            }
            CheckWhole(where);
        });
    run.Until(
        [&run, moment, level, state]
        {
            const SMoment* m = moment();
            if (!m)
            {
                return true;
            }
            const std::string where = level + ", " + std::to_string(state->frame * 2) + " steps after loading " + m->name;
            CheckWhole(where);
            const CHPlayer* player = FindPlayer();
            if (!player)
            {
                return true;
            }
            // Still (a player lying gets up with a jump), then left, then right.
            const int frame = state->frame++;
            if (frame == 5 && player->lying)
            {
                run.PushKeyNow(ScancodeOf(g_ActJump), true);
                state->gotUp = false;
            }
            if (frame == 7)
            {
                run.PushKeyNow(ScancodeOf(g_ActJump), false);
            }
            if (frame == 25 && !state->gotUp)
            {
                EXPECT_FALSE(player->lying) << where << ": the player does not get up";
            }
            if (frame == 25)
            {
                run.PushKeyNow(ScancodeOf(g_ActMoveLf), true);
            }
            if (frame == 50)
            {
                run.PushKeyNow(ScancodeOf(g_ActMoveLf), false);
                run.PushKeyNow(ScancodeOf(g_ActMoveRt), true);
            }
            if (frame >= 25)
            {
                state->lowestX = std::min(state->lowestX, player->position.x);
                state->highestX = std::max(state->highestX, player->position.x);
                state->free = state->free && player->GetSpecialState() == kPlayerStateNone && !player->scripted &&
                              !player->ragdoll && !player->lying && Map() && Map()->GetMissionState() == 0;
            }
            if (frame == 10 && m->cutscene)
            {
                EXPECT_FALSE(CutscenePlaying()) << where << ": the cutscene has not run its end";
                EXPECT_FALSE(player->scripted) << where;
                EXPECT_FALSE(Map()->IsCutsceneActive()) << where;
            }
            if (frame < 75)
            {
                return false;
            }
            run.PushKeyNow(ScancodeOf(g_ActMoveRt), false);
            if (state->free)
            {
                EXPECT_GT(state->highestX - state->lowestX, 0.3f) << level << ", loaded " << m->name
                                                                  << ": the player does not move";
            }
            return true;
        },
        100);
}

// The mission of the soundness pack started from the title screen.
void StartLevel(CMenuRun& run, const SLevel& level)
{
    route_test::ToGamePage(run)
        .ClickOn([] { return ByCaption(CMainMenuTestAccess(menu_test::Menu()).PackRows(), L"Load soundness"); })
        .ClickOn([&level] { return ByCaption(CMainMenuTestAccess(menu_test::Menu()).MissionRows(), level.caption); })
        .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).StartButton(); })
        .Until([&level] { return Map() && Map()->IsLoaded() && Map()->GetPath() == level.map && FindPlayer(); })
        .Wait(2);
}

void CheckLoadsOf(const SLevel& level)
{
    std::vector<route_test::SRouteStep> steps;
    std::string error;
    const fs::path route = fs::path(ENGINE_SOURCE_DIR) / "tests/fixtures/routes" / (level.name + ".route");
    ASSERT_TRUE(route_test::ParseRoute(testing_support::ReadFileText(route), steps, error)) << error;

    testing_support::ScopedTempDir dir;
    route_test::PrepareLevelFolder();
    menu_test::WritePack("soundness.txt", kPackText);
    fs::create_directories("profile");
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(L"soundness")), std::to_string(level.index));

    // The route, saving at each moment it reaches.
    auto moments = std::make_shared<std::vector<SMoment>>();
    {
        CMenuRun run;
        StartLevel(run, level);
        route_test::SRouteProgress progress;
        progress.eachFrame = [moments] { Watch(*moments); };
        route_test::AppendRoute(run, level.name, steps, progress, route_test::ShotFolder());
        run.Run();
        EXPECT_EQ(progress.failure, "");
    }

    // A fresh start: past any cutscene, a dive from a run, then every moment loaded in turn.
    std::vector<route_test::SRouteStep> dive;
    ASSERT_TRUE(route_test::ParseRoute("right until time within 0.5\n"
                                       "right dodge until time within 0.2\n"
                                       "nothing until time within 0.6\n",
                                       dive, error))
        << error;
    CMenuRun run;
    StartLevel(run, level);
    bool space = false;
    run.Until(
        [&run, &space]
        {
            space = !space;
            run.PushKeyNow(SDL_SCANCODE_SPACE, space);
            return !space && !CutscenePlaying();
        },
        600);
    run.Then([] { Map()->RequestSave(); }).Wait(2);
    route_test::SRouteProgress diveProgress;
    diveProgress.eachFrame = [moments]
    {
        const CHPlayer* player = FindPlayer();
        const bool taken = std::any_of(moments->begin(), moments->end(),
                                       [](const SMoment& m) { return m.name == "lying after a dive"; });
        if (player && player->lying && !taken)
        {
            moments->push_back(Capture("lying after a dive"));
        }
    };
    route_test::AppendRoute(run, level.name + "_dive", dive, diveProgress, route_test::ShotFolder());
    const size_t dived = moments->size();
    for (size_t i = 0; i <= dived; ++i)
    {
        AppendLoad(run, level.name, moments, i);
    }
    run.Run();
    EXPECT_EQ(diveProgress.failure, "");

    std::set<std::string> names;
    for (const SMoment& m : *moments)
    {
        names.insert(m.name);
    }
    std::string reached;
    for (const std::string& name : names)
    {
        reached += " [" + name + "]";
    }
    EXPECT_GE(names.size(), 8u) << level.name << " reached only" << reached;
    EXPECT_TRUE(names.count("lying after a dive")) << level.name << " reached" << reached;
    ClearCampaign();
}
} // namespace

TEST(LoadSoundness, TheTutorialLoadsWholeAtEveryMoment)
{
    CheckLoadsOf({"tutorial", L"Tutorial", 0, L"maps/tutorial.gcm"});
}

TEST(LoadSoundness, RooftopsLoadsWholeAtEveryMoment)
{
    CheckLoadsOf({"mission1", L"Rooftops", 1, L"maps/mission1.gcm"});
}

TEST(LoadSoundness, TheWarehouseLoadsWholeAtEveryMoment)
{
    CheckLoadsOf({"mission2", L"The Warehouse", 2, L"maps/mission2.gcm"});
}
