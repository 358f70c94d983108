// The application object: ordered start-up and shutdown of the services, the fixed-step main loop,
// focus handling, and the program's entry.
#include "core/app/GameApp.h"

#include "core/app/Config.h"
#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/app/OptionsDialog.h"
#include "core/app/Window.h"
#include "core/entity/EntityManager.h"
#include "core/gui/Gui.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/sound/SoundSystem.h"
#include "core/text/Text.h"
#include "geometry/GeometryLog.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <thread>

CGameApp* g_GameApp = nullptr;
void* g_hInstance = nullptr;
float g_DeltaTime = 0.0f;
float g_TimeScale = 1.0f;
float g_InterpolationFactor = 0.0f;
double g_TimerFrequency = 0.0;

double GetTimeSeconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double CSystemClock::GetTimeSeconds()
{
    return ::GetTimeSeconds();
}

void CSystemClock::Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

CGameApp::CGameApp(void* /*instance*/, const SGameAppSetup& setup)
{
    // 1-3: the clock and the log. No thread is pinned to a processor: the monotonic clock does not
    // drift between cores, and every thread started later (the rasteriser's, the mixer's) inherits
    // the main thread's mask.
    g_TimerFrequency = static_cast<double>(std::chrono::steady_clock::period::den) /
                       static_cast<double>(std::chrono::steady_clock::period::num);
    LogOpen();
    SetGeometryLog(&LogPrintf);

    // 4: the text service with language "en".
    CText::Init("en");

    // 5
    g_GameApp = this;

    // 6-7: the renderer settings from "config.cfg" and the file-source chain. A size or refresh rate
    // the display cannot take would leave no window, or one too small to use, at every start: it falls
    // back to its default, which is what gets written back, and a box names it once the GUI is up.
    std::wstring refusedSettings;
    const SDisplaySettings display = ReadDisplaySettings(&refusedSettings);
    const SWindowSize windowSize{display.width, display.height};
    m_fileSystem = std::make_unique<CFileSystem>();
    m_fileSystem->AddSource(std::make_unique<CDiskFileSource>());
    g_FileSystem = m_fileSystem.get();

    // 8: the window, titled with each phase from here on, with the application as its handler of
    // the move/size and focus messages.
    m_window = std::make_unique<CWindow>(windowSize, plat::CursorShape::Crosshair);
    m_window->Show();
    for (const uint32_t message : {kMsgEnterSizeMove, kMsgExitSizeMove, kMsgSetFocus, kMsgKillFocus})
    {
        m_window->SetHandler(message, this);
    }
    SetWindowTitle(L"Renderer starting");

    // 9: the renderer, windowed whatever "Fullscreen" says (ReadConfig applies it).
    SRendererCreateInfo renderInfo;
    renderInfo.window = m_window->GetNativeWindow().Get();
    renderInfo.width = static_cast<uint32_t>(display.width);
    renderInfo.height = static_cast<uint32_t>(display.height);
    renderInfo.refreshRate = static_cast<uint32_t>(display.refreshRate);
    renderInfo.flags = (ConfigReadInt(L"Renderer", L"Use32Bit") != 0 ? kRenderer32Bit : 0u) |
                       (ConfigReadInt(L"Renderer", L"VSync") != 0 ? kRendererVSync : 0u);
    renderInfo.fileSystem = m_fileSystem.get();
    renderInfo.messageLog = &m_window->GetMessageLog();
    m_renderer = std::make_unique<CRenderer>(this, renderInfo);
    g_Renderer = m_renderer.get();

    // 10: input.
    SetWindowTitle(L"Input starting");
    m_input = std::make_unique<CInput>(m_window ? m_window->GetNativeWindow().GetId() : 0);
    g_Input = m_input.get();

    // 11-12: sound with its volumes, then the full renderer and sound settings, written back.
    SetWindowTitle(L"Sound system starting");
    m_sound = std::make_unique<CSoundSystem>();
    g_SoundSystem = m_sound.get();
    m_sound->SetMasterVolume(ConfigReadFloat(L"Sound", L"MasterVolume"));
    m_sound->SetMusicVolume(ConfigReadFloat(L"Sound", L"MusicVolume"));
    m_sound->SetSoundVolume(ConfigReadFloat(L"Sound", L"SoundVolume"));
    m_sound->SetVoiceVolume(ConfigReadFloat(L"Sound", L"VoiceVolume"));
    ReadConfig();
    WriteConfig();

    // 13-14: physics and the GUI.
    SetWindowTitle(L"Physics starting");
    m_physics = std::make_unique<CPhysicsWorld>(-kGameWorldBoxHalfSize, -kGameWorldBoxHalfSize, kGameWorldBoxHalfSize,
                                                kGameWorldBoxHalfSize);
    g_PhysicsWorld = m_physics.get();
    g_B2World = m_physics->GetB2World();
    m_gui = std::make_unique<CGui>(m_renderer.get(), m_input.get(),
                                   setup.events ? setup.events : (m_window->IsCreated() ? m_window.get() : nullptr));
    g_Gui = m_gui.get();
    // The utility dialogs draw the last frame under themselves.
    m_gui->InstallDialogs([this] { DrawScene(); });
    if (!refusedSettings.empty())
    {
        plat::ShowMessageBox(L"The display cannot take these settings of config.cfg:\n" + refusedSettings, L"Settings",
                             plat::MessageIcon::Warning);
    }
    // A refused settings file would otherwise leave the player on defaults (full screen included)
    // with every later change dropped, and only the log knowing why.
    if (const std::wstring refusal = ConfigRefusal(); !refusal.empty())
    {
        plat::ShowMessageBox(refusal + L"\nThe game runs on its default settings, and no change to them can be kept.",
                             L"Settings", plat::MessageIcon::Warning);
    }

    // 15-16: time scale, focus, the confined and hidden cursor.
    SetTimeScale(1.0f);
    m_active = true;
    m_cursorClipMode = 1;
    ConfineCursor(true);
    ShowCursor(false);

    // 17-18: the entity manager; the first step has not run yet.
    m_entityManager = std::make_unique<CEntityManager>();
    g_EntityManager = m_entityManager.get();
    g_DeltaTime = 1.0f;
    m_running = true;

    m_clock = setup.clock ? setup.clock : &m_systemClock;
    // The main window is the loop's event source unless the caller brings its own; a window that
    // could not be made gives the loop nothing to run on.
    m_events = setup.events;
    if (!m_events && m_window->IsCreated())
    {
        m_events = m_window.get();
    }

    // 19-20: the first entity starts the game proper.
    SetWindowTitle(L"Game ready");
    if (!setup.firstEntity.empty())
    {
        m_entityManager->Create(setup.firstEntity.c_str(), nullptr);
    }
    SetWindowTitle(L"");
}

CGameApp::~CGameApp()
{
    // Entities first: they release their resources through the services below.
    m_entityManager->Clear();
    g_EntityManager = nullptr;
    m_entityManager.reset();

    // Then the GUI, physics, sound, input, renderer, window, file sources and text, in that order.
    g_Gui = nullptr;
    m_gui.reset();
    m_physics->Destroy();
    g_B2World = nullptr;
    g_PhysicsWorld = nullptr;
    m_physics.reset();
    if (m_sound)
    {
        m_sound->Shutdown();
        g_SoundSystem = nullptr;
        m_sound.reset();
    }
    g_Input = nullptr;
    m_input.reset();
    g_Renderer = nullptr;
    m_renderer.reset();

    if (m_events == m_window.get())
    {
        m_events = nullptr;
    }
    m_window.reset();
    g_FileSystem = nullptr;
    m_fileSystem.reset();
    TextShutdown();

    if (g_GameApp == this)
    {
        g_GameApp = nullptr;
    }
    LogClose();
}

void CGameApp::Run()
{
    if (!m_events)
    {
        LogPrintf("APP: No window to take messages from: the main loop does not run\n");
        return;
    }
    m_last = m_clock->GetTimeSeconds();
    // One full step waiting, so that the first frame runs at least one step.
    m_accumulator = kFixedStep;
    while (m_running)
    {
        if (!RunFrame())
        {
            return;
        }
    }
}

bool CGameApp::RunFrame()
{
    m_events->PumpMessages();
    if (CheckQuit())
    {
        return false;
    }

    m_sound->Update();
    // When the renderer cannot draw (minimised, no focus) the frame is skipped without taking time.
    if (!m_renderer->HandleFocus())
    {
        m_clock->Sleep(0.2);
        return true;
    }

    m_now = m_clock->GetTimeSeconds();
    m_frameDelta = m_now - m_last;
    m_last = m_now;
    if (m_frameDelta > kFrameDeltaCap)
    {
        m_frameDelta = kFrameDeltaCap;
    }
    m_accumulator += m_frameDelta;

    m_gui->Update();

    // The time scale shortens each step in game time; it does not change how many steps run.
    while (m_accumulator >= kFixedStep)
    {
        RunStep();
        m_accumulator -= kFixedStep;
    }
    g_InterpolationFactor = static_cast<float>(m_accumulator / kFixedStep);

    DrawFrame();
    return true;
}

void CGameApp::RunStep()
{
    g_DeltaTime = static_cast<float>(m_timeScale * kFixedStep);
    m_input->Update();
    m_entityManager->Update();
    m_sound->SetPitchAll(g_TimeScale);
    // A frame's GUI events are seen by one step only.
    m_gui->ClearEvents();
}

void CGameApp::DrawFrame()
{
    DrawScene();
    m_renderer->Present();
}

void CGameApp::DrawScene()
{
    m_renderer->SetCamera(SCamera());
    m_entityManager->Draw();
    m_renderer->SetCamera(SCamera());
    // The overlay comes after the GUI: menus draw their cursor over their widgets.
    m_gui->Render();
    m_entityManager->DrawOverlay();
}

bool CGameApp::CheckQuit()
{
    if (!m_events)
    {
        return false;
    }
    bool close = m_closeRequested;
    m_closeRequested = false;
    for (const WindowMessageRecord& record : m_events->GetMessageLog())
    {
        close = close || record.message == kMsgClose || record.message == kMsgQuit;
    }
    if (!close)
    {
        return false;
    }
    // A guard may show dialogs that add or remove guards: ask a copy.
    const auto guards = m_closeGuards;
    for (const auto& [id, guard] : guards)
    {
        if (!guard())
        {
            LogPrintf("APP: close not taken: there is unsaved work\n");
            return false;
        }
    }
    ConfineCursor(false);
    m_cursorClipMode = 0;
    m_running = false;
    return true;
}

int CGameApp::AddCloseGuard(CloseGuard guard)
{
    const int id = m_nextCloseGuard++;
    m_closeGuards.emplace_back(id, std::move(guard));
    return id;
}

void CGameApp::RemoveCloseGuard(int id)
{
    std::erase_if(m_closeGuards, [id](const auto& entry) { return entry.first == id; });
}

intptr_t CGameApp::HandleMessage(CWindow* /*window*/, void* windowHandle, uint32_t message, uintptr_t wParam,
                                 intptr_t /*lParam*/)
{
    const auto handleBits = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(windowHandle));
    switch (message)
    {
    case kMsgEnterSizeMove:
        m_active = false;
        ConfineCursor(false);
        ShowCursor(true);
        break;
    case kMsgExitSizeMove:
    case kMsgSetFocus:
        m_active = true;
        ConfineCursor(m_cursorClipMode != 0 && m_cursorClipMode != -1);
        ShowCursor(false);
        if (message == kMsgSetFocus)
        {
            LogPrintf("SETFOCUS: HWND 0x%llX WPARAM 0x%llX\n", handleBits, static_cast<unsigned long long>(wParam));
        }
        break;
    case kMsgKillFocus:
        // Focus passing to the game window itself changes nothing.
        if (wParam == reinterpret_cast<uintptr_t>(windowHandle))
        {
            break;
        }
        m_active = false;
        ConfineCursor(false);
        ShowCursor(true);
        LogPrintf("KILLFOCUS: HWND 0x%llX WPARAM 0x%llX\n", handleBits, static_cast<unsigned long long>(wParam));
        break;
    default:
        break;
    }
    return 0;
}

void CGameApp::SetCursorClipMode(int32_t mode)
{
    if (mode == 0)
    {
        ConfineCursor(false);
        m_cursorClipMode = 0;
        return;
    }
    const int32_t applied = mode == -2 ? m_cursorClipMode : mode;
    ConfineCursor(applied != 0 && applied != -1);
}

void CGameApp::SetTimeScale(float scale)
{
    m_timeScale = scale;
    g_TimeScale = scale;
}

void* CGameApp::GetWindowHandle() const
{
    return m_window ? m_window->GetNativeHandle() : nullptr;
}

void CGameApp::SetWindowTitle(const std::wstring& title)
{
    m_windowTitle = title;
    if (m_window)
    {
        m_window->SetTitle(title);
    }
}

void CGameApp::ReadConfig()
{
    // The settings go to the renderer's presentation and the sound service's volumes.
    if (!m_renderer || !m_sound)
    {
        return;
    }
    SPresentParams& present = m_renderer->m_pendingPresentation;
    const SDisplaySettings display = ReadDisplaySettings(nullptr);
    present.backBufferWidth = static_cast<uint32_t>(display.width);
    present.backBufferHeight = static_cast<uint32_t>(display.height);
    present.refreshRate = static_cast<uint32_t>(display.refreshRate);
    present.windowed = ConfigReadInt(L"Renderer", L"Fullscreen") == 0 ? 1u : 0u;
    present.backBufferFormat = ConfigReadInt(L"Renderer", L"Use32Bit") != 0 ? kBackBufferX8R8G8B8 : kBackBufferR5G6B5;
    present.presentationInterval =
        ConfigReadInt(L"Renderer", L"VSync") != 0 ? kPresentIntervalOne : kPresentIntervalImmediate;
    m_renderer->m_brightness = ConfigReadFloat(L"Renderer", L"Brightness");
    m_renderer->m_contrast = ConfigReadFloat(L"Renderer", L"Contrast");
    m_renderer->m_gamma = ConfigReadFloat(L"Renderer", L"Gamma");
    m_sound->SetMasterVolume(ConfigReadFloat(L"Sound", L"MasterVolume"));
    m_sound->SetMusicVolume(ConfigReadFloat(L"Sound", L"MusicVolume"));
    m_sound->SetSoundVolume(ConfigReadFloat(L"Sound", L"SoundVolume"));
    m_sound->SetVoiceVolume(ConfigReadFloat(L"Sound", L"VoiceVolume"));
    m_renderer->SetFullscreen();
    m_renderer->ApplyGammaRamp();
}

SDisplaySettings CGameApp::ReadDisplaySettings(std::wstring* refused)
{
    SDisplaySettings display{ConfigReadInt(L"Renderer", L"Width"), ConfigReadInt(L"Renderer", L"Height"),
                             ConfigReadInt(L"Renderer", L"RefreshRate")};
    const std::vector<std::wstring> keys =
        RefuseDisplaySettings(display, plat::ListDisplayModes(), plat::DesktopDisplayMode());
    if (!refused)
    {
        return display;
    }
    for (const std::wstring& key : keys)
    {
        // The value as the file spells it, so that the player finds it there.
        const std::wstring text = key + L"=" + ConfigReadString(L"Renderer", key, L"", kConfigLongValueChars);
        const bool isRate = key == L"RefreshRate";
        LogPrintf("APP: config.cfg [Renderer] %ls is not a %s the display can take: using %ls\n", text.c_str(),
                  isRate ? "refresh rate" : "window size", isRate ? L"60 Hz" : L"640 x 480");
        *refused += text + (isRate ? L" (the game uses 60 Hz)\n" : L" (the game uses 640 x 480)\n");
    }
    return display;
}

std::vector<std::wstring> RefuseDisplaySettings(SDisplaySettings& settings, const std::vector<plat::DisplayMode>& modes,
                                                const plat::DisplayMode& desktop)
{
    const SDisplaySettings defaults;
    int32_t widest = std::max(desktop.width, defaults.width);
    int32_t tallest = std::max(desktop.height, defaults.height);
    bool rateListed = settings.refreshRate == 0 || settings.refreshRate == defaults.refreshRate ||
                      settings.refreshRate == desktop.refreshRate;
    for (const plat::DisplayMode& mode : modes)
    {
        widest = std::max(widest, mode.width);
        tallest = std::max(tallest, mode.height);
        rateListed = rateListed || settings.refreshRate == mode.refreshRate;
    }
    std::vector<std::wstring> refused;
    const bool widthTaken = settings.width >= kMinDisplayWidth && settings.width <= widest;
    const bool heightTaken = settings.height >= kMinDisplayHeight && settings.height <= tallest;
    if (!widthTaken)
    {
        refused.emplace_back(L"Width");
    }
    if (!heightTaken)
    {
        refused.emplace_back(L"Height");
    }
    if (!widthTaken || !heightTaken)
    {
        settings.width = defaults.width;
        settings.height = defaults.height;
    }
    if (!rateListed)
    {
        refused.emplace_back(L"RefreshRate");
        settings.refreshRate = defaults.refreshRate;
    }
    return refused;
}

void CGameApp::WriteConfig()
{
    if (!m_renderer || !m_sound)
    {
        return;
    }
    const SPresentParams& present = m_renderer->m_pendingPresentation;
    ConfigWriteInt(L"Renderer", L"Width", static_cast<int32_t>(m_renderer->GetWidth()));
    ConfigWriteInt(L"Renderer", L"Height", static_cast<int32_t>(m_renderer->GetHeight()));
    ConfigWriteInt(L"Renderer", L"RefreshRate", static_cast<int32_t>(present.refreshRate));
    ConfigWriteInt(L"Renderer", L"Fullscreen", present.windowed == 0 ? 1 : 0);
    ConfigWriteInt(L"Renderer", L"Use32Bit", present.backBufferFormat == kBackBufferR5G6B5 ? 0 : 1);
    ConfigWriteInt(L"Renderer", L"VSync", present.presentationInterval == kPresentIntervalOne ? 1 : 0);
    ConfigWriteFloat(L"Renderer", L"Brightness", m_renderer->m_brightness);
    ConfigWriteFloat(L"Renderer", L"Contrast", m_renderer->m_contrast);
    ConfigWriteFloat(L"Renderer", L"Gamma", m_renderer->m_gamma);
    ConfigWriteFloat(L"Sound", L"MasterVolume", m_sound->GetMasterVolume());
    ConfigWriteFloat(L"Sound", L"MusicVolume", m_sound->GetMusicVolume());
    ConfigWriteFloat(L"Sound", L"SoundVolume", m_sound->GetSoundVolume());
    ConfigWriteFloat(L"Sound", L"VoiceVolume", m_sound->GetVoiceVolume());
}

void CGameApp::ConfineCursor(bool confine)
{
    m_cursorConfined = confine;
    if (m_window)
    {
        m_window->GetNativeWindow().SetCursorConfined(confine);
    }
}

void CGameApp::ShowCursor(bool show)
{
    m_cursorVisible = show;
    if (m_window)
    {
        m_window->GetNativeWindow().SetCursorVisible(show);
    }
}

void SetDisplayGamma(float brightness, float contrast, float gamma)
{
    if (!g_Renderer)
    {
        return;
    }
    g_Renderer->m_brightness = brightness;
    g_Renderer->m_contrast = contrast;
    g_Renderer->m_gamma = gamma;
    g_Renderer->ApplyGammaRamp();
}

void FatalGameError(const std::wstring& text)
{
    LogPrintf("CRITICAL GAME ERROR: %ls\n", text.c_str());
    plat::FatalExitWithMessage(text, L"CRITICAL GAME ERROR", -4012);
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        if (!line.empty())
        {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

bool WantsLauncher(const std::string& commandLine)
{
    if (commandLine.find("-optwin") != std::string::npos)
    {
        return true;
    }
    // Found without waiting: a pipe in the file's place would hold the open until something wrote to it.
    return !plat::OpensForReading(kConfigFileName);
}

int GameMain(const std::string& commandLine)
{
    if (WantsLauncher(commandLine))
    {
        // The launcher settings dialog answers "Exit" or "Run game"; "Exit" ends the program here.
        if (RunLauncherDialog() == COptionsDialog::kExit)
        {
            FreeScriptFunctionRegistry();
            return 0;
        }
    }
    {
        auto app = std::make_unique<CGameApp>(nullptr);
        app->Run();
    }
    FreeScriptFunctionRegistry();
    return 0;
}
