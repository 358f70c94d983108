#pragma once
// CCutscene: the "cutscene" entity. It holds one compiled cutscene script and plays it when a level
// script ("cutscene_start") or the cutscene editor starts it: it runs the script's commands at their
// times, holds the player and the named characters under script control and moves them along their
// paths, drives the camera, shows speech above the speakers and black bars over the screen's top and
// bottom, lets the player skip the rest, and at the end runs the end commands and gives control back.

#include "characters/cutscene/CutsceneScript.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "core/render/Camera.h"
#include "geometry/Vec2.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CHCharacter;

/// Caption of the missing-character box of CharStates.
inline constexpr const wchar_t* kCutsceneErrorCaption = L"Cutscene error";

/// Caption of the box shown when a cutscene whose script is broken is started.
inline constexpr const wchar_t* kCutsceneStartErrorCaption = L"CRITICAL GAME ERROR";

/// Longest script path a saved cutscene may hold, in bytes.
inline constexpr uint32_t kCutsceneMaxSavedPath = 4096;

/// Most fixed steps a skip takes through the rest of a cutscene; the commands still due then run at once.
inline constexpr int32_t kCutsceneMaxSkipSteps = 100000;

/// Largest time scale "time_set_speedup" sets.
inline constexpr float kCutsceneMaxSpeedup = 10.0f;

/// Speech shown above a speaker's head: its colour and the layout flags (bottom-aligned, centred), in a
/// box this wide and high whose bottom stands this far above the head's centre (pixels).
inline constexpr uint32_t kCutsceneSpeechColour = 0xFFB4D2C8u;
inline constexpr uint32_t kCutsceneSpeechFlags = 0xC;
inline constexpr float kCutsceneSpeechHalfWidth = 100.0f;
inline constexpr float kCutsceneSpeechHeight = 200.0f;
inline constexpr float kCutsceneSpeechLift = 8.0f;

/// Height of each black bar over the top and the bottom of the 640 x 480 screen while a cutscene plays.
inline constexpr float kCutsceneBarHeight = 60.0f;

/// One line of speech being shown.
struct SCutsceneSpeech
{
    std::string text;      ///< as written in the script; text keys are expanded when drawn
    float timeLeft = 0.0f; ///< seconds
    bool byPlayer = false; ///< the player speaks; otherwise the character named `speaker`
    std::string speaker;   ///< looked up by name when drawn: it may be gone by then
};

class CCutscene : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Update order: after the characters it drives.
    static constexpr int32_t kUpdateOrder = 20;
    /// Draw order: before every level entity, so that its camera is set when the level draws.
    static constexpr int32_t kDrawOrder = -20000;

    CCutscene();

    /// While playing: the skip, the commands due, the speech count-down, the paths, the clock, and
    /// End once the end time is passed.
    void Update() override;

    /// While playing with a camera path: the level is drawn through the cutscene's camera.
    void Draw() override;

    /// While playing: the speech above the speakers' heads, then the black bars.
    void DrawOverlay() override;

    /// "name" (at most 31 characters) and "csfile" (the script path, expanded as text, then loaded
    /// and compiled; the lists grow with every script). Other keys are ignored.
    void SetParams(EntityParamMap* params) override;

    /// The script path (a 32-bit length, most significant byte first, and its bytes), whether it is
    /// playing (one byte) and the time its commands have run up to.
    void Save(CSaveStream* stream) override;

    /// Reads that record, loads and compiles the script again and joins the running level's entity
    /// list. A cutscene that was playing is played to its end in the first step, as a skip does, so
    /// that its end commands run (control and weapons back to the player). A path over
    /// kCutsceneMaxSavedPath bytes or a time that is no number fails the stream.
    void Load(CSaveStream* stream) override;

    /// The record check of saved games: reads one record and answers whether Load could use it, the
    /// script it names among it (one that cannot be read through the file sources, or does not
    /// parse, is refused with a log line and no box).
    static bool CheckSavedRecord(CSaveStream* stream);

    /// Reads the script at path (relative to the game folder; an absolute path inside the game folder
    /// is made relative first) through g_FileSystem, at most kCutsceneMaxScriptBytes, and appends its
    /// commands. Answers whether the whole file was read (then the script counts as loaded); a file
    /// that is missing, no plain file, too large or stops at a bad line is logged and shown in an error
    /// box that names the file and what was found.
    bool LoadScript(const std::wstring& path);

    /// The line the boxes of a script that does not load or start end with: what the person can do
    /// next ("Press Backspace to ..."). Set before the script is given ("csfile").
    void SetErrorNext(std::wstring next) { m_errorNext = std::move(next); }

    /// Compiles the commands read since the last compile into the run lists and paths; the script
    /// then counts as compiled, even after a load that stopped early.
    void Compile();

    /// Starts playing from time 0 (again, when it plays already): time scale 1, the start commands,
    /// the player and the named characters under script control, the camera. A script that was not
    /// loaded or compiled is logged, shown once, and played to its end at once as a skip would, so
    /// that the level goes on.
    void Start();

    /// Stops playing without the end commands: the player and the characters are released, the
    /// level's camera and the time scale come back (the cutscene editor, before it deletes a cutscene).
    void Stop();

    bool IsLoaded() const { return m_script.loaded; }

    bool IsCompiled() const { return m_script.compiled; }

    bool IsPlaying() const { return m_playing; }

    /// The cutscene's clock (seconds since Start).
    float GetTime() const { return m_time; }

    const SCutsceneScript& GetScript() const { return m_script; }

    const std::string& GetScriptPath() const { return m_scriptPath; }

    const std::vector<SCutsceneSpeech>& GetSpeech() const { return m_speech; }

    /// The camera of the last step (the camera path's value then).
    const SCamera& GetCamera() const { return m_camera; }

    /// A position path's value at a time (metres): the first key before it begins, the last after it
    /// ends, linear in between. The path must have keys.
    static CVec2 EvalPositionPath(const std::vector<SCutscenePathKey>& path, float time);

    /// The camera path's value at a time, blended as InterpolateCamera blends. It must have keys.
    SCamera EvalCameraPath(float time) const;

    // --- The opcodes' handlers: each takes the command's parameter string. ---
    void CutsceneOp_time_set_speedup(const std::string& params);
    void CutsceneOp_scr_call(const std::string& params);
    void CutsceneOp_cam_move(const std::string& params);
    void CutsceneOp_p_move(const std::string& params);
    void CutsceneOp_c_move(const std::string& params);
    void CutsceneOp_p_set_anim(const std::string& params);
    void CutsceneOp_c_set_anim(const std::string& params);
    void CutsceneOp_p_set_dir(const std::string& params);
    void CutsceneOp_c_set_dir(const std::string& params);
    void CutsceneOp_p_set_god(const std::string& params);
    void CutsceneOp_c_set_god(const std::string& params);
    void CutsceneOp_c_kill(const std::string& params);
    void CutsceneOp_p_set_health(const std::string& params);
    void CutsceneOp_c_set_health(const std::string& params);
    void CutsceneOp_p_set_ff(const std::string& params);
    void CutsceneOp_c_set_ff(const std::string& params);
    void CutsceneOp_p_push_limb(const std::string& params);
    void CutsceneOp_c_push_limb(const std::string& params);
    void CutsceneOp_p_set_wt(const std::string& params);
    void CutsceneOp_p_speak(const std::string& params);
    void CutsceneOp_c_speak(const std::string& params);
    void CutsceneOp_p_set_fex(const std::string& params);
    void CutsceneOp_c_set_fex(const std::string& params);
    void CutsceneOp_p_wp_hol(const std::string& params);
    void CutsceneOp_p_wp_unhol(const std::string& params);
    void CutsceneOp_e_wp_hol(const std::string& params);
    void CutsceneOp_e_wp_unhol(const std::string& params);

    /// Calls the command's handler with its parameter string.
    void RunCommand(const SCutsceneCommand& command);

private:
    void RunCommandList(const std::vector<SCutsceneCommand>& commands);
    void Begin();
    void End();
    /// Puts the named characters under script control (on) or releases them.
    void CharStates(bool on);
    /// The player's, the characters' and the map's state as End leaves it, without the end list.
    void ReleaseControl();
    /// The player's camera starts at its target without a blend.
    static void ReleasePlayerCamera();
    /// The player gets up from lying as a ragdoll (before its ragdoll flag is cleared).
    static void PlayerGetUp();
    /// The game's time scale (the step time and so the cutscene's clock).
    static void SetGameTimeScale(float scale);
    /// Runs the commands due in (previous time, time] and counts the speech down.
    void RunDueCommands();
    /// Steps the clock to the end time, running every command due on the way (the skip).
    void SkipToEnd();
    /// Places the player and the characters on their paths and takes the camera's next value.
    void FollowPaths();
    /// The camera the overlay draws the speech through: the cutscene's while it has a camera path,
    /// otherwise the one the level was drawn through.
    void SetSpeechCamera();

    /// The first "player", or null. Looked up where used: the cutscene may be created before it.
    static CHCharacter* FindPlayer();
    /// The character of that name, or null when no entity has it or it is no character.
    static CHCharacter* FindCharacter(const std::string& name);
    /// The named character of a "c_" command, or null (its name missing, or no such character).
    static CHCharacter* CommandCharacter(const std::string& params);
    /// Shows the missing-character box of the paths once per name and play; logs it every time.
    void ReportMissingCharacter(const std::string& name);
    void AddSpeech(const std::string& params, bool byPlayer, const std::string& speaker);

    SCutsceneScript m_script;
    std::wstring m_scriptSource; ///< the last script path read, for messages
    std::string m_scriptPath;    ///< the "csfile" value as received
    SCamera m_camera;            ///< the camera path's value at the last step
    SCamera m_previousCamera;    ///< the one of the step before, for drawing between steps
    float m_time = 0.0f;         ///< seconds
    float m_previousTime = 0.0f; ///< seconds
    bool m_playing = false;
    bool m_skipping = false;
    bool m_endAfterLoad = false;          ///< loaded while playing: the next step skips to the end
    bool m_brokenReported = false;        ///< the box of a broken script was shown
    std::wstring m_errorNext;             ///< the last line of the script's error boxes, or empty
    std::set<std::string> m_missingNames; ///< names whose missing-character box was shown this play
    std::vector<SCutsceneSpeech> m_speech;
};
