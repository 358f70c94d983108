#pragma once
// CCutscene: the "cutscene" entity, which holds one compiled cutscene script and plays it. This file
// holds the script side: reading a ".csc" file through the file sources and compiling it into the
// run lists and paths that playing works through.

#include "characters/cutscene/CutsceneScript.h"
#include "core/entity/Entity.h"

#include <string>

class CCutscene : public CEntity
{
public:
    /// Update order: after the characters it drives.
    static constexpr int32_t kUpdateOrder = 20;
    /// Draw order: before every level entity, so that its camera is set when the level draws.
    static constexpr int32_t kDrawOrder = -20000;

    CCutscene();

    /// Reads the script at path (relative to the game folder; an absolute path inside the game folder
    /// is made relative first) through g_FileSystem, at most kCutsceneMaxScriptBytes, and appends its
    /// commands. Answers whether the whole file was read (then the script counts as loaded); a file
    /// that is missing, too large or stops at a bad line is logged and shown in an error box.
    bool LoadScript(const std::wstring& path);

    /// Compiles the commands read since the last compile into the run lists and paths; the script
    /// then counts as compiled, even after a load that stopped early.
    void Compile();

    bool IsLoaded() const { return m_script.loaded; }

    bool IsCompiled() const { return m_script.compiled; }

    const SCutsceneScript& GetScript() const { return m_script; }

protected:
    SCutsceneScript m_script;
    std::wstring m_scriptSource; ///< the last script path read, for messages
};
