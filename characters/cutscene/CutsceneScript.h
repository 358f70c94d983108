#pragma once
// Cutscene scripts (".csc"): 8-bit text that starts with the cutscene's end time in seconds and then
// lists one timed command per line ("<time> <opcode> key#value#key#value#"), with '/' comment lines.
// Here are the command records, the opcode table, the parameter strings, and the reader and compiler
// that turn a script's bytes into the paths and run lists a cutscene plays.

#include "core/render/Camera.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The opcodes, in the order of the table LookupCutsceneOpcode searches (a compile-time check keeps
/// the two in step). "p_" acts on the player,
/// "c_" on a named character, "e_" on a named enemy, "cam_" on the camera.
enum class ECutsceneOpcode : int32_t
{
    TimeSetSpeedup,
    ScrCall,
    CamMove,
    PMove,
    CMove,
    PSetAnim,
    CSetAnim,
    PSetDir,
    CSetDir,
    PSetGod,
    CSetGod,
    CKill,
    PSetHealth,
    CSetHealth,
    PSetFf,
    CSetFf,
    PPushLimb,
    CPushLimb,
    PSetWt,
    PSpeak,
    CSpeak,
    PSetFex,
    CSetFex,
    PWpHol,
    PWpUnhol,
    EWpHol,
    EWpUnhol,
};

/// Number of opcodes in the table.
inline constexpr size_t kCutsceneOpcodeCount = 27;

class CCutscene;

/// What runs a command: a member of the cutscene that plays it, given the command's parameter string.
using CutsceneOpHandler = void (CCutscene::*)(const std::string& params);

/// One row of the opcode table.
struct SCutsceneOpcodeInfo
{
    const char* word;          ///< as scripts write it (case-sensitive)
    ECutsceneOpcode opcode;    ///< the row's place in the table
    bool isPath;               ///< compiled into a path ("cam_move", "p_move", "c_move"), never run
    CutsceneOpHandler handler; ///< runs the command (a path command's handler does nothing)
};

/// Start times with a meaning of their own: run at the start, run at the end.
inline constexpr float kCutsceneTimeAtStart = -1.0f;
inline constexpr float kCutsceneTimeAtEnd = -2.0f;

/// Longest parameter string (and comment) a line may hold, in bytes.
inline constexpr size_t kCutsceneMaxLineChars = 1023;

/// Longest opcode word kept for the error message; every valid word is far shorter.
inline constexpr size_t kCutsceneMaxOpcodeChars = 63;

/// Largest script file read, in bytes.
inline constexpr uint32_t kCutsceneMaxScriptBytes = 1u << 20;

/// Caption of the script's error boxes.
inline constexpr const wchar_t* kCutsceneScriptErrorCaption = L"Cutscene script error";

/// One command line of a script.
struct SCutsceneCommand
{
    float time = 0.0f; ///< seconds; kCutsceneTimeAtStart / kCutsceneTimeAtEnd (path commands: resolved when compiled)
    ECutsceneOpcode opcode = ECutsceneOpcode::TimeSetSpeedup; ///< picks the handler
    std::string opcodeWord;                                   ///< as written
    std::string params; ///< the parameter string as written (a CR ending the line dropped)
    int32_t line = 0;   ///< line number in the file, for messages
};

/// One key of a position path (the player's or a named character's).
struct SCutscenePathKey
{
    float x = 0.0f; ///< metres (the script gives pixels)
    float y = 0.0f;
    float time = 0.0f; ///< seconds
};

/// One key of the camera path: centre and view size in world pixels, up vector.
struct SCutsceneCameraKey
{
    SCamera camera;
    float time = 0.0f; ///< seconds
};

/// A script as loaded and compiled: what a cutscene plays. Loading appends commands and compiling
/// appends to the lists and paths, so a second script adds to the first.
struct SCutsceneScript
{
    float endTime = 0.0f;                   ///< seconds
    std::vector<SCutsceneCommand> commands; ///< every command, in file order
    std::vector<SCutsceneCommand> timed;    ///< run commands at a time of 0 or more, in file order
    std::vector<SCutsceneCommand> atStart;  ///< run commands at time -1
    std::vector<SCutsceneCommand> atEnd;    ///< run commands at time -2
    std::vector<SCutsceneCameraKey> cameraPath;
    std::vector<SCutscenePathKey> playerPath;
    std::map<std::string, std::vector<SCutscenePathKey>> characterPaths; ///< by character name
    /// Every name used by a "c_" command, in name order. The characters themselves are looked up by
    /// name where they are used: an entity found now could be gone by then.
    std::set<std::string> namedCharacters;
    bool loaded = false;      ///< a script was read whole
    /// Why the last load stopped, as its box said: "<file> line <n>: <reason>" or "<file> <what was
    /// found there>" ("is missing"); empty after a load that read the whole file.
    std::wstring loadProblem;
    bool compiled = false;    ///< Compile has run
    size_t compiledCount = 0; ///< commands already compiled (a later compile takes only the new ones)
};

/// The table row of an opcode word (compared exactly), or null.
const SCutsceneOpcodeInfo* LookupCutsceneOpcode(std::string_view word);

/// The table row of an opcode.
const SCutsceneOpcodeInfo& GetCutsceneOpcodeInfo(ECutsceneOpcode opcode);

/// The tokens of a parameter string: split at every '#' (keys at even, values at odd indices); a
/// trailing text without its closing '#' is still a token.
std::vector<std::string> ParseCutsceneParams(std::string_view params);

/// True, with value set, when a key token equals key and has a value token after it (the first such
/// pair wins); false, with value untouched, otherwise.
bool GetCutsceneParam(std::string_view params, std::string_view key, std::string& value);

/// Reads a script's bytes into script: the end time, then the commands, appended. Sets loaded when
/// everything was read. At the first line that is not readable (an unknown opcode, a time that is no
/// finite number, a parameter string over kCutsceneMaxLineChars) it logs, keeps why in loadProblem,
/// shows the error box (unless showBox is false) and stops with loaded false; the commands before that
/// line stay. An unknown opcode's box names the opcode; any other names the file (source), the line and
/// why. next, when not empty, is the box's last line: what the person can do next.
bool ParseCutsceneScript(std::string_view bytes, SCutsceneScript& script, const std::wstring& source,
                         bool showBox = true, const std::wstring& next = std::wstring());

/// Compiles the commands not compiled yet: path commands become camera, player and character path
/// keys, the others go to the run lists by time. Bad commands (a "c_" command without "name", a
/// negative time other than -1 and -2) are logged and shown and compiling goes on. Sets compiled.
void CompileCutsceneScript(SCutsceneScript& script, const std::wstring& source);

/// The error box and log line of a script file that cannot be read (missing, no plain file, over
/// kCutsceneMaxScriptBytes): problem names the file and what was found ("maps/a.csc is missing"), and
/// is kept as the script's loadProblem; next, when not empty, is the box's last line.
void ReportCutsceneScriptUnreadable(SCutsceneScript& script, const std::wstring& problem,
                                    const std::wstring& next = std::wstring());
