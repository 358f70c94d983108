// Drawing the player: the body in the level's light with the weapon in hand between the body and the
// front arm and a blue glow in the dark; and the HUD.

#include "characters/actors/Player.h"
#include "characters/anim/CharBody.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "core/app/Random.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Renderer.h"
#include "core/text/Text.h"
#include "level/map/GameMapLink.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <string>

void CHPlayer::Draw()
{
    CCharBody* body = GetBody();
    if (!body || !g_Renderer)
    {
        return;
    }
    const uint32_t colour = SpriteLightAt(position * kPixelsPerMetre).ToARGB();
    const bool armsTogether = !m_currentWeapon || m_weaponAway >= 0.2f;
    const float k = m_darkness.current;
    if (!scripted && k > 0.0f)
    {
        const uint32_t glow = 0xFF000000u | (static_cast<uint32_t>(k * 102.0f) << 16) |
                              (static_cast<uint32_t>(k * 136.0f) << 8) | static_cast<uint32_t>(k * 153.0f);
        g_Renderer->SetRenderMode(2, 1);
        body->Draw(kPixelsPerMetre, glow, true, true);
        g_Renderer->SetRenderMode(2, 0);
    }
    body->Draw(kPixelsPerMetre, colour, armsTogether, false);
    if (!armsTogether)
    {
        if (ragdoll)
        {
            m_currentWeapon->position = JointAnchor(kJointFrontElbow) * kPixelsPerMetre; // follows the falling arm
        }
        m_currentWeapon->Draw();
        body->DrawFrontArm(colour);
    }
}

namespace
{
// HUD colours (0xAARRGGBB).
constexpr uint32_t kSlotMarkColour = 0xFFDDEEAFu;
constexpr uint32_t kSlotEmptyCurrentColour = 0xFFAACCAFu;
constexpr uint32_t kSlotTextColour = 0xFFCCFFCFu;
constexpr uint32_t kBarBackColour = 0xFF13723Fu;
constexpr uint32_t kBarColour = 0xFF0C2B0Cu;
constexpr uint32_t kBarLowColour = 0xFFF02B0Cu;
constexpr uint32_t kReloadColour = 0xFFD42B0Cu;
constexpr uint32_t kNumberColour = 0xFFFFFFFFu;
constexpr uint32_t kStripColour = 0xD43F5443u;
// The bars are 86 pixels long at full; their left end lies at x 507.
constexpr float kBarLength = 86.0f;
constexpr float kBarLeft = 507.0f;
// The weapon panel's picture at the top right and the health indicator's corner at the top left.
constexpr CRect kWeaponPanel(380.0f, 5.0f, 634.0f, 118.0f);
constexpr CRect kHealthCorner(10.0f, 10.0f, 110.0f, 110.0f);

// The health indicator's strip: its middle and half extents at a health (at most 100; q grows to 10
// as the health falls to 10, lengthening the strip).
struct SHealthStrip
{
    float h = 0.0f; ///< the part of the bar left, 0 to 1
    float q = 0.0f;
    CVec2 centre;
    CVec2 half;
};

SHealthStrip HealthStrip(float shownHealth)
{
    SHealthStrip strip;
    strip.h = std::max(0.0f, shownHealth - 10.0f) / 90.0f;
    strip.q = 10.0f * std::sqrt(1.0f - strip.h);
    strip.centre = CVec2(48.45f, 80.0f + strip.q + 45.0f);
    strip.half = CVec2(10.45f, strip.q + 45.0f);
    return strip;
}

void DrawNumber(int32_t value, float x, float y)
{
    g_Renderer->DrawText(nullptr, std::to_wstring(value), x, y, kNumberColour, 1.0f);
}

// One ammunition row: the back of the bar, the bar for value of full, and the two numbers.
void DrawAmmoRow(int32_t value, int32_t full, float y)
{
    // A kind without room (full 0) shows an empty bar rather than dividing by it.
    const float w = full > 0 ? static_cast<float>(value) * kBarLength / static_cast<float>(full) : 0.0f;
    DrawFilledBox(CVec2(550.0f, y), CVec2(45.0f, 5.0f), kBarBackColour);
    DrawFilledBox(CVec2(kBarLeft + w / 2.0f, y), CVec2(w / 2.0f, 3.0f), w < 20.0f ? kBarLowColour : kBarColour);
    DrawNumber(value, 485.0f, y);
    DrawNumber(full, 602.0f, y);
}

uint32_t Truncated(float channel)
{
    return static_cast<uint32_t>(std::clamp(channel, 0.0f, 255.0f));
}
} // namespace

void CHPlayer::DrawOverlay()
{
    if (scripted || !g_Renderer)
    {
        return;
    }

    // Cross-hair at the cursor, and with a recoiling weapon a second one that shakes.
    const float f = GetFrameInterpolation();
    const CVec2 c = m_previousCursor + (m_cursor - m_previousCursor) * f;
    const CVec2 half(16.0f, 16.0f);
    if (m_crosshairTexture)
    {
        if (m_currentWeapon)
        {
            const float r = m_currentWeapon->GetRecoil();
            const float u = DrawRandomUnit();
            const float v = DrawRandomUnit();
            const CVec2 j(r * (v - 0.5f) * 15.0f, r * (u - 0.5f) * 15.0f);
            const CRect shaking(c.x + j.x - half.x, c.y + j.y - half.y, c.x + j.x + half.x, c.y + j.y + half.y);
            g_Renderer->DrawTexturedRect(m_crosshairTexture, &shaking);
        }
        const CRect still(c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y);
        g_Renderer->DrawTexturedRect(m_crosshairTexture, &still);
    }

    // The weapon panel: the five slots, then the ammunition of the weapon in hand.
    if (m_hudPanelTexture)
    {
        g_Renderer->DrawTexturedRect(m_hudPanelTexture, &kWeaponPanel);
    }
    for (int32_t k = 1; k <= kPlayerSlotCount; ++k)
    {
        const float y = 40.0f + 10.0f * static_cast<float>(k - 1);
        if (k == m_currentSlot)
        {
            g_Renderer->DrawText(nullptr, L"|", 395.0f, y, kSlotMarkColour, 1.0f);
        }
        const CWeapon* weapon = m_weaponSlots[static_cast<size_t>(k - 1)].get();
        if (!weapon || !weapon->definition)
        {
            const uint32_t colour = k == m_currentSlot ? kSlotEmptyCurrentColour : kSlotTextColour;
            g_Renderer->DrawText(nullptr, ExpandText("$WPS_EMPTY"), 405.0f, y, colour, 1.0f);
        }
        else
        {
            g_Renderer->DrawText(nullptr, ExpandText(weapon->definition->textKey), 405.0f, y, kSlotTextColour, 1.0f);
        }
    }
    if (m_currentWeapon)
    {
        const float reload = m_currentWeapon->GetReloadProgress();
        const int32_t clip = m_currentWeapon->GetClipAmmo();
        const int32_t clipSize = m_currentWeapon->GetClipSize();
        const int32_t spare = m_currentWeapon->GetSpareAmmo();
        const int32_t maxSpare = m_currentWeapon->GetMaxSpareAmmo();
        if (clipSize >= 0)
        {
            DrawAmmoRow(clip, clipSize, 45.0f);
        }
        if (maxSpare >= 0)
        {
            DrawAmmoRow(spare, maxSpare, 65.0f);
        }
        if (reload > 0.0f)
        {
            const float w = reload * kBarLength;
            DrawFilledBox(CVec2(550.0f, 80.0f), CVec2(45.0f, 5.0f), kBarBackColour);
            DrawFilledBox(CVec2(kBarLeft + w / 2.0f, 80.0f), CVec2(w / 2.0f, 3.0f), kReloadColour);
        }
    }

    DrawInteractionMenu();

    // The health strip and bar at the top left; a script may set more than full health, which shows
    // as full.
    const float shown = std::clamp(health, 0.0f, 100.0f);
    const SHealthStrip strip = HealthStrip(shown);
    const float h = strip.h;
    const float q = strip.q;
    const float bar = kBarLength * h;
    const float d = 1.0f - shown / 100.0f; // the missing health
    const float p = m_shakePhase;
    DrawFilledBox(strip.centre, strip.half, kStripColour);
    const float w = std::sin(3.0f * p * d) * std::cos(2.0f * p * d + 3.0f);
    const float height = bar - 5.0f * d * std::sin(2.0f * p * d);
    const float width = w + 17.4f;
    const float left = 40.0f - 0.6f * w;
    const float top = 2.0f * q + 168.0f - bar;
    const uint32_t colour = 0xFF000000u | (Truncated(250.0f - std::trunc(230.0f * h)) << 16) |
                            (Truncated(54.0f * h) << 8) | Truncated(24.0f * h);
    DrawFilledBox(CVec2(left + width / 2.0f, top + height / 2.0f), CVec2(width / 2.0f, height / 2.0f), colour);
    if (m_hudCornerTexture)
    {
        g_Renderer->DrawTexturedRect(m_hudCornerTexture, &kHealthCorner);
    }
}

std::vector<CRect> CHPlayer::GetHudPanels() const
{
    if (scripted)
    {
        return {};
    }
    // The bar wobbles within the strip's width; its foot, at 2 q + 168, moves by up to 5 d (the
    // missing health) and may reach a little below the strip.
    const float shown = std::clamp(health, 0.0f, 100.0f);
    const SHealthStrip strip = HealthStrip(shown);
    const float barFoot = 2.0f * strip.q + 168.0f + 5.0f * (1.0f - shown / 100.0f);
    std::vector<CRect> panels{kWeaponPanel, kHealthCorner,
                              CRect(strip.centre.x - strip.half.x, strip.centre.y - strip.half.y,
                                    strip.centre.x + strip.half.x, std::max(strip.centre.y + strip.half.y, barFoot))};
    CRect menu;
    if (GetInteractionMenuBounds(menu))
    {
        panels.push_back(menu);
    }
    return panels;
}
