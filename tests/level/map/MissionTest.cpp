// The end of a mission and the in-game menu: the mission states and their events, the fades in real
// time, the next mission, the main menu after the last one, a failed mission's restart or saved
// game, and the menu's pause and buttons.
#include "characters/actors/Character.h"
#include "characters/actors/CsChar.h"
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "characters/actors/Spawner.h"
#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/WeaponPickup.h"
#include "core/app/GameApp.h"
#include "core/app/Window.h"
#include "core/entity/EntityManager.h"
#include "core/entity/HitData.h"
#include "core/entity/SaveStream.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "geometry/WorldScale.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/BreakableBody.h"
#include "level/map/GameMap.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/NativeWindow.h"
#include "platform/StringUtil.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using map_test::CMapApp;
using map_test::CTestMap;
using map_test::kWhite;

namespace
{
// A level entity that counts its updates; restored from a saved game it joins the level again, as
// every level entity does.
class CStepCounter : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Update() override { ++updates; }

    void Save(CSaveStream*) override {}

    static bool CheckSavedRecord(CSaveStream*) { return true; }

    void Load(CSaveStream*) override
    {
        if (CGameMap* map = FindGameMap())
        {
            map->AddEntity(this);
        }
    }

    int updates = 0;
};

REGISTER_ENTITY_TYPE(CStepCounter, "test_step_counter");

// An entity kept for the next map whose type that map does not have.
class CKeptThing : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();
};

REGISTER_ENTITY_TYPE(CKeptThing, "test_kept_thing");

// Steps a game of this many real seconds takes.
constexpr int kStepsPerSecond = 30;

// A lit room with a crate, a counting entity, a lamp (texel (3, 1) is 0xC0 plus 0x20 while on) and
// the player, as every level has: a saved game of it is one the game loads.
CTestMap Room()
{
    CTestMap file(12, 4, 0xFF606060u);
    file.AddBlock(CRect(0, 0, 640, 480), CRectI(2, 0, 6, 4), 0xFFC0C0C0u);
    file.AddSurface(0, CRect(0, 0, 640, 480), kWhite);
    file.AddSolid(CRect(0, 400, 640, 480), 0);
    file.AddEPolygon(CRect(100, 300, 140, 340), kBlockSolid);
    file.AddEntity("test_step_counter", {{"name", "counter"}});
    file.AddEntity("test_map_recorder", {{"name", "lamp"}});
    file.AddEntity("player", {{"x", "560"}, {"y", "360"}});
    file.AddLight(1, {{0, CRectI(8, 0, 12, 4), 0xFF202020u}});
    return file;
}

CStepCounter* Counter()
{
    return static_cast<CStepCounter*>(g_EntityManager->FindByType("test_step_counter"));
}

// Presses a key for one step, as a person would: the key goes down, the step runs, the key goes up.
void PressKey(CMapApp& app, SDL_Scancode scancode)
{
    const uint32_t window = g_GameApp->GetWindow()->GetNativeWindow().GetId();
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = window;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&focus), 1) << SDL_GetError();
    for (const bool down : {true, false})
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        plat::PumpEvents();
        g_Input->Update();
        if (down)
        {
            ASSERT_EQ(g_Input->GetKeyState(1), scancode == SDL_SCANCODE_ESCAPE ? 1 : 0);
            app.Step();
        }
    }
}

void Click(CMapApp& app, CGuiWidget* button)
{
    g_Gui->AddEvent(kGuiEventClicked, button);
    app.Step();
}

// Three missions in the pack "test": maps/m0.gcm to maps/m2.gcm.
void WritePackOfThree()
{
    for (int i = 0; i < 3; ++i)
    {
        Room().Write("maps/m" + std::to_string(i) + ".gcm");
    }
    testing_support::WriteFileText("mpacks/test.txt", "Test pack\n\"One\" \"maps/m0.gcm\"\n\"Two\" \"maps/m1.gcm\"\n"
                                                      "\"Three\" \"maps/m2.gcm\"\n");
}

CGameMap* StartMission(CMapApp& app, int index)
{
    g_MissionPackName = L"test";
    g_MissionIndex = index;
    g_MissionCount = 3;
    return app.StartMap(L"maps/m" + std::to_wstring(index) + L".gcm");
}

// Mission 0 of the pack of three, started and saved once.
void StartSavedFirstMission(CMapApp& app, CGameMap*& map)
{
    WritePackOfThree();
    map = StartMission(app, 0);
    ASSERT_TRUE(map->IsLoaded());
    map->RequestSave();
    app.Step();
    ASSERT_TRUE(std::filesystem::exists("profile/test.gsf")) << CMapApp::Log();
    ASSERT_TRUE(map->HasSave());
}

// Tells whether an entity has been destroyed since the watch began. Its address is compared only
// while it lives (the manager tells of an entity before it goes): a later entity may get the same one.
class CDestructionWatch : public IEntityDeletionObserver
{
public:
    explicit CDestructionWatch(CEntity* entity) : m_entity(entity) { g_EntityManager->AddDeletionObserver(this); }

    ~CDestructionWatch()
    {
        if (g_EntityManager)
        {
            g_EntityManager->RemoveDeletionObserver(this);
        }
    }

    CDestructionWatch(const CDestructionWatch&) = delete;
    CDestructionWatch& operator=(const CDestructionWatch&) = delete;

    void OnEntityDeleting(CEntity* entity) override
    {
        if (entity == m_entity)
        {
            m_entity = nullptr;
        }
    }

    bool IsDestroyed() const { return m_entity == nullptr; }

private:
    CEntity* m_entity;
};

std::string Progress()
{
    return testing_support::ReadFileText("profile/test");
}

// Steps until the map is gone or the mission state is back to playing; answers the steps taken.
int StepsUntilTheEndAction(CMapApp& app, CGameMap* map, int limit)
{
    for (int i = 1; i <= limit; ++i)
    {
        app.Step();
        if (FindGameMap() != map || map->m_removePending || map->GetMissionState() == 0)
        {
            return i;
        }
    }
    return limit + 1;
}
} // namespace

// The mission states as a table over (state, event).
TEST(Mission, StatesFollowTheirEvents)
{
    enum EEvent
    {
        kComplete,
        kFail,
        kEscape,
        kStep
    };

    struct Case
    {
        int state; ///< 0 playing, 1 completed, 2 failed
        EEvent event;
        int stateAfter;  ///< -1: the map is gone (main menu)
        float fadeAfter; ///< checked while the map stays
        bool menuShown;
        bool completedPlays;
        bool failedPlays;
    };

    const float step7 = 1.0f - static_cast<float>(kFixedStep) / 7.0f;
    const float step4 = 1.0f - static_cast<float>(kFixedStep) / 4.0f;
    const Case cases[] = {
        {0, kComplete, 1, 1.0f, false, true, false},
        {0, kFail, 2, 1.0f, false, false, true},
        {0, kEscape, 0, 0.0f, true, false, false},
        {0, kStep, 0, 0.0f, false, false, false},
        {1, kComplete, 1, 1.0f, false, true, false}, // the first end counts
        {1, kFail, 1, 1.0f, false, true, false},
        {1, kStep, 1, step7, false, true, false},
        {1, kEscape, -1, 0.0f, false, true, false}, // the fade is skipped: the last mission ends
        {2, kComplete, 2, 1.0f, false, false, true},
        {2, kFail, 2, 1.0f, false, false, true},
        {2, kStep, 2, step4, false, false, true},
        {2, kEscape, 0, 0.0f, false, false, true}, // skipped: no saved game, the level starts again
    };
    CMapApp app;
    WritePackOfThree();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + " / event " + std::to_string(c.event));
        CGameMap* map = StartMission(app, 2);
        ASSERT_TRUE(map->IsLoaded());
        if (c.state == 1)
        {
            map->MissionComplete();
        }
        else if (c.state == 2)
        {
            map->MissionFailed();
        }
        switch (c.event)
        {
        case kComplete:
            map->MissionComplete();
            break;
        case kFail:
            map->MissionFailed();
            break;
        case kEscape:
            PressKey(app, SDL_SCANCODE_ESCAPE);
            break;
        case kStep:
            app.Step();
            break;
        }
        if (c.stateAfter < 0)
        {
            EXPECT_EQ(FindGameMap(), nullptr);
            EXPECT_NE(g_EntityManager->FindByType("main_menu"), nullptr);
            g_EntityManager->Delete(g_EntityManager->FindByType("main_menu"));
            continue;
        }
        EXPECT_EQ(map->GetMissionState(), c.stateAfter);
        EXPECT_FLOAT_EQ(map->GetFade(), c.fadeAfter);
        EXPECT_EQ(map->IsMenuShown(), c.menuShown);
        EXPECT_EQ(CGameMapTestAccess(map).CompletedMusic()->IsPlaying(), c.completedPlays);
        EXPECT_EQ(CGameMapTestAccess(map).FailedMusic()->IsPlaying(), c.failedPlays);
        // The map goes with its level.
        CGameMapTestAccess(map).SetMissionState(0);
        map->m_removePending = true;
        app.Step();
    }
}

// The two end streams are opened with the level but decode nothing until one plays: the mission's
// end starts its stream from the beginning and the device plays it; the other stays untouched.
TEST(Mission, EndMusicDecodesNothingUntilTheMissionEndsAndThenPlays)
{
    CMapApp app;
    WritePackOfThree();
    for (const bool completed : {true, false})
    {
        SCOPED_TRACE(completed ? "completed" : "failed");
        CGameMap* map = StartMission(app, 0);
        ASSERT_TRUE(map->IsLoaded());
        const CGameMapTestAccess access(map);
        CSound* const playing = completed ? access.CompletedMusic() : access.FailedMusic();
        CSound* const silent = completed ? access.FailedMusic() : access.CompletedMusic();
        app.Step(3);
        for (CSound* music : {playing, silent})
        {
            ASSERT_TRUE(music->IsLoaded());
            EXPECT_EQ(music->GetStreamHalfBytes(0) + music->GetStreamHalfBytes(1), 0u);
        }
        if (completed)
        {
            map->MissionComplete();
        }
        else
        {
            map->MissionFailed();
        }
        EXPECT_TRUE(playing->IsPlaying());
        EXPECT_EQ(playing->GetStreamHalfBytes(0), kStreamHalfBytes);
        EXPECT_FALSE(silent->IsPlaying());
        EXPECT_EQ(silent->GetStreamHalfBytes(0) + silent->GetStreamHalfBytes(1), 0u);
        // The device takes the first half within its playing time (about 0.4 s).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (playing->GetStreamBytesPlayed() == 0 && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            g_SoundSystem->Update();
        }
        EXPECT_GE(playing->GetStreamBytesPlayed(), kStreamHalfBytes);
        // The map goes with its level.
        CGameMapTestAccess(map).SetMissionState(0);
        map->m_removePending = true;
        app.Step();
    }
}

// The last mission of a pack of three: the progress is raised at once, the fade lasts seven seconds
// of real time (also in slow motion and with the time stopped), then the main menu.
TEST(Mission, TheLastMissionOfAPackGoesToTheMainMenuAfterSevenSeconds)
{
    CMapApp app;
    WritePackOfThree();
    for (const float timeScale : {1.0f, 0.25f, 0.0f})
    {
        SCOPED_TRACE(timeScale);
        std::filesystem::remove("profile/test");
        g_GameApp->SetTimeScale(timeScale);
        CGameMap* map = StartMission(app, 2);
        ASSERT_TRUE(map->IsLoaded());
        map->MissionComplete();
        EXPECT_EQ(Progress(), "3");
        const int steps = StepsUntilTheEndAction(app, map, 400);
        EXPECT_GE(steps, 7 * kStepsPerSecond - 1);
        EXPECT_LE(steps, 7 * kStepsPerSecond + 1);
        EXPECT_EQ(FindGameMap(), nullptr);
        EXPECT_EQ(Counter(), nullptr); // the level's entities went with the map
        ASSERT_NE(g_EntityManager->FindByType("main_menu"), nullptr);
        g_EntityManager->Delete(g_EntityManager->FindByType("main_menu"));
    }
    g_GameApp->SetTimeScale(1.0f);
}

// Mission 0 of 3: after seven seconds mission 1 loads into the same map entity, which starts without
// a saved game of its own; failing it before its first save starts it again after four seconds.
TEST(Mission, TheNextMissionLoadsInTheSameMapAndOwnsItsSavedGame)
{
    CMapApp app;
    CGameMap* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSavedFirstMission(app, map));
    const CDestructionWatch firstMap(map);
    CEntity* kept = g_EntityManager->Create("test_kept_thing", nullptr);
    map->AddToKeepList(kept);

    map->MissionComplete();
    EXPECT_EQ(Progress(), "1");
    const int steps = StepsUntilTheEndAction(app, map, 400);
    EXPECT_NEAR(steps, 7 * kStepsPerSecond, 1);
    ASSERT_FALSE(firstMap.IsDestroyed());
    ASSERT_EQ(FindGameMap(), map);
    EXPECT_EQ(map->GetMissionState(), 0);
    EXPECT_EQ(map->GetPath(), L"maps/m1.gcm");
    EXPECT_TRUE(map->IsLoaded());
    EXPECT_EQ(g_MissionIndex, 1);
    EXPECT_EQ(g_NextMapPath, L"maps/m1.gcm");
    EXPECT_EQ(map->GetKeepList(), std::vector<CEntity*>{kept});
    EXPECT_FALSE(map->HasSave());

    // Failed before mission 1 was saved: mission 0's saved game is not loaded; the level restarts in
    // place after four seconds: the same map, its static geometry, new entities, the lamp back on.
    CResource* staticVB = CGameMapTestAccess(map).StaticVB();
    const CDestructionWatch oldCounter(Counter());
    map->GetLights()[0]->state = 0;
    map->MissionFailed();
    const int failSteps = StepsUntilTheEndAction(app, map, 400);
    EXPECT_NEAR(failSteps, 4 * kStepsPerSecond, 1);
    ASSERT_FALSE(firstMap.IsDestroyed());
    ASSERT_EQ(FindGameMap(), map);
    EXPECT_EQ(map->GetMissionState(), 0);
    EXPECT_LE(map->GetFade(), 0.0f);
    EXPECT_EQ(map->GetPath(), L"maps/m1.gcm");
    EXPECT_EQ(CGameMapTestAccess(map).StaticVB(), staticVB);
    EXPECT_NE(Counter(), nullptr);
    EXPECT_TRUE(oldCounter.IsDestroyed());
    EXPECT_EQ(map->GetLights()[0]->state, 1);

    // Saved in mission 1 and failed: the saved game replaces the map after four seconds.
    map->GetLights()[0]->state = 0;
    map->RequestSave();
    app.Step();
    map->GetLights()[0]->state = 1;
    map->MissionFailed();
    StepsUntilTheEndAction(app, map, 400);
    CGameMap* loaded = FindGameMap();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(firstMap.IsDestroyed());
    EXPECT_EQ(loaded->GetPath(), L"maps/m1.gcm");
    EXPECT_EQ(loaded->GetMissionState(), 0);
    EXPECT_EQ(loaded->GetLights()[0]->state, 0);
    EXPECT_EQ(g_MissionIndex, 1);

    // A saved game that is gone by then: the mission starts again instead.
    std::filesystem::remove("profile/test.gsf");
    const CDestructionWatch loadedMap(loaded);
    loaded->MissionFailed();
    StepsUntilTheEndAction(app, loaded, 400);
    ASSERT_FALSE(loadedMap.IsDestroyed());
    EXPECT_EQ(FindGameMap(), loaded);
    EXPECT_EQ(loaded->GetMissionState(), 0);
    EXPECT_EQ(loaded->GetLights()[0]->state, 1);
    EXPECT_NE(CMapApp::Log().find("GMP: MISSION - the last save could not be loaded; the mission starts again\n"),
              std::string::npos);
}

// A folder that stands at the save's temporary path stops the save: the box and the log name that
// path, where the saved game is written first, and the saved game before stays as it was.
TEST(Mission, ASaveStoppedByAFolderAtItsTemporaryPathNamesThatPath)
{
    CMapApp app;
    CGameMap* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSavedFirstMission(app, map));
    const std::string older = testing_support::ReadFileText("profile/test.gsf");
    std::filesystem::create_directories("profile/test.gsf.tmp/inside");
    std::vector<plat::MessageBoxRequest> boxes;
    plat::SetMessageBoxHook(
        [&boxes](const plat::MessageBoxRequest& request)
        {
            boxes.push_back(request);
            return plat::MessageAnswer::Ok;
        });
    map->RequestSave();
    app.Step();
    plat::SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Save game");
    EXPECT_EQ(boxes[0].text, L"The game could not be saved to\nprofile/test.gsf\nprofile/test.gsf.tmp is a folder.");
    EXPECT_NE(
        CMapApp::Log().find("EMGR: Can't write saved game: profile/test.gsf (profile/test.gsf.tmp is a folder)\n"),
        std::string::npos)
        << CMapApp::Log();
    EXPECT_EQ(testing_support::ReadFileText("profile/test.gsf"), older);
    EXPECT_TRUE(std::filesystem::is_directory("profile/test.gsf.tmp/inside"));
    std::filesystem::remove_all("profile/test.gsf.tmp");
}

// A disk that fills up during a save: the save fails after its file was opened. Nothing then counts
// as saved, the player is told and the log says so, the older saved game (of the mission before) stays
// as it was, and a failed mission starts again instead of loading that older game.
TEST(Mission, ASaveThatFailsOnAFullDiskSetsNothingAndIsTold)
{
    CMapApp app;
    CGameMap* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSavedFirstMission(app, map));
    const std::string older = testing_support::ReadFileText("profile/test.gsf");
    map->MissionComplete();
    StepsUntilTheEndAction(app, map, 400);
    ASSERT_EQ(map->GetPath(), L"maps/m1.gcm");
    ASSERT_FALSE(map->HasSave());

    std::vector<plat::MessageBoxRequest> boxes;
    plat::SetMessageBoxHook(
        [&boxes](const plat::MessageBoxRequest& request)
        {
            boxes.push_back(request);
            return plat::MessageAnswer::Ok;
        });
    {
        // The disk of the saved games is full.
        testing_support::ScopedFullFolder full("profile");
        if (!full.IsFull())
        {
            plat::SetMessageBoxHook({});
            return;
        }
        map->RequestSave();
        app.Step();
    }
    EXPECT_FALSE(map->HasSave());
    EXPECT_NE(CMapApp::Log().find("EMGR: Can't write saved game: profile/test.gsf"), std::string::npos);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Save game");
    EXPECT_NE(boxes[0].text.find(L"The game could not be saved to\nprofile/test.gsf"), std::wstring::npos);
    EXPECT_EQ(testing_support::ReadFileText("profile/test.gsf"), older);
    EXPECT_FALSE(std::filesystem::exists("profile/test.gsf.tmp"));

    // The mission fails: mission 0's saved game is not loaded, the mission starts again.
    const CDestructionWatch sameMap(map);
    map->MissionFailed();
    StepsUntilTheEndAction(app, map, 400);
    ASSERT_FALSE(sameMap.IsDestroyed());
    EXPECT_EQ(FindGameMap(), map);
    EXPECT_EQ(map->GetPath(), L"maps/m1.gcm");
    EXPECT_EQ(map->GetMissionState(), 0);
    EXPECT_EQ(g_MissionIndex, 1);
    EXPECT_EQ(boxes.size(), 1u);
    plat::SetMessageBoxHook({});
}

namespace
{
// A mission completed while the pack's progress cannot be written is told as a failed save is told,
// with the system's reason; the progress kept before stays, and the next mission follows all the
// same. The failure lasts while what `begin` answers lives; it answers none where this system cannot
// make it.
void ProgressThatFailsIsTold(const std::function<std::shared_ptr<void>()>& begin, const std::wstring& reason)
{
    CMapApp app;
    CGameMap* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSavedFirstMission(app, map));
    testing_support::WriteFileText("profile/test", "0");
    std::vector<plat::MessageBoxRequest> boxes;
    plat::SetMessageBoxHook(
        [&boxes](const plat::MessageBoxRequest& request)
        {
            boxes.push_back(request);
            return plat::MessageAnswer::Ok;
        });
    {
        const std::shared_ptr<void> failing = begin();
        if (!failing)
        {
            plat::SetMessageBoxHook({});
            return; // this system cannot make the failure
        }
        map->MissionComplete();
    }
    plat::SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Save game");
    EXPECT_EQ(boxes[0].text, L"The pack's progress could not be saved to\nprofile/test\n" + reason +
                                 L".\nThe main menu will not count this mission as completed.");
    EXPECT_EQ(Progress(), "0");
    EXPECT_NE(CMapApp::Log().find("PACK: Can't write progress file: profile/test: " + WideToNarrow(reason)),
              std::string::npos);
    StepsUntilTheEndAction(app, map, 400);
    EXPECT_EQ(g_MissionIndex, 1);
}
} // namespace

// Something in the way of the progress file's temporary: a folder of its name.
TEST(Mission, ProgressThatCannotBeWrittenIsTold)
{
    ProgressThatFailsIsTold(
        []
        {
            std::filesystem::create_directory("profile/test.tmp");
            return std::shared_ptr<void>(new int(0),
                                         [](int* owner)
                                         {
                                             std::filesystem::remove("profile/test.tmp");
                                             delete owner;
                                         });
        },
        L"profile/test.tmp is a folder");
}

// The disk of the progress file is full. It is a file system that is really full, made in a namespace
// of its own: where none can be made, this test alone is skipped.
TEST(Mission, ProgressThatCannotBeWrittenOnAFullDiskIsTold)
{
    ProgressThatFailsIsTold(
        []() -> std::shared_ptr<void>
        {
            auto full = std::make_shared<testing_support::ScopedFullFolder>("profile");
            return full->IsFull() ? full : nullptr;
        },
        L"profile/test.tmp: No space left on device");
}

// A next mission whose map path leads out of the game's maps/ folder (a symbolic link to a map beside
// the game folder) or is too long for the game is not loaded: the game goes to the main menu, which
// says why in the game's box.
TEST(Mission, ANextMissionThePackCannotLeadToIsRefusedInTheMenusBox)
{
    struct SCase
    {
        const char* name;
        std::string entry; ///< the second mission's map path in the pack
        std::wstring problem;
    };

    const SCase cases[] = {
        {"a link out of the maps folder", "maps/m1.gcm", L"It does not lie in the game's maps/ folder."},
        {"a path too long", "maps/" + std::string(255, 'a'), L"The path is longer than 259 characters."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapApp app;
        WritePackOfThree();
        const std::filesystem::path outside = std::filesystem::current_path().parent_path() /
                                              (std::filesystem::current_path().filename().string() + "_outside.gcm");
        Room().Write(outside.string());
        std::filesystem::remove("maps/m1.gcm");
        std::filesystem::create_symlink(outside, "maps/m1.gcm");
        testing_support::WriteFileText("mpacks/test.txt", "Test pack\n\"One\" \"maps/m0.gcm\"\n\"Two\" \"" + c.entry +
                                                              "\"\n\"Three\" \"maps/m2.gcm\"\n");
        std::vector<plat::MessageBoxRequest> boxes;
        plat::SetMessageBoxHook(
            [&boxes](const plat::MessageBoxRequest& request)
            {
                boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
        CGameMap* map = StartMission(app, 0);
        ASSERT_TRUE(map->IsLoaded());
        map->MissionComplete();
        StepsUntilTheEndAction(app, map, 400);
        app.Step();
        EXPECT_EQ(FindGameMap(), nullptr);
        EXPECT_NE(g_EntityManager->FindByType("main_menu"), nullptr);
        EXPECT_EQ(g_MissionIndex, 0);
        EXPECT_EQ(CMapApp::Log().find("GMP: LOAD - Loading started - " + c.entry), std::string::npos);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"The map could not be loaded:\n" + NarrowToWide(c.entry) + L"\n" + c.problem);
        plat::SetMessageBoxHook({});
        std::filesystem::remove(outside);
    }
}

// Maps played outside a pack (tutorial, custom maps) touch no pack's progress or saved game.
TEST(Mission, MapsOutsideAPackKeepEveryPacksProgressAndSave)
{
    CMapApp app;
    WritePackOfThree();
    testing_support::WriteFileText("profile/test", "1");
    ClearCampaign();
    CGameMap* map = app.StartMap(L"maps/m0.gcm");
    ASSERT_TRUE(map->IsLoaded());
    map->RequestSave();
    app.Step();
    EXPECT_FALSE(std::filesystem::exists("profile/.gsf"));
    EXPECT_FALSE(std::filesystem::exists("profile/test.gsf"));
    EXPECT_FALSE(map->HasSave());
    EXPECT_NE(CMapApp::Log().find("GMP: SAVE - not saved: no mission pack is being played\n"), std::string::npos);
    map->MissionComplete();
    StepsUntilTheEndAction(app, map, 400);
    EXPECT_EQ(FindGameMap(), nullptr);
    EXPECT_NE(g_EntityManager->FindByType("main_menu"), nullptr);
    EXPECT_EQ(Progress(), "1");
    EXPECT_EQ(std::vector<std::string>(1, "test"),
              []
              {
                  std::vector<std::string> names;
                  for (const auto& entry : std::filesystem::directory_iterator("profile"))
                  {
                      names.push_back(entry.path().filename().string());
                  }
                  return names;
              }());
}

// A saved level may have its characters wherever the physics world holds a body: within its world box
// (4,096 m each way), widened by what a body travels in one step before it is frozen, and as much
// again for its size (the room is 640 x 480 pixels: far off the map is no reason to refuse). Further
// off, the saved game is refused.
TEST(Mission, ASavedLevelsPlayerMayStandWhereverThePhysicsWorldHoldsABody)
{
    CMapApp app;
    WritePackOfThree();
    CGameMap* map = StartMission(app, 0);
    ASSERT_TRUE(map->IsLoaded());
    auto* player = dynamic_cast<CHCharacter*>(g_EntityManager->FindByType("player"));
    ASSERT_NE(player, nullptr);

    struct Case
    {
        float x;
        float y;
        bool taken;
    };

    const float edge = (kGameWorldBoxHalfSize + 2.0f * kMaxStepTravel) * kPixelsPerMetre; // 83,200 pixels
    const Case cases[] = {
        {320, 240, true},        {-641, 240, true},      {1281, 240, true},       {320, 1121, true},
        {-edge + 1, 240, true},  {edge - 1, 240, true},  {320, -edge + 1, true},  {320, edge - 1, true},
        {-edge - 1, 240, false}, {edge + 1, 240, false}, {320, -edge - 1, false}, {320, edge + 1, false},
    };
    for (const Case& c : cases)
    {
        player->position = CVec2(c.x, c.y) * kMetresPerPixel;
        ASSERT_TRUE(g_EntityManager->SaveState(L"profile/test.gsf"));
        EXPECT_EQ(CheckSavedLevel(L"profile/test.gsf"), c.taken) << c.x << ", " << c.y;
    }
}

// The player thrown by a blow flies until the physics world freezes his limbs outside its box, over
// 4,096 m out: the checkpoint saved there is one the game loads, with the player where he was saved.
TEST(Mission, APlayerFlungToThePhysicsWorldsEdgeIsSavedAndLoadedBack)
{
    CMapApp app;
    WritePackOfThree();
    CGameMap* map = StartMission(app, 0);
    ASSERT_TRUE(map->IsLoaded());
    app.Step();
    CHPlayer* player = FindPlayer();
    ASSERT_NE(player, nullptr);
    SHitData blow;
    blow.kind = kBulletKindBlow;
    blow.velocity = CVec2(1.0f, 0.0f);
    blow.point = player->position;
    EntityParamMap hit{{kMsgKeyHitData, "1"}};
    hit.refs.hitData = &blow;
    player->SetParams(&hit);
    ASSERT_TRUE(player->ragdoll);
    CCharBody* body = player->GetBody();
    ASSERT_TRUE(body && body->IsBuilt());
    // Thrown to the right, over the room's floor and out of the level, as fast as a body may go.
    for (int step = 0; step < 2000 && body->GetLimb(kLimbTorso)->IsEnabled(); ++step)
    {
        for (int limb = 0; limb < kLimbCount; ++limb)
        {
            g_PhysicsWorld->SetBodyLinearVelocity(body->GetLimb(limb), b2Vec2(kMaxBodySpeed, -20.0f));
        }
        app.Step();
    }
    ASSERT_FALSE(body->GetLimb(kLimbTorso)->IsEnabled()) << "the torso was not frozen";
    EXPECT_GT(body->GetLimb(kLimbTorso)->GetPosition().x, kGameWorldBoxHalfSize);

    map->RequestSave();
    app.Step();
    const CVec2 saved = player->position;
    EXPECT_GT(saved.x, kGameWorldBoxHalfSize);
    ASSERT_TRUE(std::filesystem::exists("profile/test.gsf"));
    EXPECT_TRUE(CheckSavedLevel(L"profile/test.gsf")) << CMapApp::Log();
    ASSERT_TRUE(LoadSavedLevel(L"profile/test.gsf")) << CMapApp::Log();
    player = FindPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->position, saved);
}

// A level maker's map may name weapons and textures the game has not (a missing texture only warns
// its maker, and the map plays): each kind of entity that keeps such a name saves it, and the saved
// level is one the game takes and loads. The same name garbled in the running game, so that neither
// the map gave it nor the game has it, is refused.
TEST(Mission, ASavedLevelTakesTheNamesItsMapGaveThatTheGameHasNot)
{
    const std::string atlas = "player/no_such_atlas.png";
    const std::wstring blockTexture = L"textures/level/no_such_glass.png";

    struct Row
    {
        const char* type;
        std::function<void(CTestMap&)> add;
        std::function<void(CEntity&)> garble;
    };

    const Row rows[] = {
        {"weapon",
         [](CTestMap& map) {
             map.AddEntity("weapon", {{"wpname", "bazooka"}, {"pos_x", "300"}, {"pos_y", "380"}});
         },
         [](CEntity& e) { static_cast<CWeaponPickup&>(e).weaponName[6] = 'A'; }},
        {"enemy",
         [&atlas](CTestMap& map) {
             map.AddEntity("enemy", {{"texname", atlas}, {"x", "300"}, {"y", "380"}});
         },
         [](CEntity& e) { static_cast<CHEnemy&>(e).texturePath += L"x"; }},
        {"cschar",
         [&atlas](CTestMap& map) {
             map.AddEntity("cschar", {{"texname", atlas}, {"x", "200"}, {"y", "380"}});
         },
         [](CEntity& e) { static_cast<CHCsChar&>(e).texturePath += L"x"; }},
        {"bgrobj",
         [](CTestMap& map) {
             map.AddEntity("bgrobj", {{"texture", "textures/bg/no_such_backdrop.png"}});
         },
         [](CEntity& e)
         {
             EntityParamMap garbled{{"texture", "textures/bg/no_such_backdrop.pnG"}};
             e.SetParams(&garbled);
         }},
        {"spawner",
         [&atlas](CTestMap& map)
         {
             const int hatch = map.AddEPolygon(CRect(300, 200, 340, 240), 0);
             map.AddEntity("spawner", {{"name", "hatch"}, {"amount", "1"}, {"weapon", "bazooka"}, {"texname", atlas}},
                           {static_cast<uint32_t>(hatch)});
         },
         [](CEntity& e) { static_cast<CSpawner&>(e).weapon = "bazookA"; }},
        {"brkbl_body",
         [&blockTexture](CTestMap& map)
         {
             const int glass = map.AddEPolygon(CRect(400, 300, 440, 340), kBlockSolid, blockTexture);
             map.AddEntity("brkbl_body", {{"name", "glass"}, {"health", "5"}}, {static_cast<uint32_t>(glass)});
         },
         [](CEntity& e) { static_cast<CBreakableBody&>(e).texturePath += L"x"; }},
    };
    // One row: its failures end the row, not the table.
    const auto check = [](const Row& row)
    {
        CMapApp app;
        CTestMap file = Room();
        row.add(file);
        file.Write("maps/lacking.gcm");
        CGameMap* map = app.StartMap(L"maps/lacking.gcm");
        ASSERT_TRUE(map->IsLoaded()) << CMapApp::Log();
        app.Step(3);
        ASSERT_NE(g_EntityManager->FindByType(row.type), nullptr);
        ASSERT_TRUE(g_EntityManager->SaveState(L"profile/test.gsf"));
        EXPECT_TRUE(CheckSavedLevel(L"profile/test.gsf")) << CMapApp::Log();
        ASSERT_TRUE(LoadSavedLevel(L"profile/test.gsf")) << CMapApp::Log();
        CEntity* loaded = g_EntityManager->FindByType(row.type);
        ASSERT_NE(loaded, nullptr);
        row.garble(*loaded);
        ASSERT_TRUE(g_EntityManager->SaveState(L"profile/test.gsf"));
        EXPECT_FALSE(CheckSavedLevel(L"profile/test.gsf"));
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        check(row);
    }
}

// The in-game menu pauses the level's entities, the physics and every sound; its buttons continue,
// load the last save, restart the mission and quit to the main menu.
TEST(InGameMenu, PausesTheLevelAndEachButtonDoesWhatItSays)
{
    CMapApp app;
    WritePackOfThree();
    CGameMap* map = StartMission(app, 0);
    ASSERT_TRUE(map->IsLoaded());
    b2Body* crate = map->GetEPolygons()[0]->body;
    crate->GetFixtureList()->SetDensity(1.0f);
    ASSERT_TRUE(SetMassFromShapes(crate));
    g_SoundSystem->LoadSound(L"music/menu_loop.ogg", true, &CGameMapTestAccess(map).NormalMusic(), false,
                             kSoundCategoryMusic);
    CGameMapTestAccess(map).NormalMusic()->Play();
    app.Step();

    // Escape: the menu, without "Last save" (nothing saved yet); the level stands still.
    PressKey(app, SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(map->IsMenuShown());
    EXPECT_FALSE(CGameMapTestAccess(map).LastSaveButton()->m_visible);
    EXPECT_TRUE(CGameMapTestAccess(map).NormalMusic()->IsPaused());
    const int updates = Counter()->updates;
    const b2Vec2 position = crate->GetPosition();
    app.Step(5);
    EXPECT_EQ(Counter()->updates, updates);
    EXPECT_EQ(crate->GetPosition(), position);

    // Escape again: the level goes on.
    PressKey(app, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(map->IsMenuShown());
    EXPECT_FALSE(CGameMapTestAccess(map).NormalMusic()->IsPaused());
    app.Step(5);
    EXPECT_GT(Counter()->updates, updates);
    EXPECT_NE(crate->GetPosition(), position);

    // "Continue" hides the menu.
    map->ShowMenu(true);
    Click(app, CGameMapTestAccess(map).ContinueButton());
    EXPECT_FALSE(map->IsMenuShown());
    EXPECT_FALSE(CGameMapTestAccess(map).NormalMusic()->IsPaused());

    // Saved: "Last save" shows, and loads the saved game.
    map->GetLights()[0]->state = 0;
    map->RequestSave();
    app.Step();
    map->GetLights()[0]->state = 1;
    PressKey(app, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(CGameMapTestAccess(map).LastSaveButton()->m_visible);
    const CDestructionWatch oldMap(map);
    Click(app, CGameMapTestAccess(map).LastSaveButton());
    CGameMap* loaded = FindGameMap();
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(oldMap.IsDestroyed());
    EXPECT_EQ(loaded->GetLights()[0]->state, 0);
    EXPECT_FALSE(loaded->IsMenuShown());
    map = loaded;

    // "Restart mission": the same map entity loads its file again; every light on, new entities,
    // the menu hidden, the music members kept.
    app.Step();
    const CDestructionWatch oldCounter(Counter());
    const CDestructionWatch sameMap(map);
    CGuiWidget* menuRoot = CGameMapTestAccess(map).MenuRoot();
    map->ShowMenu(true);
    Click(app, CGameMapTestAccess(map).RestartButton());
    ASSERT_FALSE(sameMap.IsDestroyed());
    EXPECT_EQ(FindGameMap(), map);
    EXPECT_TRUE(map->IsLoaded());
    EXPECT_EQ(map->GetMissionState(), 0);
    EXPECT_EQ(map->GetLights()[0]->state, 1);
    EXPECT_NE(Counter(), nullptr);
    EXPECT_TRUE(oldCounter.IsDestroyed());
    EXPECT_EQ(CGameMapTestAccess(map).MenuRoot(), menuRoot);
    EXPECT_FALSE(map->IsMenuShown());
    EXPECT_TRUE(Counter()->m_updateEnabled);

    // "Quit game", together with a script's quit in the same step: one main menu, and the level's
    // entities go with the map.
    map->ShowMenu(true);
    map->QuitToMainMenu();
    Click(app, CGameMapTestAccess(map).QuitButton());
    app.Step();
    EXPECT_EQ(FindGameMap(), nullptr);
    EXPECT_EQ(Counter(), nullptr);
    int menus = 0;
    SEntityFindCursor cursor;
    while (g_EntityManager->FindNextByType("main_menu", &cursor))
    {
        ++menus;
    }
    EXPECT_EQ(menus, 1);
}

// A frame as the main loop draws it (the level, the GUI, the overlays) read back; the
// post-processing pair sits it out, so two frames of a paused level are alike.
std::vector<uint32_t> FrameWithOverlays()
{
    std::vector<CEntity*> postProcessing;
    for (const char* type : {"_pfxb", "_pfx"})
    {
        if (CEntity* entity = g_EntityManager->FindByType(type))
        {
            entity->m_drawEnabled = false;
            postProcessing.push_back(entity);
        }
    }
    std::vector<uint32_t> pixels;
    g_Renderer->HandleFocus();
    g_Renderer->Clear(0xFF000000u);
    g_Renderer->SetCamera(SCamera());
    g_EntityManager->Draw();
    g_Renderer->SetCamera(SCamera());
    g_Gui->Render();
    g_EntityManager->DrawOverlay();
    g_Renderer->FlushStates();
    g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
    g_Renderer->Present();
    for (CEntity* entity : postProcessing)
    {
        entity->m_drawEnabled = true;
    }
    return pixels;
}

TEST(InGameMenu, AnArrowPointsAtTheCursorOverTheMenuWhenNoPlayerDrawsItsCrossHair)
{
    CMapApp app;
    WritePackOfThree();
    CGameMap* map = StartMission(app, 0);
    ASSERT_TRUE(map->IsLoaded());
    // The room's player leaves: the cases bring one where they want one.
    g_EntityManager->Delete(g_EntityManager->FindByType("player"));
    app.Step();

    struct Case
    {
        const char* name;
        bool menu;
        bool player;
        bool pointer;
    };

    const Case cases[] = {
        {"playing", false, false, false},
        {"menu shown", true, false, true},
        {"menu shown, a player's cross-hair points", true, true, false},
    };
    // The cursor over "Continue", then far from it: only a pointer that follows it changes the
    // pixels around the button's centre.
    const CVec2 onButton(550.0f, 310.0f);
    const CVec2 away(100.0f, 120.0f);
    for (const Case& c : cases)
    {
        CEntity* player = c.player ? g_EntityManager->Create("player", nullptr) : nullptr;
        map->ShowMenu(c.menu);
        app.Step();
        g_Input->SetVirtualCursor(onButton);
        const std::vector<uint32_t> pointing = FrameWithOverlays();
        g_Input->SetVirtualCursor(away);
        const std::vector<uint32_t> elsewhere = FrameWithOverlays();

        int changed = 0;
        int white = 0;
        for (int y = 294; y < 326; ++y)
        {
            for (int x = 534; x < 566; ++x)
            {
                const uint32_t p = map_test::PixelOf(pointing, x, y);
                changed += p != map_test::PixelOf(elsewhere, x, y) ? 1 : 0;
                white += (p & 0xFFu) > 0xF0u && ((p >> 8) & 0xFFu) > 0xF0u && ((p >> 16) & 0xFFu) > 0xF0u ? 1 : 0;
            }
        }
        if (c.pointer)
        {
            // The arrow's white body lies below and right of its point, over the button.
            EXPECT_GT(changed, 40) << c.name;
            EXPECT_GT(white, 15) << c.name;
            const uint32_t body = map_test::PixelOf(pointing, 552, 317);
            EXPECT_GT(body & 0xFFu, 0xE0u) << c.name;
            EXPECT_EQ(map_test::PixelOf(pointing, 546, 304), map_test::PixelOf(elsewhere, 546, 304))
                << c.name << ": nothing above and left of the point";
        }
        else
        {
            EXPECT_EQ(changed, 0) << c.name;
        }
        if (player)
        {
            g_EntityManager->Delete(player);
        }
    }
    map->ShowMenu(false);
}
