// The cutscene entity: its script (read whole through the file sources and handed to the parser and
// compiler that the fuzz target drives), its record, and playing: start, the clock with the skip, the
// paths, the camera, the speech and the bars, and the end.
#include "characters/cutscene/Cutscene.h"

#include "characters/actors/Character.h"
#include "characters/anim/AnimCharObject.h"
#include "characters/anim/CharBody.h"
#include "core/app/FileSystem.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/input/Input.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Renderer.h"
#include "core/text/Text.h"
#include "geometry/WorldScale.h"
#include "level/map/GameMap.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

REGISTER_ENTITY_TYPE(CCutscene, "cutscene")

namespace
{
constexpr int kKeyEscape = 1;
// A key pressed before this much of the cutscene has passed does not skip it (seconds).
constexpr float kSkipAfter = 1.0f;
// The step a skip takes when the game clock stands still (seconds).
constexpr float kSkipStillStep = 1.0f / 30.0f;
// The bars: a camera off the level's usual place and two boxes over its top and bottom.
constexpr float kBarCameraX = 1320.0f;
constexpr float kBarHalfHeight = kCutsceneBarHeight / 2.0f;
constexpr uint32_t kBarColour = 0xFF000000u;

// Automatic animation choice suspended and both one-shots ended, as a cutscene takes a character.
void HoldModel(AnimCharObject* model)
{
    if (!model)
    {
        return;
    }
    model->m_stateFlags |= ANIMSTATE_HOLD;
    model->StopBaseOneShot();
    model->StopOverlayOneShot();
}

void ReleaseModel(AnimCharObject* model)
{
    if (model)
    {
        model->m_stateFlags &= ~ANIMSTATE_HOLD;
    }
}

void PlaceOnPath(CHCharacter& character, const CVec2& position)
{
    character.position = position;
    character.velocity = CVec2(0.0f, 0.0f);
}
} // namespace

CCutscene::CCutscene()
{
    m_updateOrder = kUpdateOrder;
    m_drawOrder = kDrawOrder;
}

// --- The script ---

namespace
{
// Reads a script whole through the file sources, at most kCutsceneMaxScriptBytes: true when it was
// read, else false with what was found there, to follow the file's name ("is missing").
bool ReadScriptFile(const std::wstring& source, std::vector<uint8_t>& bytes, std::wstring& why)
{
    if (!g_FileSystem)
    {
        why = L"cannot be read: there are no file sources";
        return false;
    }
    SReadFailure failure;
    if (!g_FileSystem->ReadAll(source, bytes, kCutsceneMaxScriptBytes, &failure))
    {
        why = DescribeReadFailure(failure, kCutsceneMaxScriptBytes, L"a cutscene script");
        return false;
    }
    return true;
}

std::string_view AsText(const std::vector<uint8_t>& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
} // namespace

bool CCutscene::LoadScript(const std::wstring& path)
{
    m_scriptSource = MakeGameRelativePath(path);
    std::vector<uint8_t> bytes;
    std::wstring why;
    if (!ReadScriptFile(m_scriptSource, bytes, why))
    {
        ReportCutsceneScriptUnreadable(m_script, m_scriptSource + L" " + why, m_errorNext);
        return false;
    }
    return ParseCutsceneScript(AsText(bytes), m_script, m_scriptSource, true, m_errorNext);
}

void CCutscene::Compile()
{
    CompileCutsceneScript(m_script, m_scriptSource);
}

// --- Parameters and the record ---

void CCutscene::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    for (const auto& [key, value] : *params)
    {
        if (key == "name")
        {
            SetName(value.c_str());
        }
        else if (key == "csfile")
        {
            m_scriptPath = value;
            LoadScript(ExpandText(value));
            Compile();
        }
    }
}

namespace
{
// The play state of a saved cutscene: whether it plays, and the time its commands have run up to.
void TransferPlayState(CSaveStream* stream, uint8_t& playing, float& ranUpTo)
{
    TransferU8(stream, playing);
    TransferFloat(stream, ranUpTo);
}

bool IsSoundPlayState(uint8_t playing, float ranUpTo)
{
    return playing <= 1 && std::isfinite(ranUpTo) && ranUpTo >= -1.0f;
}
} // namespace

void CCutscene::Save(CSaveStream* stream)
{
    TransferString(stream, m_scriptPath, kCutsceneMaxSavedPath);
    uint8_t playing = m_playing || m_endAfterLoad ? 1 : 0;
    float ranUpTo = m_previousTime;
    TransferPlayState(stream, playing, ranUpTo);
}

void CCutscene::Load(CSaveStream* stream)
{
    std::string path;
    TransferString(stream, path, kCutsceneMaxSavedPath);
    uint8_t playing = 0;
    float ranUpTo = 0.0f;
    TransferPlayState(stream, playing, ranUpTo);
    if (stream->HasFailed() || !IsSoundPlayState(playing, ranUpTo))
    {
        LogPrintf("CS: a saved cutscene's record cannot be read (a path over %u bytes, a bad play state, or the "
                  "record ends)\n",
                  kCutsceneMaxSavedPath);
        stream->Fail();
        return;
    }
    EntityParamMap params{{"csfile", path}};
    SetParams(&params);
    m_endAfterLoad = playing != 0;
    m_previousTime = ranUpTo;
    m_time = ranUpTo;
    if (CGameMap* map = FindGameMap())
    {
        map->AddEntity(this);
    }
}

bool CCutscene::CheckSavedRecord(CSaveStream* stream)
{
    std::string path;
    TransferString(stream, path, kCutsceneMaxSavedPath);
    uint8_t playing = 0;
    float ranUpTo = 0.0f;
    TransferPlayState(stream, playing, ranUpTo);
    if (stream->HasFailed() || !IsSoundPlayState(playing, ranUpTo))
    {
        return false;
    }
    // The load reads the script the record names: one that does not read would play nothing and
    // say so in a box over the restored game.
    const std::wstring source = MakeGameRelativePath(ExpandText(path));
    std::vector<uint8_t> bytes;
    std::wstring why;
    SCutsceneScript script;
    if (!ReadScriptFile(source, bytes, why))
    {
        why = L"it " + why;
    }
    else if (!ParseCutsceneScript(AsText(bytes), script, source, false))
    {
        why = L"the script does not read";
    }
    if (!why.empty())
    {
        LogPrintf("CS: a saved cutscene names a script that does not load (%ls): %ls\n", why.c_str(), source.c_str());
        return false;
    }
    return true;
}

void CCutscene::SetGameTimeScale(float scale)
{
    if (g_GameApp)
    {
        g_GameApp->SetTimeScale(scale);
    }
    else
    {
        g_TimeScale = scale;
    }
}

// --- Looking up the characters ---

CHCharacter* CCutscene::FindPlayer()
{
    return g_EntityManager ? AsCharacter(g_EntityManager->FindByType("player")) : nullptr;
}

CHCharacter* CCutscene::FindCharacter(const std::string& name)
{
    return g_EntityManager ? AsCharacter(g_EntityManager->FindByName(name.c_str())) : nullptr;
}

CHCharacter* CCutscene::CommandCharacter(const std::string& params)
{
    std::string name;
    return GetCutsceneParam(params, "name", name) ? FindCharacter(name) : nullptr;
}

void CCutscene::ReportMissingCharacter(const std::string& name)
{
    LogPrintf("CS: %ls: can't find entity with the name %s\n", m_scriptSource.c_str(), name.c_str());
    if (m_missingNames.insert(name).second)
    {
        plat::ShowMessageBox(L"can't find entity with the name", kCutsceneScriptErrorCaption, plat::MessageIcon::Error);
    }
}

// --- Playing ---

void CCutscene::RunCommand(const SCutsceneCommand& command)
{
    const auto index = static_cast<size_t>(command.opcode);
    if (index < kCutsceneOpcodeCount)
    {
        (this->*GetCutsceneOpcodeInfo(command.opcode).handler)(command.params);
    }
}

void CCutscene::RunCommandList(const std::vector<SCutsceneCommand>& commands)
{
    // A handler may reach a level script that changes this cutscene (another script file appended to
    // the lists): run a copy.
    const std::vector<SCutsceneCommand> run = commands;
    for (const SCutsceneCommand& command : run)
    {
        RunCommand(command);
    }
}

void CCutscene::Start()
{
    const bool broken = !m_script.loaded || !m_script.compiled;
    if (broken)
    {
        const wchar_t* text = !m_script.loaded ? L"script wasn't loaded" : L"script wasn't compiled";
        LogPrintf("CS: %ls: %ls; the cutscene ends at once\n", m_scriptSource.c_str(), text);
        if (!m_brokenReported)
        {
            m_brokenReported = true;
            // Why, as the load's box said it: the box of the load may be long gone.
            std::wstring shown = text;
            if (!m_script.loaded && !m_script.loadProblem.empty())
            {
                shown += L"\n" + m_script.loadProblem;
            }
            if (!m_errorNext.empty())
            {
                shown += L"\n" + m_errorNext;
            }
            plat::ShowMessageBox(shown, kCutsceneStartErrorCaption, plat::MessageIcon::Error);
        }
    }
    SetGameTimeScale(1.0f);
    m_missingNames.clear();
    m_speech.clear();
    Begin();
    m_time = 0.0f;
    m_previousTime = -0.5f;
    m_playing = true;
    if (broken)
    {
        // Played to its end at once, as a skip would: what the level waits for at the end still runs.
        SkipToEnd();
    }
}

void CCutscene::Begin()
{
    RunCommandList(m_script.atStart);
    if (CHCharacter* player = FindPlayer())
    {
        player->SetScripted(true);
        HoldModel(player->model.get());
    }
    CharStates(true);
    if (CGameMap* map = FindGameMap())
    {
        map->SetCutsceneActive(!m_script.cameraPath.empty());
    }
    if (!m_script.cameraPath.empty())
    {
        // What the first step shows, so that a frame drawn before it does not show another camera.
        m_camera = EvalCameraPath(0.0f);
        m_previousCamera = m_camera;
    }
}

void CCutscene::End()
{
    RunCommandList(m_script.atEnd);
    ReleaseControl();
}

void CCutscene::Stop()
{
    if (!m_playing)
    {
        return;
    }
    m_playing = false;
    m_speech.clear();
    ReleaseControl();
    SetGameTimeScale(1.0f);
}

void CCutscene::CharStates(bool on)
{
    for (const std::string& name : m_script.namedCharacters)
    {
        CHCharacter* character = FindCharacter(name);
        if (!character)
        {
            LogPrintf("CS: %ls: CharStates failed to find a character with the name %s\n", m_scriptSource.c_str(),
                      name.c_str());
            plat::ShowMessageBox(L"CharStates failed to find a character with that name", kCutsceneErrorCaption,
                                 plat::MessageIcon::Info);
            continue;
        }
        character->SetScripted(on);
        AnimCharObject* model = character->model.get();
        if (on)
        {
            HoldModel(model);
            if (model && model->GetAnimChar())
            {
                model->GetAnimChar()->m_overlayIndex = -1;
            }
        }
        else
        {
            ReleaseModel(model);
        }
    }
}

void CCutscene::RunDueCommands()
{
    const std::vector<SCutsceneCommand>& timed = m_script.timed;
    for (size_t i = 0; i < timed.size(); ++i)
    {
        const float t = timed[i].time;
        if (m_previousTime < t && t <= m_time)
        {
            const SCutsceneCommand command = timed[i]; // the handler may append to the list
            RunCommand(command);
        }
    }
    for (SCutsceneSpeech& speech : m_speech)
    {
        speech.timeLeft -= g_DeltaTime;
    }
    std::erase_if(m_speech, [](const SCutsceneSpeech& speech) { return speech.timeLeft <= 0.0f; });
}

void CCutscene::SkipToEnd()
{
    // Steps of the game clock, or of a thirtieth when it stands still, and no more than a bounded
    // number of them: then every command still due runs at once and the speech runs out.
    int32_t steps = 0;
    for (;;)
    {
        RunDueCommands();
        if (!m_playing || m_time >= m_script.endTime)
        {
            break;
        }
        if (steps == kCutsceneMaxSkipSteps)
        {
            LogPrintf("CS: %ls: skipping took %d steps; the rest of the cutscene runs at once\n",
                      m_scriptSource.c_str(), kCutsceneMaxSkipSteps);
            m_previousTime = m_time;
            m_time = m_script.endTime;
            RunDueCommands();
            m_speech.clear();
            break;
        }
        ++steps;
        m_previousTime = m_time;
        m_time += g_DeltaTime > 0.0f ? g_DeltaTime : kSkipStillStep;
    }
    if (!m_playing)
    {
        return; // a command started another play or stopped this one
    }
    FollowPaths();
    End();
    m_playing = false;
}

void CCutscene::FollowPaths()
{
    if (!m_script.playerPath.empty())
    {
        if (CHCharacter* player = FindPlayer())
        {
            PlaceOnPath(*player, EvalPositionPath(m_script.playerPath, m_time));
        }
    }
    for (const auto& [name, path] : m_script.characterPaths)
    {
        if (path.empty())
        {
            continue;
        }
        CHCharacter* character = FindCharacter(name);
        if (!character)
        {
            ReportMissingCharacter(name);
            continue;
        }
        PlaceOnPath(*character, EvalPositionPath(path, m_time));
    }
    m_previousCamera = m_camera;
    if (!m_script.cameraPath.empty())
    {
        m_camera = EvalCameraPath(m_time);
    }
}

void CCutscene::ReleaseControl()
{
    CHCharacter* player = FindPlayer();
    if (player)
    {
        player->SetScripted(false);
        ReleaseModel(player->model.get());
    }
    ReleasePlayerCamera();
    if (g_Input)
    {
        g_Input->SetVirtualCursor(CVec2(320.0f, 240.0f));
    }
    CharStates(false);
    if (CGameMap* map = FindGameMap())
    {
        map->SetCutsceneActive(false);
    }
}

void CCutscene::Update()
{
    // The level stands still while the in-game menu is shown, and its cutscene with it, also one
    // that is not among the level's entities (the cutscene editor's): a click on the menu is no skip.
    if (const CGameMap* map = FindGameMap(); map && map->IsMenuShown())
    {
        return;
    }
    if (m_endAfterLoad)
    {
        // Every entity of the saved game is back now: the rest of the play runs at once, as a skip.
        m_endAfterLoad = false;
        m_playing = true;
        SkipToEnd();
        return;
    }
    if (!m_playing)
    {
        return;
    }
    m_skipping = false;
    if (g_Input && g_Input->AnyKeyPressed() && g_Input->GetKeyState(kKeyEscape) == 0 && m_previousTime > kSkipAfter)
    {
        m_skipping = true;
        if (g_Renderer)
        {
            g_Renderer->Clear(0xFF000000u);
            g_Renderer->EndFrame();
        }
    }
    if (m_skipping)
    {
        SkipToEnd();
        return;
    }
    RunDueCommands();
    if (!m_playing)
    {
        return;
    }
    FollowPaths();
    m_previousTime = m_time;
    m_time += g_DeltaTime;
    if (m_previousTime >= m_script.endTime)
    {
        End();
        m_playing = false;
    }
}

CVec2 CCutscene::EvalPositionPath(const std::vector<SCutscenePathKey>& path, float time)
{
    size_t i = 0;
    while (i + 1 < path.size() && time >= path[i + 1].time)
    {
        ++i;
    }
    const SCutscenePathKey& key = path[i];
    if (i + 1 >= path.size() || time <= key.time)
    {
        return CVec2(key.x, key.y);
    }
    const SCutscenePathKey& next = path[i + 1];
    const float t = (time - key.time) / (next.time - key.time);
    return CVec2(key.x + (next.x - key.x) * t, key.y + (next.y - key.y) * t);
}

SCamera CCutscene::EvalCameraPath(float time) const
{
    const std::vector<SCutsceneCameraKey>& path = m_script.cameraPath;
    size_t i = 0;
    while (i + 1 < path.size() && time >= path[i + 1].time)
    {
        ++i;
    }
    const SCutsceneCameraKey& key = path[i];
    SCamera camera = key.camera;
    if (i + 1 < path.size() && time > key.time)
    {
        const SCutsceneCameraKey& next = path[i + 1];
        InterpolateCamera(key.camera, next.camera, camera, (time - key.time) / (next.time - key.time));
    }
    BuildCameraMatrices(camera);
    return camera;
}

// --- Drawing ---

void CCutscene::Draw()
{
    if (!m_playing || m_script.cameraPath.empty() || !g_Renderer)
    {
        return;
    }
    // Under the in-game menu the cutscene stands still: its camera stays where the last step left
    // it, whatever the time since that step (the level draws the same way under the menu).
    const CGameMap* map = FindGameMap();
    const float between = map && map->IsMenuShown() ? 0.0f : g_InterpolationFactor;
    SCamera camera = m_camera;
    InterpolateCamera(m_previousCamera, m_camera, camera, between);
    g_Renderer->SetCamera(camera);
}

void CCutscene::SetSpeechCamera()
{
    if (!m_script.cameraPath.empty())
    {
        Draw();
    }
    else if (CGameMap* map = FindGameMap(); map && map->IsLoaded())
    {
        g_Renderer->SetCamera(map->GetLevelCamera());
    }
}

void CCutscene::DrawOverlay()
{
    if (!m_playing || !g_Renderer)
    {
        return;
    }
    SetSpeechCamera();
    for (const SCutsceneSpeech& speech : m_speech)
    {
        CHCharacter* speaker = speech.byPlayer ? FindPlayer() : FindCharacter(speech.speaker);
        CCharBody* body = speaker ? speaker->GetBody() : nullptr;
        const b2Body* head = body && body->IsBuilt() ? body->GetLimb(kLimbHead) : nullptr;
        if (!head)
        {
            continue;
        }
        const float x = head->GetPosition().x * kPixelsPerMetre;
        const float y = head->GetPosition().y * kPixelsPerMetre - kCutsceneSpeechLift;
        g_Renderer->DrawTextFormatted(nullptr, ExpandText(speech.text), kCutsceneSpeechColour, kCutsceneSpeechFlags,
                                      x - kCutsceneSpeechHalfWidth, x + kCutsceneSpeechHalfWidth,
                                      y - kCutsceneSpeechHeight, y, 1.0f);
    }
    SCamera bars;
    bars.centreX = kBarCameraX;
    bars.centreY = 240.0f;
    BuildCameraMatrices(bars);
    g_Renderer->SetCamera(bars);
    DrawFilledBox(CVec2(kBarCameraX, kBarHalfHeight), CVec2(320.0f, kBarHalfHeight), kBarColour);
    DrawFilledBox(CVec2(kBarCameraX, 480.0f - kBarHalfHeight), CVec2(320.0f, kBarHalfHeight), kBarColour);
    // What is drawn over the screen after the bars (the in-game menu's arrow) uses the screen's
    // own camera again.
    g_Renderer->SetCamera(SCamera());
}
