// The level script entity and its drawing helpers for scripts, "color_rgb" and "draw_text".
#include "level/entities/LevelScript.h"

#include "core/app/FileSystem.h"
#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/render/ContentFile.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/text/Text.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"

#include <cmath>
#include <cstring>
#include <vector>

REGISTER_ENTITY_TYPE(CLevelScript, "level_script");

namespace
{
// Opaque magenta: what "color_rgb" answers to a wrong call.
constexpr uint32_t kWrongColour = 0xFFFF00FFu;

// One saved global. Booleans travel as 32-bit 0 or 1, numbers as 8-byte doubles, strings and names
// as a 32-bit length and their bytes. Loading fails the stream on an unknown type or a length over
// its cap.
void TransferGlobal(CSaveStream* stream, SScriptGlobal& global)
{
    // The type is transferred first. On save it is the global's own; on load it is read and
    // checked before anything else in the record is used.
    uint32_t type = static_cast<uint32_t>(global.type);
    TransferU32(stream, type);
    if (type != kScriptTypeBoolean && type != kScriptTypeNumber && type != kScriptTypeString)
    {
        stream->Fail();
        return;
    }
    global.type = static_cast<int>(type);
    if (type == kScriptTypeBoolean)
    {
        // A boolean is saved as 0 or 1, and any nonzero value reads back as true.
        uint32_t value = global.boolean ? 1 : 0;
        TransferU32(stream, value);
        global.boolean = value != 0;
    }
    else if (type == kScriptTypeNumber)
    {
        TransferDouble(stream, global.number);
    }
    else
    {
        TransferString(stream, global.text, kMaxSavedGlobalTextBytes);
    }
    // The name follows the value, so a reader takes the type, then the value, then the name.
    TransferString(stream, global.name, kMaxSavedGlobalNameBytes);
}

// The first-update flag and the path, as the record begins.
void TransferHead(CSaveStream* stream, int32_t& firstUpdate, std::wstring& path)
{
    uint32_t flag = firstUpdate != 0 ? 1 : 0;
    TransferU32(stream, flag);
    firstUpdate = flag != 0 ? 1 : 0;
    TransferWideString(stream, path, kMaxLevelScriptPathUnits);
    // The check runs only on load after a good read; an empty path passes, since RunScript runs
    // nothing for it.
    if (stream->IsLoading() && !stream->HasFailed() && !path.empty() && !IsScriptPathAllowed(path))
    {
        LogPrintf("SE: a saved level script path is not inside the game folder: %ls\n", path.c_str());
        stream->Fail();
    }
}

// color_rgb(red, green, blue) -> 0xFFrrggbb as an unsigned number.
int ColorRgb(lua_State* state)
{
    if (ScriptArgCount(state) != 3)
    {
        LogPrintf("COLOR_RGB: Wrong Argument Count\n");
        ScriptPushNumber(state, static_cast<double>(kWrongColour));
        return 1;
    }
    if (!ScriptArgIsNumber(state, 1) || !ScriptArgIsNumber(state, 2) || !ScriptArgIsNumber(state, 3))
    {
        LogPrintf("COLOR_RGB: the components are not numbers\n");
        ScriptPushNumber(state, static_cast<double>(kWrongColour));
        return 1;
    }
    const auto red = static_cast<uint32_t>(ScriptArgInteger(state, 1));
    const auto green = static_cast<uint32_t>(ScriptArgInteger(state, 2));
    const auto blue = static_cast<uint32_t>(ScriptArgInteger(state, 3));
    // Example: 0x12, 0x34, 0x56 give 0xFFFFFF12, shifted to 0xFFFF1200, then 0xFFFF1234, shifted
    // to 0xFF123400, then 0xFF123456. The surplus ones from red's OR shift out, leaving an alpha
    // of 0xFF.
    const uint32_t colour = ((((red | 0xFFFFFF00u) << 8) | green) << 8) | blue;
    // A double holds any 32-bit value exactly, so the colour survives the trip to the script.
    ScriptPushNumber(state, static_cast<double>(colour));
    return 1;
}

// A colour argument: the number's low 32 bits (0xAARRGGBB as "color_rgb" makes it).
uint32_t ColourArg(lua_State* state, int index)
{
    const double value = std::nearbyint(ScriptArgNumber(state, index));
    // The range test keeps the cast to int64_t defined, and non-finite numbers give 0. The cast
    // then keeps the low 32 bits, so -1 and 4294967295 both give 0xFFFFFFFF.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
    {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// draw_text(text, x, y, colour [, scale]) in the coordinates of the camera in force. A line feed in
// the text (a "\n") starts a new line one line height lower, at the same x.
int DrawTextFunction(lua_State* state)
{
    const int count = ScriptArgCount(state);
    if (count < 4)
    {
        LogPrintf("DRAW_TEXT: wrong argument count\n");
        return 0;
    }
    size_t length = 0;
    const char* text = ScriptArgText(state, 1, &length);
    const auto x = static_cast<float>(ScriptArgNumber(state, 2));
    const auto y = static_cast<float>(ScriptArgNumber(state, 3));
    const uint32_t colour = ColourArg(state, 4);
    const auto scale = count > 4 ? static_cast<float>(ScriptArgNumber(state, 5)) : 1.0f;
    // Every argument is read before this check; without usable text nothing is drawn and nothing
    // is returned.
    if (!text)
    {
        LogPrintf("DRAW_TEXT: the text is not a string\n");
        return 0;
    }
    if (!g_Renderer)
    {
        return 0;
    }
    const std::wstring expanded = ExpandText(std::string(text, length));
    float lineY = y;
    // Because start <= size, an empty text, or one ending in a line feed, still draws a final
    // empty line; start = end + 1 then passes the size and ends the loop. "a\nb" draws "a" at y
    // and "b" at y + kFontLineUnits * scale.
    for (size_t start = 0; start <= expanded.size();)
    {
        size_t end = expanded.find(L'\n', start);
        if (end == std::wstring::npos)
        {
            end = expanded.size();
        }
        g_Renderer->DrawText(nullptr, expanded.substr(start, end - start), x, lineY, colour, scale);
        lineY += kFontLineUnits * scale; // the engine font is made at scale 1
        start = end + 1;
    }
    return 0;
}

const SScriptFunctionRegistration s_colorRgb("color_rgb", &ColorRgb);
const SScriptFunctionRegistration s_drawText("draw_text", &DrawTextFunction);
} // namespace

CLevelScript::CLevelScript()
{
    m_drawOrder = 5000;
}

CLevelScript::~CLevelScript()
{
    // OnDestroy is called only while the engine reports itself ok; the engine is closed before it
    // is freed.
    if (m_engine)
    {
        if (m_engine->IsOk())
        {
            // The level is being taken apart: the script may tidy up, not end or save the level.
            SScriptTeardownScope teardown;
            CallScriptFunction("OnDestroy");
        }
        m_engine->Close();
        m_engine.reset();
    }
}

bool CLevelScript::IsRunning() const
{
    return m_engine && m_engine->IsOk();
}

void CLevelScript::RunScript()
{
    // The old engine is closed before the new one replaces it. The reported names are cleared so
    // that the new script gets its own warnings.
    if (m_engine)
    {
        m_engine->Close();
    }
    m_engine = std::make_unique<CScriptEngine>();
    m_reportedNames.clear();
    std::vector<uint8_t> code;
    // An empty path leaves a fresh engine that has run no code.
    if (m_path.empty())
    {
        return;
    }
    SReadFailure failure;
    if (!ReadContentFile(g_FileSystem, m_path, code, kMaxLevelScriptFileBytes, &failure))
    {
        LogPrintf("SE LUA Error: cannot open %ls: it %ls\n", m_path.c_str(),
                  DescribeReadFailure(failure, kMaxLevelScriptFileBytes, L"a level script").c_str());
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(code.data()), code.size());
    // The engine functions are registered only after the script's text runs without error. OnInit
    // is called after them and can use them.
    if (!m_engine->RunText(text, m_path))
    {
        return;
    }
    RegisterFunctions();
    CallScriptFunction("OnInit");
}

void CLevelScript::RegisterFunctions()
{
    if (!IsRunning() || !g_ScriptFunctions)
    {
        return;
    }
    for (const auto& [name, handler] : g_ScriptFunctions->Entries())
    {
        m_engine->RegisterFunction(name.c_str(), handler);
    }
}

void CLevelScript::CallScriptFunction(const std::string& name)
{
    if (!IsRunning())
    {
        return;
    }
    // A global that exists but is not a function is logged once per name for each script run; a
    // type of 0 or below passes silently.
    const int type = m_engine->GetGlobalType(name.c_str());
    if (type == kScriptTypeFunction)
    {
        m_engine->CallFunction(name.c_str());
    }
    else if (type > 0 && m_reportedNames.insert(name).second)
    {
        LogPrintf("SE: \"%s\" of the level script %ls is not a function; it is not called\n", name.c_str(),
                  m_path.c_str());
    }
}

void CLevelScript::Update()
{
    // The flag is cleared first, so OnLevelStart runs once, before the first OnFrameMove.
    if (m_firstUpdate)
    {
        m_firstUpdate = 0;
        CallScriptFunction("OnLevelStart");
    }
    if (IsRunning())
    {
        m_engine->SetDeltaTime(g_DeltaTime);
        CallScriptFunction("OnFrameMove");
    }
}

void CLevelScript::Draw()
{
    CallScriptFunction("OnFrameDraw");
}

void CLevelScript::DrawOverlay()
{
    CallScriptFunction("OnGUIDraw");
}

void CLevelScript::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    for (const auto& [key, value] : *params)
    {
        if (key == "script")
        {
            m_path = NarrowToWide(value);
            // The cap is in UTF-16 units, matching the saved record. An over-long path is cleared,
            // and RunScript below then starts an engine with no script.
            if (WideToUtf16(m_path).size() > kMaxLevelScriptPathUnits)
            {
                LogPrintf("SE: the level script path is longer than %u characters: %s\n", kMaxLevelScriptPathUnits,
                          value.c_str());
                m_path.clear();
            }
            RunScript();
        }
        else if (key == kMsgKeyScriptFunc)
        {
            // The value names a script function, which runs only if that global is a function.
            CallScriptFunction(value);
        }
    }
}

void CLevelScript::Save(CSaveStream* stream)
{
    // A copy of the path is transferred, so saving never alters m_path.
    std::wstring path = m_path;
    TransferHead(stream, m_firstUpdate, path);
    std::vector<SScriptGlobal> globals;
    if (IsRunning())
    {
        for (SScriptGlobal& global : m_engine->CollectGlobals())
        {
            if (global.type == kScriptTypeString)
            {
                // A string global is cut at its first zero byte before it is measured, so "ab\0cd"
                // is saved as "ab".
                global.text.resize(std::strlen(global.text.c_str())); // up to its first zero byte
            }
            if (global.text.size() > kMaxSavedGlobalTextBytes || global.name.size() > kMaxSavedGlobalNameBytes)
            {
                LogPrintf("SE: the global \"%.64s\" of %ls is too long to be saved\n", global.name.c_str(),
                          m_path.c_str());
                continue;
            }
            // Over-long globals are skipped and not counted. Once kMaxSavedScriptGlobals are kept,
            // the rest are dropped. count is written after this filtering, so it matches the
            // records that follow.
            if (globals.size() == kMaxSavedScriptGlobals)
            {
                LogPrintf("SE: %ls has more than %u globals; the rest are not saved\n", m_path.c_str(),
                          kMaxSavedScriptGlobals);
                break;
            }
            globals.push_back(std::move(global));
        }
    }
    uint32_t count = static_cast<uint32_t>(globals.size());
    TransferU32(stream, count);
    for (SScriptGlobal& global : globals)
    {
        TransferGlobal(stream, global);
    }
}

void CLevelScript::Load(CSaveStream* stream)
{
    TransferHead(stream, m_firstUpdate, m_path);
    if (stream->HasFailed())
    {
        return;
    }
    // RunScript runs the script and OnInit before the saved globals are set, so the saved values
    // overwrite whatever OnInit set.
    RunScript();
    uint32_t count = 0;
    TransferCount(stream, count, kMaxSavedScriptGlobals);
    for (uint32_t i = 0; i < count && !stream->HasFailed(); ++i)
    {
        SScriptGlobal global;
        TransferGlobal(stream, global);
        // Read whether or not the script runs, so the stream stays in step for the entities after it.
        if (!stream->HasFailed() && IsRunning())
        {
            m_engine->SetGlobal(global);
        }
    }
    if (stream->HasFailed())
    {
        return;
    }
    // The script joins the map only after a complete record; a failed stream leaves it out of the
    // list.
    if (CGameMap* map = FindGameMap())
    {
        map->AddEntity(this);
    }
}

bool CLevelScript::CheckSavedRecord(CSaveStream* stream)
{
    // The same layout is read into throwaway values, so a check runs no script and changes no
    // entity.
    int32_t firstUpdate = 0;
    std::wstring path;
    TransferHead(stream, firstUpdate, path);
    uint32_t count = 0;
    TransferCount(stream, count, kMaxSavedScriptGlobals);
    for (uint32_t i = 0; i < count && !stream->HasFailed(); ++i)
    {
        SScriptGlobal global;
        TransferGlobal(stream, global);
    }
    if (stream->HasFailed())
    {
        return false;
    }
    // The path is passed on only after the whole record reads without failure.
    NoteSavedLevelScript(path);
    return true;
}
