#pragma once
// "level_script": runs the Lua level script of the running level. It runs the script file once, gives
// the script every registered script function as a global, and calls the script's callbacks at fixed
// moments: "OnInit" when the script has started, "OnLevelStart" at its first update, "OnFrameMove"
// every step (after "fDeltaTime" is set), "OnFrameDraw" in the draw pass, "OnGUIDraw" in the overlay
// pass and "OnDestroy" when it goes. Other entities call a script function by sending the first level
// script the message "__sfunc" with its name. The script's booleans, numbers and strings are saved.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class CScriptEngine;

/// Longest script path a level script keeps (UTF-16 units).
inline constexpr uint32_t kMaxLevelScriptPathUnits = 259;
/// Caps of a level script's saved record: globals, bytes of a global's name and of a string value.
inline constexpr uint32_t kMaxSavedScriptGlobals = 1u << 16;
inline constexpr uint32_t kMaxSavedGlobalNameBytes = 1024;
inline constexpr uint32_t kMaxSavedGlobalTextBytes = 1u << 20;
/// Largest level script file read, bytes.
inline constexpr uint64_t kMaxLevelScriptFileBytes = 4u << 20;

class CLevelScript : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CLevelScript();
    /// "OnDestroy" (while the script runs), then the script's state is closed.
    ~CLevelScript() override;

    /// "OnLevelStart" at the first update, then "fDeltaTime" and "OnFrameMove".
    void Update() override;
    /// "OnFrameDraw", under the level's camera.
    void Draw() override;
    /// "OnGUIDraw", on the virtual 640 x 480 screen.
    void DrawOverlay() override;
    /// "script": runs the file at that path (relative to the game folder, read through the file
    /// sources) and calls "OnInit". "__sfunc": calls the script's global function of that name. Other
    /// keys are ignored.
    void SetParams(EntityParamMap* params) override;
    /// The first-update flag, the script path and the script's boolean, number and string globals.
    void Save(CSaveStream* stream) override;
    /// Runs the script anew from the saved path ("OnInit" included), then sets the saved globals, and
    /// joins the running game map's entity list. A record that cannot be used fails the stream.
    void Load(CSaveStream* stream) override;
    /// The record check of saved games: reads one record and answers whether Load could use it.
    static bool CheckSavedRecord(CSaveStream* stream);

    /// True while the script runs (it started, and no error has stopped it).
    bool IsRunning() const;

    const std::wstring& GetScriptPath() const { return m_path; }

    /// The script's engine (null before the first script), for tools and tests.
    CScriptEngine* GetEngine() const { return m_engine.get(); }

    bool IsFirstUpdatePending() const { return m_firstUpdate != 0; }

private:
    /// A new engine runs the file at m_path; the script functions become globals; "OnInit".
    void RunScript();
    /// Sets every registered script function as a global of the running script.
    void RegisterFunctions();
    /// Calls the script's global function of that name: nothing when the global is nil; logged once
    /// per name, and not called, when it is something else than a function.
    void CallScriptFunction(const std::string& name);

    std::wstring m_path;
    std::unique_ptr<CScriptEngine> m_engine;
    int32_t m_firstUpdate = 1;
    std::set<std::string> m_reportedNames; ///< globals already reported as not being functions
};
