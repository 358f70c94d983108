#pragma once
// Test access to a game map's private state: the situations no operation sets up in one step (a
// mission-end fade half way, a lit level without blocks, a change of map about to happen) and the
// internals a test checks (its musics and their volumes, its in-game menu's widgets, its service
// entities). Product code goes through the map's operations and read accessors.

#include "level/map/GameMap.h"

class CGameMapTestAccess
{
public:
    explicit CGameMapTestAccess(CGameMap* map) : m_map(*map) {}

    // --- Situations ---
    /// The mission state and its fade as a mission end would leave them, without its music.
    void SetMissionEnd(int32_t missionState, float fade)
    {
        m_map.missionState = missionState;
        m_map.fade = fade;
    }
    void SetMissionState(int32_t missionState) { m_map.missionState = missionState; }
    void SetFade(float fade) { m_map.fade = fade; }
    void SetReloadCountdown(float seconds) { m_map.reloadCountdown = seconds; }
    /// A level counted as loaded, or not, whatever it holds (a loaded level without blocks is lit by
    /// its ambient colour everywhere).
    void SetLoaded(bool loaded) { m_map.loaded = loaded ? 1 : 0; }
    void SetAmbientColour(const CColorF& colour) { m_map.ambientColour = colour; }
    void SetAlertPulse(float seconds) { m_map.alertPulse = seconds; }
    std::vector<SPosNode>& PosNodes() { return m_map.posNodes; }
    std::vector<std::unique_ptr<SGameMapRenderBlock>>& RenderBlocks() { return m_map.renderBlocks; }
    CImageF4& LightGrid() { return m_map.lightGrid; }
    CImageF4& LightGrid2() { return m_map.lightGrid2; }

    // --- Internals a test checks ---
    float GetAlertPulse() const { return m_map.alertPulse; }
    float GetCombatTimer() const { return m_map.combatTimer; }
    int32_t GetCustomMusicMode() const { return m_map.customMusicMode; }
    const CSmoothValue& NormalVolume() const { return m_map.normalVolume; }
    const CSmoothValue& CombatVolume() const { return m_map.combatVolume; }
    /// The music slots, as the sound system loads into them.
    CSound*& NormalMusic() { return m_map.normalMusic; }
    CSound*& CombatMusic() { return m_map.combatMusic; }
    CSound*& CustomMusic() { return m_map.customMusic; }
    CSound* CompletedMusic() const { return m_map.completedMusic; }
    CSound* FailedMusic() const { return m_map.failedMusic; }
    CResource* StaticVB() const { return m_map.staticVB; }
    CResource* LightmapTexture2() const { return m_map.lightmapTexture2; }
    const std::vector<uint32_t>& LightmapTexels() const { return m_map.lightmapTexels; }
    CEntity* SoundEvents() const { return m_map.soundEvents; }
    CEntity* MaterialStore() const { return m_map.materialStore; }
    CGuiWidget* MenuRoot() const { return m_map.menuRoot; }
    CGuiWidget* ContinueButton() const { return m_map.continueButton; }
    CGuiWidget* LastSaveButton() const { return m_map.lastSaveButton; }
    CGuiWidget* RestartButton() const { return m_map.restartButton; }
    CGuiWidget* QuitButton() const { return m_map.quitButton; }

private:
    CGameMap& m_map;
};
