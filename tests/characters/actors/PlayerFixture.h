#pragma once
// Puts a player into situations that the tests need and that no operation of the player reaches in a
// step or two: a darkness, a stagger or a shake already under way, a weapon half drawn, a menu open.
// Only tests use it; everything else goes through the player's operations.

#include "characters/actors/Player.h"

#include <utility>
#include <vector>

class CPlayerFixture
{
public:
    /// The darkness as it stands now (0 lit to 1 dark); the target is kept.
    static void SetDarkness(CHPlayer& player, float current) { player.m_darkness.current = current; }
    /// Darkness and its target back to 0, as at creation.
    static void ResetDarkness(CHPlayer& player) { player.m_darkness = CSmoothValue(); }
    static void SetHitStagger(CHPlayer& player, float stagger) { player.m_hitStagger = stagger; }
    static void SetJumpCooldown(CHPlayer& player, float seconds) { player.m_jumpCooldown = seconds; }
    /// The firing shake: seconds left and its phase.
    static void SetShake(CHPlayer& player, float seconds, float phase)
    {
        player.m_shakeTime = seconds;
        player.m_shakePhase = phase;
    }
    /// How far the weapon is put away (0 in hand, 1 away).
    static void SetWeaponAway(CHPlayer& player, float away) { player.m_weaponAway = away; }
    /// The last chosen slot of its group: 1 to 3 the firearms', 4 or 5 the grenades'.
    static void SetLastChosenSlot(CHPlayer& player, int32_t number)
    {
        (number <= 3 ? player.m_lastFirearmSlot : player.m_lastGrenadeSlot) = number;
    }
    /// The slot number, without taking its weapon in hand.
    static void SetCurrentSlot(CHPlayer& player, int32_t number) { player.m_currentSlot = number; }
    static void SetPendingSlotChange(CHPlayer& player, int32_t change) { player.m_pendingSlotChange = change; }
    static void SetCameraTarget(CHPlayer& player, const CVec2& target) { player.m_cameraTarget = target; }
    /// The interaction list as gathered, with the entry selected (-1: the list closed).
    static void ShowInteractions(CHPlayer& player, std::vector<SInteraction> entries, int32_t index)
    {
        player.m_interactions = std::move(entries);
        player.m_interactionIndex = index;
    }
};
