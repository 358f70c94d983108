// The cutscene script reader and compiler. Scripts are level content written by hand, so every read
// is bounded, every number checked, and a bad line stops the load with a message instead of
// guessing what was meant.
#include "characters/cutscene/CutsceneScript.h"

#include "characters/cutscene/Cutscene.h"
#include "core/app/Log.h"
#include "geometry/WorldScale.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace
{
using enum ECutsceneOpcode;

constexpr std::array<SCutsceneOpcodeInfo, kCutsceneOpcodeCount> kOpcodes = {{
    {"time_set_speedup", TimeSetSpeedup, false, &CCutscene::CutsceneOp_time_set_speedup},
    {"scr_call", ScrCall, false, &CCutscene::CutsceneOp_scr_call},
    {"cam_move", CamMove, true, &CCutscene::CutsceneOp_cam_move},
    {"p_move", PMove, true, &CCutscene::CutsceneOp_p_move},
    {"c_move", CMove, true, &CCutscene::CutsceneOp_c_move},
    {"p_set_anim", PSetAnim, false, &CCutscene::CutsceneOp_p_set_anim},
    {"c_set_anim", CSetAnim, false, &CCutscene::CutsceneOp_c_set_anim},
    {"p_set_dir", PSetDir, false, &CCutscene::CutsceneOp_p_set_dir},
    {"c_set_dir", CSetDir, false, &CCutscene::CutsceneOp_c_set_dir},
    {"p_set_god", PSetGod, false, &CCutscene::CutsceneOp_p_set_god},
    {"c_set_god", CSetGod, false, &CCutscene::CutsceneOp_c_set_god},
    {"c_kill", CKill, false, &CCutscene::CutsceneOp_c_kill},
    {"p_set_health", PSetHealth, false, &CCutscene::CutsceneOp_p_set_health},
    {"c_set_health", CSetHealth, false, &CCutscene::CutsceneOp_c_set_health},
    {"p_set_ff", PSetFf, false, &CCutscene::CutsceneOp_p_set_ff},
    {"c_set_ff", CSetFf, false, &CCutscene::CutsceneOp_c_set_ff},
    {"p_push_limb", PPushLimb, false, &CCutscene::CutsceneOp_p_push_limb},
    {"c_push_limb", CPushLimb, false, &CCutscene::CutsceneOp_c_push_limb},
    {"p_set_wt", PSetWt, false, &CCutscene::CutsceneOp_p_set_wt},
    {"p_speak", PSpeak, false, &CCutscene::CutsceneOp_p_speak},
    {"c_speak", CSpeak, false, &CCutscene::CutsceneOp_c_speak},
    {"p_set_fex", PSetFex, false, &CCutscene::CutsceneOp_p_set_fex},
    {"c_set_fex", CSetFex, false, &CCutscene::CutsceneOp_c_set_fex},
    {"p_wp_hol", PWpHol, false, &CCutscene::CutsceneOp_p_wp_hol},
    {"p_wp_unhol", PWpUnhol, false, &CCutscene::CutsceneOp_p_wp_unhol},
    {"e_wp_hol", EWpHol, false, &CCutscene::CutsceneOp_e_wp_hol},
    {"e_wp_unhol", EWpUnhol, false, &CCutscene::CutsceneOp_e_wp_unhol},
}};

// Commands find their row, and so their handler, by opcode.
static_assert(
    []
    {
        for (size_t i = 0; i < kOpcodes.size(); ++i)
        {
            if (static_cast<size_t>(kOpcodes[i].opcode) != i)
            {
                return false;
            }
        }
        return true;
    }(),
    "every opcode row stands at its opcode's place");

// The table's rows grouped by the length of their word, so that a word is compared only with the
// words it could equal (every line of a script is looked up, and checked again after compiling).
constexpr size_t kLongestOpcodeWord = 16;

struct SOpcodeRows
{
    std::array<uint8_t, kCutsceneOpcodeCount> rows{};
    size_t count = 0;
};

constexpr std::array<SOpcodeRows, kLongestOpcodeWord + 1> kRowsByLength = []
{
    std::array<SOpcodeRows, kLongestOpcodeWord + 1> byLength{};
    for (size_t i = 0; i < kOpcodes.size(); ++i)
    {
        SOpcodeRows& rows = byLength.at(std::char_traits<char>::length(kOpcodes[i].word));
        rows.rows.at(rows.count++) = static_cast<uint8_t>(i);
    }
    return byLength;
}();

// Degrees to radians, and the quarter turn that makes angle 0 point up the screen.
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kQuarterTurn = 1.5707964f;

// A cursor over the script's bytes that counts lines for the messages. Runs of bytes are scanned in
// one piece (a line break found with memchr, a word measured before it is copied).
class CScriptReader
{
public:
    explicit CScriptReader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }

    char Peek() const { return m_text[m_pos]; }

    int32_t Line() const { return m_line; }

    // Blanks and line breaks.
    void SkipWhite()
    {
        const char* const data = m_text.data();
        const size_t size = m_text.size();
        size_t pos = m_pos;
        int32_t breaks = 0;
        while (pos < size && IsAsciiSpace(data[pos]))
        {
            breaks += data[pos] == '\n' ? 1 : 0;
            ++pos;
        }
        m_pos = pos;
        m_line += breaks;
    }

    // A decimal number after optional white space, read in the C locale; false when there is none or
    // it is not finite (a time that never comes, or an end that is never reached).
    bool ReadTime(float& value)
    {
        SkipWhite();
        size_t pos = m_pos;
        bool negative = false;
        if (pos < m_text.size() && (m_text[pos] == '+' || m_text[pos] == '-'))
        {
            negative = m_text[pos] == '-';
            ++pos;
            if (pos < m_text.size() && (m_text[pos] == '+' || m_text[pos] == '-'))
            {
                return false; // one sign only
            }
        }
        float parsed = 0.0f;
        const char* first = m_text.data() + pos;
        const auto result = std::from_chars(first, m_text.data() + m_text.size(), parsed);
        if (result.ec != std::errc() || !std::isfinite(parsed))
        {
            return false;
        }
        m_pos = pos + static_cast<size_t>(result.ptr - first);
        value = negative ? -parsed : parsed;
        return true;
    }

    // A white-space-delimited word after optional white space, into word; only its first maxChars
    // bytes are kept. A word holds no line break, so the line count stays.
    void ReadWord(size_t maxChars, std::string& word)
    {
        SkipWhite();
        const char* const data = m_text.data();
        const size_t size = m_text.size();
        const size_t start = m_pos;
        size_t pos = start;
        while (pos < size && !IsAsciiSpace(data[pos]))
        {
            ++pos;
        }
        word.assign(data + start, std::min(pos - start, maxChars));
        m_pos = pos;
    }

    // The rest of the line after ' ' characters, without its line break (which is consumed) and
    // without a CR just before it; false when that is longer than maxChars.
    bool ReadRestOfLine(size_t maxChars, std::string& out)
    {
        while (!AtEnd() && Peek() == ' ')
        {
            ++m_pos;
        }
        const size_t start = m_pos;
        const size_t end = LineEnd();
        std::string_view rest = m_text.substr(start, end - start);
        if (!rest.empty() && rest.back() == '\r')
        {
            rest.remove_suffix(1);
        }
        if (rest.size() > maxChars)
        {
            return false;
        }
        out.assign(rest);
        PassLineEnd(end);
        return true;
    }

    // Through the next line break.
    void SkipLine() { PassLineEnd(LineEnd()); }

private:
    // Where the current line's break is, or the end of the text.
    size_t LineEnd() const
    {
        const size_t end = m_text.find('\n', m_pos);
        return end == std::string_view::npos ? m_text.size() : end;
    }

    // To just after the line break at end (or to the end of the text).
    void PassLineEnd(size_t end)
    {
        m_pos = end;
        if (!AtEnd())
        {
            ++m_pos;
            ++m_line;
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int32_t m_line = 1;
};

// The tokens of a parameter string, one after the other, each cut to kCutsceneMaxLineChars.
class CParamTokens
{
public:
    explicit CParamTokens(std::string_view params) : m_rest(params) {}

    bool Next(std::string_view& token)
    {
        if (m_rest.empty())
        {
            return false;
        }
        const size_t end = m_rest.find('#');
        token = m_rest.substr(0, std::min(end, kCutsceneMaxLineChars));
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
        return true;
    }

private:
    std::string_view m_rest;
};

// The caption, made once: a bad script can show a box for every line.
const std::wstring& ErrorCaption()
{
    static const std::wstring caption = kCutsceneScriptErrorCaption;
    return caption;
}

// A box's text with the line that tells what to do next, when there is one.
std::wstring WithNext(std::wstring text, const std::wstring& next)
{
    if (!next.empty())
    {
        text += L"\n" + next;
    }
    return text;
}

// Why a load stopped at a line: logged, kept in the script for a later start, and shown unless the
// caller reads quietly. An opcode the game does not have gets the box that names it; a line read no
// further than its time gets one that names the file, the line and the reason.
void StopAtLine(SCutsceneScript& script, const std::wstring& source, int32_t line, const char* reason,
                const std::string& word, bool showBox, const std::wstring& next)
{
    LogPrintf("CS: %ls line %d: %s\n", source.c_str(), line, reason);
    script.loadProblem = source + L" line " + std::to_wstring(line) + L": " + NarrowToWide(reason);
    if (!word.empty())
    {
        script.loadProblem += L" \"" + NarrowToWide(word) + L"\"";
    }
    if (!showBox)
    {
        return;
    }
    if (!word.empty())
    {
        plat::ShowMessageBox(WithNext(L"opcode \"" + NarrowToWide(word) + L"\" is not supported!", next),
                             ErrorCaption(), plat::MessageIcon::Info);
    }
    else
    {
        plat::ShowMessageBox(WithNext(script.loadProblem, next), ErrorCaption(), plat::MessageIcon::Error);
    }
}

void ReportCommandError(const std::wstring& source, const SCutsceneCommand& command, const wchar_t* text)
{
    LogPrintf("CS: %ls line %d: %s: %ls\n", source.c_str(), command.line, command.opcodeWord.c_str(), text);
    plat::ShowMessageBox(text, ErrorCaption(), plat::MessageIcon::Error);
}

// The values of several keys found in one walk over the tokens (path commands ask for up to five);
// for each key the first pair wins, as GetCutsceneParam finds it, and a key not found stays empty.
template <size_t N>
std::array<std::optional<std::string_view>, N> FindParams(std::string_view params,
                                                          const std::array<const char*, N>& keys)
{
    std::array<std::string_view, N> wanted{};
    for (size_t i = 0; i < N; ++i)
    {
        wanted[i] = keys[i];
    }
    std::array<std::optional<std::string_view>, N> values{};
    size_t missing = N;
    CParamTokens reader(params);
    std::string_view name;
    std::string_view found;
    while (missing > 0 && reader.Next(name) && reader.Next(found))
    {
        for (size_t i = 0; i < N; ++i)
        {
            if (!values[i] && name == wanted[i])
            {
                values[i] = found;
                --missing;
                break;
            }
        }
    }
    return values;
}

// A number parameter read as atof reads it; false when the key is missing (text empty). A value that
// is not finite is refused (logged) as if the key were missing: it would put a camera or a body
// nowhere.
bool GetFiniteParam(const SCutsceneCommand& command, const char* key, const std::optional<std::string_view>& text,
                    const std::wstring& source, float& value)
{
    if (!text)
    {
        return false;
    }
    if (!ParseFiniteFloat(*text, value))
    {
        LogPrintf("CS: %ls line %d: %s: %s is not a finite number, ignored\n", source.c_str(), command.line,
                  command.opcodeWord.c_str(), key);
        return false;
    }
    return true;
}

SCutsceneCameraKey MakeCameraKey(const SCutsceneCommand& command, const std::wstring& source)
{
    static constexpr std::array<const char*, 5> kKeys = {"pos_x", "pos_y", "size_x", "size_y", "angle"};
    const auto values = FindParams(command.params, kKeys);
    SCutsceneCameraKey key;
    key.time = command.time;
    SCamera& camera = key.camera;
    GetFiniteParam(command, kKeys[0], values[0], source, camera.centreX);
    GetFiniteParam(command, kKeys[1], values[1], source, camera.centreY);
    GetFiniteParam(command, kKeys[2], values[2], source, camera.viewWidth);
    GetFiniteParam(command, kKeys[3], values[3], source, camera.viewHeight);
    float angle = 0.0f;
    if (GetFiniteParam(command, kKeys[4], values[4], source, angle))
    {
        const float radians = angle * kRadiansPerDegree - kQuarterTurn;
        camera.upX = std::cos(radians);
        camera.upY = std::sin(radians);
    }
    return key;
}
} // namespace

const SCutsceneOpcodeInfo* LookupCutsceneOpcode(std::string_view word)
{
    if (word.size() >= kRowsByLength.size())
    {
        return nullptr;
    }
    const SOpcodeRows& rows = kRowsByLength[word.size()];
    for (size_t i = 0; i < rows.count; ++i)
    {
        const SCutsceneOpcodeInfo& info = kOpcodes[rows.rows[i]];
        if (std::memcmp(word.data(), info.word, word.size()) == 0)
        {
            return &info;
        }
    }
    return nullptr;
}

const SCutsceneOpcodeInfo& GetCutsceneOpcodeInfo(ECutsceneOpcode opcode)
{
    return kOpcodes[static_cast<size_t>(opcode)];
}

std::vector<std::string> ParseCutsceneParams(std::string_view params)
{
    std::vector<std::string> tokens;
    CParamTokens reader(params);
    std::string_view token;
    while (reader.Next(token))
    {
        tokens.emplace_back(token);
    }
    return tokens;
}

bool GetCutsceneParam(std::string_view params, std::string_view key, std::string& value)
{
    // Walks the tokens in place: handlers and the compiler look keys up often.
    CParamTokens reader(params);
    std::string_view name;
    std::string_view found;
    while (reader.Next(name) && reader.Next(found))
    {
        if (name == key)
        {
            value.assign(found);
            return true;
        }
    }
    return false;
}

bool ParseCutsceneScript(std::string_view bytes, SCutsceneScript& script, const std::wstring& source, bool showBox,
                         const std::wstring& next)
{
    const auto stop = [&](int32_t line, const char* reason, const std::string& word)
    {
        StopAtLine(script, source, line, reason, word, showBox, next);
        return false;
    };
    CScriptReader reader(bytes);
    float endTime = 0.0f;
    if (!reader.ReadTime(endTime))
    {
        return stop(reader.Line(), "the script does not begin with its end time", "");
    }
    script.endTime = endTime;
    for (;;)
    {
        reader.SkipWhite();
        if (reader.AtEnd())
        {
            break;
        }
        if (reader.Peek() == '/')
        {
            reader.SkipLine();
            continue;
        }
        SCutsceneCommand command;
        command.line = reader.Line();
        if (!reader.ReadTime(command.time))
        {
            return stop(command.line, "the line does not begin with a time", "");
        }
        reader.ReadWord(kCutsceneMaxOpcodeChars, command.opcodeWord);
        if (command.opcodeWord.empty())
        {
            return stop(command.line, "the line has no opcode after its time", "");
        }
        const SCutsceneOpcodeInfo* info = LookupCutsceneOpcode(command.opcodeWord);
        if (!info)
        {
            return stop(command.line, "unknown opcode", command.opcodeWord);
        }
        command.opcode = info->opcode;
        if (!reader.ReadRestOfLine(kCutsceneMaxLineChars, command.params))
        {
            return stop(command.line, "parameters longer than 1023 characters", "");
        }
        script.commands.push_back(std::move(command));
    }
    script.loaded = true;
    script.loadProblem.clear();
    return true;
}

void CompileCutsceneScript(SCutsceneScript& script, const std::wstring& source)
{
    const size_t first = std::min(script.compiledCount, script.commands.size());
    // A position key that leaves out a coordinate keeps the previous key's; the first one starts at 0.
    float lastX = 0.0f;
    float lastY = 0.0f;
    for (size_t i = first; i < script.commands.size(); ++i)
    {
        SCutsceneCommand& command = script.commands[i];
        std::string name;
        if (command.opcodeWord.starts_with("c_"))
        {
            if (!GetCutsceneParam(command.params, "name", name))
            {
                ReportCommandError(source, command, L"name missing");
                continue;
            }
            script.namedCharacters.insert(name);
        }
        if (!GetCutsceneOpcodeInfo(command.opcode).isPath)
        {
            continue;
        }
        if (command.time == kCutsceneTimeAtStart)
        {
            command.time = 0.0f;
        }
        else if (command.time == kCutsceneTimeAtEnd)
        {
            command.time = script.endTime;
        }
        else if (command.time < 0.0f)
        {
            ReportCommandError(source, command, L"invalid time value");
        }
        if (command.opcode == CamMove)
        {
            script.cameraPath.push_back(MakeCameraKey(command, source));
            continue;
        }
        static constexpr std::array<const char*, 2> kKeys = {"pos_x", "pos_y"};
        const auto values = FindParams(command.params, kKeys);
        float x = 0.0f;
        float y = 0.0f;
        lastX = GetFiniteParam(command, kKeys[0], values[0], source, x) ? x * kMetresPerPixel : lastX;
        lastY = GetFiniteParam(command, kKeys[1], values[1], source, y) ? y * kMetresPerPixel : lastY;
        const SCutscenePathKey key{lastX, lastY, command.time};
        if (command.opcode == PMove)
        {
            script.playerPath.push_back(key);
        }
        else
        {
            script.characterPaths[name].push_back(key);
        }
    }
    for (size_t i = first; i < script.commands.size(); ++i)
    {
        const SCutsceneCommand& command = script.commands[i];
        if (GetCutsceneOpcodeInfo(command.opcode).isPath)
        {
            continue;
        }
        if (command.time >= 0.0f)
        {
            script.timed.push_back(command);
        }
        else if (command.time == kCutsceneTimeAtStart)
        {
            script.atStart.push_back(command);
        }
        else if (command.time == kCutsceneTimeAtEnd)
        {
            script.atEnd.push_back(command);
        }
        else
        {
            ReportCommandError(source, command, L"invalid time value");
        }
    }
    script.compiledCount = script.commands.size();
    script.compiled = true;
}

void ReportCutsceneScriptUnreadable(SCutsceneScript& script, const std::wstring& problem, const std::wstring& next)
{
    LogPrintf("CS: %ls\n", problem.c_str());
    script.loadProblem = problem;
    plat::ShowMessageBox(WithNext(problem, next), ErrorCaption(), plat::MessageIcon::Error);
}
