// The game map's step (services, lightmap, music, listener, physics, change of map, combat music)
// and its drawing (camera, background, level geometry, e-polygons, alert indicator).
#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "core/render/ShaderResource.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "level/campaign/MissionPack.h"
#include "level/map/GameMap.h"
#include "level/map/LevelCharacters.h"
#include "level/map/LevelShaders.h"
#include "level/map/MapData.h"

#include <algorithm>

#include <cmath>
#include <numbers>

namespace
{
// The physics world runs ten times the game's step, with 10 velocity and 10 position iterations.
constexpr float kPhysicsTimeFactor = 10.0f;
constexpr int kPhysicsIterations = 10;
// Combat music goes on this long (game seconds) after the last step with an alerted enemy.
constexpr float kCombatMusicSeconds = 8.0f;
// 32 pi rounded to single precision: the alert pulse's phase wraps here.
constexpr float kAlertPulseWrap = 100.53096771240234f;

// A null texture unbinds the stage, so a texture from an earlier draw is not left bound on it.
void BindOrUnbind(CResource* texture, uint32_t stage)
{
    if (texture)
    {
        texture->Bind(static_cast<int>(stage));
    }
    else
    {
        g_Renderer->UnbindTexture(stage);
    }
}
} // namespace

void CGameMap::Update()
{
    // The lookup repeats every step while soundEvents is still null, so if no "_ssys" entity
    // exists yet it is retried, and the other three handles are looked up again with it.
    if (!soundEvents && g_EntityManager)
    {
        soundEvents = g_EntityManager->FindByType("_ssys");
        materialStore = g_EntityManager->FindByType("_mstor");
        infoBox = g_EntityManager->FindByType("_ibox");
        postFx = g_EntityManager->FindByType("_pfx");
    }

    // When RunMenuAndMissionEnd returns false, the whole rest of the step is skipped: lightmap,
    // music, listener, physics, map change and alert scan.
    if (!RunMenuAndMissionEnd())
    {
        return;
    }

    // Passing 0 asks for the incremental update, where only lights whose state changed since the
    // last call cause their render blocks to be recomposed and uploaded.
    UpdateLightmap(0);

    // With custom music on or a nonzero mission state, both fades are snapped to zero at once,
    // current value included, so the level tracks fall silent this very step rather than fading.
    if (customMusicMode != 0 || missionState != 0)
    {
        for (CSmoothValue* volume : {&normalVolume, &combatVolume})
        {
            volume->SetCurrent(0.0f);
            volume->SetTarget(0.0f);
        }
    }
    if (g_SoundSystem)
    {
        if (normalMusic)
        {
            g_SoundSystem->SetVolume(normalMusic, normalVolume.Get());
        }
        if (combatMusic)
        {
            g_SoundSystem->SetVolume(combatMusic, combatVolume.Get());
        }
        if (customMusic)
        {
            // The custom track has no fade: it is at full volume while customMusicMode is nonzero
            // and silent otherwise.
            g_SoundSystem->SetVolume(customMusic, customMusicMode != 0 ? 1.0f : 0.0f);
        }
    }

    // Without a player the listener stays at the world origin.
    CVec2 listener(0.0f, 0.0f);
    if (ILevelPlayer* player = FindLevelPlayer())
    {
        listener = InterpolatedDrawPosition(*player);
        if (IsMenuShown() && g_Input)
        {
            // While the menu shows, the current aim point is passed on unchanged and the virtual
            // cursor becomes the second aim point.
            player->SetAimPoints(player->GetAimPoint(), g_Input->GetVirtualCursor());
        }
    }
    if (g_SoundSystem)
    {
        g_SoundSystem->SetListenerPosition(listener.x, listener.y);
    }

    // Each body's pose is stored before the physics step, so DrawEPolygons can blend from it to
    // the new pose. It must run before Step, or both poses would be the same.
    for (const std::unique_ptr<SGameMapEPolygon>& polygon : ePolygons)
    {
        if (polygon->body)
        {
            polygon->prevXForm = PhysicsTransformFrom(polygon->body->GetTransform());
        }
    }

    if (!IsMenuShown() && g_PhysicsWorld)
    {
        // With a 1/30 s step the physics world advances 10/30 of a second. It does not advance
        // while the menu is shown.
        g_PhysicsWorld->Step(g_DeltaTime * kPhysicsTimeFactor, kPhysicsIterations, kPhysicsIterations);
    }

    // A positive countdown means a map change is pending. It fires once the countdown drops below
    // 1, not 0, and is then set to -1 so it fires only once.
    if (reloadCountdown > 0.0f)
    {
        reloadCountdown -= g_DeltaTime;
        if (reloadCountdown < 1.0f)
        {
            // The level's entities go with the old map even when a long step took the countdown
            // below zero.
            m_changingMap = true;
            UnloadMap();
            m_changingMap = false;
            // The next path is cut to at most kNextMapPathChars characters.
            path = g_NextMapPath.substr(0, kNextMapPathChars);
            LoadMap();
            // keepList is cleared only after LoadMap has run.
            keepList.clear();
            reloadCountdown = -1.0f;
        }
    }

    // The targets are reset every step. The enemy scan and the combat timer below raise them
    // again, so with neither active the normal track fades back in, unless the mission state is
    // nonzero.
    combatVolume.SetTarget(0.0f);
    normalVolume.SetTarget(missionState != 0 ? 0.0f : 1.0f);
    alertLevel = 0.0f;
    alertPulse = std::fmod(alertPulse + g_DeltaTime, kAlertPulseWrap);

    if (g_EntityManager)
    {
        SEntityFindCursor cursor;
        while (CEntity* entity = g_EntityManager->FindNextByType("enemy", &cursor))
        {
            const ILevelEnemy* enemy = AsLevelEnemy(entity);
            // Enemies whose health is not above zero, NaN included, neither raise the alert level
            // nor start combat music.
            if (!enemy || !(enemy->GetHealth() > 0.0f))
            {
                continue;
            }
            // alertLevel ends as the greatest suspicion among living enemies, or 1 as soon as any
            // of them is alerted.
            alertLevel = std::max(alertLevel, enemy->GetSuspicion());
            if (enemy->GetAlert() != 0)
            {
                alertLevel = 1.0f;
                // The combat track restarts from the beginning only after the timer has run out
                // and its volume has faded fully to zero; otherwise it keeps playing where it is.
                if (!(combatTimer > 0.0f) && !(combatVolume.Get() > 0.0f) && combatMusic)
                {
                    combatMusic->Stop();
                    combatMusic->Play();
                }
                // Every step with an alerted enemy resets the timer, so the 8 s count only begins
                // once no enemy is alerted.
                combatTimer = kCombatMusicSeconds;
                combatVolume.SetTarget(1.0f);
                normalVolume.SetTarget(0.0f);
            }
        }
    }

    if (combatTimer > 0.0f)
    {
        // On the step the timer reaches zero or below, the targets stay as reset above, and the
        // fade back to normal music begins.
        combatTimer -= g_DeltaTime;
        if (combatTimer > 0.0f)
        {
            combatVolume.SetTarget(1.0f);
            normalVolume.SetTarget(0.0f);
        }
    }

    // One thirtieth per step of real time, whatever the slow motion (and also at time scale 0).
    const float rate = g_TimeScale > 0.0f ? g_DeltaTime / g_TimeScale : static_cast<float>(kFixedStep);
    normalVolume.Step(rate);
    combatVolume.Step(rate);

    // The requested save runs last, after the map change and the music state of this step.
    if (m_saveRequested)
    {
        PerformRequestedSave();
    }
}

void CGameMap::Draw()
{
    if (!loaded || !g_Renderer)
    {
        return;
    }
    if (IsMenuShown())
    {
        // With the menu shown, the e-polygons are drawn at their stored previous pose. Physics is
        // paused then, so this is the same as their current pose.
        g_InterpolationFactor = 0.0f;
    }

    // Default view, 640 by 480 scaled by the zoom and centred on (320, 240). It is set here only
    // when the camera follows the player.
    SCamera camera;
    camera.centreX = 320.0f;
    camera.centreY = 240.0f;
    camera.viewWidth = 640.0f * g_CameraZoom;
    camera.viewHeight = 480.0f * g_CameraZoom;
    camera.upX = 0.0f;
    camera.upY = -1.0f;
    if (cutsceneActive == 0)
    {
        if (ILevelPlayer* player = FindLevelPlayer())
        {
            const CVec2 centre = InterpolatedDrawPosition(*player);
            camera.centreX = centre.x;
            camera.centreY = centre.y;
            BuildCameraMatrices(camera);
            g_Renderer->SetCamera(camera);
        }
    }
    // Whoever set the camera in force (this map, a cutscene or the main loop), the level uses it.
    g_Renderer->GetCamera(camera);
    levelCamera = camera;

    if (CEntity* background = g_EntityManager ? g_EntityManager->FindByType("bgrobj") : nullptr)
    {
        // The background gets a fixed 320 by 240 view that does not follow the player and shares
        // only the up direction. The level camera is restored after it is drawn.
        SCamera backgroundCamera;
        backgroundCamera.centreX = 320.0f;
        backgroundCamera.centreY = 240.0f;
        backgroundCamera.viewWidth = 320.0f;
        backgroundCamera.viewHeight = 240.0f;
        backgroundCamera.upX = camera.upX;
        backgroundCamera.upY = camera.upY;
        BuildCameraMatrices(backgroundCamera);
        g_Renderer->SetCamera(backgroundCamera);
        background->Draw();
        g_Renderer->SetCamera(camera);
    }

    CResource* effect = GetLevelShader(shaderLevel);
    // Shader constants are set only at shader level 2 or above and only for an effect resource.
    // Level 3 also gets the viewpoint and the ambient colour.
    if (shaderLevel >= 2 && effect && effect->GetKind() == kResourceEffect)
    {
        effect->EnsureLoaded(0);
        auto* shader = static_cast<CShaderResource*>(effect);
        shader->SetMatrix("mat", camera.viewProjection);
        if (shaderLevel == 3)
        {
            shader->SetVector("viewpoint", camera.centreX, camera.centreY, viewpointHeight, 0.0f);
            shader->SetVector("ambcolor", ambientColour.r, ambientColour.g, ambientColour.b, 0.0f);
        }
    }
    BeginLevelShader(shaderLevel);

    // The lightmaps go on stages 1 and 3, and the surface textures on stages 0 and 2.
    BindOrUnbind(lightmapTexture, 1);
    BindOrUnbind(lightmapTexture2, 3);
    // Bind is tried only for a loaded buffer. If there is no geometry, the level's surfaces are
    // skipped but the e-polygons below are still drawn.
    const bool haveGeometry = staticVB && staticVB->IsLoaded() && staticVB->Bind(0);
    if (haveGeometry)
    {
        for (const std::unique_ptr<SGameMapRenderBlock>& block : renderBlocks)
        {
            const CRect& r = block->rect;
            if (!IsRectInView(camera, r.x1, r.y1, r.x2, r.y2))
            {
                continue;
            }
            for (const SGameMapSurfaceGroup& group : block->groups)
            {
                // Both textures are touched so that loading starts, even when the group is then
                // skipped for an unready first texture.
                const bool ready = TouchTexture(group.texture1);
                TouchTexture(group.texture2);
                if (!ready || group.vertexCount < 3)
                {
                    continue;
                }
                BindOrUnbind(group.texture1, 0);
                BindOrUnbind(group.texture2, 2);
                // The vertex count is divided by 3 and the remainder dropped, so 7 vertices draw 2
                // triangles.
                g_Renderer->DrawPrimitive(kPrimitiveTriangleList, static_cast<uint32_t>(group.firstVertex),
                                          static_cast<uint32_t>(group.vertexCount / 3));
            }
        }
    }
    DrawEPolygons();

    // The effect and render states are cleared only after both the level surfaces and the
    // e-polygons have been drawn.
    g_Renderer->ClearEffect();
    g_Renderer->FlushStates();
}

void CGameMap::DrawEPolygons()
{
    for (const std::unique_ptr<SGameMapEPolygon>& polygon : ePolygons)
    {
        if (!polygon->body || (polygon->flags & kBlockInvisible) || polygon->pointCount < 3)
        {
            continue;
        }
        // The pose is blended from the one stored before the physics step to the current one,
        // using the frame's interpolation factor.
        const SPhysicsTransform xf = LerpTransform(
            polygon->prevXForm, PhysicsTransformFrom(polygon->body->GetTransform()), g_InterpolationFactor);
        const CVec2 centre = xf.position * kPixelsPerMetre;
        // One lightmap coordinate, taken at the polygon's centre, is shared by all of its
        // vertices.
        const CVec2 uv = (polygon->flags & kBlockAmbientOnly) ? ambientUV : LightmapUVAt(centre);

        // A texture that is not loaded yet is loaded now and the polygon waits for the next frame.
        const bool ready1 = polygon->texture1 && polygon->texture1->IsLoaded();
        const bool ready2 = !polygon->texture2 || polygon->texture2->IsLoaded();
        if (!ready1 || !ready2)
        {
            TouchTexture(polygon->texture1);
            TouchTexture(polygon->texture2);
            continue;
        }
        // Drawn from the polygon's own points (paired with its texture corners by index), placed by
        // the body's interpolated pose.
        for (uint32_t k = 0; k < polygon->pointCount; ++k)
        {
            const CVec2& local = polygon->localPoints[k];
            // Each local point is rotated by the pose's columns, moved by its position and scaled
            // from metres to pixels.
            const CVec2 world = (xf.position + xf.col1 * local.x + xf.col2 * local.y) * kPixelsPerMetre;
            // m_ePolygonVertices must hold at least pointCount vertices.
            SLevelVertex& vertex = m_ePolygonVertices[k];
            vertex.x = world.x;
            vertex.y = world.y;
            vertex.z = 0.0f;
            vertex.u = polygon->texCoords[k].x;
            vertex.v = polygon->texCoords[k].y;
            vertex.lu = uv.x;
            vertex.lv = uv.y;
        }
        BindOrUnbind(polygon->texture1, 0);
        BindOrUnbind(polygon->texture2, 2);
        // A fan of n points makes n - 2 triangles: 5 points draw 3.
        g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, m_ePolygonVertices, polygon->pointCount - 2,
                                    kLevelVertexFormat);
    }
}

void CGameMap::DrawOverlay()
{
    DrawFilledBox(CVec2(180.0f, 50.0f), CVec2(120.0f, 10.0f), 0x66000000u);
    // a is the alert level capped at 1; at zero the bar has no width.
    const float a = std::min(alertLevel, 1.0f);
    // k swings between 0 and alertLevel, four times per unit of alertPulse. At alert level 0 the
    // colour stays at the first red.
    const float k = (0.5f * std::sin(alertPulse * std::numbers::pi_v<float> * 8.0f) + 0.5f) * alertLevel;
    const uint32_t colour = CColorF::Lerp(k, CColorF::FromARGB(0xFFDD1112u), CColorF::FromARGB(0xFFFD3312u)).ToARGB();
    DrawFilledBox(CVec2(61.0f + 119.0f * a, 50.0f), CVec2(119.0f * a, 9.0f), colour);

    // The menu's buttons need a pointer. A player's cross-hair follows the cursor while the menu
    // shows; without a player, or while a cutscene drives him, the main menu's arrow does, its point
    // on the cursor.
    const ILevelPlayer* player = FindLevelPlayer();
    if (IsMenuShown() && m_menuCursor && g_Input && g_Renderer && (!player || !player->DrawsCrossHair()))
    {
        const CVec2 at = g_Input->GetVirtualCursor();
        // The arrow is drawn in a 32 by 32 rectangle around the cursor position.
        const CRect place(at.x - 16.0f, at.y - 16.0f, at.x + 16.0f, at.y + 16.0f);
        g_Renderer->DrawTexturedRect(m_menuCursor, &place);
    }
}
