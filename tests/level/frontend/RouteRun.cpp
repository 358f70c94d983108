// Routes: their reader and their play through the real program's input.
#include "tests/level/frontend/RouteRun.h"

#include "characters/actors/Character.h"
#include "characters/actors/Player.h"
#include "characters/anim/AnimCharObject.h"
#include "characters/cutscene/Cutscene.h"
#include "core/entity/EntityManager.h"
#include "core/input/ActionBindings.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/gui/GuiWidget.h"
#include "core/script/ScriptEngine.h"
#include "level/entities/InfoBox.h"
#include "level/entities/LevelScript.h"
#include "level/campaign/MissionPack.h"
#include "level/frontend/MainMenu.h"
#include "level/map/GameMap.h"
#include "level/map/GameMapLink.h"
#include "platform/GzFile.h"
#include "platform/KeyCodes.h"
#include "platform/StringUtil.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/core/text/ShownText.h"
#include "tests/level/frontend/HintView.h"
#include "tests/level/frontend/MenuRun.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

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
    {"dodge", &g_ActShootDodge},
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
    case ERouteCondition::Lying:
        return Player() && Player()->lying;
    case ERouteCondition::Standing:
        return Player() && !Player()->lying && !Player()->airborne && !Player()->ragdoll;
    case ERouteCondition::Mission:
        return Map() && Map()->GetMissionState() == static_cast<int32_t>(step.value);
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
    int framesSinceMotion = 2; ///< frames since mouse motion was last pushed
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

// Moves the virtual cursor so that the player's aim falls on the world point: the aim is the player's
// camera plus the cursor's offset from the screen's centre times the zoom. The game reads mouse
// motion one update late, so while motion is on its way the cursor is taken to be where the motion
// pushed so far puts it; once none has been pushed for two frames, where the game has it (a
// cutscene's end puts it back in the middle). The camera leans a fifth of the way towards the
// cursor, so the aim settles over a few frames.
void AimAt(menu_test::CMenuRun& run, SRouteRunState& state, CVec2 world)
{
    if (state.framesSinceMotion >= 2)
    {
        run.FollowGameCursorNow();
    }
    const CHPlayer* player = FindPlayer();
    const float zoom = GetMapZoom();
    if (!player || !(zoom > 0.0f))
    {
        return;
    }
    const float x = std::clamp((world.x - player->GetDrawPosition().x) / zoom + 320.0f, 0.0f, 640.0f);
    const float y = std::clamp((world.y - player->GetDrawPosition().y) / zoom + 240.0f, 0.0f, 480.0f);
    const int dx = static_cast<int>(std::lround(x - run.ScriptCursorX()));
    const int dy = static_cast<int>(std::lround(y - run.ScriptCursorY()));
    if (dx != 0 || dy != 0)
    {
        run.PushMotionNow(dx, dy);
        state.framesSinceMotion = 0;
    }
}

// Ends the run on a missed limit: the failure names what was awaited and where the player stood, and
// the frame drawn next goes to "<folder>/<file>".
void MissLimit(menu_test::CMenuRun& run, std::string& failure, const std::string& what, const std::string& folder,
               const std::string& file)
{
    const CVec2 p = PlayerPixels();
    char where[96];
    std::snprintf(where, sizeof where, "player at (%.0f, %.0f)%s", p.x, p.y, Player() ? "" : " (none)");
    const std::string path = folder + "/" + file;
    failure = what + "; " + where + "; the frame is " + path;
    run.Abort();
    run.Screenshot().Then(
        [path]
        {
            std::error_code ec;
            fs::create_directories(fs::path(path).parent_path(), ec);
            // The window shows the frame opaque: its alpha is what blending left and means nothing.
            std::vector<uint32_t> opaque = menu_test::CMenuRun::Pixels();
            for (uint32_t& pixel : opaque)
            {
                pixel |= 0xFF000000u;
            }
            render_test::WriteImage(path, 640, 480, opaque);
        });
}

// Seconds of play a number of drawn frames last.
float Seconds(int frames)
{
    return static_cast<float>(frames) * kFrameSeconds;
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
        else if (word == "lying")
        {
            step.condition = ERouteCondition::Lying;
        }
        else if (word == "standing")
        {
            step.condition = ERouteCondition::Standing;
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
        [&run, &progress, state, mission, shotFolder]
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
                char what[160];
                std::snprintf(what, sizeof what, "%s: step %zu (line %d) missed its %g s", mission.c_str(),
                              progress.step + 1, step.line, static_cast<double>(step.seconds));
                MissLimit(run, progress.failure, what, shotFolder,
                          mission + "_step" + std::to_string(progress.step + 1) + ".png");
                return true;
            }
            ApplyHeld(run, *state, step.hold);
            if (progress.eachFrame)
            {
                progress.eachFrame();
            }
            ++state->framesSinceMotion;
            for (const std::string& word : step.hold)
            {
                if (word == "fire")
                {
                    AimAt(run, *state, step.aim);
                }
            }
            progress.elapsed += kFrameSeconds;
            return false;
        },
        INT_MAX);
}

std::string ShotFolder()
{
    return ENGINE_TEST_LOG_DIR "/play-through";
}

void WritePackSavedGame(const std::vector<uint8_t>& content)
{
    std::wstring path;
    ASSERT_TRUE(GetPackSavePath(path));
    plat::CGzFile file;
    ASSERT_TRUE(file.Open(path, "wb"));
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    ASSERT_TRUE(file.Close(true));
}

void PrepareLevelFolder()
{
    menu_test::PrepareGameFolder();
    for (const char* folder : {"maps", "textures", "anim", "player", "sound", "mpacks"})
    {
        fs::copy(testing_support::DataDir() / folder, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

menu_test::CMenuRun& ToGamePage(menu_test::CMenuRun& run)
{
    run.SetStepsPerFrame(2);
    run.StartAtTitle();
    run.Wait(2).Key(SDL_SCANCODE_SPACE);
    run.Until([] { return menu_test::Menu() != nullptr; });
    return run.ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).GameButton(); });
}

bool CutscenePlaying()
{
    SEntityFindCursor find;
    for (CEntity* entity = g_EntityManager ? g_EntityManager->FindNextByType("cutscene", &find) : nullptr; entity;
         entity = g_EntityManager->FindNextByType("cutscene", &find))
    {
        const auto* cutscene = dynamic_cast<const CCutscene*>(entity);
        if (cutscene && cutscene->IsPlaying())
        {
            return true;
        }
    }
    return false;
}

const CGuiWidget* ByCaption(const std::vector<CGuiWidget*>& widgets, const std::wstring& caption)
{
    for (const CGuiWidget* widget : widgets)
    {
        if (widget && widget->m_caption == caption)
        {
            return widget;
        }
    }
    return nullptr;
}

namespace
{

// Every file of "profile/" with its bytes.
std::map<std::string, std::string> ProfileFiles()
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator("profile", ec))
    {
        if (entry.is_regular_file())
        {
            files[entry.path().generic_string()] = testing_support::ReadFileText(entry.path());
        }
    }
    return files;
}

// A saved game the level wrote since the last look, checked as the game checks one before it loads
// it: the game never refuses a save of its own.
void CheckNewSave(SPlayRun& state)
{
    std::wstring path;
    if (!GetPackSavePath(path))
    {
        return; // the tutorial saves nothing
    }
    // Each save is a new file renamed over the last: its inode, time and size tell it from the last.
    struct stat file = {};
    if (stat(WideToNarrow(path).c_str(), &file) != 0)
    {
        return;
    }
    const std::array<int64_t, 4> stamp = {static_cast<int64_t>(file.st_ino), static_cast<int64_t>(file.st_mtim.tv_sec),
                                          static_cast<int64_t>(file.st_mtim.tv_nsec),
                                          static_cast<int64_t>(file.st_size)};
    if (stamp == state.lastSave)
    {
        return;
    }
    state.lastSave = stamp;
    ++state.savesChecked;
    if (!CheckSavedLevel(path))
    {
        const CGameMap* map = Map();
        state.saveFailures += "the game refused its own save " + std::to_string(state.savesChecked) + " (" +
                              (map ? WideToNarrow(map->GetPath()) : std::string("no map")) + ")\n";
    }
}

// Awaits the check for at most the seconds of play; a miss ends the run with a failure.
// The frame goes to "<ShotFolder>/<name>_<tag>.png".
void Await(menu_test::CMenuRun& run, const std::shared_ptr<SPlayRun>& state, const std::string& name,
           const std::string& tag, const std::string& what, float seconds, std::function<bool()> check)
{
    run.Then([state] { state->frames = 0; });
    run.Until(
        [&run, state, name, tag, what, seconds, check]
        {
            ++state->frame;
            CheckNewSave(*state);
            if (check())
            {
                return true;
            }
            if (Seconds(++state->frames) > seconds)
            {
                char limit[32];
                std::snprintf(limit, sizeof limit, "%g", static_cast<double>(seconds));
                MissLimit(run, state->failure, name + ": " + what + " did not happen within " + limit + " s",
                          ShotFolder(), name + "_" + tag + ".png");
                return true;
            }
            return false;
        },
        INT_MAX);
}

// The pixels of a frame in the colour of the levels' goal line (230, 230, 200), bright (its glyphs'
// cores, blended a little with what lies under them), and their bounds.
struct SGoalPixels
{
    int count = 0;
    int left = 640;
    int right = -1;
    int top = 480;
    int bottom = -1;
};

SGoalPixels FindGoalPixels(const std::vector<uint32_t>& frame)
{
    SGoalPixels goal;
    for (int y = 0; y < 480 && frame.size() >= 640u * 480u; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const uint32_t pixel = frame[static_cast<size_t>(y * 640 + x)];
            const int r = static_cast<int>((pixel >> 16) & 0xFFu);
            const int g = static_cast<int>((pixel >> 8) & 0xFFu);
            const int b = static_cast<int>(pixel & 0xFFu);
            if (r >= 200 && std::abs(r - g) <= 2 && b * 100 >= r * 84 && b * 100 <= r * 90)
            {
                ++goal.count;
                goal.left = std::min(goal.left, x);
                goal.right = std::max(goal.right, x);
                goal.top = std::min(goal.top, y);
                goal.bottom = std::max(goal.bottom, y);
            }
        }
    }
    return goal;
}

// The goal a level shows after its intro, read from the drawn frames that the text caught: the
// script's goal (its "sGoal") drawn whole on the screen, and the info box's front hint in its box,
// each word for word as the map's text files say.
void ExpectGoalReadsAsWritten(const SPlayThrough& play, const shown_text::CShownText& shown)
{
    const auto* script = static_cast<const CLevelScript*>(g_EntityManager->FindByType("level_script"));
    const auto* infoBox = static_cast<const CInfoBox*>(g_EntityManager->FindByType("_ibox"));
    ASSERT_TRUE(script && script->GetEngine() && infoBox) << play.name;
    std::string goal;
    for (const SScriptGlobal& global : script->GetEngine()->CollectGlobals())
    {
        goal = global.name == "sGoal" ? global.text : goal;
    }
    ASSERT_FALSE(goal.empty()) << play.name << ": no goal";
    ASSERT_FALSE(infoBox->GetQueue().empty()) << play.name << ": no hint in the info box";
    const std::map<std::string, std::wstring> texts =
        shown_text::ReadMapTexts(".", fs::path(play.map).stem().string());
    const std::vector<shown_text::SShownBlock> blocks = shown.Blocks();
    struct SPlace
    {
        const char* what;
        std::string source;
        CRect box;
    };
    const SPlace places[] = {
        {"the goal's line", goal, CRect(4.0f, 4.0f, 636.0f, 476.0f)},
        {"the info box", infoBox->GetQueue().front().text,
         CRect(CInfoBox::kTextLeft, CInfoBox::kTextTop, CInfoBox::kTextRight, CInfoBox::kTextBottom)},
    };
    for (const SPlace& place : places)
    {
        const std::vector<std::wstring> expected = shown_text::ExpectedWords(place.source, texts);
        std::string drawn;
        bool read = false;
        for (const shown_text::SShownBlock& block : blocks)
        {
            const CRect b = block.OnScreen();
            if (block.OnOverlay() && b.x1 >= place.box.x1 - 0.5f && b.x2 <= place.box.x2 + 0.5f &&
                b.y1 >= place.box.y1 - 0.5f && b.y2 <= place.box.y2 + 0.5f)
            {
                read = read || block.Words() == expected;
                drawn += "\n  \"" + block.Shown() + "\"";
            }
        }
        EXPECT_TRUE(read) << play.name << ": " << place.what << " (" << place.source << ") is to read \""
                          << shown_text::Joined(expected) << "\"; drawn there:" << drawn;
    }
}

// The text a level draws along a route, caught frame by frame, and the covered hint lines reported so
// far (each hint and what covers it once).
struct SHintWatch
{
    shown_text::CShownText shown;
    std::set<std::string> reported;
    int moments = 0; ///< frames in which the player stopped where a person reads
};

// At each moment the player stops to read (stands still, climbs, crawls, lies or gets up), no line of
// a world hint of his storey that the last frame showed whole on the screen lies under the HUD or his
// figure.
void WatchHints(const std::string& name, SHintWatch& watch)
{
    const std::vector<shown_text::SShownBlock> blocks = watch.shown.Blocks();
    watch.shown.Clear();
    const CHPlayer* player = FindPlayer();
    const char* moment = player ? hint_view::ReadingMoment(*player) : nullptr;
    if (!moment || !Map() || Map()->GetMissionState() != 0 || CutscenePlaying())
    {
        return;
    }
    ++watch.moments;
    const auto* infoBox = static_cast<const CInfoBox*>(g_EntityManager->FindByType("_ibox"));
    for (const hint_view::SCoveredLine& covered : hint_view::CoveredHintLines(blocks, *player, infoBox))
    {
        if (watch.reported.insert(covered.hint + " / " + covered.cover).second)
        {
            const CRect& l = covered.lineOnScreen;
            const CRect& c = covered.coverOnScreen;
            ADD_FAILURE() << name << ": while the player " << moment << " at ("
                          << player->position.x * kPixelsPerMetre << ", " << player->position.y * kPixelsPerMetre
                          << "), " << covered.cover << " at (" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", "
                          << c.y2 << ") covers the line \"" << covered.line << "\" of the hint " << covered.hint
                          << ", on the screen at (" << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ")";
        }
    }
}

// The program's game map in the state it has once a level has loaded.
bool LevelRunning(const std::wstring& map)
{
    const CGameMap* game = Map();
    return game && game->IsLoaded() && game->GetPath() == map && game->GetMissionState() == 0 && Player();
}
} // namespace

SPlayThrough DefaultPackPlay(int32_t index)
{
    struct SMission
    {
        const char* name;
        const wchar_t* caption;
    };

    static const SMission kMissions[] = {{"mission1", L"Rooftops"}, {"mission2", L"The Warehouse"}};
    const auto mapOf = [](const char* name) { return L"maps/" + NarrowToWide(name) + L".gcm"; };
    const auto at = static_cast<size_t>(index);
    SPlayThrough play;
    play.name = kMissions[at].name;
    play.missionCaption = kMissions[at].caption;
    play.index = index;
    play.map = mapOf(kMissions[at].name);
    if (at + 1 < std::size(kMissions))
    {
        play.nextMap = mapOf(kMissions[at + 1].name);
    }
    return play;
}

void AppendPlay(menu_test::CMenuRun& run, const SPlayThrough& play, bool fromMenu, const std::shared_ptr<SPlayRun>& state)
{
    // A fixed fade after a completed mission: 7 s of real time, the step clock's time.
    constexpr float kFadeSeconds = 7.0f;
    std::vector<SRouteStep> steps;
    std::string error;
    const fs::path route = play.route.empty()
                               ? fs::path(ENGINE_SOURCE_DIR) / "tests/fixtures/routes" / (play.name + ".route")
                               : fs::path(play.route);
    ASSERT_TRUE(fs::is_regular_file(route)) << route;
    ASSERT_TRUE(ParseRoute(testing_support::ReadFileText(route), steps, error)) << route << ": " << error;

    const bool tutorial = play.missionCaption.empty();
    if (fromMenu && tutorial)
    {
        run.ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).TutorialButton(); });
    }
    else if (fromMenu)
    {
        run.ClickOn([&play] { return ByCaption(CMainMenuTestAccess(menu_test::Menu()).PackRows(), play.packCaption); })
            .ClickOn([&play]
                     { return ByCaption(CMainMenuTestAccess(menu_test::Menu()).MissionRows(), play.missionCaption); })
            .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).StartButton(); });
    }
    Await(run, state, play.name, "start", "the level's start", 20.0f, [&play] { return LevelRunning(play.map); });
    run.Wait(4).Then(
        [&play, tutorial]
        {
            EXPECT_EQ(menu_test::Menu(), nullptr) << play.name;
            EXPECT_EQ(g_MissionPackName, tutorial ? L"" : play.pack) << play.name;
            EXPECT_EQ(g_MissionIndex, tutorial ? -1 : play.index) << play.name;
        });

    if (play.checkGoal)
    {
        // The goal's line shows for its first seconds of play, after the intro: a second after the
        // last cutscene stopped, the frame holds it whole inside the screen, and the goal's words, in
        // its line and in the info box, read as the text file's.
        Await(run, state, play.name, "intro", "the end of the intro", 20.0f, [] { return !CutscenePlaying(); });
        auto shown = std::make_shared<std::unique_ptr<shown_text::CShownText>>();
        run.Wait(14)
            .Then([shown] { *shown = std::make_unique<shown_text::CShownText>(); })
            .Screenshot()
            .Then(
            [&play, state, shown]
            {
                ExpectGoalReadsAsWritten(play, **shown);
                shown->reset();
                const SGoalPixels goal = FindGoalPixels(menu_test::CMenuRun::Pixels());
                ++state->goalsRead;
                EXPECT_GT(goal.count, 300) << play.name << ": the goal's line was not drawn after the intro (start "
                                           << state->goalsRead << " of the run)";
                EXPECT_TRUE(goal.left >= 4 && goal.right < 636 && goal.top >= 4 && goal.bottom < 476)
                    << play.name << ": the goal's line reaches the screen's edge: x " << goal.left << " to "
                    << goal.right << ", y " << goal.top << " to " << goal.bottom;
            });
    }
    // Along the route, the world hints are read where the player stops to read them.
    auto watch = std::make_shared<std::unique_ptr<SHintWatch>>();
    run.Then([watch] { *watch = std::make_unique<SHintWatch>(); });
    SRouteProgress& progress = state->routes.emplace_back();
    // The run owns its routes: a pointer back to it, not a share of it, which would keep it alive.
    progress.eachFrame = [watch, name = play.name, eachFrame = play.eachFrame, playRun = state.get()]
    {
        CheckNewSave(*playRun);
        if (*watch)
        {
            WatchHints(name, **watch);
        }
        if (eachFrame)
        {
            eachFrame();
        }
    };
    AppendRoute(run, play.name, steps, progress, ShotFolder());
    Await(run, state, play.name, "complete", "\"mission complete\" after the route", 1.0f,
          [] { return Map() && Map()->GetMissionState() == 1; });
    run.Then(
        [state, &play, watch]
        {
            EXPECT_GT((*watch)->moments, 30) << play.name << ": the player hardly stopped along the route";
            watch->reset();
            state->completedFrame = state->frame;
            state->fadeLeft = Map() ? Map()->GetFade() : 0.0f;
            if (play.atComplete && Map() && Map()->GetMissionState() == 1)
            {
                play.atComplete();
            }
        });
    const float fadeLimit = kFadeSeconds + 3.0f;
    if (play.nextMap.empty())
    {
        Await(run, state, play.name, "fade", "the main menu after the fade", fadeLimit,
              [] { return menu_test::Menu() != nullptr && !Map(); });
    }
    else
    {
        Await(run, state, play.name, "fade", "the next mission after the fade", fadeLimit,
              [&play] { return LevelRunning(play.nextMap); });
    }
    run.Wait(4).Then(
        [&play, state]
        {
            // The fade ran its length: what follows it came no sooner.
            EXPECT_GE(Seconds(state->frame - state->completedFrame), state->fadeLeft * kFadeSeconds - 0.3f)
                << play.name;
            EXPECT_GT(state->fadeLeft, 0.5f) << play.name << ": the fade was nearly over when the route ended";
            if (!play.nextMap.empty())
            {
                EXPECT_EQ(g_MissionPackName, play.pack) << play.name;
                EXPECT_EQ(g_MissionIndex, play.index + 1) << play.name;
            }
        });
}

std::string SPlayRun::Failures() const
{
    std::string failures = failure;
    for (const SRouteProgress& route : routes)
    {
        failures += route.failure;
    }
    return failures + saveFailures;
}

void PlayThrough(const SPlayThrough& play)
{
    testing_support::ScopedTempDir dir;
    PrepareLevelFolder();
    fs::create_directories("profile");
    const bool tutorial = play.missionCaption.empty();
    // The tutorial leaves every profile alone, one with progress in it too.
    testing_support::WriteFileText(WideToNarrow(GetPackProgressPath(play.pack)),
                                   std::to_string(tutorial ? 1 : play.index));
    const std::map<std::string, std::string> profileBefore = ProfileFiles();

    auto state = std::make_shared<SPlayRun>();
    menu_test::CMenuRun run;
    ToGamePage(run);
    AppendPlay(run, play, true, state);
    run.Run();
    EXPECT_EQ(state->Failures(), "");
    if (state->Failures().empty())
    {
        if (tutorial)
        {
            EXPECT_EQ(ProfileFiles(), profileBefore) << play.name << " changed profile/";
        }
        else
        {
            std::string saved = testing_support::ReadFileText(WideToNarrow(GetPackProgressPath(play.pack)));
            while (!saved.empty() && std::isspace(static_cast<unsigned char>(saved.back())))
            {
                saved.pop_back();
            }
            EXPECT_EQ(saved, std::to_string(play.index + 1)) << play.name << ": profile progress";
            // Its start and a checkpoint on the way at least.
            EXPECT_GE(state->savesChecked, 2) << play.name << ": saved games checked";
        }
    }
    ClearCampaign();
}
} // namespace route_test
