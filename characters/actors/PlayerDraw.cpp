// Drawing the player: the body in the level's light with the weapon in hand between the body and the
// front arm and a blue glow in the dark; and the HUD.

#include "characters/actors/Player.h"
#include "characters/anim/CharBody.h"
#include "characters/combat/GameMapLink.h"
#include "characters/combat/Weapon.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"

#include <cstdint>

void CHPlayer::Draw()
{
    CCharBody* body = GetBody();
    if (!body || !g_Renderer)
    {
        return;
    }
    const uint32_t colour = SpriteLightAt(position * kPixelsPerMetre).ToARGB();
    const bool armsTogether = !currentWeapon || weaponAway >= 0.2f;
    const float k = darkness.current;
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
            currentWeapon->position = JointAnchor(kJointFrontElbow) * kPixelsPerMetre; // follows the falling arm
        }
        currentWeapon->Draw();
        body->DrawFrontArm(colour);
    }
}

void CHPlayer::DrawOverlay() {}
