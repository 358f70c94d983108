#pragma once
// Post-processing of a running level. "_pfxb" is drawn first and makes a screen-sized texture the
// render target, so the level is drawn into it; "_pfx" is drawn last, puts the back buffer back and
// draws that texture over the screen through "shaders/post_bld.fx" with the red overlay texture
// and two vertex colours that carry the player's injury, a flash when the player is hurt, the
// enemies' alert level and the slow motion. In the overlay pass "_pfx" draws the fade to black
// before a change of map and the mission-end fade with its banner.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "geometry/Vec2.h"
#include "level/map/SmoothValue.h"

#include <cstdint>

class CResource;

/// What the post-processing quad is drawn with.
struct SPostFxQuad
{
    uint32_t diffuse = 0;  ///< alpha from the time scale (50 stopped to 250 at normal speed), white
    uint32_t specular = 0; ///< injury, alert and heartbeat bytes for the effect
    float margin = 0.0f;   ///< pixels the quad reaches past every screen edge
    CVec2 offset;          ///< the wobble, pixels
};

/// The quad for an injury (0 unhurt to 1 no health), alert level, timer (seconds), flash (0 to 1)
/// and time scale.
SPostFxQuad ComputePostFxQuad(float hurt, float alertLevel, float timer, float flash, float timeScale);

/// The injury measure of a health value (100 full): |1 - v / 100| ^ 0.8 with v kept within 0 to 100.
float PostFxHurt(float health);

/// Colour of the fade to black before a change of map; 0 when none runs.
uint32_t ReloadFadeColour(float reloadCountdown);

/// Colour of the mission-end fade: clear white at fade 1 to opaque black at fade 0.
uint32_t MissionFadeColour(float fade);

class CPostFxBegin : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Draw order -10000000.
    CPostFxBegin();
    ~CPostFxBegin() override = default;

    /// Makes the first "_pfx"'s texture the render target; nothing without one.
    void Draw() override;
};

class CPostFx : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Draw order 100000000. Creates the render target of the back buffer's size, the overlay
    /// texture and the effect, then "_pfxb".
    CPostFx();
    /// Deletes "_pfxb" and gives the three resources back.
    ~CPostFx() override;

    /// Injury, flash, alert level and timer, once per step.
    void Update() override;
    /// The level picture over the screen through the effect.
    void Draw() override;
    /// The fades and the mission banner, from the game map's state.
    void DrawOverlay() override;

    /// Called by "_pfxb": makes the render target the target of this frame's level drawing. False
    /// when it cannot be (no target); the level is then drawn straight to the back buffer. The
    /// target is made again when the back buffer has changed size.
    bool BeginLevel();

    CResource* renderTarget = nullptr;
    CResource* overlayTexture = nullptr;
    CResource* effect = nullptr;
    float hurt = 1.0f;       ///< 0 unhurt to 1 no health, at the last update
    float alertLevel = 0.0f; ///< the game map's, at the last update
    float timer = 0.0f;      ///< seconds, wrapped at 16
    CSmoothValue flash;      ///< 1 right after a new injury, back to 0 two updates later

    /// The flash falls by this much per step, in steps of real time whatever the slow motion.
    static constexpr float kFlashRate = 50.0f / 30.0f;

private:
    void CreateRenderTarget();

    bool m_levelBegun = false; ///< "_pfxb" bound the target in this frame
    bool m_playerSeen = false; ///< an update has read a player's health
};
