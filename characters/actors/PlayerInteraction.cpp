// The player's list of things to use and weapons to pick up: gathered every step from the usable
// areas the player stands in and the pickups within reach, opened and stepped through with the keys,
// taken by the special states "use" and "pick up", and drawn at the top left.

#include "characters/actors/Player.h"
#include "characters/actors/PlayerActions.h"
#include "characters/combat/Weapon.h"
#include "characters/combat/WeaponDef.h"
#include "characters/combat/WeaponPickup.h"
#include "core/entity/EntityManager.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Renderer.h"
#include "core/text/Text.h"
#include "level/entities/Usable.h"
#include "level/map/GameMapLink.h"

#include <algorithm>

#include <cmath>
#include <memory>

namespace
{
using namespace player_actions;

constexpr const char* kUsableType = "usable";
constexpr const char* kPickupType = "weapon";
// Pickups are listed within this distance of the player's position (pixels).
constexpr float kPickupReach = 40.0f;
constexpr uint32_t kMenuTextColour = 0xFF84D77Bu;
constexpr uint32_t kMenuBoxColour = 0x8918662Bu;
constexpr uint32_t kMenuSelectedColour = 0x895E8E5Du;
// One line, centred across and down the box.
constexpr uint32_t kMenuTextFlags = 0x19;
// The menu's boxes span this across the screen: right of the health corner (which ends at 110) and
// left of the weapon panel (from 380), so that neither is covered.
constexpr float kMenuLeft = 130.0f;
constexpr float kMenuRight = 250.0f;
constexpr float kMenuTop = 62.0f;       // the title row's top
constexpr float kMenuRowHeight = 16.0f; // each row, the title's too

void DrawMenuText(const std::string& text, float top)
{
    g_Renderer->DrawTextFormatted(nullptr, ExpandText(text), kMenuTextColour, kMenuTextFlags, kMenuLeft, kMenuRight,
                                  top, top + kMenuRowHeight, 1.0f);
}
} // namespace

void CHPlayer::GatherInteractions()
{
    m_interactions.clear();
    if (!g_EntityManager)
    {
        return;
    }
    const CRect box(position.x + collisionBox.x1, position.y + collisionBox.y1, position.x + collisionBox.x2,
                    position.y + collisionBox.y2);
    SEntityFindCursor find;
    for (CEntity* entity = g_EntityManager->FindNextByType(kUsableType, &find); entity;
         entity = g_EntityManager->FindNextByType(kUsableType, &find))
    {
        const auto* usable = dynamic_cast<const CUsable*>(entity);
        if (usable && usable->CanUse(box))
        {
            m_interactions.push_back({kPlayerStateUse, entity, usable->GetActionName(), 0.0f});
        }
    }

    // Pickups go after the areas, nearest first; of two at one distance the later comes first.
    const CVec2 here = position * kPixelsPerMetre;
    find = SEntityFindCursor();
    for (CEntity* entity = g_EntityManager->FindNextByType(kPickupType, &find); entity;
         entity = g_EntityManager->FindNextByType(kPickupType, &find))
    {
        const auto* pickup = dynamic_cast<const CWeaponPickup*>(entity);
        if (!pickup)
        {
            continue;
        }
        const float distance = (pickup->position - here).Length();
        const SWeaponDef* def = FindWeaponDef(pickup->weaponName);
        if (!(distance <= kPickupReach) || !def)
        {
            continue; // out of reach, or a kind nobody can take
        }
        auto at = m_interactions.end();
        while (at != m_interactions.begin() && (at - 1)->action == kPlayerStatePickUp &&
               !((at - 1)->distance < distance))
        {
            --at;
        }
        m_interactions.insert(at, {kPlayerStatePickUp, entity, def->textKey, distance});
    }
    if (!m_interactions.empty())
    {
        m_interactions.insert(m_interactions.begin(), {0, nullptr, "-", 0.0f});
    }
}

void CHPlayer::UpdateInteractionMenu()
{
    if (m_specialState != kPlayerStateNone || m_interactions.empty())
    {
        return;
    }
    if (Pressed(g_ActInteract) && m_interactionIndex == -1)
    {
        m_interactionIndex = 1;
    }
    if (m_interactionIndex == -1)
    {
        return;
    }
    const int32_t count = static_cast<int32_t>(m_interactions.size());
    if (Down(g_ActInteract) && WasDown(g_ActInteract))
    {
        if (Pressed(g_ActMoveUp))
        {
            m_interactionIndex = (m_interactionIndex - 1 + count) % count;
        }
        if (Pressed(g_ActMoveDn))
        {
            m_interactionIndex = (m_interactionIndex + 1) % count;
        }
    }
    if (Released(g_ActInteract))
    {
        // The list can have shrunk under the selection as the player moved: past its end is "-".
        if (m_interactionIndex >= 0 && m_interactionIndex < count)
        {
            BeginInteraction(m_interactions[static_cast<size_t>(m_interactionIndex)]);
        }
        m_interactionIndex = -1;
    }
}

void CHPlayer::BeginInteraction(const SInteraction& entry)
{
    if (entry.action != kPlayerStateUse && entry.action != kPlayerStatePickUp)
    {
        return;
    }
    m_interactionTarget = entry.entity;
    m_interactionTargetType = entry.action == kPlayerStateUse ? kUsableType : kPickupType;
    EnterSpecialState(entry.action, 999999.0f); // the action's own step resets the lock
}

CEntity* CHPlayer::FindLiveTarget() const
{
    if (!m_interactionTarget || !g_EntityManager)
    {
        return nullptr;
    }
    SEntityFindCursor find;
    for (CEntity* entity = g_EntityManager->FindNextByType(m_interactionTargetType.c_str(), &find); entity;
         entity = g_EntityManager->FindNextByType(m_interactionTargetType.c_str(), &find))
    {
        if (entity == m_interactionTarget)
        {
            return entity;
        }
    }
    return nullptr;
}

void CHPlayer::UseArea()
{
    actionTime = 0.0f;
    // The area may have gone with its level since it was chosen.
    if (auto* usable = dynamic_cast<CUsable*>(FindLiveTarget()))
    {
        usable->Use();
    }
    m_interactionTarget = nullptr;
}

void CHPlayer::UsePickUp()
{
    actionTime = std::min(actionTime, 0.0f);
    auto* pickup = dynamic_cast<CWeaponPickup*>(FindLiveTarget());
    m_interactionTarget = nullptr;
    const SWeaponDef* def = pickup ? FindWeaponDef(pickup->weaponName) : nullptr;
    if (!def)
    {
        return; // gone, or of a kind nobody can take
    }
    const bool firearm = (def->classFlags & kWeaponClassFirearm) != 0;
    const int32_t first = firearm ? 0 : 3;
    const int32_t last = firearm ? 2 : 4;

    // Ammunition for a weapon of the same kind first; else the first free slot of the group.
    int32_t target = -1;
    for (int32_t i = first; i <= last; ++i)
    {
        std::unique_ptr<CWeapon>& weapon = m_weaponSlots[static_cast<size_t>(i)];
        if (!weapon)
        {
            target = target < 0 ? i : target;
            continue;
        }
        const int32_t taken = pickup->GiveAmmoTo(*weapon);
        if (taken == 1)
        {
            return; // the pickup keeps the rest
        }
        if (taken == 2)
        {
            RemoveFromGameMapList(pickup);
            g_EntityManager->Delete(pickup);
            return;
        }
    }
    if (target < 0)
    {
        // The group is full: the weapon of its last chosen slot is dropped where the player stands.
        target = (firearm ? m_lastFirearmSlot : m_lastGrenadeSlot) - 1;
        std::unique_ptr<CWeapon>& dropped = m_weaponSlots[static_cast<size_t>(target)];
        if (dropped)
        {
            if (auto* left = dynamic_cast<CWeaponPickup*>(g_EntityManager->Create(kPickupType, nullptr)))
            {
                left->dir = facingRight ? 1 : 0;
                left->fall = 1;
                left->ammo = dropped->GetTotalAmmo();
                left->position = position * kPixelsPerMetre;
                left->previousPosition = left->position;
                left->velocity = velocity * kPixelsPerMetre;
                left->SetWeapon(dropped->definition ? dropped->definition->name : "");
                AddToGameMapList(left);
            }
            if (dropped.get() == m_currentWeapon)
            {
                m_currentWeapon = nullptr;
            }
            dropped.reset();
        }
    }
    if (!m_currentWeapon)
    {
        m_currentSlot = target + 1;
    }
    m_weaponSlots[static_cast<size_t>(target)] = pickup->TakeWeapon(this);
    if (target + 1 == m_currentSlot)
    {
        m_currentWeapon = m_weaponSlots[static_cast<size_t>(target)].get();
    }
    RemoveFromGameMapList(pickup);
    g_EntityManager->Delete(pickup);
}

void CHPlayer::DrawInteractionMenu()
{
    if (m_interactions.empty() || !g_Renderer)
    {
        return;
    }
    const int32_t count = static_cast<int32_t>(m_interactions.size());
    const bool open = m_interactionIndex != -1;
    // Closed, the title shows what the interact key would offer; open, the selection (or "-" when the
    // list has shrunk under it).
    const int32_t shown = open ? m_interactionIndex : 1;
    const std::string& title =
        shown >= 0 && shown < count ? m_interactions[static_cast<size_t>(shown)].text : m_interactions[0].text;
    const float centre = (kMenuLeft + kMenuRight) / 2.0f;
    const float half = (kMenuRight - kMenuLeft) / 2.0f;
    DrawFilledBox(CVec2(centre, kMenuTop + 8.0f), CVec2(half, 8.0f), kMenuBoxColour);
    DrawMenuText(title, kMenuTop);
    if (!open)
    {
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const float y = static_cast<float>(i + 1) * kMenuRowHeight;
        DrawFilledBox(CVec2(centre, y + kMenuTop + 8.0f), CVec2(half, 8.0f),
                      i == m_interactionIndex ? kMenuSelectedColour : kMenuBoxColour);
        DrawMenuText(m_interactions[static_cast<size_t>(i)].text, y + kMenuTop);
    }
}

bool CHPlayer::GetInteractionMenuBounds(CRect& out) const
{
    if (m_interactions.empty())
    {
        return false;
    }
    // The title row, and below it a row for each interaction while the list is open.
    const float rows = m_interactionIndex != -1 ? static_cast<float>(m_interactions.size()) : 0.0f;
    out = CRect(kMenuLeft, kMenuTop, kMenuRight, kMenuTop + (rows + 1.0f) * kMenuRowHeight);
    return true;
}
