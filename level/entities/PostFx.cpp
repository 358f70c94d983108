// "_pfx" and "_pfxb": the level drawn into a texture and put on the screen through the
// post-processing effect, and the fades and mission banners of the overlay pass.
#include "level/entities/PostFx.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/render/Camera.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "core/text/Text.h"
#include "geometry/ScalarMath.h"
#include "level/map/GameMap.h"
#include "level/map/LevelCharacters.h"

#include <algorithm>

#include <cmath>

REGISTER_ENTITY_TYPE(CPostFxBegin, "_pfxb");
REGISTER_ENTITY_TYPE(CPostFx, "_pfx");

namespace
{
constexpr uint32_t kHeartbeat = 0x11112288u;
constexpr uint32_t kCompletedColour = 0xFF22BB33u;
constexpr uint32_t kFailedColour = 0xFFDD2211u;
constexpr int kEffectLevel = 30;

// Vertex format 0x17: position, diffuse, specular, one texture-coordinate pair (28 bytes).
struct SPostFxVertex
{
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};

static_assert(sizeof(SPostFxVertex) == 28, "post-processing vertices are 28 bytes");

CPostFx* FindPostFx()
{
    // The static_cast takes the entity found under "_pfx" to be a CPostFx. The result is null when
    // there is no manager or no such entity.
    return g_EntityManager ? static_cast<CPostFx*>(g_EntityManager->FindByType("_pfx")) : nullptr;
}
} // namespace

float PostFxHurt(float health)
{
    // Health above full would count as injury through the absolute value (and push the red byte
    // past 255), so it is kept within 0 to 100 first.
    const float v = std::clamp(health, 0.0f, 100.0f);
    // Full health gives 0, health 0 gives 1, and health 50 gives 0.5 to the power 0.8, about 0.57.
    return std::pow(std::fabs(1.0f - v / 100.0f), 0.8f);
}

SPostFxQuad ComputePostFxQuad(float hurt, float alertLevel, float timer, float flash, float timeScale)
{
    SPostFxQuad quad;
    const float s = std::clamp(timeScale, 0.0f, 1.0f);
    // Alpha runs from 50 at a time scale of 0 to 250 at 1, and a scale of 0.5 gives 150, over
    // white.
    const auto alpha = static_cast<uint32_t>(s * 200.0f + 50.0f);
    quad.diffuse = (alpha << 24) + 0xFFFFFFu;

    const auto r =
        static_cast<uint32_t>(std::clamp(180.0f * hurt + 20.0f * hurt * std::sin(8.0f * kPi * timer), 0.0f, 255.0f));
    const float alert = std::clamp(alertLevel, 0.0f, 1.0f);
    // The alert term is 0 below 0.5 and 5 to 10 from there. Half of it, rounded down, goes into
    // the second-lowest byte and all of it into the lowest.
    const uint32_t g = alert >= 0.5f ? static_cast<uint32_t>(10.0f * alert) : 0u;
    // The heartbeat term is added only beyond 0.6 hurt, and only while the 0.5-period wave is
    // above 0.9, making a short pulse in each half unit of timer.
    const uint32_t p = (hurt > 0.6f && std::sin(4.0f * kPi * timer) > 0.9f) ? kHeartbeat : 0u;
    quad.specular = ((r << 24) | (r << 16) | ((r + g / 2) << 8) | (r + g)) + p;

    // The margin enlarges the quad past the screen: a full flash at full hurt gives 49 pixels on
    // each side. The offset circles with radius 4 times hurt over 2 units of timer.
    quad.margin = 45.0f * flash + 4.0f * hurt;
    quad.offset = CVec2(4.0f * hurt * std::cos(kPi * timer), 4.0f * hurt * std::sin(kPi * timer));
    return quad;
}

uint32_t ReloadFadeColour(float reloadCountdown)
{
    // The negated test also returns no fade for NaN.
    if (!(reloadCountdown > 0.0f))
    {
        return 0u;
    }
    // Kept within 0 to 1: a countdown set below 1 directly would otherwise overflow the alpha byte.
    const float f = std::clamp(2.0f - reloadCountdown, 0.0f, 1.0f);
    return static_cast<uint32_t>(255.0f * f) << 24;
}

uint32_t MissionFadeColour(float fade)
{
    // Fade 1 gives transparent white, fade 0 gives opaque black, and fade 0.5 gives alpha 127 and
    // grey 127.
    const float f = std::clamp(1.0f - fade, 0.0f, 1.0f);
    const auto alpha = static_cast<uint32_t>(255.0f * f);
    const uint32_t grey = static_cast<uint32_t>(255.0f * (1.0f - f)) & 0xFFu;
    return (alpha << 24) | (grey << 16) | (grey << 8) | grey;
}

CPostFxBegin::CPostFxBegin()
{
    m_drawOrder = -10000000;
}

void CPostFxBegin::Draw()
{
    if (CPostFx* postFx = FindPostFx())
    {
        postFx->BeginLevel();
    }
}

CPostFx::CPostFx()
{
    m_drawOrder = 100000000;
    if (g_Renderer)
    {
        CreateRenderTarget();
        g_Renderer->LoadTexture(L"textures/fx/redsd.png", overlayTexture);
        if (overlayTexture)
        {
            overlayTexture->EnsureLoaded(0);
        }
        SEffectDesc desc;
        desc.loadNow = 1;
        desc.background = 0;
        desc.keep = 0;
        desc.path = L"shaders/post_bld.fx";
        desc.effectKeep = 0;
        g_Renderer->CreateResource(desc, kResourceEffect, effect);
    }
    if (g_EntityManager)
    {
        // Each post-processing entity makes its own begin entity, and the destructor deletes the
        // first "_pfxb" found.
        g_EntityManager->Create("_pfxb", nullptr);
    }
}

CPostFx::~CPostFx()
{
    if (g_EntityManager)
    {
        if (CEntity* begin = g_EntityManager->FindByType("_pfxb"))
        {
            g_EntityManager->Delete(begin);
        }
    }
    if (g_Renderer)
    {
        for (CResource** resource : {&renderTarget, &overlayTexture, &effect})
        {
            if (*resource)
            {
                g_Renderer->ReleaseResource(*resource);
            }
        }
    }
}

void CPostFx::CreateRenderTarget()
{
    // A target that exists is released before the new one is made. BeginLevel calls this when the
    // back buffer size differs.
    if (renderTarget)
    {
        g_Renderer->ReleaseResource(renderTarget);
    }
    STextureDesc desc;
    desc.loadNow = 1;
    desc.background = 0;
    desc.keep = 1;
    desc.textureFlags = kTextureRenderTarget;
    desc.width = g_Renderer->GetWidth();
    desc.height = g_Renderer->GetHeight();
    desc.formatCode = kTextureFormatX8R8G8B8;
    desc.mipLevels = 1;
    g_Renderer->CreateResource(desc, kResourceTexture, renderTarget);
}

bool CPostFx::BeginLevel()
{
    // The flag is cleared first, so every early return leaves Draw without a picture to composite
    // this frame.
    m_levelBegun = false;
    if (!g_Renderer || !renderTarget || renderTarget->GetKind() != kResourceTexture)
    {
        return false;
    }
    // The target follows the back buffer when a change of resolution has resized it.
    const SPresentParams& active = g_Renderer->GetActivePresentation();
    const STextureDesc& made = static_cast<CTextureResource*>(renderTarget)->GetTextureDesc();
    if (made.width != active.backBufferWidth || made.height != active.backBufferHeight)
    {
        CreateRenderTarget();
        if (!renderTarget)
        {
            return false;
        }
    }
    renderTarget->EnsureLoaded(0);
    if (!renderTarget->Bind(-1))
    {
        return false;
    }
    // Whatever the level leaves undrawn shows black, not an older frame.
    g_Renderer->FlushStates();
    g_Renderer->Clear(0xFF000000u);
    m_levelBegun = true;
    return true;
}

void CPostFx::Update()
{
    ILevelPlayer* player = FindLevelPlayer();
    // One step of real time whatever the slow motion (and also when the game stands still).
    flash.Step(kFlashRate);
    flash.SetTarget(0.0f);
    if (player)
    {
        const float h = PostFxHurt(player->GetHealth());
        // Only a rise in injury flashes; healing just lowers hurt.
        if (h > hurt)
        {
            flash.SetCurrent(1.0f);
            flash.SetTarget(1.0f);
        }
        hurt = h;
        m_playerSeen = true;
    }
    if (CGameMap* map = FindGameMap())
    {
        alertLevel = map->GetAlertLevel();
    }
    // Wrapping at 16 keeps the waves continuous, since 16 is a whole number of their periods 0.25,
    // 0.5 and 2.
    timer = std::fmod(timer + g_DeltaTime, 16.0f);
}

void CPostFx::Draw()
{
    const bool begun = m_levelBegun;
    // The flag is consumed, so a frame without a BeginLevel never composites a stale picture.
    m_levelBegun = false;
    if (!g_Renderer)
    {
        return;
    }
    // Target and camera are reset before any early return, so later drawing goes to the screen.
    g_Renderer->ResetRenderTarget();
    g_Renderer->SetCamera(SCamera());
    // Without this frame's level picture in the target there is nothing to put on the screen.
    if (!begun || !renderTarget || !renderTarget->IsLoaded())
    {
        return;
    }

    // A level that has never had a player (a map made without one) is not drawn as injured.
    const SPostFxQuad quad = ComputePostFxQuad(m_playerSeen ? hurt : 0.0f, alertLevel, timer, flash.Get(), g_TimeScale);
    const float k = quad.margin;
    // UVs of 0 to 1 stretch the whole target over the 640 x 480 virtual screen, widened by the
    // margin.
    SPostFxVertex vertices[4] = {
        {-k, -k, 0.0f, quad.diffuse, quad.specular, 0.0f, 0.0f},
        {640.0f + k, -k, 0.0f, quad.diffuse, quad.specular, 1.0f, 0.0f},
        {640.0f + k, 480.0f + k, 0.0f, quad.diffuse, quad.specular, 1.0f, 1.0f},
        {-k, 480.0f + k, 0.0f, quad.diffuse, quad.specular, 0.0f, 1.0f},
    };
    for (SPostFxVertex& vertex : vertices)
    {
        vertex.x += quad.offset.x;
        vertex.y += quad.offset.y;
    }

    // Stage 0 holds the level picture, and stage 1 holds the overlay texture when it loaded.
    renderTarget->Bind(0);
    if (overlayTexture)
    {
        overlayTexture->Bind(1);
    }
    if (effect)
    {
        effect->Bind(kEffectLevel);
    }
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, vertices, 2, SVertexFormat(0x17));
    // Effect, textures and states are cleared so that later drawing is not affected.
    g_Renderer->ClearEffect();
    g_Renderer->UnbindAllTextures();
    g_Renderer->FlushStates();
}

void CPostFx::DrawOverlay()
{
    CGameMap* map = FindGameMap();
    if (!map || !g_Renderer)
    {
        return;
    }
    const CVec2 centre(320.0f, 240.0f);
    const CVec2 half(320.0f, 240.0f);
    // The reload fade is drawn first, so the mission fade and banner lie over it.
    if (map->GetReloadCountdown() > 0.0f)
    {
        DrawFilledBox(centre, half, ReloadFadeColour(map->GetReloadCountdown()));
    }
    // Every state but running draws the fade; only completed and failed also get a banner.
    if (map->GetMissionState() != kMissionRunning)
    {
        DrawFilledBox(centre, half, MissionFadeColour(map->GetFade()));
        const char* key = nullptr;
        uint32_t colour = 0;
        if (map->GetMissionState() == kMissionCompleted)
        {
            key = "$MISSION_COMPLETED";
            colour = kCompletedColour;
        }
        else if (map->GetMissionState() == kMissionFailed)
        {
            key = "$MISSION_FAILED";
            colour = kFailedColour;
        }
        if (key)
        {
            g_Renderer->DrawTextFormatted(nullptr, ExpandText(key), colour, kFontCentreX | kFontCentreY, 0.0f, 640.0f,
                                          0.0f, 480.0f, 2.0f);
        }
    }
}
