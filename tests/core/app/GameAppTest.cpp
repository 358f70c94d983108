#include "core/app/GameApp.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/text/Text.h"
#include "platform/MessageBox.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One frame as the loop sees it: the time since the previous frame and the window's messages.
struct SFrame
{
    double delta = 0.0;
    std::vector<uint32_t> messages;
};

// Plays a list of frames; after the last one it delivers a close.
class CScriptedFrames : public CFrameClock, public CWindowEventSource
{
public:
    explicit CScriptedFrames(std::vector<SFrame> frames) : m_frames(std::move(frames)) {}

    double GetTimeSeconds() override { return m_now; }

    void Sleep(double seconds) override { m_now += seconds; }

    void PumpMessages() override
    {
        m_log.clear();
        if (m_next < m_frames.size())
        {
            m_now += m_frames[m_next].delta;
            for (uint32_t message : m_frames[m_next].messages)
            {
                m_log.push_back(WindowMessageRecord{nullptr, message, 0, 0, 0, 0, 0});
            }
        }
        else
        {
            m_log.push_back(WindowMessageRecord{nullptr, kMsgClose, 0, 0, 0, 0, 0});
        }
        ++m_next;
        ++pumps;
    }

    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

    int pumps = 0;

private:
    std::vector<SFrame> m_frames;
    size_t m_next = 0;
    double m_now = 0.0;
    std::vector<WindowMessageRecord> m_log;
};

// Records, per drawn frame, the steps that ran before it and the globals it saw.
struct SFrameRecord
{
    int steps = 0;
    std::vector<float> deltaTimes;
    float interpolation = -1.0f;
    bool overlaid = false;
};

std::vector<SFrameRecord> g_frames;
SFrameRecord g_pending;
std::function<void()> g_onStep;

class CFrameRecorder : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Update() override
    {
        ++g_pending.steps;
        g_pending.deltaTimes.push_back(g_DeltaTime);
        if (g_onStep)
        {
            g_onStep();
        }
    }

    void Draw() override
    {
        g_pending.interpolation = g_InterpolationFactor;
        g_frames.push_back(g_pending);
        g_pending = SFrameRecord();
    }

    void DrawOverlay() override { g_frames.back().overlaid = true; }
};

REGISTER_ENTITY_TYPE(CFrameRecorder, "test_frame_recorder")

class CGameAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_frames.clear();
        g_pending = SFrameRecord();
        g_onStep = nullptr;
    }

    void TearDown() override { g_onStep = nullptr; }

    static SGameAppSetup Setup(CScriptedFrames& frames)
    {
        SGameAppSetup setup;
        setup.clock = &frames;
        setup.events = &frames;
        setup.firstEntity = "test_frame_recorder";
        return setup;
    }

    testing_support::ScopedTempDir dir;
};

TEST_F(CGameAppTest, StartUpPublishesTheAppAndShutdownTakesItDown)
{
    {
        EXPECT_EQ(SGameAppSetup().firstEntity, "loader_entity");
        SGameAppSetup setup;
        setup.firstEntity = "test_frame_recorder";
        CGameApp app(nullptr, setup);
        EXPECT_EQ(g_GameApp, &app);
        ASSERT_NE(g_EntityManager, nullptr);
        EXPECT_EQ(g_DeltaTime, 1.0f);
        EXPECT_EQ(g_TimeScale, 1.0f);
        EXPECT_TRUE(app.IsRunning());
        EXPECT_TRUE(app.IsActive());
        EXPECT_EQ(app.GetCursorClipMode(), 1);
        EXPECT_TRUE(app.IsCursorConfined());
        EXPECT_FALSE(app.IsCursorVisible());
        EXPECT_EQ(app.GetWindowTitle(), L"");
        EXPECT_GT(g_TimerFrequency, 0.0);
        // The first entity is created by name at the end of start-up.
        EXPECT_NE(g_EntityManager->FindByType("test_frame_recorder"), nullptr);
        // The main window and the disk source are up; the window is the loop's event source, so a
        // close request ends the loop in its first frame.
        ASSERT_NE(app.GetWindow(), nullptr);
        ASSERT_NE(g_FileSystem, nullptr);
        ASSERT_NE(g_Text, nullptr);
        EXPECT_EQ(g_Text->GetLanguage(), "en");
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(app.GetWindowHandle()));
        ASSERT_EQ(SDL_PushEvent(&close), 1);
        app.Run();
        EXPECT_FALSE(app.IsRunning());
    }
    EXPECT_EQ(g_GameApp, nullptr);
    EXPECT_EQ(g_EntityManager, nullptr);
    EXPECT_EQ(g_FileSystem, nullptr);
    EXPECT_EQ(g_Text, nullptr);
}

// Whatever stands at last_run.log, the game starts and makes its log there new: a link to a file
// outside the game folder leaves that file as it was, byte for byte (it was replaced by the log); a
// pipe is not waited on (it held the start before the window opened, for good); a link to a device is
// not followed. A folder there leaves the game to run without its log.
TEST_F(CGameAppTest, TheGameStartsAndMakesItsLogNewWhateverStandsAtItsName)
{
    // The game folder is a folder of the scratch folder; the file outside lies beside it.
    const std::filesystem::path outside = dir.Path() / "outside.txt";
    std::filesystem::create_directory("game");
    std::filesystem::current_path("game");
    const std::string outsideBytes = "a file of the player's own\r\n\x01\xff";

    for (const testing_support::SStandingThing& c : testing_support::NoFileCasesAndALinkTo(outside))
    {
        SCOPED_TRACE(c.name);
        testing_support::WriteFileText(outside, outsideBytes);
        c.make("last_run.log");
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status("last_run.log"));
        {
            testing_support::ScopedHangGuard guard("the start with a log that is " + c.name, 60);
            CScriptedFrames script({SFrame{0.0, {}}, SFrame{0.5, {}}});
            CGameApp app(nullptr, Setup(script));
            ASSERT_NE(app.GetWindow(), nullptr);
            EXPECT_EQ(g_LogFile == nullptr, folder);
            app.Run();
            EXPECT_EQ(g_frames.size(), 2u);
        }
        EXPECT_EQ(testing_support::ReadFileText(outside), outsideBytes);
        if (folder)
        {
            EXPECT_TRUE(std::filesystem::is_directory("last_run.log"));
        }
        else
        {
            // Asserted: a link to the device that was followed would be read without end.
            ASSERT_EQ(std::filesystem::symlink_status("last_run.log").type(), std::filesystem::file_type::regular);
            const std::string log = testing_support::ReadFileText("last_run.log");
            EXPECT_NE(log.find("R: Renderer initialized"), std::string::npos) << log;
        }
        std::filesystem::remove_all("last_run.log");
        g_frames.clear();
    }
    std::filesystem::current_path(dir.Path());
}

TEST_F(CGameAppTest, FixedStepsFollowTheFrameTime)
{
    struct Case
    {
        const char* what;
        float timeScale;
        std::vector<double> deltas;
        std::vector<int> steps;           // per frame
        std::vector<float> interpolation; // per frame
        float deltaTime;
    };

    const Case cases[] = {
        {"first frame runs one step even with delta 0", 1.0f, {0.0}, {1}, {0.0f}, 1.0f / 30},
        {"0.5 s is cut to 1/15 s: exactly two steps", 1.0f, {0.0, 0.5}, {1, 2}, {0.0f, 0.0f}, 1.0f / 30},
        {"half a step waits for the next frame",
         1.0f,
         {0.0, 1.0 / 60, 1.0 / 60},
         {1, 0, 1},
         {0.0f, 0.5f, 0.0f},
         1.0f / 30},
        {"the remainder carries over", 1.0f, {0.0, 0.02, 0.02}, {1, 0, 1}, {0.0f, 0.6f, 0.2f}, 1.0f / 30},
        {"time scale 0.5 keeps the step count", 0.5f, {0.0, 0.5}, {1, 2}, {0.0f, 0.0f}, 1.0f / 60},
        {"time scale 0 still steps", 0.0f, {0.0, 0.5}, {1, 2}, {0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_frames.clear();
        std::vector<SFrame> frames;
        for (double delta : c.deltas)
        {
            frames.push_back(SFrame{delta, {}});
        }
        CScriptedFrames script(frames);
        CGameApp app(nullptr, Setup(script));
        app.SetTimeScale(c.timeScale);
        EXPECT_EQ(g_TimeScale, c.timeScale);
        app.Run();
        ASSERT_EQ(g_frames.size(), c.steps.size());
        for (size_t i = 0; i < g_frames.size(); ++i)
        {
            EXPECT_EQ(g_frames[i].steps, c.steps[i]) << "frame " << i;
            EXPECT_NEAR(g_frames[i].interpolation, c.interpolation[i], 1e-5) << "frame " << i;
            EXPECT_TRUE(g_frames[i].overlaid);
            for (float dt : g_frames[i].deltaTimes)
            {
                EXPECT_EQ(dt, c.deltaTime);
            }
        }
    }
    // Two steps at 0.5 s leave the accumulator exactly empty.
    EXPECT_EQ(g_InterpolationFactor, 0.0f);
}

TEST_F(CGameAppTest, CloseEndsTheLoopBeforeTheFrameRuns)
{
    for (uint32_t message : {uint32_t(kMsgClose), uint32_t(kMsgQuit)})
    {
        g_frames.clear();
        CScriptedFrames script({SFrame{0.0, {}}, SFrame{0.5, {kMsgChar, message}}, SFrame{0.5, {}}});
        CGameApp app(nullptr, Setup(script));
        app.Run();
        EXPECT_EQ(script.pumps, 2);
        ASSERT_EQ(g_frames.size(), 1u);
        EXPECT_EQ(g_pending.steps, 0);
        EXPECT_FALSE(app.IsRunning());
        EXPECT_EQ(app.GetCursorClipMode(), 0);
        EXPECT_FALSE(app.IsCursorConfined());
    }
}

// A close guard decides whether a close ends the program: refused, the frame runs on as if there had
// been no close; a close asked for inside a dialog (RequestClose) is put to the guards at the next
// frame; a removed guard is not asked.
TEST_F(CGameAppTest, CloseGuardsDecideWhetherACloseEndsTheLoop)
{
    CScriptedFrames script({SFrame{0.0, {}}, SFrame{0.5, {kMsgClose}}, SFrame{0.5, {}}, SFrame{0.5, {kMsgQuit}},
                            SFrame{0.5, {}}, SFrame{0.5, {}}});
    CGameApp app(nullptr, Setup(script));
    std::vector<size_t> askedAtFrame;
    std::vector<bool> answers = {false, false, true};
    const int guard = app.AddCloseGuard(
        [&]
        {
            askedAtFrame.push_back(g_frames.size());
            const bool answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    int removedAsked = 0;
    app.RemoveCloseGuard(app.AddCloseGuard([&] { return ++removedAsked > 0; }));
    g_onStep = [&]
    {
        // A dialog that saw the close while frame 4 ran.
        if (g_frames.size() == 4 && g_pending.steps == 1)
        {
            g_GameApp->RequestClose();
        }
    };
    app.Run();
    EXPECT_NE(guard, 0);
    EXPECT_EQ(removedAsked, 0);
    // The close of frame 1 and the quit of frame 3 were refused and their frames drawn; the close asked
    // for in frame 4 ended the loop at frame 5 before it ran.
    EXPECT_EQ(askedAtFrame, (std::vector<size_t>{1, 3, 5}));
    EXPECT_EQ(script.pumps, 6);
    EXPECT_EQ(g_frames.size(), 5u);
    EXPECT_FALSE(app.IsRunning());
}

TEST_F(CGameAppTest, QuitFromAnUpdateStillDrawsThatFrame)
{
    CScriptedFrames script({SFrame{0.0, {}}, SFrame{0.5, {}}, SFrame{0.5, {}}});
    CGameApp app(nullptr, Setup(script));
    g_onStep = [&]
    {
        if (g_frames.size() == 1)
        {
            g_GameApp->Quit();
        }
    };
    app.Run();
    EXPECT_EQ(script.pumps, 2);
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_EQ(g_frames[1].steps, 2); // the frame's steps all run
    EXPECT_TRUE(g_frames[1].overlaid);
}

// The processors a thread may run on; empty when the thread is gone.
std::vector<int> AllowedCpus(pid_t thread)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    std::vector<int> allowed;
    if (sched_getaffinity(thread, sizeof(cpus), &cpus) == 0)
    {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        {
            if (CPU_ISSET(cpu, &cpus))
            {
                allowed.push_back(cpu);
            }
        }
    }
    return allowed;
}

// Whether a thread may run on each of the given processors. A library may widen its own threads to
// every processor of the machine (Mesa's queues do), which confines nothing.
bool MayRunOnEach(const std::vector<int>& threadCpus, const std::vector<int>& cpus)
{
    return std::includes(threadCpus.begin(), threadCpus.end(), cpus.begin(), cpus.end());
}

// With the game's own start-up, no thread is confined: a thread started after the renderer and the
// sound service, and every thread those services started, may run on each processor the process may
// (also where the process itself is held to a few of the machine's processors).
TEST_F(CGameAppTest, ThreadsMayRunOnEveryProcessorOfTheProcess)
{
    const std::vector<int> processCpus = AllowedCpus(0);
    ASSERT_FALSE(processCpus.empty());

    SGameAppSetup setup;
    setup.firstEntity.clear();
    CGameApp app(nullptr, setup);
    EXPECT_EQ(AllowedCpus(0), processCpus);

    std::vector<int> workerCpus;
    std::thread worker([&workerCpus] { workerCpus = AllowedCpus(0); });
    worker.join();
    EXPECT_EQ(workerCpus, processCpus);

    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        const std::vector<int> cpus = AllowedCpus(tid);
        if (!cpus.empty())
        {
            EXPECT_TRUE(MayRunOnEach(cpus, processCpus)) << "thread " << tid;
        }
    }
}

TEST_F(CGameAppTest, FocusAndMoveMessagesMoveTheCursor)
{
    SGameAppSetup setup;
    setup.firstEntity.clear();
    CGameApp app(nullptr, setup);
    int windowTag = 0;
    void* window = &windowTag;
    const auto gameWindow = reinterpret_cast<uintptr_t>(window);

    // Focus passing to the game window itself changes nothing and logs nothing.
    EXPECT_EQ(app.HandleMessage(nullptr, window, kMsgKillFocus, gameWindow, 0), 0);
    EXPECT_TRUE(app.IsActive());
    EXPECT_TRUE(app.IsCursorConfined());
    EXPECT_EQ(testing_support::ReadFileText("last_run.log").find("KILLFOCUS"), std::string::npos);

    EXPECT_EQ(app.HandleMessage(nullptr, window, kMsgKillFocus, 0, 0), 0);
    EXPECT_FALSE(app.IsActive());
    EXPECT_FALSE(app.IsCursorConfined());
    EXPECT_TRUE(app.IsCursorVisible());
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("KILLFOCUS: HWND 0x"), std::string::npos);

    EXPECT_EQ(app.HandleMessage(nullptr, window, kMsgSetFocus, 0, 0), 0);
    EXPECT_TRUE(app.IsActive());
    EXPECT_TRUE(app.IsCursorConfined());
    EXPECT_FALSE(app.IsCursorVisible());
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("SETFOCUS: HWND 0x"), std::string::npos);

    app.HandleMessage(nullptr, window, kMsgEnterSizeMove, 0, 0);
    EXPECT_FALSE(app.IsActive());
    EXPECT_FALSE(app.IsCursorConfined());
    EXPECT_TRUE(app.IsCursorVisible());

    // A stored mode of 0 keeps the cursor free when the move ends.
    app.SetCursorClipMode(0);
    app.HandleMessage(nullptr, window, kMsgExitSizeMove, 0, 0);
    EXPECT_TRUE(app.IsActive());
    EXPECT_FALSE(app.IsCursorConfined());
    EXPECT_FALSE(app.IsCursorVisible());
}

TEST_F(CGameAppTest, CursorClipModes)
{
    SGameAppSetup setup;
    setup.firstEntity.clear();
    CGameApp app(nullptr, setup);

    struct Case
    {
        int32_t mode;
        bool confined;
        int32_t stored;
    };

    const Case cases[] = {
        {-2, true, 1},                 // applies the stored 1
        {-1, false, 1},                // applied, not stored
        {5, true, 1},   {0, false, 0}, // the only mode that is stored
        {-2, false, 0}, {7, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        app.SetCursorClipMode(c.mode);
        EXPECT_EQ(app.IsCursorConfined(), c.confined);
        EXPECT_EQ(app.GetCursorClipMode(), c.stored);
    }
}

TEST(GameMain, LauncherComesFirstOnOptwinOrWithoutSettings)
{
    testing_support::ScopedTempDir dir;
    EXPECT_TRUE(WantsLauncher(""));
    testing_support::WriteFileText("config.cfg", "[Renderer]\n");

    struct Case
    {
        std::vector<std::string> args;
        bool launcher;
    };

    const Case cases[] = {
        {{"game"}, false},
        {{"game", "-optwin"}, true},
        {{"game", "--x-optwinzz"}, true},
        {{"game", "-opt", "win"}, false},
        {{"game", "-OPTWIN"}, false},
    };
    for (const Case& c : cases)
    {
        std::vector<char*> argv;
        for (const std::string& arg : c.args)
        {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        const std::string line = JoinCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(WantsLauncher(line), c.launcher) << line;
    }
}

TEST(GameAppDeathTest, FatalGameErrorShowsTheMessageAndExits)
{
    testing_support::ScopedTempDir dir;
    std::wstring caption;
    EXPECT_EXIT(
        {
            plat::SetMessageBoxHook(
                [&](const plat::MessageBoxRequest& request)
                {
                    std::fprintf(stderr, "box:%ls|%ls|%d\n", request.caption.c_str(), request.text.c_str(),
                                 request.icon == plat::MessageIcon::Error);
                    return plat::MessageAnswer::Ok;
                });
            FatalGameError(L"Cutscene script broken");
        },
        ::testing::ExitedWithCode(-4012 & 0xFF), "box:CRITICAL GAME ERROR\\|Cutscene script broken\\|1");
}
} // namespace

// What a display with a mode list takes: sizes from the game's 640 x 480 up to its largest mode or
// desktop, refresh rates it lists (or 0, its own, and the default 60).
TEST(RefuseDisplaySettings, TakesWhatTheDisplayListsAndPutsBackTheDefaults)
{
    const std::vector<plat::DisplayMode> modes = {
        {1280, 720, 60, 32}, {1920, 1080, 144, 32}, {1920, 1080, 120, 32}, {1024, 768, 75, 16}};
    const plat::DisplayMode desktop{1920, 1200, 50, 32};

    struct Case
    {
        SDisplaySettings asked;
        SDisplaySettings taken;
        std::vector<std::wstring> refused;
    };

    const Case cases[] = {
        {{1920, 1080, 144}, {1920, 1080, 144}, {}},
        {{1920, 1200, 50}, {1920, 1200, 50}, {}}, // the desktop's size and rate
        {{640, 480, 75}, {640, 480, 75}, {}},     // a size no mode has, within the display
        {{800, 600, 0}, {800, 600, 0}, {}},       // 0: the display's own rate
        {{800, 600, 60}, {800, 600, 60}, {}},
        {{1921, 1080, 120}, {640, 480, 120}, {L"Width"}},
        {{1024, 1201, 120}, {640, 480, 120}, {L"Height"}},
        {{639, 479, 144}, {640, 480, 144}, {L"Width", L"Height"}},
        {{1280, 720, 100}, {1280, 720, 60}, {L"RefreshRate"}},
        {{0, 600, -60}, {640, 480, 60}, {L"Width", L"RefreshRate"}},
    };
    for (const Case& c : cases)
    {
        SDisplaySettings settings = c.asked;
        EXPECT_EQ(RefuseDisplaySettings(settings, modes, desktop), c.refused)
            << c.asked.width << "x" << c.asked.height << "@" << c.asked.refreshRate;
        EXPECT_EQ(settings.width, c.taken.width);
        EXPECT_EQ(settings.height, c.taken.height);
        EXPECT_EQ(settings.refreshRate, c.taken.refreshRate);
    }
    // With nothing known of the display (no video), its size is the game's own.
    SDisplaySettings settings{800, 600, 75};
    EXPECT_EQ(RefuseDisplaySettings(settings, {}, plat::DisplayMode{640, 480, 0, 32}),
              (std::vector<std::wstring>{L"Width", L"Height", L"RefreshRate"}));
}
